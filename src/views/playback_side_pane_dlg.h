#pragma once
// The side pane of the playback worktable: the device list above, the record search pane below.
// The channel the user picks in the device list becomes the search pane's channel.

#include "device_tree/device_list_pane_dlg.h"
#include "ui/side_pane.h"
#include "views/search_record_pane_dlg.h"

struct TreeItemInfo;

class CPlaybackSidePaneDlg : public CSidePane {
public:
    // Answered by re-reading the shown tree's selection, though nothing in the program sends it.
    static constexpr UINT kReselectNotify = 31042;

    explicit CPlaybackSidePaneDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int GetPaneWidth() const { return m_paneWidth; }
    CDeviceListPaneDlg& GetDeviceList() { return m_deviceList; }
    CSearchRecordPaneDlg& GetSearchPane() { return m_searchPane; }

private:
    void OnTreeSelection(const TreeItemInfo* info);
    void ClearSearchChannel();

    CDeviceListPaneDlg m_deviceList;
    CSearchRecordPaneDlg m_searchPane;
    int m_paneWidth = 0;
};
