#pragma once

#include "bank/status.h"

#include <QString>

#include <vector>

// The one reader of statement text in this library: it splits a statement into tokens the way
// SQLite reads its characters. The Jet translation reads the windows' statements with it, and
// the record-set planner reads the translated ones.
namespace bank::sql {

struct Token
{
    enum class Kind {
        Space,   // a run of white space
        Comment, // -- to the end of the line, or /* ... */
        Word,    // a keyword or a bare name
        Quoted,  // text in quotes or brackets: a name or a string, by its quote and the dialect
        Number,
        Punct,   // an operator or punctuation; <> <= >= != || == count as one
    };
    Kind kind;
    QString text;    // Quoted: what stands inside, quotes undoubled; otherwise as written
    QChar quote;     // Quoted: the opening character, one of [ ` " '
    qsizetype start; // where it stands in the statement, end exclusive
    qsizetype end;
    int depth;       // parentheses around it; a parenthesis counts the depth outside it

    bool isBlank() const { return kind == Kind::Space || kind == Kind::Comment; }
    bool isWord(const char *word) const
    {
        return kind == Kind::Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(const char *punct) const { return kind == Kind::Punct && text == QLatin1String(punct); }
};

// The tokens of a statement. Fails, saying why in a few words, on a comment, quoted text or
// bracketed name that is not closed, and on a NUL character: SQLite reads a statement only up to
// a NUL and would drop what follows it.
Expected<std::vector<Token>> tokenize(const QString &statement);

// Every parenthesis is closed, and none is closed before it was opened.
bool parenthesesBalance(const std::vector<Token> &tokens);

} // namespace bank::sql
