// The whole live video road of sixteen panes: sixteen 704 x 576 H.264 streams (the simulator's 4 Mbit/s
// loop for that size) from corvia-devsim running as a separate process on loopback, through the device
// library, the channel sources, the receivers' frame queues and the stream players, decoded by
// libvidora and drawn into sixteen 480 x 270 panes on the offscreen platform, pictures kept to their
// aspect (ImageScale 0). The figure is pictures drawn per second over all streams; a picture replaced
// before its pane drew it does not count.
//
// The limit, measured first in the same run: sixteen threads decoding the same loop with libvidora's
// decoder settings and scaling each picture as libvidora does to the panes' picture size, nothing
// drawn. The simulator then replays its loop faster than real time, each stream offered a quarter
// more than its share of the limit: the road always has work but is not flooded. Target: at least
// 0.8 of the limit.
#include "app/system_settings.h"
#include "bench/support/decode_limit.h"
#include "bench/support/nvr_login.h"
#include "bench/support/simulator_process.h"
#include "bench/support/ui_thread.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/stream_source.h"
#include "platform/corvia/corvia.h"
#include "platform/vidora/vidora.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kStreams = 16;
constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kFps = 25;
constexpr int kBitrate = 4000;
constexpr int kPaneWidth = 480;
constexpr int kPaneHeight = 270;
// The picture kept to its aspect in a pane: what libvidora scales to.
constexpr int kPictureWidth = kPaneHeight * kWidth / kHeight;
constexpr int kPictureHeight = kPaneHeight;
constexpr double kOfferFactor = 1.25;
constexpr double kLimitSeconds = 5;
constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;

// Counts what a source delivers, beside the player.
class CFrameCounter : public CMediaStreamReceiver {
public:
    void OnData(const void*, int, uint32_t, uint32_t) override { ++m_frames; }
    std::atomic<unsigned> m_frames{0};
};

struct Counts {
    unsigned decoded = 0, painted = 0, dropped = 0, delivered = 0;
};

Counts Sum(const std::vector<std::unique_ptr<CStreamMediaPlayer>>& players,
           const std::vector<std::unique_ptr<CFrameCounter>>& counters) {
    Counts sum;
    for (const auto& player : players) {
        unsigned d = 0, p = 0, x = 0;
        if (player->GetDecoderHandle() > 0)
            GetPictureCounts(player->GetDecoderHandle(), &d, &p, &x);
        sum.decoded += d;
        sum.painted += p;
        sum.dropped += x;
    }
    for (const auto& counter : counters)
        sum.delivered += counter->m_frames.load();
    return sum;
}

void BM_WholeVideoRoad16Streams(benchmark::State& state) {
    auto loop = devsim::CSimMedia::Video(kWidth, kHeight, kFps, kBitrate);
    if (!loop || loop->frames.empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    CSystemSettings::GetInstance().m_imageScale = 0;
    for (auto _ : state) {
        const bench::DecodeLimit limit =
            bench::MeasureDecodeLimit(*loop, kStreams, kPictureWidth, kPictureHeight, kLimitSeconds);
        const double offered = limit.picturesPerSecond / kStreams * kOfferFactor;
        const double replaySpeed = offered / kFps;

        std::string error;
        bench::SimulatorProcess simulator;
        const QString device =
            QStringLiteral("type=5,channels=%1,size=%2x%3,bitrate=%4,fps=%5,replay-speed=%6,"
                           "address=127.0.0.1,search-port=0,account=admin:s3cret:0:all")
                .arg(kStreams)
                .arg(kWidth)
                .arg(kHeight)
                .arg(kBitrate)
                .arg(kFps)
                .arg(replaySpeed, 0, 'f', 3);
        std::unique_ptr<CCorvia20Device> nvr = bench::StartSimulatedNvr(simulator, device, kStreams, &error);
        if (!nvr) {
            state.SkipWithError(error.c_str());
            return;
        }

        std::vector<std::unique_ptr<QWidget>> panes;
        std::vector<std::unique_ptr<CStreamMediaPlayer>> players;
        std::vector<std::unique_ptr<CFrameCounter>> counters;
        bool opened = true;
        for (int i = 0; i < kStreams && opened; ++i) {
            panes.push_back(std::make_unique<QWidget>());
            panes.back()->resize(kPaneWidth, kPaneHeight);
            panes.back()->show();
            players.push_back(std::make_unique<CStreamMediaPlayer>(nullptr, nullptr));
            CMediaStreamSource* source = nvr->FindStreamSource(i, 1);
            counters.push_back(std::make_unique<CFrameCounter>());
            opened =
                source &&
                players.back()->CreateVideoWindow(panes.back().get(), CRect(0, 0, kPaneWidth, kPaneHeight)) &&
                players.back()->OpenStream(source, 1.0f) && counters.back()->SetSource(source) &&
                counters.back()->Open(0, 1.0f, nullptr);
        }
        const auto allDrawing = [&] {
            for (const auto& player : players) {
                unsigned painted = 0;
                if (player->GetDecoderHandle() <= 0 ||
                    GetPictureCounts(player->GetDecoderHandle(), nullptr, &painted, nullptr) != VIDORA_OK ||
                    painted < 10)
                    return false;
            }
            return true;
        };
        if (!opened || !bench::RunEventsFor(30000, allDrawing)) {
            error = opened ? "not every pane drew pictures" : "a stream did not open";
        } else {
            const QSize picture = players[0]->GetVideoWindow()->GetOutputCtrl()->size();
            if (picture != QSize(kPictureWidth, kPictureHeight))
                error = "the panes' picture is not the size the limit scaled to";
        }
        if (error.empty()) {
            bench::RunEventsFor(kWarmUpMs);
            const Counts before = Sum(players, counters);
            const double cpuStart = bench::CpuSeconds();
            QElapsedTimer timer;
            timer.start();
            bench::RunEventsFor(kMeasureMs);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            const double cpu = bench::CpuSeconds() - cpuStart;
            const Counts after = Sum(players, counters);
            const double painted = after.painted - before.painted;
            const double rate = painted / seconds;
            const double roadCpuPerPicture = painted > 0 ? cpu / painted : 0;
            double load[3] = {0, 0, 0};
            getloadavg(load, 3);
            state.counters["limit_pictures_per_s"] = limit.picturesPerSecond;
            state.counters["road_pictures_per_s"] = rate;
            state.counters["ratio"] = rate / limit.picturesPerSecond;
            state.counters["offered_fps_per_stream"] = offered;
            state.counters["replay_speed"] = replaySpeed;
            state.counters["delivered_fps_per_stream"] =
                (after.delivered - before.delivered) / seconds / kStreams;
            // Frames that reached a source but gave no picture: refused by a full queue, or skipped
            // up to the next key frame after a refusal.
            state.counters["frames_not_decoded"] =
                double(after.delivered - before.delivered) - double(after.decoded - before.decoded);
            state.counters["dropped_before_drawing"] = after.dropped - before.dropped;
            state.counters["road_cpu_per_stream_per_s"] = cpu / seconds / kStreams;
            state.counters["road_cpu_ms_per_picture"] = roadCpuPerPicture * 1000;
            state.counters["road_cpu_at_25fps"] = roadCpuPerPicture * kFps;
            state.counters["limit_cpu_per_stream_per_s"] =
                limit.cpuPerPicture * limit.picturesPerSecond / kStreams;
            state.counters["limit_cpu_ms_per_picture"] = limit.cpuPerPicture * 1000;
            state.counters["limit_cpu_at_25fps"] = limit.cpuPerPicture * kFps;
            state.counters["cores"] = std::thread::hardware_concurrency();
            state.counters["load_1min"] = load[0];
        }
        for (auto& counter : counters)
            counter->Close();
        for (auto& player : players)
            player->CloseStream();
        players.clear();
        counters.clear();
        panes.clear();
        nvr->Logout();
        bench::StopSimulatedNvr(nvr);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_WholeVideoRoad16Streams)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
