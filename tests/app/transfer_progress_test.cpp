/*
 * Drives CTransferProgress with a hand-moved tick counter, so speeds and times come out as exact
 * numbers without waiting. The fixture installs FakeTicks as the tick source; the timing tests
 * then advance g_progressNow in milliseconds, set the done bytes and call Update or Finish before
 * reading the figures.
 */
#include "app/transfer_progress.h"

#include "platform/win/clock.h"

#include <gtest/gtest.h>

namespace {

DWORD g_progressNow = 0;
DWORD FakeTicks() {
    return g_progressNow;
}

class TransferProgressTest : public ::testing::Test {
protected:
    // SetTickSource hands back the source it replaces, which the destructor reinstalls for later
    // tests. The counter starts 4096 ms below the 32-bit wrap.
    TransferProgressTest() : m_previous(SetTickSource(&FakeTicks)) {
        g_progressNow = 0xFFFFF000u;
    } // wraps soon
    ~TransferProgressTest() override { SetTickSource(m_previous); }
    TickSource m_previous;
};

TEST_F(TransferProgressTest, PositionFallsBackToBytesAndThenToTheMinimum) {
    struct Case {
        std::uint64_t totalAmount, doneAmount, totalBytes, doneBytes;
        int expected;
    } cases[] = {
        {10, 5, 1000, 0, 50}, {10, 20, 0, 0, 100}, {0, 0, 1000, 250, 25}, {0, 0, 0, 0, 10}, {4, 1, 0, 0, 25},
    };
    // Amounts win over bytes: 5 of 10 gives 50 although no byte is done. 20 of 10 stops at 100,
    // and with both totals zero the minimum of 10 comes back.
    for (const Case& c : cases) {
        CTransferProgress p;
        p.m_rangeMin = c.totalAmount == 0 && c.totalBytes == 0 ? 10 : 0;
        p.Start(c.totalAmount, c.totalBytes);
        p.m_doneAmount = c.doneAmount;
        p.m_doneBytes = c.doneBytes;
        EXPECT_EQ(p.GetPosition(), c.expected);
    }
}

TEST_F(TransferProgressTest, SpeedAndRemainingTimeAfterAMeasurementWindow) {
    CTransferProgress p;
    p.Start(100, 30000);
    g_progressNow += 1000;
    p.m_doneBytes = 1000;
    p.Update();
    EXPECT_EQ(p.m_speed, 0u); // within the first window nothing is measured
    EXPECT_TRUE(p.GetRemainingText().isEmpty());
    EXPECT_EQ(p.GetElapsedText(), QStringLiteral("00:00:01"));

    g_progressNow += 3000; // across the 32-bit wrap
    p.m_doneBytes = 4000;
    p.Update();
    // 4000 bytes in 4000 ms is 1000 per second, so the 26000 bytes left take 26 seconds.
    EXPECT_EQ(p.m_speed, 1000u);
    EXPECT_EQ(p.GetElapsedText(), QStringLiteral("00:00:04"));
    EXPECT_EQ(p.GetRemainingText(), QStringLiteral("00:00:26"));
}

TEST_F(TransferProgressTest, TheEndKeepsTheRateAndLeavesNothingToWaitFor) {
    // A transfer shorter than one window is measured over its whole time.
    CTransferProgress quick;
    quick.Start(100, 50000);
    g_progressNow += 800;
    quick.m_doneBytes = 40000;
    quick.Update();
    EXPECT_EQ(quick.m_speed, 0u);
    quick.Finish();
    EXPECT_EQ(quick.m_speed, 50000u);
    EXPECT_EQ(quick.GetRemainingText(), QStringLiteral("00:00:00"));

    // A longer one keeps the rate of its last seconds, and nothing changes the figures afterwards.
    CTransferProgress steady;
    steady.Start(100, 100000);
    // 800 ms have already passed, so this step carries the counter past zero; unsigned subtraction
    // still gives 3500 ms.
    g_progressNow += 3500;
    steady.m_doneBytes = 35000;
    steady.Update();
    EXPECT_EQ(steady.m_speed, 10000u);
    g_progressNow += 1000;
    steady.m_doneBytes = 55000;
    steady.Finish();
    // The last 20000 bytes took 1000 ms; an average over all 4500 ms would give 12222 instead.
    EXPECT_EQ(steady.m_speed, 20000u);
    EXPECT_EQ(steady.GetElapsedText(), QStringLiteral("00:00:04"));
    g_progressNow += 5000;
    steady.Update();
    EXPECT_EQ(steady.m_speed, 20000u);
    EXPECT_EQ(steady.GetElapsedText(), QStringLiteral("00:00:04"));
    EXPECT_EQ(steady.GetRemainingText(), QStringLiteral("00:00:00"));
}

TEST_F(TransferProgressTest, LongSpansShowAllTheirHours) {
    // One day and one hour must read as 25 hours, not as 01.
    EXPECT_EQ(CTransferProgress::SpanText(COleDateTimeSpan(1, 1, 0, 0)), QStringLiteral("25:00:00"));
    EXPECT_EQ(CTransferProgress::SpanText(COleDateTimeSpan(0, 0, 1, 59)), QStringLiteral("00:01:59"));
    COleDateTimeSpan invalid;
    invalid.SetStatus(COleDateTimeSpan::invalid);
    EXPECT_TRUE(CTransferProgress::SpanText(invalid).isEmpty());
}

TEST_F(TransferProgressTest, UpdateBeforeStartDoesNothing) {
    CTransferProgress p;
    p.m_doneBytes = 100;
    g_progressNow += 10000;
    p.Update();
    EXPECT_EQ(p.m_speed, 0u);
    EXPECT_EQ(p.GetElapsedText(), QStringLiteral("00:00:00"));
}

} // namespace
