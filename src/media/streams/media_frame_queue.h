#pragma once

#include "app/thread.h"
#include "platform/win/types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// Hands frames from the delivering thread to a consumer thread of its own. Producers copy each frame
// into a block from a preallocated pool (or the heap) and append it; the worker takes blocks in order
// and passes each to the callback. Memory is bounded; small audio frames can be packed into one
// block; unbatched blocks carry a due time on the millisecond clock.
class MediaFrameQueue {
public:
    // Result 0 or 2 goes on, anything else ends the worker (1 also clears the running flag).
    using Callback = int (*)(const void* data, int length, uint32_t dueLow, uint32_t dueHigh, void* user);
    using PreJoin = void (*)(void* arg);
    using Clock = DWORD (*)();

    static constexpr int kByteLimit = 16 * 1024 * 1024;
    static constexpr int kPoolBlocks = 30;
    static constexpr int kPoolBlockPayload = 524288;
    static constexpr uint32_t kNoFrameLimit = 0xFFFFFFFFu;
    static constexpr DWORD kDueLead = 100;

    // While one lives on a thread, the wake-ups that pushes on that thread owe sleeping workers wait
    // until the outermost one ends. A source fanning one frame out to many queues thus copies it into
    // all of them back to back, and no woken worker competes with the copies that follow its own.
    // The queues pushed meanwhile must outlive it.
    class CDeferredWakeups {
    public:
        CDeferredWakeups();
        ~CDeferredWakeups();
        CDeferredWakeups(const CDeferredWakeups&) = delete;
        CDeferredWakeups& operator=(const CDeferredWakeups&) = delete;
    };

    MediaFrameQueue();
    ~MediaFrameQueue();
    MediaFrameQueue(const MediaFrameQueue&) = delete;
    MediaFrameQueue& operator=(const MediaFrameQueue&) = delete;

    void Start();
    void StartBatched(int blockSize, int flushBytes, unsigned frameLimit);
    bool Push(int length, const void* frame, uint64_t time);
    bool StartWorker(Callback callback, void* user);
    void Stop(PreJoin preJoin = nullptr, void* arg = nullptr);
    void Resume();
    // Ends the worker and waits for it; the queue keeps its frames for the next worker.
    void StopWorker();

    bool IsStopped() const { return m_stopped; }
    int GetQueuedBytes() const { return m_queuedBytes; }
    // Blocks taken from the pool and from the heap since the last start.
    int GetPoolAllocations() const { return m_poolAllocations; }
    int GetHeapAllocations() const { return m_heapAllocations; }
    // The millisecond clock of the due times; tests drive it.
    void SetClock(Clock clock) { m_clock = clock; }

private:
    struct Block;

    Block* AllocBlock(int capacity);
    void FreeBlock(Block* block);
    // True when the worker sleeps and must be woken once the lock is released.
    bool AppendBlock(Block* block);
    bool PushLocked(int length, const void* frame, uint64_t time, bool* wake);
    void WakeWorker();
    void AllocPool();
    void FreePool();
    int WorkerStep(Block** consumed);
    static int WorkerMain(void* self);

    int m_batchBlockSize = 0;
    int m_batchFlushBytes = 0;
    bool m_batching = false;
    int m_byteLimit = kByteLimit;
    int m_queuedBytes = 0;
    uint32_t m_batchFrameLimit = kNoFrameLimit;
    std::deque<Block*> m_blocks;
    Block* m_batchBlock = nullptr;

    std::unique_ptr<unsigned char[]> m_pool;
    Block* m_freeList = nullptr;
    uint32_t m_poolTag = 0;
    int m_poolAllocations = 0;
    int m_heapAllocations = 0;

    // Blocks waiting in the list stand for the data event; m_stopSignal is the stop event. The
    // worker is woken only when it sleeps, so a busy consumer costs its producer no wake-up.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopSignal = false;
    bool m_workerWaiting = false;
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_exit{true};
    std::atomic<bool> m_running{true};
    CThread m_thread;

    Clock m_clock;
    DWORD m_dueBase = 0;
    uint64_t m_firstTime = 0;
    uint64_t m_lastTime = 0;
};
