#include "audio/codecs/ima_adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::vector<int16_t> Sine(int count, double frequency, double rate, double amplitude) {
    std::vector<int16_t> pcm(count);
    for (int i = 0; i < count; ++i) {
        pcm[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
    }
    return pcm;
}

TEST(ImaAdpcmTest, SilenceStaysSilentAtIndexZero) {
    const std::vector<int16_t> silence(400, 0);
    std::vector<uint8_t> packed(200, 0xEE);
    AdpcmState coder;
    AdpcmEncode(silence.data(), 400, packed.data(), coder);
    EXPECT_EQ(coder.index, 0);
    EXPECT_EQ(coder.predicted, 0);
    for (uint8_t b : packed) {
        ASSERT_EQ(b, 0);
    }
    std::vector<int16_t> decoded(400, 1);
    AdpcmState decoder;
    AdpcmDecode(packed.data(), 400, decoded.data(), decoder);
    EXPECT_EQ(decoded, silence);
    EXPECT_EQ(decoder.index, 0);
}

TEST(ImaAdpcmTest, KnownSamplesGiveKnownCodesAndState) {
    // Worked by hand from the step and index tables: codes 7, 7, 15 with predictions 11, 41, -22.
    const int16_t pcm[] = {1000, 2000, -500};
    uint8_t packed[2] = {};
    AdpcmState coder;
    AdpcmEncode(pcm, 3, packed, coder);
    EXPECT_EQ(packed[0], 0x77);
    EXPECT_EQ(packed[1], 0xF0); // odd count: low nibble left 0
    EXPECT_EQ(coder.predicted, -22);
    EXPECT_EQ(coder.index, 24);

    int16_t decoded[3] = {};
    AdpcmState decoder;
    AdpcmDecode(packed, 3, decoded, decoder);
    EXPECT_EQ(decoded[0], 11);
    EXPECT_EQ(decoded[1], 41);
    EXPECT_EQ(decoded[2], -22);
    EXPECT_EQ(decoder.predicted, coder.predicted);
    EXPECT_EQ(decoder.index, coder.index);
}

TEST(ImaAdpcmTest, DecoderTracksTheCoderExactlyAndSplitsDoNotMatter) {
    const auto pcm = Sine(2000, 440.0, 8000.0, 12000.0);
    std::vector<uint8_t> whole(1000);
    AdpcmState a;
    AdpcmEncode(pcm.data(), 2000, whole.data(), a);

    // Encoding in two calls with the carried state gives the same bytes.
    std::vector<uint8_t> split(1000);
    AdpcmState b;
    AdpcmEncode(pcm.data(), 1000, split.data(), b);
    AdpcmEncode(pcm.data() + 1000, 1000, split.data() + 500, b);
    EXPECT_EQ(whole, split);
    EXPECT_EQ(a.predicted, b.predicted);
    EXPECT_EQ(a.index, b.index);

    std::vector<int16_t> decoded(2000);
    AdpcmState d;
    AdpcmDecode(whole.data(), 2000, decoded.data(), d);
    EXPECT_EQ(d.predicted, a.predicted);
    EXPECT_EQ(d.index, a.index);

    // After the step size has adapted, the error stays within a small part of the signal.
    double signal = 0;
    double noise = 0;
    for (int i = 100; i < 2000; ++i) {
        signal += double(pcm[i]) * pcm[i];
        noise += double(pcm[i] - decoded[i]) * (pcm[i] - decoded[i]);
    }
    EXPECT_GT(10.0 * std::log10(signal / noise), 25.0);
}

TEST(ImaAdpcmTest, FullScaleInputClampsWithoutWrapping) {
    std::vector<int16_t> square(1000);
    for (int i = 0; i < 1000; ++i) {
        square[i] = (i / 20) % 2 ? -32768 : 32767;
    }
    const uint64_t before = AdpcmClampCount();
    std::vector<uint8_t> packed(500);
    AdpcmState coder;
    AdpcmEncode(square.data(), 1000, packed.data(), coder);
    EXPECT_GT(AdpcmClampCount(), before);
    std::vector<int16_t> decoded(1000);
    AdpcmState decoder;
    AdpcmDecode(packed.data(), 1000, decoded.data(), decoder);
    // A wrapped prediction would flip sign in the middle of a plateau.
    for (int i = 0; i < 1000; ++i) {
        if (i % 20 >= 15) {
            ASSERT_EQ(decoded[i] > 0, square[i] > 0) << i;
        }
    }
}

TEST(ImaAdpcmTest, OutOfRangeIndexInStateIsClamped) {
    // A damaged block header can carry any index byte; the coder must not read past its tables.
    const uint8_t packed[4] = {0x77, 0x77, 0x88, 0x88};
    int16_t decoded[8] = {};
    AdpcmState state;
    state.index = 200;
    AdpcmDecode(packed, 8, decoded, state);
    EXPECT_LE(state.index, 88);
}

} // namespace
