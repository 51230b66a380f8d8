/*
 * Runs the capture and render streams against an in-memory device instead of sound hardware. The
 * tests feed input to one shared MemoryDevice, read back what was rendered, and switch on stalls
 * or failures. Captured data reaches the test's callback on the stream's own thread, so results
 * are awaited through conditions with a time limit. Since the device keeps its state between
 * calls, the fixture resets it before and after a test.
 */
#include "platform/audiodev/capture_stream.h"
#include "platform/audiodev/memory_device.h"
#include "platform/audiodev/render_stream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audiodev::CCaptureStream;
using audiodev::CRenderStream;
using audiodev::MemoryDevice;
using audiodev::PcmFormat;

class MemoryDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { MemoryDevice().Reset(); }
    void TearDown() override { MemoryDevice().Reset(); }
};

struct Collector {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<std::thread::id> threads;

    void Add(const uint8_t* data, size_t bytes) {
        std::lock_guard lock(mutex);
        buffers.emplace_back(data, data + bytes);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
    // The count is the total since the collector was made, not the number of new buffers, so a
    // restarted stream waits for 3 after the first 2.
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return buffers.size() >= count; });
    }
};

TEST_F(MemoryDeviceTest, CaptureDeliversEachFedBufferOnTheStreamThread) {
    CCaptureStream stream(MemoryDevice());
    ASSERT_EQ(stream.Open("memory:0", PcmFormat{1, 8000, 16}, 8000), audiodev::kOk);
    EXPECT_EQ(MemoryDevice().LastCapture().bufferBytes, 8000u);
    Collector collector;
    ASSERT_EQ(stream.Start([&](const uint8_t* d, size_t n) { collector.Add(d, n); }), audiodev::kOk);
    const uint8_t first[] = {1, 2, 3, 4};
    const uint8_t second[] = {5, 6};
    // Blocks of 4 and 2 bytes arrive as they were fed; the stream does not gather them up to the
    // 8000 bytes asked for.
    ASSERT_TRUE(MemoryDevice().FeedCapture(first, sizeof first));
    ASSERT_TRUE(MemoryDevice().FeedCapture(second, sizeof second));
    ASSERT_TRUE(collector.WaitFor(2));
    // Stop comes first because the buffers are then read without the lock.
    stream.Stop();
    EXPECT_EQ(collector.buffers[0], std::vector<uint8_t>(first, first + 4));
    EXPECT_EQ(collector.buffers[1], std::vector<uint8_t>(second, second + 2));
    EXPECT_NE(collector.threads[0], std::this_thread::get_id());

    // A stopped stream can run again and sees only what is fed afterwards.
    ASSERT_EQ(stream.Start([&](const uint8_t* d, size_t n) { collector.Add(d, n); }), audiodev::kOk);
    ASSERT_TRUE(MemoryDevice().FeedCapture(first, 1));
    ASSERT_TRUE(collector.WaitFor(3));
    EXPECT_EQ(collector.buffers[2].size(), 1u);
}

TEST_F(MemoryDeviceTest, StopReturnsWhileTheStreamWaitsForData) {
    CCaptureStream capture(MemoryDevice());
    ASSERT_EQ(capture.Open("memory:0", PcmFormat{}, 8000), audiodev::kOk);
    ASSERT_EQ(capture.Start([](const uint8_t*, size_t) {}), audiodev::kOk);
    // Nothing was fed, so no data will wake the stream and Stop itself has to end the wait.
    capture.Stop();
    EXPECT_FALSE(capture.IsRunning());

    // An output that stopped consuming holds the writer; stopping releases it.
    MemoryDevice().SetRenderStalled(true);
    CRenderStream render(MemoryDevice());
    ASSERT_EQ(render.Open("", PcmFormat{1, 8000, 16}, 2000, 4), audiodev::kOk);
    ASSERT_EQ(render.Start([](uint8_t* b, size_t n) {
        std::fill(b, b + n, 0);
        return int(n);
    }),
              audiodev::kOk);
    // Waiting until the writer is really blocked makes Stop meet that case, not a thread that has
    // yet to write.
    ASSERT_TRUE(MemoryDevice().WaitRenderBlocked(10s));
    render.Stop();
    EXPECT_FALSE(render.IsRunning());
    EXPECT_TRUE(MemoryDevice().TakeRendered().empty());
}

TEST_F(MemoryDeviceTest, RenderWritesWholeFramesWithTheVolumeApplied) {
    CRenderStream render(MemoryDevice());
    ASSERT_EQ(render.Open("", PcmFormat{2, 8000, 16}, 4000, 4), audiodev::kOk);
    const auto geometry = MemoryDevice().LastRender();
    EXPECT_EQ(geometry.bufferBytes, 4000u);
    EXPECT_EQ(geometry.bufferCount, 4);
    // The volume is in hundredths of a decibel: -600 is -6 dB, a factor of 10^(-6/20) = 0.5012, so
    // 10000 becomes about 5012.
    ASSERT_EQ(render.SetVolume(-600), audiodev::kOk); // about half the amplitude
    EXPECT_EQ(render.SetVolume(1), audiodev::kErrBadArgument);
    // The refused value 1 leaves the volume as it was.
    EXPECT_EQ(render.GetVolume(), -600);

    std::mutex mutex;
    int calls = 0;
    ASSERT_EQ(render.Start([&](uint8_t* b, size_t n) {
        std::lock_guard lock(mutex);
        if (calls++ > 0) {
            return -1; // end of stream after one buffer
        }
        EXPECT_EQ(n, 4000u);
        const int16_t samples[] = {10000, -10000, 2000};
        std::memcpy(b, samples, sizeof samples);
        // Three 16-bit samples are 6 bytes and a stereo frame takes 4, so the third sample, 2000,
        // is left out.
        return int(sizeof samples); // one and a half frames
    }),
              audiodev::kOk);
    ASSERT_TRUE(MemoryDevice().WaitRendered(4, 10s));
    render.Stop();
    const auto rendered = MemoryDevice().TakeRendered();
    ASSERT_EQ(rendered.size(), 4u); // the half frame is not written
    int16_t out[2];
    std::memcpy(out, rendered.data(), 4);
    EXPECT_NEAR(out[0], 5012, 2);
    EXPECT_NEAR(out[1], -5012, 2);
}

TEST_F(MemoryDeviceTest, FailuresAreReported) {
    MemoryDevice().SetOpenFails(true);
    CCaptureStream capture(MemoryDevice());
    EXPECT_EQ(capture.Open("memory:0", PcmFormat{}, 8000), audiodev::kErrNoDevice);
    // After a failed Open there is nothing to run, and Start answers kErrState. The same object
    // can still be given to Open again.
    EXPECT_EQ(capture.Start([](const uint8_t*, size_t) {}), audiodev::kErrState);
    MemoryDevice().SetOpenFails(false);
    EXPECT_EQ(capture.Open("memory:0", PcmFormat{1, 8000, 12}, 8000), audiodev::kErrBadArgument);
    // A buffer of 1 byte cannot hold even one 2-byte frame.
    EXPECT_EQ(capture.Open("memory:0", PcmFormat{1, 8000, 16}, 1), audiodev::kErrBadArgument);

    MemoryDevice().SetEnumerationFails(true);
    std::vector<audiodev::InputDevice> devices;
    EXPECT_EQ(MemoryDevice().EnumerateInputs(devices), audiodev::kErrNoDevice);
    EXPECT_TRUE(devices.empty());
    EXPECT_FALSE(MemoryDevice().FeedCapture("x", 1)); // nothing open
}

} // namespace
