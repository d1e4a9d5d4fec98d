#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>

#ifndef DRAVO_TEST_TIME_SCALE
#define DRAVO_TEST_TIME_SCALE 1
#endif

namespace testsupport {

// How many times longer than in a release build a wait may take: the
// sanitizer builds run the same steps several times slower. Every wait
// limit goes through scaled(); the limits in the tests are written for a
// release build on a loaded machine.
constexpr int kTimeScale = DRAVO_TEST_TIME_SCALE;

constexpr int scaled(int timeoutMs)
{
    return timeoutMs * kTimeScale;
}

template <typename Rep, typename Period>
constexpr std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> timeout)
{
    return timeout * kTimeScale;
}

// Runs the event loop until `condition` holds or `timeoutMs` (scaled)
// passes; returns whether it holds. Never a fixed sleep.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(scaled(timeoutMs));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Turns the event loop once, delivering what is queued now.
inline void processQueued()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace testsupport
