// The IP camera configuration sheet over one simulated camera (new firmware) on loopback, offscreen:
// the camera's device cache invalidated, the sheet created for the camera selected in a device list
// pane, and every tab selected in turn until each page has been bound, loaded and painted once.
// Baseline: the device-library calls that one such pass made, captured once from the simulator's
// request log and replayed directly into local buffers. Target: the sheet at least 0.3 of the
// baseline's speed. Counters: pages, library calls per pass and the time per page.
#include "bench/support/corvia_replay.h"
#include "bench/support/simulated_camera.h"

#include "device_tree/device_list_pane_dlg.h"
#include "params/device_param_cache.h"
#include "params/param_config_page.h"
#include "params/param_dir.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "ui/controls/bitmap_tab_ctrl.h"

#include <QtCore/QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The camera, selected in a device list pane.
struct SheetCamera : bench::SimulatedCamera {
    std::unique_ptr<CDeviceListPaneDlg> pane;

    SheetCamera() {
        if (!device)
            return;
        pane = std::make_unique<CDeviceListPaneDlg>();
        pane->m_deviceTree.SelectItem(pane->m_deviceTree.InsertDeviceItem(device.get(), TVI_ROOT));
    }
};

SheetCamera& TheSheetCamera() {
    static SheetCamera camera;
    return camera;
}

// One pass: the camera's cache forgotten, the sheet created and every tab shown, loaded and painted.
int OpenEveryTab(SheetCamera& camera) {
    camera.device->GetParamCache()->GetRoot()->InvalidateParams(false);
    CIPCConfigDlg sheet(camera.pane.get());
    sheet.Create();
    sheet.resize(900, 640);
    sheet.ReloadActivePage();
    sheet.grab();
    const int tabs = sheet.GetTabCtrl()->GetItemCount();
    for (int tab = 1; tab < tabs; ++tab) {
        sheet.GetTabCtrl()->SetCurSel(tab);
        sheet.OnTabSelChange();
        sheet.grab();
    }
    sheet.Close();
    return tabs;
}

void BM_SheetEveryTab(benchmark::State& state) {
    SheetCamera& camera = TheSheetCamera();
    if (!camera.device) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    camera.sim->LogParamRequests(true);
    const int pages = OpenEveryTab(camera);
    camera.sim->LogParamRequests(false);
    const size_t calls = camera.sim->ParamRequests().size();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        OpenEveryTab(camera);
    state.counters["pages"] = pages;
    state.counters["sdk_calls"] = double(calls);
    state.counters["ms_per_page"] =
        double(timer.nsecsElapsed()) / 1e6 / double(state.iterations()) / double(std::max(pages, 1));
}

void BM_SheetBaseline(benchmark::State& state) {
    SheetCamera& camera = TheSheetCamera();
    if (!camera.device) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    camera.sim->LogParamRequests(true);
    OpenEveryTab(camera);
    camera.sim->LogParamRequests(false);
    const std::vector<devsim::DevSimParamRequest> calls = camera.sim->ParamRequests();
    const int session = camera.device->GetSession();
    std::vector<uint8_t> buffer(4096);
    for (auto _ : state)
        for (const auto& call : calls)
            benchmark::DoNotOptimize(bench::ReplayCall(session, call, buffer.data()));
    state.counters["sdk_calls"] = double(calls.size());
}

} // namespace

BENCHMARK(BM_SheetEveryTab)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SheetBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
