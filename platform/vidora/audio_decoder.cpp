/*
 * Turns audio blocks into 16-bit samples appended to the caller's vector. The constructor settles
 * the codec, channels and rate once, and Decode then switches on that choice. ADPCM keeps its
 * coder state in the object between blocks, so the blocks of a stream must go through one decoder
 * in order.
 */
#include "platform/vidora/audio_decoder.h"

#include "audio/codecs/g711.h"
#include "platform/vidora/vidora.h"
#include "recfile/format/adpcm_block_header.h"

namespace vidora {

CAudioDecoder::CAudioDecoder(int audioKind, int audioCodec, int channels, int sampleRate, int bitsPerSample)
    : m_channels(channels), m_sampleRate(sampleRate), m_bits(bitsPerSample) {
    // The wide-band flag is masked off so that both AMR forms match the same id below.
    const int id = audioCodec & ~VIDORA_AUDIO_AMR_WIDE_BAND;
    if (audioKind == VIDORA_AUDIO_KIND_ALAW || id == VIDORA_AUDIO_ALAW) {
        m_codec = Codec::Alaw;
    } else if (id == 0 || id == VIDORA_AUDIO_ADPCM) {
        m_codec = Codec::ImaAdpcm;
    } else if (id == VIDORA_AUDIO_AMR) {
        m_wideBand = (audioCodec & VIDORA_AUDIO_AMR_WIDE_BAND) != 0;
        m_codec = m_amr.Setup(m_wideBand) ? Codec::Amr : Codec::None;
        // AMR sets its own format and returns early, so the channels and rate passed in are
        // ignored and skip the range check.
        m_channels = 1;
        m_sampleRate = m_wideBand ? 16000 : 8000;
        return;
    } else {
        m_codec = Codec::Pcm;
        // The sample size matters for plain PCM alone; the other codecs ignore it.
        if (m_bits != 8 && m_bits != 16) {
            m_codec = Codec::None;
        }
    }
    if (m_channels < 1 || m_channels > 8 || m_sampleRate < 1000 || m_sampleRate > 192000) {
        m_codec = Codec::None;
    }
}

void CAudioDecoder::Decode(const uint8_t* data, size_t length, std::vector<int16_t>& pcm) {
    if (data == nullptr || length == 0) {
        return;
    }
    switch (m_codec) {
    case Codec::None:
        return;
    case Codec::Alaw: {
        const size_t start = pcm.size();
        // A-law holds one sample per byte, so 160 bytes add 160 samples.
        pcm.resize(start + length);
        G711::ALawDecode(pcm.data() + start, data, static_cast<int>(length));
        return;
    }
    case Codec::ImaAdpcm: {
        // A block with a header carries the coder state at its start; bare nibbles go on from the
        // previous block's state.
        AdpcmBlockHeader header;
        const size_t headerSize = header.Read(data, length);
        if (headerSize != 0) {
            m_adpcm.predicted = header.predicted;
            // The IMA step table has 89 entries, so 88 is the last valid index; a damaged header
            // must not point past it.
            m_adpcm.index = header.stepIndex > 88 ? 88 : header.stepIndex;
        }
        size_t bytes = length - headerSize;
        // Bytes beyond the length stated in the header are left out, while a stated length larger
        // than the block is ignored.
        if (headerSize == AdpcmBlockHeader::kSize16 && header.dataLength < bytes) {
            bytes = header.dataLength;
        }
        const size_t start = pcm.size();
        // Each byte holds two 4-bit codes: 100 bytes give 200 samples.
        pcm.resize(start + bytes * 2);
        AdpcmDecode(data + headerSize, static_cast<int>(bytes * 2), pcm.data() + start, m_adpcm);
        return;
    }
    case Codec::Amr: {
        const int frameSamples = m_amr.FrameSamples();
        size_t offset = 0;
        while (offset < length) {
            const size_t start = pcm.size();
            pcm.resize(start + frameSamples);
            const int used =
                m_amr.DecodeFrame(data + offset, static_cast<int>(length - offset), pcm.data() + start);
            // Drops the space reserved for the frame that failed; the frames decoded before it
            // stay in pcm.
            if (used <= 0) {
                pcm.resize(start);
                return;
            }
            offset += static_cast<size_t>(used);
        }
        return;
    }
    case Codec::Pcm:
        if (m_bits == 8) {
            for (size_t i = 0; i < length; ++i) {
                // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                pcm.push_back(static_cast<int16_t>((int(data[i]) - 128) << 8));
            }
        } else {
            // Low byte first, so 34 12 gives 4660; an odd last byte is dropped.
            for (size_t i = 0; i + 1 < length; i += 2) {
                pcm.push_back(static_cast<int16_t>(uint16_t(data[i] | (data[i + 1] << 8))));
            }
        }
        return;
    }
}

} // namespace vidora
