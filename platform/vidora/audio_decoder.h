#pragma once
// The sound of playback streams, decoded to 16-bit PCM with the program's speech codecs.

#include "audio/codecs/amr_codec.h"
#include "audio/codecs/ima_adpcm.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidora {

class CAudioDecoder {
public:
    enum class Codec { None, ImaAdpcm, Alaw, Amr, Pcm };

    // From the creation arguments (audio kind, codec id with the wide-band flag, channels, rate and
    // bits). Rates and channel counts out of range leave the decoder without sound.
    CAudioDecoder(int audioKind, int audioCodec, int channels, int sampleRate, int bitsPerSample);

    Codec GetCodec() const { return m_codec; }
    // The PCM that Decode gives: channels, rate, always 16 bits. Channels 0 when there is none.
    int Channels() const { return m_codec == Codec::None ? 0 : m_channels; }
    int SampleRate() const { return m_sampleRate; }

    // Appends the PCM of one audio block; a damaged block gives what decodes of it.
    void Decode(const uint8_t* data, size_t length, std::vector<int16_t>& pcm);

private:
    Codec m_codec = Codec::None;
    bool m_wideBand = false;
    int m_channels = 1;
    int m_sampleRate = 8000;
    int m_bits = 16;
    AdpcmState m_adpcm;
    CAmrDecoder m_amr;
};

} // namespace vidora
