/*
 * Rewrites a Jet-dialect statement as SQLite text by working on the tokens from sql::tokenize. The
 * text is cut to one statement and a SELECT has its result column names worked out. The words Yes,
 * True, No and False become 1 and 0, and table qualifiers on UPDATE SET targets are marked for
 * dropping. The tokens are then written back in order, blanks included, with every string and
 * quoted name requoted for SQLite. Column names are taken before any token changes, so they follow
 * the statement as written.
 */
#include "bank/jetsql.h"

#include "bank/sqlchars.h"
#include "bank/sqltokens.h"

#include <QHash>

#include <vector>

namespace bank {

namespace {

using sql::Token;
using Kind = sql::Token::Kind;

// Jet reads "..." as text, where SQLite would read a name.
bool isString(const Token &t)
{
    return t.kind == Kind::Quoted && (t.quote == QLatin1Char('\'') || t.quote == QLatin1Char('"'));
}

bool isName(const Token &t)
{
    // Quoting with anything other than ' or " marks a name, not text.
    return t.kind == Kind::Word || (t.kind == Kind::Quoted && !isString(t));
}

bool isKeyword(const Token &t, const char *keyword)
{
    return t.isWord(keyword);
}

bool isPunct(const Token &t, const char *punct)
{
    return t.isPunct(punct);
}

bool isBlank(const Token &t)
{
    return t.isBlank();
}

// Index of the next token that is not blank, or tokens.size().
size_t nextSolid(const std::vector<Token> &tokens, size_t from)
{
    while (from < tokens.size() && isBlank(tokens[from]))
        ++from;
    return from;
}

QString quoteName(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString render(const Token &t)
{
    // Unquoted tokens, blanks included, go out as written.
    if (t.kind != Kind::Quoted)
        return t.text;
    if (!isString(t))
        return quoteName(t.text);
    // Text in either Jet quote comes out single-quoted with any ' doubled: "it's" becomes 'it''s'.
    QString escaped = t.text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The result column names of a SELECT, worked out from its select list.
QStringList columnNamesOf(const std::vector<Token> &tokens, size_t selectAt)
{
    struct Item
    {
        QString qualifier;
        QString field;
        QString alias;
        bool simple = false;
    };
    std::vector<Item> items;
    std::vector<const Token *> current;
    int depth = 0;

    auto finishItem = [&]() {
        Item item;
        std::vector<const Token *> solid;
        for (const Token *t : current)
            if (!isBlank(*t))
                solid.push_back(t);
        // Only "expr AS name" counts as an alias; a name written after an item without AS leaves
        // that item unnamed.
        if (solid.size() >= 2 && isName(*solid.back())
            && (solid.size() >= 3 && isKeyword(*solid[solid.size() - 2], "AS"))) {
            item.alias = solid.back()->text;
            solid.resize(solid.size() - 2);
        }
        if (solid.size() == 3 && isName(*solid[0]) && isPunct(*solid[1], ".") && isName(*solid[2])) {
            item.qualifier = solid[0]->text;
            item.field = solid[2]->text;
            item.simple = true;
        } else if (solid.size() == 1 && isName(*solid[0])) {
            item.field = solid[0]->text;
            item.simple = true;
        } else if (!solid.empty() && isPunct(*solid.back(), "*")) {
            return false; // a star: the names are SQLite's
        }
        items.push_back(item);
        current.clear();
        return true;
    };

    size_t i = nextSolid(tokens, selectAt + 1);
    // DISTINCT or ALL before the list belongs to no item.
    while (i < tokens.size() && (isKeyword(tokens[i], "DISTINCT") || isKeyword(tokens[i], "ALL")))
        i = nextSolid(tokens, i + 1);
    for (; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (isPunct(t, "("))
            ++depth;
        else if (isPunct(t, ")"))
            --depth;
        // Depth keeps commas and FROM inside parentheses, as in a function call or a subquery,
        // within their item.
        if (depth == 0 && (isKeyword(t, "FROM") || isPunct(t, ";")))
            break;
        if (depth == 0 && isPunct(t, ",")) {
            if (!finishItem())
                return {};
            continue;
        }
        current.push_back(&t);
    }
    if (!finishItem())
        return {};

    QHash<QString, int> fieldCount;
    // Only simple, unaliased items count toward a clash of field names.
    for (const Item &item : items)
        if (item.simple && item.alias.isEmpty())
            ++fieldCount[item.field.toLower()];

    QStringList names;
    // Q.ID, A.ID, Q.Text give Q.ID, A.ID and Text: a qualifier stays only where the same field is
    // selected more than once.
    for (const Item &item : items) {
        if (!item.alias.isEmpty())
            names << item.alias;
        else if (!item.simple)
            names << QString();
        else if (!item.qualifier.isEmpty() && fieldCount.value(item.field.toLower()) > 1)
            names << item.qualifier + QLatin1Char('.') + item.field;
        else
            names << item.field;
    }
    return names;
}

} // namespace

Expected<Translation> translateJet(const QString &jetSql)
{
    auto tokenized = sql::tokenize(jetSql);
    if (!tokenized)
        return Status::failure(QStringLiteral("The statement cannot be read: %1.").arg(tokenized.message()));
    std::vector<Token> tokens = std::move(tokenized).value();

    // One statement only: a closing ';' is dropped, anything after it refused.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!isPunct(tokens[i], ";"))
            continue;
        // Blanks after the ';' are allowed; the ';' and everything after it are cut off.
        if (nextSolid(tokens, i + 1) != tokens.size())
            return Status::failure(QStringLiteral("Only one statement can be run at a time."));
        tokens.resize(i);
        break;
    }

    const size_t first = nextSolid(tokens, 0);
    if (first == tokens.size())
        return Status::failure(QStringLiteral("The statement is empty."));

    Translation out;
    // Judged by the first solid token alone.
    out.isSelect = isKeyword(tokens[first], "SELECT");
    if (out.isSelect)
        out.columnNames = columnNamesOf(tokens, first);

    // Jet's truth literals. A word is a literal only where it is not part of a dotted name.
    for (size_t i = 0; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        if (t.kind != Kind::Word)
            continue;
        // Only the tokens directly next to the word are checked, so T.Yes keeps its field name
        // while Done = Yes becomes Done = 1.
        const bool dottedBefore = i > 0 && isPunct(tokens[i - 1], ".");
        const bool dottedAfter = i + 1 < tokens.size() && isPunct(tokens[i + 1], ".");
        if (dottedBefore || dottedAfter)
            continue;
        const QString word = t.text.toLower();
        if (word == QLatin1String("yes") || word == QLatin1String("true")) {
            t.kind = Kind::Number;
            t.text = QStringLiteral("1");
        } else if (word == QLatin1String("no") || word == QLatin1String("false")) {
            t.kind = Kind::Number;
            t.text = QStringLiteral("0");
        }
    }

    // UPDATE t SET t.f = v: SQLite takes only bare column names as targets.
    std::vector<bool> dropped(tokens.size(), false);
    if (isKeyword(tokens[first], "UPDATE")) {
        const size_t target = nextSolid(tokens, first + 1);
        // The table is the first solid token after UPDATE. A target is stripped only when its
        // qualifier matches that name, case aside, so any other qualifier stays.
        if (target < tokens.size() && isName(tokens[target])) {
            const QString table = tokens[target].text;
            int depth = 0;
            bool inSet = false;
            bool expectTarget = false;
            // Only depth-0 tokens between SET and WHERE are examined; a target is expected right
            // after SET and after each comma.
            for (size_t i = target + 1; i < tokens.size(); ++i) {
                const Token &t = tokens[i];
                if (isBlank(t))
                    continue;
                if (isPunct(t, "("))
                    ++depth;
                else if (isPunct(t, ")"))
                    --depth;
                if (depth != 0)
                    continue;
                if (isKeyword(t, "SET")) {
                    inSet = expectTarget = true;
                    continue;
                }
                if (!inSet)
                    continue;
                if (isKeyword(t, "WHERE"))
                    break;
                if (isPunct(t, ",")) {
                    expectTarget = true;
                    continue;
                }
                if (expectTarget) {
                    expectTarget = false;
                    const size_t dot = nextSolid(tokens, i + 1);
                    if (isName(t) && dot < tokens.size() && isPunct(tokens[dot], ".")
                        && t.text.compare(table, Qt::CaseInsensitive) == 0) {
                        // The qualifier, the dot and any blanks between them go: UPDATE Answers
                        // SET Answers.Mark = 1 becomes UPDATE Answers SET Mark = 1.
                        for (size_t k = i; k <= dot; ++k)
                            dropped[k] = true;
                    }
                }
            }
        }
    }

    for (size_t i = 0; i < tokens.size(); ++i) {
        // A dropped run is replaced by one space, and only when the text before it and the token
        // after it would otherwise touch.
        if (!dropped[i]) {
            out.sql += render(tokens[i]);
        } else if (i + 1 < tokens.size() && !dropped[i + 1] && !out.sql.isEmpty()
                   && !sqlchars::isSpace(out.sql.back()) && !isBlank(tokens[i + 1])) {
            // "SET[t].f" loses "[t]." and must not become "SETf".
            out.sql += QLatin1Char(' ');
        }
    }
    return out;
}

} // namespace bank
