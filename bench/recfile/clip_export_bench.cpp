// Exporting a 10-minute recording (the simulator's 704 x 576, 25 fps, 4000 kbit/s H.264 loop with 320
// bytes of A-law per frame) to AVI and to ASF: Scrutel reads it frame by frame and Tapelo writes the
// clip. Baseline, alternated with each export in the same iteration: the same Scrutel reads, each
// frame's bytes handed to write(). Also reading the AVI clip back frame by frame with an analyser of type
// 1, against reading the source recording.
#include "bench_files.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_frame_header.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

// Ten minutes at 25 frames per second: 600 x 25 = 15000.
constexpr int kFrames = 15000;
// ReadFrames passes this constant, not the vector's own size, as the capacity, so a buffer given
// to it must hold at least this many bytes.
constexpr int kBufferSize = 1 << 20;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The source recording, written once with the "qor" kind.
const std::string& Source() {
    // The lambda runs on the first call only, and both benchmarks make that call before their
    // timed loops. An empty path means there was no video loop to record, so callers test for it
    // first.
    static const std::string path = [] {
        const std::string p = (BenchDir() / "source.rcd").string();
        auto loop = devsim::CSimMedia::Video(704, 576, 25, 4000);
        const auto& audio = devsim::CSimMedia::Audio();
        if (!loop)
            return std::string();
        Tapelo_init();
        void* r = Tapelo_create("qor");
        Tapelo_setRecordFileName(r, p.c_str());
        Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 704, 576, 25);
        Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
        Tapelo_start(r, 3);
        std::vector<uint8_t> frame;
        for (int i = 0; i < kFrames; ++i) {
            // Video and audio wrap separately, each at its own length. The key flag below uses the
            // same index as the picture, so the two stay matched.
            const size_t at = static_cast<size_t>(i) % loop->frames.size();
            const auto& video = loop->frames[at];
            const auto& sound = audio[static_cast<size_t>(i) % audio.size()];
            // Drops the previous frame's payload and leaves a zeroed header's worth of bytes. The
            // header is written there, then the video and the audio are appended in that order,
            // with the lengths the header states.
            frame.assign(QorFrameHeader::kSize, 0);
            QorFrameHeader h;
            h.videoLength = static_cast<uint32_t>(video.size());
            // 40 ms per frame at 25 fps, so the last frame, 14999, is stamped 599960.
            h.timestamp = static_cast<uint32_t>(i) * 40;
            h.audioLength = static_cast<uint16_t>(sound.size());
            h.keyFlag = loop->key[at] ? 1 : 0;
            h.Write(frame.data());
            frame.insert(frame.end(), video.begin(), video.end());
            frame.insert(frame.end(), sound.begin(), sound.end());
            Tapelo_sendOneFrame(r, frame.data(), static_cast<int>(frame.size()));
        }
        Tapelo_stop(r);
        Tapelo_destroy(r);
        return p;
    }();
    return path;
}

// Calls sink(frame, length) for every frame an analyser of this type reads from path; returns the count.
template <class Sink>
int64_t ReadFrames(const std::string& path, int type, std::vector<uint8_t>& buffer, Sink sink) {
    void* a = QorFileAnalyse_create(type);
    int64_t frames = 0;
    // A failed start skips the loop and gives a count of 0. While reading, any result of zero or
    // less ends the loop.
    if (QorFileAnalyse_start(a, path.c_str()) == 0) {
        for (int n = QorFileAnalyse_getFirstIFrame(a, buffer.data(), kBufferSize); n > 0;
             n = QorFileAnalyse_getNextFrame(a, buffer.data(), kBufferSize)) {
            // The next read reuses the same buffer, so the sink must finish with the bytes before
            // it returns.
            sink(buffer.data(), n);
            ++frames;
        }
    }
    QorFileAnalyse_destory(a);
    return frames;
}

// Returns the clip's size in bytes, or -1 once start, a send or stop has given a non-zero result.
int64_t ExportClip(const char* kind, const std::string& source, const std::string& clip,
                   std::vector<uint8_t>& buffer) {
    void* r = Tapelo_create(kind);
    Tapelo_setRecordFileName(r, clip.c_str());
    Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 704, 576, 25);
    Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
    int failed = Tapelo_start(r, 0);
    // After a failure the source is still read to its end, but nothing more is sent. The first
    // error code is kept.
    ReadFrames(source, 0, buffer, [&](const uint8_t* f, int n) {
        if (failed == 0)
            failed = Tapelo_sendOneFrame(r, f, n);
    });
    if (failed == 0)
        failed = Tapelo_stop(r);
    Tapelo_destroy(r);
    return failed == 0 ? static_cast<int64_t>(std::filesystem::file_size(clip)) : -1;
}

// Truncating on open makes each pass start from an empty file, so earlier output never adds to the
// size.
int64_t ExportPlain(const std::string& source, const std::string& out, std::vector<uint8_t>& buffer) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int64_t written = 0;
    ReadFrames(source, 0, buffer, [&](const uint8_t* f, int n) {
        // Only a complete write is counted; a short or failed one adds nothing to the total.
        if (write(fd, f, static_cast<size_t>(n)) == n)
            written += n;
    });
    close(fd);
    return written;
}

// The kind selects the writer and also names the output: "avi" writes clip.avi.
void BM_ClipExport(benchmark::State& state, const char* kind) {
    const std::string& source = Source();
    if (source.empty()) {
        state.SkipWithError("no H.264 encoder for the simulator's loop");
        return;
    }
    Tapelo_init();
    const std::string clip = (BenchDir() / (std::string("clip.") + kind)).string();
    const std::string plain = (BenchDir() / "plain.bin").string();
    std::vector<uint8_t> buffer(kBufferSize);
    double clipSeconds = 0, plainSeconds = 0;
    int64_t clipBytes = 0, plainBytes = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        const int64_t p = ExportPlain(source, plain, buffer);
        plainSeconds += Seconds(t);
        t = Clock::now();
        const int64_t c = ExportClip(kind, source, clip, buffer);
        const double s = Seconds(t);
        if (c < 0) {
            state.SkipWithError("export failed");
            // SkipWithError does not leave the loop by itself, and the -1 must not reach the byte
            // total.
            break;
        }
        clipSeconds += s;
        clipBytes += c;
        plainBytes += p;
        // Only the export is reported as the iteration's time; the baseline shows up in the
        // counters alone.
        state.SetIterationTime(s);
    }
    // Megabytes of 10^6 bytes, from totals over all iterations: 300,000,000 bytes in 2 s give 150.
    // The clip's rate counts output bytes, not source bytes.
    const double clipRate = clipSeconds > 0 ? clipBytes / clipSeconds / 1e6 : 0;
    const double plainRate = plainSeconds > 0 ? plainBytes / plainSeconds / 1e6 : 0;
    state.counters["clip_MBps"] = clipRate;
    state.counters["baseline_MBps"] = plainRate;
    state.counters["ratio"] = plainRate > 0 ? clipRate / plainRate : 0;
    // The max keeps the division valid when no iteration has run.
    state.counters["clip_bytes"] = static_cast<double>(clipBytes / std::max<int64_t>(state.iterations(), 1));
    state.counters["source_bytes"] = static_cast<double>(std::filesystem::file_size(source));
}

void BM_AviRead(benchmark::State& state) {
    const std::string& source = Source();
    if (source.empty()) {
        state.SkipWithError("no H.264 encoder for the simulator's loop");
        return;
    }
    Tapelo_init();
    std::vector<uint8_t> buffer(kBufferSize);
    const std::string clip = (BenchDir() / "read.avi").string();
    // Exported once before the loop, so making the clip is not part of the measured time.
    if (ExportClip("avi", source, clip, buffer) < 0) {
        state.SkipWithError("export failed");
        return;
    }
    double aviSeconds = 0, sourceSeconds = 0;
    int64_t aviFrames = 0, sourceFrames = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        sourceFrames += ReadFrames(source, 0, buffer, [](const uint8_t*, int) {});
        sourceSeconds += Seconds(t);
        t = Clock::now();
        // Type 1 reads the AVI clip, while the source above needs type 0.
        aviFrames += ReadFrames(clip, 1, buffer, [](const uint8_t*, int) {});
        const double s = Seconds(t);
        aviSeconds += s;
        state.SetIterationTime(s);
    }
    // Counted in frames rather than bytes, so the two containers' different overhead does not
    // affect the ratio.
    const double aviRate = aviSeconds > 0 ? aviFrames / aviSeconds : 0;
    const double sourceRate = sourceSeconds > 0 ? sourceFrames / sourceSeconds : 0;
    state.counters["avi_fps"] = aviRate;
    state.counters["source_fps"] = sourceRate;
    state.counters["ratio"] = sourceRate > 0 ? aviRate / sourceRate : 0;
    // Average per iteration: 75,000 frames over 5 iterations give 15,000.
    state.counters["frames"] = static_cast<double>(aviFrames / std::max<int64_t>(state.iterations(), 1));
}

} // namespace

// UseManualTime makes the library report the values given to SetIterationTime. Without it the
// baseline pass would be included in the result.
BENCHMARK_CAPTURE(BM_ClipExport, avi, "avi")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ClipExport, asf, "asf")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AviRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
