#include "bank/examrules.h"
#include "exam/examclock.h"
#include "shell/sharedstate.h"

#include <QSignalSpy>
#include <QTest>

using exam::ExamClock;

namespace {

constexpr int kExamSeconds = bank::rules::kTimeLimitMinutes * 60;

// Ticks the clock n times and returns the last text it gave the label.
QString tickTimes(ExamClock &clock, int n)
{
    QSignalSpy shown(&clock, &ExamClock::timeLeftChanged);
    for (int i = 0; i < n; ++i)
        clock.tick();
    return shown.isEmpty() ? QString() : shown.last().at(0).toString();
}

} // namespace

class TestExamClock : public QObject
{
    Q_OBJECT

private slots:
    void init() { resetSharedStateForTest(); }

    void countdown_data();
    void countdown();
    void negativeRemainders_data();
    void negativeRemainders();
    void limitIsTheOneItWasMadeWith();
    void pauseHoldsTheTime();
    void restartPastTheLimitEndsAgain();
};

void TestExamClock::countdown_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ends");
    QTest::newRow("1") << 1 << "01:14:59" << false;
    QTest::newRow("2") << 2 << "01:14:58" << false;
    QTest::newRow("60") << 60 << "01:14:00" << false;
    QTest::newRow("900") << 900 << "01:00:00" << false;
    QTest::newRow("901") << 901 << "00:59:59" << false;
    QTest::newRow("3600") << 3600 << "00:15:00" << false;
    QTest::newRow("4440") << 4440 << "00:01:00" << false;
    QTest::newRow("4499") << 4499 << "00:00:01" << false;
    QTest::newRow("4500") << 4500 << "00:00:00" << true;
}

void TestExamClock::countdown()
{
    QFETCH(int, ticks);
    QFETCH(QString, shown);
    QFETCH(bool, ends);
    ExamClock clock(kExamSeconds);
    QSignalSpy timeUp(&clock, &ExamClock::timeUp);
    QCOMPARE(tickTimes(clock, ticks - 1).isEmpty(), ticks == 1);
    QCOMPARE(timeUp.count(), 0); // never before the tick that reaches the limit
    QCOMPARE(tickTimes(clock, 1), shown);
    QCOMPARE(timeUp.count(), ends ? 1 : 0);
    QCOMPARE(int(clock.elapsedSecs()), ticks);
}

void TestExamClock::negativeRemainders_data()
{
    // Int() rounds towards minus infinity, so the hours go negative first and the minutes and
    // seconds count on from 59.
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QString>("shown");
    QTest::newRow("-1") << -1 << "-01:59:59";
    QTest::newRow("-60") << -60 << "-01:59:00";
    QTest::newRow("-3600") << -3600 << "-01:00:00";
    QTest::newRow("-3601") << -3601 << "-02:59:59";
    QTest::newRow("0") << 0 << "00:00:00";
}

void TestExamClock::negativeRemainders()
{
    QFETCH(int, remaining);
    QFETCH(QString, shown);
    QCOMPARE(ExamClock::timeLeftText(remaining), shown);
}

void TestExamClock::limitIsTheOneItWasMadeWith()
{
    ExamClock clock(90);
    QSignalSpy timeUp(&clock, &ExamClock::timeUp);
    QVERIFY(!clock.timeIsUp());
    shared().timeLimit = 1; // the program's shared time limit is none of the clock's business
    QCOMPARE(tickTimes(clock, 89), QStringLiteral("00:00:01"));
    QCOMPARE(timeUp.count(), 0);
    QCOMPARE(tickTimes(clock, 1), QStringLiteral("00:00:00"));
    QCOMPARE(timeUp.count(), 1);
    QCOMPARE(shared().timeLimit, std::optional<int>(1));
}

void TestExamClock::pauseHoldsTheTime()
{
    ExamClock clock(kExamSeconds);
    QSignalSpy runs(&clock, &ExamClock::runningChanged);
    QCOMPARE(tickTimes(clock, 2700), QStringLiteral("00:30:00"));

    clock.togglePause();
    QCOMPARE(clock.state(), ExamClock::State::Paused);
    QCOMPARE(runs.count(), 1);
    QCOMPARE(runs.last().at(0).toBool(), false);
    QVERIFY(tickTimes(clock, 5).isEmpty()); // a stray tick while paused counts nothing
    QCOMPARE(int(clock.elapsedSecs()), 2700);

    clock.togglePause();
    QCOMPARE(clock.state(), ExamClock::State::Running);
    QCOMPARE(runs.last().at(0).toBool(), true);
    QCOMPARE(tickTimes(clock, 1), QStringLiteral("00:29:59"));
}

void TestExamClock::restartPastTheLimitEndsAgain()
{
    ExamClock clock(kExamSeconds);
    QSignalSpy timeUp(&clock, &ExamClock::timeUp);
    tickTimes(clock, 4500);
    QCOMPARE(timeUp.count(), 1);
    clock.stop(); // End Exam
    QCOMPARE(clock.state(), ExamClock::State::Stopped);
    QVERIFY(tickTimes(clock, 1).isEmpty());

    clock.togglePause(); // the Pause label starts a stopped clock
    QCOMPARE(clock.state(), ExamClock::State::Running);
    QCOMPARE(tickTimes(clock, 1), QStringLiteral("-01:59:59"));
    QCOMPARE(timeUp.count(), 2);
    QCOMPARE(int(clock.elapsedSecs()), 4501);
}

QTEST_GUILESS_MAIN(TestExamClock)
#include "tst_examclock.moc"
