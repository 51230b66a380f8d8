#pragma once
// Mouse capture: one window of the program receives every mouse event until it releases the capture
// or loses it. The window that loses the capture, for whatever reason, gets one CCaptureChangedEvent:
// when it releases it, another window takes it, it is hidden, disabled or destroyed (then nothing is
// sent), or the application stops being the active one. UI thread only.

#include "platform/win/types.h"

#include <QEvent>

class QWidget;

constexpr UINT WM_CAPTURECHANGED = 0x0215;

// Sent to the window that lost the capture; NewCapture() is the window that has it now, or null.
class CCaptureChangedEvent : public QEvent {
public:
    explicit CCaptureChangedEvent(QWidget* newCapture) : QEvent(EventType()), m_newCapture(newCapture) {}
    static QEvent::Type EventType();
    QWidget* NewCapture() const { return m_newCapture; }

private:
    QWidget* m_newCapture;
};

// Gives the capture to a visible, enabled window and returns the window that had it (or null).
// A null, hidden or disabled window gets nothing and the capture stays where it was.
QWidget* SetCapture(QWidget* window);
// Takes the capture from the window that has it. TRUE, also when no window had it.
BOOL ReleaseCapture();
// The window that has the capture, or null.
QWidget* GetCapture();
