// The worktable switch and the header strip with its tool bar, in the shipped skin and texts, under
// a stand-in main window that records the window messages the tool bar sends it.
#include "appearance_test_support.h"

#include "app/thread_context.h"
#include "app/user_manager.h"
#include "platform/win/message_box.h"
#include "shell/header_pane_dlg.h"
#include "support/wait_until.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using Switch = std::tuple<int, int, int>; // old, new, flag

// The two vectors grow together, so entry i of both comes from the same message. A test that
// clears one has to clear the other.
class WorktableSpy : public CMessageReceiver {
public:
    WorktableSpy() { Subscribe(CWorktableMessage::GetList()); }
    void OnMessage(const CMessage& message) override {
        // The unchecked cast relies on the constructor subscribing to the CWorktableMessage list
        // alone; a second subscription would need a type check here.
        const auto& m = static_cast<const CWorktableMessage&>(message);
        switches.emplace_back(m.m_oldWorktable, m.m_newWorktable, m.m_flag);
        senders.push_back(m.GetSender());
    }
    std::vector<Switch> switches;
    std::vector<void*> senders;
};

// The main window as far as the tool bar sees it: a window that takes messages.
class MainWindowSpy : public QWidget, public MessageTarget {
public:
    MainWindowSpy() {
        AttachHandle();
        resize(1280, 200);
    }
    // Nothing is passed on and every message gets 0, so a minimise or close command is only
    // recorded and the window stays up for the next click. wParam is stored unfiltered, which lets
    // pressBar recognise its own marker value in captionPresses.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_SYSCOMMAND)
            sysCommands.push_back(static_cast<UINT>(wParam));
        else if (message == WM_NCLBUTTONDOWN)
            captionPresses.push_back(static_cast<UINT>(wParam));
        return 0;
    }
    std::vector<UINT> sysCommands;
    std::vector<UINT> captionPresses;
};

class WorktableTest : public ::testing::Test {
protected:
    // The context has to be installed first, because Switcher() reaches the switcher through
    // m_holder. No worktable is current when construction ends, so a test's first switch reports 0
    // as the old id. Id 1010 is deliberately absent from the registered ones and serves as an
    // unknown id.
    WorktableTest() {
        CThreadContext::Install(m_holder);
        for (int id : {1007, 1008, 1013}) {
            m_worktables.push_back(std::make_unique<CWorktable>(id));
            for (int i = 0; i < 2; ++i) {
                auto* pane = new QWidget(&m_host);
                // Qt shows a child along with its parent unless the child was hidden explicitly.
                // Without this call m_host.show() would reveal all six panes before any switch.
                pane->hide();
                m_worktables.back()->AddWindow(pane);
            }
            Switcher().Register(id, m_worktables.back().get());
        }
        m_host.show();
    }
    // The user slot is cleared because LogIn in the derived fixture points it at a user that dies
    // with the test. Unregistering has to come before Uninstall, since Switcher() goes through the
    // context. A worktable that a test has already unregistered is unregistered a second time
    // here.
    ~WorktableTest() override {
        CUserManager::GetInstance().CurrentUserSlot() = nullptr;
        for (auto& worktable : m_worktables)
            Switcher().Unregister(worktable.get());
        CThreadContext::Uninstall(m_holder);
    }

    CWorktableSwitcher& Switcher() { return m_holder.context->GetWorktableSwitcher(); }
    // Find returns null for an id that is not registered, so call this only with 1007, 1008 or
    // 1013, and not after unregistering that one.
    CWorktable& Worktable(int id) { return *Switcher().Find(id); }
    // isVisible() is true only if every ancestor is shown too, so the result depends on m_host
    // being visible. An index past the added windows throws from at().
    static bool Shown(const CWorktable& worktable, size_t index) {
        return worktable.m_windows.at(index).window->isVisible();
    }

    // The application and the shipped appearance come before any widget.
    struct ShippedAppearance {
        ShippedAppearance() { LoadShippedAppearance(); }
    } m_appearance;
    CThreadContextHolder m_holder;
    QWidget m_host;
    // Members are destroyed in reverse order, so the worktables go before m_host, which is the Qt
    // parent of their panes.
    std::vector<std::unique_ptr<CWorktable>> m_worktables;
};

TEST_F(WorktableTest, EachSwitchSendsOneMessageAndRepeatsOrUnknownIdsSendNone) {
    WorktableSpy spy;
    struct Step {
        int id;
        int current;
        std::vector<Switch> sent;
    };
    // The steps build on each other: each starts from the worktable the one before left current.
    // After 1007, the unregistered 1010 and 4242 send nothing and leave 1007 current, so the step
    // to 1008 must report 1007 as its old id.
    const Step steps[] = {
        {1007, 1007, {{0, 1007, 0}}},
        {1007, 1007, {}},
        {1010, 1007, {}},
        {4242, 1007, {}},
        {1008, 1008, {{1007, 1008, 0}}},
        {1013, 1013, {{1008, 1013, 0}}},
        {1013, 1013, {}},
        {1007, 1007, {{1013, 1007, 0}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        spy.switches.clear();
        spy.senders.clear();
        Switcher().SwitchTo(step.id);
        EXPECT_EQ(spy.switches, step.sent);
        for (void* sender : spy.senders)
            EXPECT_EQ(sender, &Switcher());
        EXPECT_EQ(Switcher().GetCurrentId(), step.current);
        // Only the current worktable's windows show.
        for (int id : {1007, 1008, 1013})
            for (size_t i = 0; i < 2; ++i)
                EXPECT_EQ(Shown(Worktable(id), i), id == step.current) << id << " window " << i;
    }
}

// A worktable has to remember, per window, whether it was showing when the switch away happened.
// Pane 1 is hidden while 1007 is current, so the return from 1008 shows pane 0 only; once shown
// again, it survives the trip through 1013. Being hidden before AddWindow does not count, as the
// first switch shows both panes.
TEST_F(WorktableTest, AWindowHiddenByItsWorktableStaysHiddenAcrossASwitch) {
    Switcher().SwitchTo(1007);
    CWorktable& live = Worktable(1007);
    live.m_windows[1].window->hide(); // the worktable's own logic hid this pane
    Switcher().SwitchTo(1008);
    EXPECT_FALSE(Shown(live, 0));
    EXPECT_FALSE(Shown(live, 1));
    Switcher().SwitchTo(1007);
    EXPECT_TRUE(Shown(live, 0));
    EXPECT_FALSE(Shown(live, 1));
    // Shown again by its logic, it comes back with the worktable the next time.
    live.m_windows[1].window->show();
    Switcher().SwitchTo(1013);
    Switcher().SwitchTo(1007);
    EXPECT_TRUE(Shown(live, 1));
}

// The local worktable shares id 1008 with a registered one, so comparing pointers proves the
// dialog finds the one it was added to and not one looked up by id. The child is never added
// itself; it has to find the worktable through its parent.
TEST_F(WorktableTest, ADialogAddedToAWorktableFindsIt) {
    CWorktable worktable(1008);
    CBaseDialog dialog(0, &m_host, BACKGROUND_OPAQUE);
    CBaseDialog child(0, &dialog, BACKGROUND_OPAQUE);
    worktable.AddWindow(&dialog);
    EXPECT_EQ(dialog.GetWorktable(), &worktable);
    EXPECT_EQ(child.GetWorktable(), &worktable);
}

// Unregistering the current worktable leaves none current and sends no message. The switch to 1008
// is then one to an unknown id, and the switch to 1007 reports 0 as the old id, not 1008.
TEST_F(WorktableTest, AForgottenWorktableIsNoLongerShown) {
    WorktableSpy spy;
    Switcher().SwitchTo(1008);
    Switcher().Unregister(&Worktable(1008));
    EXPECT_EQ(Switcher().GetCurrent(), nullptr);
    EXPECT_EQ(Switcher().Find(1008), nullptr);
    Switcher().SwitchTo(1008);
    Switcher().SwitchTo(1007);
    EXPECT_EQ(spy.switches, (std::vector<Switch>{{0, 1008, 0}, {0, 1007, 0}}));
}

class HeaderPaneTest : public WorktableTest {
protected:
    // The main window is set before the header exists and unset only after the header is gone, so
    // the tool bar has a window to send to for its whole life. The header keeps the height Create
    // gave it and takes the window's full width.
    HeaderPaneTest() {
        SetThreadMainWindow(&m_main);
        m_main.show();
        m_header = std::make_unique<CHeaderPaneDlg>(&m_main);
        m_header->Create(&m_main);
        m_header->setGeometry(0, 0, m_main.width(), m_header->height());
    }
    ~HeaderPaneTest() override {
        m_header.reset();
        SetThreadMainWindow(nullptr);
    }

    CMainToolBarDlg& Bar() { return m_header->m_mainToolBar; }
    // Ids are collected in ascending order, so a result can be compared with a plain vector. 1010
    // has a button on the bar although the fixture registers no worktable for it.
    std::vector<int> CheckedWorktableButtons() {
        std::vector<int> checked;
        for (int id : {1007, 1008, 1010, 1013})
            if (Bar().GetWorktableButton(id)->GetCheck())
                checked.push_back(id);
        return checked;
    }
    // The slot holds a plain pointer into m_user. A second call destroys the earlier user, so the
    // slot is pointed at the new one straight away.
    void LogIn(int sysPermit) {
        UserRecord record;
        record.account = QStringLiteral("clerk");
        record.sysPermit = sysPermit;
        m_user = std::make_unique<CUserInfo>(record);
        CUserManager::GetInstance().CurrentUserSlot() = m_user.get();
    }
    // A point of the bar that no button covers.
    QPoint EmptyBarPoint() { return QPoint(Bar().m_btnSetup.geometry().right() + 20, Bar().height() / 2); }

    MainWindowSpy m_main;
    std::unique_ptr<CHeaderPaneDlg> m_header;
    std::unique_ptr<CUserInfo> m_user;
};

// The login comes first because the setup button refuses a user without system rights. The second
// playback click must leave the button checked rather than toggle it off, and the map click, which
// leads to no registered worktable, must leave playback checked at 1008.
TEST_F(HeaderPaneTest, ExactlyOneWorktableButtonIsCheckedAfterAnySwitch) {
    LogIn(SYS_PERMIT_LOCAL_CONFIG);
    EXPECT_TRUE(CheckedWorktableButtons().empty());
    // Start-up switches through the switcher, the user through the buttons.
    Switcher().SwitchTo(1007);
    EXPECT_EQ(CheckedWorktableButtons(), std::vector<int>{1007});
    const struct {
        CBitmapButtonEx* button;
        int current;
    } clicks[] = {{&Bar().m_btnPlayback, 1008}, {&Bar().m_btnPlayback, 1008}, {&Bar().m_btnMap, 1008},
                  {&Bar().m_btnSetup, 1013},    {&Bar().m_btnLiveView, 1007}, {&Bar().m_btnSetup, 1013}};
    for (const auto& click : clicks) {
        click.button->click();
        EXPECT_EQ(Switcher().GetCurrentId(), click.current);
        EXPECT_EQ(CheckedWorktableButtons(), std::vector<int>{click.current});
    }
    // A message with a flag set is not a switch.
    SendBusMessage(CWorktableMessage(nullptr, 1013, 1008, 1));
    EXPECT_EQ(CheckedWorktableButtons(), std::vector<int>{1013});
}

// Both refusals are covered: nobody logged in, then a user whose rights are 0. Starting from 1008
// makes an unwanted switch to 1013 visible.
TEST_F(HeaderPaneTest, SetupNeedsSomeSystemPermission) {
    Switcher().SwitchTo(1008);
    const QString noPermit =
        CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_no_permit"));
    ASSERT_FALSE(noPermit.isEmpty());
    for (bool loggedIn : {false, true}) {
        if (loggedIn)
            LogIn(0);
        // A new recorder for each pass keeps the expected count at one box per click.
        ScriptedMessageBoxes boxes;
        Bar().m_btnSetup.click();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, noPermit);
        EXPECT_EQ(Switcher().GetCurrentId(), 1008);
        EXPECT_EQ(CheckedWorktableButtons(), std::vector<int>{1008});
    }
    // Any one system bit opens it.
    LogIn(SYS_PERMIT_USER_MANAGE);
    ScriptedMessageBoxes boxes;
    Bar().m_btnSetup.click();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(Switcher().GetCurrentId(), 1013);
}

// The commands are read without running the event loop, so they must reach the main window before
// click() returns.
TEST_F(HeaderPaneTest, WindowButtonsSendTheirSystemCommands) {
    Bar().m_btnMin.click();
    Bar().m_btnExit.click();
    EXPECT_EQ(m_main.sysCommands, (std::vector<UINT>{SC_MINIMIZE, SC_CLOSE}));
}

TEST_F(HeaderPaneTest, MaximiseTogglesAndTheBarDragsOnlyWhileRestored) {
    // While restored, one press leaves HTCAPTION followed by the marker 0xFFFF; removing the
    // marker leaves just what the bar sent. While maximised only the marker arrives, and the
    // vector ends up empty. That makes it possible to prove that nothing was sent without waiting
    // for a timeout.
    auto pressBar = [&] {
        QTest::mousePress(&Bar(), Qt::LeftButton, {}, EmptyBarPoint());
        QTest::mouseRelease(&Bar(), Qt::LeftButton, {}, EmptyBarPoint());
        // Posted messages arrive through the event loop; a marker posted after the press tells
        // when everything before it has been delivered.
        PostMessage(m_main.GetSafeHwnd(), WM_NCLBUTTONDOWN, 0xFFFF, 0);
        EXPECT_TRUE(WaitUntil(
            [&] { return !m_main.captionPresses.empty() && m_main.captionPresses.back() == 0xFFFF; }));
        m_main.captionPresses.pop_back();
    };
    // Maximised at start: the bar is no caption.
    EXPECT_EQ(Bar().m_maximized, 1);
    pressBar();
    EXPECT_TRUE(m_main.captionPresses.empty());

    // The bar tracks the state itself in m_maximized, as the spy window never changes size. From
    // 1, the first click sends SC_RESTORE and sets 0; the next sends SC_MAXIMIZE and sets 1 again.
    Bar().m_btnMax.click();
    EXPECT_EQ(m_main.sysCommands, std::vector<UINT>{SC_RESTORE});
    EXPECT_EQ(Bar().m_maximized, 0);
    EXPECT_TRUE(Bar().m_btnMax.GetCheck()); // shows "maximise" while restored
    pressBar();
    EXPECT_EQ(m_main.captionPresses, std::vector<UINT>{HTCAPTION});

    Bar().m_btnMax.click();
    EXPECT_EQ(m_main.sysCommands, (std::vector<UINT>{SC_RESTORE, SC_MAXIMIZE}));
    EXPECT_EQ(Bar().m_maximized, 1);
    EXPECT_FALSE(Bar().m_btnMax.GetCheck());
    // The HTCAPTION from the restored press is still stored and would make the final emptiness
    // check fail.
    m_main.captionPresses.clear();
    pressBar();
    EXPECT_TRUE(m_main.captionPresses.empty());
}

// A double click takes the same path through the states as the maximise button: 1 to 0 with
// SC_RESTORE, then back to 1 with SC_MAXIMIZE.
TEST_F(HeaderPaneTest, DoubleClickOnTheBarMaximisesOrRestores) {
    QTest::mouseDClick(&Bar(), Qt::LeftButton, {}, EmptyBarPoint());
    EXPECT_EQ(m_main.sysCommands, std::vector<UINT>{SC_RESTORE});
    QTest::mouseDClick(&Bar(), Qt::LeftButton, {}, EmptyBarPoint());
    EXPECT_EQ(m_main.sysCommands, (std::vector<UINT>{SC_RESTORE, SC_MAXIMIZE}));
    EXPECT_EQ(Bar().m_maximized, 1);
}

// The strip: logo at the left, the bar beside it, the pane at its skin position, and nothing of
// the bar hidden under the pane at a usual window width.
TEST_F(HeaderPaneTest, TheLogoTheBarAndThePaneShareTheStrip) {
    const int width = m_main.width();
    EXPECT_EQ(m_header->height(), m_header->GetBackgroundBitmap().GetHeight());
    EXPECT_EQ(Bar().geometry(), QRect(0, 0, width, m_header->height()));
    const QRect pane = m_header->m_sysInfoPane.geometry();
    // The skin's cx is an offset from the right edge of the strip, while cy counts from the top.
    EXPECT_EQ(pane.left(), width + m_header->m_sysInfoPanePos.cx);
    EXPECT_EQ(pane.top(), m_header->m_sysInfoPanePos.cy);
    EXPECT_EQ(pane.size(), m_header->m_sysInfoPane.GetBackgroundBitmap().GetImage().size());
    for (CBitmapButtonEx* button : {&Bar().m_btnLiveView, &Bar().m_btnPlayback, &Bar().m_btnSetup,
                                    &Bar().m_btnMin, &Bar().m_btnMax, &Bar().m_btnExit}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(button->geometry().isEmpty());
        // Button positions are relative to the bar and the pane's to the header. They can be
        // compared directly only because the bar sits at (0, 0), as checked above.
        EXPECT_FALSE(button->geometry().intersects(pane)) << GetDlgCtrlID(button);
    }
    EXPECT_FALSE(Bar().m_btnMap.isVisible());
    // QRect::right() is left + width - 1, so in a strip 1280 wide the last column is 1279.
    // Adjacent buttons therefore meet where right() + 1 equals the next left().
    EXPECT_EQ(Bar().m_btnExit.geometry().right(), width - 1);
    EXPECT_EQ(Bar().m_btnMax.geometry().right() + 1, Bar().m_btnExit.geometry().left());
    EXPECT_EQ(Bar().m_btnMin.geometry().right() + 1, Bar().m_btnMax.geometry().left());

    // With a logo the bar starts after it; the logo file is read on the next skin change.
    QTemporaryDir dir;
    QImage logo(120, 30, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 255));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("brand.bmp"));
    ASSERT_TRUE(logo.save(path, "BMP"));
    // The settings object is shared by the whole process, so the path is cleared again before the
    // checks. The appearance change has to come before the layout, which needs the logo's width:
    // 120 pixels leave the bar 1160 of 1280. The pane stays put because it is placed from the
    // right edge.
    CSystemSettings::GetInstance().m_logo = path;
    m_header->OnAppearanceChanged();
    m_header->RecalcLayout();
    CSystemSettings::GetInstance().m_logo.clear();
    EXPECT_EQ(Bar().geometry(), QRect(120, 0, width - 120, m_header->height()));
    EXPECT_EQ(m_header->m_sysInfoPane.geometry(), pane);
}

// A language change gives the worktable buttons new captions, and new widths to match.
TEST_F(HeaderPaneTest, TheButtonsFollowTheLanguage) {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    int chinese = -1;
    for (int i = 0; i < manager.GetLanguageCount(); ++i)
        if (manager.GetLanguageName(i) == QString::fromUtf16(u"\u7B80\u4F53\u4E2D\u6587"))
            chinese = i;
    ASSERT_GE(chinese, 0);
    const int english = manager.GetCurrentLanguage();
    // The starting language comes last, so the shared manager is left as it was found.
    for (int language : {chinese, english}) {
        SCOPED_TRACE(language);
        manager.SetLanguage(language);
        const QString caption = manager.GetString(QStringLiteral("ID_string_tooltip_playback"));
        EXPECT_EQ(GetWindowText(&Bar().m_btnPlayback), caption);
        int right = 0;
        for (CBitmapButtonEx* button : {&Bar().m_btnLiveView, &Bar().m_btnPlayback, &Bar().m_btnSetup}) {
            SIZE ideal{0, 0};
            button->GetIdealSize(&ideal);
            EXPECT_EQ(button->size(), QSize(ideal.cx, ideal.cy)) << GetDlgCtrlID(button);
            // right is the first free column after the previous button, 0 at the start, so each
            // button, the first included, needs at least m_btnSpace pixels before it. After the
            // loop it marks the end of the setup button, which must stay clear of the pane.
            EXPECT_GE(button->x(), right + Bar().m_btnSpace);
            right = button->geometry().right() + 1;
        }
        EXPECT_LT(right, m_header->m_sysInfoPane.x());
    }
}

} // namespace
