// The sequence reader against the record analyser used directly.
//
// Throughput: ten one-minute files of the simulator's rated stream (4 Mbit/s H.264 at 25 fps, a key
// frame every 25, 16-byte headers, A-law audio) in one sequence, read whole with ReadFirstFrame and
// ReadNextFrame across the file boundaries, against the analyser reading the same files one after
// another frame by frame into a buffer of the same size. The same pair for files of 200-byte frames
// shows the cost per frame. Target: at least 0.8 of the baseline's frames per second.
//
// Seeking: SeekToTime to random times, each reading the key frame at or before it, in a 24-hour
// sequence of five-minute files of 200-byte frames (288 files), against the analyser opening the
// right file directly and seeking by time. The same in a one-hour sequence (12 files) shows whether
// the cost of a seek grows with the sequence. Target: at least 0.8 of the baseline's seeks per second.
//
// The files are written once through the recorder into a temporary folder and read once before
// timing starts, so both sides run on a warm page cache; the runs of each pair alternate.
#include "media/playback/media_sequence.h"
#include "media/playback/media_sequence_reader.h"
#include "media/streams/stream_time.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kKeyEvery = 25;
constexpr uint64_t kDayStart = 1367402400ull * 1000000; // 2013-05-01 10:00:00 of stream time

struct FileSet {
    std::vector<std::string> paths;
    std::vector<uint64_t> starts; // µs
    uint64_t seconds = 0;         // of each file
    CMediaSequence sequence;
    int64_t frames = 0;
    std::string error;
};

// One record file written through the recorder as the program's recorder writes device frames.
void WriteFile(const std::string& path, uint64_t start, int frameCount,
               const std::vector<std::vector<uint8_t>>& video, const std::vector<bool>& keys) {
    Tapelo_init();
    void* recorder = Tapelo_create("qor2");
    Tapelo_setRecordFileName(recorder, path.c_str());
    SYSTEMTIME t;
    MicrosecondsToSystemTime(start, &t);
    Tapelo_setRecordDateTime(recorder, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                             t.wMilliseconds);
    Tapelo_setVideoFormat(recorder, TAPELO_VIDEO_H264, 1280, 720, kFps);
    Tapelo_setAudioFormat(recorder, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
    Tapelo_start(recorder, 3);
    const int resolution = devsim::CSimMedia::ResolutionCode(1280, 720);
    const auto& audio = devsim::CSimMedia::Audio();
    for (int i = 0; i < frameCount; ++i) {
        const size_t v = size_t(i) % video.size();
        const bool key = keys.empty() ? i % kKeyEvery == 0 : bool(keys[v]);
        const std::vector<uint8_t> frame = devsim::CSimMedia::BuildFrame(
            16, start / 1000 + uint64_t(i) * (1000 / kFps), key, resolution, &video[v],
            keys.empty() ? nullptr : &audio[size_t(i) % audio.size()]);
        Tapelo_sendOneFrame(recorder, frame.data(), int(frame.size()));
    }
    Tapelo_stop(recorder);
    Tapelo_SetMd5toHead(recorder);
    Tapelo_destroy(recorder);
}

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// files of seconds each, back to back; rated: the simulator's 4 Mbit/s stream, else 200-byte frames.
std::unique_ptr<FileSet> MakeFiles(const char* name, int files, int seconds, bool rated) {
    auto set = std::make_unique<FileSet>();
    std::vector<std::vector<uint8_t>> video;
    std::vector<bool> keys;
    if (rated) {
        auto loop = devsim::CSimMedia::Video(1280, 720, kFps, 4000, kKeyEvery);
        if (!loop || loop->frames.empty()) {
            set->error = "no H.264 encoder";
            return set;
        }
        video = loop->frames;
        keys = loop->key;
    } else {
        video.assign(1, std::vector<uint8_t>(200 - 16, 0x5A));
    }
    set->seconds = uint64_t(seconds);
    for (int f = 0; f < files; ++f) {
        const uint64_t start = kDayStart + uint64_t(f) * uint64_t(seconds) * 1000000;
        const std::string path =
            (Folder().path() + "/" + name + "_" + QString::number(f) + ".rcd").toStdString();
        WriteFile(path, start, seconds * kFps, video, keys);
        set->paths.push_back(path);
        set->starts.push_back(start);
        set->sequence.Insert(start, start + uint64_t(seconds) * 1000000, 3, 0, QString::fromStdString(path),
                             0, StreamInfo{}, AudioFormat{});
        set->frames += seconds * kFps;
    }
    return set;
}

FileSet& Rated() {
    static auto set = MakeFiles("rated", 10, 60, true);
    return *set;
}
FileSet& Small() {
    static auto set = MakeFiles("small", 10, 60, false);
    return *set;
}
FileSet& Day() {
    static auto set = MakeFiles("day", 288, 300, false);
    return *set;
}
FileSet& Hour() {
    static auto set = MakeFiles("hour", 12, 300, false);
    return *set;
}

int64_t ReadSequence(FileSet& set) {
    CMediaSequenceReader reader;
    reader.SetSequence(&set.sequence);
    MediaFrameBuffer buffer;
    int64_t frames = 0;
    for (int r = reader.ReadFirstFrame(&buffer); r > 0; r = reader.ReadNextFrame(&buffer))
        ++frames;
    return frames;
}

int64_t ReadFilesDirectly(FileSet& set) {
    void* analyser = QorFileAnalyse_create(0);
    std::vector<uint8_t> buffer(MediaFrameBuffer::kDefaultCapacity);
    int64_t frames = 0;
    for (const std::string& path : set.paths) {
        if (QorFileAnalyse_start(analyser, path.c_str()) < 0)
            continue;
        for (int r = QorFileAnalyse_getFirstIFrame(analyser, buffer.data(), int(buffer.size())); r > 0;
             r = QorFileAnalyse_getNextFrame(analyser, buffer.data(), int(buffer.size())))
            ++frames;
        QorFileAnalyse_stop(analyser);
    }
    QorFileAnalyse_destory(analyser);
    return frames;
}

void ReadWhole(benchmark::State& state, FileSet& set, bool sequence) {
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    // The first pass warms the page cache for either side.
    if (ReadSequence(set) != set.frames || ReadFilesDirectly(set) != set.frames) {
        state.SkipWithError("not every frame was read");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state)
        frames += sequence ? ReadSequence(set) : ReadFilesDirectly(set);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

std::vector<uint64_t> SeekTargets(const FileSet& set, size_t count) {
    std::mt19937_64 random(42);
    const uint64_t span = set.starts.size() * set.seconds * 1000000;
    std::vector<uint64_t> targets;
    for (size_t i = 0; i < count; ++i)
        targets.push_back(kDayStart + random() % span);
    return targets;
}

void Seek(benchmark::State& state, FileSet& set, bool sequence) {
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    const std::vector<uint64_t> targets = SeekTargets(set, 4096);
    std::vector<COleDateTime> dates;
    for (uint64_t target : targets)
        dates.push_back(MicrosecondsToOleDateTime(target));
    CMediaSequenceReader reader;
    reader.SetSequence(&set.sequence);
    MediaFrameBuffer buffer;
    void* analyser = QorFileAnalyse_create(0);
    std::vector<uint8_t> raw(MediaFrameBuffer::kDefaultCapacity);
    size_t i = 0;
    int64_t seeks = 0, failed = 0;
    for (auto _ : state) {
        const size_t k = i++ % targets.size();
        if (sequence) {
            failed += reader.SeekToTime(dates[k], &buffer) <= 0;
        } else {
            // The baseline knows the file: the one whose span holds the time.
            const size_t file = size_t((targets[k] - kDayStart) / (set.seconds * 1000000));
            const uint32_t offsetMs = uint32_t((targets[k] - set.starts[file]) / 1000000 * 1000);
            QorFileAnalyse_start(analyser, set.paths[file].c_str());
            failed += QorFileAnalyse_getIFrameByTime(analyser, raw.data(), int(raw.size()), offsetMs) <= 0;
            QorFileAnalyse_stop(analyser);
        }
        ++seeks;
    }
    QorFileAnalyse_destory(analyser);
    if (failed)
        state.SkipWithError("a seek found no key frame");
    state.counters["seeks/s"] = benchmark::Counter(double(seeks), benchmark::Counter::kIsRate);
}

void BM_ReadRated_Sequence(benchmark::State& state) {
    ReadWhole(state, Rated(), true);
}
void BM_ReadRated_Analyser(benchmark::State& state) {
    ReadWhole(state, Rated(), false);
}
void BM_ReadSmallFrames_Sequence(benchmark::State& state) {
    ReadWhole(state, Small(), true);
}
void BM_ReadSmallFrames_Analyser(benchmark::State& state) {
    ReadWhole(state, Small(), false);
}
void BM_SeekDay_Sequence(benchmark::State& state) {
    Seek(state, Day(), true);
}
void BM_SeekDay_Analyser(benchmark::State& state) {
    Seek(state, Day(), false);
}
void BM_SeekHour_Sequence(benchmark::State& state) {
    Seek(state, Hour(), true);
}
void BM_SeekHour_Analyser(benchmark::State& state) {
    Seek(state, Hour(), false);
}

// Each side runs several times; main interleaves the runs, so neither side runs only on a cooler
// machine.
BENCHMARK(BM_ReadRated_Sequence)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReadRated_Analyser)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReadSmallFrames_Sequence)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReadSmallFrames_Analyser)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SeekDay_Sequence)->Repetitions(3);
BENCHMARK(BM_SeekDay_Analyser)->Repetitions(3);
BENCHMARK(BM_SeekHour_Sequence)->Repetitions(3);
BENCHMARK(BM_SeekHour_Analyser)->Repetitions(3);

} // namespace

// The runs of the pairs interleave unless the command line says otherwise.
int main(int argc, char** argv) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
