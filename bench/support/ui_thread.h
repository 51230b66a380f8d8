#pragma once
// The benchmark's main thread made the program's UI thread: the application object (offscreen unless
// a platform is chosen), the service context with its timers, and the window that hands posted
// async events to their receivers.
#include "app/thread_context.h"
#include "platform/win/message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace bench {

class UiThread {
public:
    // argc must outlive the object, as for QApplication. The application object is made once and,
    // as in the program, never destroyed: a benchmark's UiThread may be a static, and Qt's own
    // statics (its SQL connection registry among them) end before it would, while the application's
    // clean-up still reaches them.
    UiThread(int& argc, char** argv) {
        if (QCoreApplication::instance() == nullptr)
            new QApplication(ChoosePlatform(argc), argv);
        CThreadContext::Install(m_holder);
        m_holder.context->GetTimerService().Create();
        m_holder.context->GetAsyncEventRegistry().SetPostingWindow(m_window.AttachHandle(), WM_APP + 1);
        m_holder.context->SetActive(true);
    }
    ~UiThread() {
        m_window.DetachHandle();
        CThreadContext::Uninstall(m_holder);
    }
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

private:
    static int& ChoosePlatform(int& argc) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }

    class PostingWindow : public MessageTarget {
    public:
        LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
            CThreadContext* context = CThreadContext::GetCurrent();
            if (message == WM_APP + 1 && context)
                context->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
            return 0;
        }
    };

    CThreadContextHolder m_holder;
    PostingWindow m_window;
};

// Runs the event loop until done answers true, sleeping between events as the program's UI thread
// does; a short timer wakes it to look at done.
inline void RunEventsUntil(const std::function<bool()>& done) {
    QTimer poll;
    poll.start(2);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop for the given time; false when done did not come true before it ran out.
inline bool RunEventsFor(
    qint64 ms, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer timer;
    timer.start();
    bool reached = false;
    RunEventsUntil([&] { return (reached = done()) || timer.elapsed() >= ms; });
    return reached;
}

} // namespace bench
