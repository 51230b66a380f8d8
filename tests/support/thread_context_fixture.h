#pragma once
// A test fixture that makes the test's thread the UI thread: an application object, the service
// context installed in the thread-local slot, its timer window, and a posting window that hands
// WM_APP + 1 packets to the async event registry as the main window does.

#include "app/thread_context.h"
#include "platform/win/message.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

class AsyncEventPostingWindow : public MessageTarget {
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
        CThreadContext* context = CThreadContext::GetCurrent();
        if (message == WM_APP + 1 && context != nullptr) {
            context->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
        }
        return 0;
    }
};

class ThreadContextFixture : public ::testing::Test {
protected:
    ThreadContextFixture() {
        CThreadContext::Install(m_holder);
        Context().GetTimerService().Create();
        Registry().SetPostingWindow(m_postingWindow.AttachHandle(), WM_APP + 1);
    }
    ~ThreadContextFixture() override {
        m_postingWindow.DetachHandle();
        CThreadContext::Uninstall(m_holder);
    }

    CThreadContext& Context() { return *m_holder.context; }
    CAsyncEventRegistry& Registry() { return Context().GetAsyncEventRegistry(); }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    // One application per process: a case after one that left its application alive (a dialog
    // test's, kept for the statics that hold Qt objects) uses that one instead of replacing it.
    std::unique_ptr<QApplication> m_app =
        QApplication::instance() != nullptr ? nullptr : std::make_unique<QApplication>(m_argc, m_argv);
    CThreadContextHolder m_holder;
    AsyncEventPostingWindow m_postingWindow;
};
