/*
 * Feeds CCpuUsageCounter text in the layout of /proc/stat and checks the busy percentage it
 * derives. A reading is made by rewriting the file and calling CollectQueryData(); GetValue() then
 * gives the load between the last two readings. AddCounter() needs a readable file, so the first
 * reading is written before it. The last test looks at the stored samples through FindCounter().
 */
#include "app/cpu_usage_counter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class CpuUsageCounterTest : public ::testing::Test {
protected:
    // TESSARON_HOME must be set, because a std::string cannot be built from a null pointer.
    void SetUp() override { m_path = std::string(std::getenv("TESSARON_HOME")) + "/stat"; }

    // Truncation makes each call replace the previous reading, and the stream closes on return, so
    // the counter sees the whole text. The cpu0 line holds other numbers than the total line, so
    // reading the wrong one would show.
    void WriteStat(const std::string& firstLine) {
        std::ofstream file(m_path, std::ios::trunc);
        file << firstLine << "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n";
    }

    std::string m_path;
};

TEST_F(CpuUsageCounterTest, LoadBetweenTwoReadings) {
    struct Case {
        const char* before;
        const char* after;
        int expected;
    };
    // The load is the busy share of the growth. In the four-field case the total grows from 100 to
    // 200 and idle by 40, which leaves 60 busy. In the guest case, adding guest time again would
    // give 100 of 150, about 67, instead of 50.
    const Case cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice
        {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  150 0 150 900 0 0 0 0 0 0", 50},
        {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  100 0 100 1000 0 0 0 0 0 0", 0},
        {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  300 0 100 800 0 0 0 0 0 0", 100},
        // I/O wait counts as idle; irq, softirq and steal as busy.
        {"cpu  0 0 0 0 0 0 0 0 0 0", "cpu  0 0 0 50 25 5 5 15 0 0", 25},
        // Guest time is part of user time and must not be counted twice.
        {"cpu  0 0 0 0 0 0 0 0 0 0", "cpu  50 0 0 50 0 0 0 0 50 0", 50},
        // Older kernels give only four fields.
        {"cpu 10 0 10 80", "cpu 40 0 40 120", 60},
        // No time passed, or counters went backwards: no value.
        {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  100 0 100 800 0 0 0 0 0 0", CCpuUsageCounter::kNoValue},
        {"cpu  100 0 100 800 0 0 0 0 0 0", "cpu  10 0 10 80 0 0 0 0 0 0", CCpuUsageCounter::kNoValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        // A new object for each case restarts the ids at 0 and carries no reading over.
        CCpuUsageCounter counter(m_path);
        WriteStat(c.before);
        int id = counter.AddCounter();
        ASSERT_EQ(id, 0);
        ASSERT_TRUE(counter.CollectQueryData());
        EXPECT_EQ(counter.GetValue(id), CCpuUsageCounter::kNoValue) << "one reading measures nothing";
        WriteStat(c.after);
        ASSERT_TRUE(counter.CollectQueryData());
        EXPECT_EQ(counter.GetValue(id), c.expected);
    }
}

TEST_F(CpuUsageCounterTest, UnreadableSourceGivesNoCounterAndNoValue) {
    CCpuUsageCounter missing(m_path + ".missing");
    EXPECT_EQ(missing.AddCounter(), -1);
    EXPECT_FALSE(missing.CollectQueryData());
    EXPECT_EQ(missing.GetValue(0), CCpuUsageCounter::kNoValue);

    // The file can be opened, but its first line is not a cpu line, which is refused like a
    // missing file.
    WriteStat("intr 1 2 3");
    CCpuUsageCounter garbled(m_path);
    EXPECT_EQ(garbled.AddCounter(), -1);

    WriteStat("cpu  1 2 3 4 0 0 0 0 0 0");
    CCpuUsageCounter counter(m_path);
    EXPECT_EQ(counter.AddCounter(), 0);
    EXPECT_EQ(counter.AddCounter(), 1) << "ids count up";
    EXPECT_EQ(counter.GetValue(7), CCpuUsageCounter::kNoValue) << "unknown id";
}

TEST_F(CpuUsageCounterTest, RingKeepsTheLastTwentySamples) {
    CCpuUsageCounter counter(m_path);
    WriteStat("cpu  0 0 0 0 0 0 0 0 0 0");
    int id = counter.AddCounter();
    ASSERT_TRUE(counter.CollectQueryData());
    for (int i = 1; i <= 25; ++i) {
        // Each step adds one user and one idle tick, so each difference is 1 busy of 2, or 50, and
        // the total of step i is 2 * i.
        WriteStat("cpu  " + std::to_string(i) + " 0 0 " + std::to_string(i) + " 0 0 0 0 0 0");
        ASSERT_TRUE(counter.CollectQueryData());
        ASSERT_EQ(counter.GetValue(id), 50);
        const PDHCounterStruct* state = counter.FindCounter(id);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->sampleCount, std::min(i, 20));
        // ringIndex is the slot the next sample goes to, so sample i lies in slot (i - 1) % 20.
        // ringStart stays 0 until the ring is full and then moves along with ringIndex, since the
        // next slot to be overwritten holds the oldest sample.
        EXPECT_EQ(state->ringIndex, i % 20);
        EXPECT_EQ(state->ringStart, i >= 20 ? i % 20 : 0);
        EXPECT_EQ(state->lastValue, 50);
    }
    // After 25 samples the oldest kept one is sample 6, at the ring's start.
    const PDHCounterStruct* state = counter.FindCounter(id);
    EXPECT_EQ(state->ring[state->ringStart].total, 12u);
    // Adding 19 modulo 20 steps back one slot without going negative: ringIndex is 5 after 25
    // samples, so the newest is in slot 4 with total 2 * 25.
    EXPECT_EQ(state->ring[(state->ringIndex + 19) % 20].total, 50u);
}

} // namespace
