/*
 * A popup form whose three strings mirror its three edits through UpdateData, while a language
 * choice takes effect at once and has no string of its own.
 */
#pragma once
// First-run dialog: registers the first account, the super administrator, who is then logged in.

#include "ui/popup_dialog.h"

class CBitmapButtonEx;
class CEditEx;
class CSpComboBox;

class CRegisterSuperAdminDlg : public CPopupDialog {
public:
    enum {
        IDD = 154,
        IDC_ACCOUNT_LABEL = 1760,
        IDC_ACCOUNT = 1762,
        IDC_PASSWORD_LABEL = 1094,
        IDC_PASSWORD = 1095,
        IDC_CONFIRM_LABEL = 1761,
        IDC_CONFIRM = 1765,
        IDC_LANGUAGE_LABEL = 1843,
        IDC_LANGUAGE = 1935,
    };

    explicit CRegisterSuperAdminDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void ApplySkin() override;
    void OnOK() override;
    void UpdateData(bool saveAndValidate);

    // Current only as of the last UpdateData(true). After an end with IDOK, m_account holds the
    // trimmed name that was registered.
    QString m_account;
    QString m_password;
    QString m_confirmPassword;

    CEditEx* m_accountEdit;
    CEditEx* m_passwordEdit;
    CEditEx* m_confirmEdit;
    CSpComboBox* m_languageCombo;
    CBitmapButtonEx* m_okButton;
    CBitmapButtonEx* m_cancelButton;
};
