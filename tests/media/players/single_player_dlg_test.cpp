// The video pane on real widgets, with its player on a simulated camera over loopback.

#include "media/players/single_player_dlg.h"

#include "app/last_error.h"
#include "app/message_receiver.h"
#include "app/user_manager.h"
#include "app/player_skin.h"
#include "media/devices/channel.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "media/players/player_fixture.h"
#include "platform/vidora/vidora.h"
#include "platform/win/capture.h"
#include "platform/win/message_box.h"
#include "support/thread_count.h"

#include <QMimeData>
#include <QtTest/QTest>

#include <cstring>
#include <functional>

namespace {

// A grid window that records what its panes send it.
class CRecordingGrid : public QWidget, public MessageTarget {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CRecordingGrid() { AttachHandle(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= 0x8064 && message <= 0x806A) {
            m_messages.push_back({message, wParam, lParam});
            if (message == WM_PANE_DROP)
                m_dropped = *reinterpret_cast<const DragDropRecord*>(lParam);
        }
        return 0;
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const Message& m : m_messages)
            codes.push_back(m.message);
        return codes;
    }
    std::vector<Message> m_messages;
    DragDropRecord m_dropped;
};

// Every player notification the bus carries.
class CPlayerMessageLog : public CMessageReceiver {
public:
    void OnMessage(const CMessage& message) override {
        const auto& m = static_cast<const CMediaPlayerMessage&>(message);
        m_codes.push_back(m.m_code);
    }
    std::vector<int> m_codes;
};

// The SDK command of a PTZ record in the simulator's log.
int SdkCommand(const std::vector<uint8_t>& record) {
    int32_t command = 0;
    std::memcpy(&command, record.data() + 4, 4);
    return command;
}

struct PtzRecord {
    int sdkCommand;
    int speedByte;
    int parameter;
};

class SinglePlayerDlgTest : public PlayerFixture {
protected:
    static constexpr int kIndex = 3;

    void SetUp() override {
        PlayerFixture::SetUp();
        CPlayerSkin::GetInstance().m_statusBarHeight = 20;
        m_sim = StartSimDevice(kDeviceIPCamera, 1);
        m_channelCaps = 1; // PTZ
        m_camera = OnlineDevice(m_sim);
        ASSERT_NE(m_camera, nullptr);
        m_grid.resize(420, 340);
        m_grid.show();
        m_pane = std::make_unique<CSinglePlayerDlg>(&m_marker, &m_binding, &m_grid);
        m_pane->SetIndexSlot(&m_index);
        m_pane->Create(&m_grid);
        m_pane->setGeometry(10, 10, 400, 320); // the video 400 x 300 above a 20-pixel status line
        m_messages.Subscribe(CMediaPlayerMessage::GetList());
    }
    void TearDown() override {
        m_pane.reset();
        PlayerFixture::TearDown();
    }

    // The camera logged in again with other capabilities and permits on its channel.
    void Reconnect(int permit, int caps) {
        m_pane->CloseStream();
        m_device.reset();
        m_channelPermit = permit;
        m_channelCaps = caps;
        m_camera = OnlineDevice(m_sim);
        ASSERT_NE(m_camera, nullptr);
    }

    CMediaStreamSource* LiveSource() { return m_camera->FindStreamSource(0, 1); }

    void OpenLive() {
        ASSERT_TRUE(m_pane->OpenStream(nullptr, LiveSource(), 1.0f)) << GetLastErrorText().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return m_pane->GetPlayer(false)->IsDecoderOpen(); }));
        m_grid.m_messages.clear();
    }

    std::vector<PtzRecord> PtzLog() {
        std::vector<PtzRecord> log;
        for (const auto& r : m_sim->PtzLog())
            log.push_back({SdkCommand(r), r[2], r[1]});
        return log;
    }
    bool WaitForPtz(size_t count) {
        return WaitUntil([&] { return m_sim->PtzLog().size() >= count; });
    }

    QPoint VideoCentre() const { return QPoint(200, 150); }

    devsim::CSimDevice* m_sim = nullptr;
    CCorvia20Device* m_camera = nullptr;
    int m_marker = 0;
    int m_index = kIndex;
    MediaPlayerSourceBinding m_binding;
    CRecordingGrid m_grid;
    std::unique_ptr<CSinglePlayerDlg> m_pane;
    CPlayerMessageLog m_messages;
};

constexpr int kSdkZoomIn = 11, kSdkZoomInStop = 12, kSdkRight = 20, kSdkUp = 14, kSdkUpStop = 15,
              kSdkGoToCell = 41, kSdkLeft = 18;

TEST_F(SinglePlayerDlgTest, ACentreHoldZoomsInUntilTheRelease) {
    OpenLive();
    m_pane->SetPtzHoldMode(true);
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    ASSERT_TRUE(WaitForPtz(1));
    EXPECT_EQ(GetCapture(), m_pane.get());
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    ASSERT_TRUE(WaitForPtz(2));
    const auto log = PtzLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sdkCommand, kSdkZoomIn);
    EXPECT_EQ(log[0].speedByte, 3); // speed 2
    EXPECT_EQ(log[1].sdkCommand, kSdkZoomInStop);
    EXPECT_EQ(GetCapture(), nullptr);
    // The press went to the grid once, with the pane's index and the screen point.
    ASSERT_EQ(m_grid.Codes(), std::vector<UINT>{WM_PANE_LBUTTONDOWN});
    const QPoint screen = m_pane->mapToGlobal(VideoCentre());
    EXPECT_EQ(m_grid.m_messages[0].wParam, WPARAM(kIndex));
    EXPECT_EQ(m_grid.m_messages[0].lParam, MAKELPARAM(WORD(screen.x()), WORD(screen.y())));
}

TEST_F(SinglePlayerDlgTest, ARingMoveFollowsTheMouseWithoutAStopInBetween) {
    OpenLive();
    m_pane->SetPtzHoldMode(true);
    // Just inside the middle of the right edge: right at full speed.
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, QPoint(399, 150));
    ASSERT_TRUE(WaitForPtz(1));
    QTest::mouseMove(m_pane.get(), QPoint(200, 0));
    ASSERT_TRUE(WaitForPtz(2));
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, QPoint(200, 0));
    ASSERT_TRUE(WaitForPtz(3));
    const auto log = PtzLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].sdkCommand, kSdkRight);
    EXPECT_EQ(log[0].speedByte, 5); // speed 4
    EXPECT_EQ(log[1].sdkCommand, kSdkUp);
    EXPECT_EQ(log[1].speedByte, 5);
    EXPECT_EQ(log[2].sdkCommand, kSdkUpStop);
    // A held PTZ press never starts a pane drag.
    EXPECT_EQ(m_grid.Codes(), std::vector<UINT>{WM_PANE_LBUTTONDOWN});
}

TEST_F(SinglePlayerDlgTest, AQuickClickOnlyTellsTheGrid) {
    OpenLive();
    m_pane->SetPtzHoldMode(true);
    QTest::mouseClick(m_pane.get(), Qt::LeftButton, {}, QPoint(399, 150));
    // A hold afterwards: the first command the camera gets is this hold's, so the click sent none.
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    ASSERT_TRUE(WaitForPtz(1));
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    ASSERT_TRUE(WaitForPtz(2));
    EXPECT_EQ(PtzLog()[0].sdkCommand, kSdkZoomIn);
    EXPECT_EQ(m_grid.Codes(), (std::vector<UINT>{WM_PANE_LBUTTONDOWN, WM_PANE_LBUTTONDOWN}));
}

TEST_F(SinglePlayerDlgTest, ClickToPositionSendsTheCellOfThePicture) {
    OpenLive();
    m_pane->SetClickPositionMode(true);
    // The simulator's 320 x 240 picture fills the 400 x 300 video area exactly.
    CRect picture;
    m_pane->GetPlayer(false)->ComputeVideoRect(m_pane->GetVideoRect(), &picture);
    ASSERT_EQ(picture, CRect(0, 0, 400, 300));
    // (QTest reads the point (0, 0) as the widget's centre.)
    QTest::mouseClick(m_pane.get(), Qt::LeftButton, {}, QPoint(picture.left + 1, picture.top + 1));
    QTest::mouseClick(m_pane.get(), Qt::LeftButton, {}, QPoint(picture.right - 1, picture.bottom - 1));
    QTest::mouseClick(m_pane.get(), Qt::LeftButton, {}, QPoint(210, 130));
    ASSERT_TRUE(WaitForPtz(3));
    const auto log = PtzLog();
    ASSERT_EQ(log.size(), 3u);
    for (const PtzRecord& r : log) {
        EXPECT_EQ(r.sdkCommand, kSdkGoToCell);
        EXPECT_EQ(r.speedByte, 3);
    }
    EXPECT_EQ(log[0].parameter, 0);
    EXPECT_EQ(log[1].parameter, 39);
    EXPECT_EQ(log[2].parameter, 4 + 8 * 2);
    // A click on the status line is outside the picture: the grid hears it, the camera does not.
    QTest::mouseClick(m_pane.get(), Qt::LeftButton, {}, QPoint(200, 310));
    QTest::mouseClick(m_pane.get(), Qt::LeftButton, {}, QPoint(picture.left + 1, picture.top + 1));
    ASSERT_TRUE(WaitForPtz(4));
    EXPECT_EQ(PtzLog()[3].parameter, 0);
    EXPECT_EQ(m_grid.Codes(), std::vector<UINT>(5, WM_PANE_LBUTTONDOWN));
}

// Without the PTZ permit, without the capability or with the mode off, a press is a plain press:
// no command, and the left button drags the pane.
TEST_F(SinglePlayerDlgTest, PtzOnlyWithModePermitAndCapability) {
    struct Case {
        const char* name;
        bool holdMode;
        int permit;
        int caps;
        size_t boxes; // the refused permit is said once per press
    } const cases[] = {
        {"mode off", false, -1, 1, 0},
        {"no permit", true, ~CHANNEL_PERMIT_PTZ, 1, 1},
        {"no PTZ camera", true, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes({IDOK});
        Reconnect(c.permit, c.caps);
        OpenLive();
        m_grid.m_messages.clear();
        m_pane->SetPtzHoldMode(c.holdMode);
        QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
        QTest::mouseMove(m_pane.get(), QPoint(220, 160));
        QTest::mouseMove(m_pane.get(), QPoint(240, 170));
        EXPECT_EQ(m_grid.Codes(), (std::vector<UINT>{WM_PANE_LBUTTONDOWN, WM_PANE_DRAG_START}));
        // The hold time passes with the button down: still nothing for the camera.
        m_pane->OnTimer(CSinglePlayerDlg::kPtzHoldTimer);
        QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, QPoint(240, 170));
        EXPECT_EQ(boxes.Boxes().size(), c.boxes);
    }
    Reconnect(-1, 1);
    OpenLive();
    m_pane->SetPtzHoldMode(true);
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    ASSERT_TRUE(WaitForPtz(1));
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    ASSERT_TRUE(WaitForPtz(2));
    EXPECT_EQ(PtzLog().size(), 2u);
    EXPECT_EQ(PtzLog()[0].sdkCommand, kSdkZoomIn);
}

// A move started with the right button in a ring runs on after the release and stops whenever the
// pane loses the mouse, whichever way.
TEST_F(SinglePlayerDlgTest, ARightButtonMoveStopsOnEveryWayOfLosingTheMouse) {
    QWidget other(&m_grid);
    other.setGeometry(0, 330, 10, 10);
    other.show();
    struct Case {
        const char* name;
        std::function<void()> lose;
    } const cases[] = {
        {"left button release",
         [this] {
             QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, QPoint(5, 150));
             QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, QPoint(5, 150));
         }},
        {"pane hidden", [this] { m_pane->hide(); }},
        {"stream closed", [this] { m_pane->CloseStream(); }},
        {"application deactivated",
         [] { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); }},
        {"another capture", [&other] { SetCapture(&other); }},
        {"pane destroyed", [this] { m_pane->DestroyWindow(); }},
    };
    size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_pane->IsWindowCreated()) {
            m_pane = std::make_unique<CSinglePlayerDlg>(&m_marker, &m_binding, &m_grid);
            m_pane->Create(&m_grid);
            m_pane->setGeometry(10, 10, 400, 320);
        }
        m_pane->show();
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        if (m_pane->GetPlayer(false) == nullptr || m_pane->GetPlayer(false)->GetSource() == nullptr)
            ASSERT_TRUE(m_pane->OpenStream(nullptr, LiveSource(), 1.0f));
        m_pane->SetPtzHoldMode(true);
        m_grid.m_messages.clear();

        QTest::mousePress(m_pane.get(), Qt::RightButton, {}, QPoint(5, 150));
        ASSERT_TRUE(WaitForPtz(logged + 1));
        QTest::mouseRelease(m_pane.get(), Qt::RightButton, {}, QPoint(5, 150));
        EXPECT_EQ(GetCapture(), m_pane.get());
        c.lose();
        ASSERT_TRUE(WaitForPtz(logged + 2));
        const auto log = PtzLog();
        EXPECT_EQ(log[logged].sdkCommand, kSdkLeft);
        EXPECT_EQ(log[logged + 1].sdkCommand, kSdkLeft + 1);
        logged = log.size();
        // The release of the button that started the move is no context-menu click.
        const auto codes = m_grid.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), WM_PANE_RBUTTONUP), 0);
        EXPECT_NE(GetCapture(), m_pane.get());
    }
    EXPECT_EQ(PtzLog().size(), logged);
}

// The hold time ends while the pane cannot take the mouse: no move starts, since nothing could
// stop it.
TEST_F(SinglePlayerDlgTest, AHoldOnAHiddenPaneStartsNothing) {
    OpenLive();
    m_pane->SetPtzHoldMode(true);
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    m_pane->hide();
    m_pane->OnTimer(CSinglePlayerDlg::kPtzHoldTimer);
    EXPECT_EQ(m_pane->GetPtzZone().state, CSinglePlayerDlg::PtzHoldRecord::kIdle);
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, VideoCentre());
    m_pane->show();
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, QPoint(399, 150));
    ASSERT_TRUE(WaitForPtz(1));
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, QPoint(399, 150));
    ASSERT_TRUE(WaitForPtz(2));
    EXPECT_EQ(PtzLog()[0].sdkCommand, kSdkRight);
}

TEST_F(SinglePlayerDlgTest, MouseAndDropsReachTheGridWithThePaneIndex) {
    // Without a source: a right click, a double click, a left drag.
    QTest::mouseClick(m_pane.get(), Qt::RightButton, {}, QPoint(30, 40));
    QTest::mouseDClick(m_pane.get(), Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mousePress(m_pane.get(), Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseMove(m_pane.get(), QPoint(60, 40));
    QTest::mouseMove(m_pane.get(), QPoint(90, 40)); // once per press
    QTest::mouseRelease(m_pane.get(), Qt::LeftButton, {}, QPoint(90, 40));
    EXPECT_EQ(m_grid.Codes(),
              (std::vector<UINT>{WM_PANE_RBUTTONDOWN, WM_PANE_RBUTTONUP, WM_PANE_LBUTTONDBLCLK,
                                 WM_PANE_LBUTTONDOWN, WM_PANE_DRAG_START}));
    for (const auto& m : m_grid.m_messages)
        EXPECT_EQ(m.wParam, WPARAM(kIndex));

    // Another pane dropped on this one goes to the grid; the pane's own drags are not taken.
    m_grid.m_messages.clear();
    CSinglePlayerDlg other(nullptr, nullptr);
    DragDropRecord record;
    record.kind = kDragKindVideoWindow;
    record.sourceId = other.GetOwnId();
    record.windowIndex = 1;
    QMimeData data;
    data.setData(QString::fromLatin1(kDragDropRecordMimeType), record.ToBytes());
    EXPECT_TRUE(m_pane->DispatchDrop(&data, &m_grid, DROPEFFECT_MOVE, nullptr));
    ASSERT_EQ(m_grid.Codes(), std::vector<UINT>{WM_PANE_DROP});
    EXPECT_EQ(m_grid.m_dropped.ToBytes(), record.ToBytes());
    record.sourceId = m_pane->GetOwnId();
    data.setData(QString::fromLatin1(kDragDropRecordMimeType), record.ToBytes());
    EXPECT_FALSE(m_pane->DispatchDrop(&data, &m_grid, DROPEFFECT_MOVE, nullptr));
    EXPECT_EQ(m_grid.Codes().size(), 1u);

    // The first open creates the player and says so.
    m_grid.m_messages.clear();
    ASSERT_TRUE(m_pane->OpenStream(nullptr, LiveSource(), 1.0f));
    ASSERT_TRUE(m_pane->OpenStream(nullptr, LiveSource(), 1.0f));
    EXPECT_EQ(m_grid.Codes(), std::vector<UINT>{WM_PANE_PLAYER_CREATED});
}

TEST_F(SinglePlayerDlgTest, PlayerNotificationsGoOutOnTheBus) {
    OpenLive();
    CStreamMediaPlayer* player = m_pane->GetPlayer(false);
    // The source changed, then the decoder was created.
    ASSERT_FALSE(m_messages.m_codes.empty());
    EXPECT_EQ(m_messages.m_codes.front(), 0);
    EXPECT_EQ(m_messages.m_codes.back(), 8);
    m_messages.m_codes.clear();
    for (int operation = 0; operation < 18; ++operation)
        m_pane->PublishPlayerMessage(operation, player);
    EXPECT_EQ(m_messages.m_codes, (std::vector<int>{0, 1, 3, 2, 5, 6, 7, 8, 10, 11, 12, 13, 14}));
    m_messages.m_codes.clear();
    // The marker says what runs while the pane closes its stream.
    int markerSeen = -1;
    struct MarkerWatch : CMessageReceiver {
        int* marker;
        int* seen;
        void OnMessage(const CMessage&) override {
            if (*seen < 0)
                *seen = *marker;
        }
    } watch;
    watch.marker = &m_marker;
    watch.seen = &markerSeen;
    watch.Subscribe(CMediaPlayerMessage::GetList());
    m_pane->CloseStream();
    EXPECT_EQ(markerSeen, kPaneOperationCloseStream);
    EXPECT_EQ(m_marker, 0);
    ASSERT_FALSE(m_messages.m_codes.empty());
    EXPECT_EQ(m_messages.m_codes.back(), 0); // no source
}

// A recording that cannot be read on stops its player; the pane shows why. A live stream cut off
// by its device shows nothing: it comes back with the device.
TEST_F(SinglePlayerDlgTest, AnUnreadableRecordingShowsItsReasonInTheTipBox) {
    OpenLive();
    CStreamMediaPlayer* player = m_pane->GetPlayer(false);
    GetLastErrorText() = QStringLiteral("The record file cannot be read.");
    player->DispatchSourceEvent(kSourceInterrupted, nullptr);
    EXPECT_FALSE(m_pane->GetTipBox().IsOpen());

    ASSERT_TRUE(player->SetSource(
        new CMediaStreamSource(kStreamLocalRecord, kFrameFormatRecord, m_camera->GetChannel(0), nullptr)));
    player->DispatchSourceEvent(kSourceReadError, nullptr);
    EXPECT_TRUE(m_pane->GetTipBox().IsOpen());
    EXPECT_EQ(m_pane->GetTipBox().m_text, QStringLiteral("The record file cannot be read."));
    m_pane->CloseTipBox();
}

TEST_F(SinglePlayerDlgTest, ASourcelessPaneShowsTheBackgroundPictureOrColour) {
    CPlayerSkin& skin = CPlayerSkin::GetInstance();
    skin.m_playerBackground = RGB(1, 2, 3);
    QImage image = m_pane->grab().toImage();
    EXPECT_EQ(image.pixel(200, 150), qRgb(1, 2, 3));
    EXPECT_EQ(m_pane->GetStatusBar().geometry(), QRect(0, 300, 400, 20));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(200, 10, 10));
    skin.m_playerBackgroundBitmap.Attach(picture);
    image = m_pane->grab().toImage();
    skin.m_playerBackgroundBitmap.DeleteObject();
    EXPECT_EQ(image.pixel(10, 10), qRgb(200, 10, 10));
    EXPECT_EQ(image.pixel(390, 290), qRgb(200, 10, 10));
}

TEST_F(SinglePlayerDlgTest, StatusLineOfALiveAndOfAnEmptyPane) {
    EXPECT_EQ(m_pane->GetStatusText(0), QStringLiteral("4"));
    EXPECT_EQ(m_pane->GetStatusText(1), QString());
    EXPECT_EQ(m_pane->GetStateBits(), 0u);
    OpenLive();
    EXPECT_EQ(m_pane->GetStatusText(0), m_camera->GetChannel(0)->GetDisplayName());
    ASSERT_TRUE(WaitUntil([&] { return m_pane->GetPlayer(false)->GetActualFps() > 0; }));
    EXPECT_TRUE(m_pane->GetStatusText(1).contains(QRegularExpression(QStringLiteral("^\\d+F/.*bps$"))))
        << m_pane->GetStatusText(1).toStdString();
}

// Each round opens a device playback, feeds it, pauses, steps and closes it; nothing of it stays
// behind.
TEST_F(SinglePlayerDlgTest, FiftyRoundsLeaveNoThreadAndNoDecoder) {
    // The recording's times are the device's wall clock counted as UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    m_pane.reset();
    m_device.reset();
    const COleDateTime from(2013, 5, 1, 10, 0, 0);
    devsim::DevSimRecording recording;
    recording.start = uint32_t(OleDateTimeToMicroseconds(from) / 1000000);
    recording.end = recording.start + 600;
    m_sim = StartSimDevice(kDeviceDVR, 1, 16, {recording});
    m_camera = OnlineDevice(m_sim);
    ASSERT_NE(m_camera, nullptr);

    const int before = ThreadCount();
    std::vector<int> handles;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        auto* source = new CMediaStreamSource(kStreamDevicePlayback, kFrameFormatDevice,
                                              m_camera->GetChannel(0), nullptr);
        source->GetPlayCursor().Reset(from, COleDateTime(2013, 5, 1, 10, 10, 0), nullptr);
        source->GetPlayCursor().SetTime(OleDateTimeToMicroseconds(COleDateTime(2013, 5, 1, 10, 0, 10)));
        auto pane = std::make_unique<CSinglePlayerDlg>(nullptr, nullptr, &m_grid);
        pane->Create(&m_grid);
        pane->setGeometry(10, 10, 200, 170);
        ASSERT_TRUE(pane->OpenStream(nullptr, source, 1.0f)) << GetLastErrorText().toStdString();
        CStreamMediaPlayer* player = pane->GetPlayer(false);
        ASSERT_TRUE(WaitUntil([&] { return player->GetDecoderHandle() > 0; }));
        handles.push_back(player->GetDecoderHandle());
        ASSERT_TRUE(player->Pause()) << GetLastErrorText().toStdString();
        EXPECT_EQ(player->GetPlayState() & 0xFF, kPlayerPaused);
        ASSERT_TRUE(player->StepForward()) << GetLastErrorText().toStdString();
        EXPECT_EQ(player->GetPlayState() & 0xFF, kPlayerStepping);
        if (round % 2 == 0)
            pane->CloseStream();
        pane.reset();
    }
    for (int handle : handles) {
        unsigned decoded = 0, painted = 0, dropped = 0;
        EXPECT_LT(GetPictureCounts(handle, &decoded, &painted, &dropped), 0) << handle;
    }
    EXPECT_TRUE(WaitForThreadCount(before)) << ThreadCount() << " " << before;
}

} // namespace
