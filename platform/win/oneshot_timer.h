#pragma once
// A one-shot timer with its own thread: after the delay the callback runs once on that thread.
// Cancel and the destructor do not return while the callback runs, so none runs after them.

#include "platform/win/types.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class OneShotTimer {
public:
    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    ~OneShotTimer();

    // Arms the timer; a shot still pending is replaced. False when the thread cannot be started.
    bool Start(DWORD delayMs, std::function<void()> callback);
    // Drops a pending shot. Called from the callback itself it does not wait for it.
    void Cancel();
    bool IsPending() const;

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_callback;
    std::chrono::steady_clock::time_point m_due;
    bool m_armed = false;
    bool m_inCallback = false;
    bool m_stop = false;
    std::thread m_thread;
};
