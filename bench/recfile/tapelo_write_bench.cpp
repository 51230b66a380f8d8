// Recording a 512 MB stream of 100 KB frames with Tapelo (frames, index, header and the MD5 of the
// content), against the practical limit: the same bytes written to a file and hashed in one pass.
#include "bench_files.h"
#include "recfile/writer/tapelo.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr size_t kWriteFrameBytes = 100 * 1024;
constexpr size_t kWriteFrames = 512 * 1024 * 1024 / kWriteFrameBytes;

// A handful of distinct frames reused over the stream; timestamps differ only in the header.
struct Stream {
    std::vector<std::vector<uint8_t>> frames;
    Stream() {
        for (size_t i = 0; i < kWriteFrames; ++i)
            frames.push_back(BenchFrame(static_cast<uint32_t>(i * 40), i % 25 == 0, kWriteFrameBytes));
    }
};

const Stream& TheStream() {
    static Stream s;
    return s;
}

void BM_TapeloRecord512MB(benchmark::State& state) {
    const Stream& stream = TheStream();
    const std::string path = (BenchDir() / "tapelo.rcd").string();
    Tapelo_init();
    for (auto _ : state) {
        void* r = Tapelo_create("qor");
        Tapelo_setRecordFileName(r, path.c_str());
        Tapelo_setRecordDateTime(r, 2024, 1, 1, 0, 0, 0, 0);
        if (Tapelo_start(r, 3) != 0)
            state.SkipWithError("start failed");
        for (const auto& f : stream.frames)
            Tapelo_sendOneFrame(r, f.data(), static_cast<int>(f.size()));
        if (Tapelo_stop(r) != 0 || Tapelo_SetMd5toHead(r) != 0)
            state.SkipWithError("stop or digest failed");
        Tapelo_destroy(r);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWriteFrames * kWriteFrameBytes));
}

void BM_WriteAndHash512MB(benchmark::State& state) {
    const Stream& stream = TheStream();
    const std::string path = (BenchDir() / "plain.bin").string();
    for (auto _ : state) {
        AVMD5* md5 = av_md5_alloc();
        av_md5_init(md5);
        FILE* f = fopen(path.c_str(), "wb");
        for (const auto& frame : stream.frames) {
            fwrite(frame.data(), 1, frame.size(), f);
            av_md5_update(md5, frame.data(), frame.size());
        }
        fclose(f);
        uint8_t sum[16];
        av_md5_final(md5, sum);
        av_free(md5);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kWriteFrames * kWriteFrameBytes));
}

} // namespace

BENCHMARK(BM_WriteAndHash512MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TapeloRecord512MB)->Unit(benchmark::kMillisecond)->Iterations(5);
