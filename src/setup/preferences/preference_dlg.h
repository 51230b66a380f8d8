#pragma once
// The preferences page of the setup worktable: a tab strip over the local settings, the program's
// users and the operation log, one page shown at a time by its own page switcher. Each page checks
// the permits of its own actions.

#include "setup/preferences/local_config_dlg.h"
#include "setup/preferences/operate_log_dlg.h"
#include "setup/preferences/user_management_dlg.h"
#include "ui/container_pane.h"
#include "ui/controls/bitmap_tab_ctrl.h"
#include "ui/dialog_page_switcher.h"

#include <vector>

class CPreferenceDlg : public CContainerPane, public CDialogPage {
public:
    enum { IDD = 245, IDC_TAB = 2006 };
    enum { PAGE_LOCAL_CONFIG = 2375, PAGE_USER_MANAGE = 2377, PAGE_LOG = 2378 };

    explicit CPreferenceDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CBitmapTabCtrl& GetTabCtrl() { return m_tab; }
    CDialogPageSwitcher& GetPageSwitcher() { return m_pageSwitcher; }
    CLocalConfigDlg& GetLocalConfigDlg() { return m_localConfigDlg; }
    CLocalLogMainDlg& GetLogDlg() { return m_logDlg; }
    CUserManagementDlg& GetUserManagementDlg() { return m_userManagementDlg; }
    int GetSelectedTab() const { return m_selectedTab; }

private:
    struct Page {
        int id;
        const char* captionKey;
        CBaseDialog* window;
        CDialogPage* page;
    };
    // The tabs' pages; the tab index is the index into this order.
    std::vector<Page> Pages();

    CBitmapTabCtrl m_tab;
    CDialogPageSwitcher m_pageSwitcher;
    CLocalConfigDlg m_localConfigDlg;
    CUserManagementDlg m_userManagementDlg;
    CLocalLogMainDlg m_logDlg;
    int m_selectedTab = 0;
};
