#pragma once
// The live-view worktable of one display: the pane the main window shows for live view (display
// 0) and the secondary-monitor window holds (display 1). It owns the display's saved layouts and
// loads them once the main window is up.

#include "app/message_receiver.h"
#include "ui/container_pane.h"
#include "views/live_view_layout_list.h"

class CMultiDisplayDlg;

class CLiveViewMainDlg : public CContainerPane, public CMonitorMessageReceiver {
public:
    enum { IDD = 105 };

    explicit CLiveViewMainDlg(int displayIndex, QWidget* parent = nullptr);
    ~CLiveViewMainDlg() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;

    void OnSystemMessage(const CSystemMessage& message) override;

    // The worktable's video grid and main view pane (null until they are built).
    CMultiDisplayDlg* GetGrid() const { return m_pGrid; }
    CBaseDialog* GetMainViewPane() const { return m_pMainViewPane; }
    CLiveViewLayoutList& GetLayoutList() { return m_layoutList; }
    int GetDisplayIndex() const { return m_layoutList.GetDisplayIndex(); }

private:
    CLiveViewLayoutList m_layoutList;
    CMultiDisplayDlg* m_pGrid = nullptr;
    CBaseDialog* m_pMainViewPane = nullptr;
    bool m_layoutsLoaded = false;
};
