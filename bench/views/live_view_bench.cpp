// Thirty-six live sub streams in the real live-view worktable: a 1920 x 1080 worktable with its view
// pane and grid in the 36-pane layout on the offscreen platform, each pane showing one channel's sub
// stream of a 36-channel NVR that corvia-devsim serves as a separate process on loopback. Profiles:
// sub streams of 352 x 288 (CIF) and 704 x 576 (D1). Unpaced, the simulator sends as fast as the road
// takes frames; the figure is pictures painted per second over all panes.
//
// The baseline, measured first in the same run: 36 threads decoding the simulator's loop of the same
// size (the packets it sends) with libvidora's decoder settings, no conversion and nothing drawn,
// while the simulator streams the same 36 sub streams to a sink that only counts their frames, so
// that both sides share the machine with the simulator alike.
// Target: pictures painted at least 0.7 of the pictures the baseline decodes. The paced runs (25 fps
// per stream) give the CPU a user's machine spends per pane: 36 CIF sub streams, and sixteen D1
// streams at 4 Mbit/s in the 16-pane layout.
#include "app/system_settings.h"
#include "bench/support/decode_limit.h"
#include "bench/support/nvr_login.h"
#include "bench/support/simulator_process.h"
#include "bench/support/ui_thread.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "platform/corvia/corvia.h"
#include "platform/vidora/vidora.h"
#include "tools/devsim/sim_media.h"
#include "ui/appearance_manager.h"
#include "ui/worktable.h"
#include "views/live_view_main_dlg.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

int g_panes = 36; // of the case running
constexpr int kFps = 25;
constexpr double kBaselineSeconds = 5;
constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;

// Pictures painted in each pane so far (0 for a pane without a decoder); with decoded, the pictures
// the panes' players decoded, summed.
std::vector<unsigned> PaintedPerPane(CMultiDisplayDlg& grid, unsigned* decoded = nullptr) {
    std::vector<unsigned> counts(g_panes, 0);
    if (decoded != nullptr)
        *decoded = 0;
    for (int i = 0; i < g_panes; ++i) {
        CStreamMediaPlayer* player = grid.GetPlayer(i);
        unsigned pictures = 0;
        if (player != nullptr && player->GetDecoderHandle() > 0)
            GetPictureCounts(player->GetDecoderHandle(), &pictures, &counts[size_t(i)], nullptr);
        if (decoded != nullptr)
            *decoded += pictures;
    }
    return counts;
}

unsigned PaintedPictures(CMultiDisplayDlg& grid, unsigned* decoded = nullptr) {
    unsigned sum = 0;
    for (unsigned painted : PaintedPerPane(grid, decoded))
        sum += painted;
    return sum;
}

bool EveryPanePainted(CMultiDisplayDlg& grid) {
    for (unsigned painted : PaintedPerPane(grid)) {
        if (painted == 0)
            return false;
    }
    return true;
}

// The sub streams of every channel received through the device library and only counted.
class CountingSink {
public:
    bool Open(int session, int channels) {
        for (int channel = 0; channel < channels; ++channel) {
            CORVIA_STREAM_REQUEST request{};
            request.kind = CORVIA_STREAM_VIDEO;
            request.stream = CORVIA_STREAM_SUB;
            request.channel = channel;
            const int handle = CORVIA_CreateRealTimeStream(session, &request, &CountingSink::OnFrame, this);
            if (handle <= 0)
                return false;
            m_handles.push_back(handle);
        }
        return true;
    }
    ~CountingSink() {
        for (const int handle : m_handles)
            CORVIA_StopStream(handle);
    }
    long Frames() const { return m_frames; }

private:
    static int OnFrame(int, int, uint8_t*, int length, int, int, int, void* user) {
        if (length > 0)
            ++static_cast<CountingSink*>(user)->m_frames;
        return 0;
    }
    std::vector<int> m_handles;
    std::atomic<long> m_frames{0};
};

// Arguments: the sub stream's width and height, 1 for a paced run at 25 fps, the number of panes
// (and channels), and the streams' bit rate in kbit/s (0: the simulator's default quality).
void BM_LiveView36SubStreams(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const bool paced = state.range(2) != 0;
    g_panes = int(state.range(3));
    const int bitrate = int(state.range(4));
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    appearance.LoadLanguages(QStringLiteral("Language.so"));
    appearance.ApplyLanguage();
    appearance.LoadSkin(QStringLiteral("Skin.so"));
    CSystemSettings::GetInstance().m_imageScale = 0;
    for (auto _ : state) {
        std::string error;
        bench::SimulatorProcess simulator;
        const QString device = QStringLiteral("type=5,channels=%1,sub-size=%2x%3,fps=%4,paced=%5,bitrate=%6,"
                                              "address=127.0.0.1,search-port=0,account=admin:s3cret:0:all")
                                   .arg(g_panes)
                                   .arg(width)
                                   .arg(height)
                                   .arg(kFps)
                                   .arg(paced ? 1 : 0)
                                   .arg(bitrate);
        std::unique_ptr<CCorvia20Device> nvr = bench::StartSimulatedNvr(simulator, device, g_panes, &error);
        if (!nvr) {
            state.SkipWithError(error.c_str());
            return;
        }
        bench::DecodeLimit baseline;
        double sinkFramesPerSecond = 0;
        if (!paced) {
            auto loop = devsim::CSimMedia::Video(width, height, kFps, bitrate);
            CountingSink sink;
            if (!loop || loop->frames.empty()) {
                error = "no H.264 encoder";
            } else if (!sink.Open(nvr->GetSession(), g_panes)) {
                error = "the counting sink's streams did not open";
            } else {
                const long before = sink.Frames();
                QElapsedTimer timer;
                timer.start();
                baseline = bench::MeasureDecodeLimit(*loop, g_panes, 0, 0, kBaselineSeconds);
                sinkFramesPerSecond = double(sink.Frames() - before) / (double(timer.nsecsElapsed()) / 1e9);
            }
        }
        if (error.empty()) {
            // The worktable as the main window builds it.
            CWorktable record(1007);
            CLiveViewMainDlg worktable(0);
            record.AddWindow(&worktable);
            record.m_pGrid = worktable.GetGrid();
            record.m_pMainViewPane = worktable.GetMainViewPane();
            worktable.Create();
            worktable.resize(1920, 1080);
            worktable.show();
            CMultiDisplayDlg& grid = *worktable.GetGrid();
            grid.SelectLayoutByCount(0, g_panes, false);
            for (int i = 0; i < g_panes && error.empty(); ++i) {
                if (grid.OpenStream(i, nvr->FindStreamSource(i, 2), 1.0f) == 0)
                    error = "a sub stream did not open";
            }
            // A pane's first picture says its road is up; how many follow is the measurement.
            if (error.empty() && !bench::RunEventsFor(60000, [&] { return EveryPanePainted(grid); }))
                error = "not every pane painted a picture";
            if (error.empty()) {
                bench::RunEventsFor(kWarmUpMs);
                const std::vector<unsigned> perPaneBefore = PaintedPerPane(grid);
                unsigned decodedBefore = 0, decodedAfter = 0;
                const unsigned before = PaintedPictures(grid, &decodedBefore);
                const double cpuStart = bench::CpuSeconds();
                QElapsedTimer timer;
                timer.start();
                bench::RunEventsFor(kMeasureMs);
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                const double cpu = bench::CpuSeconds() - cpuStart;
                const double painted = double(PaintedPictures(grid, &decodedAfter) - before);
                const std::vector<unsigned> perPaneAfter = PaintedPerPane(grid);
                int panesPainting = 0;
                for (int i = 0; i < g_panes; ++i)
                    panesPainting += perPaneAfter[size_t(i)] > perPaneBefore[size_t(i)] ? 1 : 0;
                state.counters["panes_painting"] = panesPainting;
                const double rate = painted / seconds;
                double load[3] = {0, 0, 0};
                getloadavg(load, 3);
                state.counters["presented_per_s"] = rate;
                state.counters["presented_fps_per_pane"] = rate / g_panes;
                // What the panes' own decoders managed beside the painting.
                state.counters["decoded_per_s"] = double(decodedAfter - decodedBefore) / seconds;
                state.counters["cpu_per_pane"] = cpu / seconds / g_panes;
                state.counters["cpu_ms_per_presented"] = painted > 0 ? cpu / painted * 1000 : 0;
                if (!paced) {
                    state.counters["baseline_decoded_per_s"] = baseline.picturesPerSecond;
                    state.counters["ratio"] =
                        baseline.picturesPerSecond > 0 ? rate / baseline.picturesPerSecond : 0;
                    state.counters["baseline_cpu_per_pane"] =
                        baseline.cpuPerPicture * baseline.picturesPerSecond / g_panes;
                    state.counters["baseline_cpu_ms_per_decoded"] = baseline.cpuPerPicture * 1000;
                    state.counters["baseline_sink_frames_per_s"] = sinkFramesPerSecond;
                }
                state.counters["cores"] = std::thread::hardware_concurrency();
                state.counters["load_1min"] = load[0];
            }
            grid.CloseAllWindows();
        }
        nvr->Logout();
        bench::StopSimulatedNvr(nvr);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_LiveView36SubStreams)
    ->ArgNames({"width", "height", "paced", "panes", "kbps"})
    ->Args({352, 288, 0, 36, 0})
    ->Args({704, 576, 0, 36, 0})
    ->Args({352, 288, 1, 36, 0})
    // Sixteen D1 4 Mbit/s streams as a user watches them: what a pane costs beside its decoder.
    ->Args({704, 576, 1, 16, 4000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
