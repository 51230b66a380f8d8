/*
 * Fans one device or local-record stream out to its receivers and passes their play control back
 * to it. Open lists a receiver and starts the device stream if it is not running yet. Frames then
 * enter through OnDeviceFrame, get their stream time from the cursor and pass CheckTime before the
 * receivers get them, each step under m_lock. Events found on that path are posted, and their
 * handlers notify a copy of the receiver list with the lock free. CloseDeviceStream ends the
 * stream and resets it for another Open.
 */
#include "media/streams/stream_source.h"

#include "app/last_error.h"
#include "media/streams/active_source_list.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/playback/local_record_file_device.h"
#include "media/playback/local_record_stream.h"
#include "media/streams/media_frame_queue.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/stream_time.h"
#include "media/streams/trans_state_graph.h"

#include <algorithm>
#include <cmath>

namespace {

void SetError(const char* text) {
    GetLastErrorText() = QString::fromLatin1(text);
}

bool IsPlaybackType(int type) {
    return type == kStreamLocalRecord || type == kStreamDevicePlayback;
}

} // namespace

// The reference count starts at 0, so a holder must call AddRef before anyone calls Release.
CMediaStreamSource::CMediaStreamSource(int type, int frameFormat, CChannel* channel, SendFunction send)
    : CAsyncEventCallerProxy<CMediaStreamSource>(this), m_type(type), m_frameFormat(frameFormat),
      m_channel(channel), m_device(channel ? channel->GetDevice() : nullptr), m_send(send) {
    ResetState();
}

CMediaStreamSource* CMediaStreamSource::ConstructTalkSource(CDevice* device, SendFunction send) {
    auto* source = new CMediaStreamSource(kStreamTalk, kFrameFormatRaw, nullptr, send);
    source->m_device = device;
    // The constructor saw no device and skipped InitSourceFormat; this second call makes up for
    // it.
    source->ResetState();
    return source;
}

CMediaStreamSource::~CMediaStreamSource() {
    Unregister();
}

void CMediaStreamSource::AddRef() {
    ++m_refCount;
}

void CMediaStreamSource::Release() {
    if (--m_refCount == 0)
        delete this;
}

void CMediaStreamSource::SetChannelAndDevice(CChannel* channel, CDevice* device) {
    m_channel = channel;
    m_device = device;
}

void CMediaStreamSource::ResetState() {
    m_state = CTransStateGraph::GetInstance().FindState(kStateStopped);
    m_speed = 1.0f;
    m_timeCheckStarted = false;
    m_lastTimeEvent = m_lastFrameTime = 0;
    m_idleCount = 0;
    m_ended = m_interrupted = m_resumeMark = false;
    m_highDefinition = false;
    m_syncLost = false;
    m_playback = IsPlaybackType(m_type);
    if (m_device)
        m_device->InitSourceFormat(this);
}

// Receivers, master, cursor and m_resumeMark stay as they are, so a resume mark outlives the
// close.
void CMediaStreamSource::ResetPlayState() {
    m_opened = false;
    m_highDefinition = false;
    m_idleCount = 0;
    m_interrupted = false;
    m_syncLost = false;
    // A frame the device had under way may still be delivered meanwhile.
    kvt::CScopedLock lock(&m_lock);
    m_state = CTransStateGraph::GetInstance().FindState(kStateStopped);
    m_speed = 1.0f;
    m_timeCheckStarted = false;
    m_lastTimeEvent = m_lastFrameTime = 0;
    m_ended = false;
}

int CMediaStreamSource::GetPlayStateId() const {
    const CTransState* state = m_state;
    return state ? state->GetId() : kStateStopped;
}

std::vector<CMediaStreamReceiver*> CMediaStreamSource::GetReceivers() {
    kvt::CScopedLock lock(&m_lock);
    return m_receivers;
}

// Both ends belong to the range. On false the outputs stay untouched, which is why callers set
// them to 0 first.
bool CMediaStreamSource::GetSegmentRange(uint64_t* start, uint64_t* end) const {
    if (!m_sequence)
        return false;
    *start = OleDateTimeToMicroseconds(m_cursor.GetRangeStart());
    *end = OleDateTimeToMicroseconds(m_cursor.GetRangeEnd());
    return true;
}

bool CMediaStreamSource::Open(CMediaStreamReceiver* receiver, int playMode, float speed,
                              const COleDateTime* start) {
    if (!receiver) {
        SetError("Invalid pReceiver pointer for this media stream source");
        return false;
    }
    {
        // Listed before the device opens, so frames that arrive during OpenSourceStream already
        // reach it.
        kvt::CScopedLock lock(&m_lock);
        if (std::find(m_receivers.begin(), m_receivers.end(), receiver) != m_receivers.end()) {
            SetError("media stream is aleary opened!");
            return false;
        }
        if (m_receivers.empty())
            m_master = receiver;
        m_receivers.push_back(receiver);
    }
    // A later receiver joins the running stream as it is; its play mode, speed and start are
    // ignored.
    if (m_opened)
        return true;

    Register();
    if (m_playback && m_sequence) {
        // The cursor takes its range (the sequence's, until one is set) first: the position shown
        // before the first frame is that range's start.
        m_cursor.Reset(m_cursor.GetRangeStart(), m_cursor.GetRangeEnd(), m_sequence);
        m_position = m_cursor.GetRangeStart();
        m_lastTimeEvent = OleDateTimeToMicroseconds(m_position);
    } else {
        m_lastTimeEvent = CurrentStreamTime();
        m_position = MicrosecondsToOleDateTime(m_lastTimeEvent);
        m_cursor.Reset(m_position, m_position, m_sequence);
    }

    const bool opened = m_device && m_device->OpenSourceStream(this, playMode, speed, start);
    if (!opened) {
        Unregister();
        RemoveReceiver(receiver);
        return false;
    }
    // Has to come before IsDeviceDelivering, which answers false for an unopened source and would
    // mark every new stream as interrupted.
    m_opened = true;
    if (!IsDeviceDelivering() && !m_interrupted) {
        {
            kvt::CScopedLock lock(&m_lock);
            // DeliverFrame drops frames while this is set; ClearEnded lets them through again.
            m_ended = true;
        }
        m_resumeMark = true;
        m_interrupted = true;
        NotifyReceivers(kSourceInterrupted);
    }
    if (CActiveSourceList* list = CActiveSourceList::GetCurrent())
        list->Add(this);
    return true;
}

// Waits for a frame being fanned out, so none reaches the receiver after the return. If A, the
// master of A, B and C, leaves, B takes over as the first of those that remain. The device stream
// stays open even when the list is empty; closing it is up to the caller.
void CMediaStreamSource::RemoveReceiver(CMediaStreamReceiver* receiver) {
    kvt::CScopedLock lock(&m_lock);
    auto it = std::find(m_receivers.begin(), m_receivers.end(), receiver);
    if (it == m_receivers.end())
        return;
    m_receivers.erase(it);
    if (m_master == receiver)
        m_master = m_receivers.empty() ? nullptr : m_receivers.front();
}

// The steps must keep this order: the final time event needs m_lastFrameTime, which ResetPlayState
// sets to 0.
void CMediaStreamSource::CloseDeviceStream(CMediaStreamReceiver* lastReceiver) {
    if (CActiveSourceList* list = CActiveSourceList::GetCurrent())
        list->Remove(this);
    if (m_device)
        m_device->CloseSourceStream(this);
    m_handle = 0;
    // One last time event for where the stream stopped. The receiver that closed it has left the
    // list already, so that no frame reached it after its closing began; it is told directly.
    uint64_t lastFrameTime;
    {
        kvt::CScopedLock lock(&m_lock);
        lastFrameTime = m_lastFrameTime;
        if (lastFrameTime != 0)
            m_lastTimeEvent = lastFrameTime;
    }
    if (lastFrameTime != 0) {
        // Called directly, since a posted tick could run after ResetPlayState and read 0. At speed
        // 8, where ticks are 2 s apart, a last event at 20 s and a last frame at 21.5 s bring the
        // position to the whole second 21.
        RunTimeTick();
        if (lastReceiver)
            lastReceiver->DispatchSourceEvent(kSourceTime, nullptr);
    }
    Unregister();
    ResetPlayState();
}

bool CMediaStreamSource::IsDeviceDelivering() const {
    if (!m_opened)
        return false;
    if (m_type == kStreamLocalRecord)
        return true;
    return m_device && m_device->IsOnline();
}

void CMediaStreamSource::MarkInterrupted(bool resumeMark) {
    m_interrupted = true;
    m_resumeMark = resumeMark;
}

void CMediaStreamSource::ClearInterrupted() {
    m_interrupted = false;
    m_resumeMark = false;
}

void CMediaStreamSource::ClearEnded() {
    kvt::CScopedLock lock(&m_lock);
    m_ended = false;
    // The stream starts over; the first frame after the gap sets the time base again.
    m_timeCheckStarted = false;
}

void CMediaStreamSource::OnDeviceFrame(const void* frame, int length, uint32_t timestampMs, int key) {
    uint64_t time;
    {
        kvt::CScopedLock lock(&m_lock);
        time = m_cursor.Advance(timestampMs);
    }
    DeliverFrame(frame, length, time, key);
}

// m_lock is held throughout, so a receiver's DeliverFrame must not wait for a thread that needs
// it.
void CMediaStreamSource::DeliverFrame(const void* frame, int length, uint64_t time, int key) {
    kvt::CScopedLock lock(&m_lock);
    if (m_ended)
        return;
    // The frame beyond the end is dropped too. CheckTime has set m_ended by then, so kSourceEnd is
    // posted once and not again for each later frame.
    if (CheckTime(time) == 2) {
        PostCode(kSourceEnd);
        return;
    }
    // The time travels as two halves: 4294967301 us goes out as low 5 and high 1.
    const uint32_t low = uint32_t(time);
    const uint32_t high = uint32_t(time >> 32);
    // Sent before the lock is released, while no receiver can leave and take its queue along.
    MediaFrameQueue::CDeferredWakeups wakeups;
    // The wakeups object is declared after the lock and so destroyed before it; with the two
    // swapped, the wake-ups would go out after the lock was released.
    for (CMediaStreamReceiver* receiver : m_receivers)
        receiver->DeliverFrame(frame, length, key, low, high);
}

// Call with m_lock held. Decides whether a time event is due and whether playback has passed its
// end; talk and listen streams have neither.
int CMediaStreamSource::CheckTime(uint64_t time) {
    m_idleCount = 0;
    m_lastFrameTime = time;
    if (m_type == kStreamTalk || m_type == kStreamListen)
        return 0;
    if (!m_timeCheckStarted) {
        m_timeCheckStarted = true;
        m_lastTimeEvent = time;
        return 0;
    }
    if (m_type == kStreamLive) {
        // A device clock that steps back restarts the count instead of wrapping to a huge distance.
        if (time < m_lastTimeEvent) {
            m_lastTimeEvent = time;
            return 0;
        }
        // Whole milliseconds count: 999999 us gives 999 and no event, 1000000 us gives 1000 and
        // one event.
        if ((time - m_lastTimeEvent) / 1000 >= 1000) {
            m_lastTimeEvent = time;
            PostEvent(&CMediaStreamSource::OnPostedTimeTick, 0, 0, nullptr, 0);
        }
        return 0;
    }
    uint64_t start = 0, end = 0;
    if (GetSegmentRange(&start, &end) && time > end) {
        m_ended = true;
        return 2;
    }
    // Reverse play and backward seeks make the time fall, so the distance is taken without sign; a
    // plain unsigned subtraction would wrap.
    const uint64_t distance = time > m_lastTimeEvent ? time - m_lastTimeEvent : m_lastTimeEvent - time;
    const double d = double(distance / 1000);
    // Up to speed 4 an event comes about each 1000 ms of stream time; beyond that the step grows
    // with the speed, which holds the rate near four a second. Speed 8 gives 8 * 0.25 = 2, so 2000
    // ms; speed -16 gives 4000 ms.
    const double s = std::max(double(std::fabs(m_speed)), 4.0);
    if (d / (s * 0.25) >= 1000.0) {
        m_lastTimeEvent = time;
        PostEvent(&CMediaStreamSource::OnPostedTimeTick, 0, 0, nullptr, 0);
    }
    return 0;
}

void CMediaStreamSource::PostCode(int code) {
    PostEvent(&CMediaStreamSource::OnPostedEvent, code, 0, nullptr, 0);
}

void CMediaStreamSource::OnPostedEvent(int code, int, const void*, unsigned) {
    NotifyReceivers(code);
}

void CMediaStreamSource::OnPostedTimeTick(int, int, const void*, unsigned) {
    RunTimeTick();
}

void CMediaStreamSource::RunTimeTick() {
    uint64_t time;
    {
        // The delivering thread moves it on under the lock.
        kvt::CScopedLock lock(&m_lock);
        // Read when the tick runs, not when it was posted, so a late tick reports the newest time.
        time = m_lastTimeEvent;
    }
    m_position = MicrosecondsToOleDateTime(time);
    NotifyReceivers(kSourceTime);
}

void CMediaStreamSource::NotifyReceivers(int code, void* data) {
    for (CMediaStreamReceiver* receiver : GetReceivers())
        receiver->DispatchSourceEvent(code, data);
}

bool CMediaStreamSource::OnIdleTick() {
    // One tick without a frame is let pass, ticks 2, 3 and 4 report no data, and from 5 on the
    // source stays silent until a frame sets the count back to 0.
    const int count = ++m_idleCount;
    return count >= 2 && count <= 4;
}

bool CMediaStreamSource::Seek(CMediaStreamReceiver* receiver, const COleDateTime& time) {
    if (m_master && receiver != m_master) {
        SetError("the receiver is not a master receiver for this media stream source");
        return false;
    }
    if (!m_playback)
        return false;
    uint64_t start = 0, end = 0;
    const uint64_t target = OleDateTimeToMicroseconds(time);
    if (GetSegmentRange(&start, &end) && (target < start || target > end)) {
        SetError("out of range!");
        return false;
    }
    uint64_t previous;
    {
        // The cursor moves before the device is asked, so a frame arriving during the seek call
        // already meets the new position.
        kvt::CScopedLock lock(&m_lock);
        previous = m_cursor.GetCurrentTime();
        m_cursor.OnSeek(time);
        m_cursor.SetCurrentTime(target);
    }
    bool sought;
    if (m_type == kStreamLocalRecord)
        sought = CLocalRecordFileDevice::GetInstance().SeekLocalStream(this, time);
    else
        sought = m_type == kStreamDevicePlayback && m_device && m_device->SeekStream(this, time);
    if (!sought) {
        kvt::CScopedLock lock(&m_lock);
        m_cursor.SetCurrentTime(previous);
        m_cursor.UpdateNext();
        return false;
    }
    return true;
}

bool CMediaStreamSource::SetPlayMode(CMediaStreamReceiver* receiver, int mode) {
    if (m_master && receiver != m_master) {
        SetError("the receiver is not a master receiver for this media stream source");
        return false;
    }
    if (m_type == kStreamLocalRecord) {
        CLocalRecordStream* stream = CLocalRecordFileDevice::GetInstance().FindLocalStream(this);
        return stream && stream->SetPlayMode(mode, stream->GetSpeed());
    }
    return m_device && m_device->SetStreamPlayMode(this, mode);
}

// m_speed is not touched here; it changes when SetPlayState is called with the new speed.
bool CMediaStreamSource::SetSpeed(CMediaStreamReceiver* receiver, float speed) {
    if (m_master && receiver != m_master) {
        SetError("the receiver is not a master receiver for this media stream source");
        return false;
    }
    if (GetPlayStateId() != kStatePlaying) {
        SetError("Invalid play state!");
        return false;
    }
    if (m_type == kStreamLocalRecord) {
        CLocalRecordStream* stream = CLocalRecordFileDevice::GetInstance().FindLocalStream(this);
        return stream && stream->SetSpeed(speed);
    }
    return m_device && m_device->SetStreamSpeed(this, speed);
}

bool CMediaStreamSource::CanChangePlayState(CMediaStreamReceiver* receiver, int event) {
    if (m_master && receiver != m_master)
        return false;
    const CTransState* state = m_state;
    return state && state->Next(event);
}

bool CMediaStreamSource::IsReversePlay() const {
    return GetPlayStateId() == kStatePlaying && m_speed < 0;
}

void CMediaStreamSource::SetPlayState(const CTransState* state, float speed) {
    {
        // The time check reads the speed under the lock, on the delivering thread.
        kvt::CScopedLock lock(&m_lock);
        if (state == m_state && speed == m_speed)
            return;
        m_state = state;
        m_speed = speed;
        // IsReversePlay reads m_state and m_speed, so both must be stored first.
        m_cursor.SetDirection(IsReversePlay() ? 1 : 0);
    }
    // Outside the lock, because NotifyReceivers takes it again to copy the list.
    NotifyReceivers(kSourcePlayState);
}

void CMediaStreamSource::SetSyncLost(bool lost) {
    if (lost == m_syncLost)
        return;
    m_syncLost = lost;
    PostCode(lost ? kSourceSyncLost : kSourceSyncRegained);
}

void CMediaStreamSource::HandOverReceivers(CMediaStreamSource* replacement) {
    if (!m_opened)
        return;
    std::vector<CMediaStreamReceiver*> former = GetReceivers();
    // Keep this source alive while its last holders let go of it during the hand-over.
    AddRef();
    // The receivers are still listed here, so they hear the last time event from this source.
    CloseDeviceStream();
    {
        kvt::CScopedLock lock(&m_lock);
        // Emptied before the dispatch, so a receiver that removes itself in its handler finds
        // nothing to do.
        m_receivers.clear();
        m_master = nullptr;
    }
    for (CMediaStreamReceiver* receiver : former)
        receiver->DispatchSourceEvent(kSourceReplaced, replacement);
    Release();
}

void CMediaStreamSource::RequestKeyFrame() {
    if (m_opened && m_channel && m_device)
        m_device->ForceIFrame(m_channel->GetChannelNo());
}

void CMediaStreamSource::SendData(const void* data, int length) {
    if (m_send && m_device)
        m_send(m_device, this, data, length);
}
