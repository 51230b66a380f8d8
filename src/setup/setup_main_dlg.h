#pragma once
// The setup worktable: a tool bar across the top and, below it, one page at a time, chosen by a
// page switcher that stays inactive until the main window switches to this worktable. The
// worktable opens on the first page the logged-in user may use: device configuration, then the
// preferences, then device and region management.

#include "setup/devices/device_config_dlg.h"
#include "setup/devices/device_management_dlg.h"
#include "setup/preferences/preference_dlg.h"
#include "setup/setup_aux_tool_bar_dlg.h"
#include "ui/container_pane.h"
#include "ui/dialog_page_switcher.h"

#include <vector>

class CSetupMainDlg : public CContainerPane {
public:
    enum { IDD = 119 };

    explicit CSetupMainDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void RecalcLayout() override;

    CDialogPageSwitcher& GetPageSwitcher() { return m_pageSwitcher; }
    CSetupAuxToolBarDlg& GetToolBar() { return m_toolBar; }
    CPreferenceDlg& GetPreferenceDlg() { return m_preferenceDlg; }
    CDeviceManagementDlg& GetDeviceManagementDlg() { return m_deviceManagementDlg; }

    // The page the worktable opens on for a user's system permits: the first registered page the
    // permits allow (device configuration, preferences, device and region management), else none (0).
    int InitialPageFor(int sysPermit);

private:
    struct Page {
        int id;
        int permitMask;
        CBaseDialog* window;
        CDialogPage* page;
    };
    // The switcher's pages in registration order.
    std::vector<Page> Pages();

    CDialogPageSwitcher m_pageSwitcher;
    CSetupAuxToolBarDlg m_toolBar;
    CDeviceConfigDlg m_deviceConfigDlg;
    CPreferenceDlg m_preferenceDlg;
    CDeviceManagementDlg m_deviceManagementDlg;
};
