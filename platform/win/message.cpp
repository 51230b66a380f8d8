#include "platform/win/message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HWND, MessageTarget*> targets;
    HWND next = 1;
};

// Never destroyed: targets that are static objects detach during static destruction.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

class PostedMessageEvent final : public QEvent {
public:
    static QEvent::Type EventType() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    PostedMessageEvent(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), hWnd(hWnd), message(message), wParam(wParam), lParam(lParam) {}

    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Lives on the UI thread as long as the application object; resolves handles at delivery.
class MessageDispatcher final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != PostedMessageEvent::EventType()) {
            return QObject::event(e);
        }
        auto* posted = static_cast<PostedMessageEvent*>(e);
        if (MessageTarget* target = MessageTargetFromHandle(posted->hWnd)) {
            target->WindowProc(posted->message, posted->wParam, posted->lParam);
        }
        return true;
    }
};

std::mutex g_dispatcherMutex;
MessageDispatcher* g_dispatcher = nullptr;
QCoreApplication* g_dispatcherApp = nullptr;

void DestroyDispatcher() {
    std::lock_guard lock(g_dispatcherMutex);
    delete g_dispatcher;
    g_dispatcher = nullptr;
    g_dispatcherApp = nullptr;
}

// Call with g_dispatcherMutex held.
MessageDispatcher* DispatcherLocked() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return nullptr;
    }
    if (g_dispatcher != nullptr && g_dispatcherApp == app) {
        return g_dispatcher;
    }
    auto* dispatcher = new MessageDispatcher;
    dispatcher->moveToThread(app->thread());
    g_dispatcher = dispatcher;
    g_dispatcherApp = app;
    qAddPostRoutine(DestroyDispatcher);
    return dispatcher;
}

// Posting under the lock keeps the dispatcher alive until the event is queued; its destruction
// then discards whatever is still queued.
bool PostToDispatcher(QEvent* e) {
    std::lock_guard lock(g_dispatcherMutex);
    MessageDispatcher* dispatcher = DispatcherLocked();
    if (dispatcher == nullptr) {
        delete e;
        return false;
    }
    QCoreApplication::postEvent(dispatcher, e);
    return true;
}

bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

MessageTarget::~MessageTarget() {
    DetachHandle();
}

HWND MessageTarget::AttachHandle() {
    if (m_hWnd != 0) {
        return m_hWnd;
    }
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    HWND handle = table.next++;
    if (table.next == 0) {
        table.next = 1;
    }
    table.targets.emplace(handle, this);
    m_hWnd = handle;
    return handle;
}

void MessageTarget::DetachHandle() {
    if (m_hWnd == 0) {
        return;
    }
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.targets.erase(m_hWnd);
    m_hWnd = 0;
}

BOOL IsWindow(HWND hWnd) {
    if (hWnd == 0) {
        return FALSE;
    }
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.targets.count(hWnd) != 0 ? TRUE : FALSE;
}

MessageTarget* MessageTargetFromHandle(HWND hWnd) {
    if (hWnd == 0) {
        return nullptr;
    }
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.targets.find(hWnd);
    return it == table.targets.end() ? nullptr : it->second;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto deliver = [=]() -> LRESULT {
        MessageTarget* target = MessageTargetFromHandle(hWnd);
        return target != nullptr ? target->WindowProc(message, wParam, lParam) : 0;
    };
    if (OnUiThread()) {
        return deliver();
    }
    MessageDispatcher* dispatcher = nullptr;
    {
        std::lock_guard lock(g_dispatcherMutex);
        dispatcher = DispatcherLocked();
    }
    if (dispatcher == nullptr || !IsWindow(hWnd)) {
        return 0;
    }
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        dispatcher, [&result, &deliver] { result = deliver(); }, Qt::BlockingQueuedConnection);
    return result;
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hWnd)) {
        return FALSE;
    }
    return PostToDispatcher(new PostedMessageEvent(hWnd, message, wParam, lParam)) ? TRUE : FALSE;
}
