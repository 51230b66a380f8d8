/*
 * Runs a mouse drag inside a nested event loop, so Track blocks its caller while handlers report
 * progress. Track asks the query handler, installs the tracker as an event filter on the window,
 * takes the mouse capture and enters the loop. Moves pass through eventFilter to OnMouseMove,
 * which starts the drag and reports positions. A left release only gives up the capture; the
 * resulting capture change leads to End, which calls the end handler and quits the loop.
 */
#include "ui/drag_drop.h"

#include "platform/win/capture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

CDragDrop* CDragDrop::s_activeTracker = nullptr;

CDragDrop::CDragDrop(QWidget* window, int axis) : m_axis(axis), m_window(window) {}

CDragDrop::~CDragDrop() {
    if (s_activeTracker == this)
        s_activeTracker = nullptr;
}

void CDragDrop::Track(const CPoint& objectPos, const CPoint& cursorPos, int threshold, UINT startDelayMs) {
    if (s_activeTracker != nullptr || m_window == nullptr)
        return;
    m_state = kPending;
    m_initialPos = objectPos;
    // The handler can rely on the initial position only: the current position and grab offset are
    // set further down. A refusal returns before anything is installed, so the end handler does
    // not run.
    if (m_onQuery && m_onQuery(this) == 0) {
        m_state = kEnded;
        return;
    }
    s_activeTracker = this;
    QPointer<QWidget> window = m_window;
    window->installEventFilter(this);
    // A window destroyed during the drag ends it.
    const QMetaObject::Connection destroyed = connect(window, &QObject::destroyed, this, [this] { End(); });
    if (startDelayMs != 0)
        m_startTimer.start(static_cast<int>(startDelayMs), this);
    // At least 1, since a threshold of 0 would start the drag on a move event that moves nothing.
    m_threshold = std::max(threshold, 1);
    m_currentPos = objectPos;
    // Where the object was grabbed: object at (100, 20) and cursor at (103, 25) give (3, 5), so a
    // cursor at (110, 25) later puts the object at (107, 20).
    m_grabOffset = cursorPos - objectPos;

    SetCapture(window);
    window->setFocus();
    if (GetCapture() == window.data()) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    // No capture to lose (the window could not take it) or the application is quitting: end here,
    // so the end handler still runs once.
    if (m_state != kEnded) {
        if (GetCapture() == window.data())
            ReleaseCapture();
        End();
    }

    m_startTimer.stop();
    disconnect(destroyed);
    if (window != nullptr)
        window->removeEventFilter(this);
    s_activeTracker = nullptr;
}

bool CDragDrop::eventFilter(QObject* watched, QEvent* event) {
    // sendEvent below passes through this filter again; m_forwarding lets that inner pass reach
    // the window instead of recursing without end.
    if (m_forwarding || watched != m_window.data() || m_state == kEnded)
        return false;
    const QEvent::Type type = event->type();
    const bool lButtonUp =
        type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool captureChanged = type == CCaptureChangedEvent::EventType();
    if (type != QEvent::MouseMove && !lButtonUp && !captureChanged)
        return false;

    // The window sees the event first, as it would without the tracker.
    m_forwarding = true;
    QCoreApplication::sendEvent(watched, event);
    m_forwarding = false;

    if (type == QEvent::MouseMove)
        OnMouseMove(CPoint(static_cast<QMouseEvent*>(event)->position().toPoint()));
    else if (lButtonUp)
        ReleaseCapture(); // the end follows from the capture change
    else
        OnCaptureChanged();
    // The window already had the event through sendEvent; returning false would deliver it a
    // second time.
    return true;
}

void CDragDrop::OnMouseMove(const CPoint& point) {
    if (m_state == kPending) {
        // While pending, m_currentPos is still the starting position. With the object at x 100,
        // grab offset 3 and threshold 4, a cursor at 106 gives 3 and waits, and 107 gives 4 and
        // starts.
        const int dx = point.x - m_grabOffset.x - m_currentPos.x;
        const int dy = point.y - m_grabOffset.y - m_currentPos.y;
        const bool reachedX = std::abs(dx) >= m_threshold;
        const bool reachedY = std::abs(dy) >= m_threshold;
        const bool start = m_axis == kAxisX ? reachedX : m_axis == kAxisY ? reachedY : (reachedX || reachedY);
        if (!start)
            return;
        Start();
    }
    // A start handler may have ended the drag.
    if (m_state != kDragging)
        return;
    int x = point.x - m_grabOffset.x;
    int y = point.y - m_grabOffset.y;
    // The locked coordinate keeps its starting value, but the clamp below covers both axes and can
    // still move it into the rectangle.
    if (m_axis == kAxisX)
        y = m_currentPos.y;
    else if (m_axis == kAxisY)
        x = m_currentPos.x;
    if (!m_clampRect.IsRectEmpty()) {
        x = std::clamp<int>(x, m_clampRect.left, m_clampRect.right);
        y = std::clamp<int>(y, m_clampRect.top, m_clampRect.bottom);
    }
    m_currentPos = CPoint(x, y);
    if (m_onMove)
        m_onMove(this, m_currentPos);
}

void CDragDrop::OnCaptureChanged() {
    if (m_state != kEnded)
        End();
}

void CDragDrop::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_startTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The timer repeats until stopped, and only its first tick counts. If movement has already
    // started the drag, the tick changes nothing.
    m_startTimer.stop();
    if (m_state == kPending)
        Start();
}

void CDragDrop::Start() {
    m_state = kDragging;
    if (m_onStart)
        m_onStart(this);
}

void CDragDrop::End() {
    if (m_state == kEnded)
        return;
    // Set before the handler, so a capture change that the handler causes finds the drag ended and
    // does not call it again.
    m_state = kEnded;
    if (m_onEnd)
        m_onEnd(this, m_currentPos);
    if (m_loop != nullptr)
        m_loop->quit();
}
