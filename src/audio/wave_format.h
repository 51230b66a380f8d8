#pragma once

#include <cstdint>

// The wave format a pin offers or accepts: plain PCM, or the extensible form used above 16 bits.
struct WaveFormat {
    static constexpr uint16_t kTagPcm = 1;
    static constexpr uint16_t kTagExtensible = 0xFFFE;

    uint16_t formatTag = kTagPcm;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraBytes = 0;
    // Extensible only.
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    bool pcmSubFormat = false;

    // Plain PCM up to 16 bits, the extensible form (24 valid bits, mask 1, PCM sub-format) above.
    static WaveFormat ForSession(int channels, int sampleRate, int bitsPerSample) {
        WaveFormat f;
        f.channels = static_cast<uint16_t>(channels);
        f.samplesPerSec = static_cast<uint32_t>(sampleRate);
        f.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
        f.avgBytesPerSec = static_cast<uint32_t>(channels * bitsPerSample / 8 * sampleRate);
        f.blockAlign = static_cast<uint16_t>(bitsPerSample / 8 * channels);
        if (bitsPerSample > 16) {
            f.formatTag = kTagExtensible;
            f.extraBytes = 22;
            f.validBitsPerSample = 24;
            f.channelMask = 1;
            f.pcmSubFormat = true;
        }
        return f;
    }

    // The media type's sample size.
    uint32_t SampleSize() const { return avgBytesPerSec / 2; }
};
