#pragma once

#include "platform/win/ole_datetime.h"

#include <cstdint>

class CMediaSequence;

// Walks a playback source's record segments and turns each frame's 32-bit millisecond timestamp
// into stream time. Sources without segments (live, talk, listen) only use its stream clock.
class CPlayCursor {
public:
    // Without a sequence the clock's reference date is the local time now.
    void Reset(const COleDateTime& rangeStart, const COleDateTime& rangeEnd, CMediaSequence* sequence);

    // The running conversion: the first timestamp after a reset is expanded around the reference
    // date, later ones add their signed 32-bit distance to the previous one, so the counter's wrap
    // never shows.
    uint64_t MapTimestamp(uint32_t ms);
    // Stream time of a device frame, and the cursor moved to it.
    uint64_t Advance(uint32_t ms);
    // For frames that already carry their stream time.
    void SetTime(uint64_t us) { m_currentTime = us; }
    uint64_t GetCurrentTime() const { return m_currentTime; }

    int GetDirection() const { return m_direction; }
    void SetDirection(int direction) { m_direction = direction; }
    CMediaSequence* GetSequence() const { return m_sequence; }
    const COleDateTime& GetRangeStart() const { return m_rangeStart; }
    const COleDateTime& GetRangeEnd() const { return m_rangeEnd; }
    // Seconds of recording in the playback range, and of them those already played; both 0
    // without a sequence.
    int GetTotalSeconds() const { return m_totalSeconds; }
    int GetElapsedSeconds() const { return m_elapsedSeconds; }

private:
    // Stream clock.
    bool m_clockReset = true;
    uint32_t m_clockLast = 0;
    uint64_t m_clockValue = 0;
    COleDateTime m_clockBase;

    COleDateTime m_rangeStart;
    COleDateTime m_rangeEnd;
    CMediaSequence* m_sequence = nullptr;
    int m_direction = 0;
    uint64_t m_currentTime = 0;
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;
};
