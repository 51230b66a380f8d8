// ALSA's simple mixer over real alsa-lib, with a control plugin standing for the card on machines
// that have none.

#include "platform/audiodev/alsa_backend.h"
#include "platform/audiodev/alsa_mixer.h"
#include "tests/platform/audiodev/private_alsa_config.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <fstream>

namespace {

// SetUp writes an alsa-lib configuration, points ALSA_CONFIG_PATH at it and only then opens the
// card, because the name tsrtest is defined in that file.
class AlsaMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto folder = CPrivateAlsaConfig::TestFolder("mixer");
        std::filesystem::create_directories(folder);
        const auto config = folder / "asoundrc";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before alsa-lib reads it.
        std::ofstream(config) << "ctl_type.tsrtest { lib \"" TSR_MIXER_PLUGIN "\" }\n"
                              << "ctl.tsrtest { type tsrtest }\n";
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        ASSERT_EQ(snd_ctl_open(&m_card, "tsrtest", 0), 0);
        // The plugin's values live as long as the process: every test starts from the same ones.
        Write("Mic Capture Volume", {10, 20});
        Write("Mic Capture Switch", {1, 1});
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed to open the card, and then m_card is still null.
        if (m_card != nullptr)
            snd_ctl_close(m_card);
        ::unsetenv("ALSA_CONFIG_PATH");
    }

    // Changes a control as another program would, through a handle of its own.
    void Write(const char* name, std::vector<long> values) {
        snd_ctl_elem_value_t* value = nullptr;
        snd_ctl_elem_value_alloca(&value);
        // Interface and name identify the control. The value block lives on the stack and needs no
        // freeing.
        snd_ctl_elem_value_set_interface(value, SND_CTL_ELEM_IFACE_MIXER);
        snd_ctl_elem_value_set_name(value, name);
        for (size_t i = 0; i < values.size(); ++i)
            snd_ctl_elem_value_set_integer(value, unsigned(i), values[i]);
        // snd_ctl_elem_write may return a positive number on success, so only negative results are
        // failures.
        ASSERT_GE(snd_ctl_elem_write(m_card, value), 0) << name;
    }

    static size_t Position(audiodev::IMixer& mixer, const std::string& name) {
        const auto elements = mixer.Elements();
        const auto it = std::find_if(elements.begin(), elements.end(),
                                     [&](const audiodev::MixerElement& e) { return e.name == name; });
        // A name that is not found gives the number of elements, which the first test rules out
        // before it uses the index.
        return size_t(it - elements.begin());
    }

    // Waits until a descriptor of the mixer is readable.
    static bool WaitReadable(audiodev::IMixer& mixer) {
        std::vector<pollfd> fds;
        for (int fd : mixer.PollDescriptors())
            fds.push_back({fd, POLLIN, 0});
        // poll returns 0 after ten seconds without an event and a negative number on error, and
        // both count as not readable.
        return !fds.empty() && poll(fds.data(), fds.size(), 10000) > 0;
    }

    snd_ctl_t* m_card = nullptr;
};

TEST_F(AlsaMixerTest, ElementsShowTheirCaptureSideAndTheFirstChannel) {
    std::unique_ptr<audiodev::IMixer> mixer;
    ASSERT_EQ(audiodev::OpenAlsaMixer("tsrtest", mixer), audiodev::kOk);
    const auto elements = mixer->Elements();
    const size_t mic = Position(*mixer, "Mic");
    const size_t master = Position(*mixer, "Master");
    ASSERT_LT(mic, elements.size());
    ASSERT_LT(master, elements.size());
    EXPECT_TRUE(elements[mic].hasCaptureVolume);
    EXPECT_TRUE(elements[mic].hasCaptureSwitch);
    EXPECT_TRUE(elements[mic].active);
    EXPECT_FALSE(elements[master].hasCaptureVolume);
    EXPECT_FALSE(elements[master].hasCaptureSwitch);

    long min = -1;
    long max = -1;
    ASSERT_EQ(mixer->GetCaptureVolumeRange(mic, &min, &max), audiodev::kOk);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 31);
    long volume = -1;
    ASSERT_EQ(mixer->GetCaptureVolume(mic, &volume), audiodev::kOk);
    // Of the two channels written as 10 and 20, the first is reported.
    EXPECT_EQ(volume, 10);
    bool on = false;
    ASSERT_EQ(mixer->GetCaptureSwitch(mic, &on), audiodev::kOk);
    EXPECT_TRUE(on);
    EXPECT_NE(mixer->GetCaptureVolume(master, &volume), audiodev::kOk);
    // elements.size() is one past the last valid index and has to be refused, not read.
    EXPECT_NE(mixer->GetCaptureVolume(elements.size(), &volume), audiodev::kOk);
}

TEST_F(AlsaMixerTest, AChangeMadeElsewhereWakesTheDescriptorsAndNamesTheElement) {
    std::unique_ptr<audiodev::IMixer> mixer;
    ASSERT_EQ(audiodev::OpenAlsaMixer("tsrtest", mixer), audiodev::kOk);
    const size_t mic = Position(*mixer, "Mic");

    // Only the first channel moves, from 10 to 25; the second is written with its old 20.
    Write("Mic Capture Volume", {25, 20});
    ASSERT_TRUE(WaitReadable(*mixer));
    std::vector<size_t> changed;
    ASSERT_EQ(mixer->HandleEvents(changed), audiodev::kOk);
    EXPECT_EQ(changed, std::vector<size_t>{mic});
    long volume = -1;
    ASSERT_EQ(mixer->GetCaptureVolume(mic, &volume), audiodev::kOk);
    EXPECT_EQ(volume, 25);

    Write("Mic Capture Switch", {0, 0});
    ASSERT_TRUE(WaitReadable(*mixer));
    // The list still holds the entry from the first call, and the single entry expected below
    // shows that HandleEvents replaces the contents instead of adding to them.
    ASSERT_EQ(mixer->HandleEvents(changed), audiodev::kOk);
    EXPECT_EQ(changed, std::vector<size_t>{mic});
    bool on = true;
    ASSERT_EQ(mixer->GetCaptureSwitch(mic, &on), audiodev::kOk);
    EXPECT_FALSE(on);

    // With nothing waiting, taking the events returns at once and names nothing.
    ASSERT_EQ(mixer->HandleEvents(changed), audiodev::kOk);
    EXPECT_TRUE(changed.empty());
}

TEST(AlsaMixerCardTest, NoCardOpensNoMixerAndSaysNothing) {
    // snd_card_next takes -1 to mean the start of the list and leaves -1 when there is no card.
    int card = -1;
    if (snd_card_next(&card) == 0 && card >= 0)
        GTEST_SKIP() << "this machine has a sound card";
    std::unique_ptr<audiodev::IMixer> mixer;
    // alsa-lib prints its errors to stderr by default, so the capture shows whether the backend
    // keeps them quiet.
    testing::internal::CaptureStderr();
    EXPECT_EQ(audiodev::AlsaBackend().OpenMixer(mixer), audiodev::kErrNoDevice);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mixer, nullptr);
}

} // namespace
