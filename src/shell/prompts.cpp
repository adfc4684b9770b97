#include "shell/prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

namespace prompts {

namespace {
TestSeam *g_seam = nullptr;
} // namespace

void installTestSeam(TestSeam *seam)
{
    g_seam = seam;
}

QString inputBox(QWidget *parent, const QString &prompt, const QString &title, const QString &defaultText)
{
    if (g_seam) {
        g_seam->shown << title + QStringLiteral(": ") + prompt;
        if (g_seam->inputAnswers.empty())
            return defaultText;
        const std::optional<QString> answer = g_seam->inputAnswers.front();
        g_seam->inputAnswers.pop_front();
        return answer.value_or(QString());
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    // "Type_Name" is read as the two words it shows, not with an underscore.
    dialog.setAccessibleName(QString(title).replace(QLatin1Char('_'), QLatin1Char(' ')));
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

Answer askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    if (g_seam) {
        g_seam->shown << title + QStringLiteral(": ") + text;
        if (g_seam->questionAnswers.empty())
            return Answer::No;
        const Answer answer = g_seam->questionAnswers.front();
        g_seam->questionAnswers.pop_front();
        return answer;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void showProblem(QWidget *parent, const QString &title, const QString &text)
{
    if (g_seam) {
        g_seam->shown << title + QStringLiteral(": ") + text;
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace prompts

namespace programexit {

namespace {
std::function<void()> g_handler;
} // namespace

void setHandlerForTest(std::function<void()> handler)
{
    g_handler = std::move(handler);
}

void endProgram()
{
    if (g_handler) {
        g_handler();
        return;
    }
    // Every window goes at once; the event loop ends without running another handler.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        window->hide();
    QCoreApplication::exit(0);
}

} // namespace programexit
