// The saved layouts of a live-view display: loading, the default layout and saving.

#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"

#include "app/system_settings.h"
#include "app/user_manager.h"
#include "views/live_view_layout_list.h"
#include "views/live_view_main_dlg.h"

namespace {

using dbtest::Exec;
using dbtest::QueryInt;

// These tests drive the layout list of one display and compare three views of it: the list in
// memory, the rows in the test database, and the messages sent on the bus. The fixture first
// registers a user, whose id goes into each stored row, so that the list under test finds them.
// Rows are inserted before LoadLayouts is called, and the recorder of messages is built before it
// too, because loading already applies the first layout. Refused writes are provoked with database
// triggers or by dropping the table.
class LayoutMessages : public CMonitorMessageReceiver {
public:
    LayoutMessages() { Subscribe(CLiveViewLayoutMessage::GetList()); }
    // Keeps messages of every kind in order of arrival; Applied() picks out one kind later, and
    // the tour test looks at the others.
    void OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& m) override {
        m_messages.push_back({m.GetSender(), m.m_kind, m.m_value});
    }
    struct Entry {
        // Only compared by address, to tell which list sent the message.
        void* sender;
        int kind;
        int value;
    };
    // The indexes of the applied layouts, in order.
    std::vector<int> Applied() const {
        std::vector<int> out;
        for (const Entry& e : m_messages)
            if (e.kind == CLiveViewLayoutMessage::kApplied)
                out.push_back(e.value);
        return out;
    }
    std::vector<Entry> m_messages;
};

class LiveViewLayoutListTest : public ThreadContextFixture {
protected:
    // The order matters: the current user is dereferenced last, after registering has set it.
    // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor,
    // hence EXPECT.
    LiveViewLayoutListTest() {
        LoadShippedAppearance();
        EXPECT_TRUE(CUserManager::GetInstance().LoadUsers());
        EXPECT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("root", "pw"));
        m_userId = CUserManager::GetInstance().GetCurrentUser()->m_userId;
    }

    // Returns the id of the new row, taken as the highest one in the table. The default monitor 0
    // matches the lists built with 0 in the tests.
    int AddStoredLayout(const QString& name, int windows, int monitor = 0) {
        Exec("INSERT INTO LiveView_Layout (Layout_Name, Display_Number, Stay_time, User_ID, Monitor_ID) "
             "VALUES (?, ?, 20, ?, ?)",
             {name, windows, m_userId, monitor});
        return QueryInt("SELECT MAX(Layout_ID) FROM LiveView_Layout");
    }

    int m_userId = 0;
};

TEST_F(LiveViewLayoutListTest, AUserWithoutLayoutsGetsOneNamedByTheDisplaysCounter) {
    // Only display 1 gets a stored counter; display 0 has none and so starts at 1.
    CSystemSettings::GetInstance().SetSystemValue("LayoutCount1", VARIANT(7));
    LayoutMessages bus;
    CLiveViewLayoutList main(0);
    CLiveViewLayoutList secondary(1);
    EXPECT_EQ(1, main.GetNextLayoutNumber());
    EXPECT_EQ(7, secondary.GetNextLayoutNumber());

    ASSERT_EQ(1, main.LoadLayouts(nullptr)) << GetLastErrorText().toStdString();
    ASSERT_EQ(1u, main.GetCount());
    const CLiveViewLayout& layout = *main.Begin()->get();
    EXPECT_EQ("Layout1", layout.m_name);
    EXPECT_EQ(CSystemSettings::GetInstance().m_liveViewWindowCount, layout.m_windowCount);
    EXPECT_EQ(main.Begin(), main.GetCurrentPosition());
    EXPECT_EQ(2, main.GetNextLayoutNumber());
    // Creating Layout1 moves the counter from 1 to 2, and the new value is stored as well as held
    // in memory.
    EXPECT_EQ("2", CSystemSettings::GetInstance().GetSystemValue("LayoutCount0", VARIANT(0)).bstrVal);
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM LiveView_Layout WHERE Monitor_ID = 0 AND User_ID = ? AND "
                          "Layout_Name = 'Layout1'",
                          {m_userId}));
    // Applying the first layout was announced by the list.
    ASSERT_EQ(1u, bus.m_messages.size());
    EXPECT_EQ(&main, bus.m_messages[0].sender);
    EXPECT_EQ(0, bus.m_messages[0].kind);
    EXPECT_EQ(0, bus.m_messages[0].value);

    // The second display counts on its own.
    ASSERT_EQ(1, secondary.LoadLayouts(nullptr));
    EXPECT_EQ("Layout7", secondary.Begin()->get()->m_name);
    EXPECT_EQ(2, QueryInt("SELECT COUNT(*) FROM LiveView_Layout"));
}

TEST_F(LiveViewLayoutListTest, StoredLayoutsLoadInIdOrderWithTheirWindows) {
    const int first = AddStoredLayout("front", 4);
    const int second = AddStoredLayout("back", 9);
    // Belongs to display 1, so the list for display 0 must skip it and hold two layouts, not
    // three.
    AddStoredLayout("other display", 1, 1);
    Exec("INSERT INTO layout_channel_map (Layout_ID, Wnd_Index, Device_ID, Channel_No) VALUES (?, 3, 12, 1)",
         {second});

    CLiveViewLayoutList list(0);
    ASSERT_EQ(1, list.LoadLayouts(nullptr));
    ASSERT_EQ(2u, list.GetCount());
    const CLiveViewLayout& a = **list.FindPosition(0);
    const CLiveViewLayout& b = **list.FindPosition(1);
    EXPECT_EQ(first, a.m_layoutId);
    EXPECT_EQ(4, a.m_windowCount);
    // A layout without channel rows has an empty map, not entries for its unused windows.
    EXPECT_TRUE(a.m_windows.empty());
    EXPECT_EQ(second, b.m_layoutId);
    EXPECT_EQ(1, b.m_index);
    EXPECT_EQ((std::map<int32_t, std::pair<int32_t, int32_t>>{{3, {12, 1}}}), b.m_windows);
    // An index equal to the count and a negative one both give End(), which must not be
    // dereferenced.
    EXPECT_EQ(list.End(), list.FindPosition(2));
    EXPECT_EQ(list.End(), list.FindPosition(-1));
    // Nothing was added, so the counter stands.
    EXPECT_EQ(1, list.GetNextLayoutNumber());
}

TEST_F(LiveViewLayoutListTest, SavingWritesEveryLayoutEvenAfterARefusedOne) {
    AddStoredLayout("one", 4);
    AddStoredLayout("two", 4);
    AddStoredLayout("three", 4);
    CLiveViewLayoutList list(0);
    ASSERT_EQ(1, list.LoadLayouts(nullptr));
    int i = 0;
    for (auto it = list.Begin(); it != list.End(); ++it, ++i) {
        CLiveViewLayout& layout = **it;
        layout.m_name = QString("renamed %1").arg(i);
        layout.m_windowCount = 9;
        // The channel number i differs per layout, so rows saved under the wrong layout id would
        // show.
        layout.m_windows = {{0, {5, i}}, {8, {6, 0}}};
    }

    ASSERT_EQ(1, list.SaveLayouts()) << GetLastErrorText().toStdString();
    EXPECT_EQ(3,
              QueryInt("SELECT COUNT(*) FROM LiveView_Layout WHERE Display_Number = 9 AND Layout_Name LIKE "
                       "'renamed %'"));
    // Three layouts with two windows each. The next check reads channel 2 back through the id of
    // the third layout.
    EXPECT_EQ(6, QueryInt("SELECT COUNT(*) FROM layout_channel_map"));
    EXPECT_EQ(2, QueryInt("SELECT Channel_No FROM layout_channel_map WHERE Layout_ID = ? AND Wnd_Index = 0",
                          {(*list.FindPosition(2))->m_layoutId}));

    // The second layout's row is refused: it keeps its stored rows, the others are saved.
    for (auto it = list.Begin(); it != list.End(); ++it)
        (*it)->m_windows = {{1, {7, 7}}};
    // The trigger aborts the update of the second layout's id alone, so the other two updates go
    // through.
    Exec(QString("CREATE TRIGGER inject_failure BEFORE UPDATE ON LiveView_Layout WHEN NEW.Layout_ID = %1 "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
             .arg((*list.FindPosition(1))->m_layoutId));
    EXPECT_EQ(0, list.SaveLayouts());
    EXPECT_TRUE(GetLastErrorText().contains("injected failure")) << GetLastErrorText().toStdString();
    // Device 7 appears only in the second save, so this counts what that save wrote for one
    // layout.
    auto windowsOf = [&](int index) {
        return QueryInt("SELECT COUNT(*) FROM layout_channel_map WHERE Layout_ID = ? AND Device_ID = 7",
                        {(*list.FindPosition(index))->m_layoutId});
    };
    EXPECT_EQ(1, windowsOf(0));
    EXPECT_EQ(0, windowsOf(1));
    // The two rows of the first save are still there: a refused layout must not lose its old
    // channel rows.
    EXPECT_EQ(2, QueryInt("SELECT COUNT(*) FROM layout_channel_map WHERE Layout_ID = ?",
                          {(*list.FindPosition(1))->m_layoutId}));
    EXPECT_EQ(1, windowsOf(2));
}

TEST_F(LiveViewLayoutListTest, AddedAndDeletedLayoutsKeepTheListNumberedAndStored) {
    CLiveViewLayoutList list(0);
    // The user has no layouts yet, so loading creates a default one. With the two named ones the
    // list holds three, and the counter goes from 1 to 4.
    ASSERT_EQ(1, list.LoadLayouts(nullptr));
    const auto added = list.AddNamedLayout("entrance");
    ASSERT_NE(added, list.End());
    list.AddNamedLayout("yard");
    ASSERT_EQ(3u, list.GetCount());
    // The position from the first add is used after the second, so adding must leave earlier
    // positions valid.
    EXPECT_EQ(CSystemSettings::GetInstance().m_liveViewWindowCount, (*added)->m_windowCount);
    // Named layouts count too: the next default name moves on.
    EXPECT_EQ(4, list.GetNextLayoutNumber());

    ASSERT_EQ(1, list.DeleteLayout(1));
    ASSERT_EQ(2u, list.GetCount());
    // Deleting index 1 closes the gap: "yard" moves from 2 to 1 and its m_index follows.
    EXPECT_EQ("yard", (*list.FindPosition(1))->m_name);
    EXPECT_EQ(1, (*list.FindPosition(1))->m_index);
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM LiveView_Layout WHERE Layout_Name = 'entrance'"));
    EXPECT_EQ(0, list.DeleteLayout(5));

    // A refused delete leaves the list as it was and says why.
    Exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON LiveView_Layout BEGIN SELECT RAISE(ABORT, 'kept'); "
         "END");
    EXPECT_EQ(0, list.DeleteLayout(1));
    EXPECT_EQ(2u, list.GetCount());
    EXPECT_TRUE(GetLastErrorText().contains("kept")) << GetLastErrorText().toStdString();
    // So does a refused add.
    Exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON LiveView_Layout BEGIN SELECT RAISE(ABORT, 'full'); "
         "END");
    // The layout must not stay in memory when its row could not be stored.
    EXPECT_EQ(list.End(), list.AddNamedLayout("more"));
    EXPECT_EQ(2u, list.GetCount());
}

TEST_F(LiveViewLayoutListTest, TheTourAlternatesAndAfterDeletingTheCurrentLayoutStartsAtTheFirst) {
    AddStoredLayout("a", 4);
    AddStoredLayout("b", 9);
    AddStoredLayout("c", 1);
    LayoutMessages bus;
    CLiveViewLayoutList list(0);
    ASSERT_EQ(1, list.LoadLayouts(nullptr));
    ASSERT_EQ(1, list.StartTour());
    EXPECT_TRUE(list.IsTourRunning());
    // A second start changes nothing.
    ASSERT_EQ(1, list.StartTour());
    list.OnTourTimer();
    list.OnTourTimer();
    list.OnTourTimer();
    // The first 0 comes from loading, not from StartTour; the three ticks then give 1, 2 and back
    // to 0.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), bus.Applied());

    // The third tick made index 0 current, so this deletes the current layout and leaves no
    // current position. The next tick must start from the beginning, which is now "b".
    ASSERT_EQ(1, list.DeleteLayout(0));
    EXPECT_EQ(list.End(), list.GetCurrentPosition());
    list.OnTourTimer();
    EXPECT_EQ(list.Begin(), list.GetCurrentPosition());
    EXPECT_EQ("b", (*list.GetCurrentPosition())->m_name);

    list.StopTour();
    list.StopTour();
    EXPECT_FALSE(list.IsTourRunning());
    std::vector<int> kinds;
    for (const auto& m : bus.m_messages)
        if (m.kind != CLiveViewLayoutMessage::kApplied)
            kinds.push_back(m.kind);
    // One start and one stop in all: the repeated StartTour and StopTour calls send no message.
    EXPECT_EQ((std::vector<int>{CLiveViewLayoutMessage::kTourStarted, CLiveViewLayoutMessage::kTourStopped}),
              kinds);
}

// The tour's timer fires on its own and reads the stay time anew at every tick.
TEST_F(LiveViewLayoutListTest, TheTourTimerStepsOnItsOwn) {
    AddStoredLayout("a", 4);
    AddStoredLayout("b", 9);
    CSystemSettings::GetInstance().m_layoutTourStayTime = 1;
    LayoutMessages bus;
    CLiveViewLayoutList list(0);
    ASSERT_EQ(1, list.LoadLayouts(nullptr));
    ASSERT_EQ(1, list.StartTour());
    // Loading supplies the first applied layout, so two timer ticks are enough.
    ASSERT_TRUE(WaitUntil([&] { return bus.Applied().size() >= 3; }, 20000));
    std::vector<int> applied = bus.Applied();
    // More ticks may have arrived by now; only the first three are compared.
    applied.resize(3);
    EXPECT_EQ((std::vector<int>{0, 1, 0}), applied);
    list.StopTour();
}

TEST_F(LiveViewLayoutListTest, AFailedLoadLeavesAnEmptyListThatStillWorks) {
    Exec("DROP TABLE LiveView_Layout");
    CLiveViewLayoutList list(0);
    EXPECT_EQ(0, list.LoadLayouts(nullptr));
    EXPECT_EQ(0u, list.GetCount());
    // Starting succeeds even without layouts, so a tick has to cope with a list whose Begin() is
    // its End().
    EXPECT_EQ(1, list.StartTour());
    list.OnTourTimer();
    list.StopTour();
    // The insert fails as well, since the table is gone.
    EXPECT_EQ(list.End(), list.AddNamedLayout("new"));
    EXPECT_FALSE(GetLastErrorText().isEmpty());
}

TEST_F(LiveViewLayoutListTest, TheWorktableLoadsItsLayoutsOnceTheMainWindowIsUp) {
    AddStoredLayout("front", 4);
    AddStoredLayout("secondary", 4, 1);
    CLiveViewMainDlg worktable(1);
    worktable.Create();
    // Creating the window alone loads nothing, and neither does a system message of another kind.
    EXPECT_EQ(0u, worktable.GetLayoutList().GetCount());
    SendBusMessage(CSystemMessage(CSystemMessage::kDockToggled));
    EXPECT_EQ(0u, worktable.GetLayoutList().GetCount());
    SendBusMessage(CSystemMessage(CSystemMessage::kMainWindowUp));
    // The second message must not load again: the count stays at 1.
    SendBusMessage(CSystemMessage(CSystemMessage::kMainWindowUp));
    ASSERT_EQ(1u, worktable.GetLayoutList().GetCount());
    EXPECT_EQ("secondary", (*worktable.GetLayoutList().Begin())->m_name);
}

} // namespace
