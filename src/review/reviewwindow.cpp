#include "review/reviewwindow.h"

#include "bank/bankfile.h"
#include "bank/datacontrol.h"
#include "bank/statements.h"
#include "shell/accessibletext.h"
#include "shell/appinfo.h"
#include "shell/bindings.h"
#include "shell/clockface.h"
#include "shell/exhibitviewer.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/reviewcontrols.h"
#include "shell/scrolleddesign.h"
#include "shell/screenreader.h"
#include "shell/windownames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <limits>

namespace review {

namespace {

// The rows of the four answers: the answer box's index in the text2 array, its field, its check
// box and the check box's field. The array has no element 3.
struct AnswerRow
{
    int index;
    const char *answerField;
    const char *checkName;
    const char *checkField;
    int top;
};

constexpr AnswerRow kAnswerRows[] = {
    {1, "answer1", "Check1", "correctanswer1", 2040},
    {2, "answer2", "Check2", "correctanswer2", 3000},
    {4, "answer3", "Check3", "correctanswer3", 3960},
    {5, "answer4", "Check4", "correctanswer4", 4920},
};
constexpr int kAnswerHeight = 855;
constexpr int kExplanationHeight = 1335;

QTextEdit *lockedTextBox(QWidget *parent, const QString &name, const QString &accessibleName, int left, int top,
                         int width, int height, const QFont &font)
{
    QTextEdit *box = form::textBox(parent, name, left, top, width, height, true);
    box->setFont(font);
    box->setAccessibleName(accessibleName);
    return box;
}

} // namespace

ReviewWindow::ReviewWindow(const ReviewLayout &layout, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QString::fromLatin1(layout.caption));
    setWindowIcon(form::programIcon());
    setFont(form::sansSerif(8.25));
    // Only the window's own background takes the menu colour; the text boxes keep theirs.
    form::setWindowBackground(this, form::color(form::kSysMenu));
    setWindowState(Qt::WindowMaximized);

    m_data = new bank::DataControl(this);
    m_data->setObjectName(QStringLiteral("iis"));
    m_data->setRecordSource(bank::answerKeyTable(layout.exam));
    m_data->setRecordsetType(bank::RecordsetType::Snapshot);

    // The header row: the record's ID, the question counter and the clock.
    form::label(this, QStringLiteral("lblID"), QStringLiteral("ID"), 0, 0, 1215, 375);
    auto *id = new QLineEdit(this);
    id->setObjectName(QStringLiteral("Text1"));
    id->setEnabled(false);
    id->setAccessibleName(QStringLiteral("ID"));
    form::place(id, 1320, 0, 1215, 375);
    binding::bindText(*m_data, QStringLiteral("ID"), id);

    QLabel *questionNo = form::label(this, QStringLiteral("Label2"), QStringLiteral("Question No."),
                                     layout.label2Left, 120, 1455, 375);
    questionNo->setFont(form::sansSerif(9.75, true));
    m_counter = form::label(this, QString::fromLatin1(layout.counterName), QStringLiteral("Record_count"),
                            layout.label2Left + 1560, 120, 1095, 375);
    m_counter->setFont(form::sansSerif(12, true));

    // Setting the clock's text is all it does: it is no live region, so nothing is announced
    // every second; a screen reader reads the time, the label's text, when asked.
    m_clock = form::label(this, QStringLiteral("lblClock"), QStringLiteral("ClockDisplay"), 8880, 120, 1455, 465);
    m_clock->setFont(form::sansSerif(12, true));
    form::setSingleBorder(m_clock);
    form::setBackground(m_clock, form::color(form::kSysScrollBars));
    form::setForeground(m_clock, form::color(form::kMaroon));

    m_exhibit = shell::wrappingButton(this, QStringLiteral("Picture1"), QStringLiteral("E x h i b i t"), 10440, 600,
                               1335, 735);
    m_exhibit->setFont(form::sansSerif(12));
    m_exhibit->setAccessibleName(QStringLiteral("Exhibit"));
    connect(m_exhibit, &QPushButton::clicked, this, &ReviewWindow::openExhibit);
    // A failed step of the snapshot (the bank became unreadable) leaves the window as it is: the
    // window has no handling of its own, and the counter still follows the record position.
    m_navigator.emplace(*m_data, *m_exhibit, [](const bank::Status &, int) { return true; });

    // The question across the top, the four answers below it, each with its correct choice.
    const QFont courier = form::font(QStringLiteral("Courier New"), 9.75);
    m_question = lockedTextBox(this, QStringLiteral("text2(0)"), QStringLiteral("Question"), 120, 600, 10215, 1335,
                               courier);
    binding::bindText(*m_data, QStringLiteral("question"), m_question);
    // Where am I, on the question: its number and the time elapsed.
    accessibility::setLiveDescription(m_question, [this] {
        return QStringLiteral("Question %1, time elapsed %2").arg(m_reviewRecCount).arg(shell::clockFace(m_elapsedSecs));
    });
    int answer = 0;
    for (const AnswerRow &row : kAnswerRows) {
        ++answer;
        auto *check = new shell::KeyCheckBox(this);
        check->setObjectName(QString::fromLatin1(row.checkName));
        check->setAccessibleName(QStringLiteral("Correct choice %1").arg(answer));
        form::place(check, 120, row.top + (kAnswerHeight - 495) / 2, 495, 495);
        binding::bindCheck(*m_data, QString::fromLatin1(row.checkField), check);
        QTextEdit *answerBox = lockedTextBox(this, QStringLiteral("text2(%1)").arg(row.index),
                                             QStringLiteral("Answer %1").arg(answer), 600, row.top, 9735,
                                             kAnswerHeight, courier);
        binding::bindText(*m_data, QString::fromLatin1(row.answerField), answerBox);
        screenreader::readWithAnswer(check, answerBox);
    }

    // The explanation at the bottom. It is shown as the key holds it: typing into it is refused
    // like a click on a check box.
    form::label(this, QStringLiteral("Label1"), QStringLiteral("Explanation"), 600, layout.explanationTop - 255,
                1455, 255);
    binding::bindText(*m_data, QStringLiteral("explanation"),
                      lockedTextBox(this, QStringLiteral("Text3"), QStringLiteral("Explanation"), 600,
                                    layout.explanationTop, 9735, kExplanationHeight, form::sansSerif(9.75)));

    // The button column at the right, below the Exhibit button.
    QPushButton *previous = shell::wrappingButton(this, QStringLiteral("cmdPrevQ"), QStringLiteral("&Previous Question"),
                                           10560, 4080, 1215, 495);
    connect(previous, &QPushButton::clicked, this, &ReviewWindow::previousQuestion);
    QPushButton *next = shell::wrappingButton(this, QStringLiteral("CmdNextQ"), QStringLiteral("&Next Question"), 10560,
                                       5220, 1215, 495);
    connect(next, &QPushButton::clicked, this, &ReviewWindow::nextQuestion);
    QPushButton *endButton = shell::wrappingButton(this, QStringLiteral("cmdEnd"), QStringLiteral("&End"), 10560, 6240,
                                            1215, 495);
    connect(endButton, &QPushButton::clicked, this, &ReviewWindow::end);

    // No interval at design: the clock does not run before the window is loaded.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ReviewWindow::tick);
    form::scrollDesign(this);
}

bool ReviewWindow::load()
{
    bank::Status opened = m_data->refresh();
    if (opened)
        opened = bank::verifyQuestionTable(*m_data->database(), m_data->recordSource());
    if (!opened) {
        prompts::showProblem(windows().loaded(windowname::mainWindow()), appinfo::title(), opened.message());
        return false;
    }
    m_timer->setInterval(1000);
    m_timer->start();
    // An answer key without a question opens as an empty window whose counter reads 0; the
    // moves, the Exhibit button and End then have nothing to work on and do nothing.
    if (m_data->hasCurrentRow())
        ++m_reviewRecCount;
    else
        m_exhibit->setVisible(false);
    showCounter();
    announceQuestion();
    return true;
}

void ReviewWindow::tick()
{
    // The count is 16 bits wide, as the clock was designed; after 09:06:07 it stays there
    // rather than wrapping round to a negative time.
    if (m_elapsedSecs < std::numeric_limits<qint16>::max())
        ++m_elapsedSecs;
    // Hidden, the window keeps counting without showing it: a label that changed every second
    // behind the other windows would keep a screen reader busy for nothing. It catches up when
    // it is shown again.
    if (isVisible())
        showElapsed();
}

void ReviewWindow::showElapsed()
{
    if (m_elapsedSecs > 0)
        m_clock->setText(shell::clockFace(m_elapsedSecs));
}

void ReviewWindow::showEvent(QShowEvent *event)
{
    showElapsed();
    QWidget::showEvent(event);
}

void ReviewWindow::showCounter()
{
    m_counter->setText(QString::number(m_reviewRecCount));
}

void ReviewWindow::announceQuestion(const QString &before)
{
    screenreader::announce(this, before + screenreader::questionForSpeech(m_reviewRecCount, m_question->toPlainText()));
}

void ReviewWindow::nextQuestion()
{
    if (m_data->hasCurrentRow())
        followStep(m_navigator->next());
}

void ReviewWindow::previousQuestion()
{
    if (m_data->hasCurrentRow())
        followStep(m_navigator->previous());
}

void ReviewWindow::followStep(const shell::QuestionNavigator::Step &step)
{
    m_reviewRecCount = qint16(m_reviewRecCount + step.counted);
    showCounter();
    m_navigator->takeCurrentDiagram();
    m_navigator->showExhibitButton();
    if (step.stayed())
        announceQuestion(step.direction > 0 ? QStringLiteral("This is the last question. ")
                                            : QStringLiteral("This is the first question. "));
    else
        announceQuestion();
}

void ReviewWindow::openExhibit()
{
    if (!m_data->hasCurrentRow())
        return;
    m_navigator->takeCurrentDiagram();
    // The viewer hides this window once it shows, and shows it again on its Return.
    shell::openExhibit(this);
}

void ReviewWindow::end()
{
    if (m_data->hasCurrentRow()) {
        (void)m_data->moveFirst();
        m_reviewRecCount = 1;
        showCounter();
    }
    windows().show(windowname::mainWindow());
    windows().hide(objectName());
}

void ReviewWindow::closeEvent(QCloseEvent *event)
{
    // The main window is hidden while a review is shown: closing the review through its frame
    // leads back to it, as End does, so the program is never left without a window.
    event->ignore();
    end();
}

} // namespace review
