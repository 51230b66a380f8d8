// The main window in the shipped skin and texts: its worktables and their switch, the exit
// question, activation by another instance, async event delivery and the teardown.
#include "appearance_test_support.h"
#include "database_test_support.h"

#include "app/player_skin.h"
#include "app/single_instance_guard.h"
#include "app/user_manager.h"
#include "app/worktable_switcher.h"
#include "platform/win/message_box.h"
#include "shell/orvik_dlg.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using Switch = std::tuple<int, int, int>; // old, new, flag

// Records the worktable switches and the system messages in the order they arrive.
class BusSpy : public CMonitorMessageReceiver {
public:
    BusSpy() {
        Subscribe(CWorktableMessage::GetList());
        Subscribe(CSystemMessage::GetList());
    }
    void OnWorktableMessage(const CWorktableMessage& m) override {
        switches.emplace_back(m.m_oldWorktable, m.m_newWorktable, m.m_flag);
        order.push_back("switch");
    }
    void OnSystemMessage(const CSystemMessage& m) override {
        order.push_back("system " + std::to_string(m.m_kind));
    }
    std::vector<Switch> switches;
    std::vector<std::string> order;
};

// A setup page that counts what it is told.
class CountingPage : public CDialogPage {
public:
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }
    int shows = 0;
    int hides = 0;
};

class EventReceiver : public CAsyncEventCallerProxy<EventReceiver> {
public:
    EventReceiver() : CAsyncEventCallerProxy(this) { Register(); }
    void OnEvent(int a, int, const void*, unsigned) { received.push_back(a); }
    std::vector<int> received;
};

class OrvikDlgTest : public ThreadContextFixture {
protected:
    OrvikDlgTest() {
        LoadShippedAppearance();
        EXPECT_TRUE(CUserManager::GetInstance().LoadUsers());
        EXPECT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("root", "pw"));
    }

    CWorktableSwitcher& Switcher() { return Context().GetWorktableSwitcher(); }
    // The main window, created as start-up creates it.
    COrvikDlg& Open() {
        m_dlg = std::make_unique<COrvikDlg>();
        EXPECT_TRUE(m_dlg->Create());
        return *m_dlg;
    }

    std::unique_ptr<COrvikDlg> m_dlg;
};

TEST_F(OrvikDlgTest, OpensMaximisedOnLiveViewWithTheHeaderAndHiddenWorktables) {
    BusSpy bus;
    COrvikDlg& dlg = Open();
    const HWND hwnd = dlg.GetSafeHwnd();
    EXPECT_EQ("Tessaron", dlg.windowTitle());
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_EQ(&dlg, GetThreadMainWindow());
    EXPECT_EQ(hwnd, Registry().GetPostingWindow());
    EXPECT_EQ(WM_APP + 1, Registry().GetMessageNumber());

    EXPECT_TRUE(dlg.GetHeaderPane().isVisible());
    EXPECT_TRUE(dlg.GetLiveViewMainDlg().isVisible());
    EXPECT_FALSE(dlg.GetPlaybackMainDlg().isVisible());
    EXPECT_FALSE(dlg.GetSetupMainDlg().isVisible());
    // The worktables fill the window below the header.
    EXPECT_EQ(dlg.GetHeaderPane().geometry().bottom() + 1, dlg.GetLiveViewMainDlg().geometry().top());
    EXPECT_EQ(dlg.GetLiveViewMainDlg().geometry(), dlg.GetSetupMainDlg().geometry());
    EXPECT_GT(dlg.GetHeaderPane().height(), 0);

    // 1007, 1008 and 1013 are registered with their panes; the map is not.
    EXPECT_EQ(dlg.FindWorktable(1007), Switcher().Find(1007));
    EXPECT_EQ(dlg.FindWorktable(1008), Switcher().Find(1008));
    EXPECT_EQ(dlg.FindWorktable(1013), Switcher().Find(1013));
    EXPECT_EQ(nullptr, Switcher().Find(1010));
    EXPECT_EQ(&dlg.GetLiveViewMainDlg(), dlg.FindWorktable(1007)->m_windows.at(0).window);
    EXPECT_EQ(dlg.FindWorktable(1008), dlg.GetPlaybackMainDlg().GetWorktable());
    EXPECT_EQ(1007, Switcher().GetCurrentId());

    // The live view first, then the news that the window is up; the live view loaded its layouts.
    EXPECT_EQ((std::vector<Switch>{{0, 1007, 0}}), bus.switches);
    EXPECT_EQ((std::vector<std::string>{"switch", "system 0"}), bus.order);
    EXPECT_EQ(1u, dlg.GetLiveViewMainDlg().GetLayoutList().GetCount());
    EXPECT_EQ("root", dlg.GetHeaderPane().GetSysInfoPane().m_userText);
    // The skin values every grid and video pane shares.
    EXPECT_EQ(2, CPlayerSkin::GetInstance().m_windowSpace);
    EXPECT_EQ(20, CPlayerSkin::GetInstance().m_statusBarHeight);
    EXPECT_EQ(RGB(47, 142, 229), CPlayerSkin::GetInstance().m_activeBorder);
    EXPECT_EQ(14, CPlayerSkin::GetInstance().GetStatusIconWidth());
}

TEST_F(OrvikDlgTest, EverySwitchSendsOneMessageAndTellsTheSetupPages) {
    COrvikDlg& dlg = Open();
    CDialogPageSwitcher& pages = dlg.GetSetupMainDlg().GetPageSwitcher();
    CountingPage page;
    QWidget pageWindow(&dlg.GetSetupMainDlg());
    page.m_pWindow = &pageWindow;
    pages.m_pages[2374] = {nullptr, &page};
    pages.SelectPage(2374);
    EXPECT_EQ(0, page.shows); // inactive until the setup worktable is shown

    BusSpy bus;
    Switcher().SwitchTo(1007);
    Switcher().SwitchTo(1010);
    EXPECT_TRUE(bus.switches.empty());

    Switcher().SwitchTo(1013);
    EXPECT_TRUE(pages.m_active);
    EXPECT_EQ(1, page.shows);
    EXPECT_TRUE(pageWindow.isVisible());
    EXPECT_TRUE(dlg.GetSetupMainDlg().isVisible());
    EXPECT_FALSE(dlg.GetLiveViewMainDlg().isVisible());

    Switcher().SwitchTo(1008);
    EXPECT_FALSE(pages.m_active);
    EXPECT_EQ(1, page.hides);
    EXPECT_FALSE(pageWindow.isVisibleTo(&dlg.GetSetupMainDlg()));
    EXPECT_TRUE(dlg.GetPlaybackMainDlg().isVisible());

    // Live view and playback switch without touching the setup pages.
    Switcher().SwitchTo(1007);
    EXPECT_EQ(1, page.shows);
    EXPECT_EQ(1, page.hides);
    EXPECT_EQ((std::vector<Switch>{{1007, 1013, 0}, {1013, 1008, 0}, {1008, 1007, 0}}), bus.switches);

    // A pane its worktable hid stays hidden when the worktable comes back.
    dlg.GetLiveViewMainDlg().hide();
    Switcher().SwitchTo(1008);
    Switcher().SwitchTo(1007);
    EXPECT_FALSE(dlg.GetLiveViewMainDlg().isVisible());
}

TEST_F(OrvikDlgTest, TheExitQuestionKeepsTheWindowOnCancel) {
    COrvikDlg& dlg = Open();
    ScriptedMessageBoxes boxes({IDCANCEL, IDCANCEL, IDCANCEL});
    SendMessage(dlg.GetSafeHwnd(), WM_CLOSE);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Do you want to exit the system?", boxes.Boxes()[0].text);
    EXPECT_EQ(MB_OKCANCEL | MB_DEFBUTTON2, boxes.Boxes()[0].flags);
    EXPECT_EQ(IDCANCEL, DefaultMessageBoxButton(boxes.Boxes()[0].flags));
    EXPECT_TRUE(dlg.isVisible());

    // The window manager's close, the tool bar's exit and Esc all ask the same question.
    dlg.close();
    SendMessage(dlg.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &escape);
    EXPECT_EQ(4u, boxes.Boxes().size());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsWindowCreated());
    EXPECT_TRUE(Context().IsActive());
}

TEST_F(OrvikDlgTest, RunsModallyUntilTheExitQuestionIsAnsweredWithOk) {
    ScriptedMessageBoxes boxes({IDCANCEL, IDOK});
    m_dlg = std::make_unique<COrvikDlg>();
    QTimer::singleShot(0, [this] {
        PostMessage(m_dlg->GetSafeHwnd(), WM_CLOSE);
        PostMessage(m_dlg->GetSafeHwnd(), WM_CLOSE);
    });
    EXPECT_EQ(IDCANCEL, m_dlg->DoModal());
    EXPECT_EQ(2u, boxes.Boxes().size());
    EXPECT_FALSE(m_dlg->IsWindowCreated());
    EXPECT_FALSE(m_dlg->isVisible());
    // Torn down: the bus is quiet from now on.
    EXPECT_FALSE(Context().IsActive());
}

TEST_F(OrvikDlgTest, AnotherInstanceRestoresTheMinimisedWindow) {
    COrvikDlg& dlg = Open();
    const HWND hwnd = dlg.GetSafeHwnd();
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE);
    ASSERT_TRUE(IsIconic(hwnd));

    ASSERT_TRUE(PostMessage(hwnd, WM_ACTIVATE_INSTANCE));
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(hwnd); }));
    // Back to the maximised state it was minimised from.
    EXPECT_TRUE(IsZoomed(hwnd));
    EXPECT_TRUE(dlg.isVisible());

    // The tool bar's restore and maximise.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(IsZoomed(hwnd));
    SendMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(hwnd));
}

TEST_F(OrvikDlgTest, AsyncEventsReachTheirReceiverOnlyWhileTheWindowLives) {
    EventReceiver receiver;
    COrvikDlg& dlg = Open();
    receiver.PostEvent(&EventReceiver::OnEvent, 1, 0, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return !receiver.received.empty(); }));
    EXPECT_EQ(std::vector<int>{1}, receiver.received);

    // Queued when the window goes: dropped on arrival.
    receiver.PostEvent(&EventReceiver::OnEvent, 2, 0, nullptr, 0);
    dlg.DestroyWindow();
    // Posted after: never queued.
    receiver.PostEvent(&EventReceiver::OnEvent, 3, 0, nullptr, 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<int>{1}, receiver.received);
}

TEST_F(OrvikDlgTest, TheTeardownSavesTheLiveViewLayoutsAndSilencesTheBus) {
    COrvikDlg& dlg = Open();
    CLiveViewLayoutList& layouts = dlg.GetLiveViewMainDlg().GetLayoutList();
    ASSERT_EQ(1u, layouts.GetCount());
    CLiveViewLayout& layout = **layouts.Begin();
    layout.m_name = "evening";
    // The windows are taken from the grid when the layouts are saved: it shows nothing here.
    layout.m_windows = {{2, {3, 1}}};

    BusSpy bus;
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.IsInitialised());
    EXPECT_EQ(1, dbtest::QueryInt("SELECT COUNT(*) FROM LiveView_Layout WHERE Layout_Name = 'evening'"));
    EXPECT_EQ(0, dbtest::QueryInt("SELECT COUNT(*) FROM layout_channel_map WHERE Layout_ID = ?",
                                  {layout.m_layoutId}));
    Switcher().SwitchTo(1008);
    EXPECT_TRUE(bus.switches.empty());
}

// The main window in both languages for a look by eye:
// TESSARON_SHOT_DIR=/some/dir xvfb-run -a -s "-screen 0 1600x900x24" bin/shell_tests --gtest_filter='*Picture*'
TEST_F(OrvikDlgTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    ForEachPictureLanguage([&](const QString& suffix) {
        COrvikDlg& dlg = Open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dlg.grab().save(folder + "/main_window_" + suffix + ".png"));
        dlg.DestroyWindow();
        m_dlg.reset();
        // The teardown silenced the bus; the next window is a new start.
        Context().SetActive(true);
    });
}

} // namespace
