/*
 * Runs many callback timers on one hidden QObject with the help of two maps: record id to entry,
 * and Qt timer id to record id. SetTimer fills both; a Qt timer event goes through the second map
 * and then the first to reach the record's callback. Create has to come before SetTimer, or
 * nothing is armed. The entries point at the owners' records, so a record must stay in place until
 * its timer is killed.
 */
#include "app/timer_service.h"

#include "app/thread_context.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace {

constexpr UINT kMinimumElapseMs = 10;

} // namespace

class CTimerService::CTimerWindow final : public QObject {
public:
    explicit CTimerWindow(CTimerService* service) : m_service(service) {
        setObjectName(QStringLiteral("_TimerWnd_"));
    }

protected:
    void timerEvent(QTimerEvent* event) override { m_service->TimerProc(event->timerId()); }

private:
    CTimerService* m_service;
};

CTimerService::CTimerService() = default;

CTimerService::~CTimerService() {
    Destroy();
}

BOOL CTimerService::Create() {
    if (!m_window) {
        m_window = std::make_unique<CTimerWindow>(this);
    }
    return TRUE;
}

void CTimerService::Destroy() {
    m_window.reset(); // its timers die with it
    m_byWindowTimer.clear();
    // The entries stay, marked as not running, so a later KillTimer still removes its entry but
    // returns FALSE.
    for (auto& [id, entry] : m_timers) {
        entry.windowTimerId = 0;
    }
}

UINT_PTR CTimerService::SetTimer(TimerRecord& record, UINT elapseMs) {
    if (record.callback == nullptr) {
        return 0;
    }
    if (record.id == 0) {
        record.id = m_nextId++;
    }
    Entry& entry = m_timers[record.id];
    // Re-arming stops the old Qt timer first; left running and mapped, it would call the same
    // callback at the old period as well.
    if (entry.windowTimerId != 0 && m_window) {
        m_window->killTimer(entry.windowTimerId);
        m_byWindowTimer.erase(entry.windowTimerId);
    }
    entry = Entry{&record, 0};
    if (!m_window) {
        return 0;
    }
    // Shorter periods are raised to 10 ms, as Win32 timers do; a period of 0 would otherwise fire on
    // every pass of the event loop.
    const UINT period = std::clamp<UINT>(elapseMs, kMinimumElapseMs, static_cast<UINT>(INT_MAX));
    entry.windowTimerId = m_window->startTimer(static_cast<int>(period));
    // Qt reports a failed start with 0; the entry then stays marked as not running.
    if (entry.windowTimerId == 0) {
        return 0;
    }
    m_byWindowTimer[entry.windowTimerId] = record.id;
    return record.id;
}

BOOL CTimerService::KillTimer(TimerRecord& record) {
    auto it = m_timers.find(record.id);
    if (record.id == 0 || it == m_timers.end()) {
        return FALSE;
    }
    const int windowTimerId = it->second.windowTimerId;
    m_timers.erase(it);
    if (windowTimerId == 0 || !m_window) {
        return FALSE;
    }
    m_byWindowTimer.erase(windowTimerId);
    m_window->killTimer(windowTimerId);
    return TRUE;
}

BOOL CTimerService::KillTimerIfAlive(TimerRecord& record) {
    CThreadContext* context = CThreadContext::GetCurrent();
    if (context == nullptr || !context->GetTimerService().IsWindowAlive()) {
        return FALSE;
    }
    return context->GetTimerService().KillTimer(record);
}

void CTimerService::TimerProc(int windowTimerId) {
    auto byWindow = m_byWindowTimer.find(windowTimerId);
    if (byWindow == m_byWindowTimer.end()) {
        return;
    }
    auto it = m_timers.find(byWindow->second);
    if (it == m_timers.end()) {
        return;
    }
    const TimerRecord* record = it->second.record;
    if (record->callback != nullptr) {
        // The callback may kill or re-arm timers, which changes both maps, so neither iterator is
        // used after this call.
        record->callback(record->id, record->user);
    }
}
