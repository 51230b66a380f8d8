#pragma once

#include "audio/push_source_adpcm_audio.h"
#include "platform/audiodev/render_stream.h"

#include <memory>

// A playback session's graph: the push source rendered to the default audio output by an output
// stream whose thread pulls the pin's buffers.
class AdpcmPlayer {
public:
    AdpcmPlayer(int channels, int sampleRate, int bitsPerSample, int codec);
    virtual ~AdpcmPlayer();
    AdpcmPlayer(const AdpcmPlayer&) = delete;
    AdpcmPlayer& operator=(const AdpcmPlayer&) = delete;

    bool Build();
    bool IsBuilt() const { return m_built; }
    // Builds if needed, then stops and runs; a failure tears the player down.
    bool Run();
    // Pausing stops the graph: the queue is emptied and pushed data is dropped until the next run.
    void Stop();

    // Only when built; data pushed while stopped is dropped.
    void Push(const void* data, int length);

    // The output's attenuation in hundredths of a decibel, -10000 to 0.
    bool GetVolume(long& hundredthsDb) const;
    bool SetVolume(long hundredthsDb);

    CPushSourceAdpcmAudio* Source() { return m_source.get(); }

private:
    void TearDown();

    const int m_channels;
    const int m_sampleRate;
    const int m_bitsPerSample;
    const int m_codec;
    bool m_built = false;
    std::unique_ptr<CPushSourceAdpcmAudio> m_source;
    std::unique_ptr<audiodev::CRenderStream> m_output;
};
