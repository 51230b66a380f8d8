/*
 * Exercises the message bus, where receivers subscribe to a list per message class and
 * SendBusMessage calls them in order of subscription before it returns. The tests cover sender
 * filters, lists that change during a delivery, nested sends, and an inactive or removed thread
 * context. Most receivers write to one shared log, so a single comparison checks who was called,
 * in which order and with which message.
 */
#include "app/message_receiver.h"

#include "support/thread_context_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Holds "name:kind" entries; the fixture's constructor empties it before each test.
std::vector<std::string> g_log;

class LoggingReceiver : public CMessageReceiver {
public:
    explicit LoggingReceiver(std::string name) : m_name(std::move(name)) {}
    void OnMessage(const CMessage& message) override {
        // The cast is unchecked, so this receiver may subscribe to the CSystemMessage list only.
        // The entry is written before the hook runs, because the hook may delete this receiver and
        // its name.
        g_log.push_back(m_name + ":" + std::to_string(static_cast<const CSystemMessage&>(message).m_kind));
        if (onMessage) {
            onMessage();
        }
    }
    std::function<void()> onMessage;

private:
    std::string m_name;
};

class MessageBusTest : public ThreadContextFixture {
protected:
    MessageBusTest() { g_log.clear(); }
};

TEST_F(MessageBusTest, SenderFilterLetsOwnAndAnonymousMessagesThrough) {
    // Just the addresses matter; they serve as sender identities.
    int senderA = 0, senderB = 0;
    struct Case {
        void* sender;
        bool filteredGetsIt;
    } cases[] = {{&senderA, true}, {nullptr, true}, {&senderB, false}};
    class Counting : public CMessageReceiver {
    public:
        void OnMessage(const CMessage&) override { ++calls; }
        int calls = 0;
    } filtered, all;
    filtered.Subscribe(CWorktableMessage::GetList(), &senderA);
    all.Subscribe(CWorktableMessage::GetList());
    for (const Case& c : cases) {
        int before = filtered.calls;
        int beforeAll = all.calls;
        SendBusMessage(CWorktableMessage(c.sender, 1007, 1008));
        EXPECT_EQ(filtered.calls - before, c.filteredGetsIt ? 1 : 0);
        EXPECT_EQ(all.calls - beforeAll, 1);
    }
    // Another class's list does not reach them.
    SendBusMessage(CSystemMessage(0));
    // Still the three worktable messages: the system message added none.
    EXPECT_EQ(all.calls, 3);
}

TEST_F(MessageBusTest, SubscribingTwiceOnlyReplacesTheFilter) {
    LoggingReceiver a("a"), b("b");
    int sender = 0;
    a.Subscribe(CSystemMessage::GetList());
    b.Subscribe(CSystemMessage::GetList());
    // The entry of a is updated in place. The message sent next names no sender, so it passes the
    // new filter, and a still comes before b.
    a.Subscribe(CSystemMessage::GetList(), &sender); // stays first, once
    SendBusMessage(CSystemMessage(3));
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:3", "b:3"}));
    EXPECT_EQ(CSystemMessage::GetList()->GetReceiverCount(), 2u);
}

TEST_F(MessageBusTest, ReceiversMayRemoveThemselvesOrOthersDuringDelivery) {
    auto a = std::make_unique<LoggingReceiver>("a");
    auto b = std::make_unique<LoggingReceiver>("b");
    auto c = std::make_unique<LoggingReceiver>("c");
    auto d = std::make_unique<LoggingReceiver>("d");
    for (auto* r : {a.get(), b.get(), c.get(), d.get()}) {
        r->Subscribe(CSystemMessage::GetList());
    }
    a->onMessage = [&] { a.reset(); };               // deletes itself
    b->onMessage = [&] { c.reset(); };               // deletes the one after it
    d->onMessage = [&] { d->Unsubscribe(nullptr); }; // leaves every list
    SendBusMessage(CSystemMessage(0));
    // a logs and deletes itself, b logs and deletes c before its turn, and d logs and then leaves.
    // The delivery has to step over the removed entries without losing d.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:0", "b:0", "d:0"}));
    g_log.clear();
    b->onMessage = nullptr;
    SendBusMessage(CSystemMessage(1));
    // b is the one receiver left on the list.
    EXPECT_EQ(g_log, (std::vector<std::string>{"b:1"}));
    EXPECT_EQ(CSystemMessage::GetList()->GetReceiverCount(), 1u);
}

TEST_F(MessageBusTest, NestedSendsAreDepthFirstAndLateSubscribersGetTheCurrentMessage) {
    LoggingReceiver a("a"), b("b"), late("late");
    a.Subscribe(CSystemMessage::GetList());
    b.Subscribe(CSystemMessage::GetList());
    bool nested = false;
    a.onMessage = [&] {
        // Stops the recursion: the nested message reaches a as well, which would otherwise send
        // again without end.
        if (!nested) {
            nested = true;
            SendBusMessage(CSystemMessage(4));
            late.Subscribe(CSystemMessage::GetList());
        }
    };
    SendBusMessage(CSystemMessage(3));
    // Message 4 reaches a and b before the delivery of 3 goes on to b. The late receiver joins
    // after the nested send has returned, so it misses 4, but it is on the list in time for 3.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a:3", "a:4", "b:4", "b:3", "late:3"}));
}

TEST_F(MessageBusTest, InactiveContextDeliversNothing) {
    LoggingReceiver a("a");
    a.Subscribe(CSystemMessage::GetList());
    Context().SetActive(false);
    SendBusMessage(CSystemMessage(0));
    EXPECT_TRUE(g_log.empty());
    a.Unsubscribe(CSystemMessage::GetList()); // still allowed
}

TEST_F(MessageBusTest, MonitorReceiverCallsExactlyOneTypedHandler) {
    class Monitor : public CMonitorMessageReceiver {
    public:
        void OnSystemMessage(const CSystemMessage&) override { calls.push_back("system"); }
        void OnWorktableMessage(const CWorktableMessage&) override { calls.push_back("worktable"); }
        void OnDisplayMessage(const CDisplayMessage&) override { calls.push_back("display"); }
        void OnDeviceMessage(const CDeviceMessage&) override { calls.push_back("device"); }
        void OnRegionMessage(const CRegionMessage&) override { calls.push_back("region"); }
        void OnMediaPlayerMessage(const CMediaPlayerMessage&) override { calls.push_back("player"); }
        void OnLiveViewLayoutMessage(const CLiveViewLayoutMessage&) override { calls.push_back("layout"); }
        std::vector<std::string> calls;
    } monitor;
    // One receiver joins the list of each message class, so the base class has to choose the typed
    // handler by the message.
    for (int i = 0; i < kMessageClassCount; ++i) {
        monitor.Subscribe(GetMessageReceiverList(i));
    }
    SendBusMessage(CSystemMessage(0));
    SendBusMessage(CWorktableMessage(nullptr, 0, 1007));
    SendBusMessage(CDisplayMessage(nullptr, 0));
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceAdded, nullptr, nullptr));
    SendBusMessage(CRegionMessage(CRegionMessage::kRegionAdded, nullptr));
    SendBusMessage(CMediaPlayerMessage(nullptr, 1));
    SendBusMessage(CLiveViewLayoutMessage(nullptr, 1));
    // Seven messages and seven entries: no message reached a second handler.
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"system", "worktable", "display", "device", "region",
                                                       "player", "layout"}));
}

TEST_F(MessageBusTest, ReceiverOutlivingTheContextIsSafe) {
    LoggingReceiver survivor("s");
    survivor.Subscribe(CSystemMessage::GetList());
    // Takes the context down while the survivor is still subscribed, so its destructor runs after
    // the lists are gone.
    m_postingWindow.DetachHandle();
    CThreadContext::Uninstall(m_holder);
    SendBusMessage(CSystemMessage(0)); // no context: nobody
    EXPECT_TRUE(g_log.empty());
} // the survivor's destructor must not touch the destroyed lists

} // namespace
