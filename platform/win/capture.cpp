/*
 * Keeps the mouse grabbed by one widget at a time and tells that widget when it loses the grab.
 * SetCapture and ReleaseCapture both end in MoveTo of a single process-wide keeper, which also
 * runs from an event filter on the holder and from the application's state signal. MoveTo records
 * the new holder before it sends the event, so a handler that calls GetCapture already sees the
 * new state.
 */
#include "platform/win/capture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

// Watches the capture window for what takes the capture away from it.
class CaptureKeeper final : public QObject {
public:
    static CaptureKeeper& Instance() {
        static auto* keeper = new CaptureKeeper; // lives as long as the process, like the capture
        return *keeper;
    }

    QWidget* Current() const { return m_current.data(); }

    // Moves the capture to window (null: nobody) and tells the window that lost it.
    void MoveTo(QWidget* window) {
        QWidget* old = m_current.data();
        if (old == window)
            return;
        if (old != nullptr) {
            old->removeEventFilter(this);
            // Without this, the later destruction of the old holder would still run the lambda
            // below and clear the capture of whichever window has it by then.
            disconnect(old, &QObject::destroyed, this, nullptr);
            if (QWidget::mouseGrabber() == old)
                old->releaseMouse();
        }
        m_current = window;
        if (window != nullptr) {
            window->installEventFilter(this);
            connect(window, &QObject::destroyed, this, [this] { m_current = nullptr; });
            window->grabMouse();
        }
        WatchApplication();
        // Sent last because the handler runs inside this call and may move the capture again.
        if (old != nullptr) {
            CCaptureChangedEvent event(window);
            QCoreApplication::sendEvent(old, &event);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_current.data()) {
            // EnabledChange arrives for enabling as well as disabling, so the state itself is
            // tested.
            const bool lost = event->type() == QEvent::Hide ||
                              (event->type() == QEvent::EnabledChange && !m_current->isEnabled());
            if (lost)
                MoveTo(nullptr);
        }
        // The event is only observed here; the window still handles it.
        return false;
    }

private:
    void WatchApplication() {
        // Tests make one application object after another.
        if (qGuiApp == nullptr || m_watchedApplication == qGuiApp)
            return;
        m_watchedApplication = qGuiApp;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                MoveTo(nullptr);
        });
    }

    QPointer<QWidget> m_current;
    QPointer<QGuiApplication> m_watchedApplication;
};

} // namespace

QEvent::Type CCaptureChangedEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QWidget* SetCapture(QWidget* window) {
    CaptureKeeper& keeper = CaptureKeeper::Instance();
    if (window == nullptr || !window->isVisible() || !window->isEnabled())
        return nullptr;
    QWidget* previous = keeper.Current();
    keeper.MoveTo(window);
    return previous;
}

BOOL ReleaseCapture() {
    CaptureKeeper::Instance().MoveTo(nullptr);
    return TRUE;
}

QWidget* GetCapture() {
    return CaptureKeeper::Instance().Current();
}
