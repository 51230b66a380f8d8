#pragma once
// Waits for a condition while the calling thread's events are processed, with a generous upper bound.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // processEvents only handles what is pending; a short sleep keeps the wait from spinning a
        // core that the threads under test need.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition())
            return true;
        QThread::msleep(1);
    }
    return true;
}
