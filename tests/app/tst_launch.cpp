// The road into an exam: the main window's menus, the name prompt, the test-information screen
// and the notice, up to the exam window they open.
#include "app/programwindows.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using testsupport::ProgramFixture;
using testsupport::visibleWindowNames;

namespace {

void triggerMenuItem(const QString &item)
{
    QWidget *main = windows().loaded(windowname::mainWindow());
    auto *action = main ? main->findChild<QAction *>(item) : nullptr;
    QVERIFY2(action, qPrintable(item));
    action->trigger();
}

void press(const QString &window, const QString &button)
{
    QWidget *shown = windows().loaded(window);
    auto *widget = shown ? shown->findChild<QPushButton *>(button) : nullptr;
    QVERIFY2(widget, qPrintable(window + QLatin1Char('.') + button));
    QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace

class TestLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void menuCaptions_data();
    void menuCaptions();
    void namePrompt_data();
    void namePrompt();
    void roadIntoTheExam();
    void keyPressClosesTheInformationScreen();
    void noticeCancelAndAgain();
    void noticeComesBackWithOkFocused();
    void noticeOkWithoutAnExamDoesNothing();
    void escapeDoesNothingOnTheNotice();
    void oneExamPerRun();
    void quitConfirmation_data();
    void quitConfirmation();
};

void TestLaunch::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestLaunch::menuCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const char *rows[][2] = {
        {"mnuExam", "&Exam"},
        {"mnuExamsub1", "Win 2000 Professional  &Exam #1"},
        {"mnuExamsub2", "Win 2000 Professional  E&xam #2"},
        {"mnuExamsub3", "Win 2000 Professional  Ex&am #3"},
        {"mnuFileSubExit", "E&xit"},
        {"mnuFile", "&Review"},
        {"menuFileSubExam1", "Review Exam #&1"},
        {"menuFileSubExam2", "Review Exam #&2"},
        {"menuFileSubExam3", "Review Exam #&3"},
        {"mnuHelp", "&Help"},
        {"mnuHelpsubNavigate", "&Navigation"},
        {"mnuHelpSubCer", "&Certification"},
        {"mnuHelpsubReadme", "&Readme"},
        {"mnuHelpsubOrdering", "&Ordering"},
        {"mnuHelpsubAbout", "&About "},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestLaunch::menuCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    ProgramFixture fixture;
    QWidget *main = windows().show(windowname::mainWindow());
    QVERIFY(main);
    QCOMPARE(main->windowTitle(), QStringLiteral("Tollvane"));
    if (auto *menu = main->findChild<QMenu *>(name)) {
        QCOMPARE(menu->title(), caption);
        return;
    }
    auto *item = main->findChild<QAction *>(name);
    QVERIFY2(item, qPrintable(name));
    QCOMPARE(item->text(), caption);
    QVERIFY(item->isEnabled() && item->isVisible());
    QVERIFY(item->shortcut().isEmpty());
}

void TestLaunch::namePrompt_data()
{
    QTest::addColumn<int>("exam");
    QTest::addColumn<bool>("answered"); // false: OK on the default text
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("name");
    QTest::newRow("OK unchanged") << 1 << false << std::optional<QString>() << "Name1";
    QTest::newRow("typed") << 2 << true << std::optional<QString>(QStringLiteral("Ada Lovelace")) << "Ada Lovelace";
    QTest::newRow("cancelled") << 3 << true << std::optional<QString>() << "";
}

void TestLaunch::namePrompt()
{
    QFETCH(int, exam);
    QFETCH(bool, answered);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, name);
    ProgramFixture fixture;
    if (answered)
        fixture.seam().inputAnswers.push_back(answer);
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub%1").arg(exam));

    QCOMPARE(fixture.seam().shown, QStringList{QStringLiteral("Type_Name: Please Type your Name")});
    QVERIFY(shared().candName.has_value());
    QCOMPARE(shared().candNameText(), name);
    QCOMPARE(shared().examNo, std::optional<int>(exam));
    // Whatever the answer, the launch goes on.
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::mainWindow(), windowname::testInformation()}));
}

void TestLaunch::roadIntoTheExam()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub2"));

    QWidget *splash = windows().loaded(windowname::testInformation());
    QVERIFY(splash && splash->isVisible());
    QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version 2.0.0"));
    QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("lblProductName"))->text(),
             QStringLiteral("Windows 2000 Professional Exam"));
    QCOMPARE(splash->findChild<QTextEdit *>(QStringLiteral("Text4"))->toPlainText(), QStringLiteral("A description."));

    press(windowname::testInformation(), QStringLiteral("Command1"));
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::mainWindow()}));
    QVERIFY(windows().isLoaded(windowname::testInformation())); // hidden, not unloaded
    QWidget *notice = windows().loaded(windowname::notice());
    QCOMPARE(notice->windowTitle(), QStringLiteral("Please Note..."));
    QCOMPARE(notice->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("You will have 58 questions and have to answer in 75 minutes or less. "));

    press(windowname::notice(), QStringLiteral("OKButton"));
    // The notice stays open beneath the exam window.
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::exam(2)}));
    QWidget *exam = windows().loaded(windowname::exam(2));
    QCOMPARE(exam->windowTitle(), QStringLiteral("Exam #2"));
    QCOMPARE(exam->findChild<QLabel *>(QStringLiteral("LblRec_Count"))->text(), QStringLiteral("1"));
    QCOMPARE(exam->findChild<QTextEdit *>(QStringLiteral("text2(0)"))->toPlainText(), QStringLiteral("Exam 2 question 1"));
    QCOMPARE(shared().candNameText(), QStringLiteral("Name1"));
}

void TestLaunch::keyPressClosesTheInformationScreen()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    fixture.seam().inputAnswers.push_back(QStringLiteral("Grace"));
    triggerMenuItem(QStringLiteral("mnuExamsub1"));
    QWidget *splash = windows().loaded(windowname::testInformation());
    QVERIFY(splash);
    QTest::keyClick(splash->findChild<QTextEdit *>(QStringLiteral("Text4")), Qt::Key_X);

    QVERIFY(!windows().isLoaded(windowname::testInformation()));
    QCOMPARE(visibleWindowNames(), QStringList{windowname::mainWindow()});
    QCOMPARE(shared().examNo, std::optional<int>(1));
    QCOMPARE(shared().candNameText(), QStringLiteral("Grace"));

    // A new launch loads the screen afresh, and Next leads on to the notice.
    triggerMenuItem(QStringLiteral("mnuExamsub3"));
    QVERIFY(windows().isVisible(windowname::testInformation()));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::mainWindow()}));
}

void TestLaunch::noticeCancelAndAgain()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub2"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    press(windowname::notice(), QStringLiteral("CancelButton"));
    QCOMPARE(visibleWindowNames(), QStringList{windowname::mainWindow()});
    QCOMPARE(shared().examNo, std::optional<int>(2));

    // The second launch works as the first did, with the new exam.
    triggerMenuItem(QStringLiteral("mnuExamsub3"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    press(windowname::notice(), QStringLiteral("OKButton"));
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::exam(3)}));
    QVERIFY(!windows().isLoaded(windowname::exam(2)));
}

void TestLaunch::noticeComesBackWithOkFocused()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub1"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    auto *notice = windows().loaded(windowname::notice());
    auto *ok = notice->findChild<QPushButton *>(QStringLiteral("OKButton"));
    auto *cancel = notice->findChild<QPushButton *>(QStringLiteral("CancelButton"));
    QCOMPARE(notice->focusWidget(), ok);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Space);
    QCOMPARE(visibleWindowNames(), QStringList{windowname::mainWindow()});

    triggerMenuItem(QStringLiteral("mnuExamsub1"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    QCOMPARE(notice->focusWidget(), ok);
    // Enter that reaches the dialog itself presses no button of its own choosing.
    QTest::keyClick(notice, Qt::Key_Return);
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::mainWindow()}));
    QTest::keyClick(ok, Qt::Key_Return);
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::exam(1)}));
}

void TestLaunch::noticeOkWithoutAnExamDoesNothing()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub1"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    shared().examNo = 22; // a Review item used meanwhile
    press(windowname::notice(), QStringLiteral("OKButton"));
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::mainWindow()}));
    for (int exam = 1; exam <= 3; ++exam)
        QVERIFY(!windows().isLoaded(windowname::exam(exam)));
}

void TestLaunch::escapeDoesNothingOnTheNotice()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub2"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    QWidget *notice = windows().loaded(windowname::notice());
    QTest::keyClick(notice, Qt::Key_Escape);
    QCOMPARE(visibleWindowNames(), (QStringList{windowname::notice(), windowname::mainWindow()}));
    QVERIFY(fixture.seam().shown.size() == 1); // the name prompt only
}

// After OK the notice stays beneath the exam, and its Cancel leads back to the exam rather than
// to the main window. The main window, back through a help page left open from before the exam,
// starts no second exam; a Review chosen meanwhile changes neither what the score sheet scores
// nor what its Exit clears.
void TestLaunch::oneExamPerRun()
{
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuHelpsubNavigate"));
    triggerMenuItem(QStringLiteral("mnuExamsub2"));
    press(windowname::testInformation(), QStringLiteral("Command1"));
    press(windowname::notice(), QStringLiteral("OKButton"));
    QWidget *exam = windows().loaded(windowname::exam(2));
    QVERIFY(exam && exam->isVisible());
    auto *firstAnswer = exam->findChild<QCheckBox *>(QStringLiteral("Check1"));
    firstAnswer->click(); // question 1's right answer

    press(windowname::notice(), QStringLiteral("CancelButton"));
    const QStringList examOnScreen = {windowname::notice(), windowname::exam(2), windowname::infoPage(1)};
    QCOMPARE(visibleWindowNames(), examOnScreen);

    press(windowname::infoPage(1), QStringLiteral("Command1"));
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    triggerMenuItem(QStringLiteral("mnuExamsub3"));
    QVERIFY(!windows().isLoaded(windowname::exam(3)));
    QVERIFY2(fixture.seam().shown.last().startsWith(QLatin1String("Tollvane: Exam #2 was started in this run")),
             qPrintable(fixture.seam().shown.last()));
    QCOMPARE(fixture.seam().shown.size(), 2); // the name prompt, then the refusal
    QVERIFY(exam->isVisible());

    triggerMenuItem(QStringLiteral("menuFileSubExam1"));
    QCOMPARE(shared().examNo, std::optional<int>(11));
    press(windowname::exam(2), QStringLiteral("cmdEndExam"));
    QWidget *sheet = windows().loaded(windowname::scoreSheet());
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("lblScoreObtained"))->text(), QStringLiteral("17/1000"));
    QCOMPARE(testsupport::ticks(fixture.bank().bankPath(), QStringLiteral("IIS_Exam2"), 1), QStringLiteral("1000"));
    press(windowname::scoreSheet(), QStringLiteral("CmdExit"));
    QCOMPARE(fixture.programEnds(), 1);
    QCOMPARE(testsupport::ticks(fixture.bank().bankPath(), QStringLiteral("IIS_Exam2"), 1), QStringLiteral("0000"));
}

void TestLaunch::quitConfirmation_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void TestLaunch::quitConfirmation()
{
    QFETCH(bool, yes);
    ProgramFixture fixture;
    QVERIFY(windows().show(windowname::mainWindow()));
    fixture.seam().questionAnswers.push_back(yes ? prompts::Answer::Yes : prompts::Answer::No);
    triggerMenuItem(QStringLiteral("mnuFileSubExit"));
    QCOMPARE(fixture.seam().shown, QStringList{QStringLiteral("Tollvane: Do you really want to Quit?")});
    QCOMPARE(fixture.programEnds(), yes ? 1 : 0);
    QVERIFY(windows().isVisible(windowname::mainWindow()));
}

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
