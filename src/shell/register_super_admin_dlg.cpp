/*
 * Builds a fixed-size form with account, password, confirmation and language rows, and creates the
 * super administrator from what is typed. The constructor creates and places the controls,
 * ApplyTexts and ApplySkin dress them, and UpdateData carries the three text fields between the
 * edits and the member strings. OnOK reads the edits, checks them from top to bottom and hands
 * account and password to the user manager. The dialog ends with IDOK only when that registration
 * succeeds; every refusal leaves it open with the input in place.
 */
#include "shell/register_super_admin_dlg.h"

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

#include <QtWidgets/QLabel>

namespace {

// Rows of the form: label and field side by side; the buttons sit at the bottom right.
constexpr int kLabelX = 24, kLabelWidth = 150, kFieldX = 184, kFieldWidth = 196, kRowHeight = 24;
constexpr int kFirstRowY = 24, kRowStep = 34;
constexpr int kOkCancelWidth = 96, kOkCancelHeight = 27, kButtonSpace = 10;
constexpr int kDialogWidth = 404, kDialogHeight = 214;

} // namespace

// Labels and fields are placed by row index, so the two arrays below must list the rows in the
// same order. Row 3, the language, starts at y = 24 + 3 * 34 = 126 and ends at 150, above the
// buttons at 167.
CRegisterSuperAdminDlg::CRegisterSuperAdminDlg(QWidget* parent)
    : CPopupDialog(IDD, parent, BACKGROUND_OPAQUE) {
    const int labels[] = {IDC_ACCOUNT_LABEL, IDC_PASSWORD_LABEL, IDC_CONFIRM_LABEL, IDC_LANGUAGE_LABEL};
    for (int row = 0; row < 4; ++row)
        CreateLoginDialogLabel(this, labels[row])
            ->setGeometry(kLabelX, kFirstRowY + row * kRowStep, kLabelWidth, kRowHeight);
    m_accountEdit = CreateLoginDialogEdit(this, IDC_ACCOUNT, false);
    m_passwordEdit = CreateLoginDialogEdit(this, IDC_PASSWORD, true);
    m_confirmEdit = CreateLoginDialogEdit(this, IDC_CONFIRM, true);
    m_languageCombo = CreateLanguageCombo(this, IDC_LANGUAGE);
    QWidget* const fields[] = {m_accountEdit, m_passwordEdit, m_confirmEdit, m_languageCombo};
    for (int row = 0; row < 4; ++row)
        fields[row]->setGeometry(kFieldX, kFirstRowY + row * kRowStep, kFieldWidth, kRowHeight);
    m_okButton = CreateLoginDialogButton(this, IDOK);
    m_cancelButton = CreateLoginDialogButton(this, IDCANCEL);
    // The pair is placed from the bottom right corner of the field column: y = 214 - 27 - 20 =
    // 167, Cancel at x = 184 + 196 - 96 = 284, and OK to its left at 284 - 10 - 96 = 178.
    const int buttonY = kDialogHeight - kOkCancelHeight - 20;
    const int cancelX = kFieldX + kFieldWidth - kOkCancelWidth;
    m_cancelButton->setGeometry(cancelX, buttonY, kOkCancelWidth, kOkCancelHeight);
    m_okButton->setGeometry(cancelX - kButtonSpace - kOkCancelWidth, buttonY, kOkCancelWidth,
                            kOkCancelHeight);
    setFixedSize(kDialogWidth, kDialogHeight);
    QObject::connect(m_languageCombo, &QComboBox::currentIndexChanged, this,
                     [this] { SwitchLanguageFromCombo(m_languageCombo); });
}

BOOL CRegisterSuperAdminDlg::OnInitDialog() {
    InitDialogSteps();
    // Writes the member strings into the edits, so values set before the dialog runs show up as
    // its initial input.
    UpdateData(false);
    m_accountEdit->setFocus();
    return TRUE;
}

void CRegisterSuperAdminDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_reg_super_admin_dlg_caption"));
    // Also after a switch made elsewhere, the combo shows the language in use.
    FillLanguageCombo(m_languageCombo);
    SetDlgItemTextFromKey(this, IDC_ACCOUNT_LABEL, QStringLiteral("ID_string_super_admin"));
    SetDlgItemTextFromKey(this, IDC_PASSWORD_LABEL, QStringLiteral("ID_string_password"));
    SetDlgItemTextFromKey(this, IDC_CONFIRM_LABEL, QStringLiteral("ID_string_confirm_password"));
    SetDlgItemTextFromKey(this, IDC_LANGUAGE_LABEL, QStringLiteral("ID_string_language"));
    SetDlgItemTextFromKey(this, IDOK, QStringLiteral("ID_string_btn_OK"));
    SetDlgItemTextFromKey(this, IDCANCEL, QStringLiteral("ID_string_btn_Cancel"));
}

void CRegisterSuperAdminDlg::ApplySkin() {
    ApplyLoginDialogSkin(this);
}

// True copies the edits into the members, false the members into the edits. Nothing is checked
// here despite the parameter's name; the checks are in OnOK.
void CRegisterSuperAdminDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_account = m_accountEdit->text();
        m_password = m_passwordEdit->text();
        m_confirmPassword = m_confirmEdit->text();
    } else {
        m_accountEdit->setText(m_account);
        m_passwordEdit->setText(m_password);
        m_confirmEdit->setText(m_confirmPassword);
    }
}

void CRegisterSuperAdminDlg::OnOK() {
    UpdateData(true);
    // Only the account is trimmed, so a name of blanks counts as empty. Spaces in a password are
    // kept and count in the comparison with the confirmation.
    m_account = m_account.trimmed();
    if (m_account.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_account_name_empty"), m_accountEdit);
    if (m_password.isEmpty())
        return RefuseLoginField(QStringLiteral("ID_string_password_empty"), m_passwordEdit);
    if (m_password != m_confirmPassword)
        return RefuseLoginField(QStringLiteral("ID_string_confirm_pwd_not_match"), m_confirmEdit);
    // The user manager refuses when the user table could not be read or already holds users, so a
    // database that failed to load never gets a second super administrator here.
    if (!CUserManager::GetInstance().RegisterSuperAdmin(m_account, m_password)) {
        MessageBoxFormat(
            MB_OK, QStringLiteral("%s\r\n%s"),
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_reg_super_admin_failed")),
            GetLastErrorText());
        return;
    }
    // Stored only after the registration succeeded, so a refused name does not become the
    // remembered one.
    CSystemSettings::GetInstance().SetLastUserName(m_account);
    EndDialog(IDOK);
}
