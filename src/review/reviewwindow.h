#pragma once

#include "shell/questionnavigator.h"
#include "shell/windowowner.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

namespace bank {
class DataControl;
}

namespace review {

// What differs between the three review windows.
struct ReviewLayout
{
    int exam;             // 1, 2, 3
    const char *caption;
    const char *counterName; // the question counter label
    int label2Left;       // "Question No."
    int explanationTop;   // Text3
};

// Form11, Form12, Form13: browse an exam's answer key with the correct choices ticked and the
// explanations shown, against an elapsed-time clock. Nothing in it writes to the bank.
class ReviewWindow : public QWidget, public LoadableWindow
{
    Q_OBJECT

public:
    explicit ReviewWindow(const ReviewLayout &layout, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReviewWindow)

    bool load() override;

public slots:
    // One second of the clock: the timer calls it, and so can a test.
    void tick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void nextQuestion();
    void previousQuestion();
    void openExhibit();
    void end();
    void showCounter();
    void showElapsed();
    // Has a screen reader say the question number and the question, after `before`.
    void announceQuestion(const QString &before = QString());
    void followStep(const shell::QuestionNavigator::Step &step);

    bank::DataControl *m_data = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_clock = nullptr;
    QTextEdit *m_question = nullptr;
    QPushButton *m_exhibit = nullptr;
    std::optional<shell::QuestionNavigator> m_navigator;
    QTimer *m_timer = nullptr;
    qint16 m_reviewRecCount = 0; // the number of the question on screen
    qint16 m_elapsedSecs = 0;    // seconds since the window was loaded; holds at its maximum
};

} // namespace review
