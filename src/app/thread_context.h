#pragma once
// What the UI thread provides to the rest of the program hangs off one service context, reachable
// only from the UI thread through a thread-local slot; on every other thread the lookup gives null.

#include "app/async_event.h"
#include "app/message_receiver.h"
#include "app/timer_service.h"
#include "app/worktable_switcher.h"
#include "media/streams/active_source_list.h"

#include <array>

class CThreadContext;

// The cell whose address the thread-local slot holds while the context is installed.
struct CThreadContextHolder {
    CThreadContext* context = nullptr;
};

class CThreadContext {
public:
    CThreadContext() = default;
    CThreadContext(const CThreadContext&) = delete;
    CThreadContext& operator=(const CThreadContext&) = delete;
    ~CThreadContext() = default;

    // The calling thread's context, or null.
    static CThreadContext* GetCurrent();
    // Constructs a context into the holder and makes it the calling thread's context.
    static void Install(CThreadContextHolder& holder);
    // Clears the calling thread's slot and destroys the holder's context.
    static void Uninstall(CThreadContextHolder& holder);

    // Cleared when the main window is destroyed; from then on the message bus delivers nothing.
    bool IsActive() const { return m_active != 0; }
    void SetActive(bool active) { m_active = active ? 1 : 0; }

    CWorktableSwitcher& GetWorktableSwitcher() { return m_worktableSwitcher; }
    CAsyncEventRegistry& GetAsyncEventRegistry() { return m_asyncEventRegistry; }
    CActiveSourceList& GetActiveSourceList() { return m_activeSourceList; }
    CTimerService& GetTimerService() { return m_timerService; }
    CMessageReceiverList& GetReceiverList(int messageClass) { return m_receiverLists.at(messageClass); }

private:
    // Destroyed in reverse order: receiver lists first, the switcher last.
    int m_active = 1;
    CWorktableSwitcher m_worktableSwitcher;
    CAsyncEventRegistry m_asyncEventRegistry;
    CActiveSourceList m_activeSourceList;
    CTimerService m_timerService;
    std::array<CMessageReceiverList, kMessageClassCount> m_receiverLists;
};
