/*
 * Implements a re-entrant lock, an event in the Win32 style and a scoped holder on top of the
 * standard mutex and condition variable. A thread waiting on one event sleeps on that event's
 * m_changed; a thread waiting on two registers a Waiter with both and sleeps on that instead.
 * SetEvent therefore wakes both kinds, and TakeLocked decides which thread gets an automatic
 * event.
 */
#include "app/sync_objects.h"

#include <algorithm>
#include <chrono>

namespace kvt {

namespace {

// A deadline for a wait of timeoutMs, or none for INFINITE.
struct Deadline {
    // The end time is fixed once, so WaitForEither's repeated waits share one time-out: after 300
    // ms of 1000, 700 ms remain. For INFINITE the time is never used.
    explicit Deadline(DWORD timeoutMs)
        : infinite(timeoutMs == INFINITE),
          at(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs)) {}

    template <typename Lock, typename Pred>
    bool Wait(std::condition_variable& cv, Lock& lock, Pred pred) const {
        if (infinite) {
            cv.wait(lock, pred);
            return true;
        }
        return cv.wait_until(lock, at, pred);
    }

    bool infinite;
    std::chrono::steady_clock::time_point at;
};

} // namespace

bool CCriticalSection::Lock(DWORD) {
    m_mutex.lock();
    return true;
}

bool CCriticalSection::Unlock(int) {
    m_mutex.unlock();
    return true;
}

bool CCriticalSection::TryLock() {
    return m_mutex.try_lock();
}

// One thread waiting on several events: a set event wakes it through here.
struct CEvent::Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    // Remembers a signal that comes between the checks of the events and the wait, which would
    // otherwise be lost.
    bool signalled = false;

    void Signal() {
        std::lock_guard lock(mutex);
        signalled = true;
        wake.notify_all();
    }
};

CEvent::CEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet) {}

CEvent::~CEvent() = default;

// The caller holds m_mutex, so the test and the reset are one step and two threads cannot both
// take an automatic event.
bool CEvent::TakeLocked() {
    if (!m_set) {
        return false;
    }
    if (!m_manualReset) {
        m_set = false;
    }
    return true;
}

bool CEvent::Lock(DWORD timeoutMs) {
    std::unique_lock lock(m_mutex);
    // The predicate filters out spurious wake-ups; a time-out of 0 only tests the flag.
    if (!Deadline(timeoutMs).Wait(m_changed, lock, [this] { return m_set; })) {
        return false;
    }
    return TakeLocked();
}

bool CEvent::SetEvent() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        // A waiter leaves the list under m_mutex before it goes away, so signalling here is safe.
        for (Waiter* waiter : m_waiters) {
            waiter->Signal();
        }
        // Under the lock: a waiter that sees the event set may destroy it at once, and the condition
        // variable must not be touched after that.
        if (m_manualReset) {
            m_changed.notify_all();
        } else {
            m_changed.notify_one();
        }
    }
    return true;
}

bool CEvent::ResetEvent() {
    std::lock_guard lock(m_mutex);
    m_set = false;
    return true;
}

bool CEvent::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

void CEvent::AddWaiter(Waiter* waiter) {
    std::lock_guard lock(m_mutex);
    m_waiters.push_back(waiter);
}

void CEvent::RemoveWaiter(Waiter* waiter) {
    std::lock_guard lock(m_mutex);
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

int CEvent::WaitForEither(CEvent& first, CEvent& second, DWORD timeoutMs) {
    Waiter waiter;
    // Registered before the first check, so an event set in between still marks the waiter.
    first.AddWaiter(&waiter);
    second.AddWaiter(&waiter);
    const Deadline deadline(timeoutMs);
    int result = -1;
    for (;;) {
        {
            std::lock_guard lock(first.m_mutex);
            if (first.TakeLocked()) {
                result = 0;
                break;
            }
        }
        {
            std::lock_guard lock(second.m_mutex);
            if (second.TakeLocked()) {
                result = 1;
                break;
            }
        }
        // SetEvent takes an event's mutex and then the waiter's. This loop takes no event's mutex
        // while it holds the waiter's, since the opposite order could deadlock.
        std::unique_lock lock(waiter.mutex);
        if (!deadline.Wait(waiter.wake, lock, [&waiter] { return waiter.signalled; })) {
            break;
        }
        // A signal is only a hint: another thread may already have taken an automatic event, so
        // both are checked again.
        waiter.signalled = false;
    }
    // The waiter lives on this stack, so both events must forget it before the return.
    first.RemoveWaiter(&waiter);
    second.RemoveWaiter(&waiter);
    return result;
}

CScopedLock::CScopedLock(CSyncObject* object, bool enabled) : m_enabled(enabled), m_object(object) {
    // With a null object or enabled false, m_locked stays false and the destructor unlocks
    // nothing.
    if (m_enabled && m_object != nullptr) {
        m_locked = m_object->Lock(INFINITE);
    }
}

CScopedLock::~CScopedLock() {
    if (m_enabled && m_locked) {
        m_object->Unlock(0);
    }
}

} // namespace kvt
