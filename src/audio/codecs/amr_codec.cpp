/*
 * Wraps the opencore-amr and vo-amrwbenc libraries so that narrow and wide band share one encoder
 * class and one decoder class. Setup picks the band and creates the library state, the frame calls
 * then work on one frame at a time, and Release frees the state. A null m_codec means not ready,
 * and the frame calls answer it with -1.
 */
#include "audio/codecs/amr_codec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <cstring>
#include <iterator>

namespace {

// The position in each table is the mode number handed to the encoder, so the order of the rates
// must not change.
constexpr int kNbBitRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
constexpr int kWbBitRates[] = {6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850};

// Storage-format frame lengths by frame type, header byte included. Types without speech bits
// (SID variants we do not decode, reserved types, NO_DATA) take the header byte alone.
constexpr int kNbFrameLength[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
// For example, 12650 bit/s gives 253 bits per 20 ms frame, which fill 32 bytes; with the header
// that makes the 33 at type 2.
constexpr int kWbFrameLength[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};

} // namespace

int AmrModeFromBitRate(bool wideBand, int bitRate) {
    if (wideBand) {
        for (int mode = 0; mode < static_cast<int>(std::size(kWbBitRates)); ++mode) {
            if (kWbBitRates[mode] == bitRate) {
                return mode;
            }
        }
        return -1;
    }
    for (int mode = 0; mode < static_cast<int>(std::size(kNbBitRates)); ++mode) {
        if (kNbBitRates[mode] == bitRate) {
            return mode;
        }
    }
    return -1;
}

int AmrFrameLength(bool wideBand, uint8_t header) {
    // Header 0x3C gives type 7, a frame of 32 bytes in narrow band and 59 in wide band. The mask
    // keeps the index within the 16 entries.
    const int type = (header >> 3) & 0x0F;
    return wideBand ? kWbFrameLength[type] : kNbFrameLength[type];
}

CAmrEncoder::~CAmrEncoder() {
    Release();
}

bool CAmrEncoder::Setup(bool wideBand, int sampleRate, int channels, int bitRate) {
    // Must come before m_wideBand changes, because Release uses the old band to choose which
    // library frees the state.
    Release();
    m_wideBand = wideBand;
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_bitRate = bitRate;
    m_mode = AmrModeFromBitRate(wideBand, bitRate);
    if (channels != 1 || sampleRate != (wideBand ? 16000 : 8000) || m_mode < 0) {
        return false;
    }
    // The 0 turns off discontinuous transmission for narrow band; wide band takes the same setting
    // with each encode call instead.
    m_codec = wideBand ? E_IF_init() : Encoder_Interface_init(0);
    return m_codec != nullptr;
}

void CAmrEncoder::Release() {
    if (m_codec == nullptr) {
        return;
    }
    if (m_wideBand) {
        E_IF_exit(m_codec);
    } else {
        Encoder_Interface_exit(m_codec);
    }
    m_codec = nullptr;
}

int CAmrEncoder::EncodeFrame(const int16_t* pcm, uint8_t* out) {
    if (m_codec == nullptr) {
        return -1;
    }
    m_mode = AmrModeFromBitRate(m_wideBand, m_bitRate);
    if (m_mode < 0) {
        return -1;
    }
    if (m_wideBand) {
        return E_IF_encode(m_codec, m_mode, pcm, out, 0);
    }
    return Encoder_Interface_Encode(m_codec, static_cast<Mode>(m_mode), pcm, out, 0);
}

CAmrDecoder::~CAmrDecoder() {
    Release();
}

bool CAmrDecoder::Setup(bool wideBand) {
    Release();
    m_wideBand = wideBand;
    m_sampleRate = wideBand ? 16000 : 8000;
    m_channels = 1;
    m_codec = wideBand ? D_IF_init() : Decoder_Interface_init();
    return m_codec != nullptr;
}

void CAmrDecoder::Release() {
    if (m_codec == nullptr) {
        return;
    }
    if (m_wideBand) {
        D_IF_exit(m_codec);
    } else {
        Decoder_Interface_exit(m_codec);
    }
    m_codec = nullptr;
}

int CAmrDecoder::DecodeFrame(const uint8_t* data, int available, int16_t* pcm) {
    if (m_codec == nullptr || available < 1) {
        return -1;
    }
    const int length = AmrFrameLength(m_wideBand, data[0]);
    if (available < length) {
        return -1;
    }
    // The decoders read as many bytes as they expect for a frame type, which for types we treat as
    // header-only can be more than the frame holds; a zero-padded copy keeps them inside our memory.
    uint8_t frame[64] = {};
    // The length is at most 61, so the copy fits the 64-byte buffer.
    std::memcpy(frame, data, static_cast<size_t>(length));
    if (m_wideBand) {
        // The final 0 marks the frame as good, so the decoder decodes it instead of concealing a
        // loss.
        D_IF_decode(m_codec, frame, pcm, 0);
    } else {
        Decoder_Interface_Decode(m_codec, frame, pcm, 0);
    }
    return length;
}
