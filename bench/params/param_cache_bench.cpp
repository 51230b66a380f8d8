// The IP camera's parameter cache against the device library used directly, over one simulated camera
// (new firmware) on loopback.
//
// Load: the device cache's tree is invalidated and every item loaded in tree order. Save: a view
// cache changes one item of every settable group and saves the root. The baselines are the same
// device-library calls, captured once from the simulator's log of the requests it received during one
// cached load (and one cached save), replayed directly into local buffers. Targets: the cached load at
// least 0.8 of its baseline's speed; the save's ratio is reported. Counters: the library calls per
// load or save, and the firmware queries among them (each gated group asks again).
#include "app/last_error.h"
#include "bench/support/corvia_replay.h"
#include "bench/support/simulated_camera.h"
#include "bench/support/ui_thread.h"
#include "params/device_param_cache.h"
#include "params/param_dir.h"
#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "tools/devsim/devsim_server.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using corvia::MsgType;
using corvia::RecordFunction;
using Path = std::vector<std::pair<int, int>>;

bench::UiThread& Ui() {
    static int argc = 1;
    static char arg0[] = "param_cache_bench";
    static char* argv[] = {arg0, nullptr};
    static bench::UiThread ui(argc, argv);
    return ui;
}

struct Camera : bench::SimulatedCamera {
    CDeviceParamCache* Cache() { return device->GetParamCache(); }
};

Camera& TheCamera() {
    Ui();
    static Camera camera;
    return camera;
}

void CollectItems(CParamDir* dir, std::vector<CParamItem*>& out) {
    for (auto& [id, item] : dir->GetItems())
        if (!item->IsAlias())
            out.push_back(item.get());
    for (auto& [key, child] : dir->GetChildren())
        CollectItems(child.get(), out);
}

void LoadTree(CDeviceParamCache* cache, const std::vector<CParamItem*>& items) {
    cache->GetRoot()->InvalidateParams(false);
    for (CParamItem* item : items)
        cache->LoadParam(item);
}

// One item of every group the camera's set table writes (the zero stubs send nothing), with two
// values that are both valid where it stands.
struct Edit {
    Path path;
    int id;
    int a, b;
};
const Edit kEdits[] = {
    {{{kParamDirChannel, 0}}, 108, 40, 60},                       // image quality
    {{{kParamDirChannel, 0}, {kParamDirStream, 1}}, 147, 20, 25}, // stream
    {{}, 4, 8, 9},                                                // device time (zone)
    {{}, 73, 0, 1},                                               // record configuration
    {{{kParamDirChannel, 0}}, 205, 0, 1},                         // record schedule
    {{{kParamDirAlarmInput, 0}}, 179, 5, 6},                      // alarm input
    {{{kParamDirAlarmOutput, 0}}, 177, 0, 1},                     // alarm output
    {{{kParamDirChannel, 0}}, 121, 0, 1},                         // OSD
    {{{kParamDirNetwork, 0}}, 39, 6000, 6002},                    // Ethernet
    {{}, 103, 7000, 7002},                                        // service ports
    {{}, 11, 0, 1},                                               // device name (text)
    {{{kParamDirChannel, 0}}, 167, 5, 10},                        // day and night
    {{{kParamDirAlarmInput, 1}}, 179, 5, 6},                      // motion detection
    {{}, 12, 0, 1},                                               // time source
    {{}, 14, 5, 6},                                               // NTP
    {{}, 66, 60, 120},                                            // DDNS
    {{{kParamDirNetwork, 0}}, 51, 0, 1},                          // PPPoE
    {{{kParamDirChannel, 0}}, 168, 0, 1},                         // iris
    {{{kParamDirChannel, 0}}, 170, 0, 1},                         // WDR
    {{}, 176, 0, 1},                                              // video output
    {{{kParamDirNetwork, 1}}, 31, 0, 1},                          // Wi-Fi
    {{{kParamDirNetwork, 4}}, 229, 25, 587},                      // e-mail
    {{{kParamDirNetwork, 3}}, 244, 21, 2121},                     // FTP
    {{}, 100, 0, 1},                                              // talkback
    {{}, 1, 0, 1},                                                // language
    {{{kParamDirChannel, 0}}, 115, 30, 40},                       // noise reduction
    {{{kParamDirChannel, 0}}, 116, 0, 1},                         // flip
    {{{kParamDirChannel, 0}}, 118, 0, 1},                         // exposure control
    {{}, 63, 80, 8080},                                           // HTTP port
    {{}, 156, 1, 2},                                              // PTZ serial port
    {{{kParamDirChannel, 0}}, 173, 0, 4},                         // white balance
    {{{kParamDirChannel, 0}}, 172, 0, 2},                         // metering
    {{{kParamDirChannel, 0}}, 174, 100, 200},                     // exposure level
    {{{kParamDirChannel, 0}}, 171, 0, 1},                         // backlight compensation
    {{{kParamDirChannel, 0}, {kParamDirStream, 1}}, 148, 25, 50}, // I-frame interval
    {{}, 74, 0, 1},                                               // ONVIF authentication
    {{}, 259, 10, 20},                                            // snapshot
    {{{kParamDirChannel, 0}}, 275, 10, 20},                       // overlay text
};

std::vector<devsim::DevSimParamRequest> Capture(Camera& camera, const std::function<void()>& run) {
    camera.sim->LogParamRequests(true);
    run();
    camera.sim->LogParamRequests(false);
    return camera.sim->ParamRequests();
}

int FirmwareQueries(const std::vector<devsim::DevSimParamRequest>& calls) {
    int n = 0;
    for (const auto& call : calls)
        n += call.type == MsgType::GetState && call.command == CMD_GET_VERSION_INFO;
    return n;
}

// The calls one load or save makes, the firmware queries among them, and the time per call.
void SetCallCounters(benchmark::State& state, const std::vector<devsim::DevSimParamRequest>& calls,
                     qint64 elapsedNs) {
    state.counters["sdk_calls"] = double(calls.size());
    state.counters["firmware_queries"] = double(FirmwareQueries(calls));
    const double made = double(state.iterations()) * double(calls.size());
    state.counters["us_per_call"] = made > 0 ? double(elapsedNs) / 1000.0 / made : 0;
}

void BM_CachedLoad(benchmark::State& state) {
    Camera& camera = TheCamera();
    if (!camera.device) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    std::vector<CParamItem*> items;
    CollectItems(camera.Cache()->GetRoot(), items);
    const auto calls = Capture(camera, [&] { LoadTree(camera.Cache(), items); });
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        LoadTree(camera.Cache(), items);
    SetCallCounters(state, calls, timer.nsecsElapsed());
    state.counters["items"] = double(items.size());
}

void BM_DirectLoad(benchmark::State& state) {
    Camera& camera = TheCamera();
    if (!camera.device) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    std::vector<CParamItem*> items;
    CollectItems(camera.Cache()->GetRoot(), items);
    const auto calls = Capture(camera, [&] { LoadTree(camera.Cache(), items); });
    const int session = camera.device->GetSession();
    std::vector<uint8_t> buffer(4096);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        for (const auto& call : calls)
            benchmark::DoNotOptimize(bench::ReplayCall(session, call, buffer.data()));
    SetCallCounters(state, calls, timer.nsecsElapsed());
}

CParamDir* DirAt(CDeviceParamCache* cache, const Path& path) {
    CParamDir* dir = cache->GetRoot();
    for (auto [kind, index] : path)
        dir = dir ? cache->FindSubDir(kind, dir, index) : nullptr;
    return dir;
}

// Every edit changes its item (to the other of its two values) in the view, then the root is saved:
// one write per settable group. False with the reason when an edit or the save fails.
bool SaveEdits(CDeviceParamCache& view, std::string* error) {
    for (const Edit& e : kEdits) {
        CParamDir* dir = DirAt(&view, e.path);
        CParamItem* item = dir ? view.FindParam(dir, e.id) : nullptr;
        if (!item || ParamFailed(view.LoadParam(item))) {
            *error = "no item " + std::to_string(e.id);
            return false;
        }
        int r = 0;
        switch (item->GetKind()) {
        case kParamText:
            r = view.SetParamString(item->GetText() == QLatin1String("cam-a") ? QStringLiteral("cam-b")
                                                                              : QStringLiteral("cam-a"),
                                    item);
            break;
        case kParamRange:
            r = view.SetParamFromText(item, QString::number(item->GetIntValue() == e.a ? e.b : e.a));
            break;
        case kParamEnum:
            r = view.SetParamEnum(item, unsigned(item->GetIntValue() == e.a ? e.b : e.a));
            break;
        default:
            r = view.SetParamInt(item->GetIntValue() == e.a ? e.b : e.a, item);
            break;
        }
        if (r != kParamChanged) {
            *error = "edit of " + std::to_string(e.id) + " refused";
            return false;
        }
    }
    if (view.SaveParamDir(view.GetRoot()) != kParamChanged) {
        *error = "save failed: " + GetLastErrorText().toStdString();
        return false;
    }
    return true;
}

void BM_CachedSave(benchmark::State& state) {
    Camera& camera = TheCamera();
    if (!camera.device) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    CDeviceParamCache view;
    view.AttachUpstream(camera.Cache());
    std::string error;
    const auto calls = Capture(camera, [&] { SaveEdits(view, &error); });
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        if (!SaveEdits(view, &error))
            break;
    if (!error.empty())
        state.SkipWithError(error.c_str());
    SetCallCounters(state, calls, timer.nsecsElapsed());
}

void BM_DirectSave(benchmark::State& state) {
    Camera& camera = TheCamera();
    if (!camera.device) {
        state.SkipWithError(camera.error.c_str());
        return;
    }
    CDeviceParamCache view;
    view.AttachUpstream(camera.Cache());
    std::string error;
    const auto calls = Capture(camera, [&] { SaveEdits(view, &error); });
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int session = camera.device->GetSession();
    std::vector<uint8_t> buffer(4096);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        for (const auto& call : calls)
            benchmark::DoNotOptimize(bench::ReplayCall(session, call, buffer.data()));
    SetCallCounters(state, calls, timer.nsecsElapsed());
}

} // namespace

BENCHMARK(BM_CachedLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CachedSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
