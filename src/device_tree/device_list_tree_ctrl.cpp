/*
 * Keeps the items in step with the device messages: an addition inserts, a name change relabels, a
 * deletion removes, and other kinds go to the base tree's updater. The constructor subscribes and
 * the destructor unsubscribes, while Rebuild starts over from the device manager.
 */
#include "device_tree/device_list_tree_ctrl.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"

CDeviceListTreeCtrl::CDeviceListTreeCtrl(QWidget* parent, int id) : CPellTreeCtrl(parent, id) {
    Subscribe(CDeviceMessage::GetList());
}

CDeviceListTreeCtrl::~CDeviceListTreeCtrl() {
    Unsubscribe();
}

void CDeviceListTreeCtrl::InsertDevice(CDevice* device) {
    const HTREEITEM item = InsertDeviceItem(device, TVI_ROOT);
    if (item != 0)
        Expand(item, TVE_EXPAND);
}

void CDeviceListTreeCtrl::Rebuild() {
    DeleteAllItems();
    HTREEITEM first = 0;
    const CDeviceManager& manager = CDeviceManager::GetInstance();
    auto it = manager.BeginDevices();
    while (CDevice* device = manager.GetNextDevice(it)) {
        InsertDevice(device);
        if (first == 0)
            first = FindItem(device);
    }
    if (QTreeWidgetItem* item = GetTreeItem(first))
        scrollToItem(item);
}

void CDeviceListTreeCtrl::OnDeviceMessage(const CDeviceMessage& message) {
    switch (message.m_kind) {
    case CDeviceMessage::kDeviceAdded:
        // The FindItem test lets a device that Rebuild has already inserted be announced later
        // without getting a second item.
        if (message.m_device != nullptr && FindItem(message.m_device) == 0)
            InsertDevice(message.m_device);
        break;
    case CDeviceMessage::kDeviceChanged:
        // The mask is a set of bits; a change that lacks the name bit leaves the item as it is.
        if ((message.m_changeMask & kChangeName) && message.m_device != nullptr) {
            if (const HTREEITEM item = FindItem(message.m_device))
                SetItemText(item, message.m_device->GetName());
        }
        break;
    case CDeviceMessage::kDeviceDeleting:
        DeleteItem(FindItem(message.m_device));
        break;
    default:
        UpdateItemsFromDeviceMessage(message);
        break;
    }
}
