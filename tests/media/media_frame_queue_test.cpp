#include "media/streams/media_frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<DWORD> g_clock{0};
DWORD TestClock() {
    return g_clock.load();
}

// What the worker saw, with a gate that holds the worker until the test opens it.
struct Consumer {
    struct Block {
        std::vector<uint8_t> data;
        uint32_t due;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Block> blocks;
    bool gateOpen = true;
    int result = 0;

    static int Callback(const void* data, int length, uint32_t dueLow, uint32_t, void* user) {
        auto* self = static_cast<Consumer*>(user);
        std::unique_lock lock(self->mutex);
        self->changed.wait(lock, [&] { return self->gateOpen; });
        const auto* bytes = static_cast<const uint8_t*>(data);
        self->blocks.push_back({std::vector<uint8_t>(bytes, bytes + length), dueLow});
        self->changed.notify_all();
        return self->result;
    }
    bool WaitForBlocks(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return blocks.size() >= n; });
    }
    void SetGate(bool open) {
        std::lock_guard lock(mutex);
        gateOpen = open;
        changed.notify_all();
    }
};

TEST(MediaFrameQueue, PoolHoldsBlocksUpToHalfAMebibyte) {
    MediaFrameQueue queue;
    queue.Start();
    std::vector<uint8_t> frame(524289, 7);
    ASSERT_TRUE(queue.Push(524288, frame.data(), 0));
    EXPECT_EQ(queue.GetPoolAllocations(), 1);
    EXPECT_EQ(queue.GetHeapAllocations(), 0);
    ASSERT_TRUE(queue.Push(524289, frame.data(), 0));
    EXPECT_EQ(queue.GetHeapAllocations(), 1);
    EXPECT_EQ(queue.GetQueuedBytes(), 524288 + 524289);
    queue.Stop();
}

TEST(MediaFrameQueue, RefusesFramesBeyondSixteenMebibytes) {
    MediaFrameQueue queue;
    queue.Start();
    std::vector<uint8_t> frame(500000, 1);
    int accepted = 0;
    while (queue.Push(int(frame.size()), frame.data(), 0))
        ++accepted;
    // The check is made before each push: the queue passes the limit by less than one frame.
    EXPECT_GT(queue.GetQueuedBytes(), MediaFrameQueue::kByteLimit);
    EXPECT_LE(queue.GetQueuedBytes(), MediaFrameQueue::kByteLimit + int(frame.size()));
    EXPECT_EQ(accepted, MediaFrameQueue::kByteLimit / 500000 + 1);
    EXPECT_EQ(queue.GetPoolAllocations(), MediaFrameQueue::kPoolBlocks);
    EXPECT_GT(queue.GetHeapAllocations(), 0);
    queue.Stop();
    EXPECT_FALSE(queue.Push(10, frame.data(), 0)); // stopped
}

TEST(MediaFrameQueue, DueTimesFollowFrameDistancesFromTheFirstFrame) {
    g_clock = 0xFFFFFFF0u; // the clock wraps in between: due times wrap with it
    MediaFrameQueue queue;
    queue.SetClock(&TestClock);
    queue.Start();
    Consumer consumer;
    const uint8_t byte = 1;
    for (uint64_t t : {5000000ull, 5040000ull, 5080000ull})
        ASSERT_TRUE(queue.Push(1, &byte, t));
    ASSERT_TRUE(queue.StartWorker(&Consumer::Callback, &consumer));
    ASSERT_TRUE(consumer.WaitForBlocks(3));
    EXPECT_EQ(consumer.blocks[0].due, 0xFFFFFFF0u + 100);
    EXPECT_EQ(consumer.blocks[1].due, uint32_t(0xFFFFFFF0u + 140));
    EXPECT_EQ(consumer.blocks[2].due, uint32_t(0xFFFFFFF0u + 180));

    // A new start takes a new base.
    g_clock = 1000;
    queue.Start();
    ASSERT_TRUE(queue.Push(1, &byte, 99000000));
    ASSERT_TRUE(consumer.WaitForBlocks(4));
    EXPECT_EQ(consumer.blocks[3].due, 1100u);
    queue.Stop();
}

TEST(MediaFrameQueue, BatchingPacksSmallFrames) {
    MediaFrameQueue queue;
    queue.StartBatched(512, 260, 2);
    Consumer consumer;
    std::vector<uint8_t> small(160), large(600);
    for (int i = 0; i < 160; ++i)
        small[size_t(i)] = uint8_t(i);
    ASSERT_TRUE(queue.StartWorker(&Consumer::Callback, &consumer));
    ASSERT_TRUE(queue.Push(160, small.data(), 0));
    ASSERT_TRUE(queue.Push(160, small.data(), 0));
    ASSERT_TRUE(consumer.WaitForBlocks(1));
    EXPECT_EQ(consumer.blocks[0].data.size(), 320u);
    EXPECT_EQ(consumer.blocks[0].data[160], 0);
    ASSERT_TRUE(queue.Push(160, small.data(), 0)); // starts a second block, held back
    ASSERT_TRUE(queue.Push(600, large.data(), 0)); // does not fit: flushes the 160, then alone
    ASSERT_TRUE(consumer.WaitForBlocks(3));
    EXPECT_EQ(consumer.blocks[1].data.size(), 160u);
    EXPECT_EQ(consumer.blocks[2].data.size(), 600u);
    queue.Stop();
}

TEST(MediaFrameQueue, CallbackResultOneEndsTheWorkerButPushesGoOn) {
    MediaFrameQueue queue;
    queue.Start();
    Consumer consumer;
    consumer.result = 1;
    const uint8_t byte = 3;
    ASSERT_TRUE(queue.StartWorker(&Consumer::Callback, &consumer));
    ASSERT_TRUE(queue.Push(1, &byte, 0));
    ASSERT_TRUE(consumer.WaitForBlocks(1));
    EXPECT_TRUE(queue.Push(1, &byte, 0));
    EXPECT_TRUE(queue.Push(1, &byte, 0));
    // Resumed with a new worker, the queued frames arrive.
    consumer.result = 0;
    queue.Resume();
    // The ended worker may still be leaving its loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        started = queue.StartWorker(&Consumer::Callback, &consumer);
        if (!started)
            std::this_thread::yield();
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(consumer.WaitForBlocks(3));
    queue.Stop();
}

// The worker sleeps only on an empty list and is woken once per sleep: frames pushed from two threads
// at varying pace, often just as the worker falls asleep, must all arrive, each thread's in order.
TEST(MediaFrameQueue, WorkerWakesForEveryFrameFromConcurrentProducers) {
    MediaFrameQueue queue;
    queue.Start();
    Consumer consumer;
    ASSERT_TRUE(queue.StartWorker(&Consumer::Callback, &consumer));
    constexpr uint32_t kPerProducer = 3000;
    auto produce = [&](uint32_t producer) {
        for (uint32_t i = 0; i < kPerProducer; ++i) {
            const uint32_t tagged = producer << 24 | i;
            ASSERT_TRUE(queue.Push(int(sizeof(tagged)), &tagged, 0));
            if (i % 7 == producer)
                std::this_thread::yield();
        }
    };
    std::thread first(produce, 0u), second(produce, 1u);
    first.join();
    second.join();
    ASSERT_TRUE(consumer.WaitForBlocks(2 * kPerProducer));
    queue.Stop();
    uint32_t next[2] = {0, 0};
    for (const auto& block : consumer.blocks) {
        ASSERT_EQ(block.data.size(), sizeof(uint32_t));
        uint32_t tagged;
        std::memcpy(&tagged, block.data.data(), sizeof(tagged));
        const uint32_t producer = tagged >> 24;
        ASSERT_LT(producer, 2u);
        EXPECT_EQ(tagged & 0xFFFFFF, next[producer]++);
    }
    EXPECT_EQ(next[0], kPerProducer);
    EXPECT_EQ(next[1], kPerProducer);
}

// Wake-ups held back while a frame is fanned out are all sent when the outermost scope ends, also
// to queues beyond those the thread can hold back (those are woken at once).
TEST(MediaFrameQueue, DeferredWakeupsReachEveryWorker) {
    for (int width : {3, 40}) {
        SCOPED_TRACE(width);
        std::vector<std::unique_ptr<MediaFrameQueue>> queues;
        std::vector<std::unique_ptr<Consumer>> consumers;
        for (int i = 0; i < width; ++i) {
            queues.push_back(std::make_unique<MediaFrameQueue>());
            consumers.push_back(std::make_unique<Consumer>());
            queues.back()->Start();
            ASSERT_TRUE(queues.back()->StartWorker(&Consumer::Callback, consumers.back().get()));
        }
        const uint8_t frame[4] = {1, 2, 3, 4};
        {
            MediaFrameQueue::CDeferredWakeups outer;
            {
                MediaFrameQueue::CDeferredWakeups inner;
                for (auto& queue : queues)
                    ASSERT_TRUE(queue->Push(int(sizeof(frame)), frame, 0));
            }
            for (auto& queue : queues)
                ASSERT_TRUE(queue->Push(int(sizeof(frame)), frame, 0));
        }
        for (auto& consumer : consumers)
            EXPECT_TRUE(consumer->WaitForBlocks(2));
        // Later pushes, outside any scope, still wake at once.
        for (auto& queue : queues)
            ASSERT_TRUE(queue->Push(int(sizeof(frame)), frame, 0));
        for (auto& consumer : consumers)
            EXPECT_TRUE(consumer->WaitForBlocks(3));
        for (auto& queue : queues)
            queue->Stop();
    }
}

TEST(MediaFrameQueue, StopJoinsABusyWorkerAndFreesWhatIsLeft) {
    MediaFrameQueue queue;
    EXPECT_FALSE(queue.StartWorker(&Consumer::Callback, nullptr)); // stopped
    queue.Stop();                                                  // nothing to do
    queue.Start();
    Consumer consumer;
    consumer.SetGate(false);
    std::vector<uint8_t> frame(1000, 9);
    ASSERT_TRUE(queue.StartWorker(&Consumer::Callback, &consumer));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(queue.Push(int(frame.size()), frame.data(), 0));
    std::thread opener([&] { consumer.SetGate(true); });
    queue.Stop();
    opener.join();
    EXPECT_TRUE(queue.IsStopped());
    EXPECT_EQ(queue.GetQueuedBytes(), 0);
    EXPECT_LE(consumer.blocks.size(), 5u);
}

} // namespace
