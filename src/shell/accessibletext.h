#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// What a screen reader reads of the program's text boxes. Qt 6.4's own accessible text of a
// QLineEdit never returns from a word or sentence asked for at the end of its text (Orca asks for
// one on every Ctrl+Left and Ctrl+Right), and its QTextEdit answers "the line before the first
// line" with the first line. The program's text boxes are therefore exposed through interfaces of
// its own, which find every boundary in one pass over the text and stop at its ends.
namespace accessibility {

// Installs the interfaces for every QLineEdit and QTextEdit created from now on; once is enough.
void installTextInterfaces();

// A description a screen reader asks afresh whenever it reads the widget (the time left), after
// its name: it is read when the widget gets the focus and when the user asks where they are,
// and never announced as it changes. (A description set with setAccessibleDescription is sent
// to the screen reader at every change; Orca 43 then fails on the focused widget's.) It goes with
// the widget. The text boxes here read it; so do the program's other interfaces.
void setLiveDescription(QWidget *widget, std::function<QString()> describe);
// The widget's live description, or a null string when it has none.
QString liveDescription(const QWidget *widget);

// A piece of text by its offsets, end exclusive; -1, -1 for an offset outside the text.
struct TextPiece
{
    QString text;
    int start = -1;
    int end = -1;
};

enum class Side { Before, At, After };

// The piece of `text` at, before or after `offset` (0 to the text's length) by the boundary:
// a character (a grapheme), a word (from its start to the next word's start, so the blanks
// after it belong to it), a sentence, a line (lineStarts: the offsets where the shown lines
// begin; a line keeps its line break), a paragraph (ended by "\n"), or all of the text.
// At the end of the text the last word, sentence or line is the one at the offset; before the
// first piece and after the last there is the empty piece at the text's start or end.
TextPiece pieceOfText(const QString &text, const QList<int> &lineStarts, int offset,
                      QAccessible::TextBoundaryType boundary, Side side);

} // namespace accessibility
