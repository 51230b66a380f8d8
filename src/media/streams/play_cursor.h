#pragma once

#include "media/streams/stream_time.h"
#include "platform/win/ole_datetime.h"

#include <cstdint>

class CMediaSequence;

// Walks a playback source's record segments and turns each frame's 32-bit millisecond timestamp
// into stream time. Sources without segments (live, talk, listen) only use its stream clock.
class CPlayCursor {
public:
    // Without a sequence the clock's reference date is the local time now. A range start that is
    // not set (invalid or zero) takes the sequence's own range.
    void Reset(const COleDateTime& rangeStart, const COleDateTime& rangeEnd, CMediaSequence* sequence);

    // The stream clock's conversion, without moving the cursor.
    uint64_t MapTimestamp(uint32_t ms) { return m_clock.Map(ms); }
    // Stream time of a device frame, and the cursor moved to it.
    uint64_t Advance(uint32_t ms);
    // For frames that already carry their stream time: the cursor moves to it.
    void SetTime(uint64_t us);
    // The position a seek asked for, before any frame of it arrived; the segments stay.
    void SetCurrentTime(uint64_t us) { m_currentTime = us; }
    uint64_t GetCurrentTime() const { return m_currentTime; }

    // A seek outside the current segment makes the segment holding the time the next one.
    void OnSeek(const COleDateTime& time);
    // The next segment by the play direction again (after a failed seek).
    void UpdateNext();

    int GetDirection() const { return m_direction; }
    // The next segment follows the direction, unless a seek has chosen it.
    void SetDirection(int direction);
    CMediaSequence* GetSequence() const { return m_sequence; }
    CMediaSequence* GetCurrentSegment() const { return m_current; }
    CMediaSequence* GetNextSegment() const { return m_next; }
    bool HasJumped() const { return m_jumped; }
    const COleDateTime& GetRangeStart() const { return m_rangeStart; }
    const COleDateTime& GetRangeEnd() const { return m_rangeEnd; }
    // Bytes and seconds of recording in the playback range, and of the seconds those already
    // played; all 0 without a sequence.
    uint64_t GetTotalBytes() const { return m_totalBytes; }
    int GetTotalSeconds() const { return m_totalSeconds; }
    int GetElapsedSeconds() const { return m_elapsedSeconds; }

private:
    template <typename Retime> void SetTimeWith(uint64_t time, Retime retime);
    bool ShouldMove() const;
    bool MoveToNext();
    CMediaSequence* NextByDirection() const;

    CStreamClock m_clock;

    COleDateTime m_rangeStart;
    COleDateTime m_rangeEnd;
    CMediaSequence* m_sequence = nullptr;
    CMediaSequence* m_current = nullptr;
    CMediaSequence* m_next = nullptr;
    int m_direction = 0;
    bool m_jumped = false;
    uint64_t m_currentTime = 0;
    uint64_t m_totalBytes = 0;
    int m_totalSeconds = 0;
    int m_elapsedSeconds = 0;
    uint64_t m_segmentStart = 0;
    int m_secondsBefore = 0;
};
