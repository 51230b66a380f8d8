// What one video pane costs beside its decoder, at every pane size. One stream of a simulated NVR
// (corvia-devsim as a separate process on loopback, paced at 25 pictures/s): its 704 x 576 4 Mbit/s
// H.264 main stream (d1) or its 352 x 288 sub stream (cif), through the whole road (device library,
// channel source, frame queue, stream player, libvidora) into one pane of 352 x 288, 704 x 576,
// 1280 x 720 or 1920 x 1080 on the offscreen platform, the picture stretched over the whole pane and
// painted into its backing store.
//
// Figures per case, all from process CPU time and measured in the same run:
//   pane    = CPU per second of video of the pane / CPU per second of video of the baseline, which
//             decodes the same packets (the simulator's loop for that stream) with libvidora's decoder
//             settings, paced at 25 pictures/s, and does nothing else;
//   display = CPU per picture of everything after decoding (conversion, scaling, copies, painting),
//             taken as the pane's CPU less that of the same road whose output has no area (the
//             player decodes, nothing is converted or painted), / CPU of one memcpy of the pane's
//             RGB32 picture (width x height x 4 bytes).
// The same pane hidden is measured as well (hidden_cpu_per_s): it should cost what the road without an
// area costs. Targets: pane at most 1.5 for d1 at 704 x 576 and smaller; display at most 4
// everywhere. One line per case is printed at the end: "pane_cost STREAM WIDTHxHEIGHT pane=P
// display=D"; the load beside each figure is in the counters.
#include "bench/support/cpu_time.h"
#include "bench/support/decode_limit.h"
#include "bench/support/nvr_login.h"
#include "bench/support/simulator_process.h"
#include "bench/support/ui_thread.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "platform/vidora/vidora.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kBitrate = 4000;
constexpr int kMainWidth = 704, kMainHeight = 576;
constexpr int kSubWidth = 352, kSubHeight = 288;
constexpr double kBaselineSeconds = 8;
constexpr int kWarmUpMs = 2000;
constexpr int kSlices = 6;
constexpr int kSliceMs = 2000;
constexpr int kSettleMs = 300;

struct CaseResult {
    std::string stream;
    int width = 0, height = 0;
    double pane = 0, display = 0, load = 0;
};
std::vector<CaseResult> g_results;

// The NVR of the whole run: one channel, its main stream D1 and its sub stream CIF, both at 4 Mbit/s.
struct Simulated {
    bench::SimulatorProcess simulator;
    std::unique_ptr<CCorvia20Device> nvr;
    std::string error;
};
Simulated* g_simulated = nullptr;

double Load() {
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    return load[0];
}

// CPU seconds of one memcpy of bytes bytes between two buffers that are already mapped.
double MemcpyCpu(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    const int copies = int(std::max<size_t>(50, size_t(2e9) / std::max<size_t>(bytes, 1) / 10));
    const double start = bench::CpuSeconds();
    for (int i = 0; i < copies; ++i) {
        from[size_t(i) % bytes] = uint8_t(i);
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    return (bench::CpuSeconds() - start) / copies;
}

// Process CPU per picture of decoding the loop alone with libvidora's settings, one picture every
// 1/25 s as the stream comes.
double BaselineCpuPerPicture(const devsim::CSimVideoLoop& loop) {
    bench::LoopDecoder decoder;
    long pictures = 0;
    // A second's worth first, so that the decoder has its buffers.
    const size_t warmUp = size_t(kFps);
    const size_t total = warmUp + size_t(kBaselineSeconds * kFps);
    double cpuStart = 0;
    auto next = std::chrono::steady_clock::now();
    for (size_t n = 0; n < total; ++n) {
        if (n == warmUp) {
            cpuStart = bench::CpuSeconds();
            pictures = 0;
        }
        decoder.Decode(loop.frames[n % loop.frames.size()], [&](AVFrame*) { ++pictures; });
        next += std::chrono::microseconds(1000000 / kFps);
        std::this_thread::sleep_until(next);
    }
    return pictures > 0 ? (bench::CpuSeconds() - cpuStart) / double(pictures) : 0;
}

struct RoadFigures {
    double cpu = 0, seconds = 0;
    unsigned painted = 0, decoded = 0;
    double CpuPerSecond() const { return seconds > 0 ? cpu / seconds : 0; }
    double PaintedPerSecond() const { return seconds > 0 ? painted / seconds : 0; }
    double DecodedPerSecond() const { return seconds > 0 ? decoded / seconds : 0; }
};

// Runs the UI thread's events for ms as the program's UI thread does: asleep until an event comes
// (bench::RunEventsFor looks at its condition every 2 ms, which the pane's CPU would include).
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Adds one slice of ms of the road's work to figures.
void MeasureSlice(int handle, int ms, RoadFigures& figures) {
    unsigned decoded0 = 0, painted0 = 0, decoded1 = 0, painted1 = 0;
    GetPictureCounts(handle, &decoded0, &painted0, nullptr);
    const double cpuStart = bench::CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    RunEvents(ms);
    figures.seconds += double(timer.nsecsElapsed()) / 1e9;
    figures.cpu += bench::CpuSeconds() - cpuStart;
    GetPictureCounts(handle, &decoded1, &painted1, nullptr);
    figures.painted += painted1 - painted0;
    figures.decoded += decoded1 - decoded0;
}

// Arguments: stream (1 main D1, 2 sub CIF), pane width and height.
void BM_PaneCost(benchmark::State& state) {
    const int streamType = int(state.range(0));
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const bool main = streamType == 1;
    if (g_simulated == nullptr || !g_simulated->nvr) {
        state.SkipWithError(g_simulated != nullptr ? g_simulated->error.c_str() : "no simulator");
        return;
    }
    auto loop = main ? devsim::CSimMedia::Video(kMainWidth, kMainHeight, kFps, kBitrate)
                     : devsim::CSimMedia::Video(kSubWidth, kSubHeight, kFps, kBitrate);
    if (!loop || loop->frames.empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    for (auto _ : state) {
        const double memcpyCpu = MemcpyCpu(size_t(width) * size_t(height) * 4);
        const double baselinePerPicture = BaselineCpuPerPicture(*loop);

        std::string error;
        QWidget pane;
        pane.resize(width, height);
        pane.show();
        auto player = std::make_unique<CStreamMediaPlayer>(nullptr, nullptr);
        player->SetStretch(true);
        CMediaStreamSource* source = g_simulated->nvr->FindStreamSource(0, streamType);
        if (source == nullptr || !player->CreateVideoWindow(&pane, CRect(0, 0, width, height)) ||
            !player->OpenStream(source, 1.0f)) {
            error = "the stream did not open";
        }
        const auto painting = [&] {
            unsigned painted = 0;
            return player->GetDecoderHandle() > 0 &&
                   GetPictureCounts(player->GetDecoderHandle(), nullptr, &painted, nullptr) == VIDORA_OK &&
                   painted >= 10;
        };
        if (error.empty() && !bench::RunEventsFor(30000, painting))
            error = "the pane painted no pictures";
        QWidget* output = error.empty() ? player->GetVideoWindow()->GetOutputCtrl() : nullptr;
        if (error.empty() && output->size() != QSize(width, height))
            error = "the picture does not fill the pane";
        if (error.empty()) {
            const double loadBefore = Load();
            const int handle = player->GetDecoderHandle();
            RunEvents(kWarmUpMs);
            // The pane shown, and the same road with no area to draw into (decoding and everything
            // before it), in alternate slices: a change in the machine's load hits both alike.
            RoadFigures shown, decodedOnly, hidden;
            for (int slice = 0; slice < kSlices; ++slice) {
                MeasureSlice(handle, kSliceMs, shown);
                output->resize(0, 0);
                RunEvents(kSettleMs);
                MeasureSlice(handle, kSliceMs, decodedOnly);
                output->resize(width, height);
                RunEvents(kSettleMs);
            }
            // Hidden, the pane should cost what the road without an area costs.
            pane.hide();
            RunEvents(kSettleMs);
            MeasureSlice(handle, kSliceMs * 2, hidden);
            pane.show();
            const double load = (loadBefore + Load()) / 2;

            const double baselinePerSecond = baselinePerPicture * kFps;
            const double afterDecoding =
                shown.painted > 0 ? (shown.CpuPerSecond() - decodedOnly.CpuPerSecond()) / shown.PaintedPerSecond() : 0;
            CaseResult result;
            result.stream = main ? "d1" : "cif";
            result.width = width;
            result.height = height;
            result.pane = baselinePerSecond > 0 ? shown.CpuPerSecond() / baselinePerSecond : 0;
            result.display = memcpyCpu > 0 ? afterDecoding / memcpyCpu : 0;
            result.load = load;
            g_results.push_back(result);

            state.counters["pane"] = result.pane;
            state.counters["display"] = result.display;
            state.counters["pane_cpu_per_s"] = shown.CpuPerSecond();
            state.counters["decoded_only_cpu_per_s"] = decodedOnly.CpuPerSecond();
            state.counters["hidden_cpu_per_s"] = hidden.CpuPerSecond();
            state.counters["baseline_cpu_per_s"] = baselinePerSecond;
            state.counters["after_decoding_us_per_picture"] = afterDecoding * 1e6;
            state.counters["memcpy_us"] = memcpyCpu * 1e6;
            state.counters["painted_per_s"] = shown.PaintedPerSecond();
            state.counters["decoded_per_s"] = shown.DecodedPerSecond();
            state.counters["load_1min"] = load;
        }
        player->DestroyVideoWindow();
        player.reset();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_PaneCost)
    ->ArgNames({"stream", "width", "height"})
    ->Args({1, 352, 288})
    ->Args({1, 704, 576})
    ->Args({1, 1280, 720})
    ->Args({1, 1920, 1080})
    ->Args({2, 352, 288})
    ->Args({2, 704, 576})
    ->Args({2, 1280, 720})
    ->Args({2, 1920, 1080})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench::UiThread ui(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Simulated simulated;
        const QString device = QStringLiteral("type=5,channels=1,size=%1x%2,sub-size=%3x%4,bitrate=%5,fps=%6,"
                                              "paced=1,address=127.0.0.1,search-port=0,"
                                              "account=admin:s3cret:0:all")
                                   .arg(kMainWidth)
                                   .arg(kMainHeight)
                                   .arg(kSubWidth)
                                   .arg(kSubHeight)
                                   .arg(kBitrate)
                                   .arg(kFps);
        simulated.nvr = bench::StartSimulatedNvr(simulated.simulator, device, 1, &simulated.error);
        g_simulated = &simulated;
        benchmark::RunSpecifiedBenchmarks();
        g_simulated = nullptr;
        if (simulated.nvr) {
            simulated.nvr->Logout();
            bench::StopSimulatedNvr(simulated.nvr);
        }
    }
    benchmark::Shutdown();
    for (const CaseResult& r : g_results) {
        std::printf("pane_cost %s %dx%d pane=%.2f display=%.2f\n", r.stream.c_str(), r.width, r.height, r.pane,
                    r.display);
    }
    return 0;
}
