/*
 * Setup settles the codec, channel count and sample rate once, and Convert then decodes each frame
 * by that choice. Each branch of Convert checks its size limit before it decodes into pcm. ADPCM
 * starts anew from every frame's own header, while amr_ lives on from one call to the next.
 */
#include "recfile/writer/clip_audio.h"

#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "recfile/format/adpcm_block_header.h"
#include "recfile/writer/tapelo.h"

bool CClipAudio::Setup(int tapeloCode, int channels, int sampleRate) {
    code_ = tapeloCode;
    channels_ = channels > 0 && channels <= 8 ? channels : 1;
    sampleRate_ = sampleRate > 0 ? sampleRate : 8000;
    amr_.Release();
    if (code_ != TAPELO_AUDIO_AMR)
        return true;
    // AMR is mono at the band's own rate, whatever the caller said.
    channels_ = 1;
    if (!amr_.Setup(sampleRate == 16000))
        return false;
    sampleRate_ = amr_.SampleRate();
    return true;
}

size_t CClipAudio::Convert(const uint8_t* audio, size_t length, int16_t* pcm) {
    if (!audio || length == 0)
        return 0;
    if (code_ == TAPELO_AUDIO_G711_ALAW) {
        if (length > kMaxAlawBytes)
            return 0;
        G711::ALawDecode(pcm, audio, static_cast<int>(length));
        return length * 2;
    }
    if (code_ == TAPELO_AUDIO_AMR) {
        if (!amr_.IsReady())
            return 0;
        const size_t frameBytes = static_cast<size_t>(amr_.FrameSamples()) * 2;
        size_t done = 0;
        size_t pos = 0;
        while (pos < length) {
            // Checked before each AMR frame; an overrun returns 0 for the whole audio, dropping
            // what was already decoded.
            if (done + frameBytes > kMaxPcmBytes)
                return 0;
            const int used = amr_.DecodeFrame(audio + pos, static_cast<int>(length - pos), pcm + done / 2);
            if (used <= 0)
                break; // a frame cut off at the end: keep what decoded before it
            pos += static_cast<size_t>(used);
            done += frameBytes;
        }
        return done;
    }
    AdpcmBlockHeader header;
    const size_t skip = header.Read(audio, length);
    const size_t data = length - skip;
    // Each ADPCM byte holds two 4-bit samples of two PCM bytes each: 160 data bytes give 640, and
    // 8192 are the most that fit.
    if (data * 4 > kMaxPcmBytes)
        return 0;
    AdpcmState state;
    state.predicted = header.predicted;
    // The IMA step table ends at index 88.
    state.index = header.stepIndex > 88 ? 88 : header.stepIndex;
    AdpcmDecode(audio + skip, static_cast<int>(data * 2), pcm, state);
    return data * 4;
}
