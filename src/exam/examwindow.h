#pragma once

#include "shell/questionnavigator.h"
#include "shell/windowowner.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;

namespace bank {
class DataControl;
class Status;
} // namespace bank

namespace shell {
class ClickableLabel;
}

namespace exam {

class ExamClock;

// What sets the three exam windows apart.
struct ExamLayout
{
    int exam;                 // 1, 2, 3: names the answer sheet
    QString caption;          // "Exam #1"
    int exhibitTop;           // top of the Exhibit button, in twips
    quint32 bestChoiceColour; // the hint's text colour
    bool darkLastAnswer;      // the fourth answer in very dark red
};

// The exam windows Form211, Form212, Form213: one question of the exam's answer sheet at a time,
// four answers with a check box each, bound to the sheet so that the ticks are stored in it;
// a count-down clock that ends the exam; Next, Previous, Exhibit and End Exam.
class ExamWindow : public QWidget, public LoadableWindow
{
    Q_OBJECT

public:
    explicit ExamWindow(const ExamLayout &layout, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExamWindow)

    // Opens the answer sheet and starts the clock and the question counter.
    bool load() override;

    ExamClock *clock() const { return m_clock; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void nextQuestion();
    void previousQuestion();
    void openExhibit();
    // End Exam: pressed by the candidate, or run by the clock when the time is up. Ticks on
    // screen that cannot be stored keep a pressed End Exam from ending the exam, so that it can
    // be tried again, unless the candidate chooses to end it all the same; the clock's end is
    // final.
    enum class EndedBy { Candidate, Clock };
    void endExam(EndedBy endedBy);
    // Ticks on screen could not be stored by End Exam: whether the candidate ends the exam anyway.
    bool endAllTheSame(const bank::Status &failure, int from);
    void togglePause();

    void showCounter();
    void showTimeLeft(const QString &text);
    // Has a screen reader say the question number and the question, after `before`.
    void announceQuestion(const QString &before = QString());
    void followStep(const shell::QuestionNavigator::Step &step);
    // Reports a move the data control could not make, most often because the ticks of the
    // question on screen could not be stored; the question stays on screen with its ticks.
    // Returns whether the record set has moved, from the position it was at before.
    bool moved(const bank::Status &status, int from);

    ExamLayout m_layout;
    bank::DataControl *m_data = nullptr;
    ExamClock *m_clock = nullptr;
    QTimer *m_timer = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_clockLabel = nullptr;
    shell::ClickableLabel *m_pause = nullptr;
    QPushButton *m_exhibit = nullptr;
    std::optional<shell::QuestionNavigator> m_navigator;
    bool m_ending = false;
};

} // namespace exam
