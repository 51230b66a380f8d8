#pragma once
// The playback worktable: the side pane (device list and record search), the tool bar, the view pane
// with the playback grid, and the control panel with the time line at the bottom, taller while the grid plays
// in step.

#include "app/message_receiver.h"
#include "ui/container_pane.h"
#include "views/playback_aux_tool_bar_dlg.h"
#include "views/playback_control_panel.h"
#include "views/playback_main_view_pane_dlg.h"
#include "views/playback_side_pane_dlg.h"

class CMultiDisplayDlg;

class CPlaybackMainDlg : public CContainerPane, public CMonitorMessageReceiver {
public:
    enum { IDD = 106 };

    explicit CPlaybackMainDlg(QWidget* parent = nullptr);
    ~CPlaybackMainDlg() override;

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSystemMessage(const CSystemMessage& message) override;
    void OnDisplayMessage(const CDisplayMessage& message) override;

    // The worktable's video grid and main view pane; they exist from construction.
    CMultiDisplayDlg* GetGrid() { return &m_viewPane.GetGrid(); }
    CBaseDialog* GetMainViewPane() { return &m_viewPane; }
    CPlaybackSidePaneDlg& GetSidePane() { return m_sidePane; }
    CPlaybackAuxToolBarDlg& GetToolBar() { return m_toolBar; }
    CPlaybackMainViewPaneDlg& GetViewPane() { return m_viewPane; }
    CPlaybackControlPanel& GetControlPanel() { return m_controlPanel; }

private:
    CPlaybackSidePaneDlg m_sidePane;
    CPlaybackAuxToolBarDlg m_toolBar;
    CPlaybackMainViewPaneDlg m_viewPane;
    CPlaybackControlPanel m_controlPanel;
};
