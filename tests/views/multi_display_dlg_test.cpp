// The video grid on real widgets, its panes' players on simulated devices over loopback.

#include "views/multi_display_dlg.h"

#include "app/system_settings.h"
#include "media/devices/device_manager.h"
#include "media/devices/drag_drop_record.h"
#include "media/devices/region.h"
#include "media/players/sequence_tour.h"
#include "ui/worktable.h"
#include "views/multi_display_observer.h"

#include "app/last_error.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/players/player_fixture.h"
#include "media/players/single_player_dlg.h"
#include "support/thread_sanitizer.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "support/test_child.h"
#include "support/test_display.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <functional>
#include <optional>
#include <stdexcept>

// Rectangles in failure messages.
void PrintTo(const CRect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// The grid's parent: records the notifications and answers them as told.
class COwnerWindow : public QWidget, public MessageTarget {
public:
    // A flat copy of what the owner was told. The structures behind lParam belong to the sender,
    // so the values are taken out at once and can still be compared after the call has returned.
    struct Notification {
        UINT code;
        int x;
        int y;
        int index;
    };
    COwnerWindow() { AttachHandle(); }
    ~COwnerWindow() override { DetachHandle(); }
    // The notification code has to be looked at before the cast: a drag start carries an
    // NMGRIDDRAG, the others are read as NMGRIDCLICK. A drag start is logged with the point (0, 0)
    // because just its index is taken. Messages other than WM_NOTIFY are answered with 0 and leave
    // no entry.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
        if (message != WM_NOTIFY)
            return 0;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == kGridNotifyDragStart) {
            m_notifications.push_back(
                {header->code, 0, 0, reinterpret_cast<const NMGRIDDRAG*>(lParam)->index});
            return m_dragVeto;
        }
        const auto* click = reinterpret_cast<const NMGRIDCLICK*>(lParam);
        m_notifications.push_back({header->code, click->x, click->y, click->index});
        return m_answer;
    }
    std::vector<Notification> m_notifications;
    // The reply to clicks. With 0 the grid goes on to its default action for a double-click;
    // AHandledDoubleClickHasNoDefaultAction sets 1 and expects the display mode to stay as it is.
    LRESULT m_answer = 0;
    // The reply to kGridNotifyDragStart, kept apart from m_answer so that a test can set one
    // without changing the other.
    LRESULT m_dragVeto = 0;
};

// The grid's display messages, in order.
class CDisplayLog : public CMessageReceiver {
public:
    // The defaulted comparison lets a test compare a whole log with one expected vector, which
    // checks the order and the number of messages as well as their values.
    struct Entry {
        int kind;
        int value1;
        int value2;
        bool operator==(const Entry&) const = default;
    };
    // The cast is unchecked, so the log may be subscribed to the list of CDisplayMessage and to no
    // other list.
    void OnMessage(const CMessage& message) override {
        const auto& m = static_cast<const CDisplayMessage&>(message);
        m_entries.push_back({m.m_kind, m.m_value1, m.m_value2});
    }
    // Drops the two values, for tests in which the sequence of message kinds is what counts.
    std::vector<int> Kinds() const {
        std::vector<int> kinds;
        for (const Entry& e : m_entries)
            kinds.push_back(e.kind);
        return kinds;
    }
    std::vector<Entry> m_entries;
};

// Members are destroyed in reverse order, so m_worktableId and m_owner, which the grid is given by
// address, are declared ahead of m_grid and outlive it. Derived fixtures reach the members through
// lambdas and helpers of their own.
class MultiDisplayDlgTest : public PlayerFixture {
public:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The skin is a singleton and keeps its values from one test to the next.
        // ThirtySixPanesNeverOverlapAtAnySize changes the gap and both borders, so they are
        // written again here, before the grid is made; the rectangles expected below hold for
        // these numbers and a grid of 402 by 302.
        CPlayerSkin& skin = CPlayerSkin::GetInstance();
        skin.m_windowSpace = 1;
        skin.m_windowBorderSize = 1;
        skin.m_activeBorderSize = 2;
        skin.m_statusBarHeight = 0;
        m_owner.resize(402, 302);
        m_owner.show();
        m_grid = std::make_unique<CMultiDisplayDlg>(&m_worktableId);
        m_grid->SetLayouts(GetLiveViewLayoutStrings());
        m_grid->Create(&m_owner);
        m_grid->setGeometry(0, 0, 402, 302);
        // Subscribed last, so messages from the creation of the grid are not in the log. Messages
        // from later set-up steps are, which is why tests clear the log just before the action
        // they check.
        m_log.Subscribe(CDisplayMessage::GetList(), m_grid.get());
    }
    void TearDown() override {
        // The grid goes before the base fixture takes its devices down, since open panes hold
        // players on those devices. It is also a child widget of m_owner: deleting it here takes
        // it out of the owner's children, so the owner does not delete it a second time.
        m_grid.reset();
        PlayerFixture::TearDown();
    }

    // A DVR with channels whose streams the panes open.
    CCorvia20Device* Dvr(int channels = 4) {
        // The device is started at the first call and kept, so the channel count matters just
        // then: after Dvr() has made four channels, Dvr(8) still returns the device with four.
        if (m_dvr == nullptr) {
            m_dvrSim = StartSimDevice(kDeviceDVR, channels);
            m_dvr = OnlineDevice(m_dvrSim);
        }
        return m_dvr;
    }
    // Tests compare the result by address with what a pane shows, so they rely on getting the same
    // object for the same channel at each call. The first call starts the device.
    CMediaStreamSource* Source(int channel) { return Dvr()->FindStreamSource(channel, 1); }
    // Null stands for two states, a pane without a player and a player without a source. A test
    // that must tell them apart asks GetPlayer itself.
    CMediaStreamSource* Shown(int index) {
        CStreamMediaPlayer* player = m_grid->GetPlayer(index);
        return player != nullptr ? player->GetSource() : nullptr;
    }
    void Open(int index, int channel) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test runs on
        // with the pane unopened; the last error text is printed to show why.
        ASSERT_EQ(1, m_grid->OpenStream(index, Source(channel), 1.0f)) << GetLastErrorText().toStdString();
    }
    // Rank 0 takes the first layout with that many panes: for four it is two by two, not the
    // single row of four. Without pack, streams stay in their panes even where the new layout
    // hides these.
    void SelectCount(int count, bool pack = false) { m_grid->SelectLayoutByCount(0, count, pack); }

    int m_worktableId = 1007;
    COwnerWindow m_owner;
    std::unique_ptr<CMultiDisplayDlg> m_grid;
    CDisplayLog m_log;
    CCorvia20Device* m_dvr = nullptr;
    devsim::CSimDevice* m_dvrSim = nullptr;
};

// Neighbours are 203 - 200 = 3 apart, which is the gap of 1 and two frames of 1. The outer margin
// leaves room for the focus frame of 2: pane 0 starts at 2 - 2 = 0 and pane 1 ends at 400 + 2 =
// 402, exactly on the edges of the grid.
TEST_F(MultiDisplayDlgTest, TwoByTwoPanesSitInsideTheirFrames) {
    SelectCount(4);
    ASSERT_EQ(m_grid->GetWindowCount(), 4);
    // e = max(b + g, f) - b = 1: the panes share (1, 1, 402, 302), each loses the gap and its frame.
    const CRect expected[4] = {
        {2, 2, 200, 150}, {203, 2, 400, 150}, {2, 153, 200, 300}, {203, 153, 400, 300}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // GetWindowRect is the place the grid assigns and geometry() the place the widget really
        // has. Both are checked, since a layout could be computed and not applied. The right and
        // bottom edges are exclusive.
        EXPECT_EQ(m_grid->GetWindowRect(i), expected[i]);
        EXPECT_EQ(CRect(m_grid->GetWindow(i)->geometry()), expected[i]);
        EXPECT_TRUE(m_grid->GetWindow(i)->isVisible());
    }
    // Panes beyond the layout exist and are hidden, so GetWindow can be used up to
    // GetMaxWindowCount without a null check.
    for (int i = 4; i < m_grid->GetMaxWindowCount(); ++i)
        EXPECT_FALSE(m_grid->GetWindow(i)->isVisible()) << i;
    // One pane fills the grid.
    SelectCount(1);
    // A lone pane gets the whole client area: neither gap nor frame is taken off, so it starts at
    // 0 instead of 2.
    EXPECT_EQ(m_grid->GetWindowRect(0), CRect(0, 0, 402, 302));
}

// Every frame of the 36 panes lies inside the grid, no pane covers another's frame, and
// neighbours are apart by exactly the gap and their two frames.
TEST_F(MultiDisplayDlgTest, ThirtySixPanesNeverOverlapAtAnySize) {
    struct Skin {
        int gap, border, focus;
    };
    for (const QSize size : {QSize(402, 302), QSize(1600, 900), QSize(777, 431)}) {
        for (const Skin skin : {Skin{1, 1, 2}, Skin{3, 2, 4}, Skin{0, 1, 1}}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " g" << skin.gap
                                            << " b" << skin.border << " f" << skin.focus);
            // Written straight into the skin, which does not by itself move any pane; the new
            // numbers count from the next arrangement on.
            CPlayerSkin::GetInstance().m_windowSpace = skin.gap;
            CPlayerSkin::GetInstance().m_windowBorderSize = skin.border;
            CPlayerSkin::GetInstance().m_activeBorderSize = skin.focus;
            m_grid->resize(size);
            SelectCount(36);
            // From the second round on the layout of 36 is already current, and selecting it again
            // need not place the panes anew. The explicit call makes sure that the new size and
            // skin are used.
            m_grid->ArrangeWindows(m_grid->GetLayout());
            const CRect client(0, 0, size.width(), size.height());
            std::vector<CRect> framed;
            for (int i = 0; i < 36; ++i) {
                CRect frame = m_grid->GetWindowRect(i);
                ASSERT_GT(frame.Width(), 0);
                // Any pane can have the focus, so the wider of the two frames must fit around each
                // of them. For gap 3, border 2, focus 4 the margin is max(2 + 3, 4) - 2 = 3, the
                // first pane starts at 3 + 2 = 5, and its focus frame at 5 - 4 = 1, still inside.
                frame.InflateRect(std::max(skin.border, skin.focus), std::max(skin.border, skin.focus));
                EXPECT_TRUE(frame.left >= 0 && frame.top >= 0 && frame.right <= client.right &&
                            frame.bottom <= client.bottom)
                    << i << " " << testing::PrintToString(frame);
                // Overlap is judged with the plain border. The focus frame is left out, because it
                // may reach into the gap beside its pane, as it does with gap 1, border 1 and
                // focus 2.
                CRect outer = m_grid->GetWindowRect(i);
                outer.InflateRect(skin.border, skin.border);
                framed.push_back(outer);
            }
            for (int i = 0; i < 36; ++i) {
                for (int j = i + 1; j < 36; ++j) {
                    CRect overlap;
                    // IntersectRect reports no overlap for rectangles that just touch. That
                    // matters for the skin with gap 0, where the frames of neighbours share an
                    // edge.
                    EXPECT_FALSE(overlap.IntersectRect(framed[i], framed[j])) << i << " " << j;
                }
                // Pane 5 of each row of six has no neighbour to its right, and panes 30 to 35 have
                // none below. With gap 3 and border 2 the distance is 3 + 2 * 2 = 7, with gap 0
                // and border 1 it is 2.
                if (i % 6 != 5)
                    EXPECT_EQ(m_grid->GetWindowRect(i + 1).left - m_grid->GetWindowRect(i).right,
                              skin.gap + 2 * skin.border);
                if (i < 30)
                    EXPECT_EQ(m_grid->GetWindowRect(i + 6).top - m_grid->GetWindowRect(i).bottom,
                              skin.gap + 2 * skin.border);
            }
        }
    }
}

// The cases share one grid and run in order. A row that expects no change names the layout left by
// the row before it, so rows cannot be moved or removed on their own.
TEST_F(MultiDisplayDlgTest, LayoutsAreFoundByCountAndRank) {
    struct Case {
        // Counted from zero among the layouts with the same number of panes.
        int nth;
        int count;
        int rows; // of the layout that is current afterwards
        int columns;
    } const cases[] = {
        {0, 4, 2, 2},  // the first layout of four
        {1, 4, 1, 4},  // the second: one row
        {5, 4, 1, 4},  // beyond the count: the last of four
        {0, 7, 1, 4},  // no layout of seven: nothing changes
        {-1, 9, 1, 4}, // a negative rank: nothing
        {0, 36, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nth << " of " << c.count);
        m_grid->SelectLayoutByCount(c.nth, c.count, true);
        EXPECT_EQ(m_grid->GetLayout()->rows, c.rows);
        EXPECT_EQ(m_grid->GetLayout()->columns, c.columns);
    }
    // FindLayout takes the count first and the rank second, the reverse of SelectLayoutByCount. It
    // answers null for a negative rank and for a count without a layout, while a rank past the end
    // is cut to the last one: rank 9 of four gives the same layout as rank 1.
    EXPECT_EQ(m_grid->FindLayout(4, -1), nullptr);
    EXPECT_EQ(m_grid->FindLayout(7, 0), nullptr);
    EXPECT_EQ(m_grid->FindLayout(4, 1), m_grid->FindLayout(4, 9));
    EXPECT_NE(m_grid->FindLayout(4, 0), m_grid->FindLayout(4, 1));
    EXPECT_EQ(m_grid->GetMaxWindowCount(), 36);
}

TEST_F(MultiDisplayDlgTest, AFocusBeyondTheNewLayoutGoesToTheFirstPane) {
    SelectCount(16);
    // Pane 12 exists among 16 but not among 9, whose indexes end at 8.
    m_grid->SetFocusWindow(12);
    m_log.m_entries.clear();
    SelectCount(9);
    EXPECT_EQ(m_grid->GetFocusIndex(), 0);
    // The layout is announced before the focus. The focus message names the new index first and
    // the old one second, so 0 comes before 12 although pane 12 is no longer shown.
    EXPECT_EQ(m_log.m_entries,
              (std::vector<CDisplayLog::Entry>{{kDisplayLayoutChanged, 0, 0}, {kDisplayFocusMoved, 0, 12}}));
    // A focus that stays inside keeps its place and says nothing.
    m_grid->SetFocusWindow(3);
    m_log.m_entries.clear();
    SelectCount(4);
    EXPECT_EQ(m_grid->GetFocusIndex(), 3);
    EXPECT_EQ(m_log.Kinds(), std::vector<int>{kDisplayLayoutChanged});
}

// Presses on panes focus them; the owner hears right clicks and double-clicks with the screen
// point and the pane (or -1 for the background between panes).
TEST_F(MultiDisplayDlgTest, PressesFocusAndClicksReachTheOwner) {
    SelectCount(4);
    CSinglePlayerDlg* pane2 = m_grid->GetWindow(2);
    // A left click moves the focus and sends the owner nothing, which is why four notifications
    // are expected below and not five.
    QTest::mouseClick(pane2, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m_grid->GetFocusIndex(), 2);
    QTest::mouseClick(m_grid->GetWindow(3), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(m_grid->GetFocusIndex(), 3);
    // The focus is on pane 3 by now, so finding it at 2 afterwards shows that the double-click
    // moved it too.
    QTest::mouseDClick(pane2, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_EQ(m_grid->GetFocusIndex(), 2);
    // The gap between panes 0 and 1 belongs to the grid.
    QTest::mouseClick(m_grid.get(), Qt::RightButton, {}, QPoint(201, 50));
    QTest::mouseDClick(m_grid.get(), Qt::LeftButton, {}, QPoint(201, 50));
    ASSERT_EQ(m_owner.m_notifications.size(), 4u);
    // The owner is given screen coordinates. They are worked out here from the same local points
    // the clicks used, so the check does not depend on where the window stands.
    const QPoint paneScreen = pane2->mapToGlobal(QPoint(20, 30));
    const QPoint gridScreen = m_grid->mapToGlobal(QPoint(201, 50));
    const COwnerWindow::Notification expected[4] = {
        {NM_RCLICK, m_grid->GetWindow(3)->mapToGlobal(QPoint(10, 10)).x(),
         m_grid->GetWindow(3)->mapToGlobal(QPoint(10, 10)).y(), 3},
        {NM_DBLCLK, paneScreen.x(), paneScreen.y(), 2},
        {NM_RCLICK, gridScreen.x(), gridScreen.y(), -1},
        {NM_DBLCLK, gridScreen.x(), gridScreen.y(), -1},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& n = m_owner.m_notifications[size_t(i)];
        EXPECT_EQ(n.code, expected[i].code);
        EXPECT_EQ(n.x, expected[i].x);
        EXPECT_EQ(n.y, expected[i].y);
        EXPECT_EQ(n.index, expected[i].index);
    }
    // A double-click on an empty pane has no default action.
    EXPECT_EQ(m_grid->GetDisplayMode(), CMultiDisplayDlg::kModeNormal);
}

// Without a scope nothing is suppressed. A scope with mask 0 suppresses every bit asked for here
// and answers 1; another mask answers with the common bits, so mask 5 gives 4 for bit 4 and 0 for
// bit 2. Callers should test the answer for zero or not zero, not for 1.
TEST_F(MultiDisplayDlgTest, TheFilterAnswersFromTheRunningScope) {
    struct Case {
        int mask; // -1: no scope
        int bit;
        int answer;
    } const cases[] = {
        {-1, 1, 0}, {-1, 4, 0}, {0, 1, 1}, {0, 8, 1}, {5, 1, 1}, {5, 2, 0}, {5, 4, 4}, {7, 2, 2}, {7, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " bit " << c.bit);
        // The optional lets a case run without a scope and still keeps a scope alive until the end
        // of the round. Its destructor then clears the word before the next case.
        std::optional<CGridOperationScope> scope;
        if (c.mask >= 0)
            scope.emplace(m_grid->GetOperationSlot(), c.mask);
        EXPECT_EQ(CMultiDisplayDlg::IsPlayerNotifySuppressed(c.bit, m_grid.get()), c.answer);
    }
    // The pane's own close runs under the same word.
    EXPECT_EQ(*m_grid->GetOperationSlot(), 0);
    // The scope must clear the word on every way out. If an exception left the destroy mask
    // behind, later notifications of this grid would go on being suppressed.
    try {
        CGridOperationScope scope(m_grid->GetOperationSlot(), kGridMaskDestroy);
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(*m_grid->GetOperationSlot(), 0);
    EXPECT_EQ(CMultiDisplayDlg::IsPlayerNotifySuppressed(1, m_grid.get()), 0);
}

TEST_F(MultiDisplayDlgTest, ASourceShownElsewhereSwapsIntoThePane) {
    SelectCount(4);
    Open(3, 0);
    // Both pointers are taken before the second open, because afterwards the same indexes lead to
    // the other window objects.
    CSinglePlayerDlg* showing = m_grid->GetWindow(3);
    CSinglePlayerDlg* empty = m_grid->GetWindow(0);
    m_log.m_entries.clear();
    // Source 0 already plays in pane 3. Instead of a second player on it, the grid exchanges the
    // two windows, so the running player arrives in pane 0 and the empty window goes to position
    // 3.
    Open(0, 0);
    EXPECT_EQ(m_grid->GetWindow(0), showing);
    EXPECT_EQ(m_grid->GetWindow(3), empty);
    // Each window carries its own index as well. It has to follow the swap, or a pane would report
    // clicks and drops under its old position.
    EXPECT_EQ(showing->GetIndex(), 0);
    EXPECT_EQ(empty->GetIndex(), 3);
    EXPECT_EQ(CRect(showing->geometry()), m_grid->GetWindowRect(0));
    EXPECT_EQ(Shown(0), Source(0));
    EXPECT_EQ(Shown(3), nullptr);
    EXPECT_EQ(m_grid->GetFocusIndex(), 0);
    // One message covers the whole move, with the former position 3 first and the new position 0
    // second. The focus was on pane 0 already, so no focus message goes with it.
    EXPECT_EQ(m_log.m_entries, (std::vector<CDisplayLog::Entry>{{kDisplayWindowsSwapped, 3, 0}}));
    EXPECT_EQ(m_grid->FindSourceWindow(Source(0)), 0);
}

// Neither a missing stream nor a refused permit touches the pane, and each says why.
TEST_F(MultiDisplayDlgTest, RefusedOpensLeaveThePaneAlone) {
    SelectCount(4);
    // Pane 1 plays before the refusals begin. Were it empty, a pane wrongly closed by a failed
    // open would look the same as one left alone.
    Open(1, 1);
    struct Hook {
        // A permit hook reports its own reason: it sets the last error before it answers false,
        // and that text is what the caller of OpenStream finds.
        static bool Refuse(CMediaStreamSource*) {
            GetLastErrorText() = QStringLiteral("refused");
            return false;
        }
    };
    // The hook is global to the process and is put back after the loop. The loop uses EXPECT, not
    // ASSERT, so a failed case cannot leave the test before that happens.
    auto* const savedHook = OpenStreamPermitHook;
    struct Case {
        const char* name;
        CMediaStreamSource* source;
        bool (*hook)(CMediaStreamSource*);
        QString text;
    } const cases[] = {
        {"no such stream", nullptr, nullptr,
         CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_stream_not_exist"))},
        {"no stream, hook installed", nullptr, &Hook::Refuse,
         CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_stream_not_exist"))},
        {"no permit", Source(2), &Hook::Refuse, QStringLiteral("refused")},
    };
    // The second case fixes the order of the checks: with no stream and a refusing hook the text
    // is that of the missing stream, so the hook's answer is not what gets reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStreamPermitHook = c.hook;
        // Cleared so that a text left by the case before cannot pass for this one's.
        GetLastErrorText().clear();
        EXPECT_EQ(0, m_grid->OpenStream(1, c.source, 1.0f));
        EXPECT_EQ(GetLastErrorText(), c.text);
        EXPECT_EQ(Shown(1), Source(1));
    }
    OpenStreamPermitHook = savedHook;
    // The two reasons must read differently in the loaded strings, or a user could not tell a
    // missing stream from a missing permit.
    EXPECT_NE(CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_stream_not_exist")),
              CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_no_permit")));
}

TEST_F(MultiDisplayDlgTest, ClosingADevicesWindowsLeavesTheOthers) {
    SelectCount(4);
    Open(0, 0);
    Open(2, 1);
    // A camera of its own in pane 1.
    devsim::CSimDevice* cameraSim = StartSimDevice(kDeviceIPCamera, 1);
    CCorvia20Device* dvr = m_dvr;
    // The fixture holds one device in m_device. The DVR is moved out before the camera is brought
    // online, since it would otherwise lose its owner there while panes 0 and 2 still play from
    // it.
    std::unique_ptr<CCorvia20Device> keepDvr = std::move(m_device);
    CCorvia20Device* camera = OnlineDevice(cameraSim);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(1, m_grid->OpenStream(1, camera->FindStreamSource(0, 1), 1.0f));
    // Closes by device, not by position: panes 0 and 2 belong to the DVR, and pane 1 between them
    // has to stay open.
    m_grid->CloseDeviceWindows(dvr);
    EXPECT_EQ(Shown(0), nullptr);
    EXPECT_EQ(Shown(2), nullptr);
    EXPECT_EQ(Shown(1), camera->FindStreamSource(0, 1));
    EXPECT_EQ(*m_grid->GetOperationSlot(), 0);
    m_grid->CloseAllWindows();
    EXPECT_EQ(Shown(1), nullptr);
    // keepDvr is a local and would be destroyed before TearDown runs. The grid is therefore
    // released here first, so that no pane outlives the device it was opened on.
    m_grid.reset();
    keepDvr.reset();
}

TEST_F(MultiDisplayDlgTest, PackingMovesStreamsIntoThePanesThatStay) {
    for (bool pack : {true, false}) {
        SCOPED_TRACE(pack);
        SelectCount(16);
        // The first round leaves its streams in the grid. They are closed so that the second round
        // opens its sources in empty panes and does not swap them in from old positions.
        m_grid->CloseAllWindows();
        Open(0, 0);
        Open(5, 1);
        Open(9, 2);
        // With pack the streams of panes 0, 5 and 9 move up in their order to 0, 1 and 2. Without
        // it they stay where they are, and just pane 0 is still visible.
        SelectCount(4, pack);
        if (pack) {
            EXPECT_EQ(Shown(0), Source(0));
            EXPECT_EQ(Shown(1), Source(1));
            EXPECT_EQ(Shown(2), Source(2));
            EXPECT_EQ(Shown(5), nullptr);
            EXPECT_EQ(Shown(9), nullptr);
        } else {
            EXPECT_EQ(Shown(1), nullptr);
            EXPECT_EQ(Shown(5), Source(1));
            EXPECT_EQ(Shown(9), Source(2));
            // Hidden, still playing.
            EXPECT_FALSE(m_grid->GetWindow(5)->isVisible());
            // The decoder opens some time after the stream, so a pane not yet decoding is given
            // time. Being hidden must not keep it from getting there.
            EXPECT_TRUE(m_grid->GetPlayer(5)->IsDecoderOpen() ||
                        WaitUntil([&] { return m_grid->GetPlayer(5)->IsDecoderOpen(); }));
        }
        // The search starts at pane 0. Packed, panes 0 to 2 are taken and 3 is the first free one;
        // unpacked, just pane 0 is taken among the visible ones and the answer is 1.
        EXPECT_EQ(m_grid->FindFreeWindow(0), pack ? 3 : 1);
    }
}

TEST_F(MultiDisplayDlgTest, TheSoundFollowsTheFocus) {
    SelectCount(4);
    Open(0, 0);
    Open(1, 1);
    CStreamMediaPlayer* first = m_grid->GetPlayer(0);
    CStreamMediaPlayer* second = m_grid->GetPlayer(1);
    // The sound is started on both players and each start is asserted, so both decoders have to be
    // open first.
    ASSERT_TRUE(WaitUntil([&] { return first->IsDecoderOpen() && second->IsDecoderOpen(); }));
    ASSERT_TRUE(first->StartSound());
    ASSERT_TRUE(second->StartSound());
    // Both sounds are running, so the focus alone decides which one is heard. The other is muted
    // and not stopped, and can come back without a new start.
    m_grid->SetFocusWindow(1);
    EXPECT_TRUE(first->IsOutputMuted());
    EXPECT_FALSE(second->IsOutputMuted());
    m_grid->SetFocusWindow(0);
    EXPECT_FALSE(first->IsOutputMuted());
    EXPECT_TRUE(second->IsOutputMuted());
    // A pane without a player in between changes nothing for the others.
    m_grid->SetFocusWindow(3);
    EXPECT_TRUE(first->IsOutputMuted());
    EXPECT_TRUE(second->IsOutputMuted());
}

// A suspended grid decodes nothing, also in a pane that opens its player later; resuming a live
// pane asks the device for a key frame.
TEST_F(MultiDisplayDlgTest, ASuspendedGridDecodesNothing) {
    SelectCount(4);
    Open(0, 0);
    CStreamMediaPlayer* player = m_grid->GetPlayer(0);
    // One decoded frame at least shows that the stream was running, so a resting count later is
    // the work of the suspension.
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) > 0; }));
    m_grid->SetSuspended(true);
    Open(1, 1);
    CStreamMediaPlayer* later = m_grid->GetPlayer(1);
    // Frames keep arriving from the device meanwhile. Those queued before the suspension may still
    // be decoding on a slow (sanitized) build: the count must rest for ten frames sent first.
    unsigned decoded = Decoded(player);
    int sent = m_dvrSim->LiveFramesSent(0);
    ASSERT_TRUE(WaitUntil([&] {
        // Each further decoded frame starts the wait anew from the current number of frames sent.
        // The wait ends once more than ten frames have gone out since the last change of the
        // count.
        if (Decoded(player) != decoded) {
            decoded = Decoded(player);
            sent = m_dvrSim->LiveFramesSent(0);
            return false;
        }
        return m_dvrSim->LiveFramesSent(0) > sent + 10;
    }));
    // The stretch above only found the point of rest. A second stretch of more than ten frames is
    // the actual check that neither pane decodes, the one opened during the suspension included.
    const int sentLater = m_dvrSim->LiveFramesSent(0);
    ASSERT_TRUE(WaitUntil([&] { return m_dvrSim->LiveFramesSent(0) > sentLater + 10; }));
    EXPECT_EQ(Decoded(player), decoded);
    EXPECT_EQ(Decoded(later), 0u);
    // Read before resuming, so that a request made when the stream was first opened is not taken
    // for the one the resume must cause.
    const int requests = m_dvrSim->KeyFrameRequests(0);
    m_grid->SetSuspended(false);
    EXPECT_TRUE(WaitUntil([&] { return m_dvrSim->KeyFrameRequests(0) > requests; }));
    EXPECT_TRUE(WaitUntil([&] { return Decoded(player) > decoded && Decoded(later) > 0; }));
}

} // namespace

namespace {

// What each display mode shows: the pane that is a window of its own, the grid as a window, the
// owner (the main window) shown or hidden.
struct Shows {
    // 0 is normal, 1 a pane maximised inside the grid, 2 the grid full screen, 3 one pane full
    // screen.
    int mode;
    bool gridIsWindow;
    bool paneIsWindow;
    bool ownerVisible;
};

class MultiDisplayModesTest : public MultiDisplayDlgTest {
public:
    // Looks at the focused pane, since that is the one that gets maximised or becomes a window.
    // The focus must therefore be on the pane in question before this is called.
    Shows Now() {
        return {m_grid->GetDisplayMode(), m_grid->isWindow(),
                m_grid->GetWindow(m_grid->GetFocusIndex())->isWindow(), m_owner.isVisible()};
    }
    // The event goes straight to the pane widget, so it works the same whether the pane sits in
    // the grid or is a window of its own.
    void DoubleClickFocus() {
        QTest::mouseDClick(m_grid->GetWindow(m_grid->GetFocusIndex()), Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The key is sent to the pane, not to the grid, and has to end the mode from there. The last
    // case of the table sends it to the grid itself.
    void Escape() {
        CSinglePlayerDlg* pane = m_grid->GetWindow(m_grid->GetFocusIndex());
        QTest::keyClick(pane, Qt::Key_Escape);
    }
};

TEST_F(MultiDisplayModesTest, ModesFollowTheTableAndEscEndsInNormal) {
    struct Case {
        const char* name;
        int panes;
        bool stream;
        // Brings the grid into the mode the case begins in. It is kept apart from the action so
        // that a failure points to the step under test.
        std::function<void(MultiDisplayModesTest&)> start;
        std::function<void(MultiDisplayModesTest&)> action;
        Shows after;
    };
    const auto nothing = [](MultiDisplayModesTest&) {};
    const auto dblclick = [](MultiDisplayModesTest& t) { t.DoubleClickFocus(); };
    const auto escape = [](MultiDisplayModesTest& t) { t.Escape(); };
    const auto maximise = [](MultiDisplayModesTest& t) { t.m_grid->MaximizeFocusWindow(); };
    const auto gridFull = [](MultiDisplayModesTest& t) { t.m_grid->SetDisplayMode(2); };
    const auto paneFull = [](MultiDisplayModesTest& t) { t.m_grid->SetDisplayMode(3); };
    // A double-click goes a step further while a stream is shown: normal, maximised, full screen.
    // One pane alone already fills the grid, so it skips the middle step. From the full-screen
    // grid, or maximised without a stream, it leads back to normal. Esc goes straight to normal,
    // however the mode was reached. A pane sent full screen from the full-screen grid leaves that
    // grid a window too, hence {3, true, true, false}.
    const Case cases[] = {
        {"no stream: double-click does nothing", 4, false, nothing, dblclick, {0, false, false, true}},
        {"four panes: double-click maximises", 4, true, nothing, dblclick, {1, false, false, true}},
        {"one pane: double-click goes full screen", 1, true, nothing, dblclick, {3, false, true, false}},
        {"maximised: double-click goes full screen", 4, true, maximise, dblclick, {3, false, true, false}},
        {"maximised without stream: double-click restores",
         4,
         false,
         maximise,
         dblclick,
         {0, false, false, true}},
        {"grid full screen: double-click restores", 4, true, gridFull, dblclick, {0, false, false, true}},
        {"grid full screen", 4, false, nothing, gridFull, {2, true, false, false}},
        {"pane full screen from the grid's", 4, true, gridFull, paneFull, {3, true, true, false}},
        {"Esc maximised", 4, true, maximise, escape, {0, false, false, true}},
        {"Esc pane full screen from maximised",
         4,
         true,
         [](MultiDisplayModesTest& t) {
             t.m_grid->MaximizeFocusWindow();
             t.m_grid->SetDisplayMode(3);
         },
         escape,
         {0, false, false, true}},
        {"Esc pane full screen from grid full screen",
         4,
         true,
         [](MultiDisplayModesTest& t) {
             t.m_grid->SetDisplayMode(2);
             t.m_grid->SetDisplayMode(3);
         },
         escape,
         {0, false, false, true}},
        {"Esc on the grid itself",
         4,
         false,
         gridFull,
         [](MultiDisplayModesTest& t) { QTest::keyClick(t.m_grid.get(), Qt::Key_Escape); },
         {0, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectCount(c.panes);
        // All cases use the same grid, so streams and focus of the case before are cleared. The
        // focus goes to pane 0 because the stream is opened there and the checks below look at
        // that pane.
        m_grid->CloseAllWindows();
        m_grid->SetFocusWindow(0);
        if (c.stream)
            Open(0, 0);
        // Taken before the mode changes, as the places to which the panes have to return. The
        // lambda fills the list in place so that it can be const.
        const std::vector<CRect> before = [&] {
            std::vector<CRect> rects;
            for (int i = 0; i < c.panes; ++i)
                rects.push_back(CRect(m_grid->GetWindow(i)->geometry()));
            return rects;
        }();
        c.start(*this);
        c.action(*this);
        // Read before RestoreNormalMode, which would wipe out the state the case is about.
        const Shows now = Now();
        EXPECT_EQ(now.mode, c.after.mode);
        EXPECT_EQ(now.gridIsWindow, c.after.gridIsWindow);
        EXPECT_EQ(now.paneIsWindow, c.after.paneIsWindow);
        EXPECT_EQ(now.ownerVisible, c.after.ownerVisible);
        // Maximised, the pane covers the whole client area without frame or margin, and its
        // neighbours are hidden.
        if (now.mode == 1) {
            EXPECT_EQ(CRect(m_grid->GetWindow(0)->geometry()), CRect(m_grid->rect()));
            EXPECT_FALSE(m_grid->GetWindow(1)->isVisible());
        }
        if (now.mode == 3)
            EXPECT_EQ(m_grid->GetWindow(0)->geometry(), m_grid->GetWindow(0)->screen()->availableGeometry());
        if (now.mode == 2)
            EXPECT_EQ(m_grid->geometry(), m_grid->screen()->availableGeometry());
        // Called for cases that have already ended in normal mode as well, so it must change
        // nothing there.
        m_grid->RestoreNormalMode();
        // Back in place: the grid in the owner, the panes in the grid where they were.
        EXPECT_EQ(m_grid->parentWidget(), &m_owner);
        EXPECT_EQ(m_grid->geometry(), QRect(0, 0, 402, 302));
        EXPECT_TRUE(m_grid->isVisible());
        EXPECT_TRUE(m_owner.isVisible());
        for (int i = 0; i < c.panes; ++i) {
            EXPECT_EQ(m_grid->GetWindow(i)->parentWidget(), m_grid.get()) << i;
            EXPECT_EQ(CRect(m_grid->GetWindow(i)->geometry()), before[size_t(i)]) << i;
            EXPECT_TRUE(m_grid->GetWindow(i)->isVisible()) << i;
        }
    }
}

// The owner that handles a double-click itself keeps the grid as it is.
TEST_F(MultiDisplayModesTest, AHandledDoubleClickHasNoDefaultAction) {
    SelectCount(4);
    Open(0, 0);
    // Any mode change is the grid's default action, so an owner that answers 1 has to suppress it.
    // Pane 0 shows a stream; with the answer 0 the same double-click would maximise it.
    m_owner.m_answer = 1;
    DoubleClickFocus();
    EXPECT_EQ(m_grid->GetDisplayMode(), 0);
    ASSERT_EQ(m_owner.m_notifications.size(), 1u);
    EXPECT_EQ(m_owner.m_notifications[0].code, NM_DBLCLK);
}

// Follows a grid and records what it is told.
class CObserverLog : public CMultiDisplayObserver {
public:
    // One call of OnFocusStateChanged. In these tests retracked is true for the call that Attach
    // makes and false for the calls caused by device messages.
    struct State {
        bool retracked;
        int deviceBits;
        int channelBits;
        bool operator==(const State&) const = default;
    };
    void OnFocusStateChanged(bool retracked, int deviceBits, int channelBits) override {
        m_states.push_back({retracked, deviceBits, channelBits});
    }
    void OnFocusPlayerChanged() override { ++m_playerChanges; }
    void OnFocusPlayerMessage(const CMediaPlayerMessage& m) override {
        // Just the address of the player is kept, to be compared with the panes' players later.
        m_playerMessages.push_back(m.m_player);
    }
    void OnDeviceMessageAfter(const CDeviceMessage& m) override { m_deviceKinds.push_back(m.m_kind); }
    void OnDisplayMessageAfter(const CDisplayMessage& m) override { m_displayKinds.push_back(m.m_kind); }
    // Empties the record without detaching, so a test can check each step on its own while the
    // observer keeps its focus.
    void Clear() {
        m_states.clear();
        m_playerChanges = 0;
        m_playerMessages.clear();
        m_deviceKinds.clear();
        m_displayKinds.clear();
    }
    std::vector<State> m_states;
    int m_playerChanges = 0;
    std::vector<CMediaPlayer*> m_playerMessages;
    std::vector<int> m_deviceKinds;
    std::vector<int> m_displayKinds;
};

using MultiDisplayObserverTest = MultiDisplayDlgTest;

TEST_F(MultiDisplayObserverTest, AGridNotYetCreatedLeavesTheFocusEmpty) {
    // This grid has layouts but Create was not called, so there is no pane or player to follow
    // yet. Grid, worktable and observer are declared in this order so that the observer is
    // destroyed first and the things it refers to last.
    CMultiDisplayDlg grid(&m_worktableId);
    grid.SetLayouts(GetLiveViewLayoutStrings());
    CWorktable worktable(1007);
    worktable.m_pGrid = &grid;
    CObserverLog observer;
    observer.Attach(&worktable, 0, 0);
    EXPECT_EQ(observer.GetGrid(), &grid);
    EXPECT_EQ(observer.GetFocusPlayer(), nullptr);
    EXPECT_EQ(observer.GetFocusChannel(), nullptr);
    // Attaching reports a state even when it finds no player, so that a view can show itself
    // empty. No change lies behind the call, hence zero in both bit fields.
    EXPECT_EQ(observer.m_states, (std::vector<CObserverLog::State>{{true, 0, 0}}));
    // Without a worktable the grid stays.
    observer.Attach(nullptr, 0, 0);
    EXPECT_EQ(observer.GetGrid(), &grid);
}

TEST_F(MultiDisplayObserverTest, TheObserverFollowsTheFocusedPlayerOnly) {
    SelectCount(4);
    Open(0, 0);
    Open(1, 1);
    CWorktable worktable(1007);
    worktable.m_pGrid = m_grid.get();
    CObserverLog observer;
    // The two masks choose which device bits and which channel bits are reported as a change of
    // state; the messages below try each mask with a bit inside it and a bit outside.
    observer.Attach(&worktable, CDeviceMessage::kOnlineBit, kChannelVideoPresent);
    EXPECT_EQ(observer.GetFocusPlayer(), m_grid->GetPlayer(0));
    EXPECT_EQ(observer.GetFocusSource(), Source(0));
    EXPECT_EQ(observer.GetFocusChannel(), Dvr()->GetChannel(0));

    // Only the focused player is heard.
    observer.Clear();
    // The player out of focus sends first. If it were heard, its address would stand in front in
    // the list and the comparison would fail.
    SendBusMessage(CMediaPlayerMessage(m_grid->GetPlayer(1), 3));
    SendBusMessage(CMediaPlayerMessage(m_grid->GetPlayer(0), 3));
    EXPECT_EQ(observer.m_playerMessages, std::vector<CMediaPlayer*>{m_grid->GetPlayer(0)});

    // State changes: the focused channel's device on the mask, the focused channel on the mask;
    // everything else only afterwards.
    observer.Clear();
    CChannel* focused = Dvr()->GetChannel(0);
    CChannel* other = Dvr()->GetChannel(1);
    // Three messages that must not count as a change: the right bit on the wrong channel, bit 0x10
    // on the focused channel, which is not in the mask, and a device bit that is not in the mask.
    SendBusMessage(
        CDeviceMessage(nullptr, CDeviceMessage::kChannelStateChanged, other, Dvr(), 0, kChannelVideoPresent));
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kChannelStateChanged, focused, Dvr(), 0, 0x10));
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceStateChanged, nullptr, Dvr(), 0,
                                  CDeviceMessage::kStatusBit));
    EXPECT_TRUE(observer.m_states.empty());
    // One bit of the mask is enough, and the observer then gets all the bits of the message: 0x10
    // is passed on although the mask does not hold it.
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kChannelStateChanged, focused, Dvr(), 0,
                                  kChannelVideoPresent | 0x10));
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceStateChanged, nullptr, Dvr(), 0,
                                  CDeviceMessage::kOnlineBit));
    EXPECT_EQ(observer.m_states,
              (std::vector<CObserverLog::State>{{false, 0, int(kChannelVideoPresent | 0x10)},
                                                {false, int(CDeviceMessage::kOnlineBit), 0}}));
    // All five messages reach OnDeviceMessageAfter, the three without a state change included. A
    // view that needs the others can pick them up there.
    EXPECT_EQ(observer.m_deviceKinds.size(), 5u);

    // The focus moves to a pane without a player: the old player is not heard any more.
    observer.Clear();
    // Pane 2 is empty, so the observer lets go of player 0 and holds none. That alone counts as
    // one change of player.
    m_grid->SetFocusWindow(2);
    EXPECT_EQ(observer.GetFocusPlayer(), nullptr);
    EXPECT_EQ(observer.GetFocusChannel(), nullptr);
    EXPECT_EQ(observer.m_playerChanges, 1);
    SendBusMessage(CMediaPlayerMessage(m_grid->GetPlayer(0), 3));
    EXPECT_TRUE(observer.m_playerMessages.empty());
    // A player appears there: taken up at once, its source once it reports it.
    Open(2, 2);
    EXPECT_EQ(observer.GetFocusPlayer(), m_grid->GetPlayer(2));
    EXPECT_EQ(observer.GetFocusChannel(), Dvr()->GetChannel(2));
    // The count was not cleared in between: one change for losing the old player and one for
    // taking up the new.
    EXPECT_EQ(observer.m_playerChanges, 2);
    EXPECT_EQ(observer.m_displayKinds.front(), kDisplayFocusMoved);
}

} // namespace

namespace {

// Drops onto the grid's panes and its background, with cameras the device manager knows, as the
// device tree's drags name them.
class MultiDisplayDropTest : public MultiDisplayDlgTest {
public:
    void TearDown() override {
        // The panes play from cameras that the device manager owns, so the grid has to go before
        // the manager clears them. The base TearDown resets the same pointer again, which does
        // nothing on an empty one.
        m_grid.reset();
        CDeviceManager::GetInstance().LogoutAllAndClear();
        MultiDisplayDlgTest::TearDown();
    }
    // The camera is registered with the device manager instead of being made by the fixture alone,
    // because a drop finds its channel again through the manager. Null is returned on failure;
    // callers assert on the result.
    CDevice* AddCamera() {
        devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1);
        DeviceRecord record;
        record.info.model = QStringLiteral("IPC");
        record.info.deviceType = kDeviceIPCamera;
        record.info.name = QStringLiteral("Gate");
        record.info.address = QStringLiteral("127.0.0.1");
        // Both ports are asked from the running simulated device, so several can run side by side
        // on the loopback address.
        record.info.messagePort = sim->MessagePort();
        record.info.streamPort = sim->StreamPort();
        record.info.account = QStringLiteral("admin");
        record.info.password = QStringLiteral("s3cret");
        record.info.channelCount = 1;
        record.info.capabilityFlags = 2;
        ChannelInfoRecord channel;
        channel.name = QStringLiteral("Gate");
        channel.streamType = 1;
        channel.operatePermit = -1;
        record.channels.push_back(channel);
        CDevice* device = CDeviceManager::GetInstance().AddDevice(record, CCorvia20Device::GetModelOps());
        // EXPECT is used because an ASSERT cannot return from a function with a result. The null
        // check after it keeps a failed add from being dereferenced.
        EXPECT_NE(device, nullptr) << GetLastErrorText().toStdString();
        if (device != nullptr)
            EXPECT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
        return device;
    }
    // The caller owns the data and has to keep it alive until the drag calls that use it have
    // returned.
    static std::unique_ptr<QMimeData> MimeOf(const DragDropRecord& record) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromLatin1(kDragDropRecordMimeType), record.ToBytes());
        return data;
    }
    // A drop as the pane's drop target hands it on, straight to the grid.
    void DropOnPane(int index, const DragDropRecord& record) {
        // The record travels as a bare pointer in lParam. The call is direct and returns after the
        // drop is handled, so a temporary may be passed as the record.
        m_grid->WindowProc(WM_PANE_DROP, WPARAM(index), reinterpret_cast<LPARAM>(&record));
    }
};

TEST_F(MultiDisplayDropTest, ADroppedChannelPlaysInThePaneItLandedOn) {
    SelectCount(4);
    CDevice* camera = AddCamera();
    ASSERT_NE(camera, nullptr);
    const auto data = MimeOf(MakeChannelDragRecord(*camera->GetChannel(0)));
    // Through the pane's own drop target, as Qt delivers a drop from the device tree.
    EXPECT_TRUE(m_grid->GetWindow(2)->DispatchDrop(data.get(), &m_owner, DROPEFFECT_MOVE, nullptr));
    // The drop gives pane 2 the focus as well as the stream; the focus had been on pane 0.
    EXPECT_EQ(m_grid->GetFocusIndex(), 2);
    ASSERT_NE(m_grid->GetPlayer(2), nullptr);
    EXPECT_EQ(Shown(2), camera->FindStreamSource(0, 1));
    // Frames being decoded show that the stream really runs, not just that the source was
    // assigned.
    EXPECT_TRUE(WaitUntil([&] { return Decoded(m_grid->GetPlayer(2)) > 0; }));
}

// The device goes while its channel is dragged: the drop finds nothing and changes nothing.
TEST_F(MultiDisplayDropTest, AChannelDeletedDuringTheDragChangesNothing) {
    SelectCount(4);
    CDevice* camera = AddCamera();
    ASSERT_NE(camera, nullptr);
    // The record is made while the camera exists. After DeleteDevice the pointer must not be used,
    // so the drop has to work from what the record holds.
    const DragDropRecord record = MakeChannelDragRecord(*camera->GetChannel(0));
    ASSERT_TRUE(CDeviceManager::GetInstance().DeleteDevice(camera));
    m_log.m_entries.clear();
    DropOnPane(3, record);
    // An unresolved drop does not even move the focus to pane 3. This differs from a failed open,
    // where the pane gets it.
    EXPECT_EQ(m_grid->GetFocusIndex(), 0);
    EXPECT_EQ(m_grid->GetPlayer(3), nullptr);
    EXPECT_TRUE(m_log.m_entries.empty());
}

// A failed open says so with the reason under the action; the pane gets the focus anyway.
TEST_F(MultiDisplayDropTest, AFailedOpenOfADroppedChannelIsShown) {
    SelectCount(4);
    CDevice* camera = AddCamera();
    ASSERT_NE(camera, nullptr);
    auto* const savedHook = OpenStreamPermitHook;
    OpenStreamPermitHook = [](CMediaStreamSource*) {
        GetLastErrorText() = QStringLiteral("not yours");
        return false;
    };
    // Set up before the drop, with OK as the answer to the one message box expected. The boxes are
    // read back afterwards to check number and text.
    ScriptedMessageBoxes boxes({IDOK});
    DropOnPane(1, MakeChannelDragRecord(*camera->GetChannel(0)));
    // Put back before the first ASSERT, so a failure below cannot leave the refusing hook in place
    // for other tests.
    OpenStreamPermitHook = savedHook;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_open_video_failed")) +
                  QStringLiteral("\r\nnot yours"));
    EXPECT_EQ(m_grid->GetFocusIndex(), 1);
    EXPECT_EQ(Shown(1), nullptr);
}

TEST_F(MultiDisplayDropTest, APaneDroppedOnAnotherSwapsWithIt) {
    SelectCount(4);
    Open(3, 0);
    CSinglePlayerDlg* dragged = m_grid->GetWindow(3);
    DragDropRecord record;
    record.kind = kDragKindVideoWindow;
    // The id says which window is meant, the index where it stands. The second half below shows
    // that the index alone does not suffice.
    record.sourceId = dragged->GetOwnId();
    record.windowIndex = 3;
    DropOnPane(0, record);
    // The window object itself has moved to position 0 with its running stream, and the focus goes
    // with it to the place of the drop.
    EXPECT_EQ(m_grid->GetWindow(0), dragged);
    EXPECT_EQ(m_grid->GetFocusIndex(), 0);
    EXPECT_EQ(Shown(0), Source(0));
    // A pane of another grid names a position of that grid: nothing moves here.
    CMultiDisplayDlg other(&m_worktableId);
    other.SetLayouts(GetLiveViewLayoutStrings());
    other.Create(&m_owner);
    // Index 1 is valid in this grid too, so the foreign window can be recognised by its id alone.
    // Without that check pane 1 of this grid would be swapped to position 2.
    record.sourceId = other.GetWindow(1)->GetOwnId();
    record.windowIndex = 1;
    DropOnPane(2, record);
    EXPECT_EQ(m_grid->GetWindow(0), dragged);
    EXPECT_EQ(m_grid->GetFocusIndex(), 0);
}

// A pane's drag asks the owner first, with the pane's index.
TEST_F(MultiDisplayDropTest, TheOwnerIsAskedBeforeAPaneIsDragged) {
    SelectCount(4);
    // Both answers are tried: the question has to reach the owner once in either case, and with
    // the same index.
    for (LRESULT veto : {1, 0}) {
        SCOPED_TRACE(veto);
        m_owner.m_notifications.clear();
        m_owner.m_dragVeto = veto;
        m_grid->WindowProc(WM_PANE_DRAG_START, 2, 0);
        ASSERT_EQ(m_owner.m_notifications.size(), 1u);
        EXPECT_EQ(m_owner.m_notifications[0].code, kGridNotifyDragStart);
        EXPECT_EQ(m_owner.m_notifications[0].index, 2);
    }
}

// Devices and regions over the background show the move cursor and drop without effect; channels
// and panes are not taken there.
TEST_F(MultiDisplayDropTest, TheBackgroundTakesDevicesAndRegionsAndDoesNothing) {
    SelectCount(4);
    CDevice* camera = AddCamera();
    ASSERT_NE(camera, nullptr);
    RegionRecord regionRecord;
    regionRecord.name = QStringLiteral("Site");
    CRegion* region = CDeviceManager::GetInstance().AddRegion(regionRecord, nullptr);
    ASSERT_NE(region, nullptr);
    struct Case {
        const char* name;
        DragDropRecord record;
        DROPEFFECT effect;
    } const cases[] = {
        {"device", MakeDeviceDragRecord(*camera), DROPEFFECT_MOVE},
        {"region", MakeRegionDragRecord(*region), DROPEFFECT_MOVE},
        {"channel", MakeChannelDragRecord(*camera->GetChannel(0)), DROPEFFECT_NONE},
    };
    // A point in the gap between panes 0 and 1, which is 200 to 202 across, so the grid's own drop
    // target is met and not a pane's.
    const CPoint point(201, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.m_entries.clear();
        const auto data = MimeOf(c.record);
        EXPECT_EQ(m_grid->DispatchDragEnter(data.get(), &m_owner, 0, &point), c.effect);
        // The result of the drop has to match the effect shown before: what got the move cursor is
        // taken and answers TRUE, a channel answers FALSE. In neither case may a message or a
        // stream follow.
        EXPECT_EQ(m_grid->DispatchDrop(data.get(), &m_owner, DROPEFFECT_MOVE, &point),
                  c.effect == DROPEFFECT_MOVE ? TRUE : FALSE);
        EXPECT_TRUE(m_log.m_entries.empty());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Shown(i), nullptr);
    }
}

TEST_F(MultiDisplayDlgTest, SyncPlayStartsOnlyOverLocalRecordings) {
    SelectCount(4);
    // Nothing shown: an empty group runs.
    m_log.m_entries.clear();
    EXPECT_EQ(m_grid->StartSyncPlay(), 1);
    EXPECT_TRUE(m_grid->GetSyncPlayGroup().IsRunning());
    m_grid->StopSyncPlay();
    // Stopping a group that is not running is allowed and silent: two stops leave a single stopped
    // message in the log.
    m_grid->StopSyncPlay();
    EXPECT_FALSE(m_grid->GetSyncPlayGroup().IsRunning());
    EXPECT_EQ(m_log.Kinds(), (std::vector<int>{kDisplaySyncPlayStarted, kDisplaySyncPlayStopped}));
    // A live pane cannot take part: refused, nobody joins, nothing announced.
    Open(1, 0);
    m_log.m_entries.clear();
    EXPECT_EQ(m_grid->StartSyncPlay(), 0);
    EXPECT_EQ(GetLastErrorText(), CAppearanceManager::GetInstance().GetString(
                                      QStringLiteral("ID_string_have_stream_cannot_sync")));
    EXPECT_FALSE(m_grid->GetSyncPlayGroup().IsRunning());
    // The player must not be left joined to a group that does not run, and the started message
    // must not have gone out. The operation word has to be back at 0 on this way out too.
    EXPECT_EQ(m_grid->GetPlayer(1)->GetSyncPlayGroup(), nullptr);
    EXPECT_TRUE(m_log.m_entries.empty());
    EXPECT_EQ(*m_grid->GetOperationSlot(), 0);
}

// The aspect mode is one setting for every pane of every grid, the players included.
TEST_F(MultiDisplayDlgTest, TheAspectModeReachesEveryGrid) {
    SelectCount(4);
    Open(0, 0);
    CMultiDisplayDlg other(&m_worktableId);
    other.SetLayouts(GetPlaybackLayoutStrings());
    other.Create(&m_owner);
    // The setting belongs to the process and may still hold a value from elsewhere. It is set to 0
    // first so that the step to 1 is a real change.
    CSystemSettings::GetInstance().SetImageScale(0);
    // A static call without any grid: it stores the setting and reaches players that already
    // exist. Players made later have to take the value from the setting, which the second grid
    // shows.
    CMultiDisplayDlg::SetAspectModeAll(1);
    EXPECT_EQ(CSystemSettings::GetInstance().m_imageScale, 1);
    EXPECT_TRUE(m_grid->GetPlayer(0)->GetStretch());
    // A player made afterwards, in the other grid, takes it too.
    ASSERT_EQ(1, other.OpenStream(0, Source(1), 1.0f));
    EXPECT_TRUE(other.GetPlayer(0)->GetStretch());
    CMultiDisplayDlg::SetAspectModeAll(0);
    EXPECT_FALSE(m_grid->GetPlayer(0)->GetStretch());
    EXPECT_FALSE(other.GetPlayer(0)->GetStretch());
}

// A pane running a channel tour keeps it when the grid closes the pane; the tour follows the pane
// when it moves.
TEST_F(MultiDisplayDlgTest, ATouringPaneKeepsItsTour) {
    SelectCount(4);
    Open(2, 0);
    CSequenceTour tour(1, QStringLiteral("Round"), 10);
    tour.AddChannel(Dvr()->GetChannel(0), 0);
    tour.AddChannel(Dvr()->GetChannel(1), 1);
    // The tour is a local object and the pane keeps its address, so the pane must be finished with
    // it before the test returns.
    m_grid->GetWindow(2)->StartTour(&tour);
    // Closing through the grid passes over a pane with a tour, so source 0 is still shown. In a
    // pane without a tour the same call would end the stream.
    m_grid->CloseWindow(2);
    EXPECT_EQ(Shown(2), Source(0));
    m_grid->SwapWindows(2, 3, false);
    // The tour stores the index of its pane, so it has to be told about the swap; otherwise it
    // would go on naming position 2, where another window now stands.
    EXPECT_EQ(tour.GetWindowIndex(), 3);
    EXPECT_EQ(m_grid->GetWindow(3)->GetTour(), &tour);
    // Closed through the pane itself, since the grid's CloseWindow leaves a touring pane alone. It
    // happens here because the tour is destroyed before TearDown releases the grid.
    m_grid->GetWindow(3)->CloseStream();
}

} // namespace

namespace {

// The modes on a real display: the main window goes and comes back where it was. Offscreen, the
// test runs itself again in a child process on a private Xvfb display.
TEST_F(MultiDisplayDlgTest, OnADisplayTheMainWindowHidesAndComesBackInPlace) {
    // The child process gets the display's environment and runs on another platform, so it skips
    // this branch and goes through the checks below. That is what keeps it from starting a child
    // of its own.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        SKIP_IF_QPROCESS_UNSUPPORTED();
        CTestDisplay display;
        if (!display.Start(QStringLiteral("1280x800x24")))
            GTEST_SKIP() << "no Xvfb: full screen needs a display";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        display.AddTo(environment);
        // The child gets a home folder of its own, below the parent's or below the temporary
        // folder, so the two processes do not write to the same files.
        const QString home = QDir(environment.value(QStringLiteral("TESSARON_HOME"), QDir::tempPath()))
                                 .filePath(QStringLiteral("grid-on-a-display"));
        QDir().mkpath(home);
        environment.insert(QStringLiteral("TESSARON_HOME"), home);
        QProcess child;
        PrepareTestChild(child);
        child.setProcessEnvironment(environment);
        // Standard output and errors come in one stream, so a single read gives the whole report
        // for the failure message.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The test's name is asked at run time, but the suite name in the filter is fixed text.
        // Whoever renames the suite has to change it there too.
        const QString test =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MultiDisplayDlgTest.") + test});
        // Gives the child two minutes, in milliseconds.
        ASSERT_TRUE(child.waitForFinished(120000));
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(0, child.exitCode()) << output;
        // The exit code alone is not enough: it is also 0 when the filter matches nothing or the
        // test was skipped. The count of one passed test shows that the checks really ran.
        EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
        return;
    }

    // Away from the corner, so that a window put back at a default place is not mistaken for one
    // that returned to its own.
    m_owner.move(60, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_owner));
    // Read after the window is shown on the display, when its place is settled.
    const QRect ownerPlace = m_owner.geometry();
    SelectCount(4);
    // A pane other than the first, to show that the full-screen mode takes the focused one.
    m_grid->SetFocusWindow(2);
    const QRect paneRect = m_grid->GetWindow(2)->geometry();
    const QRect workArea = m_grid->screen()->availableGeometry();

    m_grid->SetDisplayMode(CMultiDisplayDlg::kModeGridFullScreen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_grid.get()));
    EXPECT_FALSE(m_owner.isVisible());
    EXPECT_TRUE(m_grid->isWindow());
    // The display answers in events of its own, so the size of a top-level window is waited for
    // and not read at once.
    EXPECT_TRUE(WaitUntil([&] { return m_grid->geometry() == workArea; }));

    // Entered from the full-screen grid, which is hidden now while the pane covers the work area.
    m_grid->SetDisplayMode(CMultiDisplayDlg::kModeWindowFullScreen);
    CSinglePlayerDlg* pane = m_grid->GetWindow(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    EXPECT_FALSE(m_grid->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return pane->geometry() == workArea; }));

    // Esc on the pane, a window of its own now, ends both modes.
    QTest::keyClick(pane, Qt::Key_Escape);
    EXPECT_EQ(m_grid->GetDisplayMode(), CMultiDisplayDlg::kModeNormal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_owner));
    // The owner is a top-level window and gets its place back through the display, so this is
    // waited for. The grid and the pane are child widgets again, placed by the program itself, and
    // are checked directly.
    EXPECT_TRUE(WaitUntil([&] { return m_owner.geometry() == ownerPlace; }));
    EXPECT_EQ(m_grid->parentWidget(), &m_owner);
    EXPECT_EQ(m_grid->geometry(), QRect(0, 0, 402, 302));
    EXPECT_EQ(pane->parentWidget(), m_grid.get());
    EXPECT_EQ(pane->geometry(), paneRect);
    EXPECT_TRUE(pane->isVisible());
}

} // namespace
