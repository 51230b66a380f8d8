/*
 * Turns cumulative processor times into the percentage spent outside idle. CollectQueryData moves
 * the latest reading to the previous slot and stores a new one, and GetValue works on their
 * difference, so two successful collections must come first. All counters share these two
 * readings, but each has its own ring of raw samples, filled through CollectSample.
 */
#include "app/cpu_usage_counter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

CCpuUsageCounter::CCpuUsageCounter(std::string statPath) : m_statPath(std::move(statPath)) {}

std::optional<CpuRawSample> CCpuUsageCounter::ReadSample() const {
    std::ifstream file(m_statPath);
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice"; guest time is already
    // inside user time, so the first eight fields make the total.
    std::istringstream fields(line);
    std::string label;
    fields >> label;
    if (label != "cpu") {
        return std::nullopt;
    }
    std::uint64_t values[8] = {};
    int read = 0;
    while (read < 8 && fields >> values[read]) {
        ++read;
    }
    // Idle is the fourth field, so fewer than four are useless; later fields may be absent.
    if (read < 4) {
        return std::nullopt;
    }
    CpuRawSample sample;
    for (int i = 0; i < read; ++i) {
        sample.total += values[i];
    }
    // Time waiting for input or output counts as idle.
    sample.idle = values[3] + (read > 4 ? values[4] : 0);
    return sample;
}

int CCpuUsageCounter::AddCounter() {
    if (!ReadSample()) {
        return -1;
    }
    auto counter = std::make_unique<PDHCounterStruct>();
    counter->id = m_nextId++;
    m_counters.push_back(std::move(counter));
    return m_counters.back()->id;
}

bool CCpuUsageCounter::CollectQueryData() {
    std::optional<CpuRawSample> sample = ReadSample();
    if (!sample) {
        return false;
    }
    // A failed reading has already returned, leaving the earlier pair intact.
    m_previous = std::exchange(m_current, sample);
    return true;
}

bool CCpuUsageCounter::CollectSample(PDHCounterStruct* counter) {
    if (counter == nullptr || !m_current) {
        return false;
    }
    counter->ring[counter->ringIndex] = *m_current;
    counter->sampleCount = std::min(counter->sampleCount + 1, PDHCounterStruct::kRingSize);
    counter->ringIndex = (counter->ringIndex + 1) % PDHCounterStruct::kRingSize;
    if (counter->sampleCount == PDHCounterStruct::kRingSize) {
        // In a full ring the next slot to overwrite holds the oldest sample: after 21 samples both
        // indexes are 1.
        counter->ringStart = counter->ringIndex;
    }
    return true;
}

const PDHCounterStruct* CCpuUsageCounter::FindCounter(int id) const {
    for (const auto& counter : m_counters) {
        if (counter->id == id) {
            return counter.get();
        }
    }
    return nullptr;
}

int CCpuUsageCounter::GetValue(int id) {
    auto* counter = const_cast<PDHCounterStruct*>(FindCounter(id));
    if (counter == nullptr || !m_previous || !m_current) {
        return kNoValue;
    }
    // Counters that went backwards (a reset or a bad reading) give no value.
    if (m_current->total <= m_previous->total || m_current->idle < m_previous->idle) {
        return kNoValue;
    }
    double total = static_cast<double>(m_current->total - m_previous->total);
    double idle = static_cast<double>(m_current->idle - m_previous->idle);
    // If total grows by 200 and idle by 150, the result is 25. The min keeps it from going below
    // 0.
    int value = static_cast<int>(std::lround(100.0 * (1.0 - std::min(idle, total) / total)));
    counter->lastValue = value;
    // Each successful call stores the reading again, even when no new one was collected.
    return CollectSample(counter) ? value : kNoValue;
}
