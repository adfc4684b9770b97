#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

// The program's modal dialogs, behind one seam so that tests can answer them without a nested
// event loop.
namespace prompts {

// An input box: the edited text on OK, the empty text on Cancel or close.
QString inputBox(QWidget *parent, const QString &prompt, const QString &title, const QString &defaultText);

enum class Answer { Yes, No };
// A Yes/No question with the warning icon.
Answer askYesNo(QWidget *parent, const QString &title, const QString &text);

// A message about something that went wrong, with the warning icon and an OK button.
void showProblem(QWidget *parent, const QString &title, const QString &text);

// While a test seam is installed, no dialog is shown: each call takes the next queued answer
// (an input box without one answers with its default text, a question with No), and every
// dialog is recorded.
struct TestSeam
{
    std::deque<std::optional<QString>> inputAnswers; // nullopt: Cancel
    std::deque<Answer> questionAnswers;
    QStringList shown; // "title: text" of every dialog, in order
};
void installTestSeam(TestSeam *seam); // nullptr removes it

} // namespace prompts

// Ending the program "at once" goes through here, so that in-process tests can see it happen
// without their runner being ended.
namespace programexit {
void endProgram();
void setHandlerForTest(std::function<void()> handler); // empty restores the real one
} // namespace programexit
