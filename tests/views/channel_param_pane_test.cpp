// The live view's picture settings pane on a simulated IP camera shown in a real grid: what it reads
// through the camera's parameter cache, what it writes to the simulator, the permits it asks for,
// and the focused player's volumes.
#include "app/appearance_test_support.h"
#include "media/device_fixture.h"
#include "media/players/player_fixture.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "audio/sonvex.h"
#include "media/devices/channel.h"
#include "media/recording/record_manager.h"
#include "media/streams/stream_source.h"
#include "params/device_param_cache.h"
#include "platform/corvia/messages.h"
#include "platform/win/message_box.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"
#include "views/channel_param_adjust_pane_dlg.h"
#include "views/grid_layout.h"
#include "views/multi_display_dlg.h"

#include <array>
#include <memory>

namespace {

using ChannelParamPane = CGeneralChannelParamPaneDlg;

constexpr int kListenAndTalk = 0x2 | 0x4;
constexpr uint16_t kImageQuality = uint16_t(corvia::RecordFunction::ImageQuality);

class ChannelParamPaneTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        ASSERT_TRUE(CConfigDatabase::GetInstance().Connect()) << GetLastErrorText().toStdString();
        ASSERT_EQ(InitializeSonvex(), 0);
        Context().SetActive(true);
        m_channelCaps = kListenAndTalk;
        m_featureMask = 8; // the model restores its default picture
    }
    void TearDown() override {
        m_holder.reset();
        m_grid.reset();
        CRecordManager::DestroyInstance();
        UninitializeSonvex();
        PlayerFixture::TearDown();
    }

    // The camera holds these picture values (brightness, contrast, hue, saturation, sharpness); its
    // channel shows in the grid's focused pane, and the pane follows the grid.
    void Build(std::array<uint8_t, 5> picture = {10, 20, 30, 40, 60}) {
        m_sim = StartSimDevice(kDeviceIPCamera, 1);
        ASSERT_NE(m_sim, nullptr);
        SetCameraPicture(picture);
        ASSERT_NE(m_camera = OnlineDevice(m_sim), nullptr);
        ShowPane(*m_camera);
    }
    // A four-pane grid whose first pane, focused, shows the camera's first channel, and the picture
    // pane following that grid.
    void ShowPane(CDevice& camera) {
        m_grid = std::make_unique<CMultiDisplayDlg>(&m_worktableId);
        m_grid->SetLayouts(GetLiveViewLayoutStrings());
        m_grid->Create(&m_host);
        m_grid->setGeometry(0, 0, 480, 270);
        m_grid->SelectLayoutByCount(0, 4, false);
        ASSERT_EQ(1, m_grid->OpenStream(0, camera.FindStreamSource(0, 1), 1.0f))
            << GetLastErrorText().toStdString();
        m_grid->SetFocusWindow(0);
        m_worktable.m_pGrid = m_grid.get();
        m_holder = std::make_unique<CChannelParamAdjustPaneDlg>();
        m_holder->SetWorktable(&m_worktable);
        m_holder->Create();
        m_holder->resize(260, m_holder->GetPaneHeight());
        m_holder->show();
    }
    void SetCameraPicture(std::array<uint8_t, 5> p) {
        // The record's order: channel, brightness, hue, contrast, saturation, sharpness.
        const uint8_t record[8] = {0, p[0], p[2], p[1], p[3], p[4], 0, 0};
        ASSERT_EQ(m_sim->Store().SetRecord(kImageQuality, record), CORVIA_OK);
    }

    ChannelParamPane& ParamPane() { return m_holder->GetParamPane(); }
    CBitmapSliderCtrl& Slider(int index) { return ParamPane().GetSlider(index); }
    CParamItem* Item(int id) {
        return m_camera->GetParamCache()->FindParam(m_camera->GetChannel(0)->GetParamDir(), id);
    }
    // Range, position and whether enabled.
    struct Shown {
        int minimum, maximum, position;
        bool enabled;
        bool operator==(const Shown&) const = default;
    };
    Shown ShownBy(int index) {
        CBitmapSliderCtrl& s = Slider(index);
        return {s.GetRangeMin(), s.GetRangeMax(), s.GetPos(), s.isEnabled()};
    }
    static constexpr Shown kReset{0, 100, 0, false};

    // What a slider sends its pane; the result the pane gave.
    LRESULT Notify(int index, UINT code) {
        NMHDR header{Slider(index).GetSafeHwnd(), UINT_PTR(GetDlgCtrlID(&Slider(index))), code};
        LRESULT result = 0;
        ParamPane().OnNotify(0, reinterpret_cast<LPARAM>(&header), &result);
        return result;
    }
    void ReleaseAt(int index, int position) {
        Slider(index).SetPos(position);
        Notify(index, NM_SLIDER_DRAGEND);
    }
    void ClickRecall() {
        SendMessage(ParamPane().GetSafeHwnd(), WM_COMMAND,
                    MAKEWPARAM(ChannelParamPane::IDC_BTN_RECALL_DEFAULT, BN_CLICKED), 0);
    }
    // The picture records the camera was asked to write, and how often it was asked to read one.
    std::vector<std::vector<uint8_t>> PictureWrites() {
        std::vector<std::vector<uint8_t>> writes;
        for (const devsim::DevSimParamRequest& r : m_sim->ParamRequests())
            if (r.type == corvia::MsgType::Record && r.command == kImageQuality && r.set)
                writes.push_back(r.record);
        return writes;
    }
    int PictureReads() {
        int reads = 0;
        for (const devsim::DevSimParamRequest& r : m_sim->ParamRequests())
            reads += r.type == corvia::MsgType::Record && r.command == kImageQuality && !r.set;
        return reads;
    }
    int Restores() {
        int restores = 0;
        for (const devsim::DevSimParamRequest& r : m_sim->ParamRequests())
            restores += r.type == corvia::MsgType::SetState && r.command == CMD_ZR500_SET_IMAGE_RESTORE;
        return restores;
    }

    int m_worktableId = 1007;
    CWorktable m_worktable{1007};
    devsim::CSimDevice* m_sim = nullptr;
    CCorvia20Device* m_camera = nullptr;
    std::unique_ptr<CMultiDisplayDlg> m_grid;
    std::unique_ptr<CChannelParamAdjustPaneDlg> m_holder;
};

TEST_F(ChannelParamPaneTest, ShowsTheFocusedCamerasPictureAndAnEmptyPaneResetsEverything) {
    Build();
    const Shown loaded[] = {
        {0, 100, 10, true}, {0, 100, 20, true}, {0, 100, 30, true}, {0, 100, 40, true}, {0, 100, 60, true}};
    for (int i = 0; i < ChannelParamPane::kImageSliderCount; ++i)
        EXPECT_EQ(ShownBy(i), loaded[i]) << i;
    EXPECT_TRUE(ParamPane().GetRecallButton().isEnabled());
    // Nothing plays sound yet.
    EXPECT_EQ(ShownBy(ChannelParamPane::kPlayVolume), kReset);
    EXPECT_EQ(ShownBy(ChannelParamPane::kRecVolume), kReset);

    // Talking on the focused pane gives both volumes; the pane hears of it from the player.
    CStreamMediaPlayer* player = m_grid->GetPlayer(0);
    ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen(); }));
    ASSERT_TRUE(player->StartTalk()) << GetLastErrorText().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ShownBy(ChannelParamPane::kPlayVolume).enabled; }));
    int minimum = 0, maximum = 0;
    player->GetCaptureVolumeRange(&minimum, &maximum);
    EXPECT_EQ(ShownBy(ChannelParamPane::kRecVolume),
              (Shown{minimum, maximum, player->GetCaptureVolume(), true}));

    // A pane without a player: no picture, no volumes, no restore.
    m_grid->SetFocusWindow(1);
    for (int i = 0; i < ChannelParamPane::kSliderCount; ++i)
        EXPECT_EQ(ShownBy(i), kReset) << i;
    EXPECT_FALSE(ParamPane().GetRecallButton().isEnabled());

    // Back on the camera, from the cache: the camera is not asked again.
    m_sim->LogParamRequests(true);
    m_grid->SetFocusWindow(0);
    EXPECT_EQ(ShownBy(ChannelParamPane::kHue), loaded[ChannelParamPane::kHue]);
    EXPECT_TRUE(ParamPane().GetRecallButton().isEnabled());
    EXPECT_EQ(PictureReads(), 0);
    player->StopTalk();
}

TEST_F(ChannelParamPaneTest, AnUnsupportedSharpnessLeavesOnlyItsSliderReset) {
    Build();
    // As the cache leaves an item the camera reported unsupported.
    CParamItem* sharpness = Item(112);
    ASSERT_NE(sharpness, nullptr);
    sharpness->Invalidate();
    sharpness->SetFlags(0, CParamItem::kSupported);
    ScriptedMessageBoxes boxes;
    ParamPane().TrackFocus();
    EXPECT_EQ(ShownBy(ChannelParamPane::kSharpness), kReset);
    EXPECT_EQ(ShownBy(ChannelParamPane::kBrightness), (Shown{0, 100, 10, true}));
    EXPECT_EQ(ShownBy(ChannelParamPane::kSaturation), (Shown{0, 100, 40, true}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ChannelParamPaneTest, AReleasedThumbSendsThePictureOnceAndOnlyWhenItChanged) {
    Build();
    m_sim->LogParamRequests(true);
    ScriptedMessageBoxes boxes;
    ReleaseAt(ChannelParamPane::kBrightness, 10);
    EXPECT_TRUE(PictureWrites().empty());

    ReleaseAt(ChannelParamPane::kContrast, 70);
    const auto writes = PictureWrites();
    ASSERT_EQ(writes.size(), 1u);
    // Channel, brightness, hue, contrast, saturation, sharpness.
    EXPECT_EQ(std::vector<uint8_t>(writes[0].begin(), writes[0].begin() + 6),
              (std::vector<uint8_t>{0, 10, 30, 70, 40, 60}));
    EXPECT_EQ(Item(109)->GetIntValue(), 70);
    EXPECT_FALSE(Item(109)->IsDirty());
    EXPECT_TRUE(boxes.Boxes().empty());

    // A refused write says why; the slider keeps the user's choice and the item stays changed.
    m_sim->InjectResult(corvia::MsgType::Record, kImageQuality, -213);
    ReleaseAt(ChannelParamPane::kSharpness, 5);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_String_set_img_param_failed") + "\r\n"))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(Slider(ChannelParamPane::kSharpness).GetPos(), 5);
    EXPECT_TRUE(Item(112)->IsDirty());
}

TEST_F(ChannelParamPaneTest, WithoutThePicturePermitTheImageSlidersAndRestoreAreRefusedButNotTheVolumes) {
    m_channelPermit = ~ChannelParamPane::kPicturePermit;
    Build();
    m_sim->LogParamRequests(true);
    ScriptedMessageBoxes boxes;
    for (int i = 0; i < ChannelParamPane::kSliderCount; ++i) {
        SCOPED_TRACE(i);
        const bool image = i < ChannelParamPane::kImageSliderCount;
        const size_t before = boxes.Boxes().size();
        EXPECT_EQ(Notify(i, NM_SLIDER_PRESS), image ? 1 : 0);
        EXPECT_EQ(boxes.Boxes().size(), before + (image ? 1 : 0));
    }
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_no_permit"));
    // Restoring resets the whole camera's picture: the same permit.
    ClickRecall();
    EXPECT_EQ(boxes.Boxes().size(), size_t(ChannelParamPane::kImageSliderCount) + 1);
    EXPECT_EQ(Restores(), 0);
    EXPECT_EQ(ShownBy(ChannelParamPane::kBrightness), (Shown{0, 100, 10, true}));
}

TEST_F(ChannelParamPaneTest, RestoringReadsThePictureFromTheCameraAgain) {
    Build();
    m_sim->LogParamRequests(true);
    ScriptedMessageBoxes boxes;
    ClickRecall();
    EXPECT_EQ(Restores(), 1);
    // Every item was valid, yet the camera is asked: it now has its defaults.
    EXPECT_GE(PictureReads(), 1);
    for (int i = 0; i < ChannelParamPane::kImageSliderCount; ++i)
        EXPECT_EQ(ShownBy(i), (Shown{0, 100, 50, true})) << i;

    // A refused restore says why and reloads nothing.
    SetCameraPicture({1, 2, 3, 4, 5});
    m_sim->InjectResult(corvia::MsgType::SetState, CMD_ZR500_SET_IMAGE_RESTORE, -213);
    ClickRecall();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_log_operate_failed") + "\r\n"));
    EXPECT_EQ(Slider(ChannelParamPane::kBrightness).GetPos(), 50);
}

TEST_F(ChannelParamPaneTest, TheChannelsVideoBitReloadsThePictureAndAnOfflineCameraResetsIt) {
    Build();
    SetCameraPicture({11, 22, 33, 44, 55});
    m_camera->SetOnline(false);
    for (int i = 0; i < ChannelParamPane::kImageSliderCount; ++i)
        EXPECT_EQ(ShownBy(i), kReset) << i;
    EXPECT_FALSE(ParamPane().GetRecallButton().isEnabled());
    // Back online, the channel's video bit brings the values the camera holds now.
    m_camera->SetOnline(true);
    ASSERT_TRUE(WaitUntil([&] { return Slider(ChannelParamPane::kBrightness).GetPos() == 11; }));
    EXPECT_EQ(ShownBy(ChannelParamPane::kSharpness), (Shown{0, 100, 55, true}));
    EXPECT_TRUE(ParamPane().GetRecallButton().isEnabled());
}

// A camera that does not offer the picture group (or not to this account) shows it reset without a
// word; any other failed read says why.
TEST_F(ChannelParamPaneTest, AFailedReadResetsThePictureAndOnlyAnUnsupportedGroupIsSilent) {
    Build();
    for (const int refusal : {CORVIA_ERR_UNSUPPORTED, CORVIA_ERR_INVALID_ARGUMENT}) {
        SCOPED_TRACE(refusal);
        ParamPane().TrackFocus();
        ASSERT_EQ(ShownBy(ChannelParamPane::kBrightness), (Shown{0, 100, 10, true}));
        for (int id = 108; id <= 112; ++id)
            Item(id)->Invalidate();
        m_sim->InjectResult(corvia::MsgType::Record, kImageQuality, refusal);
        ScriptedMessageBoxes boxes;
        ParamPane().TrackFocus();
        for (int i = 0; i < ChannelParamPane::kImageSliderCount; ++i)
            EXPECT_EQ(ShownBy(i), kReset) << i;
        if (refusal == CORVIA_ERR_UNSUPPORTED) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_get_img_param_failed") + "\r\n"))
                << boxes.Boxes()[0].text.toStdString();
            EXPECT_FALSE(ParamPane().GetRecallButton().isEnabled());
        }
        m_sim->ClearInjections();
        for (int id = 108; id <= 112; ++id)
            Item(id)->Invalidate();
    }
}

// A camera model without a parameter cache: the picture goes through the device's own image
// operations, which answer from these values.
class CImageOpsCamera : public CTestDevice {
public:
    explicit CImageOpsCamera(const DeviceRecord& record) : CTestDevice(record, DeferChannels{}) {
        CreateChannels(nullptr, record);
    }
    static const DeviceModelOps* Ops() {
        static const DeviceModelOps ops = {
            [](const DeviceRecord& r) -> CDevice* { return new CImageOpsCamera(r); }, &CTestDevice::Destroy,
            &CTestDevice::ChannelDefaults};
        return &ops;
    }
    const DeviceModelOps* GetModelDescriptor() override { return Ops(); }
    void EnumStreamTypes(IDeclareSupportStreamType* declare) override {
        declare->Declare(0, 1, "ID_string_normalstream");
    }
    CMediaStreamSource* CreateChannelSource(CChannel* channel) override {
        return new CMediaStreamSource(kStreamLive, kFrameFormatDevice, channel, nullptr);
    }
    bool OpenStream(CMediaStreamSource*, int, float, const COleDateTime*) override { return true; }
    bool GetImageParam(int, int index, int* value) override {
        if (m_refused[size_t(index)]) {
            GetLastErrorText() = QStringLiteral("read %1 refused").arg(index);
            return false;
        }
        *value = m_values[size_t(index)];
        return true;
    }
    void GetImageParamRange(int index, int* minimum, int* maximum) override {
        *minimum = 0;
        *maximum = 63 + index;
    }
    bool SetImageParam(int, int imageCode, int value) override {
        m_writes.emplace_back(imageCode, value);
        return true;
    }

    std::array<int, 4> m_values{11, 22, 33, 44};
    std::array<bool, 4> m_refused{};
    std::vector<std::pair<int, int>> m_writes;
};

// Without a parameter cache the device's own image operations read and write brightness, contrast,
// hue and saturation; sharpness has none. Every failing read is named in one message.
TEST_F(ChannelParamPaneTest, ACameraWithoutAParameterCacheUsesItsOwnImageOperations) {
    DeviceRecord record = MakeDeviceRecord(kDeviceIPCamera, "plain", 1);
    auto camera = std::make_unique<CImageOpsCamera>(record);
    camera->SetOnline(true);
    ShowPane(*camera);
    ParamPane().TrackFocus();
    EXPECT_EQ(ShownBy(ChannelParamPane::kBrightness), (Shown{0, 63, 11, true}));
    EXPECT_EQ(ShownBy(ChannelParamPane::kContrast), (Shown{0, 64, 22, true}));
    EXPECT_EQ(ShownBy(ChannelParamPane::kHue), (Shown{0, 65, 33, true}));
    EXPECT_EQ(ShownBy(ChannelParamPane::kSaturation), (Shown{0, 66, 44, true}));
    EXPECT_EQ(ShownBy(ChannelParamPane::kSharpness), kReset);

    ReleaseAt(ChannelParamPane::kContrast, 30);
    EXPECT_EQ(camera->m_writes, (std::vector<std::pair<int, int>>{{9, 30}}));

    camera->m_refused = {false, true, false, true};
    {
        ScriptedMessageBoxes boxes;
        ParamPane().TrackFocus();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  AppText("ID_string_get_img_param_failed") + "\r\n\r\nread 1 refused\r\nread 3 refused");
    }
    EXPECT_EQ(ShownBy(ChannelParamPane::kBrightness).position, 11);
    EXPECT_EQ(ShownBy(ChannelParamPane::kHue).position, 33);

    camera->SetOnline(false);
    ParamPane().TrackFocus();
    for (int i = 0; i < ChannelParamPane::kImageSliderCount; ++i)
        EXPECT_EQ(ShownBy(i), kReset) << i;
    m_holder.reset();
    m_grid.reset();
}

} // namespace
