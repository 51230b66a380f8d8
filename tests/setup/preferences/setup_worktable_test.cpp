// The setup worktable: the page it opens on and the tool bar's refusals per system permit, the
// page and tab kept across worktable switches, and the tab strip's captions and pages.
#include "preferences/prefs_test_support.h"

#include "setup/setup_main_dlg.h"

#include <QtCore/QDir>

#include <memory>

using prefstest::Click;
using prefstest::LogIn;

namespace {

// Opens CSetupMainDlg for a user with chosen permits and checks which page its switcher shows,
// which tool bar clicks are refused, and what outlives Deactivate and Activate. The page ids are
// the tool bar's button ids, so one constant serves to click a button, find a page and compare
// m_currentId. Each test logs in before Build, because activation picks the page from the current
// user's permits. The device configuration page may be unregistered, so expectations that depend
// on it ask DeviceConfigRegistered first.
constexpr int kDeviceConfigPage = CSetupAuxToolBarDlg::IDC_BTN_DEVICE_CONFIG;
constexpr int kPreferencesPage = CSetupAuxToolBarDlg::IDC_BTN_LOCAL_CONFIG;
constexpr int kManagementPage = CSetupAuxToolBarDlg::IDC_BTN_DEVICE_MANAGE;

// m_main is declared after m_owner and is therefore destroyed first. It stays empty until Build,
// which gives each test the chance to log in beforehand.
class SetupWorktableTest : public ::testing::Test {
protected:
    // As the main window builds it, then switched to.
    void Build() {
        m_main = std::make_unique<CSetupMainDlg>();
        m_main->Create(&m_owner);
        m_main->setGeometry(0, 0, 1000, 700);
        // Activation comes last: it selects the opening page, so the user must already be logged
        // in and the window created.
        m_main->GetPageSwitcher().Activate();
    }
    CDialogPageSwitcher& Switcher() { return m_main->GetPageSwitcher(); }
    // An entry whose page pointer is null counts as not registered, the same as no entry at all.
    bool DeviceConfigRegistered() {
        const CDialogPageSwitcher::Entry* entry = Switcher().FindPage(kDeviceConfigPage);
        return entry != nullptr && entry->page != nullptr;
    }

    prefstest::ShippedAppearance m_appearance;
    QWidget m_owner;
    std::unique_ptr<CSetupMainDlg> m_main;
};

TEST_F(SetupWorktableTest, OpensOnThePageThePermitsAllowAndRefusesTheOthers) {
    const QString noPermit = AppText("ID_string_no_permit");
    // An id of 0 means that no page is open. The rows fix the order of choice: device
    // configuration before preferences (0x02 | 0x04), preferences before management (0x01 | 0x04).
    // Bits 0x10 and 0x20 open nothing here.
    struct Case {
        int sysPermit;
        int initial;        // with the device configuration page registered
        int initialWithout; // before it is
    } cases[] = {
        {0x02 | 0x04, kDeviceConfigPage, kPreferencesPage},
        {0x02, kDeviceConfigPage, 0},
        {0x04, kPreferencesPage, kPreferencesPage},
        {0x01 | 0x04, kPreferencesPage, kPreferencesPage},
        {0x01, kManagementPage, kManagementPage},
        {0x00, 0, 0},
        {0x10, 0, 0},
        {0x20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sysPermit);
        // The account "tester" is reused: LogIn creates it in the first round and afterwards only
        // overwrites its role and permits.
        LogIn(USER_ROLE_ADMIN, c.sysPermit);
        Build();
        const int initial = DeviceConfigRegistered() ? c.initial : c.initialWithout;
        EXPECT_EQ(initial, Switcher().m_currentId);
        EXPECT_EQ(initial == kPreferencesPage, m_main->GetPreferenceDlg().isVisibleTo(m_main.get()));

        // The local configuration button needs 0x04; a refusal keeps the page.
        {
            // Each click has its own scope and script, so the box count belongs to that click
            // alone.
            ScriptedMessageBoxes boxes;
            Click(&m_main->GetToolBar(), kPreferencesPage);
            if (c.sysPermit & 0x04) {
                EXPECT_TRUE(boxes.Boxes().empty());
                EXPECT_EQ(kPreferencesPage, Switcher().m_currentId);
                EXPECT_TRUE(m_main->GetToolBar().m_btnLocalConfig.GetCheck());
            } else {
                ASSERT_EQ(1u, boxes.Boxes().size());
                EXPECT_EQ(noPermit, boxes.Boxes()[0].text);
                // No click came before this one, so the page to keep is still the opening page.
                EXPECT_EQ(initial, Switcher().m_currentId);
            }
        }
        // The device configuration button needs 0x02.
        if (DeviceConfigRegistered() || !(c.sysPermit & 0x02)) {
            // Taken afresh because the click above may have changed the page: with 0x04 it is now
            // the preferences page, whatever was opened first. This block is left out when the
            // permit is held but no page is registered, while a refusal can be checked without a
            // page.
            const int before = Switcher().m_currentId;
            ScriptedMessageBoxes boxes;
            Click(&m_main->GetToolBar(), kDeviceConfigPage);
            if (c.sysPermit & 0x02) {
                EXPECT_EQ(kDeviceConfigPage, Switcher().m_currentId);
            } else {
                ASSERT_EQ(1u, boxes.Boxes().size());
                EXPECT_EQ(noPermit, boxes.Boxes()[0].text);
                EXPECT_EQ(before, Switcher().m_currentId);
            }
        }
        // The device and region management button needs 0x01.
        {
            // With 0x05 this click moves from preferences to management; with 0x04 it is refused
            // and preferences must stay.
            const int before = Switcher().m_currentId;
            ScriptedMessageBoxes boxes;
            Click(&m_main->GetToolBar(), kManagementPage);
            if (c.sysPermit & 0x01) {
                EXPECT_TRUE(boxes.Boxes().empty());
                EXPECT_EQ(kManagementPage, Switcher().m_currentId);
                EXPECT_TRUE(m_main->GetDeviceManagementDlg().isVisibleTo(m_main.get()));
                EXPECT_TRUE(m_main->GetToolBar().m_btnDeviceManage.GetCheck());
            } else {
                ASSERT_EQ(1u, boxes.Boxes().size());
                EXPECT_EQ(noPermit, boxes.Boxes()[0].text);
                EXPECT_EQ(before, Switcher().m_currentId);
                EXPECT_FALSE(m_main->GetDeviceManagementDlg().isVisibleTo(m_main.get()));
            }
        }
        // The window goes before the next round changes the permits of the same user object under
        // it.
        m_main.reset();
    }
}

TEST_F(SetupWorktableTest, AButtonWithoutAPageIsNotShown) {
    // 0x06 holds both permits, so a hidden device configuration button can only be due to its
    // missing page.
    LogIn(USER_ROLE_ADMIN, 0x06);
    Build();
    EXPECT_TRUE(m_main->GetToolBar().m_btnLocalConfig.isVisibleTo(&m_main->GetToolBar()));
    EXPECT_EQ(DeviceConfigRegistered(),
              m_main->GetToolBar().m_btnDeviceConfig.isVisibleTo(&m_main->GetToolBar()));
}

TEST_F(SetupWorktableTest, TheDeviceManagementPageStandsWithTheOthers) {
    LogIn(USER_ROLE_ADMIN, 0x07);
    Build();
    CDeviceManagementDlg& management = m_main->GetDeviceManagementDlg();
    ASSERT_TRUE(management.IsWindowCreated());
    ASSERT_NE(nullptr, Switcher().FindPage(kManagementPage));
    EXPECT_EQ(&management, Switcher().FindPage(kManagementPage)->page);
    for (const QSize size : {QSize(1000, 700), QSize(1280, 900)}) {
        m_main->resize(size);
        // Qt holds back the resize event of a window that is not shown, so the layout is asked for
        // directly.
        m_main->RecalcLayout();
        // Checked first, since two empty rectangles would pass the comparison below.
        EXPECT_FALSE(management.geometry().isEmpty());
        EXPECT_EQ(m_main->GetPreferenceDlg().geometry(), management.geometry());
    }
    // Its button stands first on the bar, left of the others, and shows one page at a time.
    CSetupAuxToolBarDlg& bar = m_main->GetToolBar();
    EXPECT_TRUE(bar.m_btnDeviceManage.isVisibleTo(&bar));
    EXPECT_EQ(AppText("ID_string_tooltip_device_manage"), bar.m_btnDeviceManage.text());
    EXPECT_LT(bar.m_btnDeviceManage.geometry().right(), bar.m_btnLocalConfig.geometry().left());
    if (DeviceConfigRegistered())
        EXPECT_LT(bar.m_btnDeviceManage.geometry().right(), bar.m_btnDeviceConfig.geometry().left());
    // Goes through every registered page, so management must show and its button be checked for
    // its own id and for no other.
    for (int id : Switcher().m_order) {
        Switcher().SelectPage(id);
        EXPECT_EQ(id == kManagementPage, management.isVisibleTo(m_main.get())) << id;
        EXPECT_EQ(id == kManagementPage, bar.m_btnDeviceManage.GetCheck() != 0) << id;
    }
}

TEST_F(SetupWorktableTest, ThePageAndTabSurviveAWorktableSwitch) {
    LogIn(USER_ROLE_ADMIN, 0x04);
    Build();
    CPreferenceDlg& preferences = m_main->GetPreferenceDlg();
    ASSERT_EQ(kPreferencesPage, Switcher().m_currentId);
    // The last tab is taken because, with several tabs, a page that fell back to its first one
    // would be noticed.
    const int lastTab = preferences.GetTabCtrl().GetItemCount() - 1;
    preferences.GetTabCtrl().SetCurSel(lastTab);
    // Setting the selection of a Win32 tab control sends no notification, so the test sends
    // TCN_SELCHANGE itself, as a user's click would cause it.
    NMHDR change{preferences.GetTabCtrl().GetSafeHwnd(), CPreferenceDlg::IDC_TAB, TCN_SELCHANGE};
    EXPECT_EQ(0, SendMessage(GetWidgetHwnd(&preferences), WM_NOTIFY, CPreferenceDlg::IDC_TAB,
                             reinterpret_cast<LPARAM>(&change)));
    // Tabs and pages run in parallel: tab n shows the page whose id is m_order[n].
    const int tabPage = preferences.GetPageSwitcher().m_order[static_cast<size_t>(lastTab)];
    EXPECT_EQ(tabPage, preferences.GetPageSwitcher().m_currentId);

    Switcher().Deactivate();
    EXPECT_FALSE(preferences.isVisibleTo(m_main.get()));
    // Leaving the worktable hides the page and releases its button, while the switcher must still
    // remember the page for Activate.
    EXPECT_FALSE(m_main->GetToolBar().m_btnLocalConfig.GetCheck());
    Switcher().Activate();
    EXPECT_TRUE(preferences.isVisibleTo(m_main.get()));
    EXPECT_TRUE(m_main->GetToolBar().m_btnLocalConfig.GetCheck());
    EXPECT_EQ(lastTab, preferences.GetSelectedTab());
    EXPECT_EQ(tabPage, preferences.GetPageSwitcher().m_currentId);
}

TEST_F(SetupWorktableTest, TabCaptionsFollowTheLanguage) {
    LogIn(USER_ROLE_ADMIN, 0x04);
    Build();
    CBitmapTabCtrl& tabs = m_main->GetPreferenceDlg().GetTabCtrl();
    ASSERT_GE(tabs.GetItemCount(), 1);
    EXPECT_EQ(AppText("ID_string_tooltip_local_config"), tabs.GetItem(0)->m_text);
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    ASSERT_GE(manager.GetLanguageCount(), 2);
    // Kept from before the switch: comparing with AppText alone would also pass if both languages
    // gave the same text.
    const QString english = tabs.GetItem(0)->m_text;
    ASSERT_TRUE(manager.SetLanguage(manager.GetCurrentLanguage() == 0 ? 1 : 0));
    EXPECT_NE(english, tabs.GetItem(0)->m_text);
    EXPECT_EQ(AppText("ID_string_tooltip_local_config"), tabs.GetItem(0)->m_text);
    // The button and the first tab share one text id, so both must follow the switch.
    EXPECT_EQ(AppText("ID_string_tooltip_local_config"), m_main->GetToolBar().m_btnLocalConfig.text());
}

TEST_F(SetupWorktableTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // For this role LogIn returns the registered super administrator and ignores the permit
    // argument, so the 0 takes nothing away.
    LogIn(USER_ROLE_SUPER_ADMIN, 0);
    Build();
    m_owner.resize(1000, 700);
    m_owner.show();
    Switcher().SelectPage(kPreferencesPage);
    CPreferenceDlg& preferences = m_main->GetPreferenceDlg();
    ForEachPictureLanguage([&](const QString& suffix) {
        for (int tab = 0; tab < preferences.GetTabCtrl().GetItemCount(); ++tab) {
            // Each tab needs both steps, the selection and the notification, before its page is
            // the one in the picture.
            preferences.GetTabCtrl().SetCurSel(tab);
            NMHDR change{preferences.GetTabCtrl().GetSafeHwnd(), CPreferenceDlg::IDC_TAB, TCN_SELCHANGE};
            SendMessage(GetWidgetHwnd(&preferences), WM_NOTIFY, CPreferenceDlg::IDC_TAB,
                        reinterpret_cast<LPARAM>(&change));
            EXPECT_TRUE(m_main->grab().save(
                QStringLiteral("%1/setup_preferences_%2_%3.png").arg(folder).arg(tab).arg(suffix)));
        }
        Switcher().SelectPage(kManagementPage);
        EXPECT_TRUE(m_main->grab().save(QStringLiteral("%1/setup_device_management_%2.png").arg(folder, suffix)));
        // Back to preferences, because the next language starts with the tab pictures and would
        // otherwise show the management page in them.
        Switcher().SelectPage(kPreferencesPage);
    });
}

} // namespace
