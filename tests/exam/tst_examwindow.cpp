#include "app/programwindows.h"
#include "bank/datacontrol.h"
#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using exam::ExamClock;
using exam::ExamWindow;
using testsupport::ProgramFixture;

namespace {

// Six questions per exam: exhibits on questions 3 and 6.
constexpr int kQuestions = 6;

QRect twips(int left, int top, int width, int height)
{
    return {form::px(left), form::px(top), form::px(width), form::px(height)};
}

// Opens exam n as the notice dialog's OK does.
ExamWindow *openExam(int exam)
{
    shared().examNo = exam;
    return qobject_cast<ExamWindow *>(windows().show(windowname::exam(exam)));
}

template<typename T = QWidget>
T *control(QWidget *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    if (!found)
        qWarning("no control %s", qPrintable(name));
    return found;
}

void press(QWidget *window, const QString &button)
{
    QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
}

QString text(QWidget *window, const QString &name)
{
    QWidget *widget = control(window, name);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    if (auto *box = qobject_cast<QTextEdit *>(widget))
        return box->toPlainText();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    return {};
}

// The four check boxes as "0101".
QString ticksOnScreen(QWidget *window)
{
    QString ticks;
    for (int k = 1; k <= 4; ++k)
        ticks += control<QCheckBox>(window, QStringLiteral("Check%1").arg(k))->isChecked() ? '1' : '0';
    return ticks;
}

void tick(QWidget *window, const QString &ticks)
{
    for (int k = 1; k <= 4; ++k) {
        auto *check = control<QCheckBox>(window, QStringLiteral("Check%1").arg(k));
        if (check->isChecked() != (ticks.at(k - 1) == '1'))
            QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    }
}

QString sheetTicks(ProgramFixture &fixture, int exam, int id)
{
    return testsupport::ticks(fixture.bank().bankPath(), QStringLiteral("IIS_Exam%1").arg(exam), id);
}

bool timerRuns(QWidget *window)
{
    return control<QTimer>(window, QStringLiteral("Timer1"))->isActive();
}

// Keeps every write to an answer sheet from succeeding, as a bank on a read-only medium would.
void refuseWrites(ProgramFixture &fixture, int exam, bool refuse)
{
    const QString trigger = QStringLiteral("refuse_%1").arg(exam);
    testsupport::exec(fixture.bank().bankPath(),
                      refuse ? QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON IIS_Exam%2 BEGIN "
                                              "SELECT RAISE(ABORT, 'the answer sheet is read-only'); END")
                                   .arg(trigger).arg(exam)
                             : QStringLiteral("DROP TRIGGER %1").arg(trigger));
}

} // namespace

class TestExamWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void design();
    void instances_data();
    void instances();
    void loadShowsFirstQuestion();
    void nextAndPreviousStopAtTheEnds();
    void counterIsSharedByTheExamWindows();
    void ticksAreStoredWhenTheQuestionIsLeft();
    void ticksInTheSheetAtStartAreShown();
    void exhibitButtonFollowsTheQuestion();
    void endExamStoresTheTickOnScreen();
    void pauseLabel();
    void timeUpWhileHiddenBehindTheExhibit();
    void failedWriteKeepsTheQuestion();
    void sheetThatCannotBeUsed_data();
    void sheetThatCannotBeUsed();
    void closingThroughTheFrame_data();
    void closingThroughTheFrame();
    void timeRunsOutBehindTheQuitQuestion();
};

void TestExamWindow::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestExamWindow::design()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    QVERIFY(fixture.bank().ok());
    ExamWindow *window = openExam(1);
    QVERIFY(window);
    QVERIFY(window->windowState() & Qt::WindowMaximized);

    const struct
    {
        const char *name;
        const char *caption; // nullptr: shows a field
        QRect place;
    } controls[] = {
        {"lblID", "ID", twips(0, 0, 1215, 495)},
        {"Text1", nullptr, twips(1320, 0, 1215, 495)},
        {"Label2", "Question No.", twips(3240, 0, 1575, 255)},
        {"LblRec_Count", nullptr, twips(4920, 0, 615, 375)},
        {"LblPause", "Pause Timer", twips(6000, 120, 1455, 375)},
        {"Label1", "Time Left:", twips(7560, 240, 1215, 255)},
        {"lblClock", "ClockDisplay", twips(8880, 120, 1455, 465)},
        {"Picture1", "E x h i b i t", twips(10440, 960, 1335, 735)},
        {"text2(0)", nullptr, twips(120, 600, 10215, 2175)},
        {"text2(1)", nullptr, twips(600, 3360, 9735, 855)},
        {"text2(2)", nullptr, twips(600, 4320, 9735, 855)},
        {"text2(4)", nullptr, twips(600, 5280, 9735, 855)},
        {"text2(5)", nullptr, twips(600, 6240, 9735, 855)},
        {"Check1", nullptr, twips(120, 3240, 375, 495)},
        {"Check2", nullptr, twips(120, 4200, 375, 495)},
        {"Check3", nullptr, twips(120, 5160, 375, 495)},
        {"Check4", nullptr, twips(120, 6120, 375, 495)},
        {"lblBestChoice", "Select the best Choice(s)", twips(600, 7080, 1785, 375)}, // ends where End Exam starts
        {"cmdEndExam", "&End Exam", twips(2400, 7200, 5175, 495)},
        {"cmdPrevQ", "&Previous Question", twips(2400, 7680, 2535, 495)},
        {"CmdNextQ", "&Next Question", twips(4920, 7680, 2655, 495)},
    };
    for (const auto &c : controls) {
        const QString name = QString::fromLatin1(c.name);
        QWidget *widget = control(window, name);
        QVERIFY2(widget, c.name);
        QCOMPARE(widget->geometry(), c.place);
        if (c.caption)
            QCOMPARE(text(window, name), QString::fromLatin1(c.caption));
    }
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("text2(3)")));

    // The ID is greyed and out of reach; question and answers cannot be edited.
    QVERIFY(!control(window, QStringLiteral("Text1"))->isEnabled());
    QCOMPARE(control(window, QStringLiteral("Text1"))->focusPolicy(), Qt::NoFocus);
    for (const char *box : {"text2(0)", "text2(1)", "text2(2)", "text2(4)", "text2(5)"}) {
        auto *edit = control<QTextEdit>(window, QString::fromLatin1(box));
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(edit->palette().color(QPalette::Base), QColor(Qt::white));
    }
    for (int k = 1; k <= 4; ++k) {
        auto *check = control<QCheckBox>(window, QStringLiteral("Check%1").arg(k));
        QVERIFY(check->text().isEmpty());
        QCOMPARE(check->accessibleName(), QStringLiteral("Your choice %1").arg(k));
    }

    auto *clock = control<QLabel>(window, QStringLiteral("lblClock"));
    QCOMPARE(clock->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
    QVERIFY(clock->font().bold());
    QCOMPARE(clock->font().pointSizeF(), 12.0);
    QCOMPARE(window->palette().color(QPalette::Window), QColor(224, 224, 224));

    auto *iis = window->findChild<bank::DataControl *>(QStringLiteral("iis"));
    QVERIFY(iis);
    QCOMPARE(iis->recordSource(), QStringLiteral("IIS_Exam1"));
    QCOMPARE(iis->recordsetType(), bank::RecordsetType::Dynaset);
}

void TestExamWindow::instances_data()
{
    QTest::addColumn<int>("exam");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("exhibitTop");
    QTest::addColumn<QColor>("hint");
    QTest::addColumn<bool>("darkLastAnswer");
    QTest::newRow("exam 1") << 1 << "Exam #1" << 960 << QColor(0xC0, 0, 0) << true;
    QTest::newRow("exam 2") << 2 << "Exam #2" << 600 << QColor(0xC0, 0, 0) << false;
    QTest::newRow("exam 3") << 3 << "Exam #3" << 600 << QColor(0xFF, 0, 0) << false;
}

void TestExamWindow::instances()
{
    QFETCH(int, exam);
    QFETCH(QString, caption);
    QFETCH(int, exhibitTop);
    QFETCH(QColor, hint);
    QFETCH(bool, darkLastAnswer);
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(exam);
    QVERIFY(window);
    QCOMPARE(window->objectName(), windowname::exam(exam));
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(control(window, QStringLiteral("Picture1"))->y(), form::px(exhibitTop));
    QCOMPARE(control(window, QStringLiteral("lblBestChoice"))->palette().color(QPalette::WindowText), hint);
    const QColor lastAnswer = control(window, QStringLiteral("text2(5)"))->palette().color(QPalette::Text);
    QCOMPARE(lastAnswer == QColor(0x40, 0, 0), darkLastAnswer);
    QCOMPARE(text(window, QStringLiteral("text2(0)")), QStringLiteral("Exam %1 question 1").arg(exam));
}

void TestExamWindow::loadShowsFirstQuestion()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    QCOMPARE(text(window, QStringLiteral("lblClock")), QStringLiteral("ClockDisplay"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("1"));
    QCOMPARE(shared().recCount, std::optional<int>(1));
    QCOMPARE(text(window, QStringLiteral("Text1")), QStringLiteral("1"));
    QCOMPARE(text(window, QStringLiteral("text2(0)")), QStringLiteral("Exam 2 question 1"));
    QCOMPARE(text(window, QStringLiteral("text2(1)")), QStringLiteral("Exam 2 question 1 answer 1"));
    QCOMPARE(text(window, QStringLiteral("text2(2)")), QStringLiteral("Exam 2 question 1 answer 2"));
    QCOMPARE(text(window, QStringLiteral("text2(4)")), QStringLiteral("Exam 2 question 1 answer 3"));
    QCOMPARE(text(window, QStringLiteral("text2(5)")), QStringLiteral("Exam 2 question 1 answer 4"));
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0000"));
    auto *timer = control<QTimer>(window, QStringLiteral("Timer1"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);

    // The first question has no exhibit, yet the button is there; pressing it changes nothing.
    auto *exhibit = control<QPushButton>(window, QStringLiteral("Picture1"));
    QVERIFY(exhibit->isVisible());
    press(window, QStringLiteral("Picture1"));
    QVERIFY(window->isVisible());
    QVERIFY(!windows().isLoaded(windowname::exhibitViewer()));
    QVERIFY(fixture.seam().shown.isEmpty());

    window->clock()->tick();
    QCOMPARE(text(window, QStringLiteral("lblClock")), QStringLiteral("01:14:59"));
}

void TestExamWindow::nextAndPreviousStopAtTheEnds()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);

    press(window, QStringLiteral("cmdPrevQ"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("1"));
    QCOMPARE(text(window, QStringLiteral("text2(0)")), QStringLiteral("Exam 2 question 1"));

    for (int n = 2; n <= kQuestions; ++n) {
        press(window, QStringLiteral("CmdNextQ"));
        QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QString::number(n));
        QCOMPARE(text(window, QStringLiteral("Text1")), QString::number(n));
    }
    press(window, QStringLiteral("CmdNextQ"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QString::number(kQuestions));
    QCOMPARE(text(window, QStringLiteral("text2(0)")), QStringLiteral("Exam 2 question %1").arg(kQuestions));

    press(window, QStringLiteral("cmdPrevQ"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QString::number(kQuestions - 1));
    QCOMPARE(text(window, QStringLiteral("text2(0)")), QStringLiteral("Exam 2 question %1").arg(kQuestions - 1));
    QVERIFY(fixture.seam().shown.isEmpty());
}

void TestExamWindow::counterIsSharedByTheExamWindows()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *first = openExam(2);
    QVERIFY(first);
    press(first, QStringLiteral("CmdNextQ"));
    QCOMPARE(text(first, QStringLiteral("LblRec_Count")), QStringLiteral("2"));

    // A second exam in the same run counts on from where the first one left the counter.
    ExamWindow *second = openExam(3);
    QVERIFY(second);
    QCOMPARE(text(second, QStringLiteral("LblRec_Count")), QStringLiteral("3"));
    QCOMPARE(text(second, QStringLiteral("text2(0)")), QStringLiteral("Exam 3 question 1"));
}

void TestExamWindow::ticksAreStoredWhenTheQuestionIsLeft()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    tick(window, QStringLiteral("0101"));
    QCOMPARE(sheetTicks(fixture, 2, 1), QStringLiteral("0000")); // a click alone writes nothing

    press(window, QStringLiteral("CmdNextQ"));
    QCOMPARE(sheetTicks(fixture, 2, 1), QStringLiteral("0101"));
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0000"));

    press(window, QStringLiteral("cmdPrevQ"));
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0101"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("1"));

    // Taking a tick away is stored as well, also by the clamping moves on the first question.
    tick(window, QStringLiteral("0100"));
    press(window, QStringLiteral("cmdPrevQ"));
    QCOMPARE(sheetTicks(fixture, 2, 1), QStringLiteral("0100"));
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0100"));
    QCOMPARE(sheetTicks(fixture, 1, 1), QStringLiteral("0000"));
    QCOMPARE(sheetTicks(fixture, 2, 2), QStringLiteral("0000"));
}

void TestExamWindow::ticksInTheSheetAtStartAreShown()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    testsupport::exec(fixture.bank().bankPath(),
                      QStringLiteral("UPDATE IIS_Exam3 SET correctanswer3 = 1 WHERE ID IN (1, 2)"));
    ExamWindow *window = openExam(3);
    QVERIFY(window);
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0010"));
    tick(window, QStringLiteral("1010"));
    press(window, QStringLiteral("CmdNextQ"));
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0010"));
    QCOMPARE(sheetTicks(fixture, 3, 1), QStringLiteral("1010"));
}

void TestExamWindow::exhibitButtonFollowsTheQuestion()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    auto *exhibit = control<QPushButton>(window, QStringLiteral("Picture1"));

    const struct
    {
        const char *button;
        int question;
        const char *diagram; // "" for none
    } steps[] = {
        {"CmdNextQ", 2, ""}, {"CmdNextQ", 3, "exhibit-2-3.png"}, {"CmdNextQ", 4, ""},
        {"cmdPrevQ", 3, "exhibit-2-3.png"}, {"cmdPrevQ", 2, ""},
    };
    for (const auto &step : steps) {
        press(window, QString::fromLatin1(step.button));
        QCOMPARE(text(window, QStringLiteral("Text1")), QString::number(step.question));
        QCOMPARE(shared().curDiagramText(), QString::fromLatin1(step.diagram));
        QCOMPARE(exhibit->isVisible(), *step.diagram != '\0');
    }

    // A diagram1 that holds NULL hides the button as an empty one does.
    testsupport::exec(fixture.bank().bankPath(), QStringLiteral("UPDATE IIS_Exam2 SET diagram1 = NULL WHERE ID = 3"));
    press(window, QStringLiteral("CmdNextQ"));
    QCOMPARE(text(window, QStringLiteral("Text1")), QStringLiteral("3"));
    QVERIFY(!exhibit->isVisible());
}

void TestExamWindow::endExamStoresTheTickOnScreen()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    press(window, QStringLiteral("CmdNextQ"));
    tick(window, QStringLiteral("0010"));
    press(window, QStringLiteral("cmdEndExam"));

    QCOMPARE(sheetTicks(fixture, 2, 2), QStringLiteral("0010"));
    QVERIFY(!window->isVisible());
    QVERIFY(windows().isLoaded(windowname::exam(2)));
    QVERIFY(!timerRuns(window));
    QCOMPARE(window->clock()->state(), ExamClock::State::Stopped);
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("2"));
    QCOMPARE(text(window, QStringLiteral("LblPause")), QStringLiteral("Pause Timer"));
    // The score sheet comes up once it is part of the program.
    QCOMPARE(windows().isVisible(windowname::scoreSheet()), windows().isRegistered(windowname::scoreSheet()));

    // Shown again, the ended window works on from where it was: on the last question.
    windows().show(windowname::exam(2));
    QCOMPARE(text(window, QStringLiteral("Text1")), QString::number(kQuestions));
    press(window, QStringLiteral("cmdPrevQ"));
    QCOMPARE(text(window, QStringLiteral("Text1")), QString::number(kQuestions - 1));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("1"));
}

void TestExamWindow::pauseLabel()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    auto *pause = control<QLabel>(window, QStringLiteral("LblPause"));
    for (int i = 0; i < 3; ++i)
        window->clock()->tick();

    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), QStringLiteral("Restart Timer"));
    QVERIFY(!timerRuns(window));
    QCOMPARE(text(window, QStringLiteral("lblClock")), QStringLiteral("01:14:57"));

    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), QStringLiteral("Pause Timer"));
    QVERIFY(timerRuns(window));

    // Without a mouse: the label takes the focus and Space works it.
    QCOMPARE(pause->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(pause, Qt::Key_Space);
    QCOMPARE(pause->text(), QStringLiteral("Restart Timer"));
    QVERIFY(!timerRuns(window));

    // End Exam while paused leaves the caption; a click on it then starts the stopped clock.
    press(window, QStringLiteral("cmdEndExam"));
    QCOMPARE(pause->text(), QStringLiteral("Restart Timer"));
    QVERIFY(!timerRuns(window));
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), QStringLiteral("Pause Timer"));
    QVERIFY(timerRuns(window));
    window->clock()->tick();
    QCOMPARE(text(window, QStringLiteral("lblClock")), QStringLiteral("01:14:56"));
}

void TestExamWindow::timeUpWhileHiddenBehindTheExhibit()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    press(window, QStringLiteral("CmdNextQ"));
    press(window, QStringLiteral("CmdNextQ"));
    tick(window, QStringLiteral("1000"));
    press(window, QStringLiteral("Picture1"));
    QVERIFY(windows().isVisible(windowname::exhibitViewer()));
    QVERIFY(!window->isVisible());

    for (int i = 0; i < 4499; ++i)
        window->clock()->tick();
    QVERIFY(timerRuns(window));
    QCOMPARE(sheetTicks(fixture, 2, 3), QStringLiteral("0000"));

    window->clock()->tick(); // the 4500th
    QCOMPARE(text(window, QStringLiteral("lblClock")), QStringLiteral("00:00:00"));
    QVERIFY(!timerRuns(window));
    QCOMPARE(sheetTicks(fixture, 2, 3), QStringLiteral("1000"));
    QVERIFY(!window->isVisible());
    QVERIFY(windows().isVisible(windowname::exhibitViewer())); // stays until its Return

    // Return brings the ended window back; its clock can be started again and ends again.
    press(windows().loaded(windowname::exhibitViewer()), QStringLiteral("Command1"));
    QVERIFY(window->isVisible());
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("3"));
    QTest::mouseClick(control(window, QStringLiteral("LblPause")), Qt::LeftButton);
    QVERIFY(timerRuns(window));
    window->clock()->tick();
    QCOMPARE(text(window, QStringLiteral("lblClock")), QStringLiteral("-01:59:59"));
    QVERIFY(!timerRuns(window));
    QVERIFY(!window->isVisible());
}

void TestExamWindow::failedWriteKeepsTheQuestion()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    refuseWrites(fixture, 2, true);
    tick(window, QStringLiteral("0100"));

    press(window, QStringLiteral("CmdNextQ"));
    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.last().contains(QLatin1String("could not be stored")), qPrintable(fixture.seam().shown.last()));
    QVERIFY(fixture.seam().shown.last().contains(QLatin1String("read-only")));
    QCOMPARE(text(window, QStringLiteral("Text1")), QStringLiteral("1"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("1"));
    QCOMPARE(ticksOnScreen(window), QStringLiteral("0100"));

    // End Exam cannot finish either: the exam goes on, clock and all.
    press(window, QStringLiteral("cmdEndExam"));
    QCOMPARE(fixture.seam().shown.size(), 2);
    QVERIFY(window->isVisible());
    QVERIFY(timerRuns(window));
    QCOMPARE(text(window, QStringLiteral("Text1")), QStringLiteral("1"));
    QVERIFY(!windows().isVisible(windowname::scoreSheet()));

    refuseWrites(fixture, 2, false);
    press(window, QStringLiteral("CmdNextQ"));
    QCOMPARE(sheetTicks(fixture, 2, 1), QStringLiteral("0100"));
    QCOMPARE(text(window, QStringLiteral("LblRec_Count")), QStringLiteral("2"));
}

void TestExamWindow::sheetThatCannotBeUsed_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("told");
    QTest::newRow("no bank") << QString() << "Varnock.mdb";
    QTest::newRow("no questions") << "DELETE FROM IIS_Exam2; DELETE FROM IIS_Exam22" << "holds no questions";
    QTest::newRow("sheet and key differ") << "DELETE FROM IIS_Exam2 WHERE ID = 4" << "do not hold the same questions";
    QTest::newRow("no exhibit field")
        << "CREATE TABLE sheet AS SELECT ID, question, answer1, answer2, answer3, answer4, correctanswer1, "
           "correctanswer2, correctanswer3, correctanswer4, explanation FROM IIS_Exam2; "
           "DROP TABLE IIS_Exam2; ALTER TABLE sheet RENAME TO IIS_Exam2"
        << "table IIS_Exam2 has no field diagram1.";
    QTest::newRow("choice without a value")
        << "CREATE TABLE sheet AS SELECT * FROM IIS_Exam2; DROP TABLE IIS_Exam2; "
           "ALTER TABLE sheet RENAME TO IIS_Exam2; UPDATE IIS_Exam2 SET correctanswer2 = NULL WHERE ID = 3"
        << "1 question(s) have a choice field without a value.";
}

void TestExamWindow::sheetThatCannotBeUsed()
{
    QFETCH(QString, damage);
    QFETCH(QString, told);
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    if (damage.isEmpty())
        QVERIFY(QFile::remove(fixture.bank().bankPath()));
    else
        testsupport::exec(fixture.bank().bankPath(), damage);

    QVERIFY(!openExam(2));
    QVERIFY(!windows().isLoaded(windowname::exam(2)));
    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.first().contains(told), qPrintable(fixture.seam().shown.first()));
    QVERIFY(fixture.seam().shown.first().startsWith(QLatin1String("Tollvane: Exam #2 cannot start.")));
    QVERIFY(!shared().recCount.has_value()); // a window that never ran counts no question
}

void TestExamWindow::closingThroughTheFrame_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestExamWindow::closingThroughTheFrame()
{
    QFETCH(bool, yes);
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    press(window, QStringLiteral("CmdNextQ"));
    tick(window, QStringLiteral("0011"));
    fixture.seam().questionAnswers.push_back(yes ? prompts::Answer::Yes : prompts::Answer::No);

    window->close();
    QCOMPARE(fixture.seam().shown, QStringList{QStringLiteral("Tollvane: Do you really want to Quit?")});
    QCOMPARE(fixture.programEnds(), yes ? 1 : 0);
    QCOMPARE(sheetTicks(fixture, 2, 2), yes ? QStringLiteral("0011") : QStringLiteral("0000"));
    if (!yes) {
        // Nothing changed: the exam goes on and the ticks are stored when the question is left.
        QVERIFY(window->isVisible());
        QVERIFY(timerRuns(window));
        press(window, QStringLiteral("CmdNextQ"));
        QCOMPARE(sheetTicks(fixture, 2, 2), QStringLiteral("0011"));
    }
}

// The quit question waits in an event loop of its own while the clock runs on. If the time runs
// out meanwhile, the exam ends and its score sheet comes up; a Yes given afterwards must not end
// the program past the score sheet's Exit, which is what clears the answers.
void TestExamWindow::timeRunsOutBehindTheQuitQuestion()
{
    ProgramFixture fixture(testsupport::sampleContents(kQuestions));
    ExamWindow *window = openExam(2);
    QVERIFY(window);
    tick(window, QStringLiteral("1000")); // question 1's right answer
    prompts::installTestSeam(nullptr);    // a real message box, in a real nested event loop

    bool answered = false;
    QTimer answerer;
    answerer.setInterval(10);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || answered)
            return;
        answered = true;
        QCOMPARE(box->text(), QStringLiteral("Do you really want to Quit?"));
        while (!window->clock()->timeIsUp())
            window->clock()->tick();
        box->button(QMessageBox::Yes)->click();
    });
    answerer.start();
    window->close();
    answerer.stop();
    prompts::installTestSeam(&fixture.seam());

    QVERIFY(answered);
    QCOMPARE(fixture.programEnds(), 0);
    QVERIFY(!window->isVisible());
    QVERIFY(windows().isVisible(windowname::scoreSheet()));
    QCOMPARE(sheetTicks(fixture, 2, 1), QStringLiteral("1000"));

    // The score sheet's Exit is the way out, and it clears the answers.
    QWidget *sheet = windows().loaded(windowname::scoreSheet());
    QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("lblScoreObtained"))->text(), QStringLiteral("913/1000"));
    press(sheet, QStringLiteral("CmdExit"));
    QCOMPARE(fixture.programEnds(), 1);
    QCOMPARE(sheetTicks(fixture, 2, 1), QStringLiteral("0000"));
    QVERIFY(fixture.seam().shown.isEmpty());
}

QTEST_MAIN(TestExamWindow)
#include "tst_examwindow.moc"
