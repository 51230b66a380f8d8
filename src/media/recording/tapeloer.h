#pragma once
// The asynchronous recorder. Producers hand frames in on any thread; each is copied once into a block
// of a private pool and staged until the next key frame, so whole key-frame groups reach the writer
// thread. The writer ends itself when a file must change (day, size, format, a request) or a write
// fails; the owner's thread then closes the file, opens the next and starts the writer again.

#include "app/async_event.h"
#include "app/sync_objects.h"
#include "app/thread.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_format.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>

class CRawFrameParser;

// The listener of a recorder, called on the owner's thread.
class ITapeloEvent {
public:
    // Before the first file of a recording is opened, with the time of its first key frame.
    virtual void OnNewFile(uint64_t time) = 0;
    // The recording stopped or cannot go on; text is the recorder's error text.
    virtual void OnError(const QString& text) = 0;
    // A file is closed: start is the time of its first frame, end that of its last written one. A file
    // whose close failed (a disk without room even for its index) lacks its index and digest: it comes
    // with both times invalid.
    virtual void OnFileClosed(const QString& path, const COleDateTime& start, const COleDateTime& end) = 0;
    virtual void OnRecorderClosed() = 0;

protected:
    ~ITapeloEvent() = default;
};

// Head of every queued block; the frame bytes follow it. A block of length 0 is the end marker. The
// head takes 40 bytes of a block, so frames up to 81,920 bytes fit a pool slot.
struct QueuedFrameBlock {
    uint32_t key;
    uint32_t groupLength; // key block: the bytes of the whole group staged behind it
    uint64_t time;
    uint64_t groupEnd; // key block: the time of the group's latest frame
    uint32_t length;
    uint32_t formatChanged;
    uint64_t reserved;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(QueuedFrameBlock) == 40);

// Fixed slots for the frames of a normal stream; larger frames, or any frame while every slot is in
// use, come from the heap.
class BlockPool {
public:
    static constexpr size_t kSlotCount = 134;
    static constexpr size_t kPayloadSize = 81960;
    static constexpr size_t kSlotSize = kPayloadSize + 8; // with the owner word
    static constexpr size_t kTotalSize = kSlotCount * kSlotSize;

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() { Release(); }

    bool Allocate();
    // Frees the slots; blocks still out must have been given back.
    void Release();
    bool IsAllocated() const { return m_base != nullptr; }
    bool HasFreeSlot() const { return m_freeList != nullptr; }

    // Null when neither a slot nor the heap can give the bytes.
    void* Alloc(size_t size);
    void Free(void* block);

    uint64_t GetPoolAllocations() const { return m_poolAllocations; }
    uint64_t GetHeapAllocations() const { return m_heapAllocations; }

    // Tests: the heap allocator behind blocks that do not fit a slot.
    using HeapAlloc = void* (*)(size_t);
    void SetHeapAllocator(HeapAlloc alloc) { m_heapAlloc = alloc; }

private:
    // Each slot: the owner word (the pool, or 0 for a heap block), then the payload. A free slot keeps
    // the link to the next free one in its payload.
    static constexpr size_t kHeadSize = 8;

    uint8_t* m_base = nullptr;
    uint8_t* m_freeList = nullptr;
    uint64_t m_poolAllocations = 0;
    uint64_t m_heapAllocations = 0;
    HeapAlloc m_heapAlloc = nullptr;
};

class CTapeloer : public CAsyncEventCallerProxy<CTapeloer> {
public:
    // Results of WriteFrame.
    enum { kWritten = 0, kNewFile = 1, kNoFile = 2, kSkipped = 3 };
    // Writer events.
    enum { kEventFirstKeyFrame = 0, kEventSwitchFile = 1, kEventWriteFailed = 2 };

    CTapeloer();
    ~CTapeloer() override;
    CTapeloer(const CTapeloer&) = delete;
    CTapeloer& operator=(const CTapeloer&) = delete;

    virtual uint64_t GetMaxFileSize() { return m_maxFileSize; }
    virtual bool OpenFile(uint64_t time) = 0;
    // False when the file could not be finished properly (the error text says why).
    virtual bool CloseFile() = 0;
    virtual bool IsFileOpen() = 0;
    virtual uint64_t GetFileSize() = 0;
    virtual int GetTargetFrameFormat() = 0;
    virtual int WriteFrame(bool key, bool formatChanged, uint64_t time, const void* frame, int length) = 0;
    // True when the file must know the frame rate: its first file then opens once the first key-frame
    // group is whole.
    virtual bool NeedsFrameRate() { return false; }

    // Owner's thread. No file is opened before the first key frame.
    bool Open(ITapeloFilePath* provider, ITapeloEvent* listener, BOOL splitByDay);
    // Any thread.
    void SendFrame(const CRawFrameParser& frame, uint64_t time);
    // Owner's thread: writes every frame handed in so far, reports the last file and closes.
    void Close();
    // A new file starts at the next key frame; the rest of the current group is dropped.
    void RequestNewFile();

    void SetVideoFormat(const StreamInfo& format);
    void SetAudioFormat(const AudioFormat& format);
    void SetMaxFileSize(uint64_t bytes) { m_maxFileSize = bytes; }

    bool IsOpen() const { return m_open; }
    bool IsAccepting() const {
        return WithLock([this] { return m_accepting; });
    }
    QString GetErrorText() const { return m_errorText; }
    uint64_t GetBytesWritten() const {
        return WithLock([this] { return m_bytesWritten; });
    }
    uint64_t GetPoolAllocations() const {
        return WithLock([this] { return m_pool.GetPoolAllocations(); });
    }
    uint64_t GetHeapAllocations() const {
        return WithLock([this] { return m_pool.GetHeapAllocations(); });
    }
    // Frames that could not be queued, each with the rest of its key-frame group.
    uint64_t GetDroppedFrames() const {
        return WithLock([this] { return m_droppedFrames; });
    }
    // Tests only.
    BlockPool& GetPoolForTest() { return m_pool; }

protected:
    ITapeloFilePath* GetProvider() const { return m_provider; }
    // The formats of the frames the next file starts with.
    StreamInfo GetVideoFormat() const {
        return WithLock([this] { return m_fileVideoFormat; });
    }
    AudioFormat GetAudioFormat() const {
        return WithLock([this] { return m_fileAudioFormat; });
    }
    int GetSourceFrameFormat() const {
        return WithLock([this] { return m_sourceFormat; });
    }
    void SetErrorText(const QString& text) { m_errorText = text; }
    // Writer thread, from WriteFrame: why the recording cannot go on, as the key of its language text
    // and what follows that text. The text itself is taken on the owner's thread, where the language
    // may be switched.
    void SetWriteError(const char* key, const QString& detail = QString());
    // The provider's extension as it was at Open; producers and the writer read it.
    QString GetOpenExtension() const {
        return WithLock([this] { return m_extension; });
    }
    // Frames per second of the first key-frame group, 0 when unknown (or not asked for).
    int GetFirstGroupFrameRate() const {
        return WithLock([this] { return m_frameRate; });
    }

private:
    template <typename F> std::invoke_result_t<F> WithLock(F read) const {
        kvt::CScopedLock lock(&m_lock);
        return read();
    }

    struct BlockHolder {
        QueuedFrameBlock* block;
        bool pooled; // false: the end marker, owned here
    };

    static int WriterThread(void* self);
    int WriterLoop();
    void FlushStaged();
    // Producer side, under the lock, which it gives up while it waits.
    void WaitForFreeSlot(int length);
    // The staged blocks are the first group: its frame rate, and the first-file event due.
    void TakeFirstGroupRate();
    void ReleaseHolder(const BlockHolder& holder);
    // Writer side: the block's formats become those of the file it goes into.
    void TakeBlockFormat(QueuedFrameBlock* block);
    // Writer side, under the lock: ends the run and tells the owner's thread.
    int EndRun(int event);
    void OnPostedWriterEvent(int code, int run, const void*, unsigned);
    void HandleWriterEvent(int code);
    bool OpenFileAndStart(uint64_t time);
    // Closes the open file and reports it; while the recording goes on, the next path is chosen.
    bool CloseFileAndNotify(bool goingOn);
    void FailRecording();
    // Owner's thread, under the lock: the writer's reason in the current language.
    QString WriteErrorText() const;
    // Copies the frame (24-byte device headers made 16-byte) into a new block; null when no memory.
    QueuedFrameBlock* MakeBlock(const CRawFrameParser& frame, uint64_t time, bool key);

    ITapeloEvent* m_listener = nullptr;
    ITapeloFilePath* m_provider = nullptr;
    uint64_t m_maxFileSize = 4294967296ull;
    QString m_defaultExtension = QStringLiteral(".rcd");
    StreamInfo m_videoFormat{0, 0, 0, 0, 2, 1}; // of the last frame handed in
    AudioFormat m_audioFormat{1, 8000, 16, 0, 4, 0};
    // Formats travel with the blocks: each format-changed block has its formats queued here, and the
    // writer moves them into the file formats when it reaches the block.
    std::deque<std::pair<StreamInfo, AudioFormat>> m_formatChanges;
    StreamInfo m_fileVideoFormat{0, 0, 0, 0, 2, 1};
    AudioFormat m_fileAudioFormat{1, 8000, 16, 0, 4, 0};
    bool m_formatChangePending = false;
    bool m_waitingFirstKey = false;
    bool m_accepting = false;
    bool m_open = false;
    bool m_closing = false;
    bool m_switching = false; // between closing one file and opening the next
    bool m_splitByDay = false;
    bool m_dayChanged = false;
    bool m_switchPending = false;
    bool m_dropUntilKey = false;
    bool m_awaitFirstGroup = false;
    int m_frameRate = 0;
    mutable kvt::CCriticalSection m_lock; // everything producers and the writer share
    kvt::CCriticalSection m_ownerLock;    // writer events against Open and Close
    std::deque<BlockHolder> m_staged;
    std::deque<BlockHolder> m_queue;
    QueuedFrameBlock* m_groupHead = nullptr;
    std::unique_ptr<kvt::CEvent> m_wake;
    // How long a producer waits for the writer to free a slot when the pool is used up.
    static constexpr int kSlotWaitMs = 20;
    kvt::CEvent m_slotFreed{true, false};
    int m_slotWaiters = 0;
    bool m_writerRunning = false;
    CThread m_writer;
    int m_priority = 0;
    QString m_errorText;
    // Set by the writer (the key of its language text and what follows it), read by the owner's
    // thread through WriteErrorText.
    const char* m_writeErrorKey = nullptr;
    QString m_writeError;
    QString m_extension;
    uint64_t m_currentTime = 0;
    uint64_t m_firstKeyTime = 0;
    uint64_t m_nextFileTime = 0; // the first frame of the file that follows a switch
    bool m_nextFileNextDay = false;
    uint64_t m_fileStartTime = 0;
    uint64_t m_lastWrittenTime = 0;
    uint64_t m_fileFrames = 0;
    uint64_t m_bytesWritten = 0;
    uint64_t m_droppedFrames = 0;
    int m_sourceFormat = 0;
    int m_targetFormat = 0;
    int m_run = 0;      // events carry the run that posted them
    int m_pending = -1; // the writer event posted and not yet handled
    BlockPool m_pool;
};
