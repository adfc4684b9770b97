#include "bank/recordsetplan.h"

#include "bank/sqltokens.h"

#include <QStringList>

namespace bank {

namespace {

using sql::Token;
using Kind = sql::Token::Kind;

} // namespace

std::optional<KeysetPlan> planKeyset(const QString &sql)
{
    const auto tokenized = sql::tokenize(sql);
    if (!tokenized || !sql::parenthesesBalance(tokenized.value()))
        return std::nullopt;
    std::vector<Token> t;
    for (const Token &token : tokenized.value())
        if (!token.isBlank())
            t.push_back(token);
    const size_t n = t.size();
    const auto text = [&](size_t k) { return sql.mid(t[k].start, t[k].end - t[k].start); };
    const auto isWord = [&](size_t k, const char *word) { return k < n && t[k].isWord(word); };
    const auto isPunct = [&](size_t k, char c) {
        return k < n && t[k].kind == Kind::Punct && t[k].text.front() == QLatin1Char(c);
    };
    // In SQLite's dialect only '...' is text; "...", [...] and `...` are names.
    const auto isQuotedName = [&](size_t k) { return t[k].kind == Kind::Quoted && t[k].quote != QLatin1Char('\''); };
    static const char *const clauseWords[] = {"WHERE", "ORDER", "LIMIT", "GROUP", "HAVING", "WINDOW",
                                              "UNION", "INTERSECT", "EXCEPT", "JOIN", "INNER", "CROSS",
                                              "LEFT", "RIGHT", "FULL", "OUTER", "NATURAL", "ON", "USING",
                                              "INDEXED", "NOT", "AS"};
    const auto isClauseWord = [&](size_t k) {
        for (const char *word : clauseWords)
            if (isWord(k, word))
                return true;
        return false;
    };
    const auto isName = [&](size_t k) {
        return k < n && (isQuotedName(k) || (t[k].kind == Kind::Word && !isClauseWord(k)));
    };

    if (!isWord(0, "SELECT"))
        return std::nullopt;
    // The row statement binds the row ids to ?1, ?2, ...: a statement of its own parameters has
    // no plan. Nor has one with a ';' anywhere: SQLite would run the plan's statements only up
    // to it.
    for (size_t k = 0; k < n; ++k)
        if (isPunct(k, '?') || isPunct(k, ':') || isPunct(k, '@') || isPunct(k, '$') || isPunct(k, ';'))
            return std::nullopt;
    size_t listStart = 1;
    if (isWord(listStart, "ALL"))
        ++listStart;
    size_t from = listStart;
    while (from < n && !(t[from].depth == 0 && isWord(from, "FROM")))
        ++from;
    if (from == n || from == listStart)
        return std::nullopt;

    bool aliased = false;
    for (size_t k = listStart; k < from; ++k) {
        if (isPunct(k, '(') || isWord(k, "DISTINCT"))
            return std::nullopt;
        if (isWord(k, "AS") || (k + 1 < from && isName(k + 1) && (isName(k) || t[k].kind == Kind::Quoted
                                                                  || t[k].kind == Kind::Number)))
            aliased = true;
    }
    bool ordered = false;
    for (size_t k = from; k < n; ++k) {
        if (t[k].depth != 0)
            continue;
        for (const char *word : {"GROUP", "HAVING", "WINDOW", "UNION", "INTERSECT", "EXCEPT", "VALUES", "DISTINCT"})
            if (isWord(k, word))
                return std::nullopt;
        if (isWord(k, "ORDER"))
            ordered = true;
        // ORDER BY 2 means the select list's second column, which the keys' select list is not.
        if (ordered && t[k].kind == Kind::Number && (isWord(k - 1, "BY") || isPunct(k - 1, ',')))
            return std::nullopt;
    }
    if (ordered && aliased)
        return std::nullopt;

    QStringList tables;
    QStringList qualifiers;
    size_t k = from + 1;
    for (;;) {
        // A table: [schema.]name [[AS] alias]
        if (!isName(k) || t[k].depth != 0)
            return std::nullopt;
        const size_t tableStart = k;
        if (isPunct(k + 1, '.') && isName(k + 2))
            k += 2;
        QString qualifier = text(k);
        const QString table = sql.mid(t[tableStart].start, t[k].end - t[tableStart].start);
        ++k;
        if (isPunct(k, '(') || isWord(k, "INDEXED") || isWord(k, "NOT"))
            return std::nullopt;
        QString alias;
        if (isWord(k, "AS")) {
            if (!isName(k + 1))
                return std::nullopt;
            alias = text(k + 1);
            k += 2;
        } else if (isName(k)) {
            alias = text(k);
            ++k;
        }
        tables << (alias.isEmpty() ? table : table + QStringLiteral(" AS ") + alias);
        qualifiers << (alias.isEmpty() ? qualifier : alias);

        // What joins it to the next table.
        if (isWord(k, "ON")) {
            for (++k; k < n; ++k)
                if (t[k].depth == 0 && (isPunct(k, ',') || isClauseWord(k)) && !isWord(k, "NOT") && !isWord(k, "AS"))
                    break;
        }
        if (k == n || isWord(k, "WHERE") || isWord(k, "ORDER") || isWord(k, "LIMIT"))
            break;
        if (isPunct(k, ',')) {
            ++k;
            continue;
        }
        if (isWord(k, "INNER") || isWord(k, "CROSS"))
            ++k;
        if (!isWord(k, "JOIN"))
            return std::nullopt; // an outer or natural join, USING, or something not understood
        ++k;
    }

    KeysetPlan plan;
    plan.width = int(qualifiers.size());
    QStringList keys;
    QStringList match;
    for (int q = 0; q < plan.width; ++q) {
        keys << qualifiers.at(q) + QStringLiteral(".rowid");
        match << QStringLiteral("%1.rowid = ?%2").arg(qualifiers.at(q)).arg(q + 1);
    }
    plan.keysSql = QStringLiteral("SELECT ") + keys.join(QStringLiteral(", ")) + QLatin1Char(' ') + sql.mid(t[from].start);
    plan.rowSql = QStringLiteral("SELECT ") + sql.mid(t[listStart].start, t[from].start - t[listStart].start)
        + QStringLiteral(" FROM ") + tables.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
        + match.join(QStringLiteral(" AND "));
    return plan;
}

} // namespace bank
