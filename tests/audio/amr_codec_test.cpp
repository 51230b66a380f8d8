/*
 * Checks the AMR encoder and decoder in both bands, narrow at 8000 Hz and wide at 16000 Hz, from
 * the bit rate table to the sound that comes out. Setup picks band and mode, EncodeFrame turns 20
 * ms of samples into one header byte plus speech bits, and DecodeFrame returns the bytes it used,
 * or -1. Setup has to succeed before frames are passed.
 */
#include "audio/codecs/amr_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Power of one frequency in a signal (Goertzel).
double ToneLevel(const std::vector<int16_t>& pcm, size_t from, double frequency, double rate) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = from; i < pcm.size(); ++i) {
        const double s0 = pcm[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude, not divided by the signal length, so levels compare only when measured
    // over the same number of samples.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

TEST(AmrCodecTest, BitRatesMapToModes) {
    const int nb[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    for (int mode = 0; mode < 8; ++mode) {
        EXPECT_EQ(AmrModeFromBitRate(false, nb[mode]), mode);
        EXPECT_EQ(AmrModeFromBitRate(true, nb[mode]), -1) << nb[mode];
    }
    const int wb[] = {6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850};
    for (int mode = 0; mode < 9; ++mode) {
        EXPECT_EQ(AmrModeFromBitRate(true, wb[mode]), mode);
    }
    // 8000 lies between mode 5 (7950) and mode 6 (10200): rates have to match exactly and are not
    // rounded to a neighbour.
    EXPECT_EQ(AmrModeFromBitRate(false, 8000), -1);
    EXPECT_EQ(AmrModeFromBitRate(false, 0), -1);
    EXPECT_EQ(AmrModeFromBitRate(true, 12200), -1);
}

TEST(AmrCodecTest, EncoderAcceptsOnlyItsBandFormat) {
    CAmrEncoder encoder;
    EXPECT_FALSE(encoder.Setup(false, 16000, 1, 12200));
    EXPECT_FALSE(encoder.IsReady());
    EXPECT_FALSE(encoder.Setup(false, 8000, 2, 12200));
    EXPECT_FALSE(encoder.Setup(false, 8000, 1, 8000));
    EXPECT_FALSE(encoder.Setup(true, 8000, 1, 23850));
    int16_t pcm[320] = {};
    uint8_t out[kAmrMaxFrameBytes];
    EXPECT_EQ(encoder.EncodeFrame(pcm, out), -1);
    EXPECT_TRUE(encoder.Setup(false, 8000, 1, 12200));
    EXPECT_TRUE(encoder.IsReady());
    // Setup on an encoder already in use switches it to the other band: 16000 Hz x 20 ms = 320
    // samples.
    EXPECT_TRUE(encoder.Setup(true, 16000, 1, 23850));
    EXPECT_EQ(encoder.FrameSamples(), 320);
}

// bitRates and frameLengths run in parallel, and the index into both is the mode number.
struct BandCase {
    bool wideBand;
    int rate;
    std::vector<int> bitRates;
    std::vector<int> frameLengths;
};

// A frame is 20 ms of bits rounded up to whole bytes, plus the header byte: 12200 bit/s gives 244
// bits, 31 bytes, 32 in all; 23850 gives 477 bits, 60 bytes, 61 in all.
TEST(AmrCodecTest, EveryModeGivesItsStorageFrameLength) {
    const BandCase bands[] = {
        {false, 8000, {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200}, {13, 14, 16, 18, 20, 21, 27, 32}},
        {true,
         16000,
         {6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850},
         {18, 24, 33, 37, 41, 47, 51, 59, 61}},
    };
    for (const auto& band : bands) {
        for (size_t mode = 0; mode < band.bitRates.size(); ++mode) {
            CAmrEncoder encoder;
            ASSERT_TRUE(encoder.Setup(band.wideBand, band.rate, 1, band.bitRates[mode]));
            std::vector<int16_t> pcm(encoder.FrameSamples());
            for (size_t i = 0; i < pcm.size(); ++i) {
                pcm[i] = static_cast<int16_t>(8000 * std::sin(2.0 * M_PI * 700.0 * i / band.rate));
            }
            uint8_t out[kAmrMaxFrameBytes] = {};
            const int length = encoder.EncodeFrame(pcm.data(), out);
            EXPECT_EQ(length, band.frameLengths[mode]) << band.bitRates[mode];
            // The frame type sits in bits 3 to 6 of the header, so 0x3C gives 7, the 12200 mode.
            EXPECT_EQ((out[0] >> 3) & 0x0F, static_cast<int>(mode));
            EXPECT_EQ(AmrFrameLength(band.wideBand, out[0]), length);

            CAmrDecoder decoder;
            ASSERT_TRUE(decoder.Setup(band.wideBand));
            std::vector<int16_t> decoded(decoder.FrameSamples());
            EXPECT_EQ(decoder.DecodeFrame(out, length, decoded.data()), length);
            EXPECT_EQ(decoder.DecodeFrame(out, length - 1, decoded.data()), -1);
        }
    }
}

TEST(AmrCodecTest, EncodeThenDecodeKeepsTheTone) {
    for (bool wideBand : {false, true}) {
        const int rate = wideBand ? 16000 : 8000;
        const double tone = 1000.0;
        CAmrEncoder encoder;
        ASSERT_TRUE(encoder.Setup(wideBand, rate, 1, wideBand ? 23850 : 12200));
        CAmrDecoder decoder;
        ASSERT_TRUE(decoder.Setup(wideBand));
        const int frame = encoder.FrameSamples();
        std::vector<int16_t> decoded;
        std::vector<int16_t> pcm(frame);
        for (int f = 0; f < 50; ++f) { // one second
            for (int i = 0; i < frame; ++i) {
                // The phase runs on over f * frame + i; restarting it in each frame could put
                // jumps in the tone and spread its energy to other frequencies.
                pcm[i] = static_cast<int16_t>(8000 * std::sin(2.0 * M_PI * tone * (f * frame + i) / rate));
            }
            uint8_t bits[kAmrMaxFrameBytes];
            const int length = encoder.EncodeFrame(pcm.data(), bits);
            ASSERT_GT(length, 1);
            std::vector<int16_t> out(frame);
            ASSERT_EQ(decoder.DecodeFrame(bits, length, out.data()), length);
            decoded.insert(decoded.end(), out.begin(), out.end());
        }
        // Skips the first 0.2 s, where the codec is still settling. The 0.8 s left holds whole
        // cycles of each tested frequency, so a clean tone leaks nothing into the others.
        const size_t settle = rate / 5;
        const double atTone = ToneLevel(decoded, settle, tone, rate);
        for (double other : {500.0, 1500.0, 2000.0, 3000.0}) {
            EXPECT_GT(atTone, 20.0 * ToneLevel(decoded, settle, other, rate)) << wideBand << " " << other;
        }
    }
}

TEST(AmrCodecTest, HeaderOnlyFrameTypesTakeOneByte) {
    // NO_DATA (type 15) and the reserved types carry no speech bits.
    EXPECT_EQ(AmrFrameLength(false, 15 << 3), 1);
    EXPECT_EQ(AmrFrameLength(true, 15 << 3), 1);
    EXPECT_EQ(AmrFrameLength(true, 14 << 3), 1);
    // Comfort noise frames: about 40 bits in 5 bytes, plus the header. Their type follows the last
    // speech mode, so it is 8 in narrow band and 9 in wide band.
    EXPECT_EQ(AmrFrameLength(false, 8 << 3), 6);
    EXPECT_EQ(AmrFrameLength(true, 9 << 3), 6);
    CAmrDecoder decoder;
    ASSERT_TRUE(decoder.Setup(false));
    const uint8_t noData = (15 << 3) | 0x04;
    int16_t out[160];
    // The result counts bytes consumed, not samples written.
    EXPECT_EQ(decoder.DecodeFrame(&noData, 1, out), 1);
    EXPECT_EQ(decoder.DecodeFrame(&noData, 0, out), -1);
}

} // namespace
