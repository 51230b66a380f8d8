#pragma once
// Controls that are not message targets themselves get a handle of their own, kept while the control
// lives, so that their dialog can tell them apart in WM_COMMAND. Routed controls tell their dialog of
// user input only (a click, a choice in a list), never of a value set by the program, so showing a
// value can never be taken for an edit.

#include "platform/win/message.h"

#include <QtCore/QMetaObject>

#include <vector>

class QWidget;

// The control's handle: its own when it is a message target, else one made for it.
HWND GetControlHwnd(QWidget* control);

// Sends the dialog above the control WM_COMMAND BN_CLICKED when a button is clicked and CBN_SELCHANGE
// when a combo box entry is chosen by the user. Controls that are message targets send their own
// commands and get nothing. Disconnect the returned connections to stop.
std::vector<QMetaObject::Connection> RouteControlNotifications(QWidget* control);
