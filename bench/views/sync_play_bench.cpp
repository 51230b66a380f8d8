// Synchronous play of four local record files (the same H.264 stream, 704 x 576, 25 fps, 60 s,
// written with Tapelo before timing) in the four panes of the playback grid, started in step and set
// to 4x, the fastest speed at which every frame is read: pictures presented per second over the four
// panes, and the largest spread between the members' positions seen while they play.
//
// The baseline, measured first in the same run: four threads decoding the same packets with
// libvidora's decoder settings, no conversion and nothing drawn. Target: at least 0.7 of it.
#include "bench/support/decode_limit.h"
#include "bench/support/ui_thread.h"
#include "media/playback/local_record_file_device.h"
#include "media/players/stream_media_player.h"
#include "media/players/sync_play_group.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "platform/vidora/vidora.h"
#include "recfile/format/qor_frame_header.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"
#include "ui/appearance_manager.h"
#include "views/grid_layout.h"
#include "views/multi_display_dlg.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Writes four identical record files, plays them together in a grid, and compares the painted
// picture rate with a plain decoding rate. The files are written once, before the timed loop. Each
// iteration then measures the baseline, opens the files, starts synchronous play, raises the
// speed, and samples counts and positions while the event loop runs. The first failure is kept in
// a string that makes the later steps skip themselves, while the teardown still runs in full.
constexpr int kSyncPanes = 4;
constexpr int kSyncWidth = 704;
constexpr int kSyncHeight = 576;
constexpr int kSyncFps = 25;
constexpr int kSyncSeconds = 60;
constexpr float kSyncSpeed = 4.0f;
constexpr uint64_t kSyncStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time
constexpr double kSyncBaselineSeconds = 5;
constexpr int kSyncWarmUpMs = 1000;
// At 4x, the 1 s warm-up and these 10 s use about 44 s of stream, so the 60 s files do not run out
// during the measurement.
constexpr int kSyncMeasureMs = 10000;

// Repeats the encoded loop until the file holds kSyncSeconds of video. Returns false when the
// recorder does not start, and destroys the recorder on both paths.
bool WriteSyncRecordFile(const QString& path, const devsim::CSimVideoLoop& loop) {
    SYSTEMTIME date;
    MicrosecondsToSystemTime(kSyncStartMs * 1000, &date);
    void* recorder = Tapelo_create("qor");
    Tapelo_setRecordFileName(recorder, path.toUtf8().constData());
    Tapelo_setRecordDateTime(recorder, date.wYear, date.wMonth, date.wDay, date.wHour, date.wMinute,
                             date.wSecond, date.wMilliseconds);
    Tapelo_setVideoFormat(recorder, TAPELO_VIDEO_H264, kSyncWidth, kSyncHeight, kSyncFps);
    if (Tapelo_start(recorder, TAPELO_STREAM_VIDEO) != 0) {
        Tapelo_destroy(recorder);
        return false;
    }
    const size_t frames = size_t(kSyncSeconds) * kSyncFps;
    for (size_t n = 0; n < frames; ++n) {
        // Wraps around the loop, so its frames and key flags repeat while n, and with it the
        // timestamp, keeps rising through all 1,500 frames.
        const size_t i = n % loop.frames.size();
        // Each frame goes to the recorder as one buffer: the header first, then the encoded bytes
        // straight after it.
        std::vector<uint8_t> frame(QorFrameHeader::kSize + loop.frames[i].size());
        QorFrameHeader header;
        header.videoLength = uint32_t(loop.frames[i].size());
        // Frames are 40 ms apart. The cast keeps the low 32 bits of the millisecond time: the
        // first frame gets 1602799872 and the last one 59,960 more, so the value does not wrap
        // within a file.
        header.timestamp = uint32_t(kSyncStartMs + n * (1000 / kSyncFps));
        header.keyFlag = loop.key[i] ? 1 : 0;
        header.Write(frame.data());
        std::copy(loop.frames[i].begin(), loop.frames[i].end(), frame.begin() + QorFrameHeader::kSize);
        Tapelo_sendOneFrame(recorder, frame.data(), int(frame.size()));
    }
    Tapelo_stop(recorder);
    Tapelo_destroy(recorder);
    return true;
}

// Returns a running total since the decoders started, so a rate needs the difference of two calls.
// A pane without a decoder adds 0.
unsigned SyncPresented(CMultiDisplayDlg& grid) {
    unsigned sum = 0;
    for (int i = 0; i < kSyncPanes; ++i) {
        CStreamMediaPlayer* player = grid.GetPlayer(i);
        unsigned painted = 0;
        if (player != nullptr && player->GetDecoderHandle() > 0)
            GetPictureCounts(player->GetDecoderHandle(), nullptr, &painted, nullptr);
        sum += painted;
    }
    return sum;
}

// Distance between the furthest-ahead and the furthest-behind pane, in microseconds: positions of
// 5,000,000 and 5,040,000 at the extremes give 40,000. Returns 0 as soon as one pane has no
// source, since there is then no full set to compare.
uint64_t SyncSpread(CMultiDisplayDlg& grid) {
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < kSyncPanes; ++i) {
        CStreamMediaPlayer* player = grid.GetPlayer(i);
        CMediaStreamSource* source = player != nullptr ? player->GetSource() : nullptr;
        if (source == nullptr)
            return 0;
        // Each source's lock is held only while its own cursor is read, so two sources are never
        // locked at once.
        kvt::CScopedLock lock(&source->GetLock());
        const uint64_t t = source->GetPlayCursor().GetCurrentTime();
        low = std::min(low, t);
        high = std::max(high, t);
    }
    return high - low;
}

void BM_SyncPlayFourLocalFiles(benchmark::State& state) {
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    appearance.LoadLanguages(QStringLiteral("Language.so"));
    appearance.ApplyLanguage();
    appearance.LoadSkin(QStringLiteral("Skin.so"));
    auto loop = devsim::CSimMedia::Video(kSyncWidth, kSyncHeight, kSyncFps, 0);
    if (!loop || loop->frames.empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    // Removes the directory and the record files when the function returns, by which time the grid
    // that plays them is gone.
    QTemporaryDir dir;
    Tapelo_init();
    std::vector<QString> paths;
    for (int i = 0; i < kSyncPanes; ++i) {
        paths.push_back(dir.filePath(QStringLiteral("sync%1.rcd").arg(i)));
        if (!WriteSyncRecordFile(paths.back(), *loop)) {
            state.SkipWithError("a record file could not be written");
            return;
        }
    }
    for (auto _ : state) {
        // Measured before any player is opened, so playback does not compete with the baseline
        // threads.
        const bench::DecodeLimit baseline =
            bench::MeasureDecodeLimit(*loop, kSyncPanes, 0, 0, kSyncBaselineSeconds);
        InitializeVidora();
        std::string error;
        {
            // The inner block destroys the grid and its window before the file device and
            // libvidora are shut down below.
            QWidget window;
            // Room for four 704 x 576 pictures, two across and two down.
            window.resize(1408, 1152);
            int worktableId = 1008;
            CMultiDisplayDlg grid(&worktableId);
            grid.SetLayouts(GetPlaybackLayoutStrings());
            grid.Create(&window);
            grid.setGeometry(0, 0, 1408, 1152);
            window.show();
            grid.SelectLayoutByCount(0, kSyncPanes, false);
            for (int i = 0; i < kSyncPanes && error.empty(); ++i) {
                CMediaStreamSource* source =
                    CLocalRecordFileDevice::GetInstance().OpenRecordFile(paths[size_t(i)]);
                if (source == nullptr || grid.OpenStream(i, source, 1.0f) == 0)
                    error = "a record file did not open";
                // Drops the reference that OpenRecordFile returned, whether or not the pane
                // accepted the stream.
                if (source != nullptr)
                    source->Release();
            }
            if (error.empty() && grid.StartSyncPlay() == 0)
                error = "synchronous play did not start";
            // Set through pane 0 alone, after synchronous play has started; the paced figure below
            // counts on all four panes running at this speed.
            if (error.empty() && !grid.GetPlayer(0)->SetSpeed(kSyncSpeed))
                error = "the speed was refused";
            if (error.empty()) {
                bench::RunEventsFor(kSyncWarmUpMs);
                const unsigned before = SyncPresented(grid);
                uint64_t spread = 0;
                QElapsedTimer timer;
                timer.start();
                // Short slices let the panes paint and give a spread sample about every 20 ms. A
                // peak between two samples is not seen.
                while (timer.elapsed() < kSyncMeasureMs) {
                    bench::RunEventsFor(20);
                    spread = std::max(spread, SyncSpread(grid));
                }
                // Uses the time that really passed, because the last slice can run beyond
                // kSyncMeasureMs.
                const double seconds = double(timer.nsecsElapsed()) / 1e9;
                const double rate = double(SyncPresented(grid) - before) / seconds;
                double load[3] = {0, 0, 0};
                getloadavg(load, 3);
                state.counters["presented_per_s"] = rate;
                state.counters["baseline_decoded_per_s"] = baseline.picturesPerSecond;
                // What the paced readers ask for: every frame of every pane at the play speed.
                state.counters["paced_per_s"] = double(kSyncPanes) * kSyncFps * kSyncSpeed;
                // The players ask for 4 x 25 x 4 = 400 pictures per second, so pacing limits this
                // figure too: 400 painted against a baseline of 500 gives 0.8. A baseline of 0
                // gives 0 instead of a division by zero.
                state.counters["ratio"] =
                    baseline.picturesPerSecond > 0 ? rate / baseline.picturesPerSecond : 0;
                state.counters["largest_spread_ms"] = double(spread) / 1000.0;
                state.counters["load_1min"] = load[0];
            }
            grid.StopSyncPlay();
            grid.CloseAllWindows();
        }
        CLocalRecordFileDevice::DestroyInstance();
        UninitializeVidora();
        // Reported only after the teardown, so a failed run also closes its windows and shuts down
        // the libraries.
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

} // namespace

// One iteration already takes over 16 s of fixed measuring time. Wall-clock time is used because
// the decoding happens outside the benchmark's own thread.
BENCHMARK(BM_SyncPlayFourLocalFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
