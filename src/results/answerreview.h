#pragma once

#include "shell/questionnavigator.h"
#include "shell/windowowner.h"

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QTextEdit;

namespace bank {
class DataControl;
}

namespace results {

struct AnswerReviewLayout;

// Form41, Form42, Form43: the wrongly answered questions of exam 1, 2 or 3, one at a time, with
// the key's ticks at the left of each answer, the candidate's at the right and the explanation.
// It reads through a snapshot, so nothing clicked here reaches the question bank. Its load and
// moves end quietly at the first step that fails: with no wrong answer the window is just empty.
class AnswerReviewWindow : public QWidget, public LoadableWindow
{
    Q_OBJECT

public:
    explicit AnswerReviewWindow(int exam, QWidget *parent = nullptr);
    bool load() override;

    // Prints the question as it stands on screen, ticks clicked here included.
    void print(QPrinter &printer) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void nextQuestion();
    void previousQuestion();
    void followStep(const shell::QuestionNavigator::Step &step);
    // Has a screen reader say the question on screen.
    void announceQuestion();
    void openExhibit();
    void printOnDefaultPrinter();
    void showScoreReport();

    const AnswerReviewLayout &m_layout;
    QLabel *m_heading = nullptr;
    QTextEdit *m_question = nullptr;
    std::array<QCheckBox *, 4> m_correct{};
    std::array<QTextEdit *, 4> m_answers{};
    std::array<QCheckBox *, 4> m_yourChoice{};
    QLabel *m_explanationCaption = nullptr;
    QTextEdit *m_explanation = nullptr;
    QPushButton *m_exhibit = nullptr;
    bank::DataControl *m_data = nullptr;
    std::optional<shell::QuestionNavigator> m_navigator;
};

} // namespace results
