#pragma once

#include "audio/codecs/amr_codec.h"

#include <cstddef>
#include <cstdint>

// Turns the audio bytes of a record frame into the 16-bit PCM that the clip kinds write. Both clip
// kinds declare exactly what this produces: PCM with PcmChannels() channels at PcmSampleRate().
class CClipAudio {
public:
    // Largest PCM a frame may give; a frame whose audio would give more keeps its audio out of the clip.
    static constexpr size_t kMaxPcmBytes = 32768;
    static constexpr size_t kMaxAlawBytes = 2048;

    // tapeloCode 0x8006 is A-law (one sample per byte), 0x8008 AMR (narrow band, or wide band for a
    // sample rate of 16000), anything else IMA ADPCM after an optional block header.
    bool Setup(int tapeloCode, int channels, int sampleRate);

    int PcmChannels() const { return channels_; }
    int PcmSampleRate() const { return sampleRate_; }

    // Converts one frame's audio into pcm (room for kMaxPcmBytes). Returns the PCM bytes, or 0 when the
    // audio is empty, too long or not decodable.
    size_t Convert(const uint8_t* audio, size_t length, int16_t* pcm);

private:
    int code_ = 0;
    int channels_ = 1;
    int sampleRate_ = 8000;
    CAmrDecoder amr_;
};
