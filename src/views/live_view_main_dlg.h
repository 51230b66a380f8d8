#pragma once
// The live-view worktable of one display: the pane the main window shows for live view (display
// 0) and the secondary-monitor window holds (display 1). It holds the side pane, the tool bar, the
// view pane with the video grid and a tab per saved layout, loads the display's saved layouts once
// the main window is up, and adds, renames and deletes layouts from the tabs' menu.

#include "app/message_receiver.h"
#include "ui/container_pane.h"
#include "ui/controls/bitmap_tab_ctrl.h"
#include "views/live_view_aux_tool_bar_dlg.h"
#include "views/live_view_layout_list.h"
#include "views/live_view_main_view_pane_dlg.h"
#include "views/live_view_side_pane.h"

class CMultiDisplayDlg;

class CLiveViewMainDlg : public CContainerPane, public CMonitorMessageReceiver {
public:
    enum { IDD = 105, IDC_LAYOUT_TAB = 103 };
    // Menu 160 of the layout tabs.
    enum : UINT {
        IDR_MENU_LAYOUT = 160,
        ID_ADD_LAYOUT = 32807,
        ID_RENAME_LAYOUT = 32809,
        ID_DELETE_LAYOUT = 32789
    };

    explicit CLiveViewMainDlg(int displayIndex, QWidget* parent = nullptr);
    ~CLiveViewMainDlg() override;

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnSystemMessage(const CSystemMessage& message) override;
    void OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& message) override;

    // The worktable's video grid and main view pane (the command target); they exist from
    // construction, so hosts can record them before the window is made.
    CMultiDisplayDlg* GetGrid() { return m_viewPane.GetGrid(); }
    CBaseDialog* GetMainViewPane() { return &m_viewPane; }
    CLiveViewLayoutList& GetLayoutList() { return m_layoutList; }
    int GetDisplayIndex() const { return m_layoutList.GetDisplayIndex(); }
    CLiveViewSidePane& GetSidePane() { return m_sidePane; }
    CLiveViewAuxToolBarDlg& GetToolBar() { return m_toolBar; }
    CLiveViewMainViewPaneDlg& GetViewPane() { return m_viewPane; }
    CBitmapTabCtrl& GetLayoutTabs() { return m_layoutTabs; }
    bool IsDockedRight() const { return m_dockRight; }

private:
    // A tab action refused while a tour runs, with its message; true when refused.
    bool RefuseDuringTour() const;
    void FillLayoutTabs();
    void OnTabRightClick(const NMTABCLICK& click);
    void OnTabDoubleClick(const NMTABCLICK& click);
    void OnAddLayout();
    void OnRenameLayout();
    void OnDeleteLayout();
    void OnFoldRequest();
    void OnDockToggled();
    void TraceFirstPictures();

    CLiveViewLayoutList m_layoutList;
    CLiveViewSidePane m_sidePane;
    CLiveViewAuxToolBarDlg m_toolBar;
    CLiveViewMainViewPaneDlg m_viewPane;
    bool m_dockRight = false;
    CBitmapTabCtrl m_layoutTabs;
    bool m_layoutsLoaded = false;
    // While a tab is removed: its selection change applies nothing.
    bool m_removingTab = false;
};
