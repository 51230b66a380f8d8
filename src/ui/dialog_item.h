#pragma once
// Control ids of dialog items: every control of a skinned dialog keeps the id of its design, so
// messages, skin keys and tests name it the same way.

#include "platform/win/message.h"
#include "platform/win/message_box.h"

#include <QtCore/QString>

class QWidget;

void SetDlgCtrlID(QWidget* control, int id);
// 0 when the control has none.
int GetDlgCtrlID(const QWidget* control);
// The first descendant of parent with that id, or null.
QWidget* GetDlgItem(const QWidget* parent, int id);

// The window text of a control (a label's or button's text, an edit's contents, else its title).
QString GetWindowText(const QWidget* control);
void SetWindowText(QWidget* control, const QString& text);
void SetDlgItemText(QWidget* dialog, int id, const QString& text);

// The message handle of a widget that is a message target (0 otherwise).
HWND GetWidgetHwnd(const QWidget* widget);

// EnableWindow on every direct child window.
void EnableChildWindows(QWidget* parent, BOOL enable);
