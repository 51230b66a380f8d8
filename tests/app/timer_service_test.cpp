/*
 * Checks the timer service of a thread context: arming, killing and re-arming timers, and what
 * remains possible after the service is destroyed. A caller-owned TimerRecord carries the
 * callback, its user pointer and the id that SetTimer() fills in, and the same record is later
 * passed to kill the timer.
 */
#include "app/timer_service.h"

#include "support/thread_context_fixture.h"
#include "support/wait_until.h"

namespace {

struct Counter {
    int calls = 0;
    UINT lastId = 0;
    // Static because the service takes a plain function; the user pointer leads back to the
    // counter, which must outlive its timer.
    static void Tick(UINT id, void* user) {
        auto* self = static_cast<Counter*>(user);
        ++self->calls;
        self->lastId = id;
    }
};

class TimerServiceTest : public ThreadContextFixture {
protected:
    CTimerService& Timers() { return Context().GetTimerService(); }
};

TEST_F(TimerServiceTest, TimersFireRepeatedlyWithTheirOwnIds) {
    Counter a, b;
    TimerRecord ra{0, &Counter::Tick, &a}, rb{0, &Counter::Tick, &b};
    ASSERT_NE(Timers().SetTimer(ra, 1), 0u);
    ASSERT_NE(Timers().SetTimer(rb, 1), 0u);
    EXPECT_NE(ra.id, rb.id);
    ASSERT_TRUE(WaitUntil([&] { return a.calls >= 3 && b.calls >= 3; }));
    EXPECT_EQ(a.lastId, ra.id);
    EXPECT_TRUE(Timers().KillTimer(ra));
    int callsAtKill = a.calls;
    // Uses the other timer as a clock: if a stopped at 3, waiting until b reaches 8 gives a
    // surviving timer of the same period time to fire.
    ASSERT_TRUE(WaitUntil([&] { return b.calls >= callsAtKill + 5; }));
    EXPECT_EQ(a.calls, callsAtKill);
}

TEST_F(TimerServiceTest, IdsAreKeptOnReArmAndNeverReused) {
    Counter c;
    TimerRecord first{0, &Counter::Tick, &c};
    // A period this long keeps the timers from firing during the test, so only the ids matter.
    ASSERT_NE(Timers().SetTimer(first, 60000), 0u);
    const UINT id = first.id;
    EXPECT_TRUE(Timers().KillTimer(first));
    EXPECT_FALSE(Timers().KillTimer(first)); // already killed
    // The record still holds its id after the kill, and arming it again uses that id.
    EXPECT_EQ(Timers().SetTimer(first, 60000), id);
    TimerRecord second{0, &Counter::Tick, &c};
    ASSERT_NE(Timers().SetTimer(second, 60000), 0u);
    EXPECT_GT(second.id, id);
    TimerRecord never{0, &Counter::Tick, &c};
    EXPECT_FALSE(Timers().KillTimer(never));
    // Without a callback SetTimer() refuses with 0 and leaves the record's id untouched.
    TimerRecord noCallback;
    EXPECT_EQ(Timers().SetTimer(noCallback, 10), 0u);
    EXPECT_EQ(noCallback.id, 0u);
}

TEST_F(TimerServiceTest, KillIfAliveDoesNothingOnceTheWindowIsGone) {
    Counter c;
    TimerRecord record{0, &Counter::Tick, &c};
    ASSERT_NE(Timers().SetTimer(record, 60000), 0u);
    EXPECT_TRUE(CTimerService::KillTimerIfAlive(record));
    ASSERT_NE(Timers().SetTimer(record, 1), 0u);
    Timers().Destroy();
    EXPECT_FALSE(CTimerService::KillTimerIfAlive(record));
    EXPECT_EQ(Timers().SetTimer(record, 1), 0u); // no window: no timer
    // Delivers whatever was still queued before the count is taken, so the second round would
    // reveal a timer that is still running.
    QCoreApplication::processEvents();
    const int calls = c.calls;
    QCoreApplication::processEvents();
    EXPECT_EQ(c.calls, calls);
}

TEST(TimerServiceWithoutContext, KillIfAliveIsANoOp) {
    // The id is not 0, so the refusal cannot come from a record that looks unarmed.
    TimerRecord record{5, &Counter::Tick, nullptr};
    EXPECT_FALSE(CTimerService::KillTimerIfAlive(record));
}

} // namespace
