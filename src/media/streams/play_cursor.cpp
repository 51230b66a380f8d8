#include "media/streams/play_cursor.h"

#include "media/streams/stream_time.h"

void CPlayCursor::Reset(const COleDateTime& rangeStart, const COleDateTime& rangeEnd,
                        CMediaSequence* sequence) {
    m_direction = 0;
    m_sequence = sequence;
    m_rangeStart = rangeStart;
    m_rangeEnd = rangeEnd;
    m_clockBase = sequence ? rangeStart : COleDateTime::GetCurrentTime();
    m_clockReset = true;
    m_currentTime = 0;
    m_elapsedSeconds = 0;
    m_totalSeconds = 0;
}

uint64_t CPlayCursor::MapTimestamp(uint32_t ms) {
    if (m_clockReset) {
        m_clockReset = false;
        m_clockValue = DeviceTimestampToMicroseconds(ms, m_clockBase);
    } else {
        m_clockValue += uint64_t(int64_t(int32_t(ms - m_clockLast)) * 1000);
    }
    m_clockLast = ms;
    return m_clockValue;
}

uint64_t CPlayCursor::Advance(uint32_t ms) {
    m_currentTime = MapTimestamp(ms);
    return m_currentTime;
}
