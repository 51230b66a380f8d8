#pragma once
// Tracks one mouse drag of a marker inside a window, modally: the caller's Track returns when the
// drag ends. The drag starts once the object would move by the threshold along the axis, or when
// the start delay runs out; it ends when the window loses the mouse capture (the left button going
// up releases it), and the end handler runs exactly once per Track. One drag at a time per process.

#include "platform/win/rect.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class QEventLoop;
class QWidget;

class CDragDrop : public QObject {
public:
    enum Axis { kAxisX = 0, kAxisY = 1, kAxisBoth = 2 };
    enum State { kPending = 0, kDragging = 1, kEnded = 2 };

    using QueryHandler = std::function<int(CDragDrop*)>;
    using StartHandler = std::function<void(CDragDrop*)>;
    using PointHandler = std::function<void(CDragDrop*, const CPoint&)>;

    CDragDrop(QWidget* window, int axis);
    ~CDragDrop() override;

    void SetOnQueryDrag(QueryHandler handler) { m_onQuery = std::move(handler); }
    void SetOnDragStart(StartHandler handler) { m_onStart = std::move(handler); }
    void SetOnDragMove(PointHandler handler) { m_onMove = std::move(handler); }
    void SetOnDragEnd(PointHandler handler) { m_onEnd = std::move(handler); }
    // Positions are kept inside it, edges included; an empty rectangle clamps nothing.
    void SetClampRect(const CRect& rect) { m_clampRect = rect; }

    // Runs one drag; positions in the window's client coordinates. Returns at once when another
    // drag runs or the query handler answers 0.
    void Track(const CPoint& objectPos, const CPoint& cursorPos, int threshold, UINT startDelayMs);

    int GetAxis() const { return m_axis; }
    int GetState() const { return m_state; }
    QWidget* GetWindow() const { return m_window.data(); }
    const CPoint& GetInitialPos() const { return m_initialPos; }
    const CPoint& GetCurrentPos() const { return m_currentPos; }
    const CPoint& GetGrabOffset() const { return m_grabOffset; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnMouseMove(const CPoint& point);
    void OnCaptureChanged();
    void Start();
    void End();

    static CDragDrop* s_activeTracker;

    int m_axis;
    QPointer<QWidget> m_window;
    QueryHandler m_onQuery;
    StartHandler m_onStart;
    PointHandler m_onMove;
    PointHandler m_onEnd;
    int m_state = kEnded;
    QBasicTimer m_startTimer;
    CPoint m_initialPos;
    CPoint m_currentPos;
    CPoint m_grabOffset;
    int m_threshold = 1;
    CRect m_clampRect;
    QEventLoop* m_loop = nullptr;
    // Set while an event is handed to the window before the tracker looks at it.
    bool m_forwarding = false;
};
