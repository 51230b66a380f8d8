#pragma once

#include <cstdint>

// AMR-NB and AMR-WB in the storage format (one header byte carrying the frame type in bits 3 to 6,
// then the speech bits). Narrow band runs at 8000 Hz with 160-sample frames, wide band at 16000 Hz
// with 320-sample frames; both are mono.

constexpr int kAmrNbFrameSamples = 160;
constexpr int kAmrWbFrameSamples = 320;
constexpr int kAmrMaxFrameBytes = 61; // largest storage frame of either band, header included

// Mode for a bit rate in bit/s, or -1 when the band has no mode of that rate.
int AmrModeFromBitRate(bool wideBand, int bitRate);

// Storage-format length of the frame that begins with this header byte, header included.
int AmrFrameLength(bool wideBand, uint8_t header);

class CAmrEncoder {
public:
    CAmrEncoder() = default;
    ~CAmrEncoder();
    CAmrEncoder(const CAmrEncoder&) = delete;
    CAmrEncoder& operator=(const CAmrEncoder&) = delete;

    // Accepts only one channel at the band's rate and a bit rate with a mode; otherwise the
    // encoder stays not ready and false is returned.
    bool Setup(bool wideBand, int sampleRate, int channels, int bitRate);
    void Release();
    bool IsReady() const { return m_codec != nullptr; }
    int FrameSamples() const { return m_wideBand ? kAmrWbFrameSamples : kAmrNbFrameSamples; }

    // Encodes one frame of FrameSamples() samples into out (at least kAmrMaxFrameBytes bytes).
    // Returns the frame's length, or -1 when not ready or the bit rate gives no mode.
    int EncodeFrame(const int16_t* pcm, uint8_t* out);

private:
    bool m_wideBand = false;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_bitRate = 0;
    int m_mode = -1;
    void* m_codec = nullptr;
};

class CAmrDecoder {
public:
    CAmrDecoder() = default;
    ~CAmrDecoder();
    CAmrDecoder(const CAmrDecoder&) = delete;
    CAmrDecoder& operator=(const CAmrDecoder&) = delete;

    bool Setup(bool wideBand);
    void Release();
    bool IsReady() const { return m_codec != nullptr; }
    bool IsWideBand() const { return m_wideBand; }
    int SampleRate() const { return m_sampleRate; }
    int FrameSamples() const { return m_wideBand ? kAmrWbFrameSamples : kAmrNbFrameSamples; }

    // Decodes the frame at the start of data into FrameSamples() samples. Returns the bytes the
    // frame takes, or -1 when fewer bytes are available than its header announces (or not ready).
    int DecodeFrame(const uint8_t* data, int available, int16_t* pcm);

private:
    bool m_wideBand = false;
    int m_sampleRate = 0;
    int m_channels = 0;
    void* m_codec = nullptr;
};
