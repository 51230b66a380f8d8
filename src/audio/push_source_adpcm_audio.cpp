/*
 * Turns pushed packets of coded audio into time-stamped PCM. Push copies a packet into the queue
 * and trims the oldest ones above a bound counted in decoded bytes. FillBuffer takes one packet
 * through TakeNextPacket, decodes what fits and keeps the rest for its next call, so one buffer
 * holds audio of a single packet. The queue, its byte count and the stop flag are guarded by
 * m_lock; the pin's own packet and decode position have no lock. After Stop, packets are refused
 * until Run clears the flag.
 */
#include "audio/push_source_adpcm_audio.h"

#include "audio/codecs/g711.h"
#include "audio/sonvex.h"
#include "recfile/format/adpcm_block_header.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000; // 100 ns

} // namespace

CPushPinAdpcmAudio::CPushPinAdpcmAudio(CPushSourceAdpcmAudio& source, int channels, int sampleRate,
                                       int bitsPerSample, int codec)
    : m_source(source), m_channels(channels), m_sampleRate(sampleRate), m_bitsPerSample(bitsPerSample),
      m_codec(codec) {
    if (codec == SONVEX_CODEC_AMR_NB || codec == SONVEX_CODEC_AMR_WB) {
        m_decoder.Setup(codec == SONVEX_CODEC_AMR_WB);
    }
}

CPushPinAdpcmAudio::~CPushPinAdpcmAudio() {
    ReleaseCurrent();
}

WaveFormat CPushPinAdpcmAudio::GetMediaType() const {
    return WaveFormat::ForSession(m_channels, m_sampleRate, m_bitsPerSample);
}

int CPushPinAdpcmAudio::BufferBytes() const {
    // An eighth of a second, in whole frames.
    const WaveFormat format = GetMediaType();
    // Keeps the division below from a blockAlign of 0, which a sample size under 8 bits would
    // give.
    const uint32_t align = std::max<uint32_t>(format.blockAlign, 1);
    // Dividing and multiplying by align rounds down to whole frames: 44100 Hz stereo at 16 bits
    // gives 176400 / 8 = 22050, then 22048 bytes.
    return static_cast<int>(format.avgBytesPerSec / 8 / align * align);
}

// Only the clock restarts; a partly played packet and its position stay.
void CPushPinAdpcmAudio::OnRun() {
    m_totalBytes = 0;
    m_endTime = 0;
}

void CPushPinAdpcmAudio::ReleaseCurrent() {
    m_current.Release();
    m_current = Packet{};
    m_consumed = 0;
}

int CPushPinAdpcmAudio::FillBuffer(uint8_t* buffer, int size, int64_t& startTime, int64_t& endTime) {
    if (!m_current.IsValid()) {
        m_consumed = 0;
        // Each packet brings its own ADPCM start state, so nothing carries over from the packet
        // before.
        m_headerRead = false;
        if (!m_source.TakeNextPacket(m_current)) {
            return -1;
        }
    }
    int produced = 0;
    switch (m_codec) {
    case SONVEX_CODEC_IMA_ADPCM:
        produced = DecodeAdpcm(buffer, size);
        break;
    case SONVEX_CODEC_G711_ALAW:
        produced = DecodeALaw(buffer, size);
        break;
    case SONVEX_CODEC_AMR_NB:
    case SONVEX_CODEC_AMR_WB:
        if (!m_decoder.IsReady()) {
            return -1;
        }
        produced = DecodeAmr(buffer, size);
        break;
    // PCM and any codec value not listed above is copied through unchanged.
    default: {
        produced = std::min(m_current.length - m_consumed, size);
        std::memcpy(buffer, m_current.data + m_consumed, static_cast<size_t>(produced));
        m_consumed += produced;
        break;
    }
    }

    m_totalBytes += produced;
    // Times come from the running total, not from added durations, so rounding errors do not pile
    // up. At 8000 Hz mono and 16 bits, 320 bytes end at 320 * 10000000 / 16000 = 200000 units, or
    // 20 ms; adding half the divisor rounds to the nearest unit.
    const int64_t bytesPerSecond = static_cast<int64_t>(m_sampleRate) * m_channels * (m_bitsPerSample / 8);
    startTime = m_endTime;
    m_endTime =
        bytesPerSecond > 0 ? (m_totalBytes * kUnitsPerSecond + bytesPerSecond / 2) / bytesPerSecond : 0;
    endTime = m_endTime;

    // A used-up packet goes back at once, which frees its slot and makes the next call fetch a new
    // one.
    if (m_consumed >= m_current.length) {
        ReleaseCurrent();
    }
    return produced;
}

int CPushPinAdpcmAudio::DecodeAdpcm(uint8_t* buffer, int size) {
    if (!m_headerRead) {
        // A block may start with the coder state it was encoded from; without one it starts from {0, 0}.
        AdpcmBlockHeader header;
        m_consumed += static_cast<int>(header.Read(m_current.data, static_cast<size_t>(m_current.length)));
        m_adpcm.predicted = header.predicted;
        m_adpcm.index = header.stepIndex;
        m_headerRead = true;
    }
    // One byte holds two samples and so becomes 4 output bytes: a 2000-byte buffer takes at most
    // 500. m_adpcm keeps the coder state when a packet is spread over several buffers.
    const int bytes = std::min(m_current.length - m_consumed, size / 4);
    AdpcmDecode(m_current.data + m_consumed, bytes * 2, reinterpret_cast<int16_t*>(buffer), m_adpcm);
    m_consumed += bytes;
    return bytes * 4;
}

// A call gives at most 2048 bytes, from 1024 codes, however large the buffer is; later calls
// finish a longer packet.
int CPushPinAdpcmAudio::DecodeALaw(uint8_t* buffer, int size) {
    // One 16-bit sample per code, at the session's rate.
    const int codes = std::min(m_current.length - m_consumed, std::min(size, 2048) / 2);
    const int produced =
        G711::ALawDecode(reinterpret_cast<short*>(buffer), m_current.data + m_consumed, codes);
    m_consumed += codes;
    return produced;
}

int CPushPinAdpcmAudio::DecodeAmr(uint8_t* buffer, int size) {
    const int frameSamples = m_decoder.FrameSamples();
    int produced = 0;
    // Whole frames only, and only while the room left is larger than one frame: with 160-sample
    // frames, 2000 bytes take six frames, 1920 bytes.
    while ((size - produced) / 2 > frameSamples && m_consumed < m_current.length) {
        const int used = m_decoder.DecodeFrame(m_current.data + m_consumed, m_current.length - m_consumed,
                                               reinterpret_cast<int16_t*>(buffer + produced));
        if (used < 0) {
            // The packet ends inside a frame: that frame cannot be decoded, and keeping the packet
            // would stall playback for good, so the rest is dropped.
            m_consumed = m_current.length;
            break;
        }
        m_consumed += used;
        produced += frameSamples * 2;
    }
    return produced;
}

CPushSourceAdpcmAudio::CPushSourceAdpcmAudio(int channels, int sampleRate, int bitsPerSample, int codec)
    : m_codec(codec), m_maxQueuedBytes(static_cast<int64_t>(channels) * sampleRate * (bitsPerSample / 8) *
                                       kMaxQueuedMs / 1000),
      m_pin(std::make_unique<CPushPinAdpcmAudio>(*this, channels, sampleRate, bitsPerSample, codec)) {}

// The pin goes first because it gives its packet back to m_pool. Packet has no destructor that
// releases its memory, so the queued ones are released by hand.
CPushSourceAdpcmAudio::~CPushSourceAdpcmAudio() {
    m_pin.reset();
    std::lock_guard lock(m_lock);
    for (Packet& packet : m_queue) {
        packet.Release();
    }
    m_queue.clear();
}

// Has to give the same result when a packet enters and when it leaves, or m_queuedBytes would
// drift. A 160-byte packet counts as 640 bytes in IMA ADPCM and 320 in A-law.
int64_t CPushSourceAdpcmAudio::DecodedBytes(const Packet& packet) const {
    switch (m_codec) {
    case SONVEX_CODEC_IMA_ADPCM:
        return int64_t(packet.length) * 4;
    case SONVEX_CODEC_G711_ALAW:
        return int64_t(packet.length) * 2;
    case SONVEX_CODEC_AMR_NB:
    case SONVEX_CODEC_AMR_WB: {
        const bool wideBand = m_codec == SONVEX_CODEC_AMR_WB;
        int64_t frames = 0;
        // The step comes from the first byte of each frame; a last frame that is cut short still
        // counts as a whole one.
        for (int at = 0; at < packet.length; at += AmrFrameLength(wideBand, packet.data[at])) {
            ++frames;
        }
        return frames * (wideBand ? kAmrWbFrameSamples : kAmrNbFrameSamples) * 2;
    }
    default:
        return packet.length;
    }
}

void CPushSourceAdpcmAudio::Push(const void* data, int length) {
    std::lock_guard lock(m_lock);
    if (m_stopping) {
        return;
    }
    m_queue.push_back(m_pool.Acquire(data, length));
    m_queuedBytes += DecodedBytes(m_queue.back());
    // The newest packet stays even when it alone exceeds the bound. Release may take the pool's
    // mutex here, so the lock order is m_lock, then the pool.
    while (m_queuedBytes > m_maxQueuedBytes && m_queue.size() > 1) {
        m_queuedBytes -= DecodedBytes(m_queue.front());
        m_queue.front().Release();
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queued.notify_all();
}

// The packet being played has already left the queue and remains the pin's to release.
void CPushSourceAdpcmAudio::Stop() {
    std::lock_guard lock(m_lock);
    m_stopping = true;
    for (Packet& packet : m_queue) {
        packet.Release();
    }
    m_queue.clear();
    m_queuedBytes = 0;
    m_queued.notify_all();
}

void CPushSourceAdpcmAudio::Run() {
    std::lock_guard lock(m_lock);
    m_stopping = false;
}

bool CPushSourceAdpcmAudio::IsStopping() const {
    std::lock_guard lock(m_lock);
    return m_stopping;
}

bool CPushSourceAdpcmAudio::TakeNextPacket(Packet& packet) {
    std::unique_lock lock(m_lock);
    m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) {
        return false;
    }
    // Ownership moves to the caller: the queue's copy is popped without a release.
    packet = m_queue.front();
    m_queue.pop_front();
    m_queuedBytes -= DecodedBytes(packet);
    return true;
}

size_t CPushSourceAdpcmAudio::QueuedPackets() const {
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

uint64_t CPushSourceAdpcmAudio::DroppedPackets() const {
    std::lock_guard lock(m_lock);
    return m_dropped;
}
