#pragma once

#include "platform/audiodev/pcm_stream.h"

#include <atomic>
#include <functional>
#include <string>

namespace audiodev {

// An output fed by a thread of its own: the thread asks the fill handler for the next buffer, scales
// it by the stream's volume and writes it to the device.
class CRenderStream : public CPcmStream {
public:
    // Fills at most capacity bytes and returns how many, or -1 to end the stream. Bytes that do not
    // make a whole frame are kept and completed by the next fill. It may block while
    // it has nothing to give; whoever stops the stream first makes it return.
    using FillHandler = std::function<int(uint8_t* buffer, size_t capacity)>;

    static constexpr long kVolumeSilent = -10000; // hundredths of a decibel
    static constexpr long kVolumeFull = 0;

    explicit CRenderStream(IAudioBackend& backend = AudioBackend());
    ~CRenderStream();

    // Empty id: the default output.
    int Open(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes, int bufferCount);
    int Start(FillHandler handler);
    // Stop() needs the fill handler to be able to return (see FillHandler).

    size_t BufferBytes() const { return m_bufferBytes; }

    // Volume as an attenuation in hundredths of a decibel, -10000 (silent) to 0 (unchanged).
    int SetVolume(long hundredthsDb);
    long GetVolume() const { return m_volume.load(); }

    // Scales interleaved samples of the given width in place; -10000 gives silence.
    static void ApplyVolume(uint8_t* data, size_t bytes, int bitsPerSample, long hundredthsDb);

private:
    void Run() override;

    PcmFormat m_format;
    size_t m_bufferBytes = 0;
    FillHandler m_handler;
    std::atomic<long> m_volume{kVolumeFull};
};

} // namespace audiodev
