#pragma once
// The side pane of the live-view worktable: the device list at the top, the event list (main
// window only), the picture settings and the PTZ pane at the bottom, each foldable; the device list and the
// event list are never folded together. The device tree's selection is the PTZ pane's channel, and tree items
// are dragged from here onto the video grid.

#include "device_tree/device_list_pane_dlg.h"
#include "ui/side_pane.h"
#include "views/channel_param_adjust_pane_dlg.h"
#include "views/event_list_pane_dlg.h"
#include "views/ptz_pane_dlg.h"

#include <memory>

class CChannel;
class CDevice;
class CLiveViewLayoutList;
class CMultiDisplayDlg;

class CLiveViewSidePane : public CSidePane {
public:
    explicit CLiveViewSidePane(CLiveViewLayoutList* layoutList, QWidget* parent = nullptr);
    ~CLiveViewSidePane() override;

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    enum : UINT { ID_DUAL_STREAM = 32873 };

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A double-click in the tree (stream type 1) or the dual-stream command (2): a channel opens in
    // the focused window or closes where it is shown; a DVR shows or closes main and sub stream
    // pairs of its channels.
    void OpenTreeItem(const TreeItemInfo& item, int streamType);

    // Null on the secondary monitor.
    CEventListPaneDlg* GetEventList() const { return m_eventList.get(); }
    int GetPaneWidth() const { return m_paneWidth; }

    CLiveViewLayoutList* m_pLayoutList;
    CDeviceListPaneDlg m_deviceList;
    std::unique_ptr<CEventListPaneDlg> m_eventList;
    CChannelParamAdjustPaneDlg m_imageParamPane;
    CPtzPaneDlg m_ptzPane;
    int m_paneWidth = 0;
    int m_eventListHeight = 0;

private:
    void OnFoldRequest(UINT_PTR id);
    void OnTreeSelection(const TreeItemInfo* info);
    void OnBeginDrag(const TreeItemInfo* info);
    void OnTreeDoubleClick();
    bool RefuseDuringTour() const;
    void OpenChannel(CMultiDisplayDlg& grid, CChannel& channel, int streamType);
    void ToggleDvrPairs(CMultiDisplayDlg& grid, CDevice& device);
};
