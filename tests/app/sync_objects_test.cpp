/*
 * Checks the locks, events and thread wrapper under real contention between threads. Events act as
 * gates that hold a worker at a known point, so the tests can look at the state before letting it
 * go on. Results come back through atomics, futures or the thread's exit code. Waits on futures
 * are limited to 10 s, so a lost wake-up is reported as a failed assertion.
 */
#include "app/sync_objects.h"
#include "app/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

TEST(SyncObjectsTest, CriticalSectionReentersAndLockWithZeroTimeoutStillWaits) {
    kvt::CCriticalSection section;
    ASSERT_TRUE(section.Lock(0));
    ASSERT_TRUE(section.TryLock()); // same thread re-enters
    // Two acquisitions need two releases: after this one the test thread still owns the section.
    section.Unlock();

    // Starts as true so that the loop below can end only after the other thread has tried and been
    // refused.
    std::atomic<bool> tryResult{true};
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        tryResult = section.TryLock();
        section.Lock(0); // must wait for the owner despite the zero time-out
        acquired = true;
        section.Unlock();
    });
    while (tryResult.load()) {
        std::this_thread::yield();
    }
    // The section is still held here, so the other thread cannot have passed its Lock(0), whether
    // or not it has reached that call.
    EXPECT_FALSE(acquired.load());
    section.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(SyncObjectsTest, ScopedLockReleasesAtScopeEnd) {
    kvt::CCriticalSection section;
    {
        kvt::CScopedLock lock(&section);
        EXPECT_TRUE(lock.IsLocked());
        // The attempt has to come from another thread, because the owner would simply re-enter and
        // succeed.
        std::thread([&] { EXPECT_FALSE(section.TryLock()); }).join();
    }
    std::thread([&] {
        EXPECT_TRUE(section.TryLock());
        section.Unlock();
    }).join();
    // With false as second argument the object leaves the section alone and reports that it holds
    // no lock.
    kvt::CScopedLock disabled(&section, false);
    EXPECT_FALSE(disabled.IsLocked());
}

TEST(SyncObjectsTest, EventsResetAsConfigured) {
    struct Case {
        bool manual;
        // Whether a second wait succeeds after one SetEvent(): a manual event stays set, while an
        // automatic one is used up by the first wait.
        bool secondWait;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        kvt::CEvent event(c.manual, false);
        EXPECT_FALSE(event.TryLock());
        EXPECT_FALSE(event.Lock(10));
        event.SetEvent();
        EXPECT_TRUE(event.Lock(0));
        EXPECT_EQ(event.TryLock(), c.secondWait) << "manual " << c.manual;
        event.ResetEvent();
        EXPECT_FALSE(event.TryLock());
    }
    kvt::CEvent initiallySet(false, true);
    EXPECT_TRUE(initiallySet.TryLock());
}

TEST(SyncObjectsTest, EventWakesAWaitingThread) {
    kvt::CEvent event;
    auto waiter = std::async(std::launch::async, [&] { return event.Lock(INFINITE); });
    // May run before the waiter reaches Lock(). The event stays set until a wait takes it, so
    // either order works.
    event.SetEvent();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

TEST(SyncObjectsTest, WaitForEitherReportsTheSetEvent) {
    kvt::CEvent data(true, false), stop(false, false);
    // The result is -1 on time-out, 0 for the first event and 1 for the second.
    EXPECT_EQ(kvt::CEvent::WaitForEither(data, stop, 0), -1);
    EXPECT_EQ(kvt::CEvent::WaitForEither(data, stop, 20), -1);

    auto waiter =
        std::async(std::launch::async, [&] { return kvt::CEvent::WaitForEither(data, stop, INFINITE); });
    stop.SetEvent();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 1);
    EXPECT_FALSE(stop.IsSet()); // automatic: taken by the wait

    data.SetEvent();
    stop.SetEvent();
    // Only the reported event is consumed: stop is automatic, yet it remains set because data won.
    EXPECT_EQ(kvt::CEvent::WaitForEither(data, stop, 0), 0); // the first wins
    EXPECT_TRUE(data.IsSet());                               // manual: stays set
    EXPECT_TRUE(stop.IsSet());
}

// Blocks until the event passed as user is set, then returns a fixed 7 for Join() to hand back.
int ReturnArgument(void* user) {
    auto* gate = static_cast<kvt::CEvent*>(user);
    gate->Lock(INFINITE);
    return 7;
}

TEST(ThreadTest, StartIsRefusedWhileRunningAndAllowedAfterwards) {
    // A manual gate stays open once set, so the second run further down passes it without another
    // SetEvent().
    kvt::CEvent gate(true, false);
    CThread thread;
    ASSERT_TRUE(thread.Start(0, &ReturnArgument, &gate));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start(0, &ReturnArgument, &gate));
    gate.SetEvent();
    EXPECT_EQ(thread.Join(), 7);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Start(2, &ReturnArgument, &gate)); // a priority is accepted and not applied
    EXPECT_EQ(thread.Join(), 7);
}

TEST(ThreadTest, DestructorStopsAndJoinsARunningThread) {
    kvt::CEvent gate(true, false);
    std::atomic<bool> finished{false};
    struct Work {
        kvt::CEvent* gate;
        std::atomic<bool>* finished;
    } work{&gate, &finished};
    {
        CThread thread;
        // The worker waits on the gate without a time limit, so the destructor must call this
        // handler before it joins, or the join would not return.
        thread.SetStopHandler([&] { gate.SetEvent(); });
        ASSERT_TRUE(thread.Start(
            0,
            [](void* user) {
                auto* w = static_cast<Work*>(user);
                w->gate->Lock(INFINITE);
                *w->finished = true;
                return 0;
            },
            &work));
    }
    // Leaving the block destroyed the thread, and the flag shows that the destructor waited for
    // the worker's last step.
    EXPECT_TRUE(finished.load());
}

} // namespace
