/*
 * Runs a callback once after a delay, on a worker thread that the first successful Start creates
 * and later ones reuse. Start, Cancel and the destructor change the shared state under m_mutex and
 * notify m_wake; Run then looks at that state again.
 */
#include "platform/win/oneshot_timer.h"

#include <system_error>

OneShotTimer::~OneShotTimer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_armed = false;
        m_callback = nullptr;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool OneShotTimer::Start(DWORD delayMs, std::function<void()> callback) {
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    m_callback = std::move(callback);
    m_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    m_armed = true;
    m_wake.notify_all();
    return true;
}

void OneShotTimer::Cancel() {
    std::unique_lock lock(m_mutex);
    m_armed = false;
    m_callback = nullptr;
    m_wake.notify_all();
    // Run clears m_inCallback only after the callback returns, so waiting here on the timer's own
    // thread would never end.
    if (std::this_thread::get_id() != m_thread.get_id()) {
        m_wake.wait(lock, [this] { return !m_inCallback; });
    }
}

bool OneShotTimer::IsPending() const {
    std::lock_guard lock(m_mutex);
    return m_armed;
}

void OneShotTimer::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        // Looping back after the wait lets a cancel, a new m_due or a spurious wake-up be seen
        // before anything fires.
        if (std::chrono::steady_clock::now() < m_due) {
            m_wake.wait_until(lock, m_due);
            continue;
        }
        // Taken and disarmed before unlocking, so a Start made inside the callback keeps its new
        // shot.
        std::function<void()> callback = std::move(m_callback);
        m_callback = nullptr;
        m_armed = false;
        m_inCallback = true;
        lock.unlock();
        if (callback) {
            callback();
        }
        lock.lock();
        m_inCallback = false;
        m_wake.notify_all();
    }
}
