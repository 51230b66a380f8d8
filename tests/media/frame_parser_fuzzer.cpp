// Feeds arbitrary bytes to the frame parsers as device, record and raw frames and reads every
// answer back, so that any read past the frame shows up under the address sanitizer.
#include "media/streams/frame_builder.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_format.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

volatile uint8_t g_sink;

void Touch(const void* data, int length) {
    if (!data || length <= 0)
        return;
    const auto* p = static_cast<const uint8_t*>(data);
    uint8_t x = 0;
    for (int i = 0; i < length; ++i)
        x ^= p[i];
    g_sink = x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int format = data[0] % 3;
    const int streamType = (data[0] >> 2) % 6;
    // An exact-size copy so that the sanitizer sees every byte past the end.
    std::vector<uint8_t> frame(data + 1, data + size);
    uint8_t* bytes = frame.empty() ? nullptr : frame.data();
    CRawFrameParser parser(format, int(frame.size()), bytes, streamType);
    IFrameParser& p = parser.Active();
    int length = 0;
    Touch(p.GetPayload(&length), length);
    Touch(p.GetVideoData(&length), length);
    Touch(p.GetAudioData(&length), length);
    StreamInfo info;
    AudioFormat audio;
    p.GetVideoInfo(&info);
    p.GetAudioInfo(&audio);
    g_sink = uint8_t(p.GetFrameType() + p.HasAudio() + p.IsDeviceStream() + p.GetTimestamp());
    p.SetTimestamp(0x12345678);

    CFrameBuilder builder(kFrameFormatRecord, parser);
    if (builder.GetBuilder() && builder.GetLength() > 0) {
        std::vector<uint8_t> out(size_t(builder.GetLength()));
        if (builder.GetBuilder()->Build(out.data())) {
            CRawFrameParser back(kFrameFormatRecord, int(out.size()), out.data(), streamType);
            Touch(back.Active().GetAudioData(&length), length);
        }
    }
    return 0;
}
