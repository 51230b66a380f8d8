// The PTZ pane against a simulated IP camera: what each control sends, read from the simulator's
// PTZ log, and what the pane remembers per channel.
#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "media/corvia_device_fixture.h"

#include "media/devices/channel.h"
#include "platform/corvia/messages.h"
#include "platform/win/message_box.h"
#include "views/ptz_pane_dlg.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

#include <cstring>
#include <memory>

namespace {

// One entry of the simulator's PTZ log: the SDK command, the speed byte (speed + 1), the parameter
// and the flag byte.
struct Sent {
    int sdkCommand;
    int speedByte;
    int parameter;
    int flag;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{" << s.sdkCommand << ", " << s.speedByte << ", " << s.parameter << ", " << s.flag << "}";
}

// The SDK commands of the program's PTZ codes that these tests send.
constexpr int kSdkUpStart = 14, kSdkUpStop = 15, kSdkZoomInStart = 11, kSdkWiperOn = 39, kSdkWiperOff = 40,
              kSdkLightOn = 37, kSdkCallPreset = 32, kSdkSetPreset = 30, kSdkClearPreset = 31;

class PtzPaneTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        LoadShippedAppearance();
        m_sim = StartSimDevice(kDeviceIPCamera, 1);
        m_channelCaps = 1; // PTZ
        ASSERT_NE(m_camera = OnlineDevice(m_sim), nullptr);
        m_pane = std::make_unique<CPtzPaneDlg>();
        m_pane->Create();
        m_pane->resize(240, 320);
        m_pane->show();
        m_pane->SetChannel(Channel());
    }
    void TearDown() override {
        m_pane.reset();
        CorviaDeviceFixture::TearDown();
    }

    CChannel* Channel() { return m_camera->GetChannel(0); }

    std::vector<Sent> Log() {
        std::vector<Sent> log;
        for (const auto& r : m_sim->PtzLog()) {
            int32_t command = 0;
            std::memcpy(&command, r.data() + 4, 4);
            log.push_back({command, r[2], r[1], r[3]});
        }
        return log;
    }
    // The log once it holds count entries (the device call returns after the simulator's answer).
    std::vector<Sent> LogOf(size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return m_sim->PtzLog().size() >= count; }));
        return Log();
    }

    void Press(int index) {
        CEroseButton* button = m_pane->GetImageButton(index);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    }
    void Release(int index) {
        CEroseButton* button = m_pane->GetImageButton(index);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    }
    void Click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    devsim::CSimDevice* m_sim = nullptr;
    CCorvia20Device* m_camera = nullptr;
    std::unique_ptr<CPtzPaneDlg> m_pane;
};

TEST_F(PtzPaneTest, HoldButtonsStartAtTheSliderSpeedAndStopAtSpeedTwo) {
    m_pane->m_speedSlider.SetPos(3);
    Press(CPtzPaneDlg::kUp);
    Release(CPtzPaneDlg::kUp);
    // With the digital PTZ box checked, moves carry the flag.
    m_pane->m_digitalPtzBox->click();
    ASSERT_TRUE(m_pane->m_digitalPtzBox->isChecked());
    Press(CPtzPaneDlg::kZoomIn);
    Release(CPtzPaneDlg::kZoomIn);
    EXPECT_EQ(LogOf(4), (std::vector<Sent>{{kSdkUpStart, 4, 0, 0},
                                           {kSdkUpStop, 3, 0, 0},
                                           {kSdkZoomInStart, 4, 0, 1},
                                           {kSdkZoomInStart + 1, 3, 0, 1}}));
    // Digital PTZ has no centre and no focus.
    EXPECT_FALSE(m_pane->GetImageButton(CPtzPaneDlg::kCenter)->isEnabled());
    EXPECT_FALSE(m_pane->GetImageButton(CPtzPaneDlg::kFocusFar)->isEnabled());
    EXPECT_TRUE(m_pane->GetImageButton(CPtzPaneDlg::kUp)->isEnabled());
}

TEST_F(PtzPaneTest, APressWithoutThePtzPermitSendsNeitherStartNorStop) {
    m_pane.reset();
    m_device.reset();
    m_channelPermit = ~4;
    ASSERT_NE(m_camera = OnlineDevice(m_sim), nullptr);
    m_pane = std::make_unique<CPtzPaneDlg>();
    m_pane->Create();
    m_pane->show();
    m_pane->SetChannel(Channel());
    ScriptedMessageBoxes boxes;
    Press(CPtzPaneDlg::kUp);
    Release(CPtzPaneDlg::kUp);
    Click(m_pane->GetImageButton(CPtzPaneDlg::kCenter));
    // The speed slider refuses the press too.
    NMHDR press{0, CPtzPaneDlg::IDC_SLIDER_SPEED, NM_SLIDER_PRESS};
    LRESULT result = 0;
    m_pane->OnNotify(0, reinterpret_cast<LPARAM>(&press), &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("You have no permission for this operation."));
    // Commands that went out would be in the log before the answer to this one.
    m_pane->m_speedSlider.SetPos(0);
    m_pane->OnFocusStateChanged(TRUE, 0, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(m_pane->GetImageButton(CPtzPaneDlg::kCenter)->GetCheck());
}

// A switch flips only when the device took the command, so its check always says whether the
// function is on, and the channel keeps it for the next selection.
TEST_F(PtzPaneTest, SwitchesSendOnOrOffAndFlipOnlyWhenTheDeviceAccepts) {
    m_pane->m_speedSlider.SetPos(1);
    CEroseButton* wiper = m_pane->GetImageButton(CPtzPaneDlg::kWiper);
    wiper->show();
    Click(wiper);
    EXPECT_TRUE(wiper->GetCheck());
    EXPECT_EQ(Channel()->GetPtzState().wiperOn, 1);
    Click(wiper);
    EXPECT_FALSE(wiper->GetCheck());
    EXPECT_EQ(LogOf(2), (std::vector<Sent>{{kSdkWiperOn, 2, 0, 0}, {kSdkWiperOff, 3, 0, 0}}));

    m_sim->InjectResult(corvia::MsgType::Ptz, -1, -213);
    CEroseButton* light = m_pane->GetImageButton(CPtzPaneDlg::kLight);
    light->show();
    Click(light);
    EXPECT_FALSE(light->GetCheck());
    EXPECT_EQ(Channel()->GetPtzState().lightOn, 0);
    m_sim->ClearInjections();
    Click(light);
    EXPECT_TRUE(light->GetCheck());
    EXPECT_EQ(Log().back(), (Sent{kSdkLightOn, 2, 0, 0}));
}

TEST_F(PtzPaneTest, PresetsCallSetAndClearTheSelectedEntry) {
    dbtest::Exec(QStringLiteral("INSERT INTO Preset (Device_ID, Channel_No, Preset_Index, Preset_Name) "
                                "VALUES (?, 0, 1, 'Gate')"),
                 {m_camera->GetDeviceId()});
    m_pane->SetChannel(nullptr);
    // A fresh channel object reads the stored names.
    m_pane.reset();
    m_device.reset();
    ASSERT_NE(m_camera = OnlineDevice(m_sim), nullptr);
    m_pane = std::make_unique<CPtzPaneDlg>();
    m_pane->Create();
    m_pane->show();
    m_pane->SetChannel(Channel());
    ASSERT_EQ(m_pane->m_presetList.count(), 16);
    EXPECT_EQ(m_pane->m_presetList.itemText(1), QStringLiteral("2 Gate"));

    m_pane->m_presetList.setCurrentIndex(2);
    Click(&m_pane->m_btnCallPreset);
    Click(&m_pane->m_btnSetPreset);
    m_pane->m_presetList.setCurrentIndex(1);
    Click(&m_pane->m_btnClearPreset);
    Click(&m_pane->m_btnOsd);
    EXPECT_EQ(LogOf(4), (std::vector<Sent>{{kSdkCallPreset, 3, 3, 0},
                                           {kSdkSetPreset, 3, 3, 0},
                                           {kSdkClearPreset, 3, 2, 0},
                                           {kSdkCallPreset, 3, Channel()->GetInfo().osdCmdNo, 0}}));
    EXPECT_EQ(m_pane->m_presetList.itemText(1), QStringLiteral("2"));
    EXPECT_EQ(m_pane->m_presetList.currentIndex(), 1);
    EXPECT_EQ(dbtest::QueryInt(QStringLiteral("SELECT COUNT(*) FROM Preset")), 0);

    // A refused call shows why; the list stays as it was.
    ScriptedMessageBoxes boxes;
    m_sim->InjectResult(corvia::MsgType::Ptz, -1, -213);
    Click(&m_pane->m_btnCallPreset);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("The operation failed.\r\n")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(m_pane->m_presetList.count(), 16);
}

TEST_F(PtzPaneTest, RefreshShowsTheChannelsSavedStateAndItsPresetRows) {
    ChannelPtzState& state = Channel()->GetPtzState();
    state.lightOn = 1;
    state.speed = 9;
    state.presetSelection = 4;
    m_pane->OnFocusStateChanged(TRUE, 0, 0);
    EXPECT_TRUE(m_pane->GetImageButton(CPtzPaneDlg::kLight)->GetCheck());
    EXPECT_FALSE(m_pane->GetImageButton(CPtzPaneDlg::kWiper)->GetCheck());
    EXPECT_EQ(m_pane->m_speedSlider.GetPos(), 4);
    EXPECT_EQ(m_pane->m_presetList.currentIndex(), 4);
    EXPECT_TRUE(m_pane->m_btnCallPreset.isEnabled());
    EXPECT_TRUE(m_pane->m_btnStartCruise.isVisibleTo(m_pane.get()));
    EXPECT_FALSE(m_pane->m_btnStopCruise.isVisibleTo(m_pane.get()));

    // Without presets, and without PTZ at all, the preset rows are disabled and empty.
    for (const auto& [caps, presets] : {std::pair{1, 0}, std::pair{0, 16}}) {
        ChannelInfoRecord info = Channel()->GetInfo();
        info.caps = caps;
        info.presetCount = presets;
        ASSERT_TRUE(Channel()->UpdateInfo(info));
        m_pane->OnFocusStateChanged(TRUE, 0, 0);
        EXPECT_FALSE(m_pane->m_presetList.isEnabled()) << caps << " " << presets;
        EXPECT_FALSE(m_pane->m_btnCallPreset.isEnabled());
        EXPECT_FALSE(m_pane->m_btnStartCruise.isEnabled());
        EXPECT_EQ(m_pane->m_presetList.count(), 0);
        EXPECT_TRUE(m_pane->GetImageButton(CPtzPaneDlg::kUp)->isEnabled());
    }
}

// Selecting another channel shows that channel's switches, so the next click sends what it needs.
TEST_F(PtzPaneTest, EachChannelKeepsItsOwnSwitchesAndSpeed) {
    CEroseButton* wiper = m_pane->GetImageButton(CPtzPaneDlg::kWiper);
    wiper->show();
    Click(wiper);
    ASSERT_TRUE(wiper->GetCheck());
    m_pane->SetChannel(nullptr);
    EXPECT_FALSE(m_pane->m_presetList.isEnabled());
    m_pane->SetChannel(Channel());
    EXPECT_TRUE(wiper->GetCheck());
    Click(wiper);
    EXPECT_EQ(LogOf(2).back(), (Sent{kSdkWiperOff, 3, 0, 0}));
}

TEST_F(PtzPaneTest, ExpandAsksTheSidePaneForANewLayout) {
    const int folded = m_pane->GetPaneHeight();
    QWidget host;
    m_pane->setParent(&host);
    m_pane->OnCommand(MAKEWPARAM(CPtzPaneDlg::IDC_BTN_EXPAND, BN_CLICKED), 0);
    EXPECT_TRUE(m_pane->m_expanded);
    EXPECT_GT(m_pane->GetPaneHeight(), folded);
    m_pane->setParent(nullptr);
}

} // namespace
