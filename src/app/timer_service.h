#pragma once
// Timers for objects on the UI thread that are not windows themselves. Each owner embeds a
// TimerRecord; the service gives it an id once (ids are never reused, so a record keeps its id for
// life and setting it again re-arms the same timer) and calls the record's callback from the UI
// thread's event loop, periodically, until the timer is killed.

#include "platform/win/types.h"

#include <memory>
#include <unordered_map>

struct TimerRecord {
    UINT id = 0; // 0 until the service assigns one
    void (*callback)(UINT id, void* user) = nullptr;
    void* user = nullptr;
};

class CTimerService {
public:
    CTimerService();
    CTimerService(const CTimerService&) = delete;
    CTimerService& operator=(const CTimerService&) = delete;
    ~CTimerService();

    // Creates the hidden timer window on the calling (UI) thread unless it exists; TRUE when it
    // exists afterwards.
    BOOL Create();
    // Destroys the window: no timer fires any more and KillTimerIfAlive does nothing from then on.
    void Destroy();
    bool IsWindowAlive() const { return m_window != nullptr; }

    // Arms (or re-arms) the record's timer; the id, or 0 when the record has no callback or the
    // window is missing.
    UINT_PTR SetTimer(TimerRecord& record, UINT elapseMs);
    // FALSE for a timer that is not set.
    BOOL KillTimer(TimerRecord& record);
    // For destructors that may run after the window is gone: kills the timer only while the calling
    // thread has a service context whose timer window exists; FALSE otherwise.
    static BOOL KillTimerIfAlive(TimerRecord& record);

private:
    class CTimerWindow;
    friend class CTimerWindow;
    void TimerProc(int windowTimerId);

    struct Entry {
        TimerRecord* record;
        int windowTimerId; // 0 while not running
    };

    std::unique_ptr<CTimerWindow> m_window;
    std::unordered_map<UINT, Entry> m_timers;
    std::unordered_map<int, UINT> m_byWindowTimer;
    UINT m_nextId = 1;
};
