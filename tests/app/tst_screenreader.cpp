// What the program gives a screen reader beyond a label's text: windows as frames, announcements
// where the screen changes away from the focus (a move, the clock paused, a score, an exhibit),
// answers read whole with their ticks, the key's ticks read-only, the time left on the Pause
// label, a link as one link, and a hidden review's clock that waits until it is shown.
#include "app/programwindows.h"
#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "review/reviewwindow.h"
#include "shell/appinfo.h"
#include "shell/clickablelabel.h"
#include "shell/screenreader.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using testsupport::ProgramFixture;

namespace {

QAccessibleInterface *accessible(QWidget *widget)
{
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

QString spokenName(QWidget *widget)
{
    QAccessibleInterface *spoken = accessible(widget);
    return spoken ? spoken->text(QAccessible::Name) : QStringLiteral("<none>");
}

// What the window has last had a screen reader say: its notification, shown.
QString announced(QWidget *window)
{
    auto *notice = window->findChild<QWidget *>(QStringLiteral("screenReaderNotice"), Qt::FindDirectChildrenOnly);
    if (!notice || !notice->isVisible())
        return {};
    QAccessibleInterface *spoken = accessible(notice);
    if (!spoken || spoken->role() != QAccessible::Notification)
        return QStringLiteral("<not a notification>");
    return spoken->text(QAccessible::Name);
}

template <typename T = QWidget>
T *child(QWidget *window, const QString &name)
{
    return window ? window->findChild<T *>(name) : nullptr;
}

bool press(QWidget *window, const QString &button)
{
    auto *widget = child<QPushButton>(window, button);
    if (!widget)
        return false;
    widget->click();
    return true;
}

QWidget *openExam()
{
    shared().examNo = 1;
    shared().candName = QStringLiteral("Ada");
    return windows().show(windowname::exam(1));
}

QWidget *openReview()
{
    shared().examNo = 11;
    return windows().show(windowname::review(1));
}

QWidget *openAnswerReview()
{
    shared().examNo = 1;
    return windows().show(windowname::answerReview(1));
}

} // namespace

// Stands in for the web browser.
class Browser : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAreFrames_data();
    void windowsAreFrames();
    void movesAreAnnounced_data();
    void movesAreAnnounced();
    void answersAreReadWithTheirTicks();
    void pauseLabelIsAButtonThatTellsTheTime();
    void scoreAndExhibitAreAnnounced();
    void hiddenReviewClockWaits();
    void helpLinkIsOneLinkStop();
};

void TestScreenReader::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
    screenreader::installAccessibleInterfaces();
}

void TestScreenReader::windowsAreFrames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::newRow("exam") << windowname::exam(1) << "Exam #1";
    QTest::newRow("review") << windowname::review(1) << "Review - Exam #1";
    QTest::newRow("score sheet") << windowname::scoreSheet() << "Score Sheet";
    QTest::newRow("answer review") << windowname::answerReview(1) << "Correct Answers";
    QTest::newRow("information page") << windowname::infoPage(1) << "Navigation";
    // No title bar: the screen reader still gets a name.
    QTest::newRow("test information") << windowname::testInformation() << "Test Information";
}

// Qt exposes a plain widget window as an anonymous pane ("filler"), whose activation Orca passes
// by; a frame it names.
void TestScreenReader::windowsAreFrames()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    ProgramFixture fixture;
    shared().examNo = window == windowname::review(1) ? 11 : 1;
    QWidget *shown = windows().show(window);
    QVERIFY(shown);
    QAccessibleInterface *spoken = accessible(shown);
    QCOMPARE(spoken->role(), QAccessible::Window);
    QCOMPARE(spoken->text(QAccessible::Name), name);
}

void TestScreenReader::movesAreAnnounced_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("first");
    QTest::newRow("exam") << windowname::exam(1) << "CmdNextQ" << "cmdPrevQ"
                          << "Question 1: Exam 1 question 1"
                          << "This is the last question. Question 58: Exam 1 question 58"
                          << "This is the first question. Question 1: Exam 1 question 1";
    QTest::newRow("review") << windowname::review(1) << "CmdNextQ" << "cmdPrevQ"
                            << "Question 1: Exam 1 question 1"
                            << "This is the last question. Question 58: Exam 1 question 58"
                            << "This is the first question. Question 1: Exam 1 question 1";
    // No number there: the wrong questions one after another, the first read by the focus.
    QTest::newRow("answer review") << windowname::answerReview(1) << "cmdNextQ" << "cmdPrevQ" << ""
                                   << "This is the last wrong answer." << "This is the first wrong answer.";
}

// Every move says the question it brings, where the focus is not; a move that stays says so.
void TestScreenReader::movesAreAnnounced()
{
    QFETCH(QString, window);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    QFETCH(QString, opened);
    QFETCH(QString, last);
    QFETCH(QString, first);
    ProgramFixture fixture;
    QWidget *shown = window == windowname::exam(1) ? openExam()
        : window == windowname::review(1)          ? openReview()
                                                   : openAnswerReview();
    QVERIFY(shown);
    QTRY_VERIFY(shown->isActiveWindow());
    if (opened.isEmpty())
        QTest::qWait(50); // nothing may come
    QTRY_COMPARE(announced(shown), opened);

    QVERIFY(press(shown, next));
    const QString second = window == windowname::answerReview(1) ? QStringLiteral("Exam 1 question 2")
                                                                 : QStringLiteral("Question 2: Exam 1 question 2");
    QTRY_COMPARE(announced(shown), second);
    QVERIFY(press(shown, previous));
    QVERIFY(press(shown, previous));
    QTRY_COMPARE(announced(shown), first);
    for (int n = 1; n < 58; ++n)
        QVERIFY(press(shown, next));
    QVERIFY(press(shown, next));
    QTRY_COMPARE(announced(shown), last);
}

void TestScreenReader::answersAreReadWithTheirTicks()
{
    // An answer that wraps in its box, and has a line break of its own.
    const QString wrapped = QStringLiteral("Give Mary the Read permission on the folder, so that she cannot create "
                                           "files or save changes to them.\nThen tell her.");
    bank::BankContents contents = testsupport::sampleContents();
    contents.exams[0][1].answers[0] = wrapped;
    ProgramFixture fixture(contents);
    QWidget *exam = openExam();
    QVERIFY(exam);
    // One Tab stop an answer: the check box, named with the whole answer, checked as ticked.
    auto *first = child<QCheckBox>(exam, QStringLiteral("Check1"));
    QVERIFY(first);
    QCOMPARE(spokenName(first), QStringLiteral("Your choice 1: Exam 1 question 1 answer 1"));
    QCOMPARE(accessible(first)->role(), QAccessible::CheckBox);
    QVERIFY(!accessible(first)->state().checked);
    first->click();
    QVERIFY(accessible(first)->state().checked);
    QVERIFY(!accessible(first)->state().readOnly);
    exam->activateWindow();
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child(exam, QStringLiteral("Check2")));
    // The answer box still shows the answer, and a click still gives it the focus.
    QCOMPARE(child<QTextEdit>(exam, QStringLiteral("text2(1)"))->focusPolicy(), Qt::ClickFocus);
    // A wrapped answer is read whole, as one line (the box's own line reading stopped at "to").
    QVERIFY(press(exam, QStringLiteral("CmdNextQ")));
    QCOMPARE(spokenName(first), QStringLiteral("Your choice 1: ") + wrapped.simplified());

    // The review's ticks show the key: read-only, and no screen reader can toggle them.
    QWidget *review = openReview();
    auto *key = child<QCheckBox>(review, QStringLiteral("Check1"));
    QVERIFY(key);
    QCOMPARE(spokenName(key), QStringLiteral("Correct choice 1: Exam 1 question 1 answer 1"));
    QVERIFY(accessible(key)->state().readOnly);
    QVERIFY(accessible(key)->state().checked);
    QAccessibleActionInterface *actions = accessible(key)->actionInterface();
    QVERIFY(actions && !actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(key->isChecked());

    // The answer review reads each answer with the key's tick, the candidate's after it. Question
    // 1 was answered right above: the first wrong one is question 2.
    QWidget *answers = openAnswerReview();
    auto *correct = child<QCheckBox>(answers, QStringLiteral("Chk1"));
    auto *yours = child<QCheckBox>(answers, QStringLiteral("ChkYourChoice1"));
    QVERIFY(correct && yours);
    QCOMPARE(spokenName(correct), QStringLiteral("Correct choice 1: ") + wrapped.simplified());
    QCOMPARE(spokenName(yours), QStringLiteral("Your choice 1"));
}

// The clock is no live region: its time is read where the candidate asks, on the Pause label,
// which is read as the button it works as; pausing and restarting are said.
void TestScreenReader::pauseLabelIsAButtonThatTellsTheTime()
{
    ProgramFixture fixture;
    auto *exam = qobject_cast<exam::ExamWindow *>(openExam());
    QVERIFY(exam);
    auto *pause = child<shell::ClickableLabel>(exam, QStringLiteral("LblPause"));
    QAccessibleInterface *spoken = accessible(pause);
    QCOMPARE(spoken->role(), QAccessible::Button);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Pause Timer"));
    QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("Time left 01:15:00"));
    exam->clock()->tick();
    QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("Time left 01:14:59"));
    // The clock's own label is read as the time it shows; where am I on the question says it too.
    QCOMPARE(spokenName(child(exam, QStringLiteral("lblClock"))), QStringLiteral("01:14:59"));
    QCOMPARE(spokenName(child(exam, QStringLiteral("LblRec_Count"))), QStringLiteral("1"));
    QCOMPARE(accessible(child(exam, QStringLiteral("text2(0)")))->text(QAccessible::Description),
             QStringLiteral("Question 1, time left 01:14:59"));

    QTRY_VERIFY(exam->isActiveWindow());
    QVERIFY(spoken->actionInterface());
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!exam->clock()->running());
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Restart Timer"));
    QTRY_COMPARE(announced(exam), QStringLiteral("Timer paused, 01:14:59 left."));
    emit pause->clicked();
    QVERIFY(exam->clock()->running());
    QTRY_COMPARE(announced(exam), QStringLiteral("Timer restarted, 01:14:59 left."));
}

void TestScreenReader::scoreAndExhibitAreAnnounced()
{
    ProgramFixture fixture;
    QWidget *exam = openExam();
    QVERIFY(press(exam, QStringLiteral("CmdNextQ")));
    QVERIFY(press(exam, QStringLiteral("CmdNextQ"))); // question 3 has an exhibit
    QVERIFY(press(exam, QStringLiteral("Picture1")));
    QWidget *viewer = windows().loaded(windowname::exhibitViewer());
    QVERIFY(viewer && viewer->isVisible());
    QTRY_COMPARE(announced(viewer), QStringLiteral("Exhibit: exhibit-1-3.png"));
    QVERIFY(press(viewer, QStringLiteral("Command1")));
    // Shown again, the exam window does not say its last announcement again.
    QTRY_VERIFY(exam->isVisible());
    QCOMPARE(announced(exam), QString());

    // Nothing ticked: every answer is wrong.
    QVERIFY(press(exam, QStringLiteral("cmdEndExam")));
    QWidget *sheet = windows().loaded(windowname::scoreSheet());
    QVERIFY(sheet && sheet->isVisible());
    QTRY_COMPARE(announced(sheet),
                 QStringLiteral("Your Score: 0 out of 1000. Pass Score: 700 out of 1000. Please try again!"));
}

// Hidden, a review keeps counting without changing its clock's label (a label that changes every
// second behind the other windows kept a screen reader busy); shown again, it shows the time. The
// time elapsed is read where the candidate asks, on the question.
void TestScreenReader::hiddenReviewClockWaits()
{
    ProgramFixture fixture;
    auto *review = qobject_cast<review::ReviewWindow *>(openReview());
    QVERIFY(review);
    auto *clock = child<QLabel>(review, QStringLiteral("lblClock"));
    review->tick();
    QCOMPARE(clock->text(), QStringLiteral("00:00:01"));
    QCOMPARE(accessible(child(review, QStringLiteral("text2(0)")))->text(QAccessible::Description),
             QStringLiteral("Question 1, time elapsed 00:00:01"));
    QVERIFY(press(review, QStringLiteral("cmdEnd")));
    QVERIFY(!review->isVisible());
    for (int s = 0; s < 5; ++s)
        review->tick();
    QCOMPARE(clock->text(), QStringLiteral("00:00:01"));
    QCOMPARE(openReview(), review);
    QCOMPARE(clock->text(), QStringLiteral("00:00:06"));
    review->tick();
    QCOMPARE(clock->text(), QStringLiteral("00:00:07"));
}

// A help page's link is one Tab stop, read as a link, that Enter opens; Tab goes on to Return.
void TestScreenReader::helpLinkIsOneLinkStop()
{
    ProgramFixture fixture;
    QWidget *page = windows().show(windowname::infoPage(1));
    QVERIFY(page);
    auto *link = child<shell::LinkLabel>(page, QStringLiteral("HyperLink1"));
    QVERIFY(link);
    QCOMPARE(accessible(link)->role(), QAccessible::Link);
    QCOMPARE(spokenName(link), QStringLiteral("Click Here for Web help"));

    QTRY_VERIFY(page->isActiveWindow());
    auto *text = child<QTextEdit>(page, QStringLiteral("Text1"));
    text->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClick(text, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), link);
    Browser browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QTest::keyClick(link, Qt::Key_Return);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(link->address())});
    QTest::keyClick(link, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child(page, QStringLiteral("Command1")));
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
