// The microphone level over the in-memory sound card's mixer.

#include "app/system_settings.h"
#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/memory_device.h"
#include "support/wait_until.h"
#include "ui/volume_control.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using MixerElement = audiodev::CMemoryMixer::Element;

// The mixer that the controls under test open, so a change made through this reference is one they
// can hear.
audiodev::CMemoryMixer& Mixer() {
    return audiodev::MemoryDevice().Mixer();
}

// What a control's callback was told, in order: true for the volume, false for the mute.
struct CChangeLog {
    // The log arrives through the user pointer. The volume is read from the control during the
    // call, so the list shows what a listener would see at that moment.
    static void Callback(CVolumeControl* control, int mode, BOOL isVolume, void* user) {
        auto* log = static_cast<CChangeLog*>(user);
        log->modes.push_back(mode);
        log->changes.push_back(isVolume != FALSE);
        log->volumes.push_back(control->GetVolume());
    }
    // The control keeps just the address of the log, so no mixer event may be handled after the
    // log is gone.
    void Attach(CVolumeControl& control) {
        control.m_callback = &Callback;
        control.m_callbackUser = this;
    }
    // The three lists grow together: the same index in each belongs to the same callback.
    std::vector<int> modes;
    std::vector<bool> changes;
    std::vector<int> volumes;
};

class VolumeControlTest : public ::testing::Test {
protected:
    // The backend is chosen before any control exists, since a control opens its mixer when it is
    // built. The reset gives each test the card's starting elements.
    void SetUp() override {
        ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
        audiodev::MemoryDevice().Reset();
    }
    void TearDown() override { audiodev::MemoryDevice().Reset(); }

    // The application whose event loop carries the mixer's events; the program starts the
    // notifications once it has one.
    void StartApplication() {
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        CMixerNotifier::StartNotifications();
    }

    // QCoreApplication keeps references to argc and argv. These members are declared before m_app
    // and so are destroyed after it.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

TEST_F(VolumeControlTest, VolumeAndMuteChangesAreToldApartAndOthersAreNotReported) {
    StartApplication();
    // After the name come whether the element has a capture volume, whether it has a capture
    // switch and whether the volume is active, then the range and one volume for each channel.
    Mixer().SetElements({MixerElement{"Master", false, false},
                         MixerElement{"Mic", true, true, true, 0, 100, {30, 70}, true},
                         MixerElement{"Capture", true, true, true, 0, 31, {20}, true}});
    CVolumeControl control;
    ASSERT_TRUE(control.IsOpen());
    ASSERT_TRUE(control.IsLineFound());
    EXPECT_EQ(control.GetVolume(), 30); // the first channel of a stereo line
    CChangeLog log;
    log.Attach(control);

    // Mirrors the switch of "Mic" and is shared by the steps and the loop, so that each
    // SetSwitch() call really flips it. Setting the value it already has would report nothing, and
    // the wait would fail.
    bool capturing = true;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<bool> told;
    };
    // The steps build on each other and must keep their order. The last one leaves the first
    // channel at the 50 set by the third, so only the second channel differs.
    const Step steps[] = {
        {"volume",
         [] {
             Mixer().SetVolumes("Mic", {45, 70});
         },
         {true}},
        {"mute", [&] { Mixer().SetSwitch("Mic", capturing = false); }, {false}},
        {"volume and mute at once",
         [&] {
             Mixer().SetVolumes("Mic", {50, 70});
             Mixer().SetSwitch("Mic", capturing = true);
         },
         {true, false}},
        {"another element", [] { Mixer().SetVolumes("Capture", {3}); }, {}},
        {"an element without capture", [] { Mixer().Touch("Master"); }, {}},
        {"the microphone, nothing different", [] { Mixer().Touch("Mic"); }, {}},
        {"the second channel only",
         [] {
             Mixer().SetVolumes("Mic", {50, 10});
         },
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = log.changes.size();
        step.change();
        std::vector<bool> expected = step.told;
        if (expected.empty()) {
            // Nothing to wait for: a mute change after it shows that it was handled without a word.
            capturing = !capturing;
            Mixer().SetSwitch("Mic", capturing);
            expected.push_back(false);
        }
        // After a silent step an unwanted volume report would come ahead of the mute change, so
        // the comparison would find true where it expects false.
        ASSERT_TRUE(WaitUntil([&] { return log.changes.size() >= before + expected.size(); }));
        EXPECT_EQ(std::vector<bool>(log.changes.begin() + long(before), log.changes.end()), expected);
    }
    EXPECT_EQ(log.volumes.front(), 45);
    // Every callback carried the mode 2.
    EXPECT_EQ(log.modes, std::vector<int>(log.modes.size(), 2));
}

// The element is chosen by name and capture volume; what it lacks shows in the control.
TEST_F(VolumeControlTest, MicrophoneElementChoice) {
    struct Case {
        const char* what;
        std::vector<MixerElement> elements;
        bool open;
        int volume;
        int max;
    };
    // A volume or maximum of -1 means the control has none to give. In the first case "Mic" is
    // listed last and still wins, giving 40 of 63, so the name counts before the position.
    const Case cases[] = {
        {"Mic before Capture and before the first with a capture volume",
         {{"Line", true, true, true, 0, 15, {5}},
          {"Capture", true, true, true, 0, 31, {20}},
          {"Mic", true, true, true, 0, 63, {40}}},
         true,
         40,
         63},
        {"a Mic without capture volume gives way to Capture",
         {{"Mic", false, true}, {"Capture", true, true, true, 0, 31, {20}}},
         true,
         20,
         31},
        {"else the first element with a capture volume",
         {{"Master", false, false},
          {"Line", true, false, true, 0, 15, {5}},
          {"Aux", true, true, true, 0, 7, {6}}},
         true,
         5,
         15},
        {"Capture with a switch only: found, no volume", {{"Capture", false, true}}, true, -1, -1},
        {"an inactive volume: found, no volume", {{"Mic", true, true, false, 0, 100, {50}}}, true, -1, -1},
        {"no element captures", {{"Master", false, false}, {"PCM", false, false}}, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer().SetElements(c.elements);
        // The control lives for one pass and closes at its end, so the open count starts from 0
        // for the next case.
        CVolumeControl control;
        EXPECT_EQ(control.IsOpen(), c.open);
        EXPECT_EQ(control.IsLineFound(), c.open);
        EXPECT_EQ(control.GetVolume(), c.volume);
        EXPECT_EQ(control.GetVolumeMax(), c.max);
        // A control that stays closed does not hold the mixer.
        EXPECT_EQ(Mixer().OpenCount(), c.open ? 1 : 0);
    }
}

TEST_F(VolumeControlTest, MuteIsReportedWithoutAVolume) {
    StartApplication();
    Mixer().SetElements({MixerElement{"Capture", false, true}});
    CVolumeControl control;
    ASSERT_TRUE(control.IsLineFound());
    CChangeLog log;
    log.Attach(control);
    Mixer().SetSwitch("Capture", false);
    ASSERT_TRUE(WaitUntil([&] { return !log.changes.empty(); }));
    // The switch alone is enough for a report, and GetVolume() gives -1 during it because the
    // element has no capture volume.
    EXPECT_EQ(log.changes, std::vector<bool>{false});
    EXPECT_EQ(log.volumes, std::vector<int>{-1});
}

TEST_F(VolumeControlTest, WithoutASoundCardTheControlStaysClosed) {
    StartApplication();
    // The card must be gone before the control is built, as that is when the mixer is opened.
    Mixer().SetPresent(false);
    CVolumeControl control;
    EXPECT_FALSE(control.IsOpen());
    EXPECT_FALSE(control.IsLineFound());
    EXPECT_EQ(control.GetVolume(), -1);
    control.OnControlChange(nullptr, 0); // nothing to report, nothing to fail
    // The card's mixer does not appear later by itself: the control reads nothing.
    Mixer().SetPresent(true);
    EXPECT_EQ(control.GetVolume(), -1);
    EXPECT_EQ(Mixer().OpenCount(), 0);
}

TEST_F(VolumeControlTest, ControlsShareOneMixerAndClosingOneKeepsTheOther) {
    StartApplication();
    auto first = std::make_unique<CVolumeControl>();
    CVolumeControl second;
    ASSERT_TRUE(first->IsOpen());
    ASSERT_TRUE(second.IsOpen());
    // Two open controls count as one opening of the mixer.
    EXPECT_EQ(Mixer().OpenCount(), 1);
    CChangeLog firstLog;
    CChangeLog secondLog;
    firstLog.Attach(*first);
    secondLog.Attach(second);

    // No elements are set in this test, so it relies on the "Mic" that the card has after Reset().
    Mixer().SetVolumes("Mic", {10});
    ASSERT_TRUE(WaitUntil([&] { return firstLog.changes.size() == 1 && secondLog.changes.size() == 1; }));

    first->Close();
    EXPECT_FALSE(first->IsOpen());
    EXPECT_EQ(first->GetVolume(), -1);
    EXPECT_EQ(Mixer().OpenCount(), 1);
    Mixer().SetVolumes("Mic", {20});
    // The wait is on the second control. Once it has heard the change, the first log still holding
    // one entry shows that a closed control is told nothing.
    ASSERT_TRUE(WaitUntil([&] { return secondLog.changes.size() == 2; }));
    EXPECT_EQ(secondLog.volumes.back(), 20);
    EXPECT_EQ(firstLog.changes.size(), 1u);
    first.reset(); // a closed control's destructor leaves the shared mixer alone
    EXPECT_EQ(Mixer().OpenCount(), 1);
    EXPECT_EQ(second.GetVolume(), 20);
}

// The settings object is built before the application: its control hears the mixer once the
// program starts the notifications, and no more after it stops them on its way out.
TEST_F(VolumeControlTest, SettingsHearTheMicrophoneOnceTheEventLoopRuns) {
    const QString folder = QDir::tempPath() + QStringLiteral("/volume-control-settings");
    CSystemSettings settings(folder, folder);
    // The test takes a reference of its own, given back by Release() below, so it can question the
    // notifier throughout.
    CMixerNotifier* notifier = CMixerNotifier::Acquire();
    ASSERT_NE(notifier, nullptr);
    // The settings already exist, but without an application nothing is watched yet.
    EXPECT_FALSE(notifier->IsWatching());
    std::vector<int> heard;
    // The lambda captures nothing and reaches the list through the user pointer.
    settings.SetMicrophoneVolumeListener(
        [](int volume, void* user) { static_cast<std::vector<int>*>(user)->push_back(volume); }, &heard);

    StartApplication();
    EXPECT_TRUE(notifier->IsWatching());
    Mixer().SetVolumes("Mic", {64});
    ASSERT_TRUE(WaitUntil([&] { return heard.size() == 1; }));
    Mixer().SetSwitch("Mic", false);
    ASSERT_TRUE(WaitUntil([&] { return heard.size() == 2; }));
    // A mute change passes the level on too.
    EXPECT_EQ(heard, (std::vector<int>{64, 64}));

    CMixerNotifier::StopNotifications();
    // Stopping ends the watching even though the notifier is still held.
    EXPECT_FALSE(notifier->IsWatching());
    notifier->Release();
    // Turns the notifications on again while the application still exists, undoing the stop above.
    CMixerNotifier::StartNotifications();
}

} // namespace
