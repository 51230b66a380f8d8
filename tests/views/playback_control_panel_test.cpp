// The playback control panel and control bar on a real playback grid whose panes play record files
// of this computer: rows per pane, the focused row, sources, swaps, the scroll bar's mapping, the
// dropped indicator, synchronous play, and the bar's buttons and speed slider over player states.
#include "app/appearance_test_support.h"
#include "media/players/player_fixture.h"

#include "app/last_error.h"
#include "app/player_skin.h"
#include "media/playback/local_record_file_device.h"
#include "media/playback/media_sequence.h"
#include "media/players/sync_play_group.h"
#include "platform/win/message_box.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"
#include "views/grid_layout.h"
#include "views/multi_display_dlg.h"
#include "views/playback_control_bar.h"
#include "views/playback_control_panel.h"

#include <QtCore/QTemporaryDir>

#include <map>
#include <set>

namespace {

// Builds a worktable with a playback grid, a control panel and a control bar, then checks that the
// panel and bar follow the grid. Tests act on the grid or on a control and read back rows, scroll
// position, buttons or player speed. Panes play record files written into a temporary directory,
// while the scroll bar test uses sources that have a sequence and no stream. Both kinds of source
// are collected in m_sources and released after the windows are gone. Results that depend on
// decoding or seeking are awaited with WaitUntil.
constexpr uint64_t kPanelClipStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time

class PlaybackControlPanelTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        CPlayerSkin::GetInstance().m_statusBarHeight = 0;
        m_owner.resize(800, 500);
        m_owner.show();
        m_grid = std::make_unique<CMultiDisplayDlg>(&m_worktableId);
        m_grid->SetLayouts(GetPlaybackLayoutStrings());
        m_grid->Create(&m_owner);
        m_grid->setGeometry(0, 0, 800, 360);
        // Started with one pane, as Playback_window_num 1 does.
        m_grid->SelectLayoutByCount(0, 1, false);
        // The worktable gets its grid before the panel and the bar are added and created, so
        // neither comes up on a worktable without one.
        m_worktable.m_pGrid = m_grid.get();
        m_panel = std::make_unique<CPlaybackControlPanel>();
        m_worktable.AddWindow(m_panel.get());
        m_panel->Create(&m_owner);
        // The panel fills the lower 140 of the owner's 500 pixels, under the grid's 360. Its width
        // also bounds how much of the time line is in view, which the scroll bar test relies on.
        m_panel->setGeometry(0, 360, 800, 140);
        m_panel->show();
        m_bar = std::make_unique<CPlaybackControlBar>();
        m_worktable.AddWindow(m_bar.get());
        m_bar->Create(&m_owner);
        m_bar->setGeometry(0, 0, 260, 100);
    }
    void TearDown() override {
        // The windows go first, in reverse order of creation, because rows and panes may still
        // point at the sources released below. The device that opened the files follows, and the
        // base fixture comes last.
        m_bar.reset();
        m_panel.reset();
        m_grid.reset();
        // Each entry stands for one reference: the one that came with OpenRecordFile, or the one
        // taken by AddRef in Records.
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        PlayerFixture::TearDown();
    }

    // The index names the file, so panes 0 and 1 get separate clips, clip0.rcd and clip1.rcd. A
    // failed open is reported and returns null, and null is kept out of m_sources because TearDown
    // calls Release on every entry.
    CMediaStreamSource* RecordFile(int index) {
        const QString path = m_dir.filePath(QStringLiteral("clip%1.rcd").arg(index));
        EXPECT_TRUE(WriteSimRecordFile(path, kPanelClipStartMs, 5));
        CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
        EXPECT_NE(source, nullptr) << GetLastErrorText().toStdString();
        if (source != nullptr)
            m_sources.push_back(source);
        return source;
    }
    // A failing ASSERT ends just this helper; the calling test goes on with the failure recorded.
    void OpenFile(int pane) {
        CMediaStreamSource* source = RecordFile(pane);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(1, m_grid->OpenStream(pane, source, 1.0f)) << GetLastErrorText().toStdString();
    }
    // A source without a stream whose sequence holds the records; only the time line reads it.
    CMediaStreamSource* Records(uint64_t startSeconds, uint64_t endSeconds) {
        // Held by pointer, so the address handed to SetSequence stays valid when a later call
        // makes the vector grow. The sequences also outlive the sources, which are released in
        // TearDown.
        m_sequences.push_back(std::make_unique<CMediaSequence>());
        // Callers give seconds and the sequence takes microseconds: 1367402400 becomes
        // 1367402400000000.
        m_sequences.back()->Insert(startSeconds * 1000000, endSeconds * 1000000, 3, 0, QStringLiteral("f"), 1,
                                   StreamInfo{}, AudioFormat{});
        auto* source = new CMediaStreamSource(kStreamLocalRecord, kFrameFormatDevice, nullptr, nullptr);
        source->AddRef();
        source->SetSequence(m_sequences.back().get());
        m_sources.push_back(source);
        return source;
    }
    // Returns positions in ascending order, so one comparison catches a stray row as well as a
    // missing one.
    std::vector<int> VisibleRows() {
        std::vector<int> rows;
        for (int i = 0; i < Line().GetRowCount(); ++i)
            if (Line().GetRow(i).visible)
                rows.push_back(i);
        return rows;
    }
    CTimeLineCtrl& Line() { return m_panel->GetTimeLine(); }

    // The grid is given the address of this number, so it has to outlive the grid. It matches the
    // id of m_worktable.
    int m_worktableId = 1008;
    QWidget m_owner;
    QTemporaryDir m_dir;
    CWorktable m_worktable{1008};
    std::unique_ptr<CMultiDisplayDlg> m_grid;
    std::unique_ptr<CPlaybackControlPanel> m_panel;
    std::unique_ptr<CPlaybackControlBar> m_bar;
    std::vector<std::unique_ptr<CMediaSequence>> m_sequences;
    std::vector<CMediaStreamSource*> m_sources;
};

TEST_F(PlaybackControlPanelTest, RowsFollowPanesFocusSourcesAndSwaps) {
    // Rows for the largest layout, though the grid started with one pane.
    ASSERT_EQ(4, Line().GetRowCount());
    const QString prefix = AppText("ID_string_player_window");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QStringLiteral("%1 %2").arg(prefix).arg(i + 1), Line().GetRow(i).name);
    EXPECT_EQ((std::vector<int>{0}), VisibleRows());

    m_grid->SelectLayoutByCount(0, 4, false);
    // Outside synchronous play just the focused pane's row shows, so row 3 replaces row 0 although
    // four panes are laid out.
    m_grid->SetFocusWindow(3);
    EXPECT_EQ((std::vector<int>{3}), VisibleRows());
    OpenFile(3);
    CMediaStreamSource* source = m_grid->GetPlayer(3)->GetSource();
    EXPECT_EQ(source, Line().GetRow(3).records);
    EXPECT_TRUE(Line().HasData());
    // The line counts in seconds, so the clip's 1367402400000 milliseconds must read 1367402400.
    EXPECT_EQ(kPanelClipStartMs / 1000, Line().GetDataStart());
    EXPECT_GE(Line().GetIndicatorSeconds(), Line().GetDataStart());
    EXPECT_EQ(m_grid->GetPlayer(3), m_panel->GetFocusPlayer());

    // The records move with the pane; the names stay with the positions.
    m_grid->SwapWindows(3, 1, true);
    // Pane 1 had no source, so after the swap row 1 holds the records and row 3 holds none. Row 1
    // is still named with a 2, since names count from one.
    EXPECT_EQ(source, Line().GetRow(1).records);
    EXPECT_EQ(nullptr, Line().GetRow(3).records);
    EXPECT_EQ(QStringLiteral("%1 %2").arg(prefix).arg(2), Line().GetRow(1).name);

    // A pane losing its source empties its row.
    m_grid->CloseWindow(1);
    EXPECT_EQ(nullptr, Line().GetRow(1).records);
}

TEST_F(PlaybackControlPanelTest, TheScrollBarMapsWideRangesInProportionAndRestsWhenAllIsInView) {
    QScrollBar& bar = m_panel->GetScrollBar();
    // Ten minutes at the coarsest step fit in view: nothing to scroll.
    Line().SetRowRecords(0, Records(kPanelClipStartMs / 1000, kPanelClipStartMs / 1000 + 600));
    Line().SetZoomStep(0, TRUE);
    EXPECT_FALSE(bar.isEnabled());

    // Thirteen years at the finest step are far beyond 31 bits of pixels.
    Line().SetRowRecords(0, Records(946684800, 1356998400));
    Line().SetZoomStep(59, TRUE);
    uint64_t lowest = 0, highest = 0;
    Line().GetScrollLimits(&lowest, &highest);
    const uint64_t range = highest - lowest;
    // Without a range beyond the bar's maximum no scaling would be needed, and the checks below
    // would show nothing about proportion.
    ASSERT_GT(range, uint64_t(CPlaybackControlPanel::kScrollBarMax));
    EXPECT_TRUE(bar.isEnabled());
    // A bar's value stops one page short of the end, so maximum and page step together make up the
    // full scaled range.
    EXPECT_EQ(int(CPlaybackControlPanel::kScrollBarMax), bar.maximum() + bar.pageStep());
    // Bar units per pixel. A view scrolled a third into the range should put the thumb near a
    // third of kScrollBarMax, give or take one unit of rounding.
    const double scale = double(CPlaybackControlPanel::kScrollBarMax) / double(range);
    Line().ScrollTo(lowest + range / 3, lowest, highest);
    EXPECT_NEAR(double(range / 3) * scale, double(bar.value()), 1.0);

    // The thumb moves the view in proportion; the user holds the view until the thumb is let go.
    m_panel->OnHScroll(CPlaybackControlPanel::kScrollThumbTrack, bar.maximum() / 2);
    EXPECT_TRUE(Line().m_userScrolling);
    // One bar unit covers 1 / scale pixels, so the tolerance is two bar units expressed in pixels.
    EXPECT_NEAR(double(bar.maximum() / 2) / scale, double(Line().GetLeftViewPixel() - lowest), 2.0 / scale);
    m_panel->OnHScroll(CPlaybackControlPanel::kScrollEnd, 0);
    EXPECT_FALSE(Line().m_userScrolling);

    // The arrows move by one tick.
    const uint64_t before = Line().GetLeftViewPixel();
    m_panel->OnHScroll(CPlaybackControlPanel::kScrollLineRight, 0);
    EXPECT_GT(Line().GetLeftViewPixel(), before);
    EXPECT_LE(Line().GetLeftViewPixel() - before, uint64_t(Line().GetPixelsPerTick()));
}

TEST_F(PlaybackControlPanelTest, ADroppedIndicatorSeeksTheFocusedPlayerOrSaysWhyNot) {
    OpenFile(0);
    CStreamMediaPlayer* player = m_grid->GetPlayer(0);
    // Two decoded frames show that the player is running before the indicator is dropped.
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= 2; }));
    // Seven seconds after the clip's start at 10:00:00.
    const COleDateTime target(2013, 5, 1, 10, 0, 7);
    Line().IndicatorDropped(&Line(), target);
    ASSERT_TRUE(WaitUntil([&] {
        CMediaStreamSource* source = player->GetSource();
        // The cursor is read under the source's lock because playback can move it meanwhile. The
        // target is (1367402400000 + 7000) * 1000 = 1367402407000000 microseconds, and the test is
        // "at least" since playing goes on after the seek.
        kvt::CScopedLock lock(&source->GetLock());
        return source->GetPlayCursor().GetCurrentTime() >= (kPanelClipStartMs + 7000) * 1000;
    }));

    ScriptedMessageBoxes boxes({IDOK});
    // A stopped player cannot take the seek, so the same drop now has to end in exactly one
    // message. Just the start of its text is compared, as a reason may follow.
    player->Stop();
    Line().IndicatorDropped(&Line(), target);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_play_operate_failed")));
}

TEST_F(PlaybackControlPanelTest, SynchronousPlayShowsAllRowsAndFreezesTheHandleWhileAllStand) {
    m_grid->SelectLayoutByCount(0, 4, false);
    OpenFile(0);
    OpenFile(1);
    ASSERT_EQ(1, m_grid->StartSyncPlay()) << GetLastErrorText().toStdString();
    // Panes 2 and 3 have no file, yet their rows show too: synchronous play shows rows by
    // position, not by source.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), VisibleRows());
    EXPECT_FALSE(Line().m_selectionEnabled);
    EXPECT_TRUE(Line().m_handleEnabled);

    // Stopping through one member stops the whole group, which is what freezes the handle.
    ASSERT_TRUE(m_grid->GetPlayer(1)->StopWithGroup());
    ASSERT_TRUE(m_grid->GetSyncPlayGroup().AllStopped());
    EXPECT_FALSE(Line().m_handleEnabled);

    // Synchronous play ends while everything stands: the indicator moves again.
    m_grid->StopSyncPlay();
    // The focus was not set in this test, so the expected row is asked from the grid.
    EXPECT_EQ((std::vector<int>{m_grid->GetFocusIndex()}), VisibleRows());
    EXPECT_TRUE(Line().m_selectionEnabled);
    EXPECT_TRUE(Line().m_handleEnabled);
}

// ---- the control bar

TEST_F(PlaybackControlPanelTest, TheBarFollowsTheFocusedPlayersState) {
    // Packs the bar into one string: E or - for play/pause, stop, frame reverse, frame forward and
    // save clip, then the play/pause face, whether the slider is usable, and its position. "E---E
    // play fixed 4" means that just play and save clip are enabled, with the slider disabled at
    // position 4.
    auto state = [this] {
        std::string s;
        for (int id : {CPlaybackControlBar::IDC_BTN_PLAY_PAUSE, CPlaybackControlBar::IDC_BTN_STOP,
                       CPlaybackControlBar::IDC_BTN_FRAME_REVERSE, CPlaybackControlBar::IDC_BTN_FRAME_FORWARD,
                       CPlaybackControlBar::IDC_BTN_SAVE_CLIP})
            s += m_bar->GetButton(id).isEnabled() ? 'E' : '-';
        s += m_bar->GetButton(CPlaybackControlBar::IDC_BTN_PLAY_PAUSE).GetCheck() ? " pause" : " play";
        s += m_bar->GetSpeedSlider().isEnabled() ? " speed " : " fixed ";
        s += std::to_string(m_bar->GetSpeedSlider().GetPos());
        return s;
    };
    // Nothing playing: everything off, speed 1 shown.
    EXPECT_EQ("----- play fixed 4", state());

    OpenFile(0);
    CStreamMediaPlayer* player = m_grid->GetPlayer(0);
    ASSERT_EQ(player, m_bar->GetFocusPlayer());
    struct Case {
        const char* what;
        std::function<bool()> act;
        const char* expected;
    };
    // The cases run in order on one player, each starting from the state the last one left, so
    // they cannot be reordered freely. Position 4 is normal speed and 6 is 4x; pausing at 4x takes
    // the slider back to 4 and disables it.
    const Case cases[] = {
        {"playing", [] { return true; }, "EEEEE pause speed 4"},
        {"at 4x", [&] { return player->SetSpeed(4.0f); }, "EEEEE pause speed 6"},
        {"paused", [&] { return player->Pause(); }, "EEEEE play fixed 4"},
        {"stepping", [&] { return player->StepForward(); }, "EEEEE play fixed 4"},
        {"stopped", [&] { return player->Stop(); }, "E---E play fixed 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.act());
        // Refreshed by hand, so the check does not depend on when the bar would do so itself.
        m_bar->RefreshPlayControls();
        EXPECT_EQ(c.expected, state());
    }
}

// Every text of the bar follows each switch of the language, both ways, whichever language the bar
// was made in: the fixed tips, the play/pause tip in both states and the sync button's caption.
TEST_F(PlaybackControlPanelTest, TheBarsTextsFollowEveryLanguageSwitch) {
    using Bar = CPlaybackControlBar;
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // The language belongs to a shared manager, so it is noted here and put back at the end for
    // later tests.
    const int english = manager.GetCurrentLanguage();
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0);
    const std::pair<int, const char*> fixedTips[] = {
        {Bar::IDC_BTN_STOP, "ID_string_tooltip_stop"},
        {Bar::IDC_BTN_FRAME_REVERSE, "ID_string_tooltip_frame_reverse"},
        {Bar::IDC_BTN_FRAME_FORWARD, "ID_string_tooltip_frame_forward"},
        {Bar::IDC_BTN_SNAPSHOT, "ID_string_tooltip_snapshot"},
        {Bar::IDC_BTN_RECORD, "ID_string_tooltip_record"},
        {Bar::IDC_BTN_OPEN_FILE, "ID_string_tooltip_open_file"},
        {Bar::IDC_BTN_SAVE_CLIP, "ID_string_save_file"}};
    // Key -> the bar's text for it now.
    const auto texts = [&](Bar& bar) {
        std::map<std::string, QString> shown;
        for (const auto& [id, key] : fixedTips)
            shown[key] = bar.GetToolTip().GetToolText(&bar.GetButton(id));
        CBitmapButtonEx& playPause = bar.GetButton(Bar::IDC_BTN_PLAY_PAUSE);
        // The tip depends on the check state, so both states are set in turn and the real one is
        // restored afterwards; reading the texts must not change the bar.
        const BOOL playing = playPause.GetCheck();
        for (const BOOL check : {FALSE, TRUE}) {
            playPause.SetCheck(check);
            shown[check ? "ID_string_pause" : "ID_string_tooltip_play"] =
                bar.GetToolTip().GetToolText(&playPause);
        }
        playPause.SetCheck(playing);
        shown["ID_string_tooltip_syncplay"] = GetWindowText(&bar.GetButton(Bar::IDC_BTN_SYNC));
        return shown;
    };
    const auto expectCurrentLanguage = [&](Bar& bar) {
        for (const auto& [key, text] : texts(bar))
            EXPECT_EQ(AppText(key.c_str()).toStdString(), text.toStdString()) << key;
    };
    for (const auto& [first, second] : {std::pair{english, chinese}, std::pair{chinese, english}}) {
        SCOPED_TRACE(first == english ? "made in English" : "made in Chinese");
        ASSERT_TRUE(manager.SetLanguage(first));
        // A new bar for each pass, because the language at creation is what varies. It is not
        // added to the worktable, as its texts need no player.
        Bar bar;
        bar.Create(&m_owner);
        expectCurrentLanguage(bar);
        const std::map<std::string, QString> before = texts(bar);
        for (const int language : {second, first}) {
            ASSERT_TRUE(manager.SetLanguage(language));
            expectCurrentLanguage(bar);
        }
        // The loop above ended in the first language, so one more switch is needed to compare
        // against the texts in before.
        ASSERT_TRUE(manager.SetLanguage(second));
        for (const auto& [key, text] : texts(bar))
            EXPECT_NE(before.at(key).toStdString(), text.toStdString())
                << key << ": the two languages must differ for the check to mean anything";
    }
    manager.SetLanguage(english);
}

// The bar follows the players of the grid's windows: new ones join, and those that go with their
// windows are forgotten, the focused one too.
TEST_F(PlaybackControlPanelTest, TheBarForgetsThePlayersOfRecreatedWindows) {
    m_grid->SelectLayoutByCount(0, 4, false);
    OpenFile(0);
    OpenFile(2);
    // Compared as a set, so the order of joining does not matter. Panes 1 and 3 have windows but
    // play nothing, and must not appear.
    const std::set<const CMediaPlayer*> playing{m_grid->GetPlayer(0), m_grid->GetPlayer(2)};
    EXPECT_EQ(playing, m_bar->GetPlayers());
    ASSERT_EQ(m_grid->GetPlayer(0), m_bar->GetFocusPlayer());

    // The layouts are the same as before, but setting them recreates the windows. The old players
    // go with them, so a pointer kept by the bar would dangle.
    m_grid->SetLayouts(GetPlaybackLayoutStrings());
    EXPECT_TRUE(m_bar->GetPlayers().empty());
    EXPECT_EQ(nullptr, m_bar->GetFocusPlayer());
    EXPECT_FALSE(m_bar->GetButton(CPlaybackControlBar::IDC_BTN_PLAY_PAUSE).isEnabled());

    // A player in a new window must join as well, which shows that the bar still follows the grid
    // after the reset.
    OpenFile(1);
    EXPECT_EQ((std::set<const CMediaPlayer*>{m_grid->GetPlayer(1)}), m_bar->GetPlayers());
}

TEST_F(PlaybackControlPanelTest, TheSpeedSliderMapsTheTableAndReverseIsRefusedInStep) {
    // Each speed in the table must map back to its own position. A speed outside it, such as 3.0,
    // falls back to the normal position.
    for (int i = 0; i < CPlaybackControlBar::kSpeedCount; ++i)
        EXPECT_EQ(i, CPlaybackControlBar::SpeedIndex(CPlaybackControlBar::kSpeeds[i]));
    EXPECT_EQ(CPlaybackControlBar::kNormalSpeedIndex, CPlaybackControlBar::SpeedIndex(3.0f));

    m_grid->SelectLayoutByCount(0, 4, false);
    OpenFile(0);
    OpenFile(1);
    ASSERT_EQ(1, m_grid->StartSyncPlay()) << GetLastErrorText().toStdString();
    CBitmapSliderCtrl& slider = m_bar->GetSpeedSlider();
    ScriptedMessageBoxes boxes({IDOK});
    // SetPos just places the thumb; the drag end notification sent below is what makes the bar
    // apply the speed. SendMessage returns after the bar has handled it, so the results can be
    // checked at once.
    slider.SetPos(0); // -64
    NMHDR released{slider.GetSafeHwnd(), CPlaybackControlBar::IDC_SLIDER_SPEED, NM_SLIDER_DRAGEND};
    SendMessage(m_bar->GetSafeHwnd(), WM_NOTIFY, CPlaybackControlBar::IDC_SLIDER_SPEED,
                reinterpret_cast<LPARAM>(&released));
    // One message for the whole group, not one for each member, and both players keep speed 1.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(AppText("ID_string_play_operate_failed") + QStringLiteral("\r\n") +
                  AppText("ID_string_warning_reverse_sync_play"),
              boxes.Boxes()[0].text);
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(1.0f, m_grid->GetPlayer(i)->GetSpeed());

    // Released at 0.5: every member plays at half speed, and the thumb shows it.
    slider.SetPos(3);
    SendMessage(m_bar->GetSafeHwnd(), WM_NOTIFY, CPlaybackControlBar::IDC_SLIDER_SPEED,
                reinterpret_cast<LPARAM>(&released));
    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(0.5f, m_grid->GetPlayer(i)->GetSource()->GetSpeed());
    // The refresh sets the thumb from the player's speed, so it stays at 3 only if 0.5 was really
    // taken.
    m_bar->RefreshPlayControls();
    EXPECT_EQ(3, slider.GetPos());
    // Frame reverse is off in step.
    EXPECT_FALSE(m_bar->GetButton(CPlaybackControlBar::IDC_BTN_FRAME_REVERSE).isEnabled());
}

} // namespace
