/*
 * Checks a timer that runs one callback after a delay in milliseconds, on a thread other than the
 * caller's. The tests wait on a promise that the callback fulfils, with ten seconds as the limit,
 * instead of sleeping for a guessed time.
 */
#include "platform/win/oneshot_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(OneShotTimerTest, FiresOnceAfterTheDelay) {
    OneShotTimer timer;
    std::promise<void> fired;
    std::atomic<int> count{0};
    ASSERT_TRUE(timer.Start(5, [&] {
        // A second set_value would throw, so an unwanted repeat only raises count.
        if (count++ == 0) {
            fired.set_value();
        }
    }));
    ASSERT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(timer.IsPending());
    EXPECT_EQ(count.load(), 1);
}

TEST(OneShotTimerTest, CancelledOrReplacedShotsNeverRun) {
    OneShotTimer timer;
    std::atomic<int> first{0};
    std::promise<void> second;
    ASSERT_TRUE(timer.Start(60000, [&] { ++first; }));
    timer.Cancel();
    EXPECT_FALSE(timer.IsPending());
    ASSERT_TRUE(timer.Start(60000, [&] { ++first; }));
    ASSERT_TRUE(timer.Start(1, [&] { second.set_value(); })); // replaces the pending shot
    ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(first.load(), 0);
}

TEST(OneShotTimerTest, CancelWaitsForARunningCallback) {
    OneShotTimer timer;
    std::promise<void> entered;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    ASSERT_TRUE(timer.Start(0, [&] {
        entered.set_value();
        while (!release) {
            std::this_thread::yield();
        }
        finished = true;
    }));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Cancel blocks this thread while the callback spins, so another thread has to release it.
    // Waiting for entered first makes sure the callback is already running and not simply dropped.
    std::thread releaser([&] {
        std::this_thread::yield();
        release = true;
    });
    timer.Cancel();
    EXPECT_TRUE(finished.load());
    releaser.join();
}

} // namespace
