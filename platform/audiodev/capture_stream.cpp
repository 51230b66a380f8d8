/*
 * Runs a capture port on the stream's thread, passing buffers to the handler until a stop or a
 * device error. Open must succeed before Start.
 */
#include "platform/audiodev/capture_stream.h"

#include <vector>

namespace audiodev {

CCaptureStream::CCaptureStream(IAudioBackend& backend) : CPcmStream(backend) {}

// Closes here rather than in the base class, since the thread uses this class's Run and m_handler.
CCaptureStream::~CCaptureStream() {
    Close();
}

int CCaptureStream::Open(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes) {
    if (m_port != nullptr) {
        return kErrState;
    }
    if (!format.IsValid() || bufferBytes < static_cast<size_t>(format.BytesPerFrame())) {
        return kErrBadArgument;
    }
    return m_backend.OpenCapture(deviceId, format, bufferBytes, m_port);
}

int CCaptureStream::Start(DataHandler handler) {
    if (!handler || !CanStart()) {
        return kErrState;
    }
    m_handler = std::move(handler);
    return StartThread();
}

void CCaptureStream::Run() {
    std::vector<uint8_t> buffer;
    while (!m_stop) {
        const int bytes = m_port->Read(buffer);
        if (bytes < 0) {
            m_error = bytes;
            return;
        }
        // Stop may have been requested while Read was blocked, so the flag is checked again.
        if (bytes > 0 && !m_stop) {
            m_handler(buffer.data(), static_cast<size_t>(bytes));
        }
    }
}

} // namespace audiodev
