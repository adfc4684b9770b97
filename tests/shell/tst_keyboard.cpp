// The keyboard in every window: Tab leaves every text box and types nothing into it, a locked box
// takes no text, Enter (and keypad Enter) presses the button that has the focus, and a window
// that gave back its native window while hidden comes back maximised.

#include "app/programwindows.h"
#include "shell/appinfo.h"
#include "shell/exhibitviewer.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

using testsupport::ProgramFixture;

namespace {

// Opens a window the way the program gets there: the exam number it needs set first, an exhibit
// viewer over the first exam window.
QWidget *open(const QString &name, int examNo)
{
    shared().examNo = examNo;
    shared().candName = QStringLiteral("Keyboard");
    if (name != windowname::exhibitViewer())
        return windows().show(name);
    QWidget *exam = windows().show(windowname::exam(1));
    shared().curDiagram = QStringLiteral("exhibit-1-3.png");
    return exam && shell::openExhibit(exam) ? windows().loaded(name) : nullptr;
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tabLeavesEveryTextBox_data();
    void tabLeavesEveryTextBox();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void hiddenWindowComesBackMaximised_data();
    void hiddenWindowComesBackMaximised();
};

void TestKeyboard::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestKeyboard::cleanup()
{
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestKeyboard::tabLeavesEveryTextBox_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("examNo");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("locked");
    const int none = Qt::NoModifier;
    QTest::newRow("test information, Exam Name") << windowname::testInformation() << 1 << "Text4" << int(Qt::Key_Tab)
                                                 << none << false;
    QTest::newRow("exam question") << windowname::exam(1) << 1 << "text2(0)" << int(Qt::Key_Tab) << none << true;
    QTest::newRow("exam answer, Shift+Tab") << windowname::exam(2) << 2 << "text2(4)" << int(Qt::Key_Backtab)
                                            << int(Qt::ShiftModifier) << true;
    QTest::newRow("review explanation") << windowname::review(1) << 11 << "Text3" << int(Qt::Key_Tab) << none << true;
    QTest::newRow("answer review explanation") << windowname::answerReview(3) << 3 << "Text6" << int(Qt::Key_Tab)
                                               << none << true;
    QTest::newRow("navigation") << windowname::infoPage(1) << 0 << "Text1" << int(Qt::Key_Tab) << none << true;
    QTest::newRow("read me") << windowname::infoPage(3) << 0 << "Text1" << int(Qt::Key_Tab) << none << false;
    QTest::newRow("read me, Ctrl+Tab") << windowname::infoPage(3) << 0 << "Text1" << int(Qt::Key_Tab)
                                       << int(Qt::ControlModifier) << false;
    QTest::newRow("ordering, Ctrl+Tab") << windowname::infoPage(4) << 0 << "Text2" << int(Qt::Key_Tab)
                                        << int(Qt::ControlModifier) << false;
}

void TestKeyboard::tabLeavesEveryTextBox()
{
    QFETCH(QString, window);
    QFETCH(int, examNo);
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, locked);
    ProgramFixture fixture;
    QWidget *shown = open(window, examNo);
    QVERIFY(shown);
    auto *text = shown->findChild<QTextEdit *>(box);
    QVERIFY(text);
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    text->setFocus();
    QVERIFY(text->hasFocus());
    const QString before = text->toPlainText();

    QTest::keyClick(text, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(text->toPlainText(), before);
    QVERIFY2(!text->hasFocus(), "the focus stayed in the text box");

    if (locked) {
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("typed"));
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClick(text, Qt::Key_Backspace);
        QCOMPARE(text->toPlainText(), before);
    }
}

void TestKeyboard::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("examNo");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    const int ret = Qt::Key_Return;
    const int enter = Qt::Key_Enter; // the keypad's
    QTest::newRow("test information, Next") << windowname::testInformation() << 1 << "Command1" << ret;
    QTest::newRow("test information, Next, space") << windowname::testInformation() << 1 << "Command1"
                                                   << int(Qt::Key_Space);
    QTest::newRow("exam, Next Question") << windowname::exam(1) << 1 << "CmdNextQ" << ret;
    QTest::newRow("exam, End Exam, keypad") << windowname::exam(2) << 2 << "cmdEndExam" << enter;
    QTest::newRow("exhibit viewer, Return") << windowname::exhibitViewer() << 1 << "Command1" << ret;
    QTest::newRow("score sheet, View Answers") << windowname::scoreSheet() << 1 << "CmdAnswers" << ret;
    QTest::newRow("answer review, Score Report") << windowname::answerReview(2) << 2 << "cmdScoreRep" << enter;
    QTest::newRow("review, Next Question") << windowname::review(3) << 33 << "CmdNextQ" << ret;
    QTest::newRow("review, End, keypad") << windowname::review(1) << 11 << "cmdEnd" << enter;
    QTest::newRow("read me, Return") << windowname::infoPage(3) << 0 << "Command1" << ret;
}

void TestKeyboard::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(int, examNo);
    QFETCH(QString, button);
    QFETCH(int, key);
    ProgramFixture fixture;
    testsupport::writePicture(fixture.bank().filePath(QStringLiteral("exhibit-1-3.png")), 40, 30, Qt::red);
    QWidget *shown = open(window, examNo);
    QVERIFY(shown);
    auto *pushButton = shown->findChild<QPushButton *>(button);
    QVERIFY(pushButton);
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    pushButton->setFocus();
    QSignalSpy pressed(pushButton, &QAbstractButton::clicked);

    QTest::keyClick(pushButton, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(fixture.programEnds(), 0);
}

void TestKeyboard::hiddenWindowComesBackMaximised_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("examNo");
    QTest::newRow("main window") << windowname::mainWindow() << 0;
    QTest::newRow("exam window") << windowname::exam(1) << 1;
    QTest::newRow("review window") << windowname::review(2) << 22;
}

void TestKeyboard::hiddenWindowComesBackMaximised()
{
    QFETCH(QString, window);
    QFETCH(int, examNo);
    ProgramFixture fixture;
    QWidget *shown = open(window, examNo);
    QVERIFY(shown);
    QVERIFY(shown->windowHandle()->windowStates() & Qt::WindowMaximized);

    // Hidden, it gives back its native window; shown again, the new one is maximised too.
    windows().hide(window);
    QTRY_VERIFY(!shown->windowHandle());
    QCOMPARE(windows().show(window), shown);
    QVERIFY(shown->windowHandle());
    QVERIFY(shown->windowHandle()->windowStates() & Qt::WindowMaximized);
    QVERIFY(shown->windowState() & Qt::WindowMaximized);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
