#pragma once

#include <QChar>

// How SQLite sorts the characters of a statement, for the statement tokenizer.
namespace bank::sqlchars {

// Only what SQLite reads as white space; any other character from U+0080 up is part of a name
// for SQLite, and so it is here.
inline bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

inline bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

inline bool isWordChar(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

} // namespace bank::sqlchars
