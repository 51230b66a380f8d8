#pragma once
// The window on the secondary monitor: a top-level window holding its own live-view worktable
// (display 1), with its own grid and saved layouts.

#include "ui/base_dialog.h"
#include "ui/worktable.h"

#include <memory>

class CLiveViewMainDlg;

class CSecondaryMonDlg : public CBaseDialog {
public:
    enum { IDD = 324 };

    CSecondaryMonDlg(int worktableKind, int displayIndex);
    ~CSecondaryMonDlg() override;

    void ApplyTexts() override;
    void CreateChildDialogs() override;
    void RecalcLayout() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CLiveViewMainDlg* GetChildWorktable() const { return m_pChild.get(); }
    CWorktable& GetWorktableRecord() { return m_worktable; }
    // Id -1 and the secondary flag: its live view shows no event list.
    static CWorktable SecondaryRecord() {
        CWorktable record(-1);
        record.m_secondary = 1;
        return record;
    }

private:
    std::unique_ptr<CLiveViewMainDlg> m_pChild;
    int m_worktableKind;
    int m_displayIndex;
    // Id -1: switches of the main window's worktables never touch this one.
    CWorktable m_worktable = SecondaryRecord();
};
