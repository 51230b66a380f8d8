/*
 * Logs a user in and, in an expanded form of the same window, changes an account's password.
 * ApplySkin collects positions and heights from the skin, with built-in defaults, and RecalcLayout
 * places the controls from them. SetChangeMode switches between the two forms by enabling controls
 * and changing the window height; the change rows are always there, by default below the edge of
 * the short window. OnOK performs the login and is blocked while the change form is open, whereas
 * OnConfirmModify performs the change and then returns to the login form. Both read the edits
 * through UpdateData first.
 */
#include "shell/user_login_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "shell/login_dialog_support.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>

namespace {

// One label and field pair: the skin keys of their rectangles, their control ids and the defaults.
// The index of a row in kRows is also its index in m_labelRects and m_fieldRects.
struct RowKeys {
    const char* labelRect;
    const char* fieldRect;
    int labelId;
    int fieldId;
    CRect defaultLabel; // where the skin names no rectangle
    CRect defaultField;
};

// Rows: account, password, language, then the change rows old, new and confirmed password.
const RowKeys kRows[] = {
    {"ID_layout_login_account_label_rect", "ID_Layout_login_account_rect", CUserLoginDlg::IDC_ACCOUNT_LABEL,
     CUserLoginDlg::IDC_ACCOUNT, CRect(20, 72, 150, 96), CRect(160, 72, 380, 96)},
    {"ID_layout_login_password_label_rect", "ID_layout_login_password_rect",
     CUserLoginDlg::IDC_PASSWORD_LABEL, CUserLoginDlg::IDC_PASSWORD, CRect(20, 104, 150, 128),
     CRect(160, 104, 380, 128)},
    {"ID_layout_login_Language_label_rect", "ID_layout_login_Language_rect",
     CUserLoginDlg::IDC_LANGUAGE_LABEL, CUserLoginDlg::IDC_LANGUAGE, CRect(20, 136, 150, 160),
     CRect(160, 136, 380, 160)},
    {"ID_layout_login_old_pwd_label_rect", "ID_Layout_login_old_pwd_rect",
     CUserLoginDlg::IDC_OLD_PASSWORD_LABEL, CUserLoginDlg::IDC_OLD_PASSWORD, CRect(20, 226, 150, 250),
     CRect(160, 226, 380, 250)},
    {"ID_layout_login_new_pwd_label_rect", "ID_layout_login_new_pwd_rect",
     CUserLoginDlg::IDC_NEW_PASSWORD_LABEL, CUserLoginDlg::IDC_NEW_PASSWORD, CRect(20, 258, 150, 282),
     CRect(160, 258, 380, 282)},
    {"ID_layout_login_confirm_pwd_label_rect", "ID_layout_login_confirm_pwd_rect",
     CUserLoginDlg::IDC_CONFIRM_LABEL, CUserLoginDlg::IDC_CONFIRM, CRect(20, 290, 150, 314),
     CRect(160, 290, 380, 314)},
};

// The change button carries the longest caption.
constexpr int kButtonWidth = 100, kModifyButtonWidth = 132, kButtonHeight = 27;

// A value of (0, 0) counts as not set and gives the fallback. One zero coordinate is fine: (0,
// 170) is used as it is.
CPoint LayoutPoint(const char* key, CPoint fallback) {
    SIZE value{0, 0};
    CAppearanceManager::GetInstance().GetLayoutSize(QString::fromLatin1(key), &value);
    return value.cx == 0 && value.cy == 0 ? fallback : CPoint(value.cx, value.cy);
}

// Zero and negative values give the fallback, so the heights and the button gap taken from here
// are positive.
int LayoutInt(const char* key, int fallback) {
    const int value = CAppearanceManager::GetInstance().GetLayoutInt(QString::fromLatin1(key));
    return value > 0 ? value : fallback;
}

} // namespace

CUserLoginDlg::CUserLoginDlg(QWidget* parent) : CPopupDialog(IDD, parent, BACKGROUND_OPAQUE) {
    // Every control named in kRows has to be created in this constructor, because RecalcLayout
    // looks each one up by id and uses the result without a null check.
    for (const RowKeys& row : kRows)
        CreateLoginDialogLabel(this, row.labelId);
    m_accountEdit = CreateLoginDialogEdit(this, IDC_ACCOUNT, false);
    m_passwordEdit = CreateLoginDialogEdit(this, IDC_PASSWORD, true);
    m_languageCombo = CreateLanguageCombo(this, IDC_LANGUAGE);
    m_oldPasswordEdit = CreateLoginDialogEdit(this, IDC_OLD_PASSWORD, true);
    m_newPasswordEdit = CreateLoginDialogEdit(this, IDC_NEW_PASSWORD, true);
    m_confirmEdit = CreateLoginDialogEdit(this, IDC_CONFIRM, true);
    m_modifyButton = CreateLoginDialogButton(this, IDC_MODIFY_PASSWORD);
    m_okButton = CreateLoginDialogButton(this, IDOK);
    m_cancelButton = CreateLoginDialogButton(this, IDCANCEL);
    m_confirmModifyButton = CreateLoginDialogButton(this, IDC_CONFIRM_MODIFY);
    m_cancelModifyButton = CreateLoginDialogButton(this, IDC_CANCEL_MODIFY);
    QObject::connect(m_languageCombo, &QComboBox::currentIndexChanged, this, [this] {
        SwitchLanguageFromCombo(m_languageCombo);
        update();
    });
}

BOOL CUserLoginDlg::OnInitDialog() {
    // Must precede UpdateData(false), which writes this remembered name into the account edit. The
    // name also decides the focus below: with one, only the password is left to type.
    m_account = CSystemSettings::GetInstance().m_lastUserName;
    InitDialogSteps();
    UpdateData(false);
    // Comes after the set-up steps, since it needs the heights and the background that ApplySkin
    // loads.
    SetChangeMode(false);
    if (m_account.isEmpty())
        m_accountEdit->setFocus();
    else
        m_passwordEdit->setFocus();
    return TRUE;
}

void CUserLoginDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_login_caption"));
    // Also after a switch made elsewhere, the combo shows the language in use.
    FillLanguageCombo(m_languageCombo);
    SetDlgItemTextFromKey(this, IDC_ACCOUNT_LABEL, QStringLiteral("ID_string_user_account"));
    SetDlgItemTextFromKey(this, IDC_PASSWORD_LABEL, QStringLiteral("ID_string_password"));
    SetDlgItemTextFromKey(this, IDC_MODIFY_PASSWORD, QStringLiteral("ID_string_modify_password"));
    SetDlgItemTextFromKey(this, IDC_LANGUAGE_LABEL, QStringLiteral("ID_string_language"));
    SetDlgItemTextFromKey(this, IDOK, QStringLiteral("ID_string_btn_Ok"));
    SetDlgItemTextFromKey(this, IDCANCEL, QStringLiteral("ID_string_btn_cancel"));
    SetDlgItemTextFromKey(this, IDC_OLD_PASSWORD_LABEL, QStringLiteral("ID_string_old_password"));
    SetDlgItemTextFromKey(this, IDC_NEW_PASSWORD_LABEL, QStringLiteral("ID_string_new_password"));
    SetDlgItemTextFromKey(this, IDC_CONFIRM_LABEL, QStringLiteral("ID_string_confirm_password"));
    // The second button pair has the same captions as the first; only the control ids tell the two
    // apart.
    SetDlgItemTextFromKey(this, IDC_CONFIRM_MODIFY, QStringLiteral("ID_string_btn_Ok"));
    SetDlgItemTextFromKey(this, IDC_CANCEL_MODIFY, QStringLiteral("ID_string_btn_cancel"));
}

void CUserLoginDlg::ApplySkin() {
    m_background.LoadFromSkin(QStringLiteral("dlg_login"));
    m_normalHeight = LayoutInt("ID_Layout_login_dlg_height", 208);
    m_expandHeight = LayoutInt("ID_Layout_login_dlg_expand_height", 364);
    m_buttonSpace = LayoutInt("ID_layout_login_btn_spance", 10);
    m_okButtonPos = LayoutPoint("ID_Layout_login_btn_start_pos1", CPoint(172, 170));
    m_modifyPairPos = LayoutPoint("ID_Layout_login_btn_start_pos2", CPoint(172, 326));
    m_modifyButtonPos = LayoutPoint("ID_Layout_login_btn_modify_pos", CPoint(20, 170));
    for (int i = 0; i < kRowCount; ++i) {
        // The defaults go in first and the skin's rectangles are read over them, so a row without
        // a skin entry keeps its built-in place.
        RECT label = kRows[i].defaultLabel, field = kRows[i].defaultField;
        CAppearanceManager::GetInstance().GetLayoutRect(QString::fromLatin1(kRows[i].labelRect), &label);
        CAppearanceManager::GetInstance().GetLayoutRect(QString::fromLatin1(kRows[i].fieldRect), &field);
        m_labelRects[i] = label;
        m_fieldRects[i] = field;
    }
    ApplyLoginDialogSkin(this);
    // Has to come last, as RecalcLayout reads only the members filled above. The window's own size
    // is not set here but in SetChangeMode.
    RecalcLayout();
}

void CUserLoginDlg::RecalcLayout() {
    for (int i = 0; i < kRowCount; ++i) {
        GetDlgItem(this, kRows[i].labelId)->setGeometry(m_labelRects[i].ToQRect());
        GetDlgItem(this, kRows[i].fieldId)->setGeometry(m_fieldRects[i].ToQRect());
    }
    m_modifyButton->setGeometry(m_modifyButtonPos.x, m_modifyButtonPos.y, kModifyButtonWidth, kButtonHeight);
    // Places two buttons side by side from the left one's corner. With the defaults, a start of x
    // = 172 puts the second at 172 + 100 + 10 = 282.
    auto placePair = [this](CBitmapButtonEx* first, CBitmapButtonEx* second, CPoint start) {
        first->setGeometry(start.x, start.y, kButtonWidth, kButtonHeight);
        second->setGeometry(start.x + kButtonWidth + m_buttonSpace, start.y, kButtonWidth, kButtonHeight);
    };
    placePair(m_okButton, m_cancelButton, m_okButtonPos);
    placePair(m_confirmModifyButton, m_cancelModifyButton, m_modifyPairPos);
}

// Takes only clicks on the three buttons of the password change. FALSE tells the caller that the
// command was not handled here.
BOOL CUserLoginDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_MODIFY_PASSWORD:
        OnModifyPassword();
        return TRUE;
    case IDC_CONFIRM_MODIFY:
        OnConfirmModify();
        return TRUE;
    case IDC_CANCEL_MODIFY:
        OnCancelModify();
        return TRUE;
    default:
        return FALSE; // OK and Cancel go to OnOK and OnCancel
    }
}

// The two arrays are paired by index, so an edit and its string must stand at the same place in
// both. Every call moves all five values, including the change fields while they lie outside the
// short window.
void CUserLoginDlg::UpdateData(bool saveAndValidate) {
    CEditEx* const edits[] = {m_accountEdit, m_passwordEdit, m_oldPasswordEdit, m_newPasswordEdit,
                              m_confirmEdit};
    QString* const fields[] = {&m_account, &m_password, &m_oldPassword, &m_newPassword, &m_confirmPassword};
    for (int i = 0; i < 5; ++i) {
        if (saveAndValidate)
            *fields[i] = edits[i]->text();
        else
            edits[i]->setText(*fields[i]);
    }
}

// For failures whose reason is in the last-error text. Call it right after the failing operation,
// before anything else can replace that text.
void CUserLoginDlg::ShowLastError(QWidget* field) {
    AfxMessageBox(GetLastErrorText());
    field->setFocus();
}

void CUserLoginDlg::OnOK() {
    // Enter acts on the OK button only while it can be pressed (not in change mode).
    if (!m_okButton->isEnabled())
        return;
    UpdateData(true);
    m_account = m_account.trimmed();
    if (m_account.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_account_name_empty"), m_accountEdit);
    CUserManager& users = CUserManager::GetInstance();
    // An empty password is not refused here but left to Login to judge. Any result without a case
    // of its own falls to the default and ends the dialog as logged in, so a further refusal code
    // would need its own case.
    switch (users.Login(m_account, m_password, users.CurrentUserSlot())) {
    case CUserManager::LOGIN_UNKNOWN_ACCOUNT:
        return ShowLastError(m_accountEdit);
    case CUserManager::LOGIN_WRONG_PASSWORD:
        return ShowLastError(m_passwordEdit);
    default:
        // Remembered only after a login, so the next start offers a name that was accepted.
        CSystemSettings::GetInstance().SetLastUserName(m_account);
        EndDialog(IDOK);
    }
}

// Opens the change form only once an account is named, because the change applies to the account
// in the login row and the form has no account field of its own.
void CUserLoginDlg::OnModifyPassword() {
    UpdateData(true);
    m_account = m_account.trimmed();
    if (m_account.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_account_name_empty"), m_accountEdit);
    SetChangeMode(true);
    m_oldPasswordEdit->setFocus();
}

void CUserLoginDlg::OnConfirmModify() {
    // Reads and checks the account again: its edit stays enabled in change mode, so the name may
    // have been altered or emptied since OnModifyPassword.
    UpdateData(true);
    m_account = m_account.trimmed();
    if (m_account.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_account_name_empty"), m_accountEdit);
    if (m_oldPassword.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_password_empty"), m_oldPasswordEdit);
    if (m_newPassword.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_new_pwd_empty"), m_newPasswordEdit);
    // Compared exactly as typed, since passwords are not trimmed. Checked before the user manager
    // is called, so a mistyped confirmation changes nothing.
    if (m_newPassword != m_confirmPassword)
        return RefuseLoginField(QStringLiteral("ID_string_confirm_pwd_not_match_new"), m_confirmEdit);
    switch (CUserManager::GetInstance().ChangePassword(m_account, m_oldPassword, m_newPassword)) {
    case CUserManager::LOGIN_OK:
        // Success takes the same way out as Cancel: the entries are wiped and the login form
        // returns. The user is not logged in by this and still has to press OK there.
        return OnCancelModify();
    // The change form stays open with its entries, so the user can try again without retyping
    // them.
    case CUserManager::LOGIN_STORE_FAILED:
        MessageBoxFormat(
            MB_OK, QStringLiteral("%s\r\n%s"),
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_modify_pwd_failed")),
            GetLastErrorText());
        return;
    case CUserManager::LOGIN_UNKNOWN_ACCOUNT:
        return ShowLastError(m_accountEdit);
    // Every other refusal is put down to the old password, which gets the focus.
    default:
        return ShowLastError(m_oldPasswordEdit);
    }
}

// Clears the strings as well as the edits; otherwise the typed passwords would stay in the members
// until the next UpdateData(true). The account and the login password are left as they were.
void CUserLoginDlg::OnCancelModify() {
    m_oldPassword.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_oldPasswordEdit->clear();
    m_newPasswordEdit->clear();
    m_confirmEdit->clear();
    SetChangeMode(false);
    m_passwordEdit->setFocus();
}

void CUserLoginDlg::SetChangeMode(bool change) {
    m_changeMode = change;
    // The login controls are disabled while the change form is open. The state of the OK button
    // matters beyond its look: OnOK tests it, so Enter cannot log in with half a password change
    // typed.
    m_passwordEdit->setEnabled(!change);
    m_okButton->setEnabled(!change);
    m_modifyButton->setEnabled(!change);
    const int width = m_background.IsLoaded() ? m_background.GetWidth() : 400;
    setFixedSize(width, change ? m_expandHeight : m_normalHeight);
    // Placed only while hidden, so switching forms never moves a window the user sees. The
    // expanded height is used in both modes to leave room for growing downwards: with the screen
    // centre at y = 540 and the default 364, the top is 540 - 182 = 358, and the bottom goes from
    // 566 to 722.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr && !isVisible())
        move(screen->availableGeometry().center() - QPoint(width / 2, m_expandHeight / 2));
}
