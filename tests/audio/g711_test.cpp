/*
 * Checks the G.711 A-law and mu-law conversions, first one value at a time against known codes,
 * then over the whole range of codes and samples, and last in the block forms. The single-value
 * functions also serve as reference for each other: decoding and encoding again has to return the
 * same code, and changing law has to stay near the value.
 */
#include "audio/codecs/g711.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct LinearCase {
    short sample;
    unsigned char code;
};

// Negative samples are coded from -s - 1, so -1 to -16 share a code and -32768 does not overflow.
// For 1000: segment 2 starts at 512 in steps of 32, (1000 - 512) / 32 = 15, giving 0xAF, and 0xAF
// ^ 0x55 = 0xFA.
TEST(G711Test, ALawEncodesStandardCodes) {
    // Codes after the even-bit inversion, as they travel on the line.
    const LinearCase cases[] = {
        {0, 0xD5},     {15, 0xD5},     {16, 0xD4},    {-1, 0x55},   {-16, 0x55},   {-17, 0x54},
        {255, 0xDA},   {256, 0xC5},    {511, 0xCA},   {512, 0xF5},  {4095, 0x9A},  {4096, 0x85},
        {32767, 0xAA}, {-32768, 0x2A}, {-4096, 0x1A}, {1000, 0xFA}, {-1000, 0x7A},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(G711::ALawEncode(c.sample), c.code) << "sample " << c.sample;
    }
}

// A code stands for an interval and decodes to its middle: 0xD4 covers 16 to 31 and gives 24, 0x85
// covers 4096 to 4351 and gives 4224.
TEST(G711Test, ALawDecodesToSegmentMidpoints) {
    const struct {
        unsigned char code;
        int value;
    } cases[] = {{0xD5, 8},    {0x55, -8},    {0xD4, 24},    {0xC5, 264},   {0xF5, 528},
                 {0x85, 4224}, {0xA5, 16896}, {0xAA, 32256}, {0x2A, -32256}};
    for (const auto& c : cases) {
        EXPECT_EQ(G711::ALawDecode(c.code), c.value) << "code " << int(c.code);
    }
}

TEST(G711Test, EveryCodeSurvivesDecodeThenEncode) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<unsigned char>(code);
        EXPECT_EQ(G711::ALawEncode(static_cast<short>(G711::ALawDecode(c))), c) << "A-law " << code;
        if (code != 0x7F) { // mu-law's negative zero decodes to 0, which codes as positive zero
            EXPECT_EQ(G711::ULawEncode(static_cast<short>(G711::ULawDecode(c))), c) << "mu-law " << code;
        }
    }
}

TEST(G711Test, ULawFollowsTheBitRecipe) {
    EXPECT_EQ(G711::ULawEncode(0), 0xFF);
    EXPECT_EQ(G711::ULawDecode(0xFF), 0);
    EXPECT_EQ(G711::ULawDecode(0x80), 32124);
    EXPECT_EQ(G711::ULawDecode(0x00), -32124);
    EXPECT_EQ(G711::ULawEncode(32767), 0x80);
    EXPECT_EQ(G711::ULawEncode(-32768), 0x00);
    // 1000 plus the bias 132 is 1132, in segment 3 with step 1, so 0x31, inverted to 0xCE. The
    // negative sample differs only in the sign bit.
    EXPECT_EQ(G711::ULawEncode(1000), 0xCE);
    EXPECT_EQ(G711::ULawEncode(-1000), 0x4E);
}

// The codes themselves do not rise with the sample, so the decoded values are compared.
TEST(G711Test, EncodingIsMonotonicInTheDecodedValue) {
    int previousA = G711::ALawDecode(G711::ALawEncode(-32768));
    int previousU = G711::ULawDecode(G711::ULawEncode(-32768));
    for (int s = -32767; s <= 32767; ++s) {
        const int a = G711::ALawDecode(G711::ALawEncode(static_cast<short>(s)));
        const int u = G711::ULawDecode(G711::ULawEncode(static_cast<short>(s)));
        ASSERT_GE(a, previousA) << s;
        ASSERT_GE(u, previousU) << s;
        previousA = a;
        previousU = u;
    }
}

TEST(G711Test, LawConversionKeepsTheValueClose) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<unsigned char>(code);
        const int a = G711::ALawDecode(c);
        const int viaU = G711::ULawDecode(G711::ALawToULaw(c));
        // The allowed error is a sixteenth of the value but at least 16, since near zero a
        // fraction would be smaller than a step.
        EXPECT_LE(std::abs(viaU - a), std::max(16, std::abs(a) / 16)) << "A-law " << code;
        const int u = G711::ULawDecode(c);
        const int viaA = G711::ALawDecode(G711::ULawToALaw(c));
        EXPECT_LE(std::abs(viaA - u), std::max(16, std::abs(u) / 16)) << "mu-law " << code;
    }
}

TEST(G711Test, BlockFormsReportBytesWritten) {
    const short pcm[] = {0, -1, 1000, -1000, 32767};
    // Zeroed so that the fifth code, which the 9-byte call must not write, can be checked.
    unsigned char codes[5] = {};
    // An odd byte count covers only whole samples.
    EXPECT_EQ(G711::ALawEncode(codes, pcm, 9), 4);
    EXPECT_EQ(codes[0], 0xD5);
    EXPECT_EQ(codes[3], 0x7A);
    EXPECT_EQ(codes[4], 0x00);

    short decoded[4] = {};
    // Decoding returns output bytes, two for each code, so 4 codes give 8.
    EXPECT_EQ(G711::ALawDecode(decoded, codes, 4), 8);
    EXPECT_EQ(decoded[0], 8);
    EXPECT_EQ(decoded[1], -8);

    unsigned char ucodes[5] = {};
    EXPECT_EQ(G711::ULawEncode(ucodes, pcm, 10), 5);
    EXPECT_EQ(ucodes[0], 0xFF);
    short udecoded[5] = {};
    EXPECT_EQ(G711::ULawDecode(udecoded, ucodes, 5), 10);
    EXPECT_EQ(udecoded[0], 0);

    unsigned char converted[4] = {};
    EXPECT_EQ(G711::ALawToULaw(converted, codes, 4), 4);
    EXPECT_EQ(converted[0], G711::ALawToULaw(codes[0]));
    EXPECT_EQ(G711::ULawToALaw(converted, ucodes, 4), 4);
    EXPECT_EQ(converted[2], G711::ULawToALaw(ucodes[2]));
}

} // namespace
