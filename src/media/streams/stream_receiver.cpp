/*
 * Connects a consumer to its stream source and passes frames on to it and to the slaves that
 * follow it. After Open, the source calls DeliverFrame; a receiver drops frames while suspended or
 * waiting for a key frame and gets the rest in OnData. A subclass can queue them with
 * EnqueueFrame, and ProcessQueuedFrame then checks each for a new format before DecodeQueuedFrame.
 * Format events are posted with a queue generation, so those of an earlier run are dropped.
 * AddSlave and RemoveSlave take the source's lock before m_lock, the same order as a delivery.
 */
#include "media/streams/stream_receiver.h"

#include "app/last_error.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_source.h"
#include "platform/win/clock.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int { kQueueFormatKnown = 0, kQueueFormatChanged = 1 };

bool WaitsForKeyFrame(const CMediaStreamSource* source) {
    return source && (source->GetStreamType() == kStreamLive || source->IsPlayback());
}

} // namespace

CMediaStreamReceiver::CMediaStreamReceiver() : CAsyncEventCallerProxy<CMediaStreamReceiver>(this) {
    Register();
}

// Hooks called on this object from here reach the versions of this class, since the subclass part
// is already gone. A subclass that needs its own closing hooks must call Close in its own
// destructor.
CMediaStreamReceiver::~CMediaStreamReceiver() {
    // A receiver destroyed while open leaves its sources first, so that no fan-out reaches it again.
    if (m_open || (m_secondSource && m_secondSource->IsOpened()))
        Close();
    // Slaves lose their master; they are not owned.
    std::vector<CMediaStreamReceiver*> slaves;
    {
        kvt::CScopedLock lock(&m_lock);
        slaves.swap(m_slaves);
    }
    for (CMediaStreamReceiver* slave : slaves) {
        slave->OnMasterDestroyed();
        slave->m_master = nullptr;
        slave->m_takesDecoded = false;
    }
    if (m_decodedSlaves == 0)
        OnDecodedSlaveCountChanged(0);
    if (m_master)
        DetachFromMaster();
    m_queue.Stop();
    if (m_secondSource)
        m_secondSource->Release();
    if (m_source)
        m_source->Release();
    Unregister();
}

CMediaStreamSource* CMediaStreamReceiver::GetSource() const {
    const CMediaStreamReceiver* top = this;
    while (top->m_master)
        top = top->m_master;
    return top->m_source;
}

// A height of 720 or more marks the source as high definition: resolution id 8 gives 1280 x 720
// and does, id 0 gives 720 x 576 and does not.
void CMediaStreamReceiver::AdoptFormat(const StreamInfo& info, const AudioFormat& audio,
                                       CMediaStreamSource* source) {
    m_streamInfo = info;
    m_audioFormat = audio;
    const PictureSize size = ResolutionToPictureSize(info.resolution, info.standard);
    m_width = size.width;
    m_height = size.height;
    if (source && m_height >= 720)
        source->SetHighDefinition();
}

// Fails while the current source is open or when this receiver is a slave. A null source is
// allowed and leaves the last format in place.
bool CMediaStreamReceiver::SetSource(CMediaStreamSource* source) {
    if (source == m_source)
        return true;
    if (m_source && m_open) {
        GetLastErrorText() = QStringLiteral("another stream is opened in this receiver");
        return false;
    }
    if (m_master) {
        GetLastErrorText() = QStringLiteral("this receiver is a slave receiver");
        return false;
    }
    if (source)
        source->AddRef();
    CMediaStreamSource* old = m_source;
    m_source = source;
    if (source)
        AdoptFormat(source->GetStreamInfo(), source->GetAudioFormatA(), source);
    // The old source keeps its reference until the hooks have run, so overrides can still use it.
    OnSourceChanged(old, source);
    for (CMediaStreamReceiver* slave : m_slaves)
        slave->OnSourceChanged(old, source);
    if (old)
        old->Release();
    return true;
}

bool CMediaStreamReceiver::SetSecondSource(CMediaStreamSource* source) {
    if (source == m_secondSource)
        return true;
    if (m_master) {
        GetLastErrorText() = QStringLiteral("this receiver is a slave receiver");
        return false;
    }
    if (source)
        source->AddRef();
    if (m_secondSource)
        m_secondSource->Release();
    m_secondSource = source;
    return true;
}

bool CMediaStreamReceiver::Open(int playMode, float speed, const COleDateTime* start) {
    if (!m_source)
        return false;
    if (m_open)
        return true;
    if (!CanOpen(m_source))
        return false;
    // Slaves are told of the opening, but their answers are ignored here and in OnOpened below.
    for (CMediaStreamReceiver* slave : m_slaves)
        slave->CanOpen(m_source);
    // Both flags are set before the source opens, so that a frame arriving during Open already
    // meets the key-frame wait.
    m_open = true;
    m_waitKeyFrame = WaitsForKeyFrame(m_source);
    bool ok = m_source->Open(this, playMode, speed, start);
    if (ok) {
        ok = OnOpened(m_source);
        for (CMediaStreamReceiver* slave : m_slaves)
            slave->OnOpened(m_source);
    }
    if (!ok) {
        // Undoes a partial opening, and closes the second source as well.
        Close();
        return false;
    }
    return true;
}

// The closing hooks run before the source is left and the closed hooks after it, slaves first in
// the one and last in the other. They run even if the source was not open, so overrides must
// accept a close without an open.
void CMediaStreamReceiver::CloseSource(CMediaStreamSource* source, bool touchFlags) {
    if (!source)
        return;
    for (CMediaStreamReceiver* slave : m_slaves)
        slave->OnClosing(source);
    OnClosing(source);
    if (source->IsOpened()) {
        source->RemoveReceiver(this);
        // The last receiver to leave closes the device stream; otherwise it keeps running for
        // those that remain.
        if (source->GetReceivers().empty())
            source->CloseDeviceStream(this);
    }
    // The open flag and the key-frame wait belong to the main source, so closing the second one
    // leaves them alone.
    if (touchFlags) {
        m_open = false;
        m_waitKeyFrame = false;
    }
    OnClosed(source);
    for (CMediaStreamReceiver* slave : m_slaves)
        slave->OnClosed(source);
}

void CMediaStreamReceiver::Close() {
    CloseSource(m_source, true);
    CloseSecondSource();
}

bool CMediaStreamReceiver::OpenSecondSource(float speed) {
    if (!m_secondSource)
        return false;
    if (!CanOpen(m_secondSource))
        return false;
    for (CMediaStreamReceiver* slave : m_slaves)
        slave->CanOpen(m_secondSource);
    bool ok = m_secondSource->Open(this, 0, speed, nullptr);
    if (ok) {
        ok = OnOpened(m_secondSource);
        for (CMediaStreamReceiver* slave : m_slaves)
            slave->OnOpened(m_secondSource);
    }
    if (!ok)
        CloseSecondSource();
    return ok;
}

void CMediaStreamReceiver::CloseSecondSource() {
    CloseSource(m_secondSource, false);
}

// Only a receiver without a source of its own can become a slave. Repeating the same master
// succeeds, while a different one is refused until DetachFromMaster.
bool CMediaStreamReceiver::AttachToMaster(CMediaStreamReceiver* master) {
    if (!master || m_source || master == this)
        return false;
    if (m_master)
        return m_master == master;
    m_master = master;
    m_takesDecoded = false;
    // Runs before AddSlave, so that a SetTakesDecodedPictures(true) made in this hook enters the
    // master's count.
    OnAttachedToMaster(master);
    master->AddSlave(this);
    return true;
}

void CMediaStreamReceiver::DetachFromMaster() {
    if (!m_master)
        return;
    // RemoveSlave reads m_takesDecoded to correct the master's count, so the flag is cleared only
    // afterwards.
    m_master->RemoveSlave(this);
    OnDetachedFromMaster();
    m_master = nullptr;
    m_takesDecoded = false;
}

void CMediaStreamReceiver::AddSlave(CMediaStreamReceiver* slave) {
    if (!slave)
        return;
    int count = -1;
    {
        // The source's lock first, so that a fan-out never sees a half-changed list.
        CMediaStreamSource* source = GetSource();
        std::unique_ptr<kvt::CScopedLock> sourceLock;
        if (source)
            sourceLock = std::make_unique<kvt::CScopedLock>(&source->GetLock());
        // A delivery arrives with the source's lock held and then takes m_lock; the reverse order
        // here could deadlock.
        kvt::CScopedLock lock(&m_lock);
        if (std::find(m_slaves.begin(), m_slaves.end(), slave) != m_slaves.end())
            return;
        m_slaves.push_back(slave);
        // The hook is due only when the first such slave arrives: going from 0 to 1 reports, going
        // from 1 to 2 does not.
        if (slave->m_takesDecoded && ++m_decodedSlaves == 1)
            count = 1;
    }
    if (count >= 0)
        OnDecodedSlaveCountChanged(count);
}

void CMediaStreamReceiver::RemoveSlave(CMediaStreamReceiver* slave) {
    int count = -1;
    {
        CMediaStreamSource* source = GetSource();
        std::unique_ptr<kvt::CScopedLock> sourceLock;
        if (source)
            sourceLock = std::make_unique<kvt::CScopedLock>(&source->GetLock());
        kvt::CScopedLock lock(&m_lock);
        auto it = std::find(m_slaves.begin(), m_slaves.end(), slave);
        if (it == m_slaves.end())
            return;
        m_slaves.erase(it);
        if (slave->m_takesDecoded && --m_decodedSlaves == 0)
            count = 0;
    }
    // Called after the locks taken above are released, so an override does not run under them.
    if (count >= 0)
        OnDecodedSlaveCountChanged(count);
}

void CMediaStreamReceiver::SetSuspended(bool suspended) {
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    OnSuspend(suspended);
    CMediaStreamSource* source = GetSource();
    // Frames skipped while suspended leave a gap, so decoding has to restart at a key frame. The
    // wait is set now to be in place on resuming, when an open live source is asked for a key
    // frame at once.
    if (suspended) {
        m_waitKeyFrame = WaitsForKeyFrame(source);
    } else if (m_open && source && source->GetStreamType() == kStreamLive) {
        source->RequestKeyFrame();
    }
}

void CMediaStreamReceiver::DeliverOne(const void* frame, int length, int key, uint32_t timeLow,
                                      uint32_t timeHigh) {
    if (m_suspended)
        return;
    // Frames with a zero key argument are dropped until a key frame comes, which is itself
    // delivered. The flag is cleared before OnData, so that a refusal by the queue inside it can
    // start the wait again.
    if (m_waitKeyFrame) {
        if (!key)
            return;
        m_waitKeyFrame = false;
    }
    OnData(frame, length, timeLow, timeHigh);
}

void CMediaStreamReceiver::DeliverFrame(const void* frame, int length, int key, uint32_t timeLow,
                                        uint32_t timeHigh) {
    DeliverOne(frame, length, key, timeLow, timeHigh);
    // Slaves are called with m_lock held. Their OnData must not add or remove slaves of this
    // receiver, as that would change the list being walked.
    kvt::CScopedLock lock(&m_lock);
    for (CMediaStreamReceiver* slave : m_slaves) {
        if (slave->m_takesDecoded)
            continue;
        slave->DeliverOne(frame, length, key, timeLow, timeHigh);
    }
}

// The slaves share one copy that the next picture overwrites, so a slave must copy what it wants
// to keep. Empty data skips the slaves but still reaches this receiver.
void CMediaStreamReceiver::DeliverDecodedFrame(const void* data, int length, const void* pictureInfo) {
    {
        kvt::CScopedLock lock(&m_lock);
        if (length > 0 && data) {
            if (m_decodedCopy.size() < size_t(length))
                m_decodedCopy.resize(size_t(length));
            std::memcpy(m_decodedCopy.data(), data, size_t(length));
            for (CMediaStreamReceiver* slave : m_slaves) {
                if (slave->m_takesDecoded)
                    slave->OnDecodedFrame(m_decodedCopy.data(), length, pictureInfo);
            }
        }
    }
    OnDecodedFrame(data, length, pictureInfo);
}

void CMediaStreamReceiver::DispatchSourceEvent(int code, void* data) {
    std::vector<CMediaStreamReceiver*> slaves;
    {
        kvt::CScopedLock lock(&m_lock);
        // Copied so that handlers run without m_lock and can attach or detach slaves while the
        // copy is walked.
        slaves = m_slaves;
    }
    for (CMediaStreamReceiver* slave : slaves)
        slave->OnSourceEvent(code, data);
    OnSourceEvent(code, data);
}

void CMediaStreamReceiver::StartFrameQueue() {
    m_queue.Start();
    m_firstFrame = m_firstAfterStart = true;
    // The counter starts at 1, so a run does not get the 0 that ClearQueueGeneration sets. When a
    // restart moves from 1 to 2, an event still tagged 1 no longer matches in OnQueueEvent.
    m_generation = m_generationCounter++;
}

void CMediaStreamReceiver::StartBatchFrameQueue() {
    m_queue.StartBatched(512, 260, 2);
    m_firstFrame = m_firstAfterStart = true;
    m_generation = m_generationCounter++;
}

bool CMediaStreamReceiver::EnqueueFrame(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) {
    const uint64_t time = (uint64_t(timeHigh) << 32) | timeLow;
    if (!m_queue.Push(length, frame, time)) {
        OnFrameRefused(frame, length);
        return false;
    }
    if (m_firstFrame) {
        CMediaStreamSource* source = GetSource();
        if (!source)
            return true;
        CRawFrameParser parser(source->GetFrameFormat(), length, frame, source->GetStreamType());
        // The flag stays set until a frame parses, so an unreadable start does not announce a
        // format.
        if (parser.Active().GetFrameType() != kFrameNone) {
            if (source->GetFrameFormat() == kFrameFormatDevice) {
                // Starts from the current format, so that fields the parser leaves alone keep
                // their values.
                StreamInfo info = m_streamInfo;
                AudioFormat audio = m_audioFormat;
                parser.Active().GetVideoInfo(&info);
                parser.Active().GetAudioInfo(&audio);
                AdoptFormat(info, audio, source);
            }
            m_firstFrame = false;
            PostEvent(&CMediaStreamReceiver::OnQueueEvent, kQueueFormatKnown, m_generation, nullptr, 0);
        }
    }
    return true;
}

void CMediaStreamReceiver::OnFrameRefused(const void* frame, int length) {
    CMediaStreamSource* source = GetSource();
    // This also rules out a null source, for which WaitsForKeyFrame is false.
    if (m_queue.IsStopped() || m_waitKeyFrame || !WaitsForKeyFrame(source))
        return;
    CRawFrameParser parser(source->GetFrameFormat(), length, frame, source->GetStreamType());
    int videoLength = 0;
    // Losing a frame without video leaves no gap in the pictures, so no wait starts.
    if (!parser.Active().GetVideoData(&videoLength) || videoLength <= 0)
        return;
    m_waitKeyFrame = true;
    if (source->GetStreamType() != kStreamLive)
        return;
    const DWORD now = GetTickCount();
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms, still too soon to ask again.
    if (m_keyFrameAsked && now - m_keyFrameAskedAt < kKeyFrameRequestIntervalMs)
        return;
    m_keyFrameAsked = true;
    m_keyFrameAskedAt = now;
    PostEvent(&CMediaStreamReceiver::OnKeyFrameRequest, 0, 0, nullptr, 0);
}

// Runs later than the refusal, so the source and the open state are looked up afresh.
void CMediaStreamReceiver::OnKeyFrameRequest(int, int, const void*, unsigned) {
    CMediaStreamSource* source = GetSource();
    if (m_open && source && source->GetStreamType() == kStreamLive)
        source->RequestKeyFrame();
}

// The user pointer must have been passed as a CMediaStreamReceiver pointer, since it is cast back
// to exactly that type.
int CMediaStreamReceiver::QueueCallback(const void* data, int length, uint32_t dueLow, uint32_t dueHigh,
                                        void* user) {
    return static_cast<CMediaStreamReceiver*>(user)->ProcessQueuedFrame(data, length, dueLow, dueHigh);
}

int CMediaStreamReceiver::ProcessQueuedFrame(const void* frame, int length, uint32_t dueLow,
                                             uint32_t dueHigh) {
    // Without a source the frame is taken as raw live data and still goes to DecodeQueuedFrame.
    CMediaStreamSource* source = GetSource();
    const int format = source ? source->GetFrameFormat() : kFrameFormatRaw;
    const int type = source ? source->GetStreamType() : kStreamLive;
    CRawFrameParser parser(format, length, frame, type);
    bool formatChanged = false;
    if (parser.Active().GetFrameType() != kFrameNone) {
        // EnqueueFrame handles the format of the first readable frame, so the comparison begins
        // with the one after it.
        if (m_firstAfterStart) {
            m_firstAfterStart = false;
        } else if (format == kFrameFormatDevice) {
            StreamInfo info = m_streamInfo;
            AudioFormat audio = m_audioFormat;
            parser.Active().GetVideoInfo(&info);
            parser.Active().GetAudioInfo(&audio);
            if (CompareFormatRecords(info, m_streamInfo) || CompareFormatRecords(audio, m_audioFormat)) {
                AdoptFormat(info, audio, source);
                // The decoder learns of the change with this same frame through formatChanged,
                // while OnQueuedFormatChanged follows as a posted event.
                PostEvent(&CMediaStreamReceiver::OnQueueEvent, kQueueFormatChanged, m_generation, nullptr, 0);
                formatChanged = true;
            }
        }
    }
    return DecodeQueuedFrame(&parser.Active(), dueLow, dueHigh, formatChanged, nullptr);
}

void CMediaStreamReceiver::OnQueueEvent(int event, int generation, const void*, unsigned) {
    if (generation != m_generation)
        return;
    if (event == kQueueFormatKnown)
        OnQueuedFormatKnown();
    else if (event == kQueueFormatChanged)
        OnQueuedFormatChanged();
}
