// Filling the device tree: 500 DVRs of 16 channels each inserted device by device, against the same
// 8,500 items with the same texts and icons put into a plain tree widget one by one.
#include "views_bench_app.h"
#include "device_tree/pell_tree_ctrl.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "ui/appearance_manager.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Measures how long a tree takes to show a full set of devices, once through
// CPellTreeCtrl::InsertDeviceItem and once through bare QTreeWidgetItem construction. Both
// benchmarks take their devices from the one Fixture that Shared() builds on first use, so the
// cost of creating devices stays out of the timed loops. Each iteration fills an empty tree,
// processes the pending events, and then empties the tree with the timer paused.
constexpr int kDevices = 500;
constexpr int kChannels = 16;

// Owns the created devices: the constructor makes them through the DVR model's ops, and the
// destructor returns each one to the same model's ops.
struct Fixture {
    Fixture() {
        EnsureViewsBenchApp();
        CAppearanceManager& manager = CAppearanceManager::GetInstance();
        manager.LoadLanguages("Language.so");
        manager.ApplyLanguage();
        manager.LoadSkin("Skin.so");
        // Devices of the device model, never logged in.
        CDeviceManager& devices = CDeviceManager::GetInstance();
        // One record is reused for all devices. The model defaults go in first so that the
        // assignments below override them, and only name and address change per device.
        DeviceInfoRecord info;
        devices.GetModelDefaults(QStringLiteral("DVR"), info);
        info.model = QStringLiteral("DVR");
        info.deviceType = kDeviceDVR;
        info.capabilityFlags = 0;
        info.channelCount = kChannels;
        const DeviceModelOps* ops = devices.FindDeviceModel(info.model)->ops;
        for (int i = 0; i < kDevices; ++i) {
            info.name = QStringLiteral("DVR %1").arg(i + 1);
            info.address = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
            DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
            devices.ApplyChannelDefaults(record, ops);
            dvrs.push_back(ops->create(record));
        }
    }
    ~Fixture() {
        for (CDevice* device : dvrs)
            CDeviceManager::GetInstance().FindDeviceModel(QStringLiteral("DVR"))->ops->destroy(device);
    }

    std::vector<CDevice*> dvrs;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_PellTreeInsertDevices(benchmark::State& state) {
    Fixture& f = Shared();
    CPellTreeCtrl tree;
    tree.resize(300, 800);
    tree.LoadSkinIcons();
    tree.show();
    for (auto _ : state) {
        for (CDevice* device : f.dvrs)
            tree.InsertDeviceItem(device, TVI_ROOT);
        // Still inside the timing, so that the layout and paint work queued by the insertions is
        // counted along with them.
        QApplication::processEvents();
        state.PauseTiming();
        tree.DeleteAllItems();
        // Handles the events left by the deletion while the timer is paused; otherwise they would
        // be charged to the next iteration's fill.
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // Counts devices, not tree items: one iteration adds 500 here although 8,500 items were
    // inserted. The plain tree uses the same unit, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_PellTreeInsertDevices)->Unit(benchmark::kMillisecond);

void BM_PlainTreeInsertItems(benchmark::State& state) {
    Fixture& f = Shared();
    // Never shown or filled; it only supplies the skin's images and icon size to the plain tree.
    CPellTreeCtrl icons;
    icons.LoadSkinIcons();
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setIconSize(icons.iconSize());
    tree.resize(300, 800);
    tree.show();
    // The first device and its first channel stand for all the others, so the icons are looked up
    // once, outside the timed loop.
    const QIcon deviceIcon(icons.GetImage(CPellTreeCtrl::GetDeviceImage(f.dvrs[0])));
    const QIcon channelIcon(icons.GetImage(CPellTreeCtrl::GetChannelImage(f.dvrs[0]->GetChannel(0))));
    for (auto _ : state) {
        for (CDevice* device : f.dvrs) {
            // Constructing an item with a parent appends it and hands over ownership, so
            // tree.clear() below frees devices and channels alike.
            auto* item = new QTreeWidgetItem(&tree, QStringList{device->GetName()});
            item->setIcon(0, deviceIcon);
            for (int i = 0; i < device->GetChannelCount(); ++i) {
                auto* channel =
                    new QTreeWidgetItem(item, QStringList{device->GetChannel(i)->GetDisplayName()});
                channel->setIcon(0, channelIcon);
            }
        }
        QApplication::processEvents();
        state.PauseTiming();
        tree.clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_PlainTreeInsertItems)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
