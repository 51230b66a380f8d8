#pragma once
// The users page of the IP camera configuration sheet: the accounts the camera keeps, added, changed
// and deleted within the rights of the account the program logged in with, and the small dialog that
// edits one account. Passwords never come from the camera: a change with an empty password keeps the
// account's password.

#include "params/param_config_page.h"
#include "platform/corvia/corvia.h"
#include "ui/popup_dialog.h"

#include <vector>

class CListCtrlEx;
class QComboBox;
class QLineEdit;
class QPushButton;

struct DeviceUserGroupChoice {
    int group;
    QString text;
};

struct DeviceUserEditModel {
    int adding = 1;
    int allowEmptyPassword = 0;
    bool accountEditable = true;
    bool groupChoiceEnabled = true;
    QString account;
    int accountLimit = 15;
    QString password;
    int passwordLimit = 6;
    int group = 2;
    const DeviceUserGroupChoice* choices = nullptr;
    int choiceCount = 0;
    int (*duplicateCheck)(const QString& account, void* user) = nullptr;
    void* duplicateUser = nullptr;
};

// The byte sizes of the record's fields without their terminating NUL.
constexpr int kDeviceUserNameBytes = 15;
constexpr int kDeviceUserPasswordBytes = 7;

class CDeviceUserInfoDlg : public CPopupDialog {
public:
    enum {
        IDD = 294,
        IDC_STATIC_ACCOUNT = 1092,
        IDC_EDIT_ACCOUNT = 1093,
        IDC_STATIC_PASSWORD = 1094,
        IDC_EDIT_PASSWORD = 1095,
        IDC_STATIC_CONFIRM = 1761,
        IDC_EDIT_CONFIRM = 1765,
        IDC_STATIC_GROUP = 1764,
        IDC_COMBO_GROUP = 1716,
    };

    explicit CDeviceUserInfoDlg(DeviceUserEditModel* model, QWidget* parent = nullptr);
    ~CDeviceUserInfoDlg() override;

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void OnOK() override;

    QLineEdit& GetAccountEdit() { return *m_account; }
    QLineEdit& GetPasswordEdit() { return *m_password; }
    QLineEdit& GetConfirmEdit() { return *m_confirm; }
    QComboBox& GetGroupCombo() { return *m_group; }

private:
    DeviceUserEditModel* m_model;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QComboBox* m_group = nullptr;
};

class CIPCUserManageDlg : public CParamConfigBaseDlg {
public:
    enum {
        IDD = 318,
        IDC_LIST_USERS = 1750,
        IDC_BTN_REFRESH = 2284,
        IDC_BTN_ADD = 3,
        IDC_BTN_MODIFY = 1657,
        IDC_BTN_DELETE = 1531,
    };
    static constexpr int kMaxAccounts = 15;

    explicit CIPCUserManageDlg(QWidget* parent = nullptr);
    ~CIPCUserManageDlg() override;

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int CanLoadParams(CParamDirBinder* binder) override;
    int OnLoadBegin() override { return 0; }
    int HasBoundControls() override { return 1; }

    void RefreshUserList();
    void UpdateUserButtons();
    void OnAddUser();
    void OnModifyUser();
    void OnDeleteUser();
    static int IsDuplicateAccount(const QString& account, void* page);
    // The groups offered when adding (modifyingOwnGroup false) or changing an account.
    static std::vector<DeviceUserGroupChoice> GroupChoices(int ownGroup, bool sameGroup);
    // Whether the logged-in account may change or delete the listed one; the device refuses the rest.
    bool CanModify(int row) const;
    bool CanDelete(int row) const;

    // Runs the edit dialog; tests replace it to answer without a window.
    std::function<int(DeviceUserEditModel&)> m_runEditDialog;

    CListCtrlEx& GetList() { return *m_list; }
    const std::vector<CORVIA_USER_RECORD>& GetAccounts() const { return m_accounts; }
    int GetOwnGroup() const { return m_ownGroup; }

private:
    static void OnUserRecords(int handle, const void* records, int count, int recordSize, void* user);
    void AddUserRow(int position);
    // The listed account's group in the current language.
    void ShowGroupText(int row);
    int RunEditDialog(DeviceUserEditModel& model);
    // The account's name in the code page fits its field; else the refusal is shown.
    bool ToRecordField(const QString& text, char* field, int fieldBytes, const char* tooLongKey);
    // Sends the edited record through the call with the model's group, wiping every password copy
    // whatever happens; false (with the refusal shown) when it did not fit or the device refused.
    bool SendAccount(CORVIA_USER_RECORD& record, bool fits, DeviceUserEditModel& model,
                     int (*call)(int, const void*), const char* failedKey, const char* callName);
    const CORVIA_USER_RECORD* RowRecord(int row) const;
    QString OwnAccount() const;

    std::vector<CORVIA_USER_RECORD> m_accounts;
    int m_ownGroup = CORVIA_GROUP_GENERAL;
    CListCtrlEx* m_list = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_modify = nullptr;
    QPushButton* m_delete = nullptr;
};
