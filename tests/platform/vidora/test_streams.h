#pragma once
// Elementary streams for the decoder tests: the simulator's H.264 loop, and MPEG-4 Part 2 encoded
// here with libavcodec.

#include <cstdint>
#include <vector>

struct TestStream {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> key;
};

// The simulator's loop for this size (two seconds at 25 fps, key frames at 0 and 25).
TestStream SimulatorH264(int width, int height, int bitrateKbps = 0);
// count frames of a moving pattern, a key frame every keyInterval.
TestStream EncodeMpeg4(int width, int height, int count, int keyInterval);
