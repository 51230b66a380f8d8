// The media benchmarks run on a UI thread of the program's kind: players post their events to it and
// draw through it.
#include "bench/support/ui_thread.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    bench::UiThread ui(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
