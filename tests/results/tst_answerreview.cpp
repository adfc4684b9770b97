#include "app/programwindows.h"
#include "resultstestsupport.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QPushButton>
#include <QTest>

using namespace resultstest;
using testsupport::ProgramFixture;
using testsupport::query;
using testsupport::ticks;
using testsupport::visibleWindowNames;

namespace {

const QStringList kKeyBoxes = {QStringLiteral("Chk1"), QStringLiteral("chk2"), QStringLiteral("ch3"),
                               QStringLiteral("Ch4")};

// The candidate's check boxes of rows 1 to 4, as each window names them.
QStringList yourBoxes(int exam)
{
    switch (exam) {
    case 2:
        return {QStringLiteral("ChkYourChoice1"), QStringLiteral("Check3"), QStringLiteral("Check2"),
                QStringLiteral("Check1")};
    case 3:
        return {QStringLiteral("ChkYourChoice1"), QStringLiteral("Check1"), QStringLiteral("Check2"),
                QStringLiteral("Check3")};
    default:
        return {QStringLiteral("ChkYourChoice1"), QStringLiteral("ChkYourChoice2"), QStringLiteral("ChkYourChoice3"),
                QStringLiteral("ChkYourChoice4")};
    }
}

QString reviewName(int exam)
{
    return windowname::answerReview(exam);
}

void click(const QString &windowName, const QString &name)
{
    QAbstractButton *b = control<QAbstractButton>(windowName, name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

// The road a candidate takes: the score sheet after the exam, then View Answers.
void openReview(int exam)
{
    shared().examNo = exam;
    shared().candName = QStringLiteral("Ada Lovelace");
    QVERIFY(windows().show(windowname::scoreSheet()));
    click(windowname::scoreSheet(), QStringLiteral("CmdAnswers"));
    QVERIFY(windows().isVisible(reviewName(exam)));
}

QString question(int exam)
{
    return boxText(reviewName(exam), QStringLiteral("Text1"));
}

QString examQuestion(int exam, int n)
{
    return QStringLiteral("Exam %1 question %2").arg(exam).arg(n);
}

bool exhibitVisible(int exam)
{
    const QWidget *button = control(reviewName(exam), QStringLiteral("Picture1"));
    return button && button->isVisible();
}

} // namespace

class TestAnswerReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void ticksStandInTheirColumns();
    void rowsLineUp_data();
    void rowsLineUp();
    void movesStopAtTheEndsAndShowExhibitsThatExist();
    void exhibitOpensForTheQuestionOnScreen();
    void noWrongQuestion();
    void clickedTicksAreNotStored();
    void closeBoxGoesBackToTheScoreSheet();
};

void TestAnswerReview::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestAnswerReview::layout_data()
{
    QTest::addColumn<int>("exam");
    QTest::addColumn<QString>("yourLabel");
    QTest::addColumn<QString>("yourCaption");
    QTest::addColumn<QString>("explanationLabel");
    QTest::addColumn<int>("rowTop4");
    QTest::addColumn<int>("textLeft");
    QTest::newRow("answer review 1") << 1 << "LblYourChoice" << "Your Choice(s):" << "Label2" << 4920 << 600;
    QTest::newRow("answer review 2") << 2 << "Label2" << "Your Choice" << "Label3" << 4680 << 600;
    QTest::newRow("answer review 3") << 3 << "Label2" << "Your Choice" << "Label3" << 4680 << 480;
}

void TestAnswerReview::layout()
{
    QFETCH(int, exam);
    QFETCH(QString, yourLabel);
    QFETCH(QString, yourCaption);
    QFETCH(QString, explanationLabel);
    QFETCH(int, rowTop4);
    QFETCH(int, textLeft);

    ProgramFixture fixture;
    makeWrong(fixture.bank().bankPath(), exam, 2);
    openReview(exam);
    const QString name = reviewName(exam);
    QWidget *review = window(name);
    QCOMPARE(review->windowTitle(), QStringLiteral("Correct Answers"));
    QVERIFY(review->windowState() & Qt::WindowMaximized);
    QCOMPARE(labelText(name, yourLabel), yourCaption);
    QCOMPARE(labelText(name, explanationLabel), QStringLiteral("Explanation:"));
    QCOMPARE(labelText(name, QStringLiteral("LblCorrect")),
             exam == 1 ? QStringLiteral("Correct Choice(s):") : QStringLiteral("<no label LblCorrect>"));
    QCOMPARE(control(name, QStringLiteral("Ch4"))->y(), rowTop4 / 15);
    QCOMPARE(control(name, QStringLiteral("Text5"))->pos(), QPoint(textLeft / 15, (rowTop4 + 120) / 15));
    QCOMPARE(control(name, QStringLiteral("Text6"))->x(), textLeft / 15);
    const QStringList buttons = {QStringLiteral("cmdPrevQ"), QStringLiteral("cmdNextQ"), QStringLiteral("cmdPrintQ"),
                                 QStringLiteral("cmdScoreRep"), QStringLiteral("Picture1")};
    const QStringList captions = {QStringLiteral("&Previous Question"), QStringLiteral("&Next Question"),
                                  QStringLiteral("&Print Question"), QStringLiteral("&Score Report"),
                                  QStringLiteral("E x h i b i t")};
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(control<QPushButton>(name, buttons.at(i))->text(), captions.at(i));
}

void TestAnswerReview::ticksStandInTheirColumns()
{
    ProgramFixture fixture;
    const QString bankPath = fixture.bank().bankPath();
    answerRightExcept(bankPath, 1, {11});                    // 11 unanswered
    setSheetTicks(bankPath, 1, 2, QStringLiteral("0101"));  // key 0100: one extra tick
    setSheetTicks(bankPath, 1, 10, QStringLiteral("0100")); // key 0110: one tick missing
    openReview(1);
    const QString form = reviewName(1);
    QCOMPARE(shared().answerNo.value_or(0), 1);

    QCOMPARE(question(1), examQuestion(1, 2));
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("0100"));
    QCOMPARE(checks(form, yourBoxes(1)), QStringLiteral("0101"));
    QCOMPARE(boxText(form, QStringLiteral("Text4")), QStringLiteral("Exam 1 question 2 answer 3"));
    QCOMPARE(boxText(form, QStringLiteral("Text6")), QStringLiteral("Explanation of exam 1 question 2"));

    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(question(1), examQuestion(1, 10));
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("0110"));
    QCOMPARE(checks(form, yourBoxes(1)), QStringLiteral("0100"));

    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(question(1), examQuestion(1, 11));
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("0010"));
    QCOMPARE(checks(form, yourBoxes(1)), QStringLiteral("0000"));
    QVERIFY(fixture.seam().shown.isEmpty());
}

void TestAnswerReview::rowsLineUp_data()
{
    QTest::addColumn<int>("exam");
    QTest::addColumn<QString>("sheet");
    for (int exam = 1; exam <= 3; ++exam)
        for (const char *sheet : {"0100", "0010", "1001"}) // question 1's key is 1000
            QTest::addRow("Form4%d, %s", exam, sheet) << exam << QString::fromLatin1(sheet);
}

void TestAnswerReview::rowsLineUp()
{
    QFETCH(int, exam);
    QFETCH(QString, sheet);

    ProgramFixture fixture;
    answerRightExcept(fixture.bank().bankPath(), exam, {});
    setSheetTicks(fixture.bank().bankPath(), exam, 1, sheet);
    openReview(exam);
    const QString form = reviewName(exam);

    QCOMPARE(question(exam), examQuestion(exam, 1));
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("1000"));
    QCOMPARE(checks(form, yourBoxes(exam)), sheet);
    // Row k's boxes stand level with answer k, whatever they are called.
    for (int k = 0; k < 4; ++k) {
        const QWidget *answer = control(form, QStringLiteral("Text%1").arg(k + 2));
        QCOMPARE(control(form, kKeyBoxes.at(k))->y(), answer->y() - 8);
        QCOMPARE(control(form, yourBoxes(exam).at(k))->y(), answer->y() - 8);
    }
}

void TestAnswerReview::movesStopAtTheEndsAndShowExhibitsThatExist()
{
    ProgramFixture fixture;
    answerRightExcept(fixture.bank().bankPath(), 2, {1, 3, 4}); // only question 3 has an exhibit
    openReview(2);
    const QString form = reviewName(2);

    QCOMPARE(question(2), examQuestion(2, 1));
    QVERIFY(exhibitVisible(2)); // on opening, whatever the first question holds

    click(form, QStringLiteral("cmdPrevQ"));
    QCOMPARE(question(2), examQuestion(2, 1));
    QVERIFY(!exhibitVisible(2));

    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(question(2), examQuestion(2, 3));
    QVERIFY(exhibitVisible(2));
    QCOMPARE(shared().curDiagramText(), QStringLiteral("exhibit-2-3.png"));

    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(question(2), examQuestion(2, 4));
    QVERIFY(!exhibitVisible(2));
    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(question(2), examQuestion(2, 4));
    QVERIFY(!exhibitVisible(2));

    click(form, QStringLiteral("cmdPrevQ"));
    QCOMPARE(question(2), examQuestion(2, 3));
    QVERIFY(exhibitVisible(2));

    // Back on the score sheet and into the review again: the same question, the query not rerun.
    click(form, QStringLiteral("cmdScoreRep"));
    QVERIFY(!windows().isVisible(form));
    QVERIFY(windows().isVisible(windowname::scoreSheet()));
    click(windowname::scoreSheet(), QStringLiteral("CmdAnswers"));
    QCOMPARE(question(2), examQuestion(2, 3));
    QVERIFY(fixture.seam().shown.isEmpty());
}

void TestAnswerReview::exhibitOpensForTheQuestionOnScreen()
{
    ProgramFixture fixture;
    answerRightExcept(fixture.bank().bankPath(), 1, {1, 3});
    openReview(1);
    const QString form = reviewName(1);

    click(form, QStringLiteral("Picture1")); // question 1 has no exhibit
    QVERIFY(!windows().isVisible(windowname::exhibitViewer()));
    QVERIFY(windows().isVisible(form));

    click(form, QStringLiteral("cmdNextQ"));
    click(form, QStringLiteral("Picture1"));
    QVERIFY(windows().isVisible(windowname::exhibitViewer()));
    QVERIFY(!windows().isVisible(form));
    QCOMPARE(shared().curDiagramText(), QStringLiteral("exhibit-1-3.png"));

    click(windowname::exhibitViewer(), QStringLiteral("Command1"));
    QVERIFY(windows().isVisible(form));
    QVERIFY(!windows().isVisible(windowname::scoreSheet()));
    QCOMPARE(question(1), examQuestion(1, 3));
}

void TestAnswerReview::noWrongQuestion()
{
    ProgramFixture fixture;
    answerRightExcept(fixture.bank().bankPath(), 3, {});
    openReview(3);
    const QString form = reviewName(3);

    QCOMPARE(question(3), QString());
    QCOMPARE(boxText(form, QStringLiteral("Text2")), QString());
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("0000"));
    QCOMPARE(checks(form, yourBoxes(3)), QStringLiteral("0000"));
    QVERIFY(exhibitVisible(3));
    QCOMPARE(shared().answerNo.value_or(0), 3);

    for (const char *button : {"cmdNextQ", "cmdPrevQ", "Picture1"})
        click(form, QString::fromLatin1(button));
    QVERIFY(windows().isVisible(form));
    QVERIFY(!windows().isLoaded(windowname::exhibitViewer()));
    QVERIFY(exhibitVisible(3));
    QVERIFY(!shared().curDiagram.has_value());
    QCOMPARE(question(3), QString());
    QVERIFY(fixture.seam().shown.isEmpty());

    click(form, QStringLiteral("cmdScoreRep"));
    QVERIFY(windows().isVisible(windowname::scoreSheet()));
    QCOMPARE(labelText(windowname::scoreSheet(), QStringLiteral("lblScoreObtained")), QStringLiteral("1000/1000"));
}

void TestAnswerReview::clickedTicksAreNotStored()
{
    ProgramFixture fixture;
    const QString bankPath = fixture.bank().bankPath();
    answerRightExcept(bankPath, 3, {1, 2});
    openReview(3);
    const QString form = reviewName(3);
    const QByteArray hashBefore = testsupport::fileHash(bankPath);

    for (const char *box : {"ChkYourChoice1", "Check2", "Chk1"})
        click(form, QString::fromLatin1(box));
    QCOMPARE(checks(form, yourBoxes(3)), QStringLiteral("1010"));
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("0000"));

    click(form, QStringLiteral("cmdNextQ"));
    QCOMPARE(question(3), examQuestion(3, 2));
    click(form, QStringLiteral("cmdPrevQ"));
    QCOMPARE(question(3), examQuestion(3, 1));
    QCOMPARE(checks(form, yourBoxes(3)), QStringLiteral("0000"));
    QCOMPARE(checks(form, kKeyBoxes), QStringLiteral("1000"));

    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam3"), 1), QStringLiteral("0000"));
    QCOMPARE(ticks(bankPath, QStringLiteral("IIS_Exam33"), 1), QStringLiteral("1000"));
    QCOMPARE(testsupport::fileHash(bankPath), hashBefore);
}

void TestAnswerReview::closeBoxGoesBackToTheScoreSheet()
{
    ProgramFixture fixture;
    const QString bank = fixture.bank().bankPath();
    answerRightExcept(bank, 1, {1, 2});
    setSheetTicks(bank, 1, 1, QStringLiteral("0010"));
    openReview(1);

    // Closed through its frame, the review leaves the candidate where Score Report does, and the
    // score sheet's Exit is still the way out that clears the answer sheet.
    QVERIFY(!windows().loaded(reviewName(1))->close());
    QCOMPARE(visibleWindowNames(), QStringList{windowname::scoreSheet()});
    QCOMPARE(fixture.programEnds(), 0);
    click(windowname::scoreSheet(), QStringLiteral("CmdExit"));
    QCOMPARE(fixture.programEnds(), 1);
    QCOMPARE(testsupport::ticks(bank, QStringLiteral("IIS_Exam1"), 1), QStringLiteral("0000"));
}

QTEST_MAIN(TestAnswerReview)
#include "tst_answerreview.moc"
