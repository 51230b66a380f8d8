#pragma once
// The side pane of the live-view worktable: the device list at the top, the event list (main
// window only) and the PTZ pane at the bottom, each foldable; the device list and the event list
// are never folded together. The device tree's selection is the PTZ pane's channel, and tree items
// are dragged from here onto the video grid.

#include "setup/device_list_pane_dlg.h"
#include "ui/side_pane.h"
#include "views/event_list_pane_dlg.h"
#include "views/ptz_pane_dlg.h"

#include <memory>

class CLiveViewLayoutList;

class CLiveViewSidePane : public CSidePane {
public:
    explicit CLiveViewSidePane(CLiveViewLayoutList* layoutList, QWidget* parent = nullptr);
    ~CLiveViewSidePane() override;

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Null on the secondary monitor.
    CEventListPaneDlg* GetEventList() const { return m_eventList.get(); }
    int GetPaneWidth() const { return m_paneWidth; }

    CLiveViewLayoutList* m_pLayoutList;
    CDeviceListPaneDlg m_deviceList;
    std::unique_ptr<CEventListPaneDlg> m_eventList;
    CPtzPaneDlg m_ptzPane;
    int m_paneWidth = 0;
    int m_eventListHeight = 0;

private:
    void OnFoldRequest(UINT_PTR id);
    void OnTreeSelection(const TreeItemInfo* info);
    void OnBeginDrag(const TreeItemInfo* info);
};
