// alsa-lib without a sound card: a private configuration routes the default device through the file
// plugin over the null device.
#include "platform/audiodev/alsa_backend.h"
#include "platform/audiodev/capture_stream.h"
#include "platform/audiodev/render_stream.h"
#include "tests/platform/audiodev/private_alsa_config.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audiodev::AlsaBackend;
using audiodev::PcmFormat;

TEST(AlsaBackendTest, ListsTheDefaultFirstWithItsDescription) {
    CPrivateAlsaConfig config(CPrivateAlsaConfig::TestFolder("list"));
    std::vector<audiodev::InputDevice> devices;
    ASSERT_EQ(AlsaBackend().EnumerateInputs(devices), audiodev::kOk);
    ASSERT_EQ(devices.size(), 3u); // devices without a direction in their hint serve both
    EXPECT_EQ(devices[0].id, "default");
    EXPECT_EQ(devices[0].name, "Private test device");
    EXPECT_EQ(devices[2].id, "sonvex_in");
    EXPECT_EQ(devices[2].name, "Test input");
}

// Both streams report the missing device from Open itself, before anything is started.
TEST(AlsaBackendTest, MissingDeviceFailsAtOnce) {
    CPrivateAlsaConfig config(CPrivateAlsaConfig::TestFolder("missing"));
    audiodev::CCaptureStream capture(AlsaBackend());
    EXPECT_EQ(capture.Open("no_such_device", PcmFormat{1, 8000, 16}, 8000), audiodev::kErrNoDevice);
    audiodev::CRenderStream render(AlsaBackend());
    EXPECT_EQ(render.Open("hw:7,0", PcmFormat{1, 8000, 16}, 2000, 4), audiodev::kErrNoDevice);
}

TEST(AlsaBackendTest, RenderWritesThroughTheFilePlugin) {
    CPrivateAlsaConfig config(CPrivateAlsaConfig::TestFolder("render"));
    audiodev::CRenderStream render(AlsaBackend());
    const PcmFormat format{1, 8000, 16};
    ASSERT_EQ(render.Open("", format, 2000, 4), audiodev::kOk);

    std::vector<int16_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        // For small i the expression wraps below zero in size_t, and the cast to 16 bits brings
        // back the signed value. The ramp runs from -14000 to 13993 without repeating, so a lost
        // or shifted block shows in the comparison.
        ramp[i] = static_cast<int16_t>(i * 7 - 14000);
    }
    std::mutex mutex;
    std::condition_variable changed;
    size_t offset = 0;
    bool done = false;
    // The callback fills at most capacity bytes and returns how many it wrote; -1 ends the stream.
    // With 8000 bytes to send and a capacity of 2000, four calls fill a buffer and a fifth finds
    // offset at the end and sets done.
    ASSERT_EQ(render.Start([&](uint8_t* buffer, size_t capacity) {
        std::unique_lock lock(mutex);
        const size_t total = ramp.size() * 2;
        if (offset >= total) {
            done = true;
            changed.notify_all();
            return -1;
        }
        const size_t bytes = std::min(capacity, total - offset);
        std::memcpy(buffer, reinterpret_cast<const uint8_t*>(ramp.data()) + offset, bytes);
        offset += bytes;
        return int(bytes);
    }),
              audiodev::kOk);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return done; }));
    }
    render.Close(); // closing flushes the plugin's file
    const std::string written = config.ReadOutput();
    // The file may hold more than the ramp, so only its first 8000 bytes are compared.
    ASSERT_GE(written.size(), ramp.size() * 2);
    EXPECT_EQ(std::memcmp(written.data(), ramp.data(), ramp.size() * 2), 0);
}

TEST(AlsaBackendTest, CaptureReadsHalfSecondBuffersFromTheInputFile) {
    CPrivateAlsaConfig config(CPrivateAlsaConfig::TestFolder("capture"));
    // 12000 samples make 24000 bytes, exactly three buffers of 8000. One buffer is 4000 samples,
    // half a second at 8000 Hz.
    std::vector<int16_t> input(12000);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<int16_t>(i);
    }
    config.WriteInput(input.data(), input.size() * 2);

    audiodev::CCaptureStream capture(AlsaBackend());
    ASSERT_EQ(capture.Open("default", PcmFormat{1, 8000, 16}, 8000), audiodev::kOk);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> buffers;
    ASSERT_EQ(capture.Start([&](const uint8_t* data, size_t bytes) {
        std::lock_guard lock(mutex);
        // The bytes are copied here because they are compared only after the stream has stopped.
        buffers.emplace_back(data, data + bytes);
        changed.notify_all();
    }),
              audiodev::kOk);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return buffers.size() >= 3; }));
    }
    // Stop is called without the mutex held, so a callback waiting for it can still finish.
    capture.Stop();
    std::lock_guard lock(mutex);
    for (size_t b = 0; b < 3; ++b) {
        ASSERT_EQ(buffers[b].size(), 8000u) << b;
        // Buffer b starts at sample b * 4000, so a dropped or repeated block would fail from that
        // buffer on.
        EXPECT_EQ(std::memcmp(buffers[b].data(), input.data() + b * 4000, 8000), 0) << b;
    }
}

} // namespace
