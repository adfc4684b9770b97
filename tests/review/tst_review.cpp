#include "app/programwindows.h"
#include "review/reviewwindow.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using review::ReviewWindow;
using testsupport::ProgramFixture;

namespace {

QString reviewName(int exam)
{
    return windowname::review(exam);
}

// Chooses Review Exam #n on the main window, as the user does.
ReviewWindow *openReview(int exam)
{
    QWidget *main = windows().show(windowname::mainWindow());
    if (!main)
        return nullptr;
    auto *item = main->findChild<QAction *>(QStringLiteral("menuFileSubExam%1").arg(exam));
    if (!item)
        return nullptr;
    item->trigger();
    return windows().loadedAs<ReviewWindow>(reviewName(exam));
}

[[nodiscard]] bool click(QWidget *window, const QString &name)
{
    auto *button = window->findChild<QPushButton *>(name);
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QString questionOn(QWidget *window)
{
    auto *box = window->findChild<QTextEdit *>(QStringLiteral("text2(0)"));
    return box ? box->toPlainText() : QStringLiteral("<no question box>");
}

QString counterOn(QWidget *window, int exam)
{
    auto *label = window->findChild<QLabel *>(QStringLiteral("LblRec_Count%1%1").arg(exam));
    return label ? label->text() : QStringLiteral("<no counter>");
}

QString clockOn(QWidget *window)
{
    auto *label = window->findChild<QLabel *>(QStringLiteral("lblClock"));
    return label ? label->text() : QStringLiteral("<no clock>");
}

bool exhibitShown(QWidget *window)
{
    auto *button = window->findChild<QPushButton *>(QStringLiteral("Picture1"));
    return button && !button->isHidden();
}

// What a screen reader reads of a control: its name, then its description.
QString spoken(QWidget *window, const QString &name)
{
    auto *widget = window->findChild<QWidget *>(name);
    QAccessibleInterface *spoken = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (!spoken)
        return QStringLiteral("<no control %1>").arg(name);
    return spoken->text(QAccessible::Name) + QStringLiteral(": ") + spoken->text(QAccessible::Description);
}

void tick(ReviewWindow *window, int seconds)
{
    for (int s = 0; s < seconds; ++s)
        window->tick();
}

QPoint twips(int left, int top)
{
    return {form::px(left), form::px(top)};
}

void setDiagram(ProgramFixture &fixture, int exam, int id, const QString &value)
{
    testsupport::exec(fixture.bank().bankPath(),
                      QStringLiteral("UPDATE IIS_Exam%1%1 SET diagram1 = %2 WHERE ID = %3").arg(exam).arg(value).arg(id));
}

} // namespace

class TestReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAsLoaded_data();
    void windowAsLoaded();
    void clock_data();
    void clock();
    void movesStopAtBothEnds();
    void exhibitButtonFollowsTheQuestion_data();
    void exhibitButtonFollowsTheQuestion();
    void endAndTheSameReviewAgain();
    void screenReaderReadsCounterAndClock();
    void closingTheFrameActsLikeEnd();
    void reviewWindowsAreIndependent();
    void exhibitAndReturnKeepTheQuestion();
    void unreadableExhibitLeavesTheReviewUsable();
    void answerKeyNeverChanges();
    void emptyAnswerKey();
    void unopenableBank_data();
    void unopenableBank();
};

void TestReview::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestReview::windowAsLoaded_data()
{
    QTest::addColumn<int>("exam");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("label2Left");
    QTest::addColumn<int>("explanationTop");
    QTest::newRow("review 1") << 1 << "Review - Exam #1" << 2880 << 6600;
    QTest::newRow("review 2") << 2 << "Review - Exam #2" << 2880 << 6360;
    QTest::newRow("review 3") << 3 << "Review - Exam #3" << 3120 << 6360;
}

void TestReview::windowAsLoaded()
{
    QFETCH(int, exam);
    QFETCH(QString, caption);
    QFETCH(int, label2Left);
    QFETCH(int, explanationTop);
    ProgramFixture fixture;
    QVERIFY(fixture.bank().ok());

    ReviewWindow *window = openReview(exam);
    QVERIFY(window);
    QCOMPARE(shared().examNo, std::optional<int>(11 * exam));
    QVERIFY(window->isVisible());
    QVERIFY(!windows().isVisible(windowname::mainWindow()));
    QCOMPARE(window->windowTitle(), caption);
    QVERIFY(window->windowState() & Qt::WindowMaximized);

    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Label2"))->pos(), twips(label2Left, 120));
    QCOMPARE(window->findChild<QTextEdit *>(QStringLiteral("Text3"))->pos(), twips(600, explanationTop));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblClock"))->geometry(),
             QRect(twips(8880, 120), QSize(form::px(1455), form::px(465))));
    for (const char *name : {"cmdPrevQ", "CmdNextQ", "cmdEnd", "Picture1"})
        QVERIFY2(window->findChild<QPushButton *>(QString::fromLatin1(name)), name);
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("cmdPrevQ"))->text(), QStringLiteral("&Previous Question"));
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("CmdNextQ"))->text(), QStringLiteral("&Next Question"));
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("cmdEnd"))->text(), QStringLiteral("&End"));
    QCOMPARE(window->findChild<QPushButton *>(QStringLiteral("Picture1"))->text(), QStringLiteral("E x h i b i t"));

    // The first question of the answer key, its correct choice ticked, the counter at 1.
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Text1"))->text(), QStringLiteral("1"));
    QVERIFY(!window->findChild<QLineEdit *>(QStringLiteral("Text1"))->isEnabled());
    QCOMPARE(questionOn(window), QStringLiteral("Exam %1 question 1").arg(exam));
    const char *answerBoxes[] = {"text2(1)", "text2(2)", "text2(4)", "text2(5)"};
    for (int k = 0; k < 4; ++k) {
        auto *answer = window->findChild<QTextEdit *>(QString::fromLatin1(answerBoxes[k]));
        QVERIFY2(answer, answerBoxes[k]);
        QCOMPARE(answer->toPlainText(), QStringLiteral("Exam %1 question 1 answer %2").arg(exam).arg(k + 1));
        QCOMPARE(window->findChild<QCheckBox *>(QStringLiteral("Check%1").arg(k + 1))->isChecked(), k == 0);
    }
    QCOMPARE(window->findChild<QTextEdit *>(QStringLiteral("Text3"))->toPlainText(),
             QStringLiteral("Explanation of exam %1 question 1").arg(exam));
    QCOMPARE(counterOn(window, exam), QStringLiteral("1"));

    // Question 1 has no exhibit, yet the button shows until the first move; the clock is
    // running and has not ticked yet.
    QVERIFY(exhibitShown(window));
    QCOMPARE(clockOn(window), QStringLiteral("ClockDisplay"));
    auto *timer = window->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 1000);
}

void TestReview::clock_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first tick") << 1 << "00:00:01";
    QTest::newRow("59 s") << 59 << "00:00:59";
    QTest::newRow("a minute") << 60 << "00:01:00";
    QTest::newRow("an hour") << 3600 << "01:00:00";
    QTest::newRow("3725 s") << 3725 << "01:02:05";
    QTest::newRow("the largest count") << 32767 << "09:06:07";
    QTest::newRow("past the largest count it holds") << 32767 + 1000 << "09:06:07";
}

void TestReview::clock()
{
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    ProgramFixture fixture;
    ReviewWindow *window = openReview(1);
    QVERIFY(window);
    tick(window, seconds);
    QCOMPARE(clockOn(window), shown);
}

void TestReview::movesStopAtBothEnds()
{
    ProgramFixture fixture(testsupport::sampleContents(7));
    ReviewWindow *window = openReview(2);
    QVERIFY(window);

    QVERIFY(click(window, QStringLiteral("cmdPrevQ")));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 2 question 1"));
    QCOMPARE(counterOn(window, 2), QStringLiteral("1"));

    // The counter is the position of the question on screen all the way to the last one.
    for (int n = 2; n <= 7; ++n) {
        QVERIFY(click(window, QStringLiteral("CmdNextQ")));
        QCOMPARE(questionOn(window), QStringLiteral("Exam 2 question %1").arg(n));
        QCOMPARE(counterOn(window, 2), QString::number(n));
    }
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 2 question 7"));
    QCOMPARE(counterOn(window, 2), QStringLiteral("7"));

    QVERIFY(click(window, QStringLiteral("cmdPrevQ")));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 2 question 6"));
    QCOMPARE(counterOn(window, 2), QStringLiteral("6"));
    // The ticks follow the question: question 6 has choice 2 correct.
    QVERIFY(window->findChild<QCheckBox *>(QStringLiteral("Check2"))->isChecked());
    QVERIFY(!window->findChild<QCheckBox *>(QStringLiteral("Check1"))->isChecked());
}

void TestReview::exhibitButtonFollowsTheQuestion_data()
{
    QTest::addColumn<int>("exam");
    QTest::newRow("review 1") << 1;
    QTest::newRow("review 2") << 2;
    QTest::newRow("review 3") << 3;
}

void TestReview::exhibitButtonFollowsTheQuestion()
{
    QFETCH(int, exam);
    ProgramFixture fixture(testsupport::sampleContents(7));
    // Question 2 has a NULL exhibit, question 3 one, question 4 the empty text.
    setDiagram(fixture, exam, 2, QStringLiteral("NULL"));
    setDiagram(fixture, exam, 4, QStringLiteral("''"));
    ReviewWindow *window = openReview(exam);
    QVERIFY(window);

    // On the first question the button shows, and does nothing without an exhibit.
    QVERIFY(exhibitShown(window));
    QVERIFY(click(window, QStringLiteral("Picture1")));
    QVERIFY(window->isVisible());
    QVERIFY(!windows().isVisible(windowname::exhibitViewer()));

    const struct
    {
        const char *button;
        int question;
        bool shown;
    } steps[] = {
        {"CmdNextQ", 2, false}, {"CmdNextQ", 3, true}, {"CmdNextQ", 4, false},
        {"cmdPrevQ", 3, true},  {"cmdPrevQ", 2, false}, {"cmdPrevQ", 1, false},
    };
    for (const auto &step : steps) {
        QVERIFY(click(window, QString::fromLatin1(step.button)));
        QCOMPARE(counterOn(window, exam), QString::number(step.question));
        QVERIFY2(exhibitShown(window) == step.shown, qPrintable(QStringLiteral("question %1").arg(step.question)));
        if (step.question == 3)
            QCOMPARE(shared().curDiagramText(), QStringLiteral("exhibit-%1-3.png").arg(exam));
    }
}

void TestReview::endAndTheSameReviewAgain()
{
    ProgramFixture fixture;
    ReviewWindow *window = openReview(2);
    QVERIFY(window);
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    tick(window, 5);
    QVERIFY(!exhibitShown(window)); // question 2 has no exhibit

    QVERIFY(click(window, QStringLiteral("cmdEnd")));
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QVERIFY(!window->isVisible());
    QVERIFY(windows().isLoaded(reviewName(2)));
    // Hidden, the clock goes on.
    QVERIFY(window->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
    tick(window, 3);

    QCOMPARE(openReview(2), window);
    QVERIFY(window->isVisible());
    QVERIFY(!windows().isVisible(windowname::mainWindow()));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 2 question 1"));
    QCOMPARE(counterOn(window, 2), QStringLiteral("1"));
    QCOMPARE(clockOn(window), QStringLiteral("00:00:08"));
    window->tick();
    QCOMPARE(clockOn(window), QStringLiteral("00:00:09"));
    // End leaves the Exhibit button as it was until the next move.
    QVERIFY(!exhibitShown(window));

    // And the window goes on from question 1.
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 2 question 2"));
    QCOMPARE(counterOn(window, 2), QStringLiteral("2"));
}

void TestReview::screenReaderReadsCounterAndClock()
{
    ProgramFixture fixture;
    ReviewWindow *window = openReview(2);
    QVERIFY(window);
    const QString counter = QStringLiteral("LblRec_Count22");
    // The labels are read as what they show, and follow the screen.
    QCOMPARE(spoken(window, counter), QStringLiteral("1: "));
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QCOMPARE(spoken(window, counter), QStringLiteral("3: "));
    tick(window, 3725);
    QCOMPARE(spoken(window, QStringLiteral("lblClock")), QStringLiteral("01:02:05: "));

    QVERIFY(click(window, QStringLiteral("cmdEnd")));
    QCOMPARE(openReview(2), window);
    QCOMPARE(spoken(window, counter), QStringLiteral("1: "));
}

void TestReview::closingTheFrameActsLikeEnd()
{
    ProgramFixture fixture;
    ReviewWindow *window = openReview(3);
    QVERIFY(window);
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));

    window->close();
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QVERIFY(!window->isVisible());
    QCOMPARE(windows().loaded(reviewName(3)), window);
    QCOMPARE(counterOn(window, 3), QStringLiteral("1"));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 3 question 1"));
}

void TestReview::reviewWindowsAreIndependent()
{
    ProgramFixture fixture;
    ReviewWindow *first = openReview(1);
    QVERIFY(first);
    QVERIFY(click(first, QStringLiteral("CmdNextQ")));
    tick(first, 10);
    QVERIFY(click(first, QStringLiteral("cmdEnd")));

    // The second review starts on its own first question with its own clock at zero.
    ReviewWindow *second = openReview(2);
    QVERIFY(second && second != first);
    QCOMPARE(questionOn(second), QStringLiteral("Exam 2 question 1"));
    QCOMPARE(counterOn(second, 2), QStringLiteral("1"));
    QCOMPARE(clockOn(second), QStringLiteral("ClockDisplay"));
    for (int n = 0; n < 3; ++n)
        QVERIFY(click(second, QStringLiteral("CmdNextQ")));
    second->tick();
    QVERIFY(click(second, QStringLiteral("cmdEnd")));

    // Back in the first one, nothing of the second one's moves or seconds shows.
    QCOMPARE(openReview(1), first);
    QCOMPARE(clockOn(first), QStringLiteral("00:00:10"));
    QVERIFY(click(first, QStringLiteral("CmdNextQ")));
    QCOMPARE(questionOn(first), QStringLiteral("Exam 1 question 2"));
    QCOMPARE(counterOn(first, 1), QStringLiteral("2"));
    QCOMPARE(clockOn(second), QStringLiteral("00:00:01"));
    // The exam windows' question counter is not theirs to touch.
    QVERIFY(!shared().recCount.has_value());
}

void TestReview::exhibitAndReturnKeepTheQuestion()
{
    ProgramFixture fixture;
    ReviewWindow *window = openReview(3);
    QVERIFY(window);
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(exhibitShown(window));

    QVERIFY(click(window, QStringLiteral("Picture1")));
    QCOMPARE(shared().curDiagramText(), QStringLiteral("exhibit-3-3.png"));
    QWidget *viewer = windows().loaded(windowname::exhibitViewer());
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(!window->isVisible());
    QVERIFY(!windows().isVisible(windowname::mainWindow()));
    tick(window, 4); // time spent on the exhibit counts

    QVERIFY(click(viewer, QStringLiteral("Command1")));
    QVERIFY(window->isVisible());
    QVERIFY(!windows().isVisible(windowname::exhibitViewer()));
    QVERIFY(!windows().isVisible(windowname::mainWindow()));
    QCOMPARE(questionOn(window), QStringLiteral("Exam 3 question 3"));
    QCOMPARE(counterOn(window, 3), QStringLiteral("3"));
    QCOMPARE(clockOn(window), QStringLiteral("00:00:04"));
}

void TestReview::unreadableExhibitLeavesTheReviewUsable()
{
    ProgramFixture fixture;
    QVERIFY(QFile::remove(fixture.bank().filePath(QStringLiteral("exhibit-1-3.png"))));
    ReviewWindow *window = openReview(1);
    QVERIFY(window);
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));

    QVERIFY(click(window, QStringLiteral("Picture1")));
    QVERIFY(window->isVisible());
    QVERIFY(!windows().isVisible(windowname::exhibitViewer()));
    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QCOMPARE(counterOn(window, 1), QStringLiteral("4"));
}

void TestReview::answerKeyNeverChanges()
{
    ProgramFixture fixture;
    const QString bankPath = fixture.bank().bankPath();
    const QByteArray before = testsupport::fileHash(bankPath);
    ReviewWindow *window = openReview(1);
    QVERIFY(window);

    // Clicks and the space bar leave the correct choices as the key holds them.
    for (int k = 1; k <= 4; ++k) {
        auto *check = window->findChild<QCheckBox *>(QStringLiteral("Check%1").arg(k));
        QVERIFY(check && check->isEnabled());
        const bool ticked = check->isChecked();
        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(check->isChecked(), ticked);
        QTest::keyClick(check, Qt::Key_Space);
        QCOMPARE(check->isChecked(), ticked);
    }
    auto *explanation = window->findChild<QTextEdit *>(QStringLiteral("Text3"));
    QTest::keyClicks(explanation, QStringLiteral("changed"));
    QCOMPARE(explanation->toPlainText(), QStringLiteral("Explanation of exam 1 question 1"));

    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(click(window, QStringLiteral("cmdPrevQ")));
    QVERIFY(window->findChild<QCheckBox *>(QStringLiteral("Check1"))->isChecked());
    QVERIFY(click(window, QStringLiteral("cmdEnd")));

    // With the window gone, the bank file is byte for byte what it was.
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(testsupport::ticks(bankPath, QStringLiteral("IIS_Exam11"), 1), QStringLiteral("1000"));
    QCOMPARE(testsupport::fileHash(bankPath), before);
}

void TestReview::emptyAnswerKey()
{
    bank::BankContents contents = testsupport::sampleContents(3);
    contents.exams[0].clear();
    ProgramFixture fixture(contents);
    QVERIFY(fixture.bank().ok());

    ReviewWindow *window = openReview(1);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(fixture.seam().shown.isEmpty());
    QCOMPARE(counterOn(window, 1), QStringLiteral("0"));
    QCOMPARE(questionOn(window), QString());
    QVERIFY(!exhibitShown(window));

    QVERIFY(click(window, QStringLiteral("CmdNextQ")));
    QVERIFY(click(window, QStringLiteral("cmdPrevQ")));
    QCOMPARE(counterOn(window, 1), QStringLiteral("0"));
    window->tick();
    QCOMPARE(clockOn(window), QStringLiteral("00:00:01"));

    QVERIFY(click(window, QStringLiteral("cmdEnd")));
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QVERIFY(!window->isVisible());
    QCOMPARE(counterOn(window, 1), QStringLiteral("0"));
}

void TestReview::unopenableBank_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a bank") << QByteArray(4096, 'x');
}

void TestReview::unopenableBank()
{
    QFETCH(QByteArray, contents);
    ProgramFixture fixture;
    const QString bankPath = fixture.bank().bankPath();
    QVERIFY(QFile::remove(bankPath));
    if (!contents.isEmpty()) {
        QFile file(bankPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QVERIFY(!openReview(2));
    QVERIFY(!windows().isLoaded(reviewName(2)));
    QVERIFY(windows().isVisible(windowname::mainWindow()));
    QCOMPARE(fixture.seam().shown.size(), 1);
    QVERIFY2(fixture.seam().shown.first().contains(QStringLiteral("Varnock.mdb")),
             qPrintable(fixture.seam().shown.first()));
}

QTEST_MAIN(TestReview)
#include "tst_review.moc"
