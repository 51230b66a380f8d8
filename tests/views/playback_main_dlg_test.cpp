// The playback worktable as the main window builds it: its grid from the settings, double clicks,
// deleted devices, worktable switches, tree selections reaching the search pane, and the control
// panel's height during synchronous play.
#include "app/appearance_test_support.h"
#include "media/players/player_fixture.h"

#include "app/message.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "app/system_settings.h"
#include "app/worktable.h"
#include "media/devices/channel.h"
#include "media/playback/local_record_file_device.h"
#include "views/playback_main_dlg.h"

#include <QtCore/QTemporaryDir>

namespace {

constexpr uint64_t kWorktableClipStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time

class PlaybackMainDlgTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        CPlayerSkin::GetInstance().m_statusBarHeight = 0;
    }
    void TearDown() override {
        m_main.reset();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        PlayerFixture::TearDown();
    }
    // As the main window does: registered with its worktable, then created.
    void Build(int windowCount) {
        CSystemSettings::GetInstance().m_playbackWindowCount = windowCount;
        m_main = std::make_unique<CPlaybackMainDlg>();
        m_worktable.AddWindow(m_main.get());
        m_worktable.m_pGrid = m_main->GetGrid();
        m_worktable.m_pMainViewPane = m_main->GetMainViewPane();
        m_main->Create(&m_owner);
        m_main->setGeometry(0, 0, 1000, 700);
        m_main->show();
    }
    CMultiDisplayDlg& Grid() { return *m_main->GetGrid(); }
    CMediaStreamSource* RecordFile(int index) {
        const QString path = m_dir.filePath(QStringLiteral("clip%1.rcd").arg(index));
        EXPECT_TRUE(WriteSimRecordFile(path, kWorktableClipStartMs, 2));
        CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
        if (source != nullptr)
            m_sources.push_back(source);
        return source;
    }
    LRESULT DoubleClick(int index) {
        NMGRIDCLICK click;
        click.hdr.hwndFrom = Grid().GetSafeHwnd();
        click.hdr.code = NM_DBLCLK;
        click.index = index;
        return SendMessage(m_main->GetViewPane().GetSafeHwnd(), WM_NOTIFY, 0,
                           reinterpret_cast<LPARAM>(&click));
    }

    QWidget m_owner;
    QTemporaryDir m_dir;
    CWorktable m_worktable{1008};
    std::unique_ptr<CPlaybackMainDlg> m_main;
    std::vector<CMediaStreamSource*> m_sources;
};

TEST_F(PlaybackMainDlgTest, TheGridStartsAtTheConfiguredCountOrOnePane) {
    struct Case {
        int configured, expected;
    };
    for (const Case c : {Case{4, 4}, Case{9, 1}, Case{1, 1}}) {
        SCOPED_TRACE(c.configured);
        Build(c.configured);
        EXPECT_EQ(c.expected, Grid().GetWindowCount());
        EXPECT_EQ(4, m_main->GetControlPanel().GetTimeLine().GetRowCount()) << "rows for the largest layout";
        EXPECT_EQ(&Grid(), m_worktable.m_pGrid);
        m_main.reset();
    }
}

TEST_F(PlaybackMainDlgTest, DoubleClicksMaximiseAPlayingPaneAndAreAlwaysConsumed) {
    Build(4);
    Grid().SetFocusWindow(1);
    EXPECT_EQ(1, DoubleClick(1)) << "an empty pane: consumed, nothing maximised";
    EXPECT_EQ(0, Grid().GetDisplayMode());
    ASSERT_EQ(1, Grid().OpenStream(1, RecordFile(1), 1.0f));
    EXPECT_EQ(1, DoubleClick(1));
    EXPECT_EQ(1, Grid().GetDisplayMode());
    EXPECT_EQ(1, DoubleClick(1));
    EXPECT_EQ(0, Grid().GetDisplayMode());
}

TEST_F(PlaybackMainDlgTest, ADeletedDevicesPanesCloseAndHiddenPanesAreSuspended) {
    Build(4);
    CMediaStreamSource* source = RecordFile(0);
    ASSERT_EQ(1, Grid().OpenStream(0, source, 1.0f));
    ASSERT_EQ(1, Grid().OpenStream(2, source, 1.0f));
    SendBusMessage(CWorktableMessage(nullptr, 1008, 1007, 0));
    EXPECT_TRUE(Grid().IsSuspended());
    SendBusMessage(CWorktableMessage(nullptr, 1007, 1008, 0));
    EXPECT_FALSE(Grid().IsSuspended());
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceDeleting, nullptr, source->GetDevice()));
    EXPECT_EQ(nullptr, Grid().GetPlayer(0) != nullptr ? Grid().GetPlayer(0)->GetSource() : nullptr);
    EXPECT_EQ(nullptr, Grid().GetPlayer(2) != nullptr ? Grid().GetPlayer(2)->GetSource() : nullptr);
}

TEST_F(PlaybackMainDlgTest, SynchronousPlayGivesThePanelItsExpandedHeight) {
    Build(4);
    CPlaybackControlPanel& panel = m_main->GetControlPanel();
    const int normal = panel.height();
    ASSERT_EQ(1, Grid().OpenStream(0, RecordFile(0), 1.0f));
    ASSERT_EQ(1, Grid().StartSyncPlay());
    EXPECT_EQ(CAppearanceManager::GetInstance().GetLayoutInt(
                  QStringLiteral("ID_Layout_playback_ctrl_panel_expanded_height")),
              panel.height());
    EXPECT_GT(panel.height(), normal);
    Grid().StopSyncPlay();
    EXPECT_EQ(normal, panel.height());
}

TEST_F(PlaybackMainDlgTest, TreeSelectionsGiveTheSearchItsChannel) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 2, 16, {SimRecording(600)});
    CCorvia20Device* recorder = OnlineDevice(sim);
    ASSERT_NE(recorder, nullptr);
    Build(1);
    CPlaybackSidePaneDlg& side = m_main->GetSidePane();
    CSearchRecordPaneClientDlg& search = side.GetSearchPane().GetClient();
    auto select = [&](int kind, void* object) {
        TreeItemInfo info;
        info.kind = kind;
        info.object = object;
        NMTREEVIEW tree;
        tree.hdr.idFrom = CDeviceListPaneDlg::IDC_TREE_DEVICE;
        tree.hdr.code = TVN_SELCHANGED;
        tree.itemNew.lParam = reinterpret_cast<LPARAM>(&info);
        // The pane reads the tree's own selection; without one a non-channel choice clears.
        return SendMessage(side.GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tree));
    };
    search.SelectChannel(recorder->GetChannel(1));
    select(TreeItemInfo::kDevice, recorder);
    EXPECT_EQ(nullptr, search.GetChannel()) << "no channel selected in the tree";
    search.SelectChannel(recorder->GetChannel(1));
    NMTREEVIEW deleted;
    deleted.hdr.idFrom = CDeviceListPaneDlg::IDC_TREE_DEVICE;
    deleted.hdr.code = TVN_DELETEITEM;
    SendMessage(side.GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&deleted));
    EXPECT_EQ(nullptr, search.GetChannel());
}

} // namespace
