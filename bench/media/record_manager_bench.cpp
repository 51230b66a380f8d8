// Sixteen channels of a simulated NVR recorded at once through the record manager, against sixteen
// threads driving Tapelo's "qor2" recorders directly with the same frames. Frames per second over all
// channels, from the first frame handed in to the last file closed, renamed and digested. Target: the
// record manager reaches at least 0.9 of the baseline.
//
// The frames are the simulator's rated stream (4 Mbit/s H.264 at 25 fps, a key frame every 25,
// 16-byte headers, G.711 audio in each frame). The NVR is logged in to the simulator over loopback
// with live streams that stay idle; sixteen producer threads hand the frames, unpaced, to the
// channels' live sources where the device library's data threads would. The benchmark's main thread
// is the UI thread and runs its event loop meanwhile.
#include "app/system_settings.h"
#include "bench/support/cpu_time.h"
#include "bench/support/nvr_login.h"
#include "bench/support/ui_thread.h"
#include "media/devices/channel.h"
#include "media/devices/corvia20_device.h"
#include "media/recording/media_recorder.h"
#include "media/recording/record_manager.h"
#include "media/streams/stream_source.h"
#include "platform/corvia/corvia.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/devsim_server.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kChannels = 16;
constexpr int kFramesPerChannel = 3000;

using Frame = std::vector<uint8_t>;

struct Stream {
    std::vector<Frame> frames; // one channel's frames; every channel sends the same
    std::vector<bool> key;
    int64_t bytes = 0;
    std::string error;

    Stream() {
        const int resolution = devsim::CSimMedia::ResolutionCode(1280, 720);
        auto video = devsim::CSimMedia::Video(1280, 720, 25, 4000);
        if (!video || video->frames.empty()) {
            error = "no H.264 encoder";
            return;
        }
        const auto& audio = devsim::CSimMedia::Audio();
        const uint64_t start = 1700000000000;
        for (int i = 0; i < kFramesPerChannel; ++i) {
            const size_t v = size_t(i) % video->frames.size();
            frames.push_back(devsim::CSimMedia::BuildFrame(16, start + uint64_t(i) * 40, video->key[v],
                                                           resolution, &video->frames[v],
                                                           &audio[size_t(i) % audio.size()]));
            key.push_back(video->key[v]);
            bytes += int64_t(frames.back().size());
        }
    }
};

const Stream& TheStream() {
    static Stream s;
    return s;
}

bench::UiThread& Ui() {
    static int argc = 1;
    static char arg0[] = "record_manager_bench";
    static char* argv[] = {arg0, nullptr};
    static bench::UiThread ui(argc, argv);
    return ui;
}

// The NVR over loopback, logged in, with idle live streams.
struct Nvr {
    devsim::CDevSimServer server;
    std::unique_ptr<CCorvia20Device> device;
    std::string error;

    Nvr() {
        CORVIA_Initialize();
        CORVIA_SetNetworkTimeout(5000);
        devsim::DevSimDeviceConfig config;
        config.type = kDeviceNVR;
        config.channels = kChannels;
        config.headerSize = 16;
        config.searchPort = 0;
        config.liveIdle = true;
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
        devsim::CSimDevice* sim = server.AddDevice(config, &error);
        if (sim)
            device = bench::LogInNvr(sim->MessagePort(), sim->StreamPort(), kChannels,
                                     QStringLiteral("admin"), QStringLiteral("s3cret"), &error);
    }
};

int CountFinishedFiles(const QString& root) {
    int n = 0;
    QDirIterator it(root, {"*E.rcd"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

void BM_RecordManager16Channels(benchmark::State& state) {
    Ui();
    Tapelo_init();
    const Stream& stream = TheStream();
    static Nvr nvr;
    if (!stream.error.empty() || !nvr.error.empty()) {
        state.SkipWithError((stream.error + nvr.error).c_str());
        return;
    }
    double cpu = 0, producedMs = 0, poolBlocks = 0, heapBlocks = 0, dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<QTemporaryDir>();
        CSystemSettings::GetInstance().m_localRecordDirectory = root->path();
        CRecordManager& manager = CRecordManager::GetInstance();
        std::vector<CMediaStreamSource*> sources;
        for (int i = 0; i < kChannels; ++i) {
            CChannel* channel = nvr.device->GetChannel(i);
            if (!manager.StartRecord(channel)) {
                state.SkipWithError("StartRecord failed");
                return;
            }
            sources.push_back(nvr.device->FindStreamSource(i, channel->GetInfo().streamType));
        }
        state.ResumeTiming();
        const double cpuStart = bench::CpuSeconds();
        QElapsedTimer timer;
        timer.start();
        std::atomic<int> producing{kChannels};
        std::vector<std::thread> producers;
        for (int c = 0; c < kChannels; ++c) {
            producers.emplace_back([&, c] {
                for (int i = 0; i < kFramesPerChannel; ++i) {
                    const Frame& f = stream.frames[size_t(i)];
                    sources[size_t(c)]->OnDeviceFrame(f.data(), int(f.size()), uint32_t(i * 40),
                                                      stream.key[size_t(i)] ? 1 : 0);
                }
                --producing;
            });
        }
        bench::RunEventsUntil([&] { return producing.load() == 0; });
        producedMs += double(timer.nsecsElapsed()) / 1e6;
        for (auto& t : producers)
            t.join();
        // Every frame is in its recorder now: the block counts are final.
        for (CMediaStreamSource* source : sources) {
            for (CMediaStreamReceiver* receiver : source->GetReceivers()) {
                if (auto* recorder = dynamic_cast<CQorFileRecorder*>(receiver)) {
                    poolBlocks += double(recorder->GetRecorder().GetPoolAllocations());
                    heapBlocks += double(recorder->GetRecorder().GetHeapAllocations());
                    dropped += double(recorder->GetRecorder().GetDroppedFrames());
                }
            }
        }
        for (int i = 0; i < kChannels; ++i)
            manager.StopRecord(nvr.device->GetChannel(i));
        const int finished = CountFinishedFiles(root->path());
        cpu += bench::CpuSeconds() - cpuStart;
        state.PauseTiming();
        if (finished < kChannels)
            state.SkipWithError("not every channel's file was finished");
        CRecordManager::DestroyInstance();
        root.reset(); // a gigabyte of files: their deletion is no part of either side
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["frames_per_second"] =
        benchmark::Counter(iterations * kChannels * kFramesPerChannel, benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = cpu / iterations;
    state.counters["produced_ms"] = producedMs / iterations;
    state.counters["pool_blocks"] = poolBlocks / iterations;
    state.counters["heap_blocks"] = heapBlocks / iterations;
    state.counters["dropped"] = dropped / iterations;
    state.SetBytesProcessed(state.iterations() * kChannels * stream.bytes);
}

void BM_Tapelo16Threads(benchmark::State& state) {
    Tapelo_init();
    const Stream& stream = TheStream();
    if (!stream.error.empty()) {
        state.SkipWithError(stream.error.c_str());
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        const double cpuStart = bench::CpuSeconds();
        std::vector<std::thread> writers;
        for (int c = 0; c < kChannels; ++c) {
            writers.emplace_back([&, c] {
                const std::string path = (root->path() + QStringLiteral("/%1.rcd").arg(c)).toStdString();
                void* r = Tapelo_create("qor2");
                Tapelo_setRecordFileName(r, path.c_str());
                Tapelo_setRecordDateTime(r, 2024, 1, 1, 0, 0, 0, 0);
                Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 1280, 720, 25);
                Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
                Tapelo_start(r, 3);
                for (const Frame& f : stream.frames)
                    Tapelo_sendOneFrame(r, f.data(), int(f.size()));
                Tapelo_stop(r);
                Tapelo_SetMd5toHead(r);
                Tapelo_destroy(r);
            });
        }
        for (auto& t : writers)
            t.join();
        cpu += bench::CpuSeconds() - cpuStart;
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["frames_per_second"] = benchmark::Counter(
        double(state.iterations()) * kChannels * kFramesPerChannel, benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kChannels * stream.bytes);
}

} // namespace

// Alternating runs on the same file system.
BENCHMARK(BM_Tapelo16Threads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordManager16Channels)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Tapelo16Threads)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RecordManager16Channels)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
