/*
 * Plays pushed audio by pairing a push source with an output stream. Build creates and opens the
 * pair, Run starts the source and then the output, and from then on the output's thread asks the
 * source's pin to fill its buffers. Both objects exist together or not at all; m_built records
 * which, and Stop, Push and the volume calls check it before touching either.
 */
#include "audio/adpcm_player.h"

AdpcmPlayer::AdpcmPlayer(int channels, int sampleRate, int bitsPerSample, int codec)
    : m_channels(channels), m_sampleRate(sampleRate), m_bitsPerSample(bitsPerSample), m_codec(codec) {}

AdpcmPlayer::~AdpcmPlayer() {
    TearDown();
}

bool AdpcmPlayer::Build() {
    if (m_built) {
        return true;
    }
    auto source = std::make_unique<CPushSourceAdpcmAudio>(m_channels, m_sampleRate, m_bitsPerSample, m_codec);
    auto output = std::make_unique<audiodev::CRenderStream>();
    const audiodev::PcmFormat format{m_channels, m_sampleRate, m_bitsPerSample};
    const int bufferBytes = source->Pin().BufferBytes();
    // Both objects stay local until the device opens, so a failed build leaves the members empty
    // and can be tried again.
    if (bufferBytes <= 0 || output->Open("", format, static_cast<size_t>(bufferBytes),
                                         CPushPinAdpcmAudio::kBufferCount) != audiodev::kOk) {
        return false;
    }
    m_source = std::move(source);
    m_output = std::move(output);
    m_built = true;
    return true;
}

bool AdpcmPlayer::Run() {
    if (!Build()) {
        return false;
    }
    Stop();
    m_source->Run();
    CPushPinAdpcmAudio& pin = m_source->Pin();
    pin.OnRun();
    // The callback holds a reference to a pin that m_source owns, so the source must outlive the
    // output; TearDown therefore resets the output first.
    const int started = m_output->Start([&pin](uint8_t* buffer, size_t capacity) {
        int64_t start = 0;
        int64_t end = 0;
        return pin.FillBuffer(buffer, static_cast<int>(capacity), start, end);
    });
    if (started != audiodev::kOk) {
        Stop();
        TearDown();
        return false;
    }
    return true;
}

void AdpcmPlayer::Stop() {
    if (!m_built) {
        return;
    }
    // The stopping source wakes the pin, so the output thread can be joined.
    m_source->Stop();
    m_output->Stop();
    m_source->Pin().ReleaseCurrent();
}

void AdpcmPlayer::Push(const void* data, int length) {
    if (m_built) {
        m_source->Push(data, length);
    }
}

bool AdpcmPlayer::GetVolume(long& hundredthsDb) const {
    if (!m_built) {
        return false;
    }
    hundredthsDb = m_output->GetVolume();
    return true;
}

bool AdpcmPlayer::SetVolume(long hundredthsDb) {
    return m_built && m_output->SetVolume(hundredthsDb) == audiodev::kOk;
}

void AdpcmPlayer::TearDown() {
    Stop();
    m_output.reset();
    m_source.reset();
    m_built = false;
}
