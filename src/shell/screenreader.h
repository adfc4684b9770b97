#pragma once

#include <QString>

class QCheckBox;
class QTextEdit;
class QWidget;

// What the program gives a screen reader beyond what Qt gives it by itself. Orca, the screen
// reader tried, speaks what gets the focus and the windows that become active; it does not speak
// a label that changes, nor (with Qt 6.4) a name or description that changes. So a change a sighted
// candidate sees happen where the focus is not (a new question, the clock paused, a score) is
// announced, and a value that changes all the time (the time left) is read when asked for.
namespace screenreader {

// Installs the program's accessible interfaces, once the application exists: its text boxes
// (accessibletext.h); its windows as frames, not as anonymous panes; a label that works as a
// button as a push button, with a description read afresh whenever it is read; a check box that
// only shows an answer key as read-only; an answer's check box named with the answer's text; and
// the announcements below. The text changes of hidden windows, and a caret or selection that
// moves anywhere but in the text box last told to have the focus, are not passed on (Orca took
// such a box for the focus, or read the text twice). Once is enough.
void installAccessibleInterfaces();

// Has a screen reader say `text` for `window`, and shows nothing: a notification of no size
// appears in the window for a moment. Said at once when the window is the active one, else as
// soon as it becomes active, after the window's own announcement; a hidden window says nothing
// until it is shown and active, and then only the last text.
void announce(QWidget *window, const QString &text);

// The start of a question as a screen reader hears it after a move: "Question 2: " and the
// question's text (line breaks read as spaces); without a number, the text alone.
QString questionForSpeech(int number, const QString &question);

// An answer's check box is read with the answer's whole text after its own name ("Your choice 1:
// Give Mary the Read permission..."), so one Tab stop holds the answer and its tick. The answer
// box keeps showing the text, takes the focus by a click (to scroll it) and no longer by Tab.
void readWithAnswer(QCheckBox *box, QTextEdit *answer);

} // namespace screenreader
