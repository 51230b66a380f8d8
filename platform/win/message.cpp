#include "platform/win/message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

struct HandleTable {
    std::shared_mutex mutex; // lookups from every posting thread far outnumber changes
    std::unordered_map<HWND, MessageTarget*> targets;
    HWND next = 1;
};

// Never destroyed: targets that are static objects detach during static destruction.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

// What a sender on another thread waits for: the result, set once the UI thread has run the message
// or the message was dropped undelivered. Shared because the event may outlive the sender's wait.
struct SentReply {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    LRESULT result = 0;

    // The return hand-off: the result and everything the UI thread wrote while handling the message
    // reach the sender through this mutex, which the thread sanitizer sees.
    void Finish(LRESULT value) {
        std::lock_guard lock(mutex);
        if (!done) {
            result = value;
            done = true;
            finished.notify_all();
        }
    }

    LRESULT Wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
        return result;
    }
};

// A posted message, or with a reply a sent one.
class PostedMessageEvent final : public QEvent {
public:
    static QEvent::Type EventType() {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    PostedMessageEvent(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                       std::shared_ptr<SentReply> reply = nullptr)
        : QEvent(EventType()), hWnd(hWnd), message(message), wParam(wParam), lParam(lParam),
          reply(std::move(reply)) {}

    // A sent message dropped undelivered (its dispatcher destroyed first) releases its sender with 0.
    ~PostedMessageEvent() override {
        if (reply != nullptr) {
            reply->Finish(0);
        }
    }

    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SentReply> reply;
};

// Qt's queue already orders what a poster wrote before its message against what the receiver reads,
// but under locks inside Qt that the thread sanitizer cannot see. Every post releases this count and
// every delivery acquires it: the same hand-off, stated in our own code where the sanitizer sees it.
// A message sent from another thread is posted the same way (as our own event, made before the
// release, rather than a queued call whose event Qt would make after it) and its result comes back
// through SentReply.
std::atomic<unsigned> g_posts{0};

// Lives on the UI thread as long as the application object; resolves handles at delivery.
class MessageDispatcher final : public QObject {
public:
    bool event(QEvent* e) override {
        g_posts.load(std::memory_order_acquire);
        if (e->type() != PostedMessageEvent::EventType()) {
            return QObject::event(e);
        }
        auto* posted = static_cast<PostedMessageEvent*>(e);
        LRESULT result = 0;
        if (MessageTarget* target = MessageTargetFromHandle(posted->hWnd)) {
            result = target->WindowProc(posted->message, posted->wParam, posted->lParam);
        }
        if (posted->reply != nullptr) {
            posted->reply->Finish(result);
        }
        return true;
    }
};

// Shared by posters; exclusive only to create or destroy the dispatcher.
std::shared_mutex g_dispatcherMutex;
MessageDispatcher* g_dispatcher = nullptr;
QCoreApplication* g_dispatcherApp = nullptr;

void DestroyDispatcher() {
    std::unique_lock lock(g_dispatcherMutex);
    delete g_dispatcher;
    g_dispatcher = nullptr;
    g_dispatcherApp = nullptr;
}

// The dispatcher of the current application object, made on first use. Call with g_dispatcherMutex
// held exclusively.
MessageDispatcher* CreateDispatcherLocked(QCoreApplication* app) {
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

// Runs use(dispatcher) while the dispatcher cannot be destroyed; false when there is no application.
template <typename Use> bool WithDispatcher(Use use) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    {
        std::shared_lock lock(g_dispatcherMutex);
        if (g_dispatcher != nullptr && g_dispatcherApp == app) {
            use(g_dispatcher);
            return true;
        }
    }
    std::unique_lock lock(g_dispatcherMutex);
    use(CreateDispatcherLocked(app));
    return true;
}

// Queues the event for the UI thread; false (the event deleted) when there is no application object.
// Posting while the dispatcher is held keeps it alive until the event is queued; its destruction then
// discards whatever is still queued.
bool Post(PostedMessageEvent* event) {
    const bool posted = WithDispatcher([event](MessageDispatcher* dispatcher) {
        g_posts.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(dispatcher, event);
    });
    if (!posted) {
        delete event;
    }
    return posted;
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
    std::shared_lock lock(table.mutex);
    return table.targets.count(hWnd) != 0 ? TRUE : FALSE;
}

MessageTarget* MessageTargetFromHandle(HWND hWnd) {
    if (hWnd == 0) {
        return nullptr;
    }
    HandleTable& table = Table();
    std::shared_lock lock(table.mutex);
    auto it = table.targets.find(hWnd);
    return it == table.targets.end() ? nullptr : it->second;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OnUiThread()) {
        MessageTarget* target = MessageTargetFromHandle(hWnd);
        return target != nullptr ? target->WindowProc(message, wParam, lParam) : 0;
    }
    if (!IsWindow(hWnd)) {
        return 0;
    }
    auto reply = std::make_shared<SentReply>();
    if (!Post(new PostedMessageEvent(hWnd, message, wParam, lParam, reply))) {
        return 0;
    }
    return reply->Wait();
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hWnd)) {
        return FALSE;
    }
    return Post(new PostedMessageEvent(hWnd, message, wParam, lParam)) ? TRUE : FALSE;
}

QWidget* WidgetFromHandle(HWND hWnd) {
    return dynamic_cast<QWidget*>(MessageTargetFromHandle(hWnd));
}

BOOL ShowWindow(QWidget* window, int command) {
    if (window == nullptr) {
        return FALSE;
    }
    const BOOL wasVisible = window->isVisible() ? TRUE : FALSE;
    const Qt::WindowStates state = window->windowState();
    switch (command) {
    case SW_HIDE:
        window->hide();
        break;
    case SW_SHOWNORMAL:
        window->showNormal();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        window->setWindowState(state | Qt::WindowMinimized);
        window->show();
        break;
    case SW_MAXIMIZE:
        window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        window->show();
        break;
    case SW_RESTORE:
        if (state & Qt::WindowMinimized) {
            window->setWindowState(state & ~Qt::WindowMinimized);
        } else {
            window->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        }
        window->show();
        break;
    default:
        window->show();
        break;
    }
    return wasVisible;
}

BOOL ShowWindow(HWND hWnd, int command) {
    return ShowWindow(WidgetFromHandle(hWnd), command);
}

BOOL IsWindowVisible(HWND hWnd) {
    const QWidget* window = WidgetFromHandle(hWnd);
    return window != nullptr && window->isVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) {
    const QWidget* window = WidgetFromHandle(hWnd);
    return window != nullptr && window->isMinimized() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd) {
    const QWidget* window = WidgetFromHandle(hWnd);
    return window != nullptr && window->isMaximized() ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hWnd) {
    QWidget* window = WidgetFromHandle(hWnd);
    if (window == nullptr) {
        return FALSE;
    }
    window = window->window();
    window->raise();
    window->activateWindow();
    return TRUE;
}
