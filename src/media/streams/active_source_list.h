#pragma once

#include "app/timer_service.h"

#include <vector>

class CMediaStreamSource;

// The stream sources that are open, watched by one shared no-data timer: every tick counts a source's
// idle ticks, and a source that stays silent reports "no data" three times. UI thread only.
class CActiveSourceList {
public:
    static constexpr unsigned kTickMs = 5000;

    CActiveSourceList();
    ~CActiveSourceList();
    CActiveSourceList(const CActiveSourceList&) = delete;
    CActiveSourceList& operator=(const CActiveSourceList&) = delete;

    // The list of the calling thread's service context; null on other threads.
    static CActiveSourceList* GetCurrent();

    void Add(CMediaStreamSource* source);
    void Remove(CMediaStreamSource* source);
    bool Contains(CMediaStreamSource* source) const;
    size_t GetCount() const { return m_sources.size(); }
    // One tick of the timer.
    void OnTick();

private:
    static void OnTimer(UINT id, void* user);

    std::vector<CMediaStreamSource*> m_sources; // one counted reference each
    TimerRecord m_timer;
};
