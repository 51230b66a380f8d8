// The playback worktable as the main window builds it: its grid from the settings, double clicks,
// deleted devices, worktable switches, tree selections reaching the search pane, and the control
// panel's height during synchronous play.
#include "app/appearance_test_support.h"
#include "media/players/player_fixture.h"

#include "app/message.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "app/system_settings.h"
#include "media/devices/channel.h"
#include "media/playback/local_record_file_device.h"
#include "app/user_manager.h"
#include "media/device_fixture.h"
#include "media/devices/device_manager.h"
#include "media/players/single_player_dlg.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/popup_menu.h"
#include "ui/worktable.h"
#include "views/playback_main_dlg.h"

#include "support/file_dialog_answers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QAbstractProxyModel>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFileSystemModel>

namespace {

// In seconds this is 1367402400, the value the wall-clock test compares play times with. The
// searched date and the expected recording name prefix rest on it too, so a change here has to be
// carried into those tests.
constexpr uint64_t kWorktableClipStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time

// Holds one playback window under a plain owner widget, the worktable it is registered with, and
// the sources opened from generated record files. A test calls Build first, because Grid() and the
// other accessors go through m_main, which is null until then.
class PlaybackMainDlgTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        CPlayerSkin::GetInstance().m_statusBarHeight = 0;
        // Opens are checked only where a case asks for it (an earlier case may have made the user
        // manager, which installs the check for the whole process).
        m_permitCheck = OpenStreamPermitHook;
        // The hook is a process-wide pointer, so it is saved before being cleared and TearDown
        // puts the saved value back. A test that wants the check sets the hook itself after this
        // point.
        OpenStreamPermitHook = nullptr;
    }
    void TearDown() override {
        OpenStreamPermitHook = m_permitCheck;
        // The window goes before the sources are released, because its panes may still be playing
        // from them. The record file device that opened those sources follows, and the base
        // fixture comes last.
        m_main.reset();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        PlayerFixture::TearDown();
    }
    // As the main window does: registered with its worktable, then created.
    void Build(int windowCount) {
        // The count is stored before the window is constructed, so that the grid is built from the
        // value under test and not from what an earlier test left in the shared settings.
        CSystemSettings::GetInstance().m_playbackWindowCount = windowCount;
        m_main = std::make_unique<CPlaybackMainDlg>();
        // The worktable gets the window, its grid and its main view pane before Create runs, so
        // whatever looks them up through the worktable during creation finds them.
        m_worktable.AddWindow(m_main.get());
        m_worktable.m_pGrid = m_main->GetGrid();
        m_worktable.m_pMainViewPane = m_main->GetMainViewPane();
        m_main->Create(&m_owner);
        m_main->setGeometry(0, 0, 1000, 700);
        // A child widget stays invisible while its parent is hidden, so this call alone does not
        // put the window on screen. Tests that depend on layout or drawn pictures also show
        // m_owner.
        m_main->show();
    }
    CMultiDisplayDlg& Grid() { return *m_main->GetGrid(); }
    // Writes clip<index>.rcd into the temporary folder and opens it. The reference stays with the
    // fixture, which releases it in TearDown, so callers must not release it. A failed open
    // returns null and stores nothing. Using an index twice in one test writes to the same path
    // again.
    CMediaStreamSource* RecordFile(int index) {
        const QString path = m_dir.filePath(QStringLiteral("clip%1.rcd").arg(index));
        EXPECT_TRUE(WriteSimRecordFile(path, kWorktableClipStartMs, 2));
        CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
        if (source != nullptr)
            m_sources.push_back(source);
        return source;
    }
    // Sends the view pane the notification a double click in the grid would cause, and hands back
    // the handler's result, where 1 means consumed. SendMessage returns after the handling, so the
    // local structure lives long enough.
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
    // Declared after m_owner and m_worktable, so even without TearDown's reset the window would be
    // destroyed before the parent it was created under and the worktable that points to it.
    std::unique_ptr<CPlaybackMainDlg> m_main;
    // Ordered by when RecordFile was called, not by the index passed to it: after RecordFile(1),
    // RecordFile(2), m_sources[0] is clip1.
    std::vector<CMediaStreamSource*> m_sources;
    bool (*m_permitCheck)(CMediaStreamSource*) = nullptr;
};

TEST_F(PlaybackMainDlgTest, TheGridStartsAtTheConfiguredCountOrOnePane) {
    struct Case {
        int configured, expected;
    };
    // Four is accepted as it stands, nine is not a layout the window takes and falls back to one
    // pane, and one stays one. The time line has four rows in all three cases.
    for (const Case c : {Case{4, 4}, Case{9, 1}, Case{1, 1}}) {
        SCOPED_TRACE(c.configured);
        Build(c.configured);
        EXPECT_EQ(c.expected, Grid().GetWindowCount());
        EXPECT_EQ(4, m_main->GetControlPanel().GetTimeLine().GetRowCount()) << "rows for the largest layout";
        EXPECT_EQ(&Grid(), m_worktable.m_pGrid);
        // Destroyed here and not left to the next Build, which would construct the new window
        // while the old one still existed.
        m_main.reset();
    }
}

TEST_F(PlaybackMainDlgTest, DoubleClicksMaximiseAPlayingPaneAndAreAlwaysConsumed) {
    Build(4);
    Grid().SetFocusWindow(1);
    EXPECT_EQ(1, DoubleClick(1)) << "an empty pane: consumed, nothing maximised";
    EXPECT_EQ(0, Grid().GetDisplayMode());
    // The same click has an effect once the pane has a source: display mode 0 becomes 1, and a
    // second double click brings it back to 0.
    ASSERT_EQ(1, Grid().OpenStream(1, RecordFile(1), 1.0f));
    EXPECT_EQ(1, DoubleClick(1));
    EXPECT_EQ(1, Grid().GetDisplayMode());
    EXPECT_EQ(1, DoubleClick(1));
    EXPECT_EQ(0, Grid().GetDisplayMode());
}

TEST_F(PlaybackMainDlgTest, ADeletedDevicesPanesCloseAndHiddenPanesAreSuspended) {
    Build(4);
    CMediaStreamSource* source = RecordFile(0);
    // Both panes play the same source, so the single device message below has to close two panes.
    // Stopping at the first match would leave pane 2 playing.
    ASSERT_EQ(1, Grid().OpenStream(0, source, 1.0f));
    ASSERT_EQ(1, Grid().OpenStream(2, source, 1.0f));
    // The two numbers are the worktable left and the one entered. 1008 is this fixture's
    // worktable, so leaving it for 1007 suspends the grid and the reversed message resumes it.
    SendBusMessage(CWorktableMessage(nullptr, 1008, 1007, 0));
    EXPECT_TRUE(Grid().IsSuspended());
    SendBusMessage(CWorktableMessage(nullptr, 1007, 1008, 0));
    EXPECT_FALSE(Grid().IsSuspended());
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceDeleting, nullptr, source->GetDevice()));
    // A pane without a player and a player without a source both count as closed, so the test does
    // not depend on whether the player object outlives its stream.
    EXPECT_EQ(nullptr, Grid().GetPlayer(0) != nullptr ? Grid().GetPlayer(0)->GetSource() : nullptr);
    EXPECT_EQ(nullptr, Grid().GetPlayer(2) != nullptr ? Grid().GetPlayer(2)->GetSource() : nullptr);
}

TEST_F(PlaybackMainDlgTest, TheViewPaneFillsTheSpaceLeftAndThePanelGrowsDuringSynchronousPlay) {
    Build(4);
    // Shown, so that the panes lay out their children as they are resized.
    m_owner.resize(1000, 700);
    m_owner.show();
    CPlaybackControlPanel& panel = m_main->GetControlPanel();
    // The panes take everything between the tool bar and the panel.
    auto expectViewPaneBetween = [&] {
        const QRect bar = m_main->GetToolBar().geometry();
        const QRect view = m_main->GetViewPane().geometry();
        EXPECT_EQ(CPlaybackAuxToolBarDlg::kBarHeight, bar.height());
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, so one is added
        // to get the first row below. A bar at top 0 with height 30 has bottom 29, and the view
        // must begin at 30.
        EXPECT_EQ(bar.bottom() + 1, view.top());
        EXPECT_EQ(panel.geometry().top(), view.bottom() + 1);
        EXPECT_GT(Grid().height(), view.height() / 2);
    };
    expectViewPaneBetween();
    // Taken before playback starts, so that the end of the test can show the panel returning to
    // exactly this height.
    const int normal = panel.height();
    ASSERT_EQ(1, Grid().OpenStream(0, RecordFile(0), 1.0f));
    ASSERT_EQ(1, Grid().StartSyncPlay());
    // The expected height is read from the loaded appearance, so a changed layout value does not
    // break the test. The comparison with the normal height below catches an expanded value that
    // would not make the panel grow.
    EXPECT_EQ(CAppearanceManager::GetInstance().GetLayoutInt(
                  QStringLiteral("ID_Layout_playback_ctrl_panel_expanded_height")),
              panel.height());
    EXPECT_GT(panel.height(), normal);
    expectViewPaneBetween();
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
    // Imitates the tree's selection notice. The item data travels as a pointer to a local, which
    // is enough because the message is handled before SendMessage returns.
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
    // The selection above cleared the channel, so one is set again. Otherwise the check after the
    // delete notice would pass without the notice doing anything.
    search.SelectChannel(recorder->GetChannel(1));
    NMTREEVIEW deleted;
    deleted.hdr.idFrom = CDeviceListPaneDlg::IDC_TREE_DEVICE;
    deleted.hdr.code = TVN_DELETEITEM;
    SendMessage(side.GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&deleted));
    EXPECT_EQ(nullptr, search.GetChannel());
}

// A recorder holding the day before as well: a device asked to play the searched day must play that
// day, and the pane, its status and the time line must show where in it the recording is.
TEST_F(PlaybackMainDlgTest, ADevicePlaysTheSearchedDayAndThePositionFollowsItsWallClock) {
    std::vector<devsim::DevSimRecording> recordings;
    // Gives four ten-minute records: 10:00 and 10:30 on the day before, and the same two times on
    // the searched day. Playing from the wrong day would put the position 86400 seconds too early.
    for (int64_t dayShift : {-86400, 0})
        for (uint32_t offset : {0u, 1800u}) {
            devsim::DevSimRecording r = SimRecording(600);
            r.start = uint32_t(int64_t(r.start) + dayShift) + offset;
            r.end = r.start + 600;
            recordings.push_back(r);
        }
    CCorvia20Device* recorder = OnlineDevice(StartSimDevice(kDeviceDVR, 1, 16, recordings));
    ASSERT_NE(recorder, nullptr);
    // On screen: a pane that cannot be seen gets no pictures drawn.
    m_owner.resize(1000, 700);
    m_owner.show();
    Build(1);
    CSearchRecordPaneClientDlg& search = m_main->GetSidePane().GetSearchPane().GetClient();
    search.SelectChannel(recorder->GetChannel(0));
    search.GetDatePicker().SetTime(COleDateTime(2013, 5, 1, 0, 0, 0));
    search.OnSearch();
    // The search finishes later, through the event loop. Its button becoming enabled again marks
    // the end, and by then the result is expected to be open in pane 0.
    ASSERT_TRUE(WaitUntil([&] { return search.GetSearchButton().isEnabled(); }));
    CStreamMediaPlayer* player = Grid().GetPlayer(0);
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, player->GetSource());
    const uint64_t dayStart = kWorktableClipStartMs / 1000;
    // Whole seconds, with the fraction cut off, so a position 2.9 seconds into the day's records
    // counts as 2.
    auto playSeconds = [&] { return OleDateTimeToMicroseconds(player->GetPlayTime()) / kMicrosPerSecond; };
    EXPECT_EQ(dayStart, playSeconds()) << "before the first frame: the start of the day's records";

    ASSERT_TRUE(WaitUntil([&] { return playSeconds() >= dayStart + 2; }))
        << qPrintable(player->GetPlayTime().Format("%Y-%m-%d %H:%M:%S"));
    // Kept as a fixed value because playback goes on. The time line's indicator is updated
    // separately and may lag behind, so it is given time to reach this second instead of being
    // compared with a moving position.
    const uint64_t seconds = playSeconds();
    EXPECT_LT(seconds, dayStart + 600);
    const CTimeLineCtrl& line = m_main->GetControlPanel().GetTimeLine();
    EXPECT_EQ(dayStart, line.GetDataStart());
    ASSERT_TRUE(WaitUntil([&] { return line.GetIndicatorSeconds() >= seconds; }));
    EXPECT_LT(line.GetIndicatorSeconds(), dayStart + 600);
    // The pane's status counts the played seconds of the day's records.
    const QString status = Grid().GetWindow(0)->GetStatusText(1);
    EXPECT_FALSE(status.contains(QStringLiteral("00:00:00 / "))) << qPrintable(status);
    // The total is the recorded time of the searched day, two records of 600 seconds, which makes
    // 1200 seconds or 20 minutes. The 20-minute gap between them is not counted, nor are the
    // records of the day before.
    EXPECT_TRUE(status.endsWith(QStringLiteral(" / 00:20:00"))) << qPrintable(status);

    // The recorder's pictures drift from grey to blue over each two-second loop; the pane shows
    // the blue ones too, so the playback road keeps the colour.
    auto blueOverRed = [&] {
        const QImage image = Grid().GetWindow(0)->grab().toImage();
        long red = 0, blue = 0, count = 0;
        for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 4)
            for (int x = image.width() / 4; x < image.width() * 3 / 4; x += 4) {
                red += qRed(image.pixel(x, y));
                blue += qBlue(image.pixel(x, y));
                ++count;
            }
        return count > 0 ? (blue - red) / count : 0;
    };
    // One picture could fall in the grey part of the loop, so the pane is grabbed repeatedly until
    // a clearly blue one appears.
    EXPECT_TRUE(WaitUntil([&] { return blueOverRed() > 60; }));
}

// Pictures of the worktable in both languages for a look by eye: a searched day of a recorder
// with normal and alarm records (searched again after the change to the second language), then four record files in synchronous play (every row, the
// expanded panel), and the same after two panes swapped places.
TEST_F(PlaybackMainDlgTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    // Without the folder variable the test is skipped before any device is started, so ordinary
    // runs do not pay for the pictures.
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Every half hour 25 minutes of recording from the day's start into the next morning; every
    // fifth an alarm recording.
    std::vector<devsim::DevSimRecording> recordings;
    const devsim::DevSimRecording dayStart = SimRecording(0);
    for (int i = 0; i < 54; ++i) {
        devsim::DevSimRecording r;
        // The reference record starts at 10:00, so ten hours are taken off to begin at midnight.
        // Step 53 starts at 26.5 hours, 02:30 the next morning, and ends at 02:55.
        r.start = dayStart.start - 10 * 3600 + uint32_t(i) * 1800;
        r.end = r.start + 1500;
        r.sizeKiB = 1500 * 64;
        // Picks steps 2, 7, 12 and so on up to 52, eleven alarm records spread among the normal
        // ones.
        if (i % 5 == 2) {
            r.recordType = 1;
            r.eventCode = 1;
        }
        recordings.push_back(r);
    }
    CCorvia20Device* recorder = OnlineDevice(StartSimDevice(kDeviceDVR, 1, 16, recordings));
    ASSERT_NE(recorder, nullptr);
    m_owner.resize(1280, 800);
    m_owner.show();
    Build(4);
    // Build sets its own size of 1000 by 700, so the larger picture size has to be applied after
    // it.
    m_main->setGeometry(0, 0, 1280, 800);
    CPlaybackControlPanel& panel = m_main->GetControlPanel();
    CSearchRecordPaneClientDlg& search = m_main->GetSidePane().GetSearchPane().GetClient();
    auto save = [&](const QString& name) {
        // Marks the whole time line for redrawing, so that the grab shows the current records,
        // zoom and language and not parts drawn earlier.
        panel.GetTimeLine().Invalidate(CTimeLineCtrl::kDirtyAll);
        EXPECT_TRUE(m_main->grab().save(folder + "/playback_" + name + ".png"));
    };
    // The body runs once per language on the same window, so each pass ends with synchronous play
    // stopped and the panes closed. A failed ASSERT inside leaves just the current pass, not the
    // whole test.
    ForEachPictureLanguage([&](const QString& suffix) {
        // The first pass may have left another pane focused, while the checks below expect the
        // searched day in pane 0.
        Grid().SetFocusWindow(0);
        search.SelectChannel(recorder->GetChannel(0));
        search.GetDatePicker().SetTime(COleDateTime(2013, 5, 1, 0, 0, 0));
        search.OnSearch();
        ASSERT_TRUE(WaitUntil([&] { return search.GetSearchButton().isEnabled(); }));
        ASSERT_NE(nullptr, Grid().GetPlayer(0));
        ASSERT_TRUE(WaitUntil([&] { return Decoded(Grid().GetPlayer(0)) >= 25; }));
        save(QStringLiteral("search_") + suffix);
        // The day's first half, its alarm recordings among the others; the language changed
        // before the second search.
        const int step = panel.GetTimeLine().GetZoomStep();
        panel.GetTimeLine().SetZoomStep(4, FALSE);
        save(QStringLiteral("search_day_") + suffix);
        panel.GetTimeLine().SetZoomStep(step, FALSE);
        Grid().CloseAllWindows();

        // The record files play without the user manager's check, which the search installed.
        OpenStreamPermitHook = nullptr;
        for (int pane = 0; pane < 4; ++pane) {
            const QString path = m_dir.filePath(QStringLiteral("sync%1.rcd").arg(pane));
            // The last argument comes to 10, 15, 20 and 25 for panes 0 to 3, which makes the rows
            // of the time line differ from one another in the picture.
            ASSERT_TRUE(WriteSimRecordFile(path, kWorktableClipStartMs, 10 + 5 * pane));
            CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
            ASSERT_NE(source, nullptr);
            m_sources.push_back(source);
            ASSERT_EQ(1, Grid().OpenStream(pane, source, 1.0f)) << GetLastErrorText().toStdString();
        }
        ASSERT_EQ(1, Grid().StartSyncPlay()) << GetLastErrorText().toStdString();
        panel.GetTimeLine().SetZoomStep(44, FALSE);
        ASSERT_TRUE(WaitUntil([&] { return Decoded(Grid().GetPlayer(3)) >= 60; }));
        save(QStringLiteral("sync_") + suffix);
        // Exchanges the first and last panes, whose recordings differ most in length, so a row
        // that did not follow its pane stands out in the second picture.
        Grid().SwapWindows(0, 3, true);
        ASSERT_TRUE(WaitUntil([&] { return Decoded(Grid().GetPlayer(0)) >= 5; }));
        save(QStringLiteral("sync_swapped_") + suffix);
        Grid().StopSyncPlay();
        Grid().CloseAllWindows();
    });
}

} // namespace

// ---- the tool bar and record to file

// The clip file dialog lists kinds and dates in the program's language; its filters stay as given.
TEST_F(PlaybackMainDlgTest, TheClipFileDialogListsKindsAndDatesInTheProgramsLanguage) {
    // One subfolder and one file give the list a row of each kind: the folder row checks the
    // translated kind, the file row checks the date.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("clips")));
    ASSERT_TRUE(WriteSimRecordFile(m_dir.filePath(QStringLiteral("look.rcd")), kWorktableClipStartMs, 1));
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    ForEachPictureLanguage([&](const QString& language) {
        CFileDialogEx dialog(QString(), QStringLiteral("clip.rcd"),
                             QStringLiteral("Rcd Files (*.rcd)|*.rcd|Avi Files (*.avi)|*.avi||"), &m_owner);
        dialog.setDirectory(m_dir.path());
        dialog.setViewMode(QFileDialog::Detail);
        // The filter text uses pairs separated by bars and ends with two bars. The dialog must
        // turn it into two Qt name filters and leave their wording alone in both languages.
        EXPECT_EQ((QStringList{"Rcd Files (*.rcd)", "Avi Files (*.avi)"}), dialog.nameFilters());
        // The dialog shows its files through a proxy, which is what changes the displayed texts.
        // Indexes of the file system model therefore have to be mapped through it, or the test
        // would read the unchanged data.
        QAbstractProxyModel* shown = dialog.proxyModel();
        ASSERT_NE(shown, nullptr);
        auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
        ASSERT_NE(files, nullptr);
        const QModelIndex root = shown->mapFromSource(files->index(m_dir.path()));
        // QFileSystemModel reads a folder in the background, so the two rows appear after the
        // event loop has run for a while.
        ASSERT_TRUE(WaitUntil([&] { return shown->rowCount(root) >= 2; }));
        const QModelIndex sub = shown->mapFromSource(files->index(m_dir.filePath(QStringLiteral("clips"))));
        const QModelIndex file = shown->mapFromSource(files->index(m_dir.filePath(QStringLiteral("look.rcd"))));
        const QLocale locale = CAppearanceManager::GetInstance().GetLanguageLocale();
        // Column 3 of the file system model is the modification date and column 2 the kind. The
        // expected date is formatted with the program's own language locale, not the system's.
        EXPECT_EQ(locale.toString(files->lastModified(files->index(m_dir.filePath(QStringLiteral("look.rcd")))),
                                  QLocale::ShortFormat),
                  file.siblingAtColumn(3).data().toString());
        const QString folderKind = sub.siblingAtColumn(2).data().toString();
        // For Chinese the test asks merely that the English word is gone, so a reworded
        // translation does not break it.
        if (language == QLatin1String("zh"))
            EXPECT_NE(QStringLiteral("Folder"), folderKind);
        else
            EXPECT_EQ(QStringLiteral("Folder"), folderKind);
        // The checks above run in any case; just the pictures depend on the folder variable.
        if (!folder.isEmpty()) {
            dialog.resize(760, 420);
            dialog.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog.grab().save(QStringLiteral("%1/file_dialog_%2.png").arg(folder, language)));
            dialog.hide();
        }
    });
}

TEST_F(PlaybackMainDlgTest, OnePanePacksTheStreamsAndTheSameCountChangesNothing) {
    Build(4);
    // Pane 0 stays empty on purpose. Going down to one pane must then move a stream forward, where
    // simply keeping pane 0 would leave nothing playing.
    for (int pane : {1, 2, 3})
        ASSERT_EQ(1, Grid().OpenStream(pane, RecordFile(pane), 1.0f));
    CPlaybackAuxToolBarDlg& bar = m_main->GetToolBar();
    EXPECT_EQ(4, bar.GetShownCount());
    SendMessage(bar.GetSafeHwnd(), WM_COMMAND, CPlaybackAuxToolBarDlg::ID_SPLIT_ONE, 0);
    ASSERT_EQ(1, Grid().GetWindowCount());
    EXPECT_EQ(1, bar.GetShownCount());
    EXPECT_EQ(1, bar.m_btnSplitScreen.GetCurrentId());
    // The stream of the second pane moved into the one pane left.
    ASSERT_NE(nullptr, Grid().GetPlayer(0));
    EXPECT_EQ(m_sources[0], Grid().GetPlayer(0)->GetSource());
    // Choosing the layout already in use must neither close nor reopen anything, so the same
    // source is still expected in the pane.
    SendMessage(bar.GetSafeHwnd(), WM_COMMAND, CPlaybackAuxToolBarDlg::ID_SPLIT_ONE, 0);
    EXPECT_EQ(1, Grid().GetWindowCount());
    EXPECT_EQ(m_sources[0], Grid().GetPlayer(0)->GetSource());
    SendMessage(bar.GetSafeHwnd(), WM_COMMAND, CPlaybackAuxToolBarDlg::ID_SPLIT_FOUR, 0);
    EXPECT_EQ(4, Grid().GetWindowCount());
    EXPECT_EQ(4, bar.GetShownCount());
}

TEST_F(PlaybackMainDlgTest, OpenFilePlaysARecordFileAndNamesWhyAnythingElseFails) {
    Build(4);
    // An opened file goes to the focused pane. Pane 2 is chosen so that a file landing in the
    // first pane by default would be noticed.
    Grid().SetFocusWindow(2);
    // The name has the right extension and the content is wrong, so the refusal has to come from
    // reading the file. The inner block closes the file, which writes its text out before the tool
    // bar opens it.
    const QString text = m_dir.filePath(QStringLiteral("notes.rcd"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a record file");
    }
    FileDialogAnswers files(text);
    ScriptedMessageBoxes boxes;
    CPlaybackAuxToolBarDlg& bar = m_main->GetToolBar();
    bar.OnOpenFile();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(AppText("ID_string_open_video_failed") + QStringLiteral("\r\nthe file isn't a rcd file!"),
              boxes.Boxes()[0].text);
    ASSERT_EQ(1u, files.filters.size());
    EXPECT_EQ(QStringLiteral("Rcd Files (*.rcd)|*.rcd||"), files.filters[0]);
    EXPECT_EQ(QStringLiteral("rcd"), files.suffixes[0]);

    const QString record = m_dir.filePath(QStringLiteral("opened.rcd"));
    ASSERT_TRUE(WriteSimRecordFile(record, kWorktableClipStartMs, 2));
    files.SetPath(record);
    bar.OnOpenFile();
    // Still the one box from the failed attempt: opening a proper record file reports nothing.
    EXPECT_EQ(1u, boxes.Boxes().size());
    CStreamMediaPlayer* player = Grid().GetPlayer(2);
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, player->GetSource());
    // The channel made for an opened file is named after the file, without folder or extension.
    EXPECT_EQ(QStringLiteral("opened"), player->GetSource()->GetChannel()->GetInfo().name);
}

TEST_F(PlaybackMainDlgTest, AnOpenedFilePlaysOnlyWithTheUsersLocalRecordRight) {
    // The grid checks every open as the program does. An operator who may play local recordings on
    // none of his channels may not play a file either; an administrator holds every right, also
    // before any device is listed.
    OpenStreamPermitHook = &CUserManager::CheckOpenStreamPermit;
    UserRecord record;
    record.account = QStringLiteral("op");
    record.role = USER_ROLE_OPERATOR;
    CUserInfo operatorUser(record);
    record.account = QStringLiteral("admin");
    record.role = USER_ROLE_ADMIN;
    CUserInfo adminUser(record);
    // Puts the previous user back when the test ends, also when an ASSERT returns early. It is
    // declared after the two user objects, so it is destroyed before them and the slot never
    // points to a dead user.
    struct LoggedIn {
        CUserInfo*& slot = CUserManager::GetInstance().CurrentUserSlot();
        CUserInfo* const before = slot;
        ~LoggedIn() { slot = before; }
    } current;
    current.slot = &operatorUser;

    Build(1);
    const QString file = m_dir.filePath(QStringLiteral("right.rcd"));
    ASSERT_TRUE(WriteSimRecordFile(file, kWorktableClipStartMs, 2));
    FileDialogAnswers files(file);
    ScriptedMessageBoxes boxes;
    const auto opened = [&] {
        return Grid().GetPlayer(0) != nullptr && Grid().GetPlayer(0)->GetSource() != nullptr;
    };
    m_main->GetToolBar().OnOpenFile();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(AppText("ID_string_no_permit")));
    EXPECT_FALSE(opened());

    DeviceRecord device = MakeDeviceRecord(kDeviceDVR, QStringLiteral("dvr"), 2);
    // The two rights sit on different channels. The playback right does not count for files, and
    // holding the local record right on a single channel is enough to open one.
    device.channels[0].operatePermit = CHANNEL_PERMIT_PLAYBACK;
    device.channels[1].operatePermit = CHANNEL_PERMIT_LOCAL_RECORD;
    CDevice* added = CDeviceManager::GetInstance().AddDevice(device, CTestDevice::Ops());
    ASSERT_NE(nullptr, added);
    m_main->GetToolBar().OnOpenFile();
    EXPECT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(opened());
    Grid().CloseWindow(0);
    // Removing the device takes the listed channels away again, so the administrator's attempt
    // below cannot succeed through a channel's rights.
    CDeviceManager::GetInstance().DeleteDevice(added);

    current.slot = &adminUser;
    m_main->GetToolBar().OnOpenFile();
    EXPECT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(opened());
    Grid().CloseWindow(0);
}

TEST_F(PlaybackMainDlgTest, RecordToFilePausesAsksAndPlaysOnWhateverTheAnswer) {
    Build(1);
    ASSERT_EQ(1, Grid().OpenStream(0, RecordFile(0), 1.0f));
    CStreamMediaPlayer* player = Grid().GetPlayer(0);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= 2; }));
    CPlaybackMainViewPaneDlg& pane = m_main->GetViewPane();
    // The play state is compared by its low byte, so flags in the higher bits do not disturb the
    // comparison.
    const auto playing = [&] { return (player->GetPlayState() & 0xFF) == kPlayerPlaying; };

    // Cancel on a paused pane: it plays afterwards, nothing records.
    ASSERT_TRUE(player->Pause());
    FileDialogAnswers files{QString()};
    pane.OnRecordToFile();
    EXPECT_TRUE(playing());
    EXPECT_FALSE(player->IsRecording());
    ASSERT_EQ(1u, files.names.size());
    // The proposed name carries the stream's time, not the computer's: 20130501, then 10 for the
    // hour and 0 for the tens of minutes. Leaving out the later digits lets the position move on a
    // little without failing the test.
    EXPECT_TRUE(files.names[0].startsWith(QStringLiteral("Rec_20130501100"))) << files.names[0].toStdString();
    EXPECT_EQ(QStringLiteral("avi"), files.suffixes[0]);
    EXPECT_EQ(QStringLiteral("Avi Files (*.avi)|*.avi|Asf Files (*.asf)|*.asf||"), files.filters[0]);

    // A chosen file: the pane records into it, through the tool bar's button too, and stops again.
    const QString path = m_dir.filePath(QStringLiteral("pane.avi"));
    files.SetPath(path);
    CPlaybackAuxToolBarDlg& bar = m_main->GetToolBar();
    // Refreshes the buttons from the state of the focused pane first, since the enabled state is
    // checked before the click is sent.
    bar.UpdateControlsCmdUI();
    EXPECT_TRUE(bar.m_btnRecord.isEnabled());
    SendMessage(bar.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CPlaybackAuxToolBarDlg::IDC_BTN_RECORD, BN_CLICKED),
                0);
    EXPECT_TRUE(player->IsRecording());
    EXPECT_TRUE(playing());
    EXPECT_TRUE(bar.m_btnRecord.GetCheck());
    pane.UpdateContextMenu();
    EXPECT_TRUE(FindMenuItem(pane.GetContextMenu(), CPlaybackMainViewPaneDlg::ID_MANUAL_RECORD)->isChecked());
    // Recording is given 30 more decoded frames, counted from here, so that there is something in
    // the file before it is stopped.
    const unsigned decoded = Decoded(player);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= decoded + 30; }));
    // The same command ends a running recording. The dialog count stays at 2, one from the
    // cancelled attempt and one from the chosen file.
    pane.OnRecordToFile();
    EXPECT_FALSE(player->IsRecording());
    EXPECT_EQ(2u, files.names.size()) << "stopping asks nothing";
    // The pattern also accepts a name with something added after "pane", so the test asks for a
    // recording in the folder and not for the exact chosen name.
    EXPECT_FALSE(QDir(m_dir.path()).entryList({QStringLiteral("pane*.avi")}, QDir::Files).isEmpty());
}
