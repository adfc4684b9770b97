#include "app/programwindows.h"
#include "resultstestsupport.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QAccessible>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>

using namespace resultstest;
using testsupport::ProgramFixture;
using testsupport::query;
using testsupport::ticks;

namespace {

const QString kSheet = windowname::scoreSheet();

// Opens the score sheet as End Exam does, after exam `exam` with `wrong` wrong answers.
void openScoreSheet(ProgramFixture &fixture, int exam, int wrong, const QString &name = QStringLiteral("Ada Lovelace"))
{
    shared().examNo = exam;
    shared().candName = name;
    makeWrong(fixture.bank().bankPath(), exam, wrong);
    windows().show(kSheet);
}

void click(const QString &windowName, const QString &button)
{
    QPushButton *b = control<QPushButton>(windowName, button);
    QVERIFY2(b, qPrintable(button));
    b->click();
}

} // namespace

class TestScoreSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void scores_data();
    void scores();
    void emptyName();
    void longNameOnOneLine_data();
    void longNameOnOneLine();
    void viewAnswersAndBackShowsTheSameSheet_data();
    void viewAnswersAndBackShowsTheSameSheet();
    void exitResetsTheExamsSheetAndEnds();
    void closingTheWindowDoesWhatExitDoes();
    void exitTellsWhenTheSheetCannotBeCleared();
    void unreadableBankStillOpensTheSheet();
};

void TestScoreSheet::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestScoreSheet::layout()
{
    ProgramFixture fixture;
    openScoreSheet(fixture, 1, 3);
    QWidget *sheet = window(kSheet);
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Score Sheet"));
    QVERIFY(sheet->windowState() & Qt::WindowMaximized);

    const struct
    {
        const char *name;
        int left, top;
        bool bold;
    } places[] = {
        {"lblScoreReport", 3120, 480, true},   {"lblname", 3600, 1440, true},
        {"lblCandName", 4800, 1440, true},     {"lblExamDate", 4800, 1920, true},
        {"lblExamTime", 6120, 1920, true},     {"lblExamTitle", 4680, 2760, true},
        {"lblPassScore", 4560, 3720, false},   {"lblScoreObtained", 7920, 3720, false},
        {"Label1", 4200, 5280, true},
    };
    for (const auto &place : places) {
        const QLabel *label = control<QLabel>(kSheet, QString::fromLatin1(place.name));
        QVERIFY2(label, place.name);
        QCOMPARE(label->pos(), QPoint(place.left / 15, place.top / 15));
        QCOMPARE(label->font().bold(), place.bold);
        QCOMPARE(label->frameShape(), QFrame::Box);
    }
    QVERIFY(control<QLabel>(kSheet, QStringLiteral("lblScoreReport"))->font().underline());
    QCOMPARE(control<QLabel>(kSheet, QStringLiteral("lblScoreObtained"))->palette().color(QPalette::WindowText),
             QColor(0xC0, 0, 0));
    QCOMPARE(control<QPushButton>(kSheet, QStringLiteral("cmdPrint"))->text(), QStringLiteral("&Print"));
    QCOMPARE(control<QPushButton>(kSheet, QStringLiteral("CmdAnswers"))->text(), QStringLiteral("&View Answers"));
    QCOMPARE(control<QPushButton>(kSheet, QStringLiteral("CmdExit"))->text(), QStringLiteral("&Exit "));

    // No label still says what it is going to hold.
    const QStringList designCaptions = {QStringLiteral("CandidateName"), QStringLiteral("ExamDate"),
                                        QStringLiteral("ExamTime"), QStringLiteral("PassScore"),
                                        QStringLiteral("ScoreObtained"), QStringLiteral("Label1")};
    const auto labels = sheet->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QVERIFY2(!designCaptions.contains(label->text()), qPrintable(label->objectName()));
}

void TestScoreSheet::scores_data()
{
    QTest::addColumn<int>("exam");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("message");

    const struct
    {
        int wrong;
        const char *score;
        bool passed;
    } rows[] = {{0, "1000/1000", true}, {1, "982/1000", true},  {17, "706/1000", true},
                {18, "689/1000", false}, {29, "500/1000", false}, {58, "0/1000", false}};
    for (int exam = 1; exam <= 3; ++exam) {
        const QString failed = exam == 3 ? QStringLiteral("Sorry, Please try again!") : QStringLiteral("Please try again!");
        for (const auto &row : rows)
            QTest::addRow("exam %d, %d wrong", exam, row.wrong)
                << exam << row.wrong << QString::fromLatin1(row.score)
                << (row.passed ? QStringLiteral("Congratulations!") : failed);
    }
}

void TestScoreSheet::scores()
{
    QFETCH(int, exam);
    QFETCH(int, wrong);
    QFETCH(QString, score);
    QFETCH(QString, message);

    ProgramFixture fixture;
    // The other exams' sheets stay untouched, every question of them wrong: a sheet that counted
    // the wrong exam would show 0/1000.
    openScoreSheet(fixture, exam, wrong);

    QCOMPARE(labelText(kSheet, QStringLiteral("lblScoreObtained")), score);
    QCOMPARE(labelText(kSheet, QStringLiteral("Label1")), message);
    QCOMPARE(labelText(kSheet, QStringLiteral("lblPassScore")), QStringLiteral("700/1000"));
    QCOMPARE(labelText(kSheet, QStringLiteral("lblExamTitle")), QStringLiteral("Windows 2000 Professional Exam"));
    QCOMPARE(labelText(kSheet, QStringLiteral("lblCandName")), QStringLiteral("Ada Lovelace"));
    QCOMPARE(labelText(kSheet, QStringLiteral("lblExamDate")),
             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QVERIFY(!labelText(kSheet, QStringLiteral("lblExamTime")).isEmpty());
    QCOMPARE(shared().questionTotal.value_or(0), 58);
    QCOMPARE(shared().passScore.value_or(0), 700);
    QVERIFY(fixture.seam().shown.isEmpty());
}

void TestScoreSheet::emptyName()
{
    ProgramFixture fixture;
    openScoreSheet(fixture, 2, 5, QString()); // the name prompt was cancelled
    QCOMPARE(labelText(kSheet, QStringLiteral("lblCandName")), QString());
    QCOMPARE(labelText(kSheet, QStringLiteral("lblScoreObtained")), QStringLiteral("913/1000"));
}

void TestScoreSheet::longNameOnOneLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("smaller");
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("fits as designed") << "Ada Lovelace" << false << false;
    QTest::newRow("fits in a smaller font") << "Alexandra Konstantinopoulou-Smith" << true << false;
    QTest::newRow("too long even in the smallest font")
        << "Alexandra Konstantinopoulou-Smith of Thessaloniki and Skopelos" << true << true;
}

void TestScoreSheet::longNameOnOneLine()
{
    QFETCH(QString, name);
    QFETCH(bool, smaller);
    QFETCH(bool, cutShort);
    ProgramFixture fixture;
    openScoreSheet(fixture, 1, 3, name);
    const QLabel *label = control<QLabel>(kSheet, QStringLiteral("lblCandName"));
    QVERIFY(label);

    // One line inside the box: a second line would be cut by the Date row below it.
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 at %2 pt").arg(label->text()).arg(label->font().pointSizeF())));
    QVERIFY(metrics.height() <= label->contentsRect().height());
    QCOMPARE(label->font().pointSizeF() < 12, smaller);
    QVERIFY2(label->font().pointSizeF() >= 8, "smaller than anyone can read");
    QCOMPARE(label->text() != name, cutShort);
    if (cutShort) {
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(name.startsWith(label->text().chopped(1)));
        QCOMPARE(label->toolTip(), name);
    }

    // A screen reader reads the whole name, cut short on screen or not.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(const_cast<QLabel *>(label));
    QVERIFY(spoken);
    QCOMPARE(spoken->text(QAccessible::Name), name);
}

void TestScoreSheet::viewAnswersAndBackShowsTheSameSheet_data()
{
    QTest::addColumn<int>("exam");
    QTest::newRow("exam 1") << 1;
    QTest::newRow("exam 2") << 2;
    QTest::newRow("exam 3") << 3;
}

void TestScoreSheet::viewAnswersAndBackShowsTheSameSheet()
{
    QFETCH(int, exam);
    ProgramFixture fixture;
    openScoreSheet(fixture, exam, 20);
    const QStringList names = {QStringLiteral("lblCandName"), QStringLiteral("lblExamDate"),
                               QStringLiteral("lblExamTime"), QStringLiteral("lblScoreObtained"),
                               QStringLiteral("Label1")};
    QStringList before;
    for (const QString &name : names)
        before << labelText(kSheet, name);

    const QString review = windowname::answerReview(exam);
    click(kSheet, QStringLiteral("CmdAnswers"));
    QVERIFY(!windows().isVisible(kSheet));
    QVERIFY(windows().isVisible(review));

    // The sheet is not filled again, even after the answer sheet has changed.
    makeWrong(fixture.bank().bankPath(), exam, 0);
    click(review, QStringLiteral("cmdScoreRep"));
    QVERIFY(windows().isVisible(kSheet));
    QVERIFY(!windows().isVisible(review));
    QStringList after;
    for (const QString &name : names)
        after << labelText(kSheet, name);
    QCOMPARE(after, before);
    QCOMPARE(after.at(3), QStringLiteral("655/1000"));
}

void TestScoreSheet::exitResetsTheExamsSheetAndEnds()
{
    ProgramFixture fixture;
    const QString bankPath = fixture.bank().bankPath();
    setSheetTicks(bankPath, 1, 4, QStringLiteral("1010"));
    setSheetTicks(bankPath, 3, 7, QStringLiteral("0110"));
    openScoreSheet(fixture, 2, 10); // exam 2: questions 11 to 58 ticked right
    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam2"), 58), keyTicks(58));

    click(kSheet, QStringLiteral("CmdExit"));

    QCOMPARE(fixture.programEnds(), 1);
    QVERIFY(fixture.seam().shown.isEmpty());
    QCOMPARE(query(bankPath, QStringLiteral("SELECT COUNT(*) FROM IIS_Exam2 WHERE correctanswer1 OR correctanswer2 "
                                            "OR correctanswer3 OR correctanswer4")).toInt(), 0);
    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam1"), 4), QStringLiteral("1010"));
    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam3"), 7), QStringLiteral("0110"));
    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam22"), 58), keyTicks(58));
}

void TestScoreSheet::closingTheWindowDoesWhatExitDoes()
{
    ProgramFixture fixture;
    const QString bankPath = fixture.bank().bankPath();
    openScoreSheet(fixture, 3, 0);
    window(kSheet)->close();
    QCOMPARE(fixture.programEnds(), 1);
    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam3"), 1), QStringLiteral("0000"));
}

void TestScoreSheet::exitTellsWhenTheSheetCannotBeCleared()
{
    ProgramFixture fixture;
    openScoreSheet(fixture, 1, 2);
    const QString moved = fixture.bank().filePath(QStringLiteral("moved.mdb"));
    QVERIFY(QFile::rename(fixture.bank().bankPath(), moved));

    click(kSheet, QStringLiteral("CmdExit"));

    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.first().contains(QStringLiteral("could not be cleared")),
             qPrintable(fixture.seam().shown.first()));
    QCOMPARE(fixture.programEnds(), 1); // the candidate asked to leave
    QCOMPARE(ticks(moved, QStringLiteral("IIS_Exam1"), 3), keyTicks(3));
}

void TestScoreSheet::unreadableBankStillOpensTheSheet()
{
    ProgramFixture fixture;
    shared().examNo = 2;
    shared().candName = QStringLiteral("Ada Lovelace");
    QVERIFY(QFile::remove(fixture.bank().bankPath()));

    windows().show(kSheet);

    // The sheet is the only window left after an exam, so it opens and says what went wrong.
    QVERIFY(windows().isVisible(kSheet));
    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY(fixture.seam().shown.first().contains(QStringLiteral("cannot show a score")));
    QCOMPARE(labelText(kSheet, QStringLiteral("lblScoreObtained")), QString());
    QCOMPARE(labelText(kSheet, QStringLiteral("Label1")), QStringLiteral("No score available"));
    QCOMPARE(labelText(kSheet, QStringLiteral("lblCandName")), QStringLiteral("Ada Lovelace"));
    QCOMPARE(labelText(kSheet, QStringLiteral("lblPassScore")), QStringLiteral("700/1000"));
    QVERIFY(!QFile::exists(fixture.bank().bankPath()));

    click(kSheet, QStringLiteral("CmdExit"));
    QCOMPARE(fixture.programEnds(), 1);
    QCOMPARE(fixture.seam().shown.size(), 2);
    QVERIFY(!QFile::exists(fixture.bank().bankPath())); // nothing made a new, empty bank
}

QTEST_MAIN(TestScoreSheet)
#include "tst_scoresheet.moc"
