#pragma once
// The region tree of the device manager with the channels each region holds, kept current from
// the bus. An IP camera's channel shows as its device's item: the camera has one channel and the
// tree shows the camera itself.

#include "app/message_receiver.h"
#include "device_tree/pell_tree_ctrl.h"

class CGroupListTreeCtrl : public CPellTreeCtrl, public CMonitorMessageReceiver {
public:
    explicit CGroupListTreeCtrl(QWidget* parent = nullptr, int id = 0);
    ~CGroupListTreeCtrl() override;

    // Empties the tree and fills it from the device manager's root region, if there is one.
    void Rebuild();
    // The region's item under parent, with its sub-regions (expanded) and channels below it.
    HTREEITEM InsertRegionTree(CRegion* region, HTREEITEM parent);

    void OnRegionMessage(const CRegionMessage& message) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;

private:
    // The item of a channel: its own, or its device's for an IP camera; 0 when it has none.
    HTREEITEM FindChannelItem(CChannel* channel) const override;
    HTREEITEM InsertChannelOrCamera(CChannel* channel, HTREEITEM parent);
    // Sorts the siblings of an item (the top level for a top-level item).
    void SortSiblings(HTREEITEM item);
};
