// The program's start-up and a whole exam, timed and weighed the way bench_floor times the
// toolkit's floor. It links the program's own libraries and starts exactly as main.cpp does
// (keep the two in step), then watches for paint events instead of changing the program.
//
//   bench_app startup        start-up to the first paint of the main window, then ends
//   bench_app exam BANKDIR   start-up, then a scripted exam on a copy of BANKDIR (Varnock.mdb
//                            and its pictures) in a temporary working directory:
//                            exam 1 launched (the name prompt answered at once, the
//                            test-information screen's Next and the notice's OK clicked as soon
//                            as each is on screen) up to question 1 on screen; 58 questions with
//                            some ticks and one exhibit; End Exam up to the filled score sheet;
//                            the answer review stepped through and back to the score sheet;
//                            then, from the main window, the review window of exam 1 stepped
//                            through with one exhibit; the peak resident memory.
//
// Everything printed is "name value", for bench_launch, which turns *_at_ns stamps into
// milliseconds from the start of the process.

#include "app/programwindows.h"
#include "bank/datacontrol.h"
#include "paintprobe.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

using paintprobe::Frame;
using paintprobe::report;

prompts::TestSeam g_seam;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_app: %s\n", qPrintable(what));
    for (const QString &shown : std::as_const(g_seam.shown))
        std::fprintf(stderr, "  a dialog said: %s\n", qPrintable(shown));
    std::exit(1);
}

QWidget *window(const QString &name)
{
    QWidget *shown = windows().loaded(name);
    if (!shown)
        fail(QStringLiteral("the window %1 is not loaded").arg(name));
    return shown;
}

QAbstractButton *buttonOf(const QString &windowName, const QString &button)
{
    auto *found = window(windowName)->findChild<QAbstractButton *>(button);
    if (!found)
        fail(QStringLiteral("%1 has no button %2").arg(windowName, button));
    return found;
}

bank::DataControl *dataOf(const QString &windowName)
{
    auto *data = window(windowName)->findChild<bank::DataControl *>(QStringLiteral("iis"));
    if (!data)
        fail(QStringLiteral("%1 has no data control iis").arg(windowName));
    return data;
}

// Clicks a button and waits until `shown` has painted a frame.
Frame clickAndWait(const QString &windowName, const QString &button, const QString &shown)
{
    QAbstractButton *target = buttonOf(windowName, button);
    const Frame frame = paintprobe::showAndWaitForPaint(shown, [target] { target->click(); });
    if (!frame.painted)
        fail(QStringLiteral("%1 was not painted after %2.%3").arg(shown, windowName, button));
    return frame;
}

double milliseconds(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

// Whether the window's current question names an exhibit and the window offers it.
bool hasExhibit(const QString &windowName)
{
    const bank::Expected<QVariant> diagram = dataOf(windowName)->field(QStringLiteral("diagram1"));
    return diagram && !diagram->toString().isEmpty()
        && buttonOf(windowName, QStringLiteral("Picture1"))->isVisible();
}

// Opens the exhibit of the window's current question and returns to the window.
void viewExhibit(const QString &opener)
{
    clickAndWait(opener, QStringLiteral("Picture1"), windowname::exhibitViewer());
    clickAndWait(windowname::exhibitViewer(), QStringLiteral("Command1"), opener);
}

// Next Question until the record set stops moving, each question painted; the first question
// with an exhibit has it opened if `exhibit` says so.
int stepThrough(const QString &windowName, const QString &nextButton, bool exhibit)
{
    bank::DataControl *data = dataOf(windowName);
    int steps = 0;
    for (;;) {
        if (exhibit && hasExhibit(windowName)) {
            viewExhibit(windowName);
            exhibit = false;
        }
        const int before = data->position();
        buttonOf(windowName, nextButton)->click();
        if (data->position() == before)
            return steps;
        ++steps;
        if (!paintprobe::showAndWaitForPaint(windowName, [] {}).painted)
            fail(QStringLiteral("%1 was not painted after a move").arg(windowName));
    }
}

bool copyBank(const QString &from, const QString &to)
{
    const QDir source(from);
    const QStringList files = source.entryList({QStringLiteral("Varnock.mdb"), QStringLiteral("*.png")}, QDir::Files);
    if (!files.contains(QStringLiteral("Varnock.mdb")))
        return false;
    for (const QString &file : files)
        if (!QFile::copy(source.filePath(file), QDir(to).filePath(file)))
            return false;
    return true;
}

void runExam(const QString &bankDir)
{
    QTemporaryDir work;
    if (!work.isValid() || !copyBank(bankDir, work.path()))
        fail(QStringLiteral("cannot copy the bank from %1").arg(bankDir));
    QDir::setCurrent(work.path());
    g_seam.inputAnswers.push_back(QStringLiteral("Bench Candidate"));
    prompts::installTestSeam(&g_seam);

    // Exam 1 from the menu to question 1 on screen.
    auto *examItem = window(windowname::mainWindow())->findChild<QAction *>(QStringLiteral("mnuExamsub1"));
    if (!examItem)
        fail(QStringLiteral("the main window has no item mnuExamsub1"));
    const Frame splash = paintprobe::showAndWaitForPaint(windowname::testInformation(), [examItem] { examItem->trigger(); });
    if (!splash.painted)
        fail(QStringLiteral("the test-information screen was not painted"));
    const Frame notice = clickAndWait(windowname::testInformation(), QStringLiteral("Command1"), windowname::notice());
    const Frame question = clickAndWait(windowname::notice(), QStringLiteral("OKButton"), windowname::exam(1));
    report("launch_ms", milliseconds(splash.actionAtNs, question.firstPaintAtNs));
    report("launch_to_splash_ms", milliseconds(splash.actionAtNs, splash.firstPaintAtNs));
    report("launch_notice_ms", milliseconds(notice.actionAtNs, notice.firstPaintAtNs));
    report("launch_exam_window_ms", milliseconds(question.actionAtNs, question.firstPaintAtNs));

    // 58 questions: two in three ticked, some of them wrongly; one exhibit on the way.
    const QString exam = windowname::exam(1);
    bank::DataControl *sheet = dataOf(exam);
    bool exhibitSeen = false;
    for (int n = 1; n <= sheet->recordCount(); ++n) {
        if (n % 3 != 0) {
            buttonOf(exam, QStringLiteral("Check%1").arg((n - 1) % 4 + 1))->click();
            if (n % 5 == 0)
                buttonOf(exam, QStringLiteral("Check%1").arg(n % 4 + 1))->click();
        }
        if (!exhibitSeen && hasExhibit(exam)) {
            viewExhibit(exam);
            exhibitSeen = true;
        }
        if (n < sheet->recordCount())
            clickAndWait(exam, QStringLiteral("CmdNextQ"), exam);
    }
    if (!exhibitSeen)
        fail(QStringLiteral("no question of exam 1 has an exhibit"));

    // End Exam to the filled score sheet.
    const Frame scoreSheet = clickAndWait(exam, QStringLiteral("cmdEndExam"), windowname::scoreSheet());
    report("end_exam_ms", milliseconds(scoreSheet.actionAtNs, scoreSheet.firstPaintAtNs));
    const auto *score = window(windowname::scoreSheet())->findChild<QLabel *>(QStringLiteral("lblScoreObtained"));
    if (!score || !score->text().endsWith(QStringLiteral("/1000")))
        fail(QStringLiteral("the score sheet shows no score"));
    report("score", qint64(score->text().section(QLatin1Char('/'), 0, 0).toLongLong()));

    // The wrong answers, one by one, and back to the score sheet.
    clickAndWait(windowname::scoreSheet(), QStringLiteral("CmdAnswers"), windowname::answerReview(1));
    report("wrong_answers_stepped", qint64(stepThrough(windowname::answerReview(1), QStringLiteral("cmdNextQ"), false)));
    clickAndWait(windowname::answerReview(1), QStringLiteral("cmdScoreRep"), windowname::scoreSheet());

    // The review window of exam 1 from the main window's menu, with one exhibit, and its End
    // back to the main window. The program offers no way from the score sheet to the main window
    // (its Exit ends the program): the script puts the score sheet away and brings the main
    // window back itself, so that the same windows are on screen as in a review of its own.
    windows().hide(windowname::scoreSheet());
    if (!paintprobe::showAndWaitForPaint(windowname::mainWindow(), [] { windows().show(windowname::mainWindow()); }).painted)
        fail(QStringLiteral("the main window was not painted again"));
    auto *reviewItem = window(windowname::mainWindow())->findChild<QAction *>(QStringLiteral("menuFileSubExam1"));
    if (!reviewItem || !paintprobe::showAndWaitForPaint(windowname::review(1), [reviewItem] { reviewItem->trigger(); }).painted)
        fail(QStringLiteral("the review window was not painted"));
    report("review_stepped", qint64(stepThrough(windowname::review(1), QStringLiteral("CmdNextQ"), true)));
    clickAndWait(windowname::review(1), QStringLiteral("cmdEnd"), windowname::mainWindow());

    report("exam_vmhwm_kib", paintprobe::peakResidentKiB());
    paintprobe::reportResidentParts("exam_");
    prompts::installTestSeam(nullptr);
    windows().unloadAll();
    QDir::setCurrent(QDir::tempPath());
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 mainAt = paintprobe::monotonicNs();
    const bool startupOnly = argc == 2 && std::strcmp(argv[1], "startup") == 0;
    const bool exam = argc == 3 && std::strcmp(argv[1], "exam") == 0;
    if (!startupOnly && !exam) {
        std::fprintf(stderr, "usage: %s startup | exam BANKDIR\n", argv[0]);
        return 2;
    }
    const QString bankDir = exam ? QString::fromLocal8Bit(argv[2]) : QString();

    // What main.cpp does, in its order.
    QApplication application(argc, argv);
    appinfo::initApplicationIdentity();
    QApplication::setWindowIcon(form::programIcon());
    registerProgramWindows();
    const Frame frame = paintprobe::showAndWaitForPaint(windowname::mainWindow(),
                                                        [] { windows().show(windowname::mainWindow()); });
    if (!frame.painted)
        fail(QStringLiteral("the main window was not painted"));
    report("main_at_ns", mainAt);
    report("first_paint_at_ns", frame.firstPaintAtNs);
    report("frame_done_at_ns", frame.frameDoneAtNs);
    report("first_paint_cpu_ms", frame.cpuAtFirstPaintNs / 1e6);
    report("window_width", qint64(window(windowname::mainWindow())->width()));
    report("vmhwm_kib", paintprobe::peakResidentKiB());
    paintprobe::reportResidentParts("");

    if (exam)
        runExam(bankDir);
    windows().unloadAll();
    return 0;
}
