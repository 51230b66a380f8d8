#pragma once
// The program's users: a list, add, modify and delete with an information panel, and the system
// and channel permission pages. The view is made afresh each time the page shows.

#include "setup/preferences/user_tab_dlgs.h"
#include "ui/container_pane.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/heading_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_page_switcher.h"
#include "ui/wnd_binder.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

#include <memory>

class CUserInfo;

class CUserManagementViewDlg : public CBaseDialog {
public:
    enum {
        IDD = 250,
        IDC_HEADING_LIST = 1725,
        IDC_HEADING_INFO = 1728,
        IDC_LIST = 1696,
        IDC_BTN_ADD = 1620,
        IDC_BTN_MODIFY = 1651,
        IDC_BTN_DELETE = 1670,
        IDC_EDIT_ACCOUNT = 1553,
        IDC_EDIT_PASSWORD = 1298,
        IDC_EDIT_NAME = 1580,
        IDC_COMBO_ROLE = 1714,
        IDC_BTN_SAVE = 1733,
        IDC_BTN_CANCEL = 1684,
        IDC_TAB = 1722,
    };
    static constexpr int kTextLimit = 20;

    explicit CUserManagementViewDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void RecalcLayout() override;

    void FillUserList();
    void ShowInfoPanel(bool show);
    void OnUserSelChange();
    void OnAdd();
    void OnModify();
    // False when refused or failed (the panel then stays open).
    bool OnSave();
    void OnDelete();
    void OnCancelEdit();
    void OnRoleChange();

    // The user of the selected row, or null.
    CUserInfo* GetSelectedUser();
    bool IsAddMode() const { return m_addMode; }
    bool IsInfoPanelShown() const { return m_infoPanelShown; }

    CHeadingCtrl m_headingList, m_headingInfo;
    CListCtrlEx m_list;
    CBitmapButtonEx m_btnAdd, m_btnModify, m_btnDelete;
    QLabel m_labelAccount, m_labelPassword, m_labelName, m_labelRole;
    CEditEx m_editAccount, m_editPassword, m_editName;
    CSpComboBox m_comboRole;
    CBitmapButtonEx m_btnSave, m_btnCancel;
    QTabWidget m_tab;
    CUserTabSysDlg m_sysPage;
    CUserTabDeviceDlg m_devicePage;

private:
    std::vector<QWidget*> InfoPanel();
    std::vector<CBitmapButtonEx*> Buttons();
    void SetSaveCaption();
    void ApplyRolePages(int role, bool logInUser);
    // The system permits the logged-in user may give (all for the super administrator).
    static int GrantableBits();

    bool m_addMode = false;
    bool m_infoPanelShown = false;
    // The user modify opened, for saving; dropped with the panel.
    CUserInfo* m_pEditedUser = nullptr;
    CWndBinder m_binder;
    QFont m_headingFont;
};

// The user management tab of the preferences page.
class CUserManagementDlg : public CContainerPane, public CDialogPage {
public:
    enum { IDD = 150 };

    explicit CUserManagementDlg(QWidget* parent = nullptr);
    ~CUserManagementDlg() override;

    void OnShow() override;
    void OnHide() override;
    void ApplySkin() override;
    void RecalcLayout() override;

    CUserManagementViewDlg* GetView() { return m_pView.get(); }

private:
    std::unique_ptr<CUserManagementViewDlg> m_pView;
};
