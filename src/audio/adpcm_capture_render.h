#pragma once

#include "audio/codecs/amr_codec.h"
#include "audio/codecs/ima_adpcm.h"
#include "audio/sonvex.h"
#include "audio/wave_format.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CAdpcmCaptureRender;

// The sink's input pin "Audio Input Pin": encodes the captured PCM with the session's codec and hands
// every encoded block to the capture callback.
class CAudioInputPin {
public:
    static constexpr const char* kName = "Audio Input Pin";
    static constexpr int kAdpcmPieceSamples = 2000;
    static constexpr int kALawRunSamples = 8192;

    CAudioInputPin(int channels, int sampleRate, int bitsPerSample, int bitRate, int codec,
                   SonvexCaptureCallback callback, int handle);

    // Whether a type the device offers is the session's exact format.
    bool CheckMediaType(const WaveFormat& format) const;
    // The pin offers a type of its own only above 16 bits.
    bool GetMediaType(WaveFormat& format) const;
    bool IsEncoderReady() const { return m_encoder.IsReady(); }

    // Encodes gain-adjusted samples and calls back; -1 when an AMR encoder is not ready.
    int Deliver(uint8_t* data, size_t bytes);
    int CarriedSamples() const { return m_carryCount; }

private:
    void DeliverAdpcm(const int16_t* samples, int count);
    void DeliverALaw(const int16_t* samples, int count);
    void DeliverAmr(const int16_t* samples, int count);
    void EncodeAmrFrame(const int16_t* frame);
    void Callback(const void* data, int length);

    const int m_channels;
    const int m_sampleRate;
    const int m_bitsPerSample;
    const int m_codec;
    const SonvexCaptureCallback m_callback;
    const int m_handle;
    CAmrEncoder m_encoder;
    int16_t m_carry[kAmrWbFrameSamples] = {};
    int m_carryCount = 0;
    AdpcmState m_adpcm;
    std::vector<int16_t> m_samples;
    std::vector<uint8_t> m_encoded;
};

// The capture graph's sink filter "Audio Capture Render": applies the session's software gain and
// passes the buffer to its pin. Buffers arriving while the filter is stopped are refused.
class CAdpcmCaptureRender {
public:
    static constexpr const char* kName = "Audio Capture Render";
    enum class State { Stopped, Paused, Running };

    CAdpcmCaptureRender(int channels, int sampleRate, int bitsPerSample, int bitRate, int codec,
                        SonvexCaptureCallback callback, int handle);

    int GetPinCount() const { return 1; }
    CAudioInputPin* GetPin(int index) { return index == 0 ? &m_pin : nullptr; }

    // Percent, 0 to 100; read by the streaming thread without the filter lock so that a volume call
    // never waits for a running callback.
    void SetGain(int gain) { m_gain.store(gain); }
    int GetGain() const { return m_gain.load(); }

    void Stop();
    void Pause();
    void Run();
    State GetState();

    // One captured buffer, on the streaming thread. 0, or -1 when refused.
    int Receive(const uint8_t* data, size_t bytes);

    // Multiplies every sample by gain / 100, truncating toward zero.
    static void ApplyGain(uint8_t* data, size_t bytes, int bitsPerSample, int gain);

private:
    const int m_bitsPerSample;
    std::recursive_mutex m_lock;
    State m_state = State::Stopped;
    std::atomic<int> m_gain{100};
    CAudioInputPin m_pin;
    std::vector<uint8_t> m_work;
};
