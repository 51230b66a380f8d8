// The first-run and login dialogs against the shipped language and skin libraries and a real user
// table in the test's own database.
#include "appearance_test_support.h"
#include "database_test_support.h"

#include "app/system_settings.h"
#include "app/user_manager.h"
#include "platform/win/message_box.h"
#include "shell/register_super_admin_dlg.h"
#include "shell/user_login_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using dbtest::Exec;
using dbtest::QueryInt;

namespace {

// Drives the registration and login dialogs without a modal loop: a test creates a dialog, fills
// its edits directly and mostly acts through Click(), then reads the outcome from the dialog's
// result and focus, the recorded message boxes, the user manager, the settings and, for
// registration, the user table. The user manager, settings and appearance manager are singletons
// that dialogs and tests share, so a change made through one is visible through the others. Users
// must be loaded before a super administrator can be registered, and tests of the login dialog
// that need an account call RegisterRootAndLogOut() first.
class LoginDialogsTest : public ::testing::Test {
protected:
    LoginDialogsTest() { LoadShippedAppearance(); }

    static CUserManager& Users() { return CUserManager::GetInstance(); }

    // Registers root / rootpw and logs out again, as a later start finds it.
    void RegisterRootAndLogOut() {
        // Registration depends on a successful load, even when the table is still empty.
        ASSERT_TRUE(Users().LoadUsers());
        ASSERT_TRUE(Users().RegisterSuperAdmin("root", "rootpw"));
        // Registering also logs the new account in. Emptying the slot lets later checks for a null
        // current user show that a refused login or a password change logged nobody in.
        Users().CurrentUserSlot() = nullptr;
    }

    // Finds the button by its control id, so a test needs no member for it. The lookup is asserted
    // because a mouse click needs a real widget, and an ASSERT macro requires this function to
    // return void.
    static void Click(QWidget* dialog, int id) {
        QWidget* button = GetDlgItem(dialog, id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Records the boxes the dialogs raise, so a click returns to the test without a user
    // answering. Tests compare the count before and after a click to tie a box to that click.
    ScriptedMessageBoxes m_boxes;
};

TEST_F(LoginDialogsTest, RegistrationRefusesIncompleteInputAndFocusesTheField) {
    ASSERT_TRUE(Users().LoadUsers());
    CRegisterSuperAdminDlg dialog;
    dialog.Create();
    // Each row breaks one rule. Blanks and tabs count as an empty account, while the password
    // comparison is exact: "pW" and "pw " both differ from "pw". The member pointer names the edit
    // that must get the focus, so one loop can check different fields.
    struct Case {
        const char* account;
        const char* password;
        const char* confirmation;
        const char* message;
        CEditEx* CRegisterSuperAdminDlg::*field;
    } const cases[] = {
        {"", "pw", "pw", "ID_string_account_name_empty", &CRegisterSuperAdminDlg::m_accountEdit},
        {"  \t ", "pw", "pw", "ID_string_account_name_empty", &CRegisterSuperAdminDlg::m_accountEdit},
        {"root", "", "", "ID_string_password_empty", &CRegisterSuperAdminDlg::m_passwordEdit},
        {"root", "pw", "pW", "ID_string_confirm_pwd_not_match", &CRegisterSuperAdminDlg::m_confirmEdit},
        {"root", "pw", "pw ", "ID_string_confirm_pwd_not_match", &CRegisterSuperAdminDlg::m_confirmEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialog.m_accountEdit->setText(c.account);
        dialog.m_passwordEdit->setText(c.password);
        dialog.m_confirmEdit->setText(c.confirmation);
        // One dialog serves all rows and the recorded boxes pile up. Exactly one more than before
        // means that the click reported a single problem and stopped there.
        const size_t before = m_boxes.Boxes().size();
        Click(&dialog, IDOK);
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1);
        EXPECT_EQ(m_boxes.Boxes().back().text, AppText(c.message));
        EXPECT_EQ(dialog.focusWidget(), dialog.*c.field);
        // Zero is the result a QDialog starts with, so neither IDOK nor IDCANCEL has ended it.
        EXPECT_EQ(dialog.result(), 0);
    }
    // Asks the table itself, since the manager's list alone would not show a row that was written
    // by mistake.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM [user]"), 0);
    EXPECT_EQ(Users().GetCurrentUser(), nullptr);
}

TEST_F(LoginDialogsTest, RegistrationCreatesTheLoggedInSuperAdministrator) {
    ASSERT_TRUE(Users().LoadUsers());
    CRegisterSuperAdminDlg dialog;
    dialog.Create();
    // The account is trimmed before it is stored: "  admin " becomes "admin" in the table, the
    // current user and the last user name.
    dialog.m_accountEdit->setText("  admin ");
    dialog.m_passwordEdit->setText("s3cret");
    dialog.m_confirmEdit->setText("s3cret");
    Click(&dialog, IDOK);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(dialog.result(), IDOK);
    // Role 0 is how the table marks the super administrator.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM [user] WHERE user_account = 'admin' AND role = 0"), 1);
    ASSERT_NE(Users().GetCurrentUser(), nullptr);
    EXPECT_EQ(Users().GetCurrentUser()->m_account, "admin");
    // Compares pointers: the logged-in user is the very object the manager holds as super
    // administrator, not a copy.
    EXPECT_EQ(Users().GetSuperAdmin(), Users().GetCurrentUser());
    EXPECT_EQ(CSystemSettings::GetInstance().m_lastUserName, "admin");
    // The new account logs in with its password.
    CUserInfo* user = nullptr;
    EXPECT_EQ(Users().Login("admin", "s3cret", user), CUserManager::LOGIN_OK);
}

TEST_F(LoginDialogsTest, RegistrationNeverRunsOverAUserTableThatFailedToRead) {
    // A stored user whose name cannot be read: the load fails and leaves the list empty.
    Exec("INSERT INTO [user] (user_account, role, [password], user_name, sex, sys_permit) "
         "VALUES ('old', 0, 'h', NULL, 0, -1)");
    // The precondition of this test. The empty list left by a failed load looks like a first run,
    // yet the table still holds an account.
    ASSERT_FALSE(Users().LoadUsers());
    CRegisterSuperAdminDlg dialog;
    dialog.Create();
    dialog.m_accountEdit->setText("intruder");
    dialog.m_passwordEdit->setText("pw");
    dialog.m_confirmEdit->setText("pw");
    Click(&dialog, IDOK);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    // Only the start of the text is fixed: the failure message and a line break. What follows is
    // left open.
    EXPECT_TRUE(m_boxes.Boxes()[0].text.startsWith(AppText("ID_string_reg_super_admin_failed") + "\r\n"));
    EXPECT_EQ(dialog.result(), 0);
    // The one row is the stored 'old' user, so nothing was added beside it.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM [user]"), 1);
    EXPECT_EQ(Users().GetCurrentUser(), nullptr);
    EXPECT_TRUE(CSystemSettings::GetInstance().m_lastUserName.isEmpty());
}

TEST_F(LoginDialogsTest, LoginPrefillsTheLastUserAndAnswersEachResult) {
    RegisterRootAndLogOut();
    // Set before the dialog exists, so that the account edit is already filled when the dialog is
    // created.
    CSystemSettings::GetInstance().SetLastUserName("root");
    CUserLoginDlg dialog;
    dialog.Create();
    EXPECT_EQ(dialog.m_accountEdit->text(), "root");
    // With the account filled in, the password is the next thing to type, so the focus starts
    // there.
    EXPECT_EQ(dialog.focusWidget(), dialog.m_passwordEdit);
    EXPECT_EQ(dialog.height(), dialog.m_normalHeight);

    // The second row gives a password that is right for root, so only the account can be refused.
    // The third differs from "rootpw" in case alone, which shows that passwords are
    // case-sensitive.
    struct Case {
        const char* account;
        const char* password;
        const char* message;
        CEditEx* CUserLoginDlg::*field;
    } const cases[] = {
        {"   ", "rootpw", "ID_string_account_name_empty", &CUserLoginDlg::m_accountEdit},
        {"nobody", "rootpw", "ID_string_user_nonexistent", &CUserLoginDlg::m_accountEdit},
        {"root", "rootPW", "ID_string_invalid_password", &CUserLoginDlg::m_passwordEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialog.m_accountEdit->setText(c.account);
        dialog.m_passwordEdit->setText(c.password);
        const size_t before = m_boxes.Boxes().size();
        Click(&dialog, IDOK);
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1);
        EXPECT_EQ(m_boxes.Boxes().back().text, AppText(c.message));
        EXPECT_EQ(dialog.focusWidget(), dialog.*c.field);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(Users().GetCurrentUser(), nullptr);
    }

    // The same dialog still accepts a login after three refusals, and the blanks around the
    // account are dropped.
    dialog.m_accountEdit->setText(" root ");
    dialog.m_passwordEdit->setText("rootpw");
    Click(&dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    ASSERT_NE(Users().GetCurrentUser(), nullptr);
    EXPECT_EQ(Users().GetCurrentUser()->m_account, "root");
    EXPECT_EQ(CSystemSettings::GetInstance().m_lastUserName, "root");
}

TEST_F(LoginDialogsTest, WithoutALastUserTheCaretStartsInTheAccountAndEditsTakeTwentyCharacters) {
    RegisterRootAndLogOut();
    CUserLoginDlg dialog;
    dialog.Create();
    EXPECT_EQ(dialog.focusWidget(), dialog.m_accountEdit);
    // Types 25 letters, a to y, into each edit. The first 20, a to t, stay and the last five are
    // dropped.
    for (CEditEx* edit : {dialog.m_accountEdit, dialog.m_passwordEdit, dialog.m_oldPasswordEdit,
                          dialog.m_newPasswordEdit, dialog.m_confirmEdit}) {
        // A disabled edit takes no typed keys, so each is enabled first, whatever state the dialog
        // gave it.
        edit->setEnabled(true);
        QTest::keyClicks(edit, "abcdefghijklmnopqrstuvwxy");
        EXPECT_EQ(edit->text(), "abcdefghijklmnopqrst");
    }
    EXPECT_EQ(dialog.m_accountEdit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.m_passwordEdit->echoMode(), QLineEdit::Password);
}

TEST_F(LoginDialogsTest, PasswordChangeValidatesChangesAndCollapses) {
    RegisterRootAndLogOut();
    CUserLoginDlg dialog;
    dialog.Create();
    dialog.show();

    Click(&dialog, CUserLoginDlg::IDC_MODIFY_PASSWORD); // no account yet
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_account_name_empty"));
    EXPECT_FALSE(dialog.IsChangeMode());

    dialog.m_accountEdit->setText("root");
    Click(&dialog, CUserLoginDlg::IDC_MODIFY_PASSWORD);
    // Asserted, because the remaining steps only make sense in change mode.
    ASSERT_TRUE(dialog.IsChangeMode());
    EXPECT_EQ(dialog.height(), dialog.m_expandHeight);
    EXPECT_FALSE(dialog.m_passwordEdit->isEnabled());
    EXPECT_FALSE(dialog.m_okButton->isEnabled());
    EXPECT_FALSE(dialog.m_modifyButton->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.m_oldPasswordEdit);
    // Enter does not log in while the OK button is disabled.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), 0);

    // The first four rows are stopped by the form's own rules. The last two are filled in
    // completely and fail on the account or the old password. A wrong old password sends the focus
    // to m_oldPasswordEdit, not to the login password, which is disabled in this mode.
    struct Case {
        const char* account;
        const char* oldPassword;
        const char* newPassword;
        const char* confirmation;
        const char* message;
        CEditEx* CUserLoginDlg::*field;
    } const cases[] = {
        {" ", "rootpw", "new", "new", "ID_string_account_name_empty", &CUserLoginDlg::m_accountEdit},
        {"root", "", "new", "new", "ID_string_password_empty", &CUserLoginDlg::m_oldPasswordEdit},
        {"root", "rootpw", "", "", "ID_string_new_pwd_empty", &CUserLoginDlg::m_newPasswordEdit},
        {"root", "rootpw", "new", "neW", "ID_string_confirm_pwd_not_match_new",
         &CUserLoginDlg::m_confirmEdit},
        {"nobody", "rootpw", "new", "new", "ID_string_user_nonexistent", &CUserLoginDlg::m_accountEdit},
        {"root", "wrong", "new", "new", "ID_string_invalid_password", &CUserLoginDlg::m_oldPasswordEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialog.m_accountEdit->setText(c.account);
        dialog.m_oldPasswordEdit->setText(c.oldPassword);
        dialog.m_newPasswordEdit->setText(c.newPassword);
        dialog.m_confirmEdit->setText(c.confirmation);
        const size_t before = m_boxes.Boxes().size();
        Click(&dialog, CUserLoginDlg::IDC_CONFIRM_MODIFY);
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1);
        EXPECT_EQ(m_boxes.Boxes().back().text, AppText(c.message));
        EXPECT_EQ(dialog.focusWidget(), dialog.*c.field);
        // A refused change leaves the dialog expanded, so the user can correct the field and
        // confirm again.
        EXPECT_TRUE(dialog.IsChangeMode());
        EXPECT_EQ(dialog.height(), dialog.m_expandHeight);
    }

    dialog.m_accountEdit->setText("root");
    dialog.m_oldPasswordEdit->setText("rootpw");
    dialog.m_newPasswordEdit->setText("fresh");
    dialog.m_confirmEdit->setText("fresh");
    const size_t before = m_boxes.Boxes().size();
    Click(&dialog, CUserLoginDlg::IDC_CONFIRM_MODIFY);
    // A successful change raises no box; the collapse of the dialog is the only answer.
    EXPECT_EQ(m_boxes.Boxes().size(), before);
    EXPECT_FALSE(dialog.IsChangeMode());
    EXPECT_EQ(dialog.height(), dialog.m_normalHeight);
    EXPECT_TRUE(dialog.m_oldPasswordEdit->text().isEmpty());
    EXPECT_TRUE(dialog.m_newPasswordEdit->text().isEmpty());
    EXPECT_TRUE(dialog.m_confirmEdit->text().isEmpty());
    EXPECT_TRUE(dialog.m_passwordEdit->isEnabled());
    EXPECT_TRUE(dialog.m_okButton->isEnabled());
    EXPECT_EQ(dialog.focusWidget(), dialog.m_passwordEdit);
    EXPECT_EQ(Users().GetCurrentUser(), nullptr); // a change is no login

    // The account edit still holds "root". The old password must now be refused and the new one
    // accepted, which proves that the change reached the stored account and not only the dialog.
    dialog.m_passwordEdit->setText("rootpw");
    Click(&dialog, IDOK);
    EXPECT_EQ(m_boxes.Boxes().back().text, AppText("ID_string_invalid_password"));
    dialog.m_passwordEdit->setText("fresh");
    Click(&dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST_F(LoginDialogsTest, AbandoningTheChangeClearsItsFields) {
    RegisterRootAndLogOut();
    CUserLoginDlg dialog;
    dialog.Create();
    dialog.m_accountEdit->setText("root");
    Click(&dialog, CUserLoginDlg::IDC_MODIFY_PASSWORD);
    dialog.m_oldPasswordEdit->setText("rootpw");
    dialog.m_newPasswordEdit->setText("x");
    // This button only leaves change mode. IDCANCEL, clicked at the end of the test, is the one
    // that ends the dialog.
    Click(&dialog, CUserLoginDlg::IDC_CANCEL_MODIFY);
    EXPECT_FALSE(dialog.IsChangeMode());
    EXPECT_TRUE(dialog.m_oldPasswordEdit->text().isEmpty());
    EXPECT_TRUE(dialog.m_newPasswordEdit->text().isEmpty());
    CUserInfo* user = nullptr;
    // The old password still logs in, so abandoning the change altered nothing in the account.
    EXPECT_EQ(Users().Login("root", "rootpw", user), CUserManager::LOGIN_OK);
    Click(&dialog, IDCANCEL);
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

TEST_F(LoginDialogsTest, ChoosingALanguageRetextsBothDialogsAtOnceAndIsStored) {
    ASSERT_TRUE(Users().LoadUsers());
    const int chinese = ShippedChineseLanguage();
    // The position of Chinese in the language list is looked up, not assumed; a negative index
    // would make the steps below meaningless.
    ASSERT_GE(chinese, 0);
    CUserLoginDlg login;
    login.Create();
    // Both dialogs exist at once, so a choice made in one can be seen to change the texts of the
    // other.
    CRegisterSuperAdminDlg reg;
    reg.Create();
    ASSERT_EQ(login.m_languageCombo->count(), CAppearanceManager::GetInstance().GetLanguageCount());
    // Combo positions and the manager's language indexes are the same numbers, which is why the
    // index found above can be selected directly.
    EXPECT_EQ(login.m_languageCombo->currentIndex(), CAppearanceManager::GetInstance().GetCurrentLanguage());
    EXPECT_EQ(login.windowTitle(), "Log in");

    login.m_languageCombo->setCurrentIndex(chinese);
    EXPECT_EQ(CAppearanceManager::GetInstance().GetCurrentLanguage(), chinese);
    EXPECT_EQ(CSystemSettings::GetInstance().GetLanguage(), "zh-CN");
    EXPECT_EQ(login.windowTitle(), QString::fromUtf16(u"\u767B\u5F55"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&login, CUserLoginDlg::IDC_ACCOUNT_LABEL)),
              QString::fromUtf16(u"\u7528\u6237\u540D"));
    // The choice was made in the login dialog, yet the registration dialog has its new text as
    // well.
    EXPECT_EQ(GetWindowText(GetDlgItem(&reg, IDOK)), QString::fromUtf16(u"\u786E\u5B9A"));

    // Picks the other of the first two languages: 0 when Chinese is at 1, and 1 when it is at 0.
    // This time the registration dialog makes the choice and the login dialog must follow.
    reg.m_languageCombo->setCurrentIndex(chinese == 0 ? 1 : 0);
    EXPECT_EQ(CSystemSettings::GetInstance().GetLanguage(), "en-US");
    EXPECT_EQ(login.windowTitle(), "Log in");
    EXPECT_EQ(reg.windowTitle(), "Register the super administrator");
}

// Pictures of both dialogs in both languages for a look by eye:
// TESSARON_SHOT_DIR=/some/dir xvfb-run -a bin/shell_tests --gtest_filter='*Pictures*'
TEST_F(LoginDialogsTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    // An ordinary run leaves the variable unset, so the test is skipped and writes no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    RegisterRootAndLogOut();
    // Prefills the account of each login dialog below. Without an account, the click that opens
    // the password change would raise a message box instead of expanding the dialog.
    CSystemSettings::GetInstance().SetLastUserName("root");
    // Builds new dialogs for each language and saves three pictures, with the suffix keeping the
    // file names of the languages apart.
    ForEachPictureLanguage([&](const QString& suffix) {
        CRegisterSuperAdminDlg reg;
        reg.Create();
        reg.show();
        EXPECT_TRUE(reg.grab().save(folder + "/register_super_admin_" + suffix + ".png"));
        CUserLoginDlg login;
        login.Create();
        login.show();
        login.m_passwordEdit->setText("rootpw");
        EXPECT_TRUE(login.grab().save(folder + "/login_" + suffix + ".png"));
        // Expands the dialog that was just pictured, so the third picture shows the fields for
        // changing the password.
        Click(&login, CUserLoginDlg::IDC_MODIFY_PASSWORD);
        login.m_oldPasswordEdit->setText("rootpw");
        EXPECT_TRUE(login.grab().save(folder + "/login_change_" + suffix + ".png"));
    });
}

} // namespace
