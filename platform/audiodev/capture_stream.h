#pragma once

#include "platform/audiodev/audio_backend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace audiodev {

// A capture device read by a thread of its own, which hands every buffer to the data handler.
class CCaptureStream {
public:
    using DataHandler = std::function<void(const uint8_t* data, size_t bytes)>;

    explicit CCaptureStream(IAudioBackend& backend = AudioBackend());
    ~CCaptureStream();
    CCaptureStream(const CCaptureStream&) = delete;
    CCaptureStream& operator=(const CCaptureStream&) = delete;

    int Open(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes);
    // Starts the thread; the handler runs on it until Stop.
    int Start(DataHandler handler);
    // Ends and joins the thread and discards what the device still holds. Must not be called from
    // the handler.
    void Stop();
    void Close();

    bool IsOpen() const { return m_port != nullptr; }
    bool IsRunning() const { return m_thread.joinable(); }
    // True while called from this stream's own thread.
    bool IsStreamThread() const { return m_thread.get_id() == std::this_thread::get_id(); }
    // The error that ended the thread, kOk while none.
    int LastError() const { return m_error.load(); }

private:
    void Run();

    IAudioBackend& m_backend;
    std::unique_ptr<IPcmPort> m_port;
    DataHandler m_handler;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_error{kOk};
};

} // namespace audiodev
