#pragma once

// Sonvex over the in-memory audio device: captured buffers are fed by the test, played audio is read
// back from the device's sink.

#include "audio/sonvex.h"
#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/memory_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A sine tone of 16-bit samples.
inline std::vector<int16_t> TestTone(int count, int rate, double frequency = 440.0,
                                     double amplitude = 9000.0) {
    std::vector<int16_t> pcm(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    }
    return pcm;
}

// Collects what capture callbacks deliver; the callback is a plain function, so the collector is one
// per process.
class CCaptureCollector {
public:
    struct Block {
        int handle;
        std::vector<uint8_t> data;
        std::thread::id thread;
    };

    static CCaptureCollector& Instance() {
        static CCaptureCollector collector;
        return collector;
    }

    static int Callback(int handle, const void* data, int length) {
        auto& self = Instance();
        const auto* bytes = static_cast<const uint8_t*>(data);
        std::lock_guard lock(self.m_mutex);
        self.m_blocks.push_back(
            {handle, std::vector<uint8_t>(bytes, bytes + length), std::this_thread::get_id()});
        self.m_changed.notify_all();
        return length;
    }

    bool WaitBlocks(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_blocks.size() >= count; });
    }

    std::vector<Block> Blocks() {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }

    void Clear() {
        std::lock_guard lock(m_mutex);
        m_blocks.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Block> m_blocks;
};

class SonvexMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
        Device().Reset();
        CCaptureCollector::Instance().Clear();
    }

    void TearDown() override {
        for (int handle : m_handles) {
            StopPlaybackAudio(handle);
        }
        UninitializeSonvex();
        Device().Reset();
    }

    static audiodev::CMemoryAudioDevice& Device() { return audiodev::MemoryDevice(); }

    // Remembers a handle so that the session is ended after the test.
    int Keep(int handle) {
        if (handle > 0) {
            m_handles.push_back(handle);
        }
        return handle;
    }

    // Feeds one captured buffer and waits until the capture thread has handled it.
    static bool Feed(const void* data, size_t bytes) {
        return Device().FeedCapture(data, bytes) && Device().WaitCaptureIdle(std::chrono::seconds(10));
    }

private:
    std::vector<int> m_handles;
};
