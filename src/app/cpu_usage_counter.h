#pragma once
// The processor-load counter of the system information pane: the share of processor time spent
// outside the idle task, from the kernel's cumulative counters in /proc/stat.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One raw reading of the counter: cumulative jiffies of all processors, in total and idle.
struct CpuRawSample {
    std::uint64_t total = 0;
    std::uint64_t idle = 0;
};

struct PDHCounterStruct {
    static constexpr int kRingSize = 20;

    int id = 0;
    int lastValue = 0;
    int ringIndex = 0;
    int ringStart = 0;
    int sampleCount = 0; // at most kRingSize
    CpuRawSample ring[kRingSize];
};

class CCpuUsageCounter {
public:
    // The value of a counter that has nothing to report.
    static constexpr int kNoValue = -999;

    explicit CCpuUsageCounter(std::string statPath = "/proc/stat");
    CCpuUsageCounter(const CCpuUsageCounter&) = delete;
    CCpuUsageCounter& operator=(const CCpuUsageCounter&) = delete;

    // Adds the total processor-time counter; its id, or -1 when the kernel's counters cannot be read.
    int AddCounter();
    // Takes one reading for all counters; the load is measured between the last two readings.
    bool CollectQueryData();
    // Puts the latest reading into the counter's ring of raw samples.
    bool CollectSample(PDHCounterStruct* counter);
    // The load in percent (0 to 100) between the last two readings, or kNoValue.
    int GetValue(int id);

    const PDHCounterStruct* FindCounter(int id) const;

private:
    std::optional<CpuRawSample> ReadSample() const;

    std::string m_statPath;
    std::vector<std::unique_ptr<PDHCounterStruct>> m_counters;
    int m_nextId = 0;
    std::optional<CpuRawSample> m_previous;
    std::optional<CpuRawSample> m_current;
};
