#pragma once

#include "platform/audiodev/pcm_stream.h"

#include <functional>
#include <string>

namespace audiodev {

// A capture device read by a thread of its own, which hands every buffer to the data handler.
class CCaptureStream : public CPcmStream {
public:
    using DataHandler = std::function<void(const uint8_t* data, size_t bytes)>;

    explicit CCaptureStream(IAudioBackend& backend = AudioBackend());
    ~CCaptureStream();

    int Open(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes);
    // Starts the thread; the handler runs on it until Stop.
    int Start(DataHandler handler);

private:
    void Run() override;

    DataHandler m_handler;
};

} // namespace audiodev
