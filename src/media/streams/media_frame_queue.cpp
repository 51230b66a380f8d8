/*
 * Moves frames from producer threads to one worker thread through a list of blocks guarded by
 * m_lock. Push copies the frame into a block and wakes the worker if it sleeps; WorkerStep pops
 * the front block and runs the callback without the lock. Start or StartBatched must come before
 * Push and StartWorker, which refuse a stopped queue. Stop joins the worker first and then drops
 * the remaining blocks and the pool, while StopWorker leaves them for a later worker.
 */
#include "media/streams/media_frame_queue.h"

#include "platform/win/clock.h"

#include <array>
#include <atomic>
#include <cstring>
#include <new>

// The header lies directly in front of its payload in one allocation, so Data() is the address
// just past it and both are released together.
struct MediaFrameQueue::Block {
    uint32_t tag; // the pool's tag, 0 for a heap block
    Block* nextFree;
    // The size asked for, not the room of a pool block: a 1,000-byte frame in a 524,288-byte pool
    // block counts as 1,000.
    uint32_t capacity;
    uint32_t used;
    uint32_t dueLow;
    uint32_t dueHigh; // always 0
    uint32_t frameCount;

    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {
std::atomic<uint32_t> g_nextPoolTag{1};

// The wake-ups held back on this thread. A fan-out wider than the list wakes the rest at once.
struct DeferredWakeups {
    int depth = 0;
    int count = 0;
    std::array<std::condition_variable*, 32> pending;
};
// One list per thread, so it needs no lock.
thread_local DeferredWakeups t_deferred;
} // namespace

MediaFrameQueue::CDeferredWakeups::CDeferredWakeups() {
    ++t_deferred.depth;
}

MediaFrameQueue::CDeferredWakeups::~CDeferredWakeups() {
    // Scopes nest: an inner one only lowers the depth, and the outermost sends what was collected.
    if (--t_deferred.depth > 0)
        return;
    for (int i = 0; i < t_deferred.count; ++i)
        t_deferred.pending[size_t(i)]->notify_one();
    t_deferred.count = 0;
}

MediaFrameQueue::MediaFrameQueue() : m_clock(&timeGetTime) {}

MediaFrameQueue::~MediaFrameQueue() {
    Stop();
}

void MediaFrameQueue::AllocPool() {
    if (m_pool)
        return;
    const size_t blockBytes = sizeof(Block) + kPoolBlockPayload;
    m_pool.reset(new (std::nothrow) unsigned char[blockBytes * kPoolBlocks]);
    if (!m_pool)
        return; // every block then comes from the heap
    // The high bit keeps the tag from ever being 0, the value that marks heap blocks.
    m_poolTag = g_nextPoolTag.fetch_add(1) | 0x80000000u;
    m_freeList = nullptr;
    // Linked from last to first, so the list hands out the block at the lowest address first.
    for (int i = kPoolBlocks - 1; i >= 0; --i) {
        Block* block = reinterpret_cast<Block*>(m_pool.get() + size_t(i) * blockBytes);
        block->tag = m_poolTag;
        block->nextFree = m_freeList;
        m_freeList = block;
    }
}

void MediaFrameQueue::FreePool() {
    m_pool.reset();
    m_freeList = nullptr;
    m_poolTag = 0;
    m_poolAllocations = 0;
    m_heapAllocations = 0;
}

MediaFrameQueue::Block* MediaFrameQueue::AllocBlock(int capacity) {
    if (capacity < 0)
        return nullptr;
    Block* block = nullptr;
    // Oversized frames go to the heap, and so do small ones while all pool blocks are in use.
    if (capacity <= kPoolBlockPayload && m_freeList) {
        block = m_freeList;
        m_freeList = block->nextFree;
        ++m_poolAllocations;
    } else {
        void* memory = ::operator new(sizeof(Block) + size_t(capacity), std::nothrow);
        if (!memory)
            return nullptr;
        block = static_cast<Block*>(memory);
        block->tag = 0;
        ++m_heapAllocations;
    }
    block->nextFree = nullptr;
    block->capacity = uint32_t(capacity);
    block->used = 0;
    block->dueLow = 0;
    block->dueHigh = 0;
    block->frameCount = 0;
    // Charged here and given back in FreeBlock by the same capacity, so the callback's current
    // block still counts towards the byte limit.
    m_queuedBytes += capacity;
    return block;
}

void MediaFrameQueue::FreeBlock(Block* block) {
    if (!block)
        return;
    m_queuedBytes -= int(block->capacity);
    if (block->tag != 0 && block->tag == m_poolTag) {
        block->nextFree = m_freeList;
        m_freeList = block;
    } else {
        ::operator delete(block);
    }
}

// Called under the lock. The producer that finds the worker asleep clears the flag, so that one
// wake-up is sent however many frames arrive before the worker runs.
bool MediaFrameQueue::AppendBlock(Block* block) {
    m_blocks.push_back(block);
    if (!m_workerWaiting)
        return false;
    m_workerWaiting = false;
    return true;
}

void MediaFrameQueue::Start() {
    std::lock_guard lock(m_lock);
    if (m_stopped) {
        AllocPool();
        m_byteLimit = kByteLimit;
        m_batchFrameLimit = kNoFrameLimit;
        m_queuedBytes = 0;
        m_batching = false;
        m_batchBlockSize = m_batchFlushBytes = 0;
        m_stopSignal = false;
        m_running = true;
        m_stopped = false;
    }
    // Zero means unset: the next unbatched frame fixes a new base, even if the queue was already
    // running.
    m_dueBase = 0;
}

void MediaFrameQueue::StartBatched(int blockSize, int flushBytes, unsigned frameLimit) {
    std::lock_guard lock(m_lock);
    if (!m_stopped)
        return;
    AllocPool();
    m_batchFrameLimit = frameLimit;
    m_byteLimit = kByteLimit;
    m_queuedBytes = 0;
    // A block smaller than the flush threshold could not reach it, so 4096 with a threshold of
    // 8192 falls back to one block per frame.
    m_batching = blockSize > 0 && flushBytes > 0 && blockSize >= flushBytes;
    m_batchBlockSize = m_batching ? blockSize : 0;
    m_batchFlushBytes = m_batching ? flushBytes : 0;
    m_stopSignal = false;
    m_running = true;
    m_stopped = false;
}

bool MediaFrameQueue::Push(int length, const void* frame, uint64_t time) {
    // An empty frame may come with a null pointer; unbatched, it still reaches the callback as a
    // block of length 0.
    if (length < 0 || (length > 0 && !frame))
        return false;
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        if (!PushLocked(length, frame, time, &wake))
            return false;
    }
    if (wake)
        WakeWorker();
    return true;
}

// Outside the lock, so that the woken worker does not at once block on it.
void MediaFrameQueue::WakeWorker() {
    if (t_deferred.depth > 0 && t_deferred.count < int(t_deferred.pending.size()))
        t_deferred.pending[size_t(t_deferred.count++)] = &m_wake;
    else
        m_wake.notify_one();
}

bool MediaFrameQueue::PushLocked(int length, const void* frame, uint64_t time, bool* wake) {
    // Checked before the frame is added, so the queue may pass the limit by one block.
    if (m_stopped || m_queuedBytes > m_byteLimit)
        return false;

    if (m_batching) {
        // A frame is never split: with 4,000 of 4,096 bytes used, a 200-byte frame sends the open
        // block off and begins another.
        if (m_batchBlock && m_batchBlock->capacity - m_batchBlock->used < uint32_t(length)) {
            *wake |= AppendBlock(m_batchBlock);
            m_batchBlock = nullptr;
        }
        if (!m_batchBlock) {
            // A frame larger than the batch size gets a block of exactly its own length.
            m_batchBlock = AllocBlock(length > m_batchBlockSize ? length : m_batchBlockSize);
            if (!m_batchBlock)
                return false;
        }
        if (length > 0)
            std::memcpy(m_batchBlock->Data() + m_batchBlock->used, frame, size_t(length));
        m_batchBlock->used += uint32_t(length);
        m_batchBlock->frameCount += 1;
        // Until a threshold is met the block stays out of m_blocks, where the worker cannot see
        // it; no timer flushes it.
        if (m_batchBlock->used >= uint32_t(m_batchFlushBytes) ||
            m_batchBlock->frameCount >= m_batchFrameLimit) {
            *wake |= AppendBlock(m_batchBlock);
            m_batchBlock = nullptr;
        }
        return true;
    }

    Block* block = AllocBlock(length);
    if (!block)
        return false;
    if (length > 0)
        std::memcpy(block->Data(), frame, size_t(length));
    block->used = uint32_t(length);
    block->frameCount = 1;
    // The first frame ties its stream time to the clock's present value; later due times are
    // offsets from that pair.
    if (m_dueBase == 0) {
        m_dueBase = m_clock();
        m_firstTime = m_lastTime = time;
    }
    // Stream time is in microseconds, the clock in milliseconds. With a first frame at 5,000,000,
    // a base of 20,000 and this frame at 5,040,000, the result is 5,040 - 5,000 + 20,000 + 100 =
    // 20,140. Unsigned arithmetic lets the value wrap at 32 bits as the clock does.
    block->dueLow = uint32_t(time / 1000) - uint32_t(m_firstTime / 1000) + m_dueBase + kDueLead;
    block->dueHigh = 0;
    m_lastTime = time;
    *wake |= AppendBlock(block);
    return true;
}

bool MediaFrameQueue::StartWorker(Callback callback, void* user) {
    if (m_stopped)
        return false;
    // Cleared before the thread starts, because WorkerMain loops only while it is false.
    m_exit = false;
    {
        std::lock_guard lock(m_lock);
        m_stopSignal = false;
    }
    m_callback = callback;
    m_user = user;
    m_running = true;
    return m_thread.Start(0, &MediaFrameQueue::WorkerMain, this);
}

int MediaFrameQueue::WorkerMain(void* self) {
    auto* queue = static_cast<MediaFrameQueue*>(self);
    Block* consumed = nullptr;
    while (!queue->m_exit) {
        const int result = queue->WorkerStep(&consumed);
        if (result != 0 && result != 2)
            break;
    }
    // No further WorkerStep will release the last block, so it is returned here.
    if (consumed) {
        std::lock_guard lock(queue->m_lock);
        queue->FreeBlock(consumed);
    }
    return 0;
}

// The block the callback had last is freed under the same lock that takes the next one.
int MediaFrameQueue::WorkerStep(Block** consumed) {
    Block* block = nullptr;
    {
        std::unique_lock lock(m_lock);
        FreeBlock(*consumed);
        *consumed = nullptr;
        // The condition is tested again after each wake-up, since a condition variable may also
        // wake without a notify.
        while (m_blocks.empty() && !m_stopSignal) {
            m_workerWaiting = true;
            m_wake.wait(lock);
        }
        m_workerWaiting = false;
        // Waiting data wins over the stop signal, as the data event did over the stop event.
        if (m_blocks.empty()) {
            m_running = false;
            return 1;
        }
        // This and the next check return before the pop, so the waiting blocks stay in the list.
        if (!m_running)
            return 4;
        if (m_stopped)
            return 1;
        block = m_blocks.front();
        m_blocks.pop_front();
    }
    // Runs unlocked so that producers can go on appending. The data is valid only during the call,
    // as the next step recycles the block.
    const int result = m_callback(block->Data(), int(block->used), block->dueLow, block->dueHigh, m_user);
    *consumed = block;
    if (result == 1)
        m_running = false;
    return result;
}

void MediaFrameQueue::Stop(PreJoin preJoin, void* arg) {
    {
        std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        // Both flags change under the lock, so a worker about to sleep either sees the signal or
        // is already waiting when the notify comes.
        m_stopped = true;
        m_stopSignal = true;
    }
    m_wake.notify_all();
    // Called without the lock and before the join, so it can release a callback that is blocked on
    // something else.
    if (preJoin)
        preJoin(arg);
    // m_exit is already true when no worker was started or StopWorker has joined it.
    if (!m_exit) {
        m_exit = true;
        m_thread.Join();
    }
    std::lock_guard lock(m_lock);
    for (Block* block : m_blocks)
        FreeBlock(block);
    m_blocks.clear();
    FreeBlock(m_batchBlock);
    m_batchBlock = nullptr;
    m_stopSignal = false;
    m_workerWaiting = false;
    // Must follow the FreeBlock calls: they write into pool memory and recognise pool blocks by
    // m_poolTag, which this resets.
    FreePool();
}

void MediaFrameQueue::StopWorker() {
    if (m_exit)
        return;
    // Ends the loop after the current callback even if blocks are waiting; the signal below is for
    // a worker asleep on an empty list.
    m_exit = true;
    {
        std::lock_guard lock(m_lock);
        m_stopSignal = true;
    }
    m_wake.notify_all();
    m_thread.Join();
    std::lock_guard lock(m_lock);
    // On a queue that is not stopped this clears the signal, so the next worker can sleep again.
    m_stopSignal = m_stopped;
    m_workerWaiting = false;
}

// Only sets the flag; a worker that has already ended needs StartWorker.
void MediaFrameQueue::Resume() {
    if (m_stopped) {
        m_running = true;
        return;
    }
    std::lock_guard lock(m_lock);
    m_running = true;
}
