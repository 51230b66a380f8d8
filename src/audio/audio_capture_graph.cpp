/*
 * Connects a capture device to a sink that encodes its buffers and calls the session back. Build
 * checks the settings, opens the device and keeps both objects only if everything succeeds; after
 * Run, the device's thread drives the sink's Receive. The gain is held here as well as in the
 * sink, so it can be set before a sink exists.
 */
#include "audio/audio_capture_graph.h"

AudioCaptureGraph::AudioCaptureGraph(int device, int channels, int sampleRate, int bitsPerSample, int bitRate,
                                     int codec, SonvexCaptureCallback callback, int handle)
    : m_deviceIndex(device), m_channels(channels), m_sampleRate(sampleRate), m_bitsPerSample(bitsPerSample),
      m_bitRate(bitRate), m_codec(codec), m_callback(callback), m_handle(handle) {}

AudioCaptureGraph::~AudioCaptureGraph() {
    TearDown();
}

bool AudioCaptureGraph::Build(const std::vector<audiodev::InputDevice>& devices) {
    if (m_built) {
        return true;
    }
    // The index is looked up only while building; once built, a later Run keeps the opened device
    // and ignores the list it is given.
    if (m_deviceIndex < 0 || m_deviceIndex >= static_cast<int>(devices.size())) {
        return false;
    }
    auto sink = std::make_unique<CAdpcmCaptureRender>(m_channels, m_sampleRate, m_bitsPerSample, m_bitRate,
                                                      m_codec, m_callback, m_handle);
    const bool amr = m_codec == SONVEX_CODEC_AMR_NB || m_codec == SONVEX_CODEC_AMR_WB;
    const bool speechCodec = amr || m_codec == SONVEX_CODEC_IMA_ADPCM || m_codec == SONVEX_CODEC_G711_ALAW;
    // The speech codecs code 16-bit samples only, and an AMR format or bit rate the encoder refuses
    // would give a session that never delivers anything: both fail the start instead.
    if ((speechCodec && m_bitsPerSample != 16) || (amr && !sink->GetPin(0)->IsEncoderReady())) {
        return false;
    }
    // The device is opened in exactly the session's format, which the pin must accept.
    const WaveFormat format = WaveFormat::ForSession(m_channels, m_sampleRate, m_bitsPerSample);
    if (!sink->GetPin(0)->CheckMediaType(format)) {
        return false;
    }
    auto device = std::make_unique<audiodev::CCaptureStream>();
    // One second takes rate * channels * bits / 8 bytes, so dividing by 16 gives half a second:
    // 8000 Hz, mono, 16 bits gives 8000 bytes.
    const size_t bufferBytes = static_cast<size_t>(m_sampleRate) * m_channels * m_bitsPerSample / 16;
    if (device->Open(devices[static_cast<size_t>(m_deviceIndex)].id,
                     audiodev::PcmFormat{m_channels, m_sampleRate, m_bitsPerSample},
                     bufferBytes) != audiodev::kOk) {
        return false;
    }
    sink->SetGain(m_gain);
    m_sink = std::move(sink);
    m_device = std::move(device);
    m_built = true;
    return true;
}

bool AudioCaptureGraph::Run(const std::vector<audiodev::InputDevice>& devices) {
    if (!Build(devices)) {
        return false;
    }
    Stop();
    // The sink refuses buffers while stopped, so it must run before the device can deliver the
    // first one.
    m_sink->Run();
    CAdpcmCaptureRender* sink = m_sink.get();
    if (m_device->Start([sink](const uint8_t* data, size_t bytes) { sink->Receive(data, bytes); }) !=
        audiodev::kOk) {
        Stop();
        TearDown();
        return false;
    }
    return true;
}

void AudioCaptureGraph::Stop() {
    if (!m_built) {
        return;
    }
    // Stopped first so that buffers arriving while the device winds down are refused.
    m_sink->Stop();
    m_device->Stop();
}

void AudioCaptureGraph::SetGain(int gain) {
    m_gain = gain;
    if (m_sink != nullptr) {
        m_sink->SetGain(gain);
    }
}

void AudioCaptureGraph::TearDown() {
    Stop();
    // The device's callback keeps a raw pointer to the sink, so the device has to go first.
    m_device.reset();
    m_sink.reset();
    m_built = false;
}
