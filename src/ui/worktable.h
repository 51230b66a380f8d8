#pragma once
// One worktable of the main window: the tool-bar command that shows it, the windows shown with it,
// its video grid and its main view pane. A skinned dialog added to a worktable remembers it, so
// panes can find their grid and run command-state updates against the main view pane.

#include "platform/win/types.h"
#include "ui/base_dialog.h"

#include <vector>

class CMultiDisplayDlg;

class CWorktable {
public:
    struct Window {
        BOOL visible = TRUE;
        QWidget* window = nullptr;
    };

    explicit CWorktable(int commandId) : m_commandId(commandId) {}

    void AddWindow(QWidget* window) {
        m_windows.push_back({TRUE, window});
        if (auto* dialog = dynamic_cast<CBaseDialog*>(window))
            dialog->SetWorktable(this);
    }
    CBaseDialog* GetMainViewPane() const { return m_pMainViewPane; }
    // 1: shows every window whose flag is set. 0: each flag records whether its window is shown
    // now, then the shown ones are hidden; a window its worktable had hidden stays hidden when the
    // worktable comes back.
    void ShowWindows(int show);

    int m_commandId;
    std::vector<Window> m_windows;
    CMultiDisplayDlg* m_pGrid = nullptr;
    CBaseDialog* m_pMainViewPane = nullptr;
    // 1 only in the secondary-monitor window's record.
    int m_secondary = 0;
};
