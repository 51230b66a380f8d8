// Key-frame seeks by time in a one-hour and a ten-hour recording of small frames (200 bytes at 25 per
// second, a key frame every 50): the cost of a seek should hardly grow with the file.
#include "bench_files.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/writer/tapelo.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {

constexpr uint32_t kFrameMs = 40;
constexpr size_t kFrameBytes = 200;

// Written once per length and kept for the run.
const std::string& Recording(int hours) {
    static std::map<int, std::string> files;
    auto it = files.find(hours);
    if (it != files.end())
        return it->second;
    const std::string path = (BenchDir() / ("seek-" + std::to_string(hours) + "h.rcd")).string();
    Tapelo_init();
    void* r = Tapelo_create("qor");
    Tapelo_setRecordFileName(r, path.c_str());
    Tapelo_start(r, 3);
    const size_t frames = size_t{3600} * 25 * static_cast<size_t>(hours);
    for (size_t i = 0; i < frames; ++i) {
        const std::vector<uint8_t> f =
            BenchFrame(static_cast<uint32_t>(i * kFrameMs), i % 50 == 0, kFrameBytes);
        Tapelo_sendOneFrame(r, f.data(), static_cast<int>(f.size()));
    }
    Tapelo_stop(r);
    Tapelo_destroy(r);
    return files[hours] = path;
}

void BM_ScrutelIFrameByTime(benchmark::State& state) {
    const int hours = static_cast<int>(state.range(0));
    const std::string& path = Recording(hours);
    void* a = QorFileAnalyse_create(0);
    if (QorFileAnalyse_start(a, path.c_str()) != 0)
        state.SkipWithError("cannot open the recording");
    const uint32_t durationMs = static_cast<uint32_t>(hours) * 3600 * 1000 - kFrameMs;
    std::mt19937 random(42);
    std::uniform_int_distribution<uint32_t> at(0, durationMs);
    std::vector<uint8_t> buffer(4096);
    for (auto _ : state) {
        const int n =
            QorFileAnalyse_getIFrameByTime(a, buffer.data(), static_cast<int>(buffer.size()), at(random));
        if (n != static_cast<int>(kFrameBytes))
            state.SkipWithError("seek failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    QorFileAnalyse_destory(a);
}

// Opening checks every index entry against its frame header: one small read per key frame.
void BM_ScrutelOpen(benchmark::State& state) {
    const std::string& path = Recording(static_cast<int>(state.range(0)));
    void* a = QorFileAnalyse_create(0);
    for (auto _ : state) {
        if (QorFileAnalyse_start(a, path.c_str()) != 0)
            state.SkipWithError("cannot open the recording");
    }
    QorFileAnalyse_destory(a);
}

} // namespace

BENCHMARK(BM_ScrutelIFrameByTime)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrutelOpen)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
