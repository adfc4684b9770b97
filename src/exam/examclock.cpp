#include "exam/examclock.h"

#include <limits>

namespace exam {

ExamClock::ExamClock(int limitSeconds, QObject *parent) : QObject(parent), m_limitSeconds(limitSeconds) {}

void ExamClock::tick()
{
    if (!running())
        return;
    const int limit = m_limitSeconds;
    // The count ends the exam every time it reaches the limit, so it never gets near the end
    // of its 16-bit range; should it ever, it stays there rather than wrapping round.
    if (m_elapsedSecs < std::numeric_limits<qint16>::max())
        ++m_elapsedSecs;
    emit timeLeftChanged(timeLeftText(limit - m_elapsedSecs));
    if (m_elapsedSecs >= limit)
        emit timeUp();
}

void ExamClock::togglePause()
{
    setState(running() ? State::Paused : State::Running);
}

void ExamClock::stop()
{
    setState(State::Stopped);
}

void ExamClock::setState(State state)
{
    const bool wasRunning = running();
    m_state = state;
    if (running() != wasRunning)
        emit runningChanged(running());
}

} // namespace exam
