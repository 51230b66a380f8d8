#include "media/recording/tapeloer.h"

#include "media/streams/device_frame_header.h"
#include "media/streams/frame_builder.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t kDayMicroseconds = 86400000000ull;

// The 24-byte device header rewritten as the 16-byte one that version-32 record files store; the
// payload follows as it was.
void ConvertLongHeader(const uint8_t* src, uint32_t video, uint16_t audio, uint8_t* out) {
    DeviceFrameHeader::WriteShortHeader(src, video, audio, out);
    std::memcpy(out + DeviceFrameHeader::kSize16, src + DeviceFrameHeader::kSize24, size_t{video} + audio);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

bool BlockPool::Allocate() {
    if (m_base)
        return true;
    m_base = static_cast<uint8_t*>(std::malloc(kTotalSize));
    if (!m_base)
        return false;
    // Slots linked in address order; each names the pool as its owner.
    const uintptr_t owner = reinterpret_cast<uintptr_t>(this);
    m_freeList = nullptr;
    for (size_t i = kSlotCount; i-- > 0;) {
        uint8_t* slot = m_base + i * kSlotSize;
        std::memcpy(slot, &owner, sizeof owner);
        std::memcpy(slot + kHeadSize, &m_freeList, sizeof m_freeList);
        m_freeList = slot;
    }
    m_poolAllocations = 0;
    m_heapAllocations = 0;
    return true;
}

void BlockPool::Release() {
    std::free(m_base);
    m_base = nullptr;
    m_freeList = nullptr;
}

void* BlockPool::Alloc(size_t size) {
    static_assert(sizeof(uintptr_t) == kHeadSize);
    if (size <= kPayloadSize && m_freeList) {
        uint8_t* slot = m_freeList;
        std::memcpy(&m_freeList, slot + kHeadSize, sizeof m_freeList);
        ++m_poolAllocations;
        return slot + kHeadSize;
    }
    if (size > SIZE_MAX - kHeadSize)
        return nullptr;
    const size_t total = size + kHeadSize;
    auto* block = static_cast<uint8_t*>(m_heapAlloc ? m_heapAlloc(total) : std::malloc(total));
    if (!block)
        return nullptr;
    const uintptr_t owner = 0;
    std::memcpy(block, &owner, sizeof owner);
    ++m_heapAllocations;
    return block + kHeadSize;
}

void BlockPool::Free(void* block) {
    if (!block)
        return;
    uint8_t* head = static_cast<uint8_t*>(block) - kHeadSize;
    uintptr_t owner;
    std::memcpy(&owner, head, sizeof owner);
    if (owner == reinterpret_cast<uintptr_t>(this) && m_base) {
        std::memcpy(head + kHeadSize, &m_freeList, sizeof m_freeList);
        m_freeList = head;
    } else if (owner == 0) {
        std::free(head);
    }
}

// ---------------------------------------------------------------------------------------------------

CTapeloer::CTapeloer() : CAsyncEventCallerProxy<CTapeloer>(this) {
    // Writer events are handled on the thread that builds the recorder.
    Register();
}

CTapeloer::~CTapeloer() {
    // A derived recorder closes in its own destructor, while its file operations still exist.
    m_writer.Join();
    Unregister();
    kvt::CScopedLock lock(&m_lock);
    for (const BlockHolder& h : m_staged)
        ReleaseHolder(h);
    for (const BlockHolder& h : m_queue)
        ReleaseHolder(h);
    m_staged.clear();
    m_queue.clear();
}

bool CTapeloer::Open(ITapeloFilePath* provider, ITapeloEvent* listener, BOOL splitByDay) {
    kvt::CScopedLock owner(&m_ownerLock);
    m_errorText.clear();
    if (m_open || m_closing || !provider)
        return false;
    m_listener = listener;
    m_provider = provider;
    if (provider->GetExtension().isEmpty())
        provider->SetExtension(m_defaultExtension);
    bool allocated;
    {
        // Producers look at the pool's free list under the lock, open or not.
        kvt::CScopedLock lock(&m_lock);
        m_extension = provider->GetExtension();
        allocated = m_pool.Allocate();
    }
    if (!allocated) {
        m_errorText = AppText("ID_string_recorder_out_of_memory");
        return false;
    }
    m_priority = 0;
    m_wake = std::make_unique<kvt::CEvent>(true, false);
    kvt::CScopedLock lock(&m_lock);
    m_splitByDay = splitByDay != 0;
    m_waitingFirstKey = true;
    m_accepting = true;
    m_switchPending = false;
    m_dayChanged = false;
    m_dropUntilKey = false;
    m_awaitFirstGroup = false;
    m_frameRate = 0;
    m_groupHead = nullptr;
    m_bytesWritten = 0;
    m_droppedFrames = 0;
    m_currentTime = 0;
    m_pending = -1;
    m_writeErrorKey = nullptr;
    m_writeError.clear();
    ++m_run;
    m_open = true;
    return true;
}

void CTapeloer::SetWriteError(const char* key, const QString& detail) {
    kvt::CScopedLock lock(&m_lock);
    m_writeErrorKey = key;
    m_writeError = detail;
}

QString CTapeloer::WriteErrorText() const {
    return m_writeErrorKey ? AppText(m_writeErrorKey) + m_writeError : m_writeError;
}

void CTapeloer::SetVideoFormat(const StreamInfo& format) {
    kvt::CScopedLock lock(&m_lock);
    m_videoFormat = format;
    m_fileVideoFormat = format;
}

void CTapeloer::SetAudioFormat(const AudioFormat& format) {
    kvt::CScopedLock lock(&m_lock);
    m_audioFormat = format;
    m_fileAudioFormat = format;
}

void CTapeloer::TakeBlockFormat(QueuedFrameBlock* block) {
    if (!block->formatChanged || m_formatChanges.empty())
        return;
    m_fileVideoFormat = m_formatChanges.front().first;
    m_fileAudioFormat = m_formatChanges.front().second;
    m_formatChanges.pop_front();
}

void CTapeloer::RequestNewFile() {
    kvt::CScopedLock lock(&m_lock);
    if (m_open && !m_switchPending)
        m_switchPending = true;
}

QueuedFrameBlock* CTapeloer::MakeBlock(const CRawFrameParser& frame, uint64_t time, bool key) {
    const auto* src = static_cast<const uint8_t*>(frame.GetFrame());
    const bool longHeader =
        m_sourceFormat == kFrameFormatDevice && m_targetFormat == kFrameFormatDevice &&
        DeviceFrameHeader::HeaderSize(src, size_t(frame.GetLength())) == DeviceFrameHeader::kSize24;
    CFrameBuilder builder(m_targetFormat, frame);
    DeviceFrameHeader::Lengths lengths{};
    int length;
    if (longHeader) {
        // The parser accepted the frame, so its lengths add up.
        DeviceFrameHeader::ReadLengths(src, size_t(frame.GetLength()), DeviceFrameHeader::kSize24, &lengths);
        length = frame.GetLength() - (DeviceFrameHeader::kSize24 - DeviceFrameHeader::kSize16);
    } else {
        length = builder.GetLength();
    }
    if (length <= 0)
        return nullptr;
    auto* block = static_cast<QueuedFrameBlock*>(m_pool.Alloc(sizeof(QueuedFrameBlock) + size_t(length)));
    if (!block) {
        // The rest of the group goes with it: no file gets a group with a hole.
        ++m_droppedFrames;
        m_dropUntilKey = true;
        return nullptr;
    }
    block->key = key ? 1 : 0;
    block->groupLength = 0;
    block->time = time;
    block->groupEnd = 0;
    block->length = uint32_t(length);
    block->formatChanged = 0;
    if (longHeader)
        ConvertLongHeader(src, lengths.video, lengths.audio, block->Data());
    else if (builder.GetData())
        std::memcpy(block->Data(), builder.GetData(), size_t(length));
    else if (!builder.GetBuilder() || !builder.GetBuilder()->Build(block->Data())) {
        m_pool.Free(block);
        return nullptr;
    }
    return block;
}

void CTapeloer::SendFrame(const CRawFrameParser& frame, uint64_t time) {
    kvt::CScopedLock lock(&m_lock);
    // Before anything of this frame is looked at: another producer may go ahead meanwhile.
    WaitForFreeSlot(frame.GetLength());
    if (!m_accepting)
        return;
    IFrameParser& parser = frame.Active();
    const int type = parser.GetFrameType();
    if (type == kFrameNone)
        return;
    m_sourceFormat = frame.GetFrameFormat();
    m_targetFormat = GetTargetFrameFormat();
    m_currentTime = time;
    const bool key = type == kFrameKey;
    if (m_waitingFirstKey) {
        if (!key)
            return;
        m_waitingFirstKey = false;
        if (m_sourceFormat == kFrameFormatDevice) {
            parser.GetVideoInfo(&m_videoFormat);
            parser.GetAudioInfo(&m_audioFormat);
        }
        m_fileVideoFormat = m_videoFormat;
        m_fileAudioFormat = m_audioFormat;
        m_firstKeyTime = time;
        // A clip's frame rate comes from the frame times of its first group, so its file opens once
        // that group is whole.
        if (NeedsFrameRate()) {
            m_awaitFirstGroup = true;
        } else {
            m_pending = kEventFirstKeyFrame;
            PostEvent(&CTapeloer::OnPostedWriterEvent, kEventFirstKeyFrame, m_run, nullptr, 0);
        }
    } else if (m_sourceFormat == kFrameFormatDevice) {
        StreamInfo video = m_videoFormat;
        AudioFormat audio = m_audioFormat;
        if (parser.GetVideoInfo(&video) && CompareFormatRecords(video, m_videoFormat) != 0) {
            m_videoFormat = video;
            m_formatChangePending = true;
        }
        if (parser.GetAudioInfo(&audio) && CompareFormatRecords(audio, m_audioFormat) != 0) {
            m_audioFormat = audio;
            m_formatChangePending = true;
        }
    }
    if (key) {
        if (m_awaitFirstGroup && !m_staged.empty()) {
            TakeFirstGroupRate();
            PostEvent(&CTapeloer::OnPostedWriterEvent, kEventFirstKeyFrame, m_run, nullptr, 0);
        }
        // Whole groups reach the writer, each headed by its key block with its final length and end.
        FlushStaged();
        m_groupHead = nullptr;
        m_dropUntilKey = false;
    } else if (m_dropUntilKey) {
        ++m_droppedFrames;
        return;
    }
    QueuedFrameBlock* block = MakeBlock(frame, time, key);
    if (!block)
        return;
    // A change seen on a frame that was dropped goes with the next block queued.
    if (m_formatChangePending) {
        block->formatChanged = 1;
        m_formatChanges.emplace_back(m_videoFormat, m_audioFormat);
        m_formatChangePending = false;
    }
    if (key)
        m_groupHead = block;
    if (m_groupHead) {
        m_groupHead->groupLength += block->length;
        m_groupHead->groupEnd = time;
    }
    m_staged.push_back({block, true});
}

void CTapeloer::WaitForFreeSlot(int length) {
    // A writer that keeps up leaves slots free. One that falls behind a whole pool gets a short while
    // to free one, so a producer faster than the disk does not pile its frames up on the heap, where
    // each costs fresh pages and reaches the writer long out of the cache. The bound keeps a stalled
    // disk from holding up the producer's thread beyond it; the heap takes the frame then.
    if (m_pool.HasFreeSlot() ||
        sizeof(QueuedFrameBlock) + size_t(std::max(length, 0)) > BlockPool::kPayloadSize)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlotWaitMs);
    // A writer about to start on the owner's thread (first file, next file) counts as running.
    auto writerComing = [this] {
        return m_writerRunning || m_pending == kEventFirstKeyFrame || m_pending == kEventSwitchFile;
    };
    while (!m_pool.HasFreeSlot() && m_accepting && writerComing() && !m_queue.empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        m_slotFreed.ResetEvent();
        ++m_slotWaiters;
        m_lock.Unlock();
        m_slotFreed.Lock(DWORD(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
        m_lock.Lock();
        --m_slotWaiters;
    }
}

void CTapeloer::TakeFirstGroupRate() {
    size_t frames = 0;
    for (const BlockHolder& h : m_staged)
        frames += h.block->length != 0;
    const uint64_t span = frames > 1 ? m_staged[frames - 1].block->time - m_staged.front().block->time : 0;
    m_frameRate =
        span > 0 ? int(std::clamp<uint64_t>(((frames - 1) * 1000000 + span / 2) / span, 1, 1000)) : 0;
    m_awaitFirstGroup = false;
    m_pending = kEventFirstKeyFrame;
}

void CTapeloer::FlushStaged() {
    const bool wasEmpty = m_queue.empty();
    while (!m_staged.empty()) {
        m_queue.push_back(m_staged.front());
        m_staged.pop_front();
    }
    if (wasEmpty && !m_queue.empty() && m_wake)
        m_wake->SetEvent();
}

void CTapeloer::ReleaseHolder(const BlockHolder& holder) {
    if (holder.pooled) {
        m_pool.Free(holder.block);
        if (m_slotWaiters > 0 && m_pool.HasFreeSlot())
            m_slotFreed.SetEvent();
    } else {
        delete holder.block;
    }
}

int CTapeloer::WriterThread(void* self) {
    auto* recorder = static_cast<CTapeloer*>(self);
    const int result = recorder->WriterLoop();
    kvt::CScopedLock lock(&recorder->m_lock);
    recorder->m_writerRunning = false;
    recorder->m_slotFreed.SetEvent(); // a producer waiting for a slot waits no longer
    return result;
}

int CTapeloer::EndRun(int event) {
    m_pending = event;
    PostEvent(&CTapeloer::OnPostedWriterEvent, event, m_run, nullptr, 0);
    return event;
}

int CTapeloer::WriterLoop() {
    uint64_t dayReference;
    {
        kvt::CScopedLock lock(&m_lock);
        dayReference = m_fileStartTime;
    }
    for (;;) {
        if (!m_wake->Lock())
            return -1;
        kvt::CScopedLock lock(&m_lock);
        if (m_queue.empty()) {
            m_wake->ResetEvent();
            continue;
        }
        const BlockHolder holder = m_queue.front();
        QueuedFrameBlock* block = holder.block;
        if (block->length == 0)
            return -1; // the end marker stays queued
        m_currentTime = block->time;
        // A file that holds no frame yet takes the next group whatever its size or day; otherwise a
        // group larger than a file would switch files for ever.
        const bool fileEmpty = m_fileFrames == 0;
        if (block->key) {
            if (m_splitByDay) {
                if (m_dayChanged || fileEmpty) {
                    dayReference = block->groupEnd;
                    m_dayChanged = false;
                } else if (block->groupEnd / kDayMicroseconds != dayReference / kDayMicroseconds) {
                    m_dayChanged = true;
                    m_switchPending = true;
                }
            }
            if (fileEmpty) {
                m_switchPending = false; // the fresh file is the new file asked for
            } else if (m_switchPending || GetFileSize() + block->groupLength > GetMaxFileSize()) {
                // The next file is named for this group's key frame; after a day change it lies in the
                // folder of the day the group ends on.
                m_nextFileTime = block->time;
                m_nextFileNextDay =
                    m_dayChanged && block->time / kDayMicroseconds != block->groupEnd / kDayMicroseconds;
                return EndRun(kEventSwitchFile);
            }
        } else if (m_switchPending) {
            TakeBlockFormat(block);
            ReleaseHolder(holder);
            m_queue.pop_front();
            if (m_queue.empty())
                m_wake->ResetEvent();
            continue;
        }
        const bool formatChanged = block->formatChanged != 0;
        TakeBlockFormat(block);
        block->formatChanged = 0;
        // The write goes without the lock, so producers queue on meanwhile. The block stays at the
        // front of the queue, which only this thread takes from; the file is this thread's until the
        // run ends.
        m_lock.Unlock();
        const int r = WriteFrame(block->key != 0, formatChanged && !fileEmpty, block->time, block->Data(),
                                 int(block->length));
        m_lock.Lock();
        if (r == kNoFile)
            return EndRun(kEventWriteFailed);
        if (r == kNewFile) {
            if (fileEmpty) {
                m_writeErrorKey = "ID_string_record_frame_too_large";
                m_writeError.clear();
                return EndRun(kEventWriteFailed);
            }
            m_nextFileTime = block->time;
            m_nextFileNextDay = false;
            return EndRun(kEventSwitchFile);
        }
        if (r == kWritten) {
            m_lastWrittenTime = block->time;
            m_bytesWritten += block->length;
            ++m_fileFrames;
        }
        ReleaseHolder(holder);
        m_queue.pop_front();
        if (m_queue.empty())
            m_wake->ResetEvent();
    }
}

void CTapeloer::OnPostedWriterEvent(int code, int run, const void*, unsigned) {
    kvt::CScopedLock owner(&m_ownerLock);
    // A late event of a closed recorder, or of an earlier run, changes nothing.
    if (!m_open || m_closing || run != m_run)
        return;
    {
        kvt::CScopedLock lock(&m_lock);
        if (m_pending != code)
            return;
        m_pending = -1;
    }
    HandleWriterEvent(code);
}

void CTapeloer::HandleWriterEvent(int code) {
    switch (code) {
    case kEventFirstKeyFrame:
        if (m_listener)
            m_listener->OnNewFile(m_firstKeyTime);
        if (!m_open)
            break; // the listener closed the recorder
        m_errorText.clear();
        if (!OpenFileAndStart(m_firstKeyTime))
            FailRecording();
        break;
    case kEventSwitchFile: {
        m_writer.Join();
        {
            kvt::CScopedLock lock(&m_lock);
            m_switchPending = false;
        }
        m_errorText.clear();
        // A listener that closes the recorder while it hears of the file finishes the switch in Close.
        m_switching = true;
        const bool closed = CloseFileAndNotify(true);
        m_switching = false;
        if (!m_open)
            break;
        if (!closed || !OpenFileAndStart(m_nextFileTime))
            FailRecording();
        break;
    }
    case kEventWriteFailed: {
        {
            kvt::CScopedLock lock(&m_lock);
            m_accepting = false;
        }
        m_writer.Join();
        {
            kvt::CScopedLock lock(&m_lock);
            m_errorText = WriteErrorText();
        }
        const QString error = m_errorText;
        CloseFileAndNotify(false);
        if (m_listener)
            m_listener->OnError(error);
        break;
    }
    default:
        break;
    }
}

void CTapeloer::FailRecording() {
    {
        kvt::CScopedLock lock(&m_lock);
        m_accepting = false;
    }
    if (m_listener)
        m_listener->OnError(m_errorText);
}

bool CTapeloer::OpenFileAndStart(uint64_t time) {
    if (!OpenFile(time)) {
        const QString error = m_errorText;
        CloseFile();
        m_errorText = error;
        return false;
    }
    {
        kvt::CScopedLock lock(&m_lock);
        m_fileStartTime = time;
        m_lastWrittenTime = time;
        m_fileFrames = 0;
    }
    m_writer.Join();
    {
        kvt::CScopedLock lock(&m_lock);
        m_writerRunning = true;
    }
    if (!m_writer.Start(m_priority, &CTapeloer::WriterThread, this)) {
        kvt::CScopedLock lock(&m_lock);
        m_writerRunning = false;
        m_errorText = AppText("ID_string_record_writer_not_started");
        CloseFile();
        return false;
    }
    return true;
}

bool CTapeloer::CloseFileAndNotify(bool goingOn) {
    if (!IsFileOpen())
        return true;
    const bool closed = CloseFile();
    QString path;
    m_provider->GetCurrentPath(&path);
    uint64_t start, end;
    {
        kvt::CScopedLock lock(&m_lock);
        start = m_fileStartTime;
        end = m_lastWrittenTime;
    }
    // The next path is chosen before the listener hears of the file, so a listener that closes the
    // recorder meanwhile still gets the rest of the frames into the next file.
    if (goingOn && closed && m_open)
        m_provider->MakeNextPath(MicrosecondsToOleDateTime(m_nextFileTime), m_nextFileNextDay);
    // An unfinished file must not be taken for a finished one: without times its owner leaves it
    // under its recording name for the repair.
    COleDateTime startTime, endTime;
    if (closed) {
        startTime = MicrosecondsToOleDateTime(start);
        endTime = MicrosecondsToOleDateTime(end);
    } else {
        startTime.SetStatus(COleDateTime::invalid);
        endTime.SetStatus(COleDateTime::invalid);
    }
    if (m_listener)
        m_listener->OnFileClosed(path, startTime, endTime);
    return closed;
}

void CTapeloer::Close() {
    kvt::CScopedLock owner(&m_ownerLock);
    if (!m_open || m_closing)
        return;
    m_closing = true;
    {
        kvt::CScopedLock lock(&m_lock);
        m_accepting = false;
        m_slotFreed.SetEvent();
        if (m_switching)
            m_pending = kEventSwitchFile; // called from the listener in the middle of a switch
        if (m_awaitFirstGroup)
            TakeFirstGroupRate(); // the group Close ends is the first and only one
        auto* marker = new QueuedFrameBlock{};
        m_staged.push_back({marker, false});
        FlushStaged();
    }
    // Every frame handed in before Close is written, whichever thread is busy: what a pending writer
    // event would have done on the owner's thread happens here.
    bool failed = false;
    for (;;) {
        m_writer.Join();
        int pending;
        {
            kvt::CScopedLock lock(&m_lock);
            pending = m_pending;
            m_pending = -1;
        }
        if (pending == kEventFirstKeyFrame) {
            if (m_listener)
                m_listener->OnNewFile(m_firstKeyTime);
            if (OpenFileAndStart(m_firstKeyTime))
                continue;
            failed = true;
        } else if (pending == kEventSwitchFile) {
            {
                kvt::CScopedLock lock(&m_lock);
                m_switchPending = false;
            }
            if (CloseFileAndNotify(true) && OpenFileAndStart(m_nextFileTime))
                continue;
            failed = true;
        } else if (pending == kEventWriteFailed) {
            kvt::CScopedLock lock(&m_lock);
            m_errorText = WriteErrorText();
            failed = true;
        }
        break;
    }
    QString error = m_errorText;
    {
        kvt::CScopedLock lock(&m_lock);
        m_open = false;
        ++m_run;
        for (const BlockHolder& h : m_staged)
            ReleaseHolder(h);
        for (const BlockHolder& h : m_queue)
            ReleaseHolder(h);
        m_staged.clear();
        m_queue.clear();
        m_formatChanges.clear();
        m_formatChangePending = false;
        m_groupHead = nullptr;
        m_pool.Release();
    }
    m_wake.reset();
    if (!CloseFileAndNotify(false) && !failed) {
        failed = true;
        error = m_errorText;
    }
    m_errorText.clear();
    if (failed && m_listener)
        m_listener->OnError(error);
    if (m_listener)
        m_listener->OnRecorderClosed();
    m_closing = false;
}
