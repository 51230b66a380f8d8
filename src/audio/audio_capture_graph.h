#pragma once

#include "audio/adpcm_capture_render.h"
#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/capture_stream.h"

#include <memory>
#include <string>
#include <vector>

// A capture session's graph: the capture device, read by its own stream thread, feeding the sink
// filter. Nothing is rendered to a speaker.
class AudioCaptureGraph {
public:
    AudioCaptureGraph(int device, int channels, int sampleRate, int bitsPerSample, int bitRate, int codec,
                      SonvexCaptureCallback callback, int handle);
    ~AudioCaptureGraph();
    AudioCaptureGraph(const AudioCaptureGraph&) = delete;
    AudioCaptureGraph& operator=(const AudioCaptureGraph&) = delete;

    // Opens the device of the list for the session's exact format with half-second buffers.
    bool Build(const std::vector<audiodev::InputDevice>& devices);
    bool IsBuilt() const { return m_built; }
    // Builds if needed, then stops and runs; a failure tears the graph down.
    bool Run(const std::vector<audiodev::InputDevice>& devices);
    void Stop();

    // The session's capture volume: the sink's software gain in percent.
    int GetGain() const { return m_gain; }
    void SetGain(int gain);

    // True on the graph's own streaming thread, i.e. inside a capture callback.
    bool IsStreamThread() const { return m_device != nullptr && m_device->IsStreamThread(); }
    CAdpcmCaptureRender* Sink() { return m_sink.get(); }

private:
    void TearDown();

    const int m_deviceIndex;
    const int m_channels;
    const int m_sampleRate;
    const int m_bitsPerSample;
    const int m_bitRate;
    const int m_codec;
    const SonvexCaptureCallback m_callback;
    const int m_handle;
    bool m_built = false;
    int m_gain = 100;
    std::unique_ptr<audiodev::CCaptureStream> m_device;
    std::unique_ptr<CAdpcmCaptureRender> m_sink;
};
