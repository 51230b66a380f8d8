// 16 live streams of the simulator's 704 x 576 H.264 loop decoded by libvidora and painted into 16
// widgets of 480 x 270 on the offscreen platform. The limit, measured first: 16 threads decoding
// the same packets with the players' decoder settings and scaling them the same way, nothing
// painted. Each player is offered a quarter more than its share of that limit.
#include "bench/support/decode_limit.h"
#include "platform/vidora/vidora.h"
#include "platform/win/clock.h"
#include "platform/win/message.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Measures how much of the machine's bare decode and scale rate is left once pictures pass through
// the players and are painted. Feeder threads push frames to the players on a fixed schedule while
// the benchmark thread runs the Qt event loop for the widgets. Afterwards the players' own counts
// are summed and set against the limit. The order matters: the application and the library come up
// before any player, and the feeders are joined before the sessions they feed are closed.
constexpr int kStreams = 16;
constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kOutWidth = 480;
constexpr int kOutHeight = 270;
constexpr double kSeconds = 4.0;

class OutputWidget : public QWidget, public MessageTarget {
public:
    // Gives the widget the window handle that GetSafeHwnd later passes to the player as its
    // output.
    OutputWidget() { AttachHandle(); }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

void BM_SixteenPlayers(benchmark::State& state) {
    // QApplication keeps references to argc and argv, so both must live as long as app does.
    int argc = 1;
    char arg0[] = "vidora_bench";
    char* argv[] = {arg0, nullptr};
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeVidora();
    auto loop = devsim::CSimMedia::Video(kWidth, kHeight, 25, 4000);
    if (!loop) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    for (auto _ : state) {
        const bench::DecodeLimit measured =
            bench::MeasureDecodeLimit(*loop, kStreams, kOutWidth, kOutHeight, kSeconds);
        const double limit = measured.picturesPerSecond;
        const double limitCpu = measured.cpuPerPicture;
        // With a limit of 3,200 pictures/s each player is offered 3,200 / 16 * 1.25 = 250 a
        // second. Offering more than the limit keeps the feeders from being what bounds the
        // result.
        const double offered = limit / kStreams * 1.25;

        std::vector<std::unique_ptr<OutputWidget>> widgets;
        std::vector<int> handles;
        for (int s = 0; s < kStreams; ++s) {
            widgets.push_back(std::make_unique<OutputWidget>());
            widgets.back()->resize(kOutWidth, kOutHeight);
            widgets.back()->show();
            const int handle = CreateRq52StreamPlayer(VIDORA_VIDEO_H264, kWidth, kHeight, 1, 0, 0, 0, 0, 0);
            SetSyncPlayback(handle, 0);
            SetOutputPosition(handle, widgets.back()->GetSafeHwnd(), 0, 0, kOutWidth, kOutHeight);
            StartPlayback(handle);
            handles.push_back(handle);
        }
        std::atomic<bool> stop{false};
        std::atomic<long> refused{0};
        std::vector<std::thread> feeders;
        const double cpuStart = bench::CpuSeconds();
        for (int s = 0; s < kStreams; ++s) {
            // The handle is copied into each thread; everything else is captured by reference and
            // must stay alive until the joins.
            feeders.emplace_back([&, handle = handles[size_t(s)]] {
                const auto interval = std::chrono::duration<double>(1.0 / offered);
                auto next = std::chrono::steady_clock::now();
                for (size_t i = 0; !stop; i = (i + 1) % loop->frames.size()) {
                    const auto& frame = loop->frames[i];
                    if (PlaybackMediaFrame(handle, frame.data(), int(frame.size()), nullptr, 0,
                                           loop->key[i] ? 1 : 0, timeGetTime()) == VIDORA_ERR_QUEUE_FULL) {
                        // A refused frame is counted and not offered again; the feeder moves on to
                        // the next one.
                        ++refused;
                    }
                    // Advances from the planned time and not from now, so a late wake-up does not
                    // lower the offered rate. A feeder that has fallen behind sends without
                    // sleeping until it has caught up.
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
                    std::this_thread::sleep_until(next);
                }
            });
        }
        QElapsedTimer timer;
        timer.start();
        // The widgets belong to this thread, so their events are handled only while this loop
        // runs.
        while (timer.nsecsElapsed() < qint64(kSeconds * 1e9)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        stop = true;
        for (auto& feeder : feeders) {
            feeder.join();
        }
        // Read after the joins, so it covers slightly more than kSeconds.
        const double elapsed = timer.nsecsElapsed() / 1e9;
        const double cpu = bench::CpuSeconds() - cpuStart;
        unsigned painted = 0, dropped = 0, decoded = 0;
        for (int handle : handles) {
            unsigned d = 0, p = 0, x = 0;
            // Counts are fetched while the session is still open, in the order decoded, painted,
            // dropped.
            GetPictureCounts(handle, &d, &p, &x);
            decoded += d;
            painted += p;
            dropped += x;
            ClosePlaybackSession(handle);
        }
        const double rate = painted / elapsed;
        state.counters["limit_pictures_per_s"] = limit;
        state.counters["painted_pictures_per_s"] = rate;
        state.counters["ratio"] = rate / limit;
        state.counters["offered_fps_per_stream"] = offered;
        state.counters["decoded"] = decoded;
        state.counters["dropped_before_paint"] = dropped;
        state.counters["refused_frames"] = double(refused);
        state.counters["limit_cpu_ms_per_picture"] = limitCpu * 1000;
        state.counters["road_cpu_ms_per_picture"] = cpu * 1000 / painted;
        // CPU seconds per painted picture times 25: 0.004 s a picture means 0.1 of a core for a 25
        // pictures/s stream. The CPU includes the feeders and the event loop.
        state.counters["road_cpu_per_stream_at_25fps"] = cpu / painted * 25;
        state.counters["cores"] = std::thread::hardware_concurrency();
    }
    UninitializeVidora();
}

} // namespace

// One iteration is enough because the body runs its own timed window of kSeconds.
BENCHMARK(BM_SixteenPlayers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
