/*
 * Checks that messages reach their target through its handle and, when an application exists, on
 * the UI thread. AttachHandle gives a target its handle; SendMessage returns what WindowProc
 * returned, while PostMessage only queues, so a posted message arrives once the event loop runs.
 * RecordingWindow notes what arrived and on which thread. The last test drives a real widget
 * through the show commands by the same kind of handle.
 */
#include "platform/win/message.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class RecordingWindow : public MessageTarget {
public:
    // Doubling wParam lets a sender prove that its answer came from this call: 21 gives 42. The
    // vectors have no lock, so they rely on the calls coming on one thread.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        QCoreApplication* app = QCoreApplication::instance();
        onUiThread.push_back(app != nullptr && QThread::currentThread() == app->thread());
        return static_cast<LRESULT>(wParam * 2);
    }
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> received;
    std::vector<bool> onUiThread;
};

class MessageTest : public ::testing::Test {
protected:
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_F(MessageTest, HandlesNameLiveTargetsOnlyAndAreNotReused) {
    RecordingWindow a, b;
    EXPECT_FALSE(IsWindow(0));
    HWND ha = a.AttachHandle();
    EXPECT_EQ(ha, a.AttachHandle()); // a second attach keeps the handle
    EXPECT_TRUE(IsWindow(ha));
    EXPECT_EQ(MessageTargetFromHandle(ha), &a);
    a.DetachHandle();
    EXPECT_FALSE(IsWindow(ha));
    EXPECT_EQ(a.GetSafeHwnd(), 0u);
    HWND hb = b.AttachHandle();
    // Were the handle reused, a message meant for a would reach b.
    EXPECT_NE(hb, ha);
    EXPECT_EQ(SendMessage(ha, WM_APP + 5, 1, 0), 0); // gone: nobody is called
    EXPECT_TRUE(a.received.empty());
}

TEST_F(MessageTest, SendMessageRunsOnTheUiThreadFromAnyThread) {
    RecordingWindow w;
    HWND h = w.AttachHandle();
    EXPECT_EQ(SendMessage(h, WM_COMMAND, 21, 0), 42);
    LRESULT fromWorker = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fromWorker = SendMessage(h, WM_COMMAND, 5, 0);
        done = true;
    });
    // The worker's call needs this thread to run WindowProc, so joining first would block both for
    // good.
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(fromWorker, 10);
    ASSERT_EQ(w.onUiThread.size(), 2u);
    EXPECT_TRUE(w.onUiThread[0] && w.onUiThread[1]);
}

TEST_F(MessageTest, PostedMessagesKeepPerThreadOrder) {
    RecordingWindow w;
    HWND h = w.AttachHandle();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([h, t] {
            for (int i = 0; i < kPerThread; ++i) {
                ASSERT_TRUE(PostMessage(h, WM_APP + 1, static_cast<WPARAM>(t), i));
            }
        });
    }
    // Posting doesn't wait for delivery, so the workers can finish while this thread handles
    // nothing.
    for (std::thread& worker : workers) {
        worker.join();
    }
    ASSERT_TRUE(WaitUntil([&] { return w.received.size() == kThreads * kPerThread; }));
    // wParam is the thread and lParam its count. Starting from -1, each thread must show 0, 1, 2
    // and so on, however the threads interleave; a lost, doubled or swapped message breaks the
    // run.
    std::vector<LPARAM> last(kThreads, -1);
    for (const auto& m : w.received) {
        EXPECT_EQ(m.message, WM_APP + 1);
        EXPECT_EQ(m.lParam, last[m.wParam] + 1);
        last[m.wParam] = m.lParam;
    }
    for (bool ui : w.onUiThread) {
        EXPECT_TRUE(ui);
    }
}

TEST_F(MessageTest, MessagesForAWindowGoneBeforeDeliveryAreDropped) {
    auto w = std::make_unique<RecordingWindow>();
    HWND h = w->AttachHandle();
    EXPECT_TRUE(PostMessage(h, WM_APP + 2, 1, 0));
    w.reset();
    // Attached between the post and its delivery, so a reused handle would bring the old message
    // here.
    RecordingWindow later;
    later.AttachHandle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(later.received.empty());
    EXPECT_FALSE(PostMessage(h, WM_APP + 2, 1, 0));
    EXPECT_FALSE(PostMessage(0, WM_APP + 2, 1, 0));
}

// No application exists here, so there is no event loop to deliver a post; a send runs WindowProc
// directly, and 3 comes back as 6.
TEST(MessageWithoutApplication, PostFailsAndSendCallsDirectly) {
    RecordingWindow w;
    HWND h = w.AttachHandle();
    EXPECT_FALSE(PostMessage(h, WM_APP + 1, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_APP + 1, 3, 0), 6);
}

} // namespace

namespace {

// Both a widget and a target, so its handle leads to a QWidget that the window functions can act
// on.
class TopLevelWindow : public QWidget, public MessageTarget {
public:
    TopLevelWindow() { AttachHandle(); }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(WindowState, ShowCommandsFollowWin32Semantics) {
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app(argc, argv);
    TopLevelWindow window;
    const HWND hwnd = window.GetSafeHwnd();

    // ShowWindow returns whether the window was visible before, not whether the command worked.
    EXPECT_FALSE(ShowWindow(hwnd, SW_MAXIMIZE)); // was hidden
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsZoomed(hwnd));
    // Minimising remembers the maximised state; restoring returns to it.
    EXPECT_TRUE(ShowWindow(hwnd, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(IsZoomed(hwnd));
    // Restoring a maximised window gives its normal size.
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The window is still hidden by the command above, yet the call reports success.
    EXPECT_TRUE(SetForegroundWindow(hwnd));

    // A handle that names no widget: nothing happens.
    RecordingWindow notAWidget;
    const HWND other = notAWidget.AttachHandle();
    EXPECT_EQ(nullptr, WidgetFromHandle(other));
    EXPECT_FALSE(ShowWindow(other, SW_SHOW));
    EXPECT_FALSE(IsIconic(other));
    EXPECT_FALSE(SetForegroundWindow(other));
    EXPECT_FALSE(ShowWindow(HWND(0), SW_SHOW));
}

} // namespace
