/*
 * Feeds samples into an in-memory capture device and checks the blocks that a session's callback
 * hands to the collector, for raw PCM, ADPCM, A-law and AMR. Expected bytes come from running the
 * codec functions on the same samples. The collector is a single shared object filled from another
 * thread, so tests wait for a block count before they read the blocks. The last two tests drive
 * the capture sink and its pin directly, without a device.
 */
#include "audio/adpcm_capture_render.h"
#include "audio/codecs/amr_codec.h"
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "tests/audio/sonvex_fixture.h"

#include <cmath>
#include <cstring>

namespace {

class SonvexCaptureTest : public SonvexMemoryTest {
protected:
    // The base fixture is set up first, and only then is the library initialized, so each test
    // starts with it ready.
    void SetUp() override {
        SonvexMemoryTest::SetUp();
        ASSERT_EQ(InitializeSonvex(), 0);
    }
    CCaptureCollector& Collector() { return CCaptureCollector::Instance(); }
};

TEST_F(SonvexCaptureTest, OpensTheDeviceInTheSessionFormatWithHalfSecondBuffers) {
    Device().SetInputDevices({{"First", "memory:first"}, {"Second", "memory:second"}});
    // The library is taken down and brought up again after the device list changes; device index 1
    // then has to open the second entry.
    UninitializeSonvex();
    ASSERT_EQ(InitializeSonvex(), 0);
    const int capture =
        Keep(StartCaptureAudioEx(1, 2, 16000, 16, 0, SONVEX_CODEC_PCM, &CCaptureCollector::Callback));
    ASSERT_GT(capture, 0);
    const auto geometry = Device().LastCapture();
    EXPECT_EQ(geometry.deviceId, "memory:second");
    EXPECT_EQ(geometry.format.channels, 2);
    EXPECT_EQ(geometry.format.sampleRate, 16000);
    // Bits per second divided by 8 for bytes and by 2 for half a second, hence the 16: 512000 / 16
    // = 32000.
    EXPECT_EQ(geometry.bufferBytes, 32000u); // 16000 x 2 x 16 / 16
}

TEST_F(SonvexCaptureTest, AdpcmComesInPiecesThatDecodeOnTheirOwn) {
    const int capture = Keep(StartCaptureAudio(0, 1, 8000, 1, &CCaptureCollector::Callback));
    ASSERT_GT(capture, 0);
    const auto pcm = TestTone(4000, 8000);
    ASSERT_TRUE(Feed(pcm.data(), 8000));
    ASSERT_TRUE(Collector().WaitBlocks(2));
    const auto blocks = Collector().Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    for (size_t b = 0; b < 2; ++b) {
        EXPECT_EQ(blocks[b].handle, capture);
        // Callbacks arrive on a thread other than the test's, which is why WaitBlocks comes before
        // the blocks are read.
        EXPECT_NE(blocks[b].thread, std::this_thread::get_id());
        // 8000 bytes are 4000 samples, split into two pieces of 2000; at 4 bits a sample each
        // piece takes 1000 bytes.
        ASSERT_EQ(blocks[b].data.size(), 1000u);
        // Each piece was coded from the state {0, 0}: coding the same samples that way gives the same bytes.
        std::vector<uint8_t> expected(1000);
        AdpcmState state;
        AdpcmEncode(pcm.data() + b * 2000, 2000, expected.data(), state);
        EXPECT_EQ(blocks[b].data, expected) << b;
    }
}

TEST_F(SonvexCaptureTest, GainScalesAndTruncatesTowardZero) {
    const int capture = Keep(StartCaptureAudio(0, 1, 8000, 0, &CCaptureCollector::Callback));
    ASSERT_EQ(SetAudioCaptureVolume(capture, 50), 0);
    const int16_t pcm[] = {-3, 3, 101, -101, 32767, -32768};
    ASSERT_TRUE(Feed(pcm, sizeof pcm));
    ASSERT_TRUE(Collector().WaitBlocks(1));
    const auto block = Collector().Blocks().at(0);
    ASSERT_EQ(block.data.size(), sizeof pcm);
    int16_t out[6];
    std::memcpy(out, block.data.data(), sizeof out);
    // Scaling is sample * 50 / 100 with the fraction cut off: -3 gives -1.5 and so -1, where an
    // arithmetic shift would give -2. 32767 gives 16383.
    const int16_t expected[] = {-1, 1, 50, -50, 16383, -16384};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
}

TEST_F(SonvexCaptureTest, GainAboveSixteenBitsScalesWholeSamples) {
    // 24-bit samples: 0x100000 and -0x100000, halved.
    uint8_t samples[] = {0x00, 0x00, 0x10, 0x00, 0x00, 0xF0};
    // Samples are three bytes, lowest first: 00 00 10 is 0x100000 and becomes 0x080000, while 00
    // 00 F0 is -0x100000 and becomes -0x080000, stored as 00 00 F8.
    CAdpcmCaptureRender::ApplyGain(samples, sizeof samples, 24, 50);
    const uint8_t expected[] = {0x00, 0x00, 0x08, 0x00, 0x00, 0xF8};
    EXPECT_EQ(std::memcmp(samples, expected, sizeof samples), 0);
}

TEST_F(SonvexCaptureTest, ALawCodesEverySampleInRunsOf8192) {
    const int capture =
        Keep(StartCaptureAudioEx(0, 1, 8000, 16, 0, SONVEX_CODEC_G711_ALAW, &CCaptureCollector::Callback));
    ASSERT_GT(capture, 0);
    const auto pcm = TestTone(20000, 8000);
    ASSERT_TRUE(Feed(pcm.data(), 40000));
    ASSERT_TRUE(Collector().WaitBlocks(3));
    const auto blocks = Collector().Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].data.size(), 8192u);
    EXPECT_EQ(blocks[1].data.size(), 8192u);
    EXPECT_EQ(blocks[2].data.size(), 3616u);
    // Runs on across the blocks, so a sample lost or repeated where two runs meet shows up as a
    // mismatch: 8192 + 8192 + 3616 = 20000.
    size_t at = 0;
    for (const auto& block : blocks) {
        for (uint8_t code : block.data) {
            ASSERT_EQ(code, G711::ALawEncode(pcm[at])) << at;
            ++at;
        }
    }
}

TEST_F(SonvexCaptureTest, AmrCarriesPartialFramesIntoTheNextBuffer) {
    const int capture = Keep(StartCaptureAmrAudio(0, 0, 12200, &CCaptureCollector::Callback));
    ASSERT_GT(capture, 0);
    const auto pcm = TestTone(480, 8000);
    ASSERT_TRUE(Feed(pcm.data(), 200 * 2)); // one frame, 40 samples carried
    ASSERT_TRUE(Collector().WaitBlocks(1));
    // No wait follows this feed, because 140 samples are short of the 160 in a frame and no block
    // comes.
    ASSERT_TRUE(Feed(pcm.data() + 200, 100 * 2)); // 140 carried: nothing
    ASSERT_TRUE(Feed(pcm.data() + 300, 180 * 2)); // 320 in all: two more frames, 0 carried
    ASSERT_TRUE(Collector().WaitBlocks(3));
    const auto blocks = Collector().Blocks();
    ASSERT_EQ(blocks.size(), 3u);

    // The same samples through a fresh encoder in whole frames give the same frames.
    CAmrEncoder reference;
    ASSERT_TRUE(reference.Setup(false, 8000, 1, 12200));
    for (size_t f = 0; f < 3; ++f) {
        uint8_t bits[kAmrMaxFrameBytes];
        // The encoder's output depends on the frames before, so one reference object has to code
        // all three in order.
        const int length = reference.EncodeFrame(pcm.data() + f * 160, bits);
        ASSERT_EQ(blocks[f].data.size(), static_cast<size_t>(length)) << f;
        EXPECT_EQ(std::memcmp(blocks[f].data.data(), bits, static_cast<size_t>(length)), 0) << f;
        EXPECT_EQ(blocks[f].data[0] >> 3 & 0x0F, 7); // 12.2 kbit/s
    }
}

TEST_F(SonvexCaptureTest, AmrWideBandUsesItsFramesAndModes) {
    const int capture = Keep(StartCaptureAmrAudio(0, 1, 23850, &CCaptureCollector::Callback));
    ASSERT_GT(capture, 0);
    EXPECT_EQ(Device().LastCapture().format.sampleRate, 16000);
    // Two wide-band frames of 320 samples each; at 23850 bit/s each comes out as 61 bytes of mode
    // 8.
    const auto pcm = TestTone(640, 16000);
    ASSERT_TRUE(Feed(pcm.data(), pcm.size() * 2));
    ASSERT_TRUE(Collector().WaitBlocks(2));
    for (const auto& block : Collector().Blocks()) {
        EXPECT_EQ(block.data.size(), 61u);
        EXPECT_EQ(block.data[0] >> 3 & 0x0F, 8);
    }
}

TEST_F(SonvexCaptureTest, AmrWithoutAModeOrWithTheWrongFormatDoesNotStart) {
    // One wrong setting a call: a rate that is no AMR mode, a narrow-band rate in wide band, two
    // channels for AMR, and 24-bit samples for ADPCM. None of them may leave a capture device
    // open.
    EXPECT_EQ(StartCaptureAmrAudio(0, 0, 8000, &CCaptureCollector::Callback), SONVEX_ERR_START);
    EXPECT_EQ(StartCaptureAmrAudio(0, 1, 12200, &CCaptureCollector::Callback), SONVEX_ERR_START);
    EXPECT_EQ(StartCaptureAudioEx(0, 2, 8000, 16, 12200, SONVEX_CODEC_AMR_NB, &CCaptureCollector::Callback),
              SONVEX_ERR_START);
    EXPECT_EQ(StartCaptureAudioEx(0, 1, 8000, 24, 0, SONVEX_CODEC_IMA_ADPCM, &CCaptureCollector::Callback),
              SONVEX_ERR_START);
    EXPECT_EQ(Device().OpenCaptureCount(), 0);
}

TEST_F(SonvexCaptureTest, UnknownCodecPassesPcmUnchanged) {
    const int capture = Keep(StartCaptureAudioEx(0, 2, 8000, 16, 0, 9, &CCaptureCollector::Callback));
    ASSERT_GT(capture, 0);
    const auto pcm = TestTone(100, 8000);
    ASSERT_TRUE(Feed(pcm.data(), 200));
    ASSERT_TRUE(Collector().WaitBlocks(1));
    const auto block = Collector().Blocks().at(0);
    ASSERT_EQ(block.data.size(), 200u);
    EXPECT_EQ(std::memcmp(block.data.data(), pcm.data(), 200), 0);
}

TEST(AdpcmCaptureRenderTest, RefusesBuffersWhileStopped) {
    CAdpcmCaptureRender sink(1, 8000, 16, 0, SONVEX_CODEC_PCM, &CCaptureCollector::Callback, 7);
    // The collector keeps blocks from earlier tests, so it is emptied here; the count of 1 below
    // relies on that.
    CCaptureCollector::Instance().Clear();
    const int16_t pcm[4] = {1, 2, 3, 4};
    EXPECT_EQ(sink.Receive(reinterpret_cast<const uint8_t*>(pcm), sizeof pcm), -1);
    sink.Run();
    EXPECT_EQ(sink.Receive(reinterpret_cast<const uint8_t*>(pcm), sizeof pcm), 0);
    sink.Stop();
    EXPECT_EQ(sink.GetState(), CAdpcmCaptureRender::State::Stopped);
    EXPECT_EQ(sink.Receive(reinterpret_cast<const uint8_t*>(pcm), sizeof pcm), -1);
    // Only the buffer received between Run and Stop reached the callback. No wait is needed, as
    // the block is there once these calls have returned.
    EXPECT_EQ(CCaptureCollector::Instance().Blocks().size(), 1u);
    EXPECT_EQ(sink.GetPinCount(), 1);
    EXPECT_EQ(sink.GetPin(1), nullptr);
}

TEST(AdpcmCaptureRenderTest, PinAcceptsOnlyTheSessionFormat) {
    CAudioInputPin pin(2, 16000, 16, 0, SONVEX_CODEC_PCM, nullptr, 1);
    WaveFormat exact = WaveFormat::ForSession(2, 16000, 16);
    EXPECT_TRUE(pin.CheckMediaType(exact));
    WaveFormat extensible = exact;
    extensible.formatTag = WaveFormat::kTagExtensible;
    EXPECT_TRUE(pin.CheckMediaType(extensible));
    // Each change spoils a single field, so each has to be checked by itself. The unary plus turns
    // a lambda into a plain function pointer; without it the lambdas have different types and
    // cannot share one braced list.
    for (auto change :
         {+[](WaveFormat& f) { f.channels = 1; }, +[](WaveFormat& f) { f.samplesPerSec = 8000; },
          +[](WaveFormat& f) { f.bitsPerSample = 8; }, +[](WaveFormat& f) { f.blockAlign = 2; },
          +[](WaveFormat& f) { f.formatTag = 3; }}) {
        WaveFormat other = exact;
        change(other);
        EXPECT_FALSE(pin.CheckMediaType(other));
    }
    WaveFormat offered;
    // This 16-bit pin offers no format of its own, though it accepts a matching one.
    EXPECT_FALSE(pin.GetMediaType(offered));

    CAudioInputPin wide(2, 48000, 24, 0, SONVEX_CODEC_PCM, nullptr, 1);
    ASSERT_TRUE(wide.GetMediaType(offered));
    EXPECT_EQ(offered.formatTag, WaveFormat::kTagExtensible);
    EXPECT_EQ(offered.extraBytes, 22);
    EXPECT_EQ(offered.validBitsPerSample, 24);
    EXPECT_EQ(offered.channelMask, 1u);
    // 48000 frames x 6 bytes (2 channels x 3 bytes) = 288000 a second; SampleSize is half a second
    // of that, 144000.
    EXPECT_EQ(offered.avgBytesPerSec, 288000u);
    EXPECT_EQ(offered.blockAlign, 6);
    EXPECT_EQ(offered.SampleSize(), 144000u);
}

} // namespace
