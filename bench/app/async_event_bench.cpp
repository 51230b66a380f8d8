// Cost per event of handing work from 4 worker threads to the UI thread: the async event registry
// (copy into a packet, post to the posting window, dispatch by receiver id) against a queued
// QMetaObject::invokeMethod carrying the same payload. Both include the UI thread's delivery.

#include "app/async_event.h"
#include "app/thread_context.h"
#include "platform/win/message.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Times 10,000 events per iteration (4 threads times 2500) from the posting call on a worker to
// the handler on the UI thread. Both benchmarks go through RunWorkers, which starts the workers
// and pumps the Qt event loop on the calling thread until the receiver has counted every event.
// The handlers run inside that pump, so the plain int counter and checksum are touched by one
// thread and need no atomics.
constexpr int kThreads = 4;
constexpr int kEventsPerThread = 2500;
constexpr int kPayloadBytes = 64;

QCoreApplication& App() {
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // like the application itself.
    static int argc = 1;
    static char arg0[] = "app_bench";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class PostingWindow : public MessageTarget {
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
        // Must be the message number given to SetPostingWindow; lParam carries the packet.
        // Dispatch uses the current thread's context, which has to be installed while messages are
        // pumped.
        if (message == WM_APP + 1) {
            CThreadContext::GetCurrent()->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
        }
        return 0;
    }
};

class Receiver : public CAsyncEventCallerProxy<Receiver> {
public:
    Receiver() : CAsyncEventCallerProxy<Receiver>(this) { Register(); }
    void OnEvent(int a, int b, const void* payload, unsigned length) {
        // Reading every argument proves the payload arrived: thread 3, event 300 adds 3 + 300 + 64
        // + 44 = 411, the byte being 300 modulo 256.
        checksum += a + b + static_cast<int>(length) + static_cast<const unsigned char*>(payload)[0];
        ++received;
    }
    long long checksum = 0;
    int received = 0;
};

class QtReceiver : public QObject {
public:
    void OnEvent(int a, int b, const QByteArray& payload) {
        checksum += a + b + payload.size() + static_cast<unsigned char>(payload[0]);
        ++received;
    }
    long long checksum = 0;
    int received = 0;
};

template <typename PostFn> void RunWorkers(PostFn post, const int& received) {
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t, &post] {
            std::array<unsigned char, kPayloadBytes> payload{};
            for (int i = 0; i < kEventsPerThread; ++i) {
                payload[0] = static_cast<unsigned char>(i);
                post(t, i, payload.data());
            }
        });
    }
    // Ends only when every event has been delivered, so a lost one would keep it spinning. Joining
    // afterwards is quick, and no event still refers to the receiver once this returns.
    while (received < kThreads * kEventsPerThread) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    for (std::thread& w : workers) {
        w.join();
    }
}

void BM_AsyncEventPostAndDispatch(benchmark::State& state) {
    App();
    CThreadContextHolder holder;
    CThreadContext::Install(holder);
    PostingWindow window;
    holder.context->GetAsyncEventRegistry().SetPostingWindow(window.AttachHandle(), WM_APP + 1);
    for (auto _ : state) {
        // A new receiver per iteration starts the count at zero, which RunWorkers needs.
        Receiver receiver;
        RunWorkers(
            [&receiver](int a, int b, const void* payload) {
                receiver.PostEvent(&Receiver::OnEvent, a, b, payload, kPayloadBytes);
            },
            receiver.received);
        benchmark::DoNotOptimize(receiver.checksum);
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kEventsPerThread);
    window.DetachHandle();
    CThreadContext::Uninstall(holder);
}
BENCHMARK(BM_AsyncEventPostAndDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtQueuedInvokeBaseline(benchmark::State& state) {
    App();
    for (auto _ : state) {
        QtReceiver receiver;
        RunWorkers(
            [&receiver](int a, int b, const void* payload) {
                // The worker overwrites its array for the next event, so the bytes are copied
                // here; the lambda's capture then shares that copy.
                QByteArray copy(static_cast<const char*>(payload), kPayloadBytes);
                QMetaObject::invokeMethod(
                    &receiver, [&receiver, a, b, copy] { receiver.OnEvent(a, b, copy); },
                    Qt::QueuedConnection);
            },
            receiver.received);
        benchmark::DoNotOptimize(receiver.checksum);
    }
    state.SetItemsProcessed(state.iterations() * kThreads * kEventsPerThread);
}
BENCHMARK(BM_QtQueuedInvokeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
