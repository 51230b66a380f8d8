/*
 * Plays queued 16-bit samples through a render stream that pulls them. Push appends to m_pending
 * and Fill, the callback given to the stream, takes from its front; m_mutex guards the queue and
 * m_closing, and m_available wakes a Fill that found nothing. Open resets that state before it
 * starts the stream.
 */
#include "platform/vidora/sound_output.h"

#include <algorithm>

namespace vidora {

CSoundOutput::~CSoundOutput() {
    Close();
}

int CSoundOutput::Open(int channels, int sampleRate) {
    Close();
    const audiodev::PcmFormat format{channels, sampleRate, 16};
    // 40 ms buffers, four of them: short enough to follow the pictures.
    const size_t bufferBytes =
        std::max<size_t>(size_t(format.BytesPerSecond()) / 25, size_t(format.BytesPerFrame()));
    auto stream = std::make_unique<audiodev::CRenderStream>();
    int result = stream->Open(std::string(), format, bufferBytes, 4);
    if (result != audiodev::kOk) {
        return result;
    }
    {
        std::lock_guard lock(m_mutex);
        m_closing = false;
        m_pending.clear();
        // Counted in samples, not bytes: stereo at 48000 Hz gives 192000, two seconds.
        m_limit = size_t(channels) * size_t(sampleRate) * 2;
    }
    // Hundredths of a decibel: 100 gives 0, 50 gives -5000, 0 gives -10000.
    stream->SetVolume(long(m_volume) * 100 - 10000);
    result = stream->Start([this](uint8_t* buffer, size_t capacity) { return Fill(buffer, capacity); });
    if (result != audiodev::kOk) {
        return result;
    }
    // Kept only once started, so after a failed Open IsOpen stays false.
    m_stream = std::move(stream);
    return audiodev::kOk;
}

void CSoundOutput::Close() {
    if (m_stream == nullptr) {
        return;
    }
    {
        // Set and signalled before Stop, since a Fill waiting on an empty queue would otherwise
        // stay blocked.
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_available.notify_all();
    m_stream->Stop();
    m_stream.reset();
}

void CSoundOutput::SetVolume(int volume) {
    m_volume = std::clamp(volume, 0, 100);
    if (m_stream != nullptr) {
        m_stream->SetVolume(long(m_volume) * 100 - 10000);
    }
}

void CSoundOutput::Push(const int16_t* samples, size_t count) {
    {
        std::lock_guard lock(m_mutex);
        m_pending.insert(m_pending.end(), samples, samples + count);
        if (m_pending.size() > m_limit) {
            m_pending.erase(m_pending.begin(),
                            m_pending.begin() + std::ptrdiff_t(m_pending.size() - m_limit));
        }
    }
    m_available.notify_one();
}

int CSoundOutput::Fill(uint8_t* buffer, size_t capacity) {
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [this] { return m_closing || !m_pending.empty(); });
    // Closing wins over queued samples: what is left is not played.
    if (m_closing) {
        return -1;
    }
    const size_t count = std::min(m_pending.size(), capacity / 2);
    for (size_t i = 0; i < count; ++i) {
        // Low byte first: -2 is 0xFFFE and goes out as FE FF.
        const auto sample = static_cast<uint16_t>(m_pending[i]);
        buffer[2 * i] = uint8_t(sample);
        buffer[2 * i + 1] = uint8_t(sample >> 8);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
    return int(count * 2);
}

} // namespace vidora
