// What a player reads of a fed frame before libavcodec sees it: the codec and key frame of the
// video bytes, and the audio block in every audio codec. First byte: audio codec; second byte:
// where the video bytes end (as a share of the rest); then video, then audio.
#include "platform/vidora/audio_decoder.h"
#include "platform/vidora/video_decoder.h"
#include "platform/vidora/vidora.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    struct Audio {
        int kind, codec, rate, bits;
    };
    static constexpr Audio kAudio[] = {
        {VIDORA_AUDIO_KIND_ALAW, 0, 8000, 16},
        {VIDORA_AUDIO_KIND_CODEC, VIDORA_AUDIO_ADPCM, 8000, 16},
        {VIDORA_AUDIO_KIND_CODEC, VIDORA_AUDIO_AMR, 8000, 16},
        {VIDORA_AUDIO_KIND_CODEC, VIDORA_AUDIO_AMR | VIDORA_AUDIO_AMR_WIDE_BAND, 16000, 16},
        {VIDORA_AUDIO_KIND_CODEC, 1, 8000, 8},
        {VIDORA_AUDIO_KIND_CODEC, 1, 16000, 16},
    };
    const Audio& audio = kAudio[data[0] % (sizeof(kAudio) / sizeof(kAudio[0]))];
    const size_t rest = size - 2;
    const size_t videoLength = rest * data[1] / 255;
    const uint8_t* video = data + 2;
    const uint8_t* sound = video + videoLength;
    const size_t soundLength = rest - videoLength;

    const vidora::VideoCodec codec = vidora::SniffVideoCodec(video, videoLength);
    vidora::IsKeyFrame(vidora::VideoCodec::H264, video, videoLength);
    vidora::IsKeyFrame(vidora::VideoCodec::Mpeg4, video, videoLength);
    (void)codec;

    vidora::CAudioDecoder decoder(audio.kind, audio.codec, 1, audio.rate, audio.bits);
    std::vector<int16_t> pcm;
    // Twice: bare ADPCM goes on from the state the first block left.
    decoder.Decode(sound, soundLength, pcm);
    decoder.Decode(sound, soundLength, pcm);
    return 0;
}
