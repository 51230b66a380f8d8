#pragma once
// The setup worktable: one container pane whose pages a page switcher shows one at a time. The
// switcher stays inactive until the main window switches to this worktable.

#include "ui/container_pane.h"
#include "ui/dialog_page_switcher.h"

class CSetupMainDlg : public CContainerPane {
public:
    enum { IDD = 119 };

    explicit CSetupMainDlg(QWidget* parent = nullptr);

    void ApplySkin() override;

    CDialogPageSwitcher& GetPageSwitcher() { return m_pageSwitcher; }

private:
    CDialogPageSwitcher m_pageSwitcher;
};
