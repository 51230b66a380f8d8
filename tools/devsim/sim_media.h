// Media the simulated devices send: H.264 loops encoded once per picture size, G.711 A-law audio,
// and the 16- and 24-byte device frame headers around them.
#pragma once

#include "platform/corvia/wire.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace devsim {

struct CSimVideoLoop {
    int width = 0;
    int height = 0;
    int fps = 25;
    int keyInterval = 25; // frames; every loop starts with a key frame
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> key;
};

class CSimMedia {
public:
    // Encoded on first use and kept for the process; null when the encoder is missing. keyInterval is
    // the number of frames from one key frame to the next; 0 gives one key frame a second.
    static std::shared_ptr<const CSimVideoLoop> Video(int width, int height, int fps, int bitrateKbps,
                                                      int keyInterval = 0);
    // 40 ms of A-law (320 bytes) per entry, one second of tone.
    static const std::vector<std::vector<uint8_t>>& Audio();

    // Device resolution code of a picture size (0 when it has none).
    static int ResolutionCode(int width, int height);
    static constexpr int kAudioCodecAlaw = 2;
    static constexpr int kVideoCodecH264 = 0;
    static constexpr int kAudioFrameMs = 40;

    // Header, video bytes, audio bytes. time is local wall-clock ms for 16-byte headers, UTC ms for 24.
    static std::vector<uint8_t> BuildFrame(int headerSize, uint64_t timeMs, bool key, int resolutionCode,
                                           const std::vector<uint8_t>* video,
                                           const std::vector<uint8_t>* audio);
    // The u32 length and the header of that frame, for a message whose media bytes follow separately.
    static void AppendFrameHeader(corvia::CWireWriter& out, int headerSize, uint64_t timeMs, bool key,
                                  int resolutionCode, size_t videoBytes, size_t audioBytes);
    // The same frame appended to a message being written, as a u32 length and the bytes.
    static void AppendFrame(corvia::CWireWriter& out, int headerSize, uint64_t timeMs, bool key,
                            int resolutionCode, const std::vector<uint8_t>* video,
                            const std::vector<uint8_t>* audio);
};

} // namespace devsim
