/*
 * Mirrors the region hierarchy of the device manager as tree items and then keeps them current by
 * applying bus messages one at a time. Rebuild walks the regions recursively, while later messages
 * find their item through the object-to-item map of the base class. An object without an item
 * yields handle 0, which the item calls reject, so messages about objects not in the tree change
 * nothing.
 */
#include "device_tree/group_list_tree_ctrl.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "media/devices/region.h"

CGroupListTreeCtrl::CGroupListTreeCtrl(QWidget* parent, int id) : CPellTreeCtrl(parent, id) {
    Subscribe(CRegionMessage::GetList());
    Subscribe(CDeviceMessage::GetList());
}

// Leaves the bus before the base destructor starts to take the items apart.
CGroupListTreeCtrl::~CGroupListTreeCtrl() {
    Unsubscribe();
}

void CGroupListTreeCtrl::Rebuild() {
    DeleteAllItems();
    if (CRegion* root = CDeviceManager::GetInstance().GetRootRegion())
        Expand(InsertRegionTree(root, TVI_ROOT), TVE_EXPAND);
}

HTREEITEM CGroupListTreeCtrl::InsertRegionTree(CRegion* region, HTREEITEM parent) {
    const HTREEITEM item = InsertRegionItem(region, parent);
    if (item == 0)
        return 0;
    // Sub-regions go in before channels, the same order CompareItems gives, since no sort follows
    // here.
    for (CRegion* subRegion : region->GetSubRegions())
        Expand(InsertRegionTree(subRegion, item), TVE_EXPAND);
    for (CChannel* channel : region->GetChannels())
        InsertChannelOrCamera(channel, item);
    return item;
}

HTREEITEM CGroupListTreeCtrl::FindChannelItem(CChannel* channel) const {
    if (channel == nullptr)
        return 0;
    CDevice* device = channel->GetDevice();
    // Must make the same choice as InsertChannelOrCamera: a camera is mapped under its device, so
    // a lookup by channel would find nothing.
    return device->GetDeviceType() == kDeviceIPCamera ? FindItem(device) : FindItem(channel);
}

HTREEITEM CGroupListTreeCtrl::InsertChannelOrCamera(CChannel* channel, HTREEITEM parent) {
    if (channel == nullptr)
        return 0;
    CDevice* device = channel->GetDevice();
    return device->GetDeviceType() == kDeviceIPCamera ? InsertDeviceItem(device, parent)
                                                      : InsertChannelItem(channel, parent);
}

void CGroupListTreeCtrl::SortSiblings(HTREEITEM item) {
    if (item == 0)
        return;
    const HTREEITEM parent = GetParentItem(item);
    SortChildren(parent != 0 ? parent : TVI_ROOT);
}

void CGroupListTreeCtrl::OnRegionMessage(const CRegionMessage& message) {
    switch (message.m_kind) {
    case CRegionMessage::kRegionAdded: {
        HTREEITEM parent = TVI_ROOT;
        // A null m_region2 means a top-level region. If the parent is given but has no item, the
        // new region is not shown.
        if (message.m_region2 != nullptr) {
            parent = FindItem(message.m_region2);
            if (parent == 0)
                return;
        }
        if (InsertRegionItem(message.m_region, parent) == 0)
            return;
        SortChildren(parent);
        // For TVI_ROOT this finds no item and does nothing.
        Expand(parent, TVE_EXPAND);
        break;
    }
    case CRegionMessage::kRegionChanged:
        if ((message.m_changeMask & 1) && message.m_region != nullptr) {
            if (const HTREEITEM item = FindItem(message.m_region))
                SetItemText(item, message.m_region->GetName());
        }
        break;
    case CRegionMessage::kChannelAdded: {
        const HTREEITEM regionItem = FindItem(message.m_region);
        if (regionItem == 0)
            return;
        InsertChannelOrCamera(message.m_channel, regionItem);
        Expand(regionItem, TVE_EXPAND);
        break;
    }
    case CRegionMessage::kChannelRemoved:
        // The lookup reads the channel's device, so the channel must still be alive and attached
        // when this message arrives.
        DeleteItem(FindChannelItem(message.m_channel));
        break;
    case CRegionMessage::kRegionDeleted:
        // Deleting the region's item also deletes the items of its sub-regions and channels.
        DeleteItem(FindItem(message.m_region));
        break;
    case CRegionMessage::kRegionMovedDown:
    case CRegionMessage::kRegionMovedUp:
        // The direction does not matter: the siblings are sorted again by their order numbers,
        // which must already hold the new values.
        SortSiblings(FindItem(message.m_region));
        break;
    case CRegionMessage::kChannelMovedDown:
    case CRegionMessage::kChannelMovedUp:
        SortSiblings(FindChannelItem(message.m_channel));
        break;
    default:
        break;
    }
}

void CGroupListTreeCtrl::OnDeviceMessage(const CDeviceMessage& message) {
    UpdateItemsFromDeviceMessage(message);
}
