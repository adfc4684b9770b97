#include "bank/sqltokens.h"

#include "bank/sqlchars.h"

#include <QStringList>

namespace bank::sql {

Expected<std::vector<Token>> tokenize(const QString &sql)
{
    using sqlchars::isSpace;
    using sqlchars::isWordChar;
    using sqlchars::isWordStart;

    if (sql.contains(QChar::Null))
        return Status::failure(QStringLiteral("it holds a NUL character"));
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    int depth = 0;
    const auto at = [&](qsizetype k) { return k < n ? sql.at(k) : QChar(); };
    const auto add = [&](Token::Kind kind, qsizetype start, QString text = {}, QChar quote = {}) {
        if (kind != Token::Kind::Quoted)
            text = sql.mid(start, i - start);
        tokens.push_back({kind, std::move(text), quote, start, i, depth});
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (isSpace(c)) {
            while (i < n && isSpace(sql.at(i)))
                ++i;
            add(Token::Kind::Space, start);
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            add(Token::Kind::Comment, start);
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return Status::failure(QStringLiteral("a comment is not closed"));
            i = end + 2;
            add(Token::Kind::Comment, start);
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return Status::failure(QStringLiteral("a name in brackets is not closed"));
            i = end + 1;
            add(Token::Kind::Quoted, start, sql.mid(start + 1, end - start - 1), c);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // The quote is doubled inside.
            QString inner;
            bool closed = false;
            for (++i; i < n; ++i) {
                if (sql.at(i) == c) {
                    if (at(i + 1) != c) {
                        closed = true;
                        ++i;
                        break;
                    }
                    ++i;
                }
                inner += sql.at(i);
            }
            if (!closed)
                return Status::failure(QStringLiteral("a quoted text is not closed"));
            add(Token::Kind::Quoted, start, inner, c);
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')))
                ++i;
            add(Token::Kind::Number, start);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            add(Token::Kind::Word, start);
        } else {
            static const QStringList twoCharOperators = {QStringLiteral("<>"), QStringLiteral("<="),
                                                         QStringLiteral(">="), QStringLiteral("!="),
                                                         QStringLiteral("||"), QStringLiteral("==")};
            i += twoCharOperators.contains(sql.mid(i, 2)) ? 2 : 1;
            if (c == QLatin1Char(')'))
                --depth;
            add(Token::Kind::Punct, start);
            if (c == QLatin1Char('('))
                ++depth;
        }
    }
    return tokens;
}

bool parenthesesBalance(const std::vector<Token> &tokens)
{
    int open = 0;
    for (const Token &t : tokens) {
        if (t.isPunct("("))
            ++open;
        else if (t.isPunct(")") && --open < 0)
            return false;
    }
    return open == 0;
}

} // namespace bank::sql
