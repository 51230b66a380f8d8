/*
 * Takes captured audio blocks, applies a gain and hands them to a client callback, either raw or
 * encoded as IMA ADPCM, G.711 A-law or AMR. CAdpcmCaptureRender holds the running state and the
 * lock; its Receive scales a private copy of the block and passes it to the pin's Deliver, which
 * picks the codec path. One block may cause several callbacks, or none while an AMR frame is still
 * filling up.
 */
#include "audio/adpcm_capture_render.h"

#include "audio/codecs/g711.h"

#include <algorithm>
#include <cstring>

CAudioInputPin::CAudioInputPin(int channels, int sampleRate, int bitsPerSample, int bitRate, int codec,
                               SonvexCaptureCallback callback, int handle)
    : m_channels(channels), m_sampleRate(sampleRate), m_bitsPerSample(bitsPerSample), m_codec(codec),
      m_callback(callback), m_handle(handle) {
    if (codec == SONVEX_CODEC_AMR_NB || codec == SONVEX_CODEC_AMR_WB) {
        m_encoder.Setup(codec == SONVEX_CODEC_AMR_WB, sampleRate, channels, bitRate);
    }
}

bool CAudioInputPin::CheckMediaType(const WaveFormat& format) const {
    // Above 16 bits the depth alone decides; tag, channels and rate are not compared. Up to 16
    // bits everything must match, including the block size: 2 channels of 16 bits need a
    // blockAlign of 4.
    if (m_bitsPerSample > 16) {
        return format.bitsPerSample == m_bitsPerSample;
    }
    const bool pcm =
        format.formatTag == WaveFormat::kTagPcm || format.formatTag == WaveFormat::kTagExtensible;
    return pcm && format.channels == m_channels &&
           format.samplesPerSec == static_cast<uint32_t>(m_sampleRate) &&
           format.bitsPerSample == m_bitsPerSample && format.blockAlign == m_channels * m_bitsPerSample / 8;
}

bool CAudioInputPin::GetMediaType(WaveFormat& format) const {
    if (m_bitsPerSample <= 16) {
        return false;
    }
    format = WaveFormat::ForSession(m_channels, m_sampleRate, m_bitsPerSample);
    return true;
}

void CAudioInputPin::Callback(const void* data, int length) {
    if (m_callback != nullptr) {
        m_callback(m_handle, data, length);
    }
}

// Returns -1 when an AMR encoder is not ready, else 0. A codec without an encoder here gets the
// bytes unchanged in a single callback.
int CAudioInputPin::Deliver(uint8_t* data, size_t bytes) {
    const bool amr = m_codec == SONVEX_CODEC_AMR_NB || m_codec == SONVEX_CODEC_AMR_WB;
    if (amr && !m_encoder.IsReady()) {
        return -1;
    }
    if (m_codec != SONVEX_CODEC_IMA_ADPCM && m_codec != SONVEX_CODEC_G711_ALAW && !amr) {
        Callback(data, static_cast<int>(bytes));
        return 0;
    }
    // The encoders read 16-bit samples, so the bytes are copied into an int16_t buffer, which also
    // settles alignment. An odd last byte is dropped.
    const int count = static_cast<int>(bytes / 2);
    m_samples.resize(static_cast<size_t>(count));
    std::memcpy(m_samples.data(), data, static_cast<size_t>(count) * 2);
    if (m_codec == SONVEX_CODEC_IMA_ADPCM) {
        DeliverAdpcm(m_samples.data(), count);
    } else if (m_codec == SONVEX_CODEC_G711_ALAW) {
        DeliverALaw(m_samples.data(), count);
    } else {
        DeliverAmr(m_samples.data(), count);
    }
    return 0;
}

void CAudioInputPin::DeliverAdpcm(const int16_t* samples, int count) {
    m_encoded.resize(kAdpcmPieceSamples / 2 + 1);
    for (int at = 0; at < count; at += kAdpcmPieceSamples) {
        const int piece = std::min(kAdpcmPieceSamples, count - at);
        // Each piece decodes on its own: no block header, so the state starts from {0, 0}.
        m_adpcm = AdpcmState{};
        AdpcmEncode(samples + at, piece, m_encoded.data(), m_adpcm);
        // Two bytes of PCM become four bits, a quarter of the size: 400 samples are 800 bytes and
        // give 200.
        Callback(m_encoded.data(), piece * 2 / 4);
    }
}

void CAudioInputPin::DeliverALaw(const int16_t* samples, int count) {
    m_encoded.resize(kALawRunSamples);
    for (int at = 0; at < count; at += kALawRunSamples) {
        const int run = std::min(kALawRunSamples, count - at);
        // The encoder's length counts input bytes, two per sample, while the output is one byte
        // per sample.
        G711::ALawEncode(m_encoded.data(), samples + at, run * 2);
        Callback(m_encoded.data(), run);
    }
}

void CAudioInputPin::EncodeAmrFrame(const int16_t* frame) {
    uint8_t bits[kAmrMaxFrameBytes];
    const int length = m_encoder.EncodeFrame(frame, bits);
    if (length > 0) {
        Callback(bits, length);
    }
}

// AMR encodes whole frames, so samples left over wait in m_carry for the next block. With a frame
// of 160, a block of 400 encodes two frames and carries 80; the next 400 first completes that
// frame with 80, then encodes two more and carries nothing. Between calls m_carryCount stays below
// one frame.
void CAudioInputPin::DeliverAmr(const int16_t* samples, int count) {
    const int frame = m_encoder.FrameSamples();
    int at = 0;
    if (m_carryCount > 0) {
        const int take = std::min(frame - m_carryCount, count);
        std::memcpy(m_carry + m_carryCount, samples, static_cast<size_t>(take) * 2);
        m_carryCount += take;
        at = take;
        if (m_carryCount < frame) {
            return;
        }
        EncodeAmrFrame(m_carry);
        m_carryCount = 0;
    }
    for (; count - at >= frame; at += frame) {
        EncodeAmrFrame(samples + at);
    }
    m_carryCount = count - at;
    std::memcpy(m_carry, samples + at, static_cast<size_t>(m_carryCount) * 2);
}

CAdpcmCaptureRender::CAdpcmCaptureRender(int channels, int sampleRate, int bitsPerSample, int bitRate,
                                         int codec, SonvexCaptureCallback callback, int handle)
    : m_bitsPerSample(bitsPerSample),
      m_pin(channels, sampleRate, bitsPerSample, bitRate, codec, callback, handle) {}

void CAdpcmCaptureRender::Stop() {
    std::lock_guard lock(m_lock);
    if (m_state == State::Running) {
        m_state = State::Paused; // a running filter pauses on its way to stopped
    }
    m_state = State::Stopped;
}

void CAdpcmCaptureRender::Pause() {
    std::lock_guard lock(m_lock);
    m_state = State::Paused;
}

void CAdpcmCaptureRender::Run() {
    std::lock_guard lock(m_lock);
    m_state = State::Running;
}

CAdpcmCaptureRender::State CAdpcmCaptureRender::GetState() {
    std::lock_guard lock(m_lock);
    return m_state;
}

int CAdpcmCaptureRender::Receive(const uint8_t* data, size_t bytes) {
    std::lock_guard lock(m_lock);
    // Paused still accepts data; Stopped alone refuses it. The lock is held until the callbacks
    // return, so a Stop from another thread waits for the block in progress.
    if (m_state == State::Stopped) {
        return -1;
    }
    m_work.assign(data, data + bytes);
    // Read once, so the whole block is scaled by the same gain even if m_gain changes meanwhile.
    const int gain = m_gain.load();
    if (gain != 100) {
        ApplyGain(m_work.data(), m_work.size(), m_bitsPerSample, gain);
    }
    return m_pin.Deliver(m_work.data(), m_work.size());
}

void CAdpcmCaptureRender::ApplyGain(uint8_t* data, size_t bytes, int bitsPerSample, int gain) {
    if (bitsPerSample == 8) {
        for (size_t i = 0; i < bytes; ++i) {
            // 8-bit PCM is unsigned with silence at 128, so the offset is removed before scaling:
            // 228 at gain 50 becomes 178.
            data[i] = static_cast<uint8_t>((data[i] - 128) * gain / 100 + 128);
        }
        return;
    }
    // Signed little-endian samples of 2, 3 or 4 bytes, each scaled at its own width.
    const size_t width = static_cast<size_t>(bitsPerSample / 8);
    if (width < 2 || width > 4) {
        return;
    }
    // The sample's bytes are placed at the top of a 32-bit word, and the right shift then extends
    // the sign. The 24-bit bytes 00 00 80 become -8388608; at gain 50 that is -4194304, written
    // back as 00 00 C0. The product is formed in 64 bits because a 32-bit sample times the gain
    // would overflow an int.
    const int shift = static_cast<int>(32 - width * 8);
    for (size_t at = 0; at + width <= bytes; at += width) {
        uint32_t raw = 0;
        for (size_t b = 0; b < width; ++b) {
            raw |= uint32_t(data[at + b]) << (8 * (b + (4 - width)));
        }
        const int64_t sample = int32_t(raw) >> shift;
        const int64_t scaled = sample * gain / 100;
        for (size_t b = 0; b < width; ++b) {
            data[at + b] = static_cast<uint8_t>(scaled >> (8 * b));
        }
    }
}
