#include "media/playback/local_record_stream.h"

#include "app/last_error.h"
#include "media/playback/media_sequence.h"
#include "media/players/sync_play_group.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"
#include "platform/win/clock.h"

#include <cmath>
#include <cstdlib>

namespace {

// Codes the reader posts to the UI thread.
enum : int {
    kCodeEnd = kSourceEnd,
    kCodeBeginning = kSourceBeginning,
    kCodeReadError = kSourceReadError,
};

// No single pace wait is longer: a gap between two files costs at most this.
constexpr uint64_t kMaxPaceMs = 1000;
// Slices in which a member ahead of its group waits, and how far ahead it is out of sync.
constexpr DWORD kGroupSliceMs = 30;
constexpr int64_t kSyncLostMs = 2000;
constexpr int64_t kResyncAfterWaitMs = 500;

std::atomic<CLocalRecordStream::PaceObserver> g_paceObserver{nullptr};

const CTransState* Transition(CMediaStreamSource* source, int event) {
    const CTransState* current = source->GetPlayState();
    if (!current)
        current = CTransStateGraph::GetInstance().FindState(kStateStopped);
    return current->Next(event);
}

// Frame forward, frame reverse, paused and stopped: a reader waiting in these states needs a
// wake-up; a playing one takes the change at its next paced frame.
bool ReaderWaitsForCommands(CMediaStreamSource* source) {
    const int state = source->GetPlayStateId();
    return state >= kStateStepForward && state <= kStateStopped;
}

QString ReadFailedText(int code) {
    return QStringLiteral("Read data form media sequence failed: %1.").arg(code);
}

} // namespace

void CLocalRecordStream::SetPaceObserver(PaceObserver observer) {
    g_paceObserver = observer;
}

CLocalRecordStream::CLocalRecordStream(CMediaStreamSource* source)
    : CAsyncEventCallerProxy<CLocalRecordStream>(this), m_source(source) {
    m_thread.SetStopHandler([this] {
        m_mode = kEventStop;
        m_commandEvent.SetEvent();
    });
}

CLocalRecordStream::~CLocalRecordStream() {
    Stop();
    Unregister();
}

bool CLocalRecordStream::Open(int playMode, float speed, const COleDateTime* start) {
    GetLastErrorText().clear();
    if (!m_source) {
        GetLastErrorText() = QStringLiteral("invalid stream source");
        return false;
    }
    if (m_source->IsOpened()) {
        GetLastErrorText() = QStringLiteral("stream already opened!");
        return false;
    }
    Stop();
    m_paceEvent.ResetEvent();
    m_commandEvent.ResetEvent();
    m_seekDoneEvent.ResetEvent();

    CMediaSequence* sequence = m_source->GetSequence();
    m_reader.SetSequence(sequence);
    int result = m_reader.OpenSegment(sequence ? sequence->GetFirstLeaf() : nullptr);
    if (result < 0) {
        GetLastErrorText() = QStringLiteral("Open rcd media sequence failed!(%1)").arg(result);
        return false;
    }
    result = start ? m_reader.SeekToTime(*start, &m_buffer) : m_reader.ReadFirstFrame(&m_buffer);
    if (result < 0) {
        GetLastErrorText() = ReadFailedText(result);
        return false;
    }
    Register();
    m_source->SetOpened(true);
    // A stopped stream only takes play: play first, then the mode asked for, so that a stream
    // joining a paused or stepping group is live and waits like the group.
    bool accepted = SetPlayMode(kEventPlay, speed);
    if (accepted && playMode != kEventPlay)
        accepted = SetPlayMode(playMode, speed);
    if (!accepted || !m_thread.Start(0, &CLocalRecordStream::ThreadEntry, this)) {
        if (accepted)
            GetLastErrorText() = QStringLiteral("Illegal operation!");
        const QString text = GetLastErrorText();
        Stop();
        m_source->SetOpened(false);
        m_source->SetPlayState(CTransStateGraph::GetInstance().FindState(kStateStopped), 1.0f);
        GetLastErrorText() = text;
        return false;
    }
    return true;
}

void CLocalRecordStream::Stop() {
    m_speed = 1.0f;
    m_mode = kEventStop;
    m_commandEvent.SetEvent();
    m_thread.Join();
    m_timer.Cancel();
    m_reader.Close();
    m_buffer.length = 0;
    m_seekPending = 0;
}

bool CLocalRecordStream::SetPlayMode(int mode, float speed) {
    const CTransState* next = Transition(m_source, mode);
    if (!next) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    switch (mode) {
    case kEventPlay:
        m_resync = 1;
        m_speed = speed;
        m_mode = mode;
        break;
    case kEventSpeed:
        m_resync = 1;
        m_speed = speed;
        break;
    default:
        m_mode = mode;
        break;
    }
    // One wake-up per command: a second one could reach a reader that has already taken the first
    // and make a single frame step two.
    const bool step = mode == kEventFrameForward || mode == kEventFrameBackward || mode == kEventStop;
    if (step || ReaderWaitsForCommands(m_source))
        m_commandEvent.SetEvent();
    m_source->SetPlayState(next, m_speed);
    return true;
}

bool CLocalRecordStream::SetSpeed(float speed) {
    const CTransState* next = Transition(m_source, kEventSpeed);
    if (!next) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    m_speed = speed;
    m_resync = 1;
    if (ReaderWaitsForCommands(m_source))
        m_commandEvent.SetEvent();
    m_source->SetPlayState(next, speed);
    return true;
}

bool CLocalRecordStream::Seek(const COleDateTime& time) {
    // A reader that has ended would never answer.
    if (!m_thread.IsRunning()) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    {
        std::lock_guard lock(m_seekLock);
        m_seekTarget = time;
    }
    m_seekDoneEvent.ResetEvent();
    m_seekPending = 1;
    m_commandEvent.SetEvent();
    if (!m_seekDoneEvent.Lock(kSeekWaitMs)) {
        GetLastErrorText() = QStringLiteral("The local stream did not answer the seek in time!");
        return false;
    }
    return true;
}

int CLocalRecordStream::ThreadEntry(void* self) {
    static_cast<CLocalRecordStream*>(self)->ReaderThread();
    return 0;
}

void CLocalRecordStream::PostCode(int code, int detail) {
    PostEvent(&CLocalRecordStream::OnEvent, code, detail, nullptr, 0);
}

void CLocalRecordStream::OnEvent(int code, int detail, const void*, unsigned) {
    if (code == kCodeReadError)
        GetLastErrorText() = ReadFailedText(detail);
    if (code == kCodeEnd || code == kCodeBeginning || code == kCodeReadError)
        m_source->NotifyReceivers(code);
}

bool CLocalRecordStream::Pace(unsigned delayMs) {
    if (PaceObserver observer = g_paceObserver.load())
        observer(this, delayMs);
    if (delayMs == 0) {
        m_paceEvent.SetEvent();
        return true;
    }
    m_timer.Cancel();
    return m_timer.Start(delayMs, [this] { m_paceEvent.SetEvent(); });
}

void CLocalRecordStream::ReaderThread() {
    if (m_mode == kEventStop)
        return;
    uint64_t last = m_buffer.time; // the time of the frame last read
    uint64_t shown = 0;            // the time of the frame last delivered; 0 until one after a seek
    int64_t wait = -1;             // ms a group member still has to wait
    bool delaying = false;
    bool pausedInGroup = false;
    DWORD driftBase = 0;
    uint64_t driftSum = 0;

    for (;;) {
        const DWORD timeout =
            delaying || pausedInGroup ? std::min<DWORD>(DWORD(uint64_t(wait)), kGroupSliceMs) : INFINITE;
        kvt::CEvent::WaitForEither(m_paceEvent, m_commandEvent, timeout);

        const int mode = m_mode;
        CSyncPlayGroup* group = m_source->GetSyncPlayGroup();
        const float speed = mode == kEventPlay ? m_speed.load() : 0.0f;
        bool seekMark = false;

        if (m_seekPending) {
            if (!DoSeek(group != nullptr, &last)) {
                if (mode == kEventStop)
                    break;
                continue;
            }
            shown = 0;
            seekMark = true;
        } else {
            if (mode == kEventPause) {
                if (group) {
                    // A paused member keeps reporting, so the group's reference stays current.
                    group->ReportPosition(m_source, last);
                    pausedInGroup = true;
                    wait = -1;
                } else {
                    pausedInGroup = false;
                }
                continue;
            }
            if (mode == kEventStop)
                break;
            pausedInGroup = false;
            bool syncLost = false;
            if (group) {
                if (delaying)
                    group->ReportPosition(m_source, last);
                // How far ahead of the reference this member is, in stream time: the frame it showed
                // against the one the reference showed (before the first one, its next frame). A
                // member level with the reference shows its next frame when it is due, as the
                // reference does; held back until the reference had shown it, each would lose a
                // turn to the other's lateness. The reference never waits for itself.
                uint64_t reference = 0;
                int64_t ahead = 0;
                const uint64_t mine = shown != 0 ? shown : last;
                if (group->GetReferenceTime(&reference) && group->GetReferenceSource() != m_source)
                    ahead = mine > reference ? int64_t((mine - reference) / 1000) : 0;
                delaying = ahead != 0;
                syncLost = delaying && ahead > kSyncLostMs;
                // The wait is wall-clock time: above normal speed the reference gets there sooner.
                wait = speed > 1.0f ? std::max<int64_t>(int64_t(double(ahead) / speed), 1) : ahead;
            } else {
                delaying = false;
            }
            m_source->SetSyncLost(syncLost);
            // A member ahead of the reference waits for it; in reverse nobody waits.
            if (delaying && speed >= 0) {
                if (wait > kResyncAfterWaitMs)
                    m_resync = 1;
                continue;
            }
            if (mode == kEventFrameForward) {
                const int result = m_reader.ReadNextFrame(&m_buffer);
                if (result > 0) {
                    last = m_buffer.time;
                } else if (result != CMediaSequenceReader::kNoSegment) {
                    PostCode(kCodeReadError, result);
                    continue;
                }
            } else if (mode == kEventFrameBackward) {
                if (m_reader.ReadPrevIFrame(&m_buffer) > 0)
                    last = m_buffer.time;
            }
        }

        // Delivery of the buffered frame.
        if (m_buffer.length <= 0) {
            PostCode(speed > 0 || mode == kEventFrameForward ? kCodeEnd : kCodeBeginning);
        } else {
            {
                kvt::CScopedLock lock(&m_source->GetLock());
                m_source->GetPlayCursor().SetTime(m_buffer.time);
            }
            m_source->DeliverFrame(m_buffer.Bytes(), m_buffer.length, m_buffer.time, m_buffer.key);
            shown = m_buffer.time;
            if (group)
                group->ReportPosition(m_source, last);
            if (seekMark) {
                // The target stays buffered and goes out once more at the next pass.
                if (delaying)
                    m_commandEvent.SetEvent();
            } else if (mode == kEventPlay) {
                const float pace = std::fabs(speed);
                int result;
                if (speed > 4.0f || (speed > 1.0f && m_source->IsHighDefinition()))
                    result = m_reader.ReadNextIFrame(&m_buffer);
                else if (speed > 0.0f)
                    result = m_reader.ReadNextFrame(&m_buffer);
                else
                    result = m_reader.ReadPrevIFrame(&m_buffer);
                if (result <= 0) {
                    // The end (or the beginning) shows as an empty buffer at the next pass.
                    if (result == 0 || result == CMediaSequenceReader::kNoSegment || speed < 0)
                        m_commandEvent.SetEvent();
                    else
                        PostCode(kCodeReadError, result);
                } else {
                    const uint64_t distance =
                        m_buffer.time > last ? m_buffer.time - last : last - m_buffer.time;
                    const uint64_t ms = (distance + 500) / 1000;
                    last = m_buffer.time;
                    const uint64_t period =
                        std::min<uint64_t>(pace > 0 ? uint64_t(double(ms) / pace) : 0, kMaxPaceMs);
                    uint64_t late = 0;
                    if (speed == 1.0f) {
                        // At normal speed the stream keeps the wall clock over long runs.
                        const DWORD now = timeGetTime();
                        if (m_resync.exchange(0)) {
                            driftSum = 0;
                            driftBase = now;
                        } else {
                            const uint64_t elapsed = DWORD(now - driftBase);
                            late = elapsed > driftSum ? elapsed - driftSum : 0;
                        }
                        driftSum += period;
                    }
                    if (!Pace(period <= late ? 0 : unsigned(period - late)))
                        PostCode(kCodeReadError, 0);
                }
            }
        }
        if (mode == kEventStop)
            break;
    }
    m_timer.Cancel();
}

bool CLocalRecordStream::DoSeek(bool inGroup, uint64_t* lastTime) {
    COleDateTime target;
    {
        std::lock_guard lock(m_seekLock);
        target = m_seekTarget;
    }
    int result = m_reader.SeekToTime(target, &m_buffer);
    m_resync = 1;
    const int state = m_source->GetPlayStateId();
    const bool showAtOnce =
        state == kStateStepForward || state == kStateStepBackward || state == kStatePaused;
    if (result > 0 && (showAtOnce || inGroup)) {
        // A paused stream shows the target at once.
        for (int i = 0; i < 3 && result > 0; ++i) {
            {
                kvt::CScopedLock lock(&m_source->GetLock());
                m_source->GetPlayCursor().SetTime(m_buffer.time);
            }
            m_source->DeliverFrame(m_buffer.Bytes(), m_buffer.length, m_buffer.time, m_buffer.key);
            result = m_reader.ReadNextFrame(&m_buffer);
        }
    }
    if (result > 0)
        *lastTime = m_buffer.time;
    m_seekPending = 0;
    m_seekDoneEvent.SetEvent();
    if (result > 0 || result == CMediaSequenceReader::kNoSegment)
        return true;
    PostCode(kCodeReadError, result);
    return false;
}
