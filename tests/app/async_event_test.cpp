/*
 * Checks events that a receiver posts through its proxy and gets back later as member function
 * calls. Posting puts a packet in the registry's count and a message on the posting window;
 * running the message loop, which WaitUntil gives time for, turns the message into the call and
 * takes the packet off the count. The tests therefore compare two things: what the receiver
 * recorded and how many packets are outstanding. The registry and the window belong to the
 * fixture, and a receiver must be registered before it posts.
 */
#include "app/async_event.h"

#include "support/thread_context_fixture.h"
#include "support/wait_until.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Event {
    int a;
    int b;
    std::string payload;
    bool payloadNull;
};

// The proxy as a later base, as some owners have it.
class SomeOtherBase {
public:
    virtual ~SomeOtherBase() = default;
    // Gives this base data of its own, so the proxy part of a Receiver starts at another address
    // than the Receiver. A cast that ignored the offset would call the handler on the wrong
    // memory.
    int m_padding[3] = {1, 2, 3};
};

class Receiver : public SomeOtherBase, public CAsyncEventCallerProxy<Receiver> {
public:
    Receiver() : CAsyncEventCallerProxy<Receiver>(this) { Register(); }

    void OnEvent(int a, int b, const void* payload, unsigned length) {
        // The bytes are copied so that tests can look at them after the handler has returned. A
        // null payload becomes an empty string, hence the separate flag.
        events.push_back(
            {a, b,
             std::string(static_cast<const char*>(payload) ? static_cast<const char*>(payload) : "", length),
             payload == nullptr});
    }
    void OnOther(int a, int, const void*, unsigned) { others.push_back(a); }

    void Post(int a, int b, const void* payload, unsigned length) {
        PostEvent(&Receiver::OnEvent, a, b, payload, length);
    }

    std::vector<Event> events;
    std::vector<int> others;
};

using AsyncEventTest = ThreadContextFixture;

TEST_F(AsyncEventTest, EventsArriveWithTheirArgumentsAndACopiedPayload) {
    Receiver r;
    char buffer[] = "hello";
    r.Post(1, -2, buffer, 5);
    std::memcpy(buffer, "xxxxx", 5); // the poster may reuse its buffer at once
    // The handler is chosen per event, not per receiver.
    r.PostEvent(&Receiver::OnOther, 9, 0, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return r.events.size() == 1 && r.others.size() == 1; }));
    EXPECT_EQ(r.events[0].a, 1);
    EXPECT_EQ(r.events[0].b, -2);
    EXPECT_EQ(r.events[0].payload, "hello");
    EXPECT_EQ(r.others[0], 9);
    EXPECT_EQ(Registry().GetOutstandingPacketCount(), 0u);
}

TEST_F(AsyncEventTest, EdgeCases) {
    struct Case {
        const char* name;
        bool setWindow;
        const void* payload;
        unsigned length;
        bool unregisterBeforeDispatch;
        size_t outstandingAfterPost;
        size_t delivered;
        bool payloadNull;
    } cases[] = {
        {"normal", true, "abc", 3, false, 1, 1, false},
        {"null payload with a length", true, nullptr, 16, false, 1, 1, true},
        {"receiver gone before dispatch", true, "abc", 3, true, 1, 0, false},
        {"no posting window yet", false, "abc", 3, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case posts with window and message both 0: nothing is queued, so its count
        // stays 0.
        Registry().SetPostingWindow(c.setWindow ? m_postingWindow.GetSafeHwnd() : 0,
                                    c.setWindow ? WM_APP + 1 : 0);
        auto r = std::make_unique<Receiver>();
        r->Post(5, 6, c.payload, c.length);
        EXPECT_EQ(Registry().GetOutstandingPacketCount(), c.outstandingAfterPost);
        std::vector<Event>* events = &r->events;
        std::vector<Event> kept;
        if (c.unregisterBeforeDispatch) {
            r.reset();
            // The receiver's vector is gone with it; the empty one stands in, so the expected 0
            // deliveries can still be compared.
            events = &kept;
        }
        ASSERT_TRUE(WaitUntil([&] { return Registry().GetOutstandingPacketCount() == 0; }));
        // One more round, so that a delivery that should not happen would show up.
        QCoreApplication::processEvents();
        ASSERT_EQ(events->size(), c.delivered);
        if (c.delivered != 0) {
            EXPECT_EQ((*events)[0].payloadNull, c.payloadNull);
            // The null payload was posted with length 16 but must arrive with length 0.
            EXPECT_EQ((*events)[0].payload.size(), c.payloadNull ? 0u : c.length);
        }
    }
}

TEST_F(AsyncEventTest, IdsAreNeverReusedAndRegisteringTwiceKeepsTheId) {
    auto first = std::make_unique<Receiver>();
    const unsigned id = first->GetAsyncEventId();
    first->Register();
    EXPECT_EQ(first->GetAsyncEventId(), id);
    EXPECT_EQ(Registry().FindCaller(id), first.get());
    first->Unregister();
    EXPECT_EQ(Registry().FindCaller(id), nullptr);
    first->Register();
    // Registering again gives a new, higher id, so a packet addressed to the old one cannot reach
    // the wrong receiver.
    EXPECT_GT(first->GetAsyncEventId(), id);
    Receiver second;
    EXPECT_GT(second.GetAsyncEventId(), first->GetAsyncEventId());
    first.reset();
    EXPECT_EQ(Registry().FindCaller(id), nullptr);
}

TEST_F(AsyncEventTest, EventsFromEachThreadKeepTheirOrder) {
    Receiver r;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1000;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&r, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The payload is the loop variable itself, which changes on the next pass; only a
                // copy taken while posting keeps the right number.
                r.Post(t, i, &i, sizeof i);
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    ASSERT_TRUE(WaitUntil([&] { return r.events.size() == kThreads * kPerThread; }));
    // Threads may interleave freely; next[t] is the number expected from thread t, so only the
    // order within a thread is checked.
    std::vector<int> next(kThreads, 0);
    for (const Event& e : r.events) {
        ASSERT_EQ(e.b, next[e.a]);
        int copied = -1;
        std::memcpy(&copied, e.payload.data(), sizeof copied);
        EXPECT_EQ(copied, e.b);
        ++next[e.a];
    }
    EXPECT_EQ(Registry().GetOutstandingPacketCount(), 0u);
}

TEST_F(AsyncEventTest, RegistryDestructionFreesQueuedPacketsAndReleasesCallers) {
    Receiver r;
    for (int i = 0; i < 10; ++i) {
        r.Post(i, 0, "x", 1);
    }
    // No message has been processed since the posts, so all ten packets are still queued.
    EXPECT_EQ(Registry().GetOutstandingPacketCount(), 10u);
    // The main window goes first, then the context with its registry.
    m_postingWindow.DetachHandle();
    CThreadContext::Uninstall(m_holder);
    // The receiver outlives the registry and must have been told, or its later calls would use a
    // destroyed object.
    EXPECT_FALSE(r.IsRegistered());
    QCoreApplication::processEvents(); // the queued messages find no window
    EXPECT_TRUE(r.events.empty());
    r.Post(1, 1, nullptr, 0); // not registered: nothing happens
}

} // namespace
