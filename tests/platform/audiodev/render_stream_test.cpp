/*
 * Checks how CRenderStream::ApplyVolume scales raw PCM bytes in place, given the sample width in
 * bits and the gain in hundredths of a decibel. The 16-bit test walks a table and copies each
 * sample in and out of a byte buffer; the second test covers 8, 24 and 32 bits. Expected values
 * follow 10^(dB/20), so -2000 turns 20000 into 2000, and -10000 gives silence.
 */
#include "platform/audiodev/render_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using audiodev::CRenderStream;

struct VolumeCase {
    long hundredthsDb;
    int16_t in;
    int16_t expected;
    int tolerance;
};

TEST(RenderStreamVolumeTest, SixteenBitScalesLinearlyInDecibels) {
    const VolumeCase cases[] = {
        {0, 12345, 12345, 0},    {0, -32768, -32768, 0},    {-600, 20000, 10024, 3},
        {-2000, 20000, 2000, 1}, {-2000, -20000, -2000, 1}, {-5000, 32767, 104, 1},
        {-10000, 32767, 0, 0},   {-10000, -32768, 0, 0},    {-9999, 100, 0, 0},
    };
    for (const auto& c : cases) {
        int16_t sample = c.in;
        uint8_t bytes[2];
        std::memcpy(bytes, &sample, 2);
        CRenderStream::ApplyVolume(bytes, 2, 16, c.hundredthsDb);
        std::memcpy(&sample, bytes, 2);
        EXPECT_NEAR(sample, c.expected, c.tolerance) << c.hundredthsDb << " " << c.in;
    }
}

TEST(RenderStreamVolumeTest, OtherWidthsKeepTheirZeroAndSign) {
    uint8_t u8[] = {128, 255, 0};
    CRenderStream::ApplyVolume(u8, 3, 8, -10000);
    EXPECT_EQ(u8[0], 128);
    EXPECT_EQ(u8[1], 128);
    EXPECT_EQ(u8[2], 128);

    // -4096 in 24 bits, halved twice (-12 dB is a factor of about 0.25).
    uint8_t s24[] = {0x00, 0xF0, 0xFF};
    CRenderStream::ApplyVolume(s24, 3, 24, -1204);
    // Packing into the upper 24 bits lets the shift by 8 extend the sign: 00 F0 FF becomes
    // 0xFFF00000, then -4096.
    const int32_t value = int32_t(uint32_t(s24[0] << 8 | s24[1] << 16 | s24[2] << 24)) >> 8;
    EXPECT_NEAR(value, -1024, 2);

    int32_t s32 = 1 << 30;
    CRenderStream::ApplyVolume(reinterpret_cast<uint8_t*>(&s32), 4, 32, -2000);
    EXPECT_NEAR(s32, (1 << 30) / 10, 1 << 14); // 16.16 gain: relative error below 1e-4
}

} // namespace
