// The local record search of one 16-channel device over 30 days of hourly record files (11,520
// files, each a few small frames spanning its hour), against a plain walk of the same tree that
// opens each file and reads its 128-byte header. Files per second; target: the search reaches at
// least 0.5 of the walk. The files are written once through Tapelo, named and placed as the
// recorder does; both sides run with the page cache warm, one after the other in each round.
//
// Run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=N to alternate.
#include "bench/support/ui_thread.h"
#include "media/devices/channel.h"
#include "media/devices/corvia20_device.h"
#include "media/playback/local_record_searcher.h"
#include "media/recording/record_disk_monitor.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_time.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Builds a month of hourly record files once per process and then times two ways of going through
// them: the program's own search, channel by channel, and a directory walk that reads headers.
// TheTree creates the files on first use and both benchmarks share the result, including any
// error, which they check before touching the device. Each round must account for exactly 11,520
// files (16 channels times 30 days times 24 hours), or the run is reported as failed instead of
// giving a rate for partial work.
constexpr int kChannels = 16;
constexpr int kDays = 30;
constexpr int kFiles = kChannels * kDays * 24;
const char* const kDeviceName = "Yard NVR";

bench::UiThread& Ui() {
    static int argc = 1;
    static char arg0[] = "local_record_search_bench";
    static char* argv[] = {arg0, nullptr};
    // Never destroyed: the searches' operation-log lines open the database, whose Qt statics must
    // not outlive the application object.
    static bench::UiThread* ui = new bench::UiThread(argc, argv);
    return *ui;
}

// 2013-05-01 .. 2013-05-30, written once per process.
struct Tree {
    QTemporaryDir root;
    std::unique_ptr<CCorvia20Device> device;
    // Not empty when a file could not be written; the device is then still null.
    std::string error;

    Tree() {
        Tapelo_init();
        // The folder name is derived from the same device name that the record below receives, so
        // the search and the files agree on the place.
        const QString deviceFolder = MakeRecordPathComponent(QString::fromLatin1(kDeviceName));
        std::vector<uint8_t> video(120, 0x5A);
        for (int day = 1; day <= kDays; ++day) {
            const QString dayName = QString::asprintf("201305%02d", day);
            QDir().mkpath(root.path() + "/" + dayName + "/" + deviceFolder);
            for (int hour = 0; hour < 24; ++hour) {
                for (int channel = 0; channel < kChannels; ++channel) {
                    // Channel 3 on day 5 at hour 7 gives 3_20130505070000S20130505075959E.rcd, in
                    // the folder of day 20130505.
                    const QString name = QString::asprintf("%d_201305%02d%02d0000S201305%02d%02d5959E.rcd",
                                                           channel, day, hour, day, hour);
                    const QString path = root.path() + "/" + dayName + "/" + deviceFolder + "/" + name;
                    if (!Write(path, day, hour, video)) {
                        error = "cannot write " + path.toStdString();
                        return;
                    }
                }
            }
        }
        // The searches are given no path, so this root together with the device name is what leads
        // them to the temporary tree.
        CRecordDiskMonitor::GetInstance().SetRoot(root.path());
        DeviceRecord record;
        record.info.model = QStringLiteral("NVR");
        record.info.deviceType = kDeviceNVR;
        record.info.name = QString::fromLatin1(kDeviceName);
        record.info.address = QStringLiteral("127.0.0.1");
        record.info.channelCount = kChannels;
        // Channel indexes run from 0 to 15, the same numbers that begin the file names.
        for (int i = 0; i < kChannels; ++i)
            record.channels.push_back(ChannelInfoRecord::Default(i));
        device = std::make_unique<CCorvia20Device>(record);
    }

    // Four frames from the hour's start to its last second.
    static bool Write(const QString& path, int day, int hour, const std::vector<uint8_t>& video) {
        void* r = Tapelo_create("qor2");
        if (!r)
            return false;
        Tapelo_setRecordFileName(r, path.toUtf8().constData());
        Tapelo_setRecordDateTime(r, 2013, 5, day, hour, 0, 0, 0);
        Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 352, 288, 25);
        Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
        // Once ok is false the && below sends no more frames, yet stopping and destroying still
        // happen, so the recorder is released on failure too.
        bool ok = Tapelo_start(r, 3) == 0;
        SYSTEMTIME t{};
        t.wYear = 2013;
        t.wMonth = 5;
        t.wDay = WORD(day);
        t.wHour = WORD(hour);
        const uint64_t startMs = SystemTimeToMicroseconds(t) / 1000;
        // Offsets in milliseconds: 0, 20 and 40 minutes, and 59 min 59 s, which matches the end
        // time in the file name.
        for (uint64_t offset : {uint64_t(0), uint64_t(1200000), uint64_t(2400000), uint64_t(3599000)}) {
            // Every frame is a key frame with the same 120-byte video payload and no audio.
            const std::vector<uint8_t> frame =
                devsim::CSimMedia::BuildFrame(16, startMs + offset, true, 8, &video, nullptr);
            ok = ok && Tapelo_sendOneFrame(r, frame.data(), int(frame.size())) == 0;
        }
        Tapelo_stop(r);
        Tapelo_SetMd5toHead(r);
        Tapelo_destroy(r);
        return ok;
    }
};

Tree& TheTree() {
    // The application object has to exist before the tree is built. As it is never destroyed, it
    // also outlives the static tree, whose temporary folder is removed at exit.
    Ui();
    static Tree tree;
    return tree;
}

class CHitCounter : public CRecordSearcherNotifyReceiver {
public:
    void OnRecordFound(CRecordSearcher*, int, const RecordFileEntry*) override { ++hits; }
    int64_t hits = 0;
};

void BM_LocalRecordSearch(benchmark::State& state) {
    Tree& tree = TheTree();
    if (!tree.error.empty()) {
        state.SkipWithError(tree.error.c_str());
        return;
    }
    int64_t files = 0;
    for (auto _ : state) {
        CHitCounter counter;
        for (int channel = 0; channel < kChannels; ++channel) {
            CLocalRecordSearcher* searcher = tree.device->GetChannel(channel)->GetLocalRecordSearcher();
            // The range runs from the first second of day 1 to the last of day 30, so each channel
            // should report 720 files. The count is read straight after the loop, which relies on
            // Search having reported its hits by the time it returns.
            searcher->Search(&counter, -1, -1, COleDateTime(2013, 5, 1, 0, 0, 0),
                             COleDateTime(2013, 5, kDays, 23, 59, 59));
            // The searcher comes from the channel and is used again next round, while the counter
            // it was given ends with this one.
            searcher->Reset();
        }
        // Testing for equality catches files reported twice as well as missing ones.
        if (counter.hits != kFiles) {
            state.SkipWithError("the search missed files");
            return;
        }
        files += counter.hits;
    }
    state.counters["files_per_s"] = benchmark::Counter(double(files), benchmark::Counter::kIsRate);
}

void BM_WalkReadingHeaders(benchmark::State& state) {
    Tree& tree = TheTree();
    if (!tree.error.empty()) {
        state.SkipWithError(tree.error.c_str());
        return;
    }
    int64_t files = 0;
    char header[128];
    for (auto _ : state) {
        int64_t seen = 0;
        // The walk descends through the day and device folders and picks files by extension alone,
        // with no use of the names' channel or time.
        QDirIterator it(tree.root.path(), {QStringLiteral("*.rcd")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            std::FILE* f = std::fopen(it.next().toUtf8().constData(), "rb");
            // A file that cannot be opened is left out of the count, so the check after the walk
            // fails the run.
            if (!f)
                continue;
            // Adds 1 only when all 128 bytes were read; a shorter file counts as missing.
            seen += std::fread(header, 1, sizeof header, f) == sizeof header;
            std::fclose(f);
        }
        if (seen != kFiles) {
            state.SkipWithError("the walk missed files");
            return;
        }
        files += seen;
    }
    state.counters["files_per_s"] = benchmark::Counter(double(files), benchmark::Counter::kIsRate);
}

// Wall time is used for both, so waiting on the file system counts, and each run lasts at least
// two seconds to even out single rounds.
BENCHMARK(BM_LocalRecordSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WalkReadingHeaders)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
