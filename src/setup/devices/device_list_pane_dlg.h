#pragma once
// The device list section of a side pane: every device with its channels. The host gets the
// trees' notifications (drags, double clicks, selection) after the pane's own handling.

#include "setup/devices/device_list_tree_ctrl.h"
#include "ui/folding_pane_dlg.h"
#include "views/group_list_tree_ctrl.h"

class CDeviceListPaneDlg : public CFoldingPaneDlg {
public:
    enum { IDD = 109, IDC_TREE_DEVICE = 1009, IDC_TREE_REGION = 1012 };

    explicit CDeviceListPaneDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    void DrawBackground(QPainter* dc, const CRect& client) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The title with the number of devices.
    void UpdateTitle(BOOL redraw);
    // The item of the last right click (the empty record when none was hit).
    const TreeItemInfo& GetContextItem() const { return m_contextItem; }

    CGroupListTreeCtrl m_regionTree;
    CDeviceListTreeCtrl m_deviceTree;
    // The hosts read it to know that the device tree is the active one.
    int m_treeInUse = 1;
    // Where the trees' notifications go; null: the parent.
    QWidget* m_notifyTarget = nullptr;

private:
    TreeItemInfo m_contextItem;
};
