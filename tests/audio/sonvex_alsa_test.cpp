// Sonvex over real alsa-lib on a machine without a sound card: a private configuration plays the
// default output into a raw file and captures the default input from another one.
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "audio/sonvex.h"
#include "platform/audiodev/audio_backend.h"
#include "tests/audio/sonvex_fixture.h"
#include "tests/platform/audiodev/private_alsa_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

class SonvexAlsaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(audiodev::SelectAudioBackend("alsa"), audiodev::kOk);
        CCaptureCollector::Instance().Clear();
    }
    void TearDown() override { UninitializeSonvex(); }
};

TEST_F(SonvexAlsaTest, PlaybackIsWrittenToTheOutputFile) {
    CPrivateAlsaConfig config(CPrivateAlsaConfig::TestFolder("sonvex-play"));
    const int playback = StartPlaybackAudio(1, 8000, 1);
    ASSERT_GT(playback, 0);
    const auto pcm = TestTone(8000, 8000);
    std::vector<int16_t> expected;
    // One second of ADPCM in 250 ms blocks, each decodable on its own.
    for (int block = 0; block < 4; ++block) {
        std::vector<uint8_t> packed(1000);
        AdpcmState coder;
        AdpcmEncode(pcm.data() + block * 2000, 2000, packed.data(), coder);
        ASSERT_EQ(PlaybackAudioData(playback, packed.data(), int(packed.size())), 0);
        std::vector<int16_t> decoded(2000);
        AdpcmState decoder;
        AdpcmDecode(packed.data(), 2000, decoded.data(), decoder);
        expected.insert(expected.end(), decoded.begin(), decoded.end());
    }
    // The file plugin writes one device buffer behind; a second of silence behind the tone pushes it out.
    const std::vector<uint8_t> silence(4000, 0);
    ASSERT_EQ(PlaybackAudioData(playback, silence.data(), int(silence.size())), 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    struct stat info {};
    while (::stat(config.OutputFile().c_str(), &info) != 0 || info.st_size < 16000) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "output file did not grow";
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(StopPlaybackAudio(playback), 0);
    const std::string written = config.ReadOutput();
    ASSERT_GE(written.size(), 16000u);
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), 16000), 0);
}

TEST_F(SonvexAlsaTest, CaptureReadsTheInputFile) {
    CPrivateAlsaConfig config(CPrivateAlsaConfig::TestFolder("sonvex-capture"));
    const auto pcm = TestTone(12000, 8000);
    config.WriteInput(pcm.data(), pcm.size() * 2);
    ASSERT_EQ(InitializeSonvex(), 0);
    char name[64] = {};
    EXPECT_EQ(GetCaptureDeviceName(0, name, sizeof name), int(std::strlen("Private test device")));
    EXPECT_STREQ(name, "Private test device");
    const int capture =
        StartCaptureAudioEx(0, 1, 8000, 16, 0, SONVEX_CODEC_G711_ALAW, &CCaptureCollector::Callback);
    ASSERT_GT(capture, 0);
    ASSERT_TRUE(CCaptureCollector::Instance().WaitBlocks(3, 20s));
    EXPECT_EQ(StopCaptureAudio(capture), 0);
    const auto blocks = CCaptureCollector::Instance().Blocks();
    // Half-second device buffers of 4000 samples, each coded in one run.
    size_t at = 0;
    for (size_t b = 0; b < 3; ++b) {
        ASSERT_EQ(blocks[b].data.size(), 4000u) << b;
        for (uint8_t code : blocks[b].data) {
            ASSERT_EQ(code, G711::ALawEncode(pcm[at])) << at;
            ++at;
        }
    }
}

TEST_F(SonvexAlsaTest, MissingSoundCardFailsTheStartAtOnce) {
    // A configuration with no default device, like a machine with no sound card.
    const auto folder = CPrivateAlsaConfig::TestFolder("no-card");
    std::filesystem::create_directories(folder);
    const auto path = folder / "asoundrc";
    std::ofstream(path) << "pcm.null { type null }\n";
    ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    ASSERT_EQ(InitializeSonvex(), 0); // the default device is always listed first
    EXPECT_EQ(StartCaptureAudio(0, 1, 8000, 1, &CCaptureCollector::Callback), SONVEX_ERR_START);
    EXPECT_EQ(StartPlaybackAudio(1, 8000, 1), SONVEX_ERR_START);
    EXPECT_EQ(StartPlaybackAmrAudio(0), SONVEX_ERR_START);
    ::unsetenv("ALSA_CONFIG_PATH");
}

} // namespace
