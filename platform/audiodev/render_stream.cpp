/*
 * Plays what a handler supplies, on a thread of the stream's own. Open fixes the format and buffer
 * size, Start stores the handler, and Run then loops: fill, cut to whole frames, scale by the
 * volume, write to the port. A negative fill or a failed write ends the loop, but the stream still
 * counts as running until Stop joins the thread, so a new Start needs a Stop first.
 */
#include "platform/audiodev/render_stream.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace audiodev {

CRenderStream::CRenderStream(IAudioBackend& backend) : CPcmStream(backend) {}

// The thread calls this class's Run and uses its members, so it has to end here; the base
// destructor runs after they are gone.
CRenderStream::~CRenderStream() {
    Close();
}

int CRenderStream::Open(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                        int bufferCount) {
    if (m_port != nullptr) {
        return kErrState;
    }
    // Room for one whole frame keeps Run going: the bytes it carries over are always less than a
    // frame, so each fill is offered at least one byte.
    if (!format.IsValid() || bufferBytes < static_cast<size_t>(format.BytesPerFrame()) || bufferCount < 1) {
        return kErrBadArgument;
    }
    const int result = m_backend.OpenRender(deviceId, format, bufferBytes, bufferCount, m_port);
    if (result == kOk) {
        m_format = format;
        m_bufferBytes = bufferBytes;
    }
    return result;
}

int CRenderStream::Start(FillHandler handler) {
    if (!handler || !CanStart()) {
        return kErrState;
    }
    m_handler = std::move(handler);
    return StartThread();
}

int CRenderStream::SetVolume(long hundredthsDb) {
    if (hundredthsDb < kVolumeSilent || hundredthsDb > kVolumeFull) {
        return kErrBadArgument;
    }
    m_volume = hundredthsDb;
    return kOk;
}

void CRenderStream::Run() {
    std::vector<uint8_t> buffer(m_bufferBytes);
    const size_t frameBytes = static_cast<size_t>(m_format.BytesPerFrame());
    // The device takes whole frames only; a partial frame waits at the buffer's start for the rest.
    size_t carried = 0;
    while (!m_stop) {
        const int filled = m_handler(buffer.data() + carried, buffer.size() - carried);
        if (filled < 0 || m_stop) {
            return;
        }
        const size_t total = carried + static_cast<size_t>(filled);
        // With 4-byte frames, 10 filled bytes give 8 to write and 2 to carry; the next fill lands
        // behind those 2.
        const size_t bytes = total / frameBytes * frameBytes;
        carried = total - bytes;
        if (bytes == 0) {
            continue;
        }
        // Scales the whole frames only, or the carried bytes would be attenuated twice.
        ApplyVolume(buffer.data(), bytes, m_format.bitsPerSample, m_volume.load());
        const int written = m_port->Write(buffer.data(), bytes);
        if (written < 0) {
            m_error = written;
            return;
        }
        std::memmove(buffer.data(), buffer.data() + bytes, carried);
    }
}

namespace {

template <typename Read, typename Write>
void ScaleSamples(uint8_t* data, size_t count, size_t width, int64_t factor, Read read, Write write) {
    // The shift rounds down: at -2000 the factor is 6554, so 1000 becomes 100 and -1000 becomes
    // -101.
    for (size_t i = 0; i < count; ++i) {
        uint8_t* sample = data + i * width;
        write(sample, (read(sample) * factor) >> 16);
    }
}

} // namespace

void CRenderStream::ApplyVolume(uint8_t* data, size_t bytes, int bitsPerSample, long hundredthsDb) {
    if (hundredthsDb >= kVolumeFull) {
        return;
    }
    // A gain in 16.16 fixed point; the attenuation is linear in decibels like a renderer's volume.
    const int64_t factor = hundredthsDb <= kVolumeSilent
                               ? 0
                               : std::llround(std::pow(10.0, double(hundredthsDb) / 2000.0) * 65536.0);
    switch (bitsPerSample) {
    // 8-bit samples are unsigned around 128: at factor 6554, 228 is read as 100, scaled to 10 and
    // stored as 138.
    case 8:
        ScaleSamples(
            data, bytes, 1, factor, [](const uint8_t* s) { return int64_t(s[0]) - 128; },
            [](uint8_t* s, int64_t v) { s[0] = static_cast<uint8_t>(v + 128); });
        break;
    case 16:
        ScaleSamples(
            data, bytes / 2, 2, factor,
            [](const uint8_t* s) { return int64_t(int16_t(uint16_t(s[0] | (s[1] << 8)))); },
            [](uint8_t* s, int64_t v) {
                s[0] = uint8_t(v);
                s[1] = uint8_t(v >> 8);
            });
        break;
    case 24:
        ScaleSamples(
            data, bytes / 3, 3, factor,
            [](const uint8_t* s) {
                // The three bytes go to the top of a 32-bit word so that shifting back by 8 copies
                // the sign: FF FF FF gives -1.
                return int64_t(int32_t(uint32_t(s[0] << 8 | s[1] << 16 | s[2] << 24)) >> 8);
            },
            [](uint8_t* s, int64_t v) {
                s[0] = uint8_t(v);
                s[1] = uint8_t(v >> 8);
                s[2] = uint8_t(v >> 16);
            });
        break;
    case 32:
        ScaleSamples(
            data, bytes / 4, 4, factor,
            [](const uint8_t* s) {
                return int64_t(int32_t(uint32_t(s[0] | s[1] << 8 | s[2] << 16 | uint32_t(s[3]) << 24)));
            },
            [](uint8_t* s, int64_t v) {
                s[0] = uint8_t(v);
                s[1] = uint8_t(v >> 8);
                s[2] = uint8_t(v >> 16);
                s[3] = uint8_t(v >> 24);
            });
        break;
    default:
        break;
    }
}

} // namespace audiodev
