#pragma once
// The maintenance page of the IP camera configuration sheet, and the Refresh command that every
// page of the sheet shares.

#include "params/param_config_page.h"

class CIPCOtherFuncDlg : public CParamConfigBaseDlg {
public:
    enum { IDD = 328 };

    explicit CIPCOtherFuncDlg(QWidget* parent = nullptr);

    // Refresh (button 2284) of a page: every parameter of the page's directory is forgotten in the
    // view cache and the device cache above it, and everything bound is read from the device again.
    static void OnRefresh(CParamConfigPage* page);
};
