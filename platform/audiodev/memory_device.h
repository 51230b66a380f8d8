#pragma once

#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/memory_mixer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace audiodev {

// A sound card in memory, for tests: capture streams deliver the buffers a test feeds, one buffer per
// feed; render streams append what they play to a sink the test reads. Nothing is paced in real
// time. A stalled output holds its writer until released, like a device that stopped consuming.
class CMemoryAudioDevice : public IAudioBackend {
public:
    struct Geometry {
        std::string deviceId;
        PcmFormat format;
        size_t bufferBytes = 0;
        int bufferCount = 0;
    };

    CMemoryAudioDevice();

    const char* Name() const override { return "memory"; }
    int EnumerateInputs(std::vector<InputDevice>& devices) override;
    int OpenCapture(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                    std::unique_ptr<IPcmPort>& port) override;
    int OpenMixer(std::unique_ptr<IMixer>& mixer) override;
    int OpenRender(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes, int bufferCount,
                   std::unique_ptr<IPcmPort>& port) override;

    // Test controls.
    void SetInputDevices(std::vector<InputDevice> devices);
    void SetEnumerationFails(bool fails);
    void SetOpenFails(bool fails);
    // Queues one buffer for every open capture stream; false when none is open.
    bool FeedCapture(const void* data, size_t bytes);
    // Number of buffers fed but not yet read by a capture stream.
    size_t PendingCapture();
    // Waits until every open capture stream has handled what was fed and waits for more.
    bool WaitCaptureIdle(std::chrono::milliseconds timeout);
    void SetRenderStalled(bool stalled);
    // Everything written to outputs since the last take.
    std::vector<uint8_t> TakeRendered();
    // Waits until at least this many bytes have been written in total (since the last take).
    bool WaitRendered(size_t bytes, std::chrono::milliseconds timeout);
    // Waits until a writer is held by the stalled output.
    bool WaitRenderBlocked(std::chrono::milliseconds timeout);
    Geometry LastCapture();
    Geometry LastRender();
    int OpenCaptureCount();
    int OpenRenderCount();
    // The card's mixer.
    CMemoryMixer& Mixer() { return m_mixer; }
    // Back to one input device, nothing queued, nothing failing, the mixer as it starts.
    void Reset();

private:
    class CPort;
    friend class CPort;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<InputDevice> m_inputs;
    bool m_enumerationFails = false;
    bool m_openFails = false;
    bool m_renderStalled = false;
    int m_blockedWriters = 0;
    std::set<CPort*> m_captures;
    std::set<CPort*> m_renders;
    std::vector<uint8_t> m_rendered;
    Geometry m_lastCapture;
    Geometry m_lastRender;
    CMemoryMixer m_mixer;
};

CMemoryAudioDevice& MemoryDevice();

} // namespace audiodev
