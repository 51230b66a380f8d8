#pragma once

#include "platform/audiodev/audio_backend.h"

#include <atomic>
#include <memory>
#include <thread>

namespace audiodev {

// What capture and render streams share: an open device port and the one thread that drives it.
class CPcmStream {
public:
    virtual ~CPcmStream();
    CPcmStream(const CPcmStream&) = delete;
    CPcmStream& operator=(const CPcmStream&) = delete;

    // Ends and joins the thread and discards what the device still holds. Must not be called from
    // the stream's own thread.
    void Stop();
    void Close();

    bool IsOpen() const { return m_port != nullptr; }
    bool IsRunning() const { return m_thread.joinable(); }
    // True while called from this stream's own thread.
    bool IsStreamThread() const { return m_thread.get_id() == std::this_thread::get_id(); }
    // The error that ended the thread, kOk while none.
    int LastError() const { return m_error.load(); }

protected:
    explicit CPcmStream(IAudioBackend& backend) : m_backend(backend) {}

    // Open and not running.
    bool CanStart() const { return m_port != nullptr && !m_thread.joinable(); }
    // Prepares the port and runs Run() on a new thread.
    int StartThread();
    virtual void Run() = 0;

    IAudioBackend& m_backend;
    std::unique_ptr<IPcmPort> m_port;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_error{kOk};
};

} // namespace audiodev
