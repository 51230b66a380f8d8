/*
 * Reads CLOCK_MONOTONIC for every clock, except that GetTickCount first asks a source held in an
 * atomic, which may be swapped while other threads read.
 */
#include "platform/win/clock.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<TickSource> g_tickSource{nullptr};

ULONGLONG MonotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

} // namespace

DWORD GetTickCount() {
    if (TickSource source = g_tickSource.load()) {
        return source();
    }
    // The cast keeps the low 32 bits: 4294967301 ms reads as 5.
    return static_cast<DWORD>(MonotonicMilliseconds());
}

ULONGLONG GetTickCount64() {
    return MonotonicMilliseconds();
}

DWORD timeGetTime() {
    return static_cast<DWORD>(MonotonicMilliseconds());
}

TickSource SetTickSource(TickSource source) {
    return g_tickSource.exchange(source);
}
