#pragma once
// The device tree of the device list pane: every device of the device manager with its channels,
// kept in step with the device messages of the bus. An IP camera is one item for the device and
// its only channel.

#include "app/message_receiver.h"
#include "device_tree/pell_tree_ctrl.h"

class CDeviceListTreeCtrl : public CPellTreeCtrl, public CMonitorMessageReceiver {
public:
    explicit CDeviceListTreeCtrl(QWidget* parent = nullptr, int id = 0);
    ~CDeviceListTreeCtrl() override;

    // Empties the tree and fills it from the device manager, each device expanded.
    void Rebuild();

    void OnDeviceMessage(const CDeviceMessage& message) override;

private:
    void InsertDevice(CDevice* device);
};
