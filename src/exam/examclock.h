#pragma once

#include "shell/clockface.h"

#include <QObject>
#include <QString>

namespace exam {

// The count-down clock of an exam window, without any widget and without the program's shared
// state: it counts one-second ticks against the limit it was made with, says what the time-left
// label shows, and says when the time is up. The window's timer only calls tick(); whether that
// timer runs follows running().
class ExamClock : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Running, // the timer delivers ticks
        Paused,  // the candidate stopped the clock with the Pause label
        Stopped, // the exam was ended; the Pause label can still start it again
    };

    explicit ExamClock(int limitSeconds, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExamClock)

    State state() const { return m_state; }
    bool running() const { return m_state == State::Running; }
    // Ticks handled since the window was loaded: a signed 16-bit count.
    qint16 elapsedSecs() const { return m_elapsedSecs; }
    int limitSeconds() const { return m_limitSeconds; }
    // The count has reached the limit (it is never up before the first tick).
    bool timeIsUp() const { return m_elapsedSecs > 0 && m_elapsedSecs >= m_limitSeconds; }
    // The time-left text for R remaining seconds: hh:mm:ss, each part at least two digits, a
    // negative part with its minus sign (-01:59:59 one second past the limit).
    static QString timeLeftText(int remainingSeconds) { return shell::clockFace(remainingSeconds); }
    // The time left now, as the label shows it after a tick (01:15:00 before the first).
    QString timeLeft() const { return timeLeftText(m_limitSeconds - m_elapsedSecs); }

    // The Pause label: a running clock pauses; a paused or stopped one runs again.
    void togglePause();
    // End Exam stops the clock, whatever its state.
    void stop();
    // Puts the clock back into a state it was in (End Exam that could not finish).
    void setState(State state);

public slots:
    // One second has gone by. Ignored unless the clock runs.
    void tick();

signals:
    void timeLeftChanged(const QString &text);
    // The tick that brought the count to the limit, or past it.
    void timeUp();
    void runningChanged(bool running);

private:
    const int m_limitSeconds;
    qint16 m_elapsedSecs = 0;
    State m_state = State::Running;
};

} // namespace exam
