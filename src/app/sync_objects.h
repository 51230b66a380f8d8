#pragma once
// Locks and events shared between threads. A critical section re-enters on the thread that holds it;
// an event is either manual-reset (stays set until reset) or automatic (one successful wait resets it).

#include "platform/win/types.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kvt {

class CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;
    virtual ~CSyncObject() = default;

    // True when the object was acquired (or the event was set) within the time-out (INFINITE waits).
    virtual bool Lock(DWORD timeoutMs = INFINITE) = 0;
    virtual bool Unlock(int = 0) = 0;
    virtual bool TryLock() { return Lock(0); }
};

class CCriticalSection : public CSyncObject {
public:
    // Waits however long it takes: the time-out is ignored, as for a Win32 critical section.
    bool Lock(DWORD timeoutMs = INFINITE) override;
    bool Unlock(int = 0) override;
    bool TryLock() override;

private:
    std::recursive_mutex m_mutex;
};

class CEvent : public CSyncObject {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false);
    ~CEvent() override;

    // Waits until the event is set; an automatic event is reset by the wait that sees it.
    bool Lock(DWORD timeoutMs = INFINITE) override;
    bool Unlock(int = 0) override { return true; }

    bool SetEvent();
    bool ResetEvent();
    bool IsSet() const;

    // Waits until either event is set: 0 for the first, 1 for the second (the first wins when both
    // are), -1 on time-out. Only the event reported is reset when it is automatic.
    static int WaitForEither(CEvent& first, CEvent& second, DWORD timeoutMs = INFINITE);

private:
    struct Waiter;
    bool TakeLocked();
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_manualReset;
    bool m_set;
    std::vector<Waiter*> m_waiters;
};

// Holds a lock for one scope.
class CScopedLock {
public:
    explicit CScopedLock(CSyncObject* object, bool enabled = true);
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;
    ~CScopedLock();

    bool IsLocked() const { return m_locked; }

private:
    bool m_enabled;
    bool m_locked = false;
    CSyncObject* m_object;
};

} // namespace kvt
