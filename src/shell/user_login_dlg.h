#pragma once
// Login dialog. It also changes a user's password before logging in: the change mode grows the
// window by the rows of the old, new and confirmed password.

#include "platform/win/rect.h"
#include "ui/popup_dialog.h"

class CBitmapButtonEx;
class CEditEx;
class CSpComboBox;

class CUserLoginDlg : public CPopupDialog {
public:
    enum {
        IDD = 155,
        IDC_ACCOUNT_LABEL = 1769,
        IDC_ACCOUNT = 1771,
        IDC_PASSWORD_LABEL = 1094,
        IDC_PASSWORD = 1095,
        IDC_MODIFY_PASSWORD = 1767,
        IDC_LANGUAGE_LABEL = 1843,
        IDC_LANGUAGE = 1935,
        IDC_OLD_PASSWORD_LABEL = 1763,
        IDC_OLD_PASSWORD = 1773,
        IDC_NEW_PASSWORD_LABEL = 1780,
        IDC_NEW_PASSWORD = 1778,
        IDC_CONFIRM_LABEL = 1761,
        IDC_CONFIRM = 1765,
        IDC_CONFIRM_MODIFY = 5,
        IDC_CANCEL_MODIFY = 7,
    };

    explicit CUserLoginDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void UpdateData(bool saveAndValidate);

    void OnModifyPassword();
    void OnConfirmModify();
    void OnCancelModify();
    bool IsChangeMode() const { return m_changeMode; }

    QString m_account;
    QString m_password;
    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmPassword;

    CEditEx* m_accountEdit;
    CEditEx* m_passwordEdit;
    CEditEx* m_oldPasswordEdit;
    CEditEx* m_newPasswordEdit;
    CEditEx* m_confirmEdit;
    CSpComboBox* m_languageCombo;
    CBitmapButtonEx* m_modifyButton;
    CBitmapButtonEx* m_okButton;
    CBitmapButtonEx* m_cancelButton;
    CBitmapButtonEx* m_confirmModifyButton;
    CBitmapButtonEx* m_cancelModifyButton;

    // From the skin.
    int m_normalHeight = 0;
    int m_expandHeight = 0;
    int m_buttonSpace = 0;
    CPoint m_okButtonPos;
    CPoint m_modifyPairPos;
    CPoint m_modifyButtonPos;

private:
    // Label and field rectangles of the rows, in the order of kRowKeys.
    static constexpr int kRowCount = 6;
    CRect m_labelRects[kRowCount];
    CRect m_fieldRects[kRowCount];

    void ShowLastError(QWidget* field);
    void SetChangeMode(bool change);

    bool m_changeMode = false;
};
