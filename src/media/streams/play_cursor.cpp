#include "media/streams/play_cursor.h"

#include "media/playback/media_sequence.h"
#include "media/streams/stream_time.h"

namespace {

// Frames this far ahead of their segment's start still belong to it: device clocks and file
// creation times do not agree to the second.
constexpr uint64_t kSegmentSlack = 10 * kMicrosPerSecond;

bool IsSet(const COleDateTime& time) {
    return time.GetStatus() == COleDateTime::valid && time.m_dt != 0.0;
}

} // namespace

void CPlayCursor::Reset(const COleDateTime& rangeStart, const COleDateTime& rangeEnd,
                        CMediaSequence* sequence) {
    m_direction = 0;
    m_jumped = false;
    m_elapsedSeconds = 0;
    m_secondsBefore = 0;
    m_segmentStart = 0;
    m_currentTime = 0;
    m_sequence = sequence;
    m_current = m_next = nullptr;
    if (!sequence) {
        m_rangeStart = rangeStart;
        m_rangeEnd = rangeEnd;
        m_totalBytes = 0;
        m_totalSeconds = 0;
        m_clock.Reset(COleDateTime::GetCurrentTime());
        return;
    }
    if (IsSet(rangeStart)) {
        m_rangeStart = rangeStart;
        m_rangeEnd = rangeEnd;
    } else {
        m_rangeStart = sequence->GetStartDateTime();
        m_rangeEnd = sequence->GetEndDateTime();
    }
    m_totalBytes = sequence->GetSizeInRange(m_rangeStart, m_rangeEnd);
    m_totalSeconds = sequence->GetSecondsInRange(m_rangeStart, m_rangeEnd);
    m_current = sequence->IsLeaf() ? sequence : sequence->FindAt(m_rangeStart);
    m_next = sequence->IsLeaf() ? nullptr : NextByDirection();
    m_clock.Reset(m_rangeStart);
    m_segmentStart = OleDateTimeToMicroseconds(m_rangeStart);
    // Until a frame arrives the cursor stands at the range start: a device asked to play "from the
    // cursor" must get that time, not the epoch, or it plays from its oldest recording.
    m_currentTime = m_segmentStart;
}

CMediaSequence* CPlayCursor::NextByDirection() const {
    if (!m_current || !m_sequence || m_sequence->IsLeaf())
        return nullptr;
    return m_direction == 0 ? m_current->GetNextLeaf() : m_current->GetPrevLeaf();
}

template <typename Retime> void CPlayCursor::SetTimeWith(uint64_t time, Retime retime) {
    m_currentTime = time;
    while (m_sequence && m_current && ShouldMove()) {
        if (!MoveToNext())
            break;
        m_currentTime = retime();
    }
    m_elapsedSeconds = m_currentTime > m_segmentStart
                           ? m_secondsBefore + int((m_currentTime - m_segmentStart) / kMicrosPerSecond)
                           : m_secondsBefore;
}

bool CPlayCursor::ShouldMove() const {
    const uint64_t t = m_currentTime;
    const bool before = t + kSegmentSlack < m_current->GetStartTime();
    const bool after = t > m_current->GetEndTime();
    if ((!before && !after) || !m_next)
        return false;
    if (m_jumped)
        return true;
    // A time in the gap towards the next segment (the tail of a file past its whole seconds, a
    // pause in the recording) stays with the current one: walking on would pass segments the
    // time has not reached and lose the cursor.
    if (m_direction == 0)
        return after && t + kSegmentSlack >= m_next->GetStartTime();
    return before && t <= m_next->GetEndTime() + kSegmentSlack;
}

uint64_t CPlayCursor::Advance(uint32_t ms) {
    // After a move to another segment the clock is based anew at its start.
    SetTimeWith(MapTimestamp(ms), [this, ms] { return MapTimestamp(ms); });
    return m_currentTime;
}

void CPlayCursor::SetTime(uint64_t us) {
    SetTimeWith(us, [us] { return us; });
}

bool CPlayCursor::MoveToNext() {
    m_jumped = false;
    m_current = m_next;
    if (!m_current)
        return false;
    m_clock.Reset(m_current->GetStartDateTime());
    m_segmentStart = m_current->GetStartTime();
    m_secondsBefore = m_sequence->GetSecondsInRange(OleDateTimeToMicroseconds(m_rangeStart), m_segmentStart);
    m_next = NextByDirection();
    return true;
}

void CPlayCursor::OnSeek(const COleDateTime& time) {
    if (!m_sequence || m_sequence->IsLeaf() || !m_current)
        return;
    const uint64_t us = OleDateTimeToMicroseconds(time);
    if (us < m_current->GetStartTime() || us > m_current->GetEndTime()) {
        m_next = m_sequence->FindAt(time);
        m_jumped = true;
    }
}

void CPlayCursor::UpdateNext() {
    m_next = NextByDirection();
}

void CPlayCursor::SetDirection(int direction) {
    if (direction == m_direction)
        return;
    m_direction = direction;
    // Reverse play walks the leaf chain the other way; a segment a seek chose stays next.
    if (!m_jumped)
        m_next = NextByDirection();
}
