#pragma once
// The strip across the top of the main window: the logo that Config.ini names, the main tool bar
// and the system information pane.

#include "platform/win/rect.h"
#include "shell/main_tool_bar_dlg.h"
#include "shell/sys_info_pane_dlg.h"
#include "ui/container_bar.h"
#include "ui/controls/bitmap_ex.h"

class CHeaderPaneDlg : public CContainerBar {
public:
    enum { IDD = 108 };

    explicit CHeaderPaneDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    void DrawClient(QPainter* dc, const CRect& inner) override;

    CSysInfoPaneDlg& GetSysInfoPane() { return m_sysInfoPane; }
    CMainToolBarDlg& GetMainToolBar() { return m_mainToolBar; }

    CSysInfoPaneDlg m_sysInfoPane;
    CMainToolBarDlg m_mainToolBar;
    CBitmapEx m_logo;
    // Where the system information pane sits: x from the inner right edge, y from the top.
    CSize m_sysInfoPanePos;
};
