/*
 * Simulates audio hardware in memory: tests feed capture data and collect what was rendered, while
 * stream threads use ordinary ports. Ports register with the device when created and leave it when
 * destroyed. One mutex guards the device and its ports, and one condition variable announces the
 * changes that readers, writers and waiting tests look for. The waits therefore recheck their own
 * condition after each notification.
 */
#include "platform/audiodev/memory_device.h"

#include <utility>

namespace audiodev {

namespace {

// The sink keeps at most this much; a test that needs more takes it on the way.
constexpr size_t kMaxRenderedBytes = 64u << 20;

} // namespace

class CMemoryAudioDevice::CPort : public IPcmPort {
public:
    // Takes the device's mutex, so a port must be created and destroyed without holding it.
    CPort(CMemoryAudioDevice& device, bool capture) : m_device(device), m_capture(capture) {
        std::lock_guard lock(m_device.m_mutex);
        (capture ? m_device.m_captures : m_device.m_renders).insert(this);
    }

    ~CPort() override {
        std::lock_guard lock(m_device.m_mutex);
        (m_capture ? m_device.m_captures : m_device.m_renders).erase(this);
    }

    int Prepare() override {
        std::lock_guard lock(m_device.m_mutex);
        m_woken = false;
        return kOk;
    }

    int Read(std::vector<uint8_t>& buffer) override {
        std::unique_lock lock(m_device.m_mutex);
        // Asking for the next buffer means the previous one has been handled.
        m_waiting = true;
        m_device.m_changed.notify_all();
        // A wake-up wins over queued data. Buffers left in the queue are still delivered after the
        // next Prepare unless Drop clears them.
        m_device.m_changed.wait(lock, [this] { return m_woken || !m_fed.empty(); });
        m_waiting = false;
        if (m_woken) {
            return 0;
        }
        buffer = std::move(m_fed.front());
        m_fed.pop_front();
        m_device.m_changed.notify_all();
        return static_cast<int>(buffer.size());
    }

    int Write(const uint8_t* data, size_t bytes) override {
        std::unique_lock lock(m_device.m_mutex);
        // Counted before the wait and announced, so that WaitRenderBlocked can see a writer held
        // up by a stall.
        ++m_device.m_blockedWriters;
        m_device.m_changed.notify_all();
        m_device.m_changed.wait(lock, [this] { return m_woken || !m_device.m_renderStalled; });
        --m_device.m_blockedWriters;
        if (m_woken) {
            return 1;
        }
        auto& sink = m_device.m_rendered;
        // A block that would pass the limit of 67108864 bytes is left out whole, yet the write
        // succeeds. With 67108000 bytes held, 800 more fit but 4000 do not.
        if (sink.size() + bytes <= kMaxRenderedBytes) {
            sink.insert(sink.end(), data, data + bytes);
        }
        m_device.m_changed.notify_all();
        return kOk;
    }

    void Wake() override {
        std::lock_guard lock(m_device.m_mutex);
        m_woken = true;
        m_device.m_changed.notify_all();
    }

    // Affects fed capture data only; rendered bytes stay in the device for the test to take.
    void Drop() override {
        std::lock_guard lock(m_device.m_mutex);
        m_fed.clear();
    }

    // Under the device's mutex.
    void Feed(const uint8_t* data, size_t bytes) { m_fed.emplace_back(data, data + bytes); }
    size_t Pending() const { return m_fed.size(); }
    // An empty queue is not enough, as the handler may still be working on the last buffer;
    // m_waiting shows that the reader has come back for more.
    bool Idle() const { return m_fed.empty() && m_waiting; }

private:
    CMemoryAudioDevice& m_device;
    const bool m_capture;
    // Set by Wake and cleared only by Prepare, so reads and writes in between return at once.
    bool m_woken = false;
    bool m_waiting = false;
    std::deque<std::vector<uint8_t>> m_fed;
};

CMemoryAudioDevice::CMemoryAudioDevice() {
    Reset();
}

CMemoryAudioDevice& MemoryDevice() {
    // Never destroyed: streams still open during process exit may refer to it.
    static auto* device = new CMemoryAudioDevice;
    return *device;
}

int CMemoryAudioDevice::EnumerateInputs(std::vector<InputDevice>& devices) {
    std::lock_guard lock(m_mutex);
    if (m_enumerationFails) {
        devices.clear();
        return kErrNoDevice;
    }
    devices = m_inputs;
    return kOk;
}

int CMemoryAudioDevice::OpenCapture(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                                    std::unique_ptr<IPcmPort>& port) {
    {
        // The lock ends with this block because the port's constructor takes the same
        // non-recursive mutex.
        std::lock_guard lock(m_mutex);
        if (m_openFails) {
            return kErrNoDevice;
        }
        m_lastCapture = {deviceId, format, bufferBytes, 1};
    }
    port = std::make_unique<CPort>(*this, true);
    return kOk;
}

int CMemoryAudioDevice::OpenRender(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                                   int bufferCount, std::unique_ptr<IPcmPort>& port) {
    {
        std::lock_guard lock(m_mutex);
        if (m_openFails) {
            return kErrNoDevice;
        }
        m_lastRender = {deviceId, format, bufferBytes, bufferCount};
    }
    port = std::make_unique<CPort>(*this, false);
    return kOk;
}

void CMemoryAudioDevice::SetInputDevices(std::vector<InputDevice> devices) {
    std::lock_guard lock(m_mutex);
    m_inputs = std::move(devices);
}

void CMemoryAudioDevice::SetEnumerationFails(bool fails) {
    std::lock_guard lock(m_mutex);
    m_enumerationFails = fails;
}

void CMemoryAudioDevice::SetOpenFails(bool fails) {
    std::lock_guard lock(m_mutex);
    m_openFails = fails;
}

// Each open capture port gets its own copy as one buffer, whatever size the stream was opened
// with. Without an open port the data is lost and the result is false.
bool CMemoryAudioDevice::FeedCapture(const void* data, size_t bytes) {
    std::lock_guard lock(m_mutex);
    for (CPort* port : m_captures) {
        port->Feed(static_cast<const uint8_t*>(data), bytes);
    }
    m_changed.notify_all();
    return !m_captures.empty();
}

// Counts buffers, not bytes, summed over the open capture ports.
size_t CMemoryAudioDevice::PendingCapture() {
    std::lock_guard lock(m_mutex);
    size_t pending = 0;
    for (CPort* port : m_captures) {
        pending += port->Pending();
    }
    return pending;
}

// True at once when no capture port is open. A port whose thread has not yet asked for data counts
// as busy, so this also waits for a stream to begin reading.
bool CMemoryAudioDevice::WaitCaptureIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        for (CPort* port : m_captures) {
            if (!port->Idle()) {
                return false;
            }
        }
        return true;
    });
}

// Ending a stall must notify, or writers already waiting would stay blocked.
void CMemoryAudioDevice::SetRenderStalled(bool stalled) {
    std::lock_guard lock(m_mutex);
    m_renderStalled = stalled;
    m_changed.notify_all();
}

std::vector<uint8_t> CMemoryAudioDevice::TakeRendered() {
    std::lock_guard lock(m_mutex);
    // Leaves the sink empty, so the next WaitRendered counts from zero and the size limit is
    // available again in full.
    return std::exchange(m_rendered, {});
}

// Compares the bytes held now, not a running total, and takes nothing out. A request above the
// sink's limit can only time out.
bool CMemoryAudioDevice::WaitRendered(size_t bytes, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_rendered.size() >= bytes; });
}

// Needs both the stall and a writer inside Write, since the writer count also rises briefly during
// an unstalled write.
bool CMemoryAudioDevice::WaitRenderBlocked(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_renderStalled && m_blockedWriters > 0; });
}

CMemoryAudioDevice::Geometry CMemoryAudioDevice::LastCapture() {
    std::lock_guard lock(m_mutex);
    return m_lastCapture;
}

CMemoryAudioDevice::Geometry CMemoryAudioDevice::LastRender() {
    std::lock_guard lock(m_mutex);
    return m_lastRender;
}

int CMemoryAudioDevice::OpenCaptureCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_captures.size());
}

int CMemoryAudioDevice::OpenRenderCount() {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_renders.size());
}

// Restores the settings and empties the sink, but ports that are open stay registered and keep
// their queued data. The notification lets writers go on now that the stall is over.
void CMemoryAudioDevice::Reset() {
    std::lock_guard lock(m_mutex);
    m_inputs = {{"Memory microphone", "memory:0"}};
    m_enumerationFails = false;
    m_openFails = false;
    m_renderStalled = false;
    m_rendered.clear();
    m_lastCapture = {};
    m_lastRender = {};
    m_changed.notify_all();
    m_mixer.Reset();
}

// Does not take the device's mutex and is not affected by SetOpenFails.
int CMemoryAudioDevice::OpenMixer(std::unique_ptr<IMixer>& mixer) {
    return m_mixer.Open(mixer);
}

} // namespace audiodev
