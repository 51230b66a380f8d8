// The device users page against a simulated camera: which accounts may be changed or deleted from
// which group, the group choices, the device's refusals, the account limit, passwords that never come
// from the camera, and names or passwords too long for their fields in the code page.
#include "app/appearance_test_support.h"
#include "media/corvia_device_fixture.h"

#include "app/last_error.h"
#include "platform/win/codepage.h"
#include "platform/win/message_box.h"
#include "setup/ipc/ipc_user_manage_dlg.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Checks the users page from three sides: the group choices as a plain function, the page's
// handlers against a simulated camera, and the account dialog on its own. LoadAs logs in with a
// chosen account and loads the page, whose buttons and choices then follow that account's group,
// where 0 is the highest and 2 the lowest. The page's handlers are called directly, and a test
// replaces m_runEditDialog to fill in the edit model in place of a modal dialog. Results are read
// from the list, the message boxes and the simulator's own accounts. Groups reduces choices to
// their numbers in order, so they compare with a plain vector.
std::vector<int> Groups(const std::vector<DeviceUserGroupChoice>& choices) {
    std::vector<int> groups;
    for (const DeviceUserGroupChoice& c : choices)
        groups.push_back(c.group);
    return groups;
}

// Without sameGroup only the groups below the own one are offered, so own group 0 gives 1 and 2,
// and group 2 gives nothing. With sameGroup the own group comes first.
TEST(DeviceUserGroupChoices, FollowTheOwnGroup) {
    LoadShippedAppearance();
    struct Case {
        int own;
        bool sameGroup;
        std::vector<int> groups;
    } cases[] = {
        {0, false, {1, 2}},   {1, false, {2}},   {2, false, {}},
        {0, true, {0, 1, 2}}, {1, true, {1, 2}}, {2, true, {2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Groups(CIPCUserManageDlg::GroupChoices(c.own, c.sameGroup)), c.groups)
            << c.own << " " << c.sameGroup;
    // Checks the text as well as the number: the only group below an administrator is that of the
    // general users.
    EXPECT_EQ(CIPCUserManageDlg::GroupChoices(1, false).at(0).text, AppText("ID_string_general_user"));
}

// Owns the page and guards the global code page, which one of the tests changes.
class IPCUserManageDlgTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        LoadShippedAppearance();
        m_page = std::make_unique<CIPCUserManageDlg>();
        m_page->Create(nullptr);
        m_page->Show();
    }
    // The code page is put back even when a test ended early on an ASSERT. The page is destroyed
    // before the base class takes down the device it was loaded for.
    void TearDown() override {
        g_codePage = m_codePage;
        m_page->DestroyWindow();
        m_page.reset();
        CorviaDeviceFixture::TearDown();
    }
    // A camera with a super user, an administrator and a general user; logged in as account.
    devsim::CSimDevice* LoadAs(const char* account, const char* password, int extraGeneralUsers = 0) {
        // One account for each group, listed from group 0 to group 2; tests rely on this order for
        // their row numbers.
        devsim::DevSimDeviceConfig config = SimConfig();
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights},
                           {"boss", "b055", 1, devsim::kAllRights},
                           {"viewer", "look", 2, devsim::kRightLive}};
        // The extra accounts are named guest0, guest1 and so on, all in the lowest group, and
        // serve only to fill the list.
        for (int i = 0; i < extraGeneralUsers; ++i)
            config.accounts.push_back({"guest" + std::to_string(i), "g", 2, devsim::kRightLive});
        devsim::CSimDevice* sim = StartSimDevice(config);
        CCorvia20Device* device = MakeDevice(*sim, password);
        // MakeDevice logs in as admin; the page's rights follow the account it is given here.
        DeviceInfoRecord info = device->GetInfo();
        info.account = QString::fromLatin1(account);
        device->UpdateInfo(info);
        EXPECT_TRUE(device->Login());
        // The page is loaded only once the device is online, as loading reads the accounts from
        // the camera.
        EXPECT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
        m_page->LoadFor(device, 0, 0);
        return sim;
    }
    // Compares the account column exactly, including letter case, so viewer and Viewer are
    // different rows. Gives -1 when the name is not listed.
    int RowOf(const QString& name) {
        for (int r = 0; r < List().GetItemCount(); ++r)
            if (List().GetItemText(r, 1) == name)
                return r;
        return -1;
    }
    // Expects a name that is in the list. The buttons are updated explicitly so that Enabled
    // reflects the new selection right away.
    void Select(const QString& name) {
        List().SetItemState(RowOf(name), LVIS_SELECTED, LVIS_SELECTED);
        m_page->UpdateUserButtons();
    }
    bool Enabled(int id) { return GetDlgItem(m_page.get(), id)->isEnabled(); }
    CListCtrlEx& List() { return m_page->GetList(); }
    // Reads the simulator's side, which shows what actually reached the device and not what the
    // page believes. A missing account gives a text of its own, so it cannot pass for one with an
    // empty password.
    std::string DevicePassword(devsim::CSimDevice* sim, const std::string& name) {
        for (const devsim::DevSimAccount& a : sim->Accounts())
            if (a.name == name)
                return a.password;
        return "(none)";
    }

    std::unique_ptr<CIPCUserManageDlg> m_page;
    // Taken when the fixture is constructed, before a test body can change the global.
    UINT m_codePage = g_codePage;
};

// The account list's headings follow each switch of the language, both ways.
TEST_F(IPCUserManageDlgTest, HeadingsFollowEveryLanguageSwitch) {
    // In column order, because the loop below pairs each key with the heading of the same index.
    const char* const keys[] = {"ID_string_userinfo_seq", "ID_string_user_account", "ID_string_user_group"};
    ExpectTextsFollowEveryLanguageSwitch(
        [] {
            auto page = std::make_unique<CIPCUserManageDlg>();
            page->Create(nullptr);
            return page;
        },
        [&](CIPCUserManageDlg& page) {
            EXPECT_EQ(page.GetList().GetColumnCount(), int(std::size(keys)));
            KeyedTexts shown;
            for (int i = 0; i < int(std::size(keys)); ++i)
                shown.emplace_back(keys[i], page.GetList().GetColumnHeading(i));
            return shown;
        });
}

// The listed accounts' groups follow each switch of the language, both ways.
TEST_F(IPCUserManageDlgTest, GroupCellsFollowEveryLanguageSwitch) {
    ScriptedMessageBoxes boxes;
    LoadAs("admin", "s3cret");
    // The order of the accounts in LoadAs, which is also the expected row order; each has a
    // different group, so all three group texts are covered.
    const std::pair<const char*, const char*> accounts[] = {
        {"admin", "ID_string_super_user"}, {"boss", "ID_string_admin"}, {"viewer", "ID_string_general_user"}};
    ExpectTextsFollowEveryLanguageSwitch(
        [this] {
            // A page of its own, loaded from the device that LoadAs has already logged in, because
            // the group cells exist only after a load.
            auto page = std::make_unique<CIPCUserManageDlg>();
            page->Create(nullptr);
            page->Show();
            page->LoadFor(m_device.get(), 0, 0);
            return page;
        },
        [&](CIPCUserManageDlg& page) {
            EXPECT_EQ(page.GetList().GetItemCount(), int(std::size(accounts)));
            KeyedTexts shown;
            for (int row = 0; row < std::min(page.GetList().GetItemCount(), int(std::size(accounts)));
                 ++row) {
                EXPECT_EQ(page.GetList().GetItemText(row, 1), accounts[row].first);
                shown.emplace_back(accounts[row].second, page.GetList().GetItemText(row, 2));
            }
            return shown;
        });
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(IPCUserManageDlgTest, AnAdministratorChangesOnlyLowerGroupsAndItsOwnPassword) {
    ScriptedMessageBoxes boxes;
    devsim::CSimDevice* sim = LoadAs("boss", "b055");
    ASSERT_EQ(m_page->GetOwnGroup(), 1);
    ASSERT_EQ(List().GetItemCount(), 3);
    // The first column counts from 1, so row 2 shows 3.
    EXPECT_EQ(List().GetItemText(2, 0), "3");
    EXPECT_EQ(List().GetItemText(0, 2), AppText("ID_string_super_user"));
    // From group 1, the super user above is untouchable, the own account may be changed but not
    // deleted, and the general user below may be both changed and deleted.
    struct Case {
        const char* name;
        bool modify, remove;
    } cases[] = {{"admin", false, false}, {"boss", true, false}, {"viewer", true, true}};
    for (const Case& c : cases) {
        Select(c.name);
        EXPECT_EQ(Enabled(CIPCUserManageDlg::IDC_BTN_MODIFY), c.modify) << c.name;
        EXPECT_EQ(Enabled(CIPCUserManageDlg::IDC_BTN_DELETE), c.remove) << c.name;
    }
    // The own account: password only, the group fixed; an empty password keeps the current one.
    std::vector<int> offered;
    // Starts as true so that the check for false fails if the edit dialog is never run.
    bool groupEnabled = true;
    m_page->m_runEditDialog = [&](DeviceUserEditModel& model) {
        // The model hands over its choices as a pointer and a count; the two pointers in braces
        // copy that range into a vector.
        offered = Groups({model.choices, model.choices + model.choiceCount});
        groupEnabled = model.groupChoiceEnabled;
        EXPECT_TRUE(model.password.isEmpty());
        model.password.clear();
        return IDOK;
    };
    Select("boss");
    m_page->OnModifyUser();
    // The own group is among the choices so that it can be shown, though the choice itself is
    // disabled.
    EXPECT_EQ(offered, (std::vector<int>{1, 2}));
    EXPECT_FALSE(groupEnabled);
    // The dialog was confirmed with an empty password, so the device must still hold the old one.
    EXPECT_EQ(DevicePassword(sim, "boss"), "b055");
    // A lower group: the groups below the own one, and a new password.
    m_page->m_runEditDialog = [&](DeviceUserEditModel& model) {
        offered = Groups({model.choices, model.choices + model.choiceCount});
        groupEnabled = model.groupChoiceEnabled;
        model.password = "n3w";
        return IDOK;
    };
    Select("viewer");
    m_page->OnModifyUser();
    EXPECT_EQ(offered, (std::vector<int>{2}));
    EXPECT_TRUE(groupEnabled);
    EXPECT_EQ(DevicePassword(sim, "viewer"), "n3w");
    EXPECT_TRUE(boxes.Boxes().empty());
    // Nothing the page kept holds a password.
    for (const CORVIA_USER_RECORD& r : m_page->GetAccounts())
        EXPECT_EQ(std::string(r.password, sizeof r.password), std::string(sizeof r.password, '\0'));
}

TEST_F(IPCUserManageDlgTest, AddAndDeleteWithTheDevicesAnswers) {
    ScriptedMessageBoxes boxes;
    devsim::CSimDevice* sim = LoadAs("admin", "s3cret");
    ASSERT_EQ(m_page->GetOwnGroup(), 0);
    std::vector<int> offered;
    // Stays in place for both calls of OnAddUser below, so the refused attempt sends the same
    // account as the successful one.
    m_page->m_runEditDialog = [&](DeviceUserEditModel& model) {
        offered = Groups({model.choices, model.choices + model.choiceCount});
        // A name that differs from an existing one only in letter case is another account.
        EXPECT_EQ(model.duplicateCheck(QStringLiteral("VIEWER"), model.duplicateUser), 0);
        // The check gets the model's duplicateUser pointer passed back as its context, and a
        // result other than 0 means the name is taken.
        EXPECT_EQ(model.duplicateCheck(QStringLiteral("viewer"), model.duplicateUser), 1);
        model.account = "Viewer";
        model.password = "pw";
        model.group = 2;
        return IDOK;
    };
    m_page->OnAddUser();
    EXPECT_EQ(offered, (std::vector<int>{1, 2}));
    ASSERT_EQ(List().GetItemCount(), 4);
    EXPECT_EQ(List().GetItemText(3, 1), "Viewer");
    EXPECT_EQ(DevicePassword(sim, "Viewer"), "pw");

    // The device refuses: the list stays, the code is shown.
    sim->InjectResult(corvia::MsgType::UserChange, -1, CORVIA_ERR_NO_PERMISSION);
    m_page->OnAddUser();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_userinfo_add_failed")));
    EXPECT_TRUE(boxes.Boxes()[0].text.endsWith("CORVIA_AddUser return code: -214."));
    EXPECT_EQ(List().GetItemCount(), 4);
    // Lifts the refusal before the deletions below, which have to succeed.
    sim->ClearInjections();

    // Delete asks first (No is the default) and renumbers the rows.
    Select("viewer");
    m_page->OnDeleteUser(); // the scripted answer is the default: No
    EXPECT_EQ(List().GetItemCount(), 4);
    boxes.AddAnswer(IDYES);
    Select("viewer");
    m_page->OnDeleteUser();
    // With viewer gone, Viewer moves from row 3 to row 2 and its number from 4 to 3. RowOf finds
    // no viewer because it respects letter case.
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(RowOf("viewer"), -1);
    EXPECT_EQ(List().GetItemText(2, 0), "3");
    EXPECT_EQ(List().GetItemText(2, 1), "Viewer");
    Select("Viewer");
    EXPECT_TRUE(Enabled(CIPCUserManageDlg::IDC_BTN_DELETE));
}

TEST_F(IPCUserManageDlgTest, FifteenAccountsAreTheLimit) {
    ScriptedMessageBoxes boxes;
    // Three standard accounts and 12 guests make 15, exactly the limit.
    LoadAs("admin", "s3cret", 12);
    ASSERT_EQ(List().GetItemCount(), 15);
    // Remains false only if the limit is checked before the dialog opens, so the user never fills
    // in an account that cannot be added.
    bool asked = false;
    m_page->m_runEditDialog = [&](DeviceUserEditModel&) {
        asked = true;
        return IDCANCEL;
    };
    m_page->OnAddUser();
    EXPECT_FALSE(asked);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_userno_limit"));
}

TEST_F(IPCUserManageDlgTest, AGeneralUserSeesNoListAndMayNotAdd) {
    ScriptedMessageBoxes boxes;
    LoadAs("viewer", "look");
    EXPECT_EQ(m_page->GetOwnGroup(), 2);
    EXPECT_EQ(List().GetItemCount(), 0);
    // The refusal while loading is recorded as the last error without a message box; a box appears
    // only when the user tries to add.
    EXPECT_EQ(GetLastErrorText(), AppText("ID_string_dev_user_no_permit"));
    EXPECT_TRUE(boxes.Boxes().empty());
    for (int id : {CIPCUserManageDlg::IDC_BTN_ADD, CIPCUserManageDlg::IDC_BTN_MODIFY,
                   CIPCUserManageDlg::IDC_BTN_DELETE})
        EXPECT_FALSE(Enabled(id)) << id;
    // Calls the handler although its button is disabled, to show that it checks the right itself.
    m_page->OnAddUser();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_no_permit"));
}

TEST_F(IPCUserManageDlgTest, TheAccountDialogRefusesWhatDoesNotFitOrMatch) {
    LoadShippedAppearance();
    // Field lengths are measured in bytes of this code page, in which each Chinese character here
    // takes two. TearDown restores the previous value.
    g_codePage = 936;
    // Declared outside the loop because each model only points at these choices.
    const std::vector<DeviceUserGroupChoice> choices = CIPCUserManageDlg::GroupChoices(0, false);
    // Each refused row breaks one rule and expects exactly one message. The accepted row has a
    // two-character name, 4 bytes, which shows that Chinese names are fine as long as they fit.
    struct Case {
        QString account, password, confirm;
        const char* message; // null: accepted
    } cases[] = {
        {"  ", "pw", "pw", "ID_string_account_name_empty"},
        {QString::fromUtf16(u"\u7BA1\u7406\u5458\u8D26\u53F7\u4E00\u4E8C\u4E09"), "pw", "pw",
         "ID_string_account_name_too_long"}, // 8 characters, 16 bytes in code page 936
        {"viewer", "pw", "pw", "ID_string_account_reduplicate"},
        {"guard", "", "", "ID_string_password_empty"},
        {"guard", "abc", "abd", "ID_string_confirm_pwd_not_match"},
        {"guard", QString::fromUtf16(u"\u5BC6\u7801\u5BC6\u7801"),
         QString::fromUtf16(u"\u5BC6\u7801\u5BC6\u7801"),
         "ID_string_password_too_long"}, // 8 bytes for a field of 7
        {QString::fromUtf16(u"\u8B66\u536B"), "pw1", "pw1", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so the box count starts at zero.
        ScriptedMessageBoxes boxes;
        DeviceUserEditModel model;
        model.choices = choices.data();
        model.choiceCount = int(choices.size());
        // Stands in for the page's list, with viewer as the only name already taken.
        model.duplicateCheck = [](const QString& account, void*) { return account == "viewer" ? 1 : 0; };
        CDeviceUserInfoDlg dialog(&model);
        dialog.Create(nullptr);
        dialog.GetAccountEdit().setText(c.account);
        dialog.GetPasswordEdit().setText(c.password);
        dialog.GetConfirmEdit().setText(c.confirm);
        // Called directly, so the checks run without a modal loop.
        dialog.OnOK();
        if (c.message == nullptr) {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_EQ(model.account, c.account);
            EXPECT_EQ(model.group, 2);
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.message;
            EXPECT_EQ(boxes.Boxes()[0].text, AppText(c.message));
        }
        dialog.DestroyWindow();
    }
    // Modifying: the password edits start empty whatever the model holds.
    DeviceUserEditModel model;
    // Set up as for changing an existing account: not adding, and the name locked, which must make
    // its edit read-only.
    model.adding = 0;
    model.accountEditable = false;
    model.account = "viewer";
    model.password = "secret";
    CDeviceUserInfoDlg dialog(&model);
    dialog.Create(nullptr);
    EXPECT_TRUE(dialog.GetPasswordEdit().text().isEmpty());
    EXPECT_TRUE(dialog.GetConfirmEdit().text().isEmpty());
    EXPECT_TRUE(dialog.GetAccountEdit().isReadOnly());
    dialog.DestroyWindow();
}

} // namespace
