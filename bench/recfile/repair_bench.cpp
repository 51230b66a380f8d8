// Repairing one hour of a camera's stream (the simulator's rated 4 Mbit/s loop: 25 fps, a key frame
// every second, G.711 audio in each frame, about 1.9 GB) as a kill leaves it: no index, the last frame
// half written. The baseline is the least any repair must do: read the file and hash bytes 128 to the
// end. Target: repair at least half as fast as the baseline.
#include "bench_files.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFps = 25;
constexpr size_t kRepairFrames = 3600 * kFps;

// The cut file and what a repair changes in it, to put it back between runs.
struct CutFile {
    std::string path;
    uint64_t length = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> tail; // from the last complete frame to the cut
    uint64_t tailAt = 0;
    std::string error;

    CutFile() {
        path = (BenchDir() / "hour.rcd").string();
        auto video = devsim::CSimMedia::Video(1280, 720, kFps, 4000);
        if (!video || video->frames.empty()) {
            error = "no H.264 encoder";
            return;
        }
        const auto& audio = devsim::CSimMedia::Audio();
        const int resolution = devsim::CSimMedia::ResolutionCode(1280, 720);
        Tapelo_init();
        void* r = Tapelo_create("qor2");
        Tapelo_setRecordFileName(r, path.c_str());
        Tapelo_setRecordDateTime(r, 2024, 1, 1, 0, 0, 0, 0);
        Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 1280, 720, kFps);
        Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
        Tapelo_start(r, 3);
        uint64_t lastFrameAt = QorFileHeader::kSize, written = QorFileHeader::kSize;
        std::vector<uint8_t> last;
        for (size_t i = 0; i < kRepairFrames; ++i) {
            const size_t v = i % video->frames.size();
            last = devsim::CSimMedia::BuildFrame(16, 1000 + i * 40, video->key[v], resolution,
                                                 &video->frames[v], &audio[i % audio.size()]);
            Tapelo_sendOneFrame(r, last.data(), static_cast<int>(last.size()));
            lastFrameAt = written;
            written += last.size();
        }
        Tapelo_stop(r);
        Tapelo_destroy(r);
        // As a kill leaves it: the header of the start, the last frame half written.
        length = lastFrameAt + last.size() / 2;
        if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
            error = "cannot cut the file";
            return;
        }
        tailAt = lastFrameAt;
        tail.assign(last.begin(), last.begin() + static_cast<long>(last.size() / 2));
        const int fd = open(path.c_str(), O_RDWR);
        header.resize(QorFileHeader::kSize);
        QorFileHeader h;
        if (fd < 0 || pread(fd, header.data(), header.size(), 0) != QorFileHeader::kSize) {
            error = "cannot read the header";
        } else {
            h.Read(header.data());
            h.fileLength = h.duration = h.indexOffset = h.firstTimestamp = h.lastTimestamp = 0;
            h.digest = {};
            h.Write(header.data());
        }
        if (fd >= 0)
            close(fd);
        Restore();
    }

    void Restore() const {
        const int fd = open(path.c_str(), O_RDWR);
        if (fd < 0)
            return;
        (void)!ftruncate(fd, static_cast<off_t>(length));
        (void)!pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tailAt));
        (void)!pwrite(fd, header.data(), header.size(), 0);
        close(fd);
    }
};

const CutFile& TheFile() {
    static CutFile file;
    return file;
}

void BM_RepairOneHour(benchmark::State& state) {
    const CutFile& file = TheFile();
    if (!file.error.empty()) {
        state.SkipWithError(file.error.c_str());
        return;
    }
    for (auto _ : state) {
        int duration = 0;
        if (QorFile_repairFile(file.path.c_str(), &duration) != 0 ||
            duration != static_cast<int>((kRepairFrames - 2) * 40)) {
            state.SkipWithError("repair failed or gave the wrong duration");
            break;
        }
        state.PauseTiming();
        file.Restore();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.length));
}

void BM_ReadAndHashOneHour(benchmark::State& state) {
    const CutFile& file = TheFile();
    if (!file.error.empty()) {
        state.SkipWithError(file.error.c_str());
        return;
    }
    std::vector<uint8_t> buf(1024 * 1024);
    for (auto _ : state) {
        const int fd = open(file.path.c_str(), O_RDONLY);
        AVMD5* md5 = av_md5_alloc();
        av_md5_init(md5);
        if (lseek(fd, QorFileHeader::kSize, SEEK_SET) < 0)
            state.SkipWithError("seek failed");
        ssize_t n;
        while ((n = read(fd, buf.data(), buf.size())) > 0)
            av_md5_update(md5, buf.data(), static_cast<size_t>(n));
        uint8_t sum[16];
        av_md5_final(md5, sum);
        av_free(md5);
        close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.length));
}

} // namespace

// Both read the file from the page cache, as a repair right after a crash mostly does.
BENCHMARK(BM_ReadAndHashOneHour)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RepairOneHour)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
