#include "exam/examwindow.h"

#include "bank/bankfile.h"
#include "bank/datacontrol.h"
#include "bank/examrules.h"
#include "bank/statements.h"
#include "exam/examclock.h"
#include "shell/accessibletext.h"
#include "shell/appinfo.h"
#include "shell/bindings.h"
#include "shell/clickablelabel.h"
#include "shell/exhibitviewer.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/scrolleddesign.h"
#include "shell/screenreader.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QTimer>

namespace exam {

namespace {

const QString kScoreSheet = windowname::scoreSheet();
constexpr int kTickMilliseconds = 1000;

} // namespace

ExamWindow::ExamWindow(const ExamLayout &layout, QWidget *parent) : QWidget(parent), m_layout(layout)
{
    setWindowTitle(layout.caption);
    setWindowIcon(form::programIcon());
    setFont(form::sansSerif(8.25));
    // Only the window's own face is grey: text boxes and check box squares stay white.
    form::setWindowBackground(this, form::color(form::kLightGrey));
    setWindowState(Qt::WindowMaximized);

    m_data = new bank::DataControl(this);
    m_data->setObjectName(QStringLiteral("iis"));
    m_data->setRecordSource(bank::answerSheetTable(layout.exam));
    m_data->setRecordsetType(bank::RecordsetType::Dynaset);

    form::label(this, QStringLiteral("lblID"), QStringLiteral("ID"), 0, 0, 1215, 495);
    auto *id = new QLineEdit(QStringLiteral("Text1"), this);
    id->setObjectName(QStringLiteral("Text1"));
    form::place(id, 1320, 0, 1215, 495);
    id->setEnabled(false);
    id->setFocusPolicy(Qt::NoFocus);
    id->setAccessibleName(QStringLiteral("ID"));
    binding::bindText(*m_data, QStringLiteral("ID"), id);

    form::label(this, QStringLiteral("Label2"), QStringLiteral("Question No."), 3240, 0, 1575, 255)
        ->setFont(form::sansSerif(9.75, true));
    m_counter = form::label(this, QStringLiteral("LblRec_Count"), QStringLiteral("Record_count"), 4920, 0, 615, 375);
    m_counter->setFont(form::sansSerif(12, true));

    m_pause = new shell::ClickableLabel(this);
    m_pause->setObjectName(QStringLiteral("LblPause"));
    m_pause->setText(QStringLiteral("Pause Timer"));
    m_pause->setTextFormat(Qt::PlainText);
    form::place(m_pause, 6000, 120, 1455, 375);
    form::setSingleBorder(m_pause);
    m_pause->setFont(form::sansSerif(12));
    // Read with the time left, when it gets the focus and whenever the candidate asks where they are.
    accessibility::setLiveDescription(m_pause, [this] { return QStringLiteral("Time left %1").arg(m_clock->timeLeft()); });
    connect(m_pause, &shell::ClickableLabel::clicked, this, &ExamWindow::togglePause);

    QLabel *timeLeft = form::label(this, QStringLiteral("Label1"), QStringLiteral("Time Left:"), 7560, 240, 1215, 255);
    timeLeft->setAlignment(Qt::AlignRight | Qt::AlignTop);
    timeLeft->setFont(form::sansSerif(8.25, true));

    m_clockLabel = form::label(this, QStringLiteral("lblClock"), QStringLiteral("ClockDisplay"), 8880, 120, 1455, 465);
    form::setSingleBorder(m_clockLabel);
    form::setBackground(m_clockLabel, form::color(form::kSysScrollBars));
    form::setForeground(m_clockLabel, form::color(form::kMaroon));
    m_clockLabel->setFont(form::sansSerif(12, true));
    // Not a live region: a screen reader reads the time (the label's text) when asked, in the
    // window's review or on the Pause label, not every second.

    m_exhibit = form::button(this, QStringLiteral("Picture1"), QStringLiteral("E x h i b i t"), 10440,
                             layout.exhibitTop, 1335, 735);
    m_exhibit->setFont(form::sansSerif(12));
    m_exhibit->setAccessibleName(QStringLiteral("Exhibit"));
    connect(m_exhibit, &QPushButton::clicked, this, &ExamWindow::openExhibit);

    // The question box, then four rows of a check box beside its answer. The text boxes form
    // one array text2 without an index 3.
    const struct
    {
        const char *box;
        const char *field;
        int top;
        int height;
        const char *spoken;
        const char *check;
        const char *choiceField;
        int checkTop;
    } rows[] = {
        {"text2(0)", "question", 600, 2175, "Question", nullptr, nullptr, 0},
        {"text2(1)", "answer1", 3360, 855, "Answer 1", "Check1", "correctanswer1", 3240},
        {"text2(2)", "answer2", 4320, 855, "Answer 2", "Check2", "correctanswer2", 4200},
        {"text2(4)", "answer3", 5280, 855, "Answer 3", "Check3", "correctanswer3", 5160},
        {"text2(5)", "answer4", 6240, 855, "Answer 4", "Check4", "correctanswer4", 6120},
    };
    for (const auto &row : rows) {
        QCheckBox *check = nullptr;
        if (row.check) {
            check = form::checkBox(this, QString::fromLatin1(row.check), 120, row.checkTop);
            check->setAccessibleName(QStringLiteral("Your choice %1").arg(QString::fromLatin1(row.check).back()));
            binding::bindCheck(*m_data, QString::fromLatin1(row.choiceField), check);
        }
        const bool isQuestion = !row.check;
        QTextEdit *box = form::textBox(this, QString::fromLatin1(row.box), isQuestion ? 120 : 600, row.top,
                                       isQuestion ? 10215 : 9735, row.height, true);
        box->setFont(form::font(QStringLiteral("Courier New"), 9.75));
        form::setBackground(box, form::color(form::kWhite));
        box->setAccessibleName(QString::fromLatin1(row.spoken));
        binding::bindText(*m_data, QString::fromLatin1(row.field), box);
        if (check)
            screenreader::readWithAnswer(check, box);
        else // where am I, on the question: its number and the time left
            accessibility::setLiveDescription(box, [this] {
                return QStringLiteral("Question %1, time left %2").arg(m_counter->text(), m_clock->timeLeft());
            });
    }
    if (layout.darkLastAnswer)
        form::setForeground(findChild<QTextEdit *>(QStringLiteral("text2(5)")), form::color(form::kVeryDarkRed));

    // Narrower than designed, so that the hint ends before the End Exam button starts.
    QLabel *hint = form::label(this, QStringLiteral("lblBestChoice"), QStringLiteral("Select the best Choice(s)"),
                               600, 7080, 1785, 375);
    hint->setWordWrap(false);
    form::shrinkToFit(hint);
    form::setForeground(hint, form::color(layout.bestChoiceColour));

    QPushButton *end = form::button(this, QStringLiteral("cmdEndExam"), QStringLiteral("&End Exam"), 2400, 7200, 5175, 495);
    QPushButton *previous = form::button(this, QStringLiteral("cmdPrevQ"), QStringLiteral("&Previous Question"),
                                         2400, 7680, 2535, 495);
    QPushButton *next = form::button(this, QStringLiteral("CmdNextQ"), QStringLiteral("&Next Question"),
                                     4920, 7680, 2655, 495);
    m_navigator.emplace(*m_data, *m_exhibit, [this](const bank::Status &failure, int from) {
        return moved(failure, from);
    });
    connect(end, &QPushButton::clicked, this, [this] { endExam(EndedBy::Candidate); });
    connect(previous, &QPushButton::clicked, this, &ExamWindow::previousQuestion);
    connect(next, &QPushButton::clicked, this, &ExamWindow::nextQuestion);

    // The timer only delivers ticks; the clock decides what they mean and whether they come.
    m_clock = new ExamClock(bank::rules::kTimeLimitMinutes * 60, this);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    connect(m_timer, &QTimer::timeout, this, [this] {
        setTimeLimit(); // the program-wide time limit is set at every tick of an exam clock
        m_clock->tick();
    });
    connect(m_clock, &ExamClock::runningChanged, m_timer, [this](bool running) {
        if (running)
            m_timer->start();
        else
            m_timer->stop();
    });
    connect(m_clock, &ExamClock::timeLeftChanged, this, &ExamWindow::showTimeLeft);
    connect(m_clock, &ExamClock::timeUp, this, [this] { endExam(EndedBy::Clock); });
    form::scrollDesign(this);
}

bool ExamWindow::load()
{
    QString problem;
    if (const bank::Status opened = m_data->refresh(); !opened) {
        problem = opened.message();
    } else if (const bank::Status usable = bank::verifyExam(*m_data->database(), m_layout.exam);
               !usable) {
        problem = usable.message();
    } else if (m_data->recordCount() == 0) {
        problem = QStringLiteral("The answer sheet %1 in %2 holds no questions.")
                      .arg(m_data->recordSource(), m_data->database()->describe());
    } else if (const bank::Status writable = bank::verifyAnswersCanBeStored(*m_data->database());
               !writable) {
        // Found out now, before the clock starts, rather than at the first question left.
        problem = writable.message();
    }
    if (!problem.isEmpty()) {
        prompts::showProblem(windows().loaded(windowname::notice()), appinfo::title(),
                             QStringLiteral("%1 cannot start.\n\n%2").arg(m_layout.caption, problem));
        return false;
    }

    m_timer->setInterval(kTickMilliseconds);
    m_timer->start();
    SharedState &state = shared();
    state.recCount = state.recCountValue() + 1;
    showCounter();
    announceQuestion();
    return true;
}

void ExamWindow::showCounter()
{
    m_counter->setText(QString::number(shared().recCountValue()));
}

void ExamWindow::showTimeLeft(const QString &text)
{
    m_clockLabel->setText(text);
}

void ExamWindow::announceQuestion(const QString &before)
{
    const auto *question = findChild<const QTextEdit *>(QStringLiteral("text2(0)"));
    screenreader::announce(this, before + screenreader::questionForSpeech(shared().recCountValue(),
                                                                         question ? question->toPlainText() : QString()));
}

bool ExamWindow::moved(const bank::Status &status, int from)
{
    if (status)
        return true;
    const bool stayed = m_data->position() == from;
    const QString text = stayed
        ? QStringLiteral("Your ticks on this question could not be stored in the answer sheet, so the "
                         "question stays on screen with them. Try again; if this goes on, tell the exam "
                         "supervisor, or end the exam with End Exam.\n\n%1").arg(status.message())
        : status.message();
    prompts::showProblem(this, appinfo::title(), text);
    // A row that could not be read has still become current: the counter follows it.
    return !stayed;
}

void ExamWindow::nextQuestion()
{
    followStep(m_navigator->next());
}

void ExamWindow::previousQuestion()
{
    followStep(m_navigator->previous());
}

void ExamWindow::followStep(const shell::QuestionNavigator::Step &step)
{
    // A move that could not store the ticks has said so; the question stays on screen.
    if (!step.went)
        return;
    SharedState &state = shared();
    state.recCount = state.recCountValue() + step.counted;
    showCounter();
    m_navigator->takeCurrentDiagram();
    m_navigator->showExhibitButton();
    // A step that stayed (Next on the last question) says so, or the candidate hears nothing.
    if (step.stayed())
        announceQuestion(step.direction > 0 ? QStringLiteral("This is the last question. ")
                                            : QStringLiteral("This is the first question. "));
    else
        announceQuestion();
}

void ExamWindow::openExhibit()
{
    m_navigator->takeCurrentDiagram();
    shell::openExhibit(this);
}

void ExamWindow::endExam(EndedBy endedBy)
{
    // A dialog's own event loop (a message, or the score sheet asking something) lets ticks
    // through; the exam ends once, not once per tick.
    if (m_ending)
        return;
    const QScopedValueRollback<bool> ending(m_ending, true);
    const ExamClock::State before = m_clock->state();
    m_clock->stop();

    // Moving first to the first and then to the last question stores the ticks on screen.
    const int from = m_data->position();
    bank::Status stored = m_data->moveFirst();
    if (stored)
        stored = m_data->moveLast();
    if (!stored && endedBy == EndedBy::Clock) {
        // Waiting for ticks that cannot be stored would keep the candidate at 00:00:00 for
        // ever: the exam ends, and the score counts the answers the sheet already holds.
        prompts::showProblem(this, appinfo::title(),
                             QStringLiteral("The time is up, so the exam ends now. Your ticks on the question on "
                                            "screen could not be stored in the answer sheet: the score counts "
                                            "only the answers the question bank holds. Tell the exam "
                                            "supervisor.\n\n%1").arg(stored.message()));
    } else if (!stored && !endAllTheSame(stored, from)) {
        // Unless the time is up, the exam goes on as it was; End Exam can be pressed again.
        if (!m_clock->timeIsUp())
            m_clock->setState(before);
        return;
    }

    // The score sheet scores, and its Exit clears, the exam that ended here, whatever the menus
    // have set meanwhile.
    shared().examNo = m_layout.exam;

    // A score sheet that cannot open has said why; the exam window stays, so End Exam can be
    // pressed again.
    if (!windows().show(kScoreSheet) && windows().isRegistered(kScoreSheet))
        return;
    windows().hide(objectName());
}

bool ExamWindow::endAllTheSame(const bank::Status &failure, int from)
{
    // The ticks were stored, but a question could not be read: said, and the exam goes on.
    if (m_data->position() != from) {
        moved(failure, from);
        return false;
    }
    // A bank that stays unwritable (replaced, or its folder made read-only) would refuse every
    // try: the candidate chooses between trying again and ending the exam now.
    const QString question =
        QStringLiteral("Your ticks on this question could not be stored in the answer sheet.\n\n%1\n\n"
                       "End the exam all the same? The score then counts only the answers the question bank "
                       "holds. Answer No to stay on this question and try again.")
            .arg(failure.message());
    return prompts::askYesNo(this, appinfo::title(), question) == prompts::Answer::Yes;
}

void ExamWindow::togglePause()
{
    const bool wasRunning = m_clock->running();
    m_clock->togglePause();
    m_pause->setText(wasRunning ? QStringLiteral("Restart Timer") : QStringLiteral("Pause Timer"));
    m_pause->setFont(form::sansSerif(12));
    form::shrinkToFit(m_pause); // "Restart Timer" is wider than the label's box
    screenreader::announce(this, wasRunning ? QStringLiteral("Timer paused, %1 left.").arg(m_clock->timeLeft())
                                            : QStringLiteral("Timer restarted, %1 left.").arg(m_clock->timeLeft()));
}

void ExamWindow::closeEvent(QCloseEvent *event)
{
    // Closing the exam through its frame ends the program, as Exit does, after the same question;
    // the ticks of the question on screen are stored first.
    event->ignore();
    if (prompts::askYesNo(this, appinfo::title(), QStringLiteral("Do you really want to Quit?")) != prompts::Answer::Yes)
        return;
    // The question waits in an event loop of its own, and the clock runs on behind it. If the
    // time ran out meanwhile, the exam has ended and its score sheet is up: the way out is now the
    // score sheet's Exit, which clears the answers, and the old question has nothing to end.
    if (!isVisible())
        return;
    // The candidate asked to leave: ticks that cannot be stored do not keep them here.
    if (const bank::Status stored = m_data->updateRecord(); !stored)
        prompts::showProblem(this, appinfo::title(),
                             QStringLiteral("Your ticks on this question could not be stored in the answer sheet, "
                                            "so they are lost. The program ends now.\n\n%1").arg(stored.message()));
    programexit::endProgram();
}

} // namespace exam
