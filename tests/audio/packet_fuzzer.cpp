// Pushes arbitrary packets into a playback source and pulls every buffer its pin decodes from them.
// Input: codec byte, format byte, packet-size byte, then the packet bytes.
#include "audio/push_source_adpcm_audio.h"
#include "audio/sonvex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const int codec = data[0] % 6 == 5 ? 9 : data[0] % 6;
    static constexpr int kRates[] = {8000, 16000, 11025, 44100};
    int channels = (data[1] & 1) + 1;
    int rate = kRates[(data[1] >> 1) & 3];
    int bits = (data[1] & 8) ? 8 : 16;
    // The sessions start speech codecs only in formats they can decode to.
    if (codec == SONVEX_CODEC_AMR_NB || codec == SONVEX_CODEC_AMR_WB) {
        channels = 1;
        rate = codec == SONVEX_CODEC_AMR_WB ? 16000 : 8000;
    }
    if (codec >= 1 && codec <= 4) {
        bits = 16;
    }
    const size_t packetBytes = 1 + size_t(data[2]) * 37;
    data += 3;
    size -= 3;

    CPushSourceAdpcmAudio source(channels, rate, bits, codec);
    CPushPinAdpcmAudio& pin = source.Pin();
    pin.OnRun();
    for (size_t at = 0; at < size; at += packetBytes) {
        source.Push(data + at, static_cast<int>(std::min(packetBytes, size - at)));
    }
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(pin.BufferBytes()));
    int64_t start = 0;
    int64_t end = 0;
    // Takes the first packet, then stops the source: the pin ends its stream once the queue is done
    // instead of waiting for more.
    const size_t packets = source.QueuedPackets();
    for (size_t fills = 0; fills < packets * 64 + 64; ++fills) {
        if (source.QueuedPackets() == 0 && !source.IsStopping()) {
            source.Stop();
        }
        const int produced = pin.FillBuffer(buffer.data(), static_cast<int>(buffer.size()), start, end);
        if (produced < 0) {
            break;
        }
        if (produced > static_cast<int>(buffer.size()) || end < start) {
            __builtin_trap();
        }
    }
    return 0;
}
