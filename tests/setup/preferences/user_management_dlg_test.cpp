// The user management view: the list per logged-in role, add, modify and delete with their rules
// and messages, the permits nobody may give or take for itself, and channel permits applied to a
// channel, its region or every channel.
#include "preferences/prefs_test_support.h"

#include "app/config_database.h"
#include "app/database_test_support.h"
#include "media/devices/channel.h"
#include "media/devices/device_manager.h"
#include "setup/preferences/user_management_dlg.h"
#include "support/thread_context_fixture.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <cmath>
#include <memory>

using dbtest::Db;
using dbtest::QueryInt;
using prefstest::BoxTexts;
using prefstest::LogIn;

namespace {

// Drives CUserManagementViewDlg with the real user manager and database. A test logs in a role,
// adds the accounts that the list must show, builds the view, and then mostly calls the view's
// handlers directly in the order a user would cause them: select, open the panel with OnAdd or
// OnModify, fill in, OnSave. Results are read from the list, the scripted message boxes, the
// CUserInfo objects and the stored rows. The logged-in user is shared state: it decides which
// accounts are listed and which permits may be given.
class UserManagementTest : public ThreadContextFixture {
protected:
    // The device manager is a singleton that outlives the test, so loaded devices would reach the
    // next one. This body runs before the members and the base fixture are destroyed.
    ~UserManagementTest() override { CDeviceManager::GetInstance().LogoutAllAndClear(); }

    CUserManager& Users() { return CUserManager::GetInstance(); }
    // Puts the super administrator in the current user's slot while adding, because AddUser
    // refuses permits the logged-in user lacks, and then restores the former user. So an
    // administrator's test can still get an account with more permits than that administrator has.
    // Every account made here has the password "old-pw"; a failed add is reported and returns
    // null.
    CUserInfo* Add(const QString& account, int role, int sysPermit) {
        CUserInfo* current = Users().GetCurrentUser();
        Users().CurrentUserSlot() = Users().GetSuperAdmin();
        UserRecord record;
        record.account = account;
        record.name = account + QStringLiteral(" name");
        record.role = role;
        record.sysPermit = sysPermit;
        CUserInfo* user = Users().AddUser(record, QStringLiteral("old-pw"));
        EXPECT_NE(nullptr, user) << GetLastErrorText().toStdString();
        Users().CurrentUserSlot() = current;
        return user;
    }
    // May be called again in one test: the former view is replaced, and the new one lists what the
    // user logged in at that moment may see.
    void Build() {
        m_view = std::make_unique<CUserManagementViewDlg>();
        m_view->Create(&m_owner);
        m_view->setGeometry(0, 0, 900, 560);
    }
    std::vector<QString> Accounts() {
        std::vector<QString> accounts;
        for (int row = 0; row < m_view->m_list.GetItemCount(); ++row)
            accounts.push_back(m_view->m_list.GetItemText(row, 1));
        return accounts;
    }
    // Calls the selection handler itself, so the buttons and the selected user are up to date when
    // it returns. An account that is not listed leaves nothing selected and fails the assertion,
    // but that leaves only this helper.
    void Select(const QString& account) {
        m_view->m_list.clearSelection();
        for (int row = 0; row < m_view->m_list.GetItemCount(); ++row)
            if (m_view->m_list.GetItemText(row, 1) == account)
                m_view->m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        m_view->OnUserSelChange();
        ASSERT_NE(nullptr, m_view->GetSelectedUser()) << account.toStdString();
    }
    // Looks the role up by its value and not by its caption, so it works in either language.
    void ChooseRole(int role) {
        m_view->m_comboRole.setCurrentIndex(m_view->m_comboRole.findData(role));
        m_view->OnRoleChange();
    }
    void Fill(const char* account, const char* password, const char* name) {
        m_view->m_editAccount.setText(QString::fromUtf8(account));
        m_view->m_editPassword.setText(QString::fromUtf8(password));
        m_view->m_editName.setText(QString::fromUtf8(name));
    }
    // Reads the database and not the CUserInfo, so a test can tell what was stored from what is
    // held in memory.
    int StoredSysPermit(const char* account) {
        return QueryInt(QStringLiteral("SELECT sys_permit FROM [user] WHERE user_account = ?"), {account});
    }

    prefstest::ShippedAppearance m_appearance;
    QWidget m_owner;
    std::unique_ptr<CUserManagementViewDlg> m_view;
};

// Every role's name fits the role column, in either language; the pictures show the list and the
// permission pages of a super administrator (both disabled) and of an administrator.
TEST_F(UserManagementTest, TheRoleColumnShowsEveryRoleWhole) {
    // LogIn ignores the permit argument for this role, so -1 only stands for a user without
    // limits.
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Add("admin1", USER_ROLE_ADMIN, 0);
    Add("operator1", USER_ROLE_OPERATOR, 0);
    Build();
    m_owner.resize(900, 560);
    m_owner.show();
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    ForEachPictureLanguage([&](const QString& language) {
        // The role names are texts put into the rows, so the list is filled again after each
        // language change.
        m_view->FillUserList();
        ASSERT_GE(m_view->m_list.GetItemCount(), 3);
        // Checks the names themselves first, so the result does not depend on which roles have a
        // row; the loop after it checks what the rows really show.
        for (const char* key : {"ID_string_userinfo_super_admin", "ID_string_userinfo_admin",
                                "ID_string_userinfo_operator"})
            EXPECT_TRUE(prefstest::ColumnHoldsText(m_view->m_list, 2, AppText(key)));
        for (int row = 0; row < m_view->m_list.GetItemCount(); ++row)
            EXPECT_TRUE(prefstest::ColumnHoldsText(m_view->m_list, 2, m_view->m_list.GetItemText(row, 2)));
        if (folder.isEmpty())
            return;
        for (const char* account : {"root", "admin1"}) {
            Select(account);
            m_view->OnModify();
            m_view->m_tab.show();
            EXPECT_TRUE(m_view->grab().save(
                QStringLiteral("%1/user_management_%2_%3.png").arg(folder, account, language)));
            // Closes the panel so that the next account, or the next language, starts from the
            // plain list.
            m_view->OnCancelEdit();
        }
    });
}

// The permission tabs' captions stand out from the tabs behind them, disabled ones too (a super
// administrator's pages are both disabled).
TEST_F(UserManagementTest, ThePermissionTabsCanBeReadEnabledOrNot) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Build();
    Select("root");
    m_view->OnModify();
    // Makes sure that this is the disabled case; otherwise the test would not cover what it is
    // for.
    ASSERT_FALSE(m_view->m_sysPage.isEnabled());
    const QPalette& tabs = m_view->m_tab.tabBar()->palette();
    // Reads the tab bar's palette and not pixels, so both groups can be checked although only one
    // is on screen.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
        SCOPED_TRACE(group);
        const QColor text = tabs.color(group, QPalette::WindowText);
        // The ratio runs from 1 for equal colours to 21 for black on white. The caption must reach
        // 3 against the tab's own face and against the window behind it.
        EXPECT_GE(prefstest::Contrast(text, tabs.color(group, QPalette::Button)), 3.0);
        EXPECT_GE(prefstest::Contrast(text, tabs.color(group, QPalette::Window)), 3.0);
    }
}

// An operator's system permission boxes are disabled and look it: their captions are drawn with
// less contrast against the page than the same boxes enabled, in either language.
TEST_F(UserManagementTest, AnOperatorsSystemBoxesLookDisabled) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Add("operator1", USER_ROLE_OPERATOR, 0);
    Build();
    m_owner.resize(900, 560);
    m_owner.show();
    // The strongest contrast of the caption against the box's background (its right end, past the
    // caption), the check mark left out.
    const auto captionContrast = [](QWidget* box) {
        const QImage image = box->grab().toImage();
        const QColor background = image.pixelColor(image.width() - 1, image.height() / 2);
        // 1.0 is the lowest possible ratio, so a box without a visible caption gives 1.0. The
        // maximum is taken because smoothed letter edges are paler than the middle of a stroke.
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 4; x < image.width(); ++x)
                best = std::max(best, prefstest::Contrast(image.pixelColor(x, y), background));
        return best;
    };
    ForEachPictureLanguage([&](const QString& language) {
        Select("operator1");
        m_view->OnModify();
        m_view->m_tab.show();
        m_view->m_tab.setCurrentWidget(&m_view->m_sysPage);
        // Lets pending events run, so the page change has taken effect before the pictures are
        // taken.
        QCoreApplication::processEvents();
        ASSERT_FALSE(m_view->m_sysPage.isEnabled());
        // The disabled values are measured first and kept by index, to be compared with the very
        // same boxes once enabled.
        std::vector<double> disabled;
        for (QCheckBox* box : m_view->m_sysPage.m_boxes)
            disabled.push_back(captionContrast(box));
        if (const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR"); !folder.isEmpty())
            EXPECT_TRUE(m_view->grab().save(QStringLiteral("%1/user_management_operator_%2.png").arg(folder, language)));
        // Enables the page past the view's own rule, only to measure it; the next OnModify has to
        // disable it again, which the assertion above checks in the second language.
        m_view->m_sysPage.setEnabled(true);
        for (size_t i = 0; i < m_view->m_sysPage.m_boxes.size(); ++i) {
            QCheckBox* box = m_view->m_sysPage.m_boxes[i];
            const double enabled = captionContrast(box);
            // A clear gap is asked for, not just any difference: a disabled caption at 3.0 needs
            // more than 3.9 when enabled.
            EXPECT_LT(disabled[i] * 1.3, enabled) << box->text().toStdString();
            // Still readable.
            EXPECT_GE(disabled[i], 2.0) << box->text().toStdString();
        }
        m_view->OnCancelEdit();
    });
}

TEST_F(UserManagementTest, AdministratorsDoNotSeeTheSuperAdministrator) {
    // LogIn also registers "root", so the super administrator exists and its absence from the list
    // is due to the view.
    CUserInfo* admin = LogIn(USER_ROLE_ADMIN, SYS_PERMIT_USER_MANAGE, QStringLiteral("admin"));
    Add("op", USER_ROLE_OPERATOR, 0);
    Build();
    EXPECT_EQ((std::vector<QString>{"admin", "op"}), Accounts());
    EXPECT_EQ(QStringLiteral("1"), m_view->m_list.GetItemText(0, 0));
    EXPECT_EQ(AppText("ID_string_userinfo_operator"), m_view->m_list.GetItemText(1, 2));

    // Only the slot changes, so the view is built again to list the accounts for the new user.
    Users().CurrentUserSlot() = Users().GetSuperAdmin();
    Build();
    EXPECT_EQ((std::vector<QString>{"root", "admin", "op"}), Accounts());
    // Neither the super administrator nor oneself can be deleted.
    struct Case {
        const char* account;
        bool deletable;
    } cases[] = {{"root", false}, {"admin", true}, {"op", true}};
    // Here "root" is both the super administrator and the logged-in user. It can still be
    // modified, but not deleted.
    for (const Case& c : cases) {
        Select(c.account);
        EXPECT_TRUE(m_view->m_btnModify.isEnabled()) << c.account;
        EXPECT_EQ(c.deletable, m_view->m_btnDelete.isEnabled()) << c.account;
    }
    Users().CurrentUserSlot() = admin;
    Build();
    Select("admin");
    // The same account could be deleted by the super administrator above; now it is the logged-in
    // user itself.
    EXPECT_FALSE(m_view->m_btnDelete.isEnabled());
}

TEST_F(UserManagementTest, AddNeedsEveryFieldAndAnAdministratorGetsDeviceAndLocalConfiguration) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Build();
    EXPECT_FALSE(m_view->m_tab.isVisibleTo(m_view.get())) << "with the panel only";
    m_view->OnAdd();
    EXPECT_TRUE(m_view->m_tab.isVisibleTo(m_view.get()));
    EXPECT_EQ(AppText("ID_string_userinfo_add"), m_view->m_btnSave.text());
    {
        // Each missing field, one at a time, keeps the panel open with one message.
        struct Case {
            const char *account, *password, *name;
            bool chooseRole;
        } cases[] = {{"", "pw", "New", true},
                     {"new", "", "New", true},
                     {"new", "pw", "", true},
                     {"new", "pw", "New", false}};
        for (const Case& c : cases) {
            // Opens a fresh form each time. The fourth row depends on it: a role left over from
            // the third would make the record complete and the save succeed.
            m_view->OnAdd();
            Fill(c.account, c.password, c.name);
            if (c.chooseRole)
                ChooseRole(USER_ROLE_ADMIN);
            ScriptedMessageBoxes boxes;
            EXPECT_FALSE(m_view->OnSave());
            EXPECT_EQ(std::vector<QString>{AppText("ID_string_userinfo_info_loss")}, BoxTexts(boxes));
            EXPECT_TRUE(m_view->IsInfoPanelShown());
        }
    }
    m_view->OnAdd();
    // Every box is cleared before the role is chosen, so the two permits found in the database
    // below can only come from the choice of the administrator role.
    m_view->m_sysPage.CheckAll(false);
    Fill("new", "pw", "New");
    ChooseRole(USER_ROLE_ADMIN);
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_view->OnSave());
    EXPECT_EQ(std::vector<QString>{AppText("ID_string_userinfo_add_success")}, BoxTexts(boxes));
    // Read from the database: exactly these two bits, although the test ticked no box.
    EXPECT_EQ(SYS_PERMIT_DEVICE_CONFIG | SYS_PERMIT_LOCAL_CONFIG, StoredSysPermit("new"));
    EXPECT_FALSE(m_view->IsInfoPanelShown());
    EXPECT_EQ((std::vector<QString>{"root", "new"}), Accounts());
}

TEST_F(UserManagementTest, ModifyKeepsThePasswordWhenEmptyAndTheStoredSex) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    CUserInfo* clerk = Add("clerk", USER_ROLE_OPERATOR, 0);
    ASSERT_NE(nullptr, clerk);
    // The sex is stored through a record, beside the view, so that a save that resets it would be
    // noticed.
    UserRecord female = clerk->ToRecord();
    female.sex = 1;
    // The empty password means that the stored one is kept, here as well as in the view's save
    // below.
    ASSERT_TRUE(CUserInfo::StoreInto(female, QString(), clerk));
    Build();
    Select("clerk");
    m_view->OnModify();
    EXPECT_TRUE(m_view->m_editPassword.text().isEmpty()) << "a stored password is never shown";
    EXPECT_EQ(QStringLiteral("clerk name"), m_view->m_editName.text());
    m_view->m_editName.setText(QStringLiteral("Clerk Two"));
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_view->OnSave());
    EXPECT_EQ(std::vector<QString>{AppText("ID_string_userinfo_update_success")}, BoxTexts(boxes));
    // The save updates the existing object, so the pointer taken before it remains usable.
    EXPECT_EQ(QStringLiteral("Clerk Two"), clerk->m_name);
    EXPECT_EQ(1, QueryInt(QStringLiteral("SELECT sex FROM [user] WHERE user_account = 'clerk'")));
    CUserInfo* found = nullptr;
    // Logging in with the first password shows that neither save with an empty password replaced
    // it.
    EXPECT_EQ(CUserManager::LOGIN_OK,
              Users().Login(QStringLiteral("clerk"), QStringLiteral("old-pw"), found));
}

TEST_F(UserManagementTest, SaveStillWorksAfterALanguageChange) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Add("clerk", USER_ROLE_OPERATOR, 0);
    Build();
    Select("clerk");
    m_view->OnModify();
    m_view->m_editName.setText(QStringLiteral("Renamed"));
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // The switch comes between opening the panel and saving. The button's caption changes under
    // the open panel, so the save must not depend on the caption to tell modify from add.
    ASSERT_TRUE(manager.SetLanguage(manager.GetCurrentLanguage() == 0 ? 1 : 0));
    EXPECT_EQ(AppText("ID_string_userinfo_modify"), m_view->m_btnSave.text());
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_view->OnSave());
    // The message is the one for an update; treated as an add, the save would not report this.
    EXPECT_EQ(std::vector<QString>{AppText("ID_string_userinfo_update_success")}, BoxTexts(boxes));
    EXPECT_EQ(QStringLiteral("Renamed"), Users().FindUser(QStringLiteral("clerk"))->m_name);
}

TEST_F(UserManagementTest, AnAdministratorNeitherRaisesItsOwnPermitsNorGrantsOnesItLacks) {
    const int held = SYS_PERMIT_USER_MANAGE | SYS_PERMIT_LOCAL_CONFIG | SYS_PERMIT_DEVICE_CONFIG;
    CUserInfo* admin = LogIn(USER_ROLE_ADMIN, held, QStringLiteral("admin"));
    // Checks the starting point in the database, so that the same value after the save means
    // something.
    ASSERT_EQ(held, StoredSysPermit("admin"));
    Build();

    // Its own record: role and permits read-only; a save keeps the stored permits.
    Select("admin");
    m_view->OnModify();
    EXPECT_FALSE(m_view->m_comboRole.isEnabled());
    EXPECT_FALSE(m_view->m_sysPage.isEnabled());
    // Code can tick boxes on a disabled page, so this stands for a form that asks for everything.
    // The save must leave the page's boxes out of account for one's own record.
    m_view->m_sysPage.CheckAll(true);
    {
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(m_view->OnSave());
    }
    EXPECT_EQ(held, admin->m_sysPermit);
    // Both places are checked: the object in memory and the stored row could otherwise differ.
    EXPECT_EQ(held, StoredSysPermit("admin"));

    // A new administrator: the boxes of permits the admin lacks cannot be ticked, and a record that
    // asks for them anyway is refused by the user manager.
    m_view->OnAdd();
    // Log query is not among the held permits, so its box is disabled; local configuration is, so
    // its box can be used.
    EXPECT_FALSE(m_view->m_sysPage.GetBox(1206)->isEnabled()) << "log query";
    EXPECT_TRUE(m_view->m_sysPage.GetBox(1175)->isEnabled()) << "local configuration";
    Fill("helper", "pw", "Helper");
    ChooseRole(USER_ROLE_ADMIN);
    // Qt blocks only the user's input on a disabled box, so setChecked still ticks it and the
    // unwanted permit reaches the save.
    m_view->m_sysPage.GetBox(1206)->setChecked(true);
    {
        ScriptedMessageBoxes boxes;
        EXPECT_FALSE(m_view->OnSave());
        ASSERT_EQ(1u, boxes.Boxes().size());
        // The box joins the heading for a failed add and the user manager's reason with a line
        // break.
        EXPECT_EQ(AppText("ID_string_userinfo_add_failed") + "\r\n" + AppText("ID_string_no_permit"),
                  boxes.Boxes()[0].text);
    }
    EXPECT_EQ(nullptr, Users().FindUser(QStringLiteral("helper")));

    // The user manager's own rule, whatever a dialog does.
    UserRecord raised = admin->ToRecord();
    // -1 sets every bit, so the record asks for permits the administrator lacks, and for itself.
    raised.sysPermit = -1;
    EXPECT_FALSE(CUserInfo::StoreInto(raised, QString(), admin));
    // Added in the super administrator's name, so this account gets log query, which the
    // administrator does not hold. Add then puts the administrator back as the logged-in user for
    // the calls below.
    CUserInfo* other = Add("other", USER_ROLE_ADMIN, SYS_PERMIT_LOG_QUERY | SYS_PERMIT_LOCAL_CONFIG);
    UserRecord kept = other->ToRecord();
    kept.name = QStringLiteral("kept bits it could not give");
    // Passes although the record contains log query: the bit was there before, so nothing is newly
    // granted.
    EXPECT_TRUE(CUserInfo::StoreInto(kept, QString(), other)) << GetLastErrorText().toStdString();
    // Map management is new to this account and not held by the administrator, so this one added
    // bit makes the whole store fail.
    kept.sysPermit |= SYS_PERMIT_MAP_MANAGE;
    EXPECT_FALSE(CUserInfo::StoreInto(kept, QString(), other));
    EXPECT_EQ(AppText("ID_string_no_permit"), GetLastErrorText());
}

TEST_F(UserManagementTest, ChannelPermitsGoToOneChannelOrToEveryChannel) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    // Two cameras and a four-channel recorder in one region.
    RegionRecord site;
    site.name = QStringLiteral("Site");
    // Inserted before the devices, because each channel below takes its regionId from this record.
    ASSERT_TRUE(Db().InsertRegion(site)) << GetLastErrorText().toStdString();
    CDeviceManager& manager = CDeviceManager::GetInstance();
    // Runs on across the devices, so no two channels share a place in the region: Door 0, Yard 1,
    // Recorder 2 to 5.
    int order = 0;
    struct Stored {
        const char* name;
        const char* model;
        int type;
        int channels;
    } stored[] = {{"Door", "IPC", kDeviceIPCamera, 1},
                  {"Yard", "IPC", kDeviceIPCamera, 1},
                  {"Recorder", "NVR", kDeviceNVR, 4}};
    for (const Stored& d : stored) {
        DeviceInfoRecord info;
        // The model's defaults come first; the fields set after them replace the default values.
        ASSERT_TRUE(manager.GetModelDefaults(QString::fromLatin1(d.model), info)) << d.model;
        info.model = QString::fromLatin1(d.model);
        info.deviceType = d.type;
        info.name = QString::fromLatin1(d.name);
        info.address = QStringLiteral("127.0.0.1");
        info.channelCount = d.channels;
        // Builds the channel list from the info, so channelCount must be set by now. The three
        // devices give 1 + 1 + 4 = 6 channels, the number expected at the end.
        DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
        manager.ApplyChannelDefaults(record, nullptr);
        for (ChannelInfoRecord& channel : record.channels) {
            // channelNo counts from 0 and the name from 1, so channel 0 of "Recorder" is called
            // "Recorder 1".
            channel.name = QStringLiteral("%1 %2").arg(d.name).arg(channel.channelNo + 1);
            channel.regionId = site.regionId;
            channel.orderInRegion = order++;
        }
        ASSERT_TRUE(Db().InsertDevice(record)) << GetLastErrorText().toStdString();
    }
    // The rows were written straight to the database, so the manager has to load them before the
    // view can show a tree of them.
    ASSERT_TRUE(manager.LoadAll()) << GetLastErrorText().toStdString();
    CUserInfo* op = Add("op", USER_ROLE_OPERATOR, 0);
    Build();
    Select("op");
    m_view->OnModify();
    CUserTabDeviceDlg& page = m_view->m_devicePage;
    ASSERT_TRUE(page.isEnabled());
    // OnModify hands the selected user to the page; the permits below are written for this user.
    ASSERT_EQ(op, page.GetUser());

    // The first channel item of the tree.
    HTREEITEM item = 0;
    // Walks the top-level items until one has a child, so an empty region before "Site" is passed
    // over. Item handle 0 means none, both for the end of the walk and for a region without
    // children.
    for (HTREEITEM region = page.m_tree.GetRootItem(); region != 0 && item == 0;
         region = page.m_tree.GetNextSiblingItem(region))
        item = page.m_tree.GetChildItem(region);
    ASSERT_NE(0u, item);
    page.m_tree.SelectItem(item);
    // Called directly, so the page has taken over the channel before boxes are ticked.
    page.OnTreeSelChanged();
    ASSERT_TRUE(page.m_btnApply.isVisibleTo(&page));
    page.GetBox(1007)->setChecked(true); // live view
    page.GetBox(1194)->setChecked(true); // PTZ
    {
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(page.OnApplyPermit());
        EXPECT_EQ(std::vector<QString>{AppText("ID_string_userinfo_set_permit_success")}, BoxTexts(boxes));
    }
    const QString count =
        QStringLiteral("SELECT COUNT(*) FROM Channel_Permit WHERE User_ID = ? AND Operate_Permit = ?");
    // One row only: the two ticks give 0x05 for the selected channel, and the other five channels
    // get none.
    EXPECT_EQ(1, QueryInt(count, {op->m_userId, 0x05}));

    page.GetBox(CUserTabDeviceDlg::IDC_TO_ALL)->setChecked(true);
    // The two earlier ticks still count, so playback adds 0x02 to 0x05 and gives 0x07.
    page.GetBox(1008)->setChecked(true); // playback
    {
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(page.OnApplyPermit());
        EXPECT_EQ(std::vector<QString>{AppText("ID_string_userinfo_set_permit_success")}, BoxTexts(boxes));
    }
    // All six channels now have the new value, the first one included, whose row held 0x05 before.
    EXPECT_EQ(6, QueryInt(count, {op->m_userId, 0x07}));
    // Counted without the permit value: a second row for the first channel, or its old one left
    // behind, would make seven.
    EXPECT_EQ(
        6, QueryInt(QStringLiteral("SELECT COUNT(*) FROM Channel_Permit WHERE User_ID = ?"), {op->m_userId}));

    // Closing the panel drops the user, so a deleted user is never written through the page.
    m_view->OnCancelEdit();
    EXPECT_EQ(nullptr, page.GetUser());
}

TEST_F(UserManagementTest, DeleteAsksFirstAndReports) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Add("gone", USER_ROLE_OPERATOR, 0);
    Build();
    Select("gone");
    {
        // The list gives the answers for the boxes in turn; here the question is answered with
        // Cancel.
        ScriptedMessageBoxes boxes({IDCANCEL});
        m_view->OnDelete();
        ASSERT_EQ(1u, boxes.Boxes().size());
        // The flags also carry the icon and other bits, so only the part for the button set is
        // compared.
        EXPECT_EQ(MB_OKCANCEL, boxes.Boxes()[0].flags & MB_TYPEMASK);
    }
    // After Cancel the account must still exist, otherwise the second half would have nothing to
    // delete.
    ASSERT_NE(nullptr, Users().FindUser(QStringLiteral("gone")));
    Select("gone");
    ScriptedMessageBoxes boxes({IDOK});
    m_view->OnDelete();
    // The order matters: the question comes before the deletion and the report after it.
    EXPECT_EQ((std::vector<QString>{AppText("ID_string_userinfo_del_confirm"),
                                    AppText("ID_string_userinfo_del_success")}),
              BoxTexts(boxes));
    EXPECT_EQ(nullptr, Users().FindUser(QStringLiteral("gone")));
    EXPECT_EQ((std::vector<QString>{"root"}), Accounts());
}

// One click on a row, as a user's pointer makes it (no movement after it), selects the user for
// Modify and Delete; the buttons follow each click at once.
TEST_F(UserManagementTest, OneClickOnARowIsEnoughForModifyAndDelete) {
    LogIn(USER_ROLE_SUPER_ADMIN, -1);
    Add("clerk", USER_ROLE_OPERATOR, 0);
    Build();
    m_owner.resize(900, 560);
    m_owner.show();
    // The clicks go through the shown window, so it must be on screen before the first one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_owner));
    const auto click = [this](const QString& account) {
        for (int row = 0; row < m_view->m_list.GetItemCount(); ++row) {
            if (m_view->m_list.GetItemText(row, 1) != account)
                continue;
            const QRect rect = m_view->m_list.visualItemRect(m_view->m_list.topLevelItem(row));
            // Sent to the viewport, which is the part of an item view that takes the mouse and
            // whose coordinates visualItemRect uses.
            QTest::mouseClick(m_view->m_list.viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
        // Reached only when no row matched. It marks the test as failed but does not end it.
        ADD_FAILURE() << "no row " << account.toStdString();
    };
    // Nothing is selected at first, so the enabled button after the click is the click's own
    // effect.
    ASSERT_FALSE(m_view->m_btnModify.isEnabled());
    click("clerk");
    EXPECT_TRUE(m_view->m_btnModify.isEnabled());
    EXPECT_TRUE(m_view->m_btnDelete.isEnabled());
    // The logged-in super administrator may be modified but not deleted.
    click("root");
    EXPECT_TRUE(m_view->m_btnModify.isEnabled());
    EXPECT_FALSE(m_view->m_btnDelete.isEnabled());
    // Back from a row that cannot be deleted, to show that the button is enabled again as well as
    // disabled.
    click("clerk");
    EXPECT_TRUE(m_view->m_btnDelete.isEnabled());
    QTest::mouseClick(&m_view->m_btnModify, Qt::LeftButton);
    // The form holds the account of the last clicked row, so the click on Modify used the current
    // selection and not an earlier one.
    EXPECT_EQ(QStringLiteral("clerk"), m_view->m_editAccount.text());
}

} // namespace
