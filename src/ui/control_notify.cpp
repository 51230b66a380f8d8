/*
 * Lets plain Qt buttons and combo boxes report to their dialog through WM_COMMAND. GetControlHwnd
 * finds or makes the handle that identifies a control, and RouteControlNotifications connects the
 * Qt signals to SendCommand, which passes that handle along.
 */
#include "ui/control_notify.h"

#include "ui/base_dialog.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>

namespace {

// The handle of a control that has none of its own; a child object, so it goes with the control.
class CControlHandle : public QObject, public MessageTarget {
public:
    explicit CControlHandle(QWidget* control) : QObject(control) {
        setObjectName(QStringLiteral("tessaron_control_handle"));
        AttachHandle();
    }
    // The handle only identifies the control, so messages sent to it have no effect.
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

void SendCommand(QWidget* control, UINT code) {
    // The id travels in the low word and the code in the high word, so only the low 16 bits of the
    // id arrive.
    SendMessage(GetParentHwnd(control), WM_COMMAND,
                MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                static_cast<LPARAM>(GetControlHwnd(control)));
}

} // namespace

HWND GetControlHwnd(QWidget* control) {
    if (!control)
        return 0;
    if (const HWND own = GetWidgetHwnd(control))
        return own;
    // Only direct children are searched, so the handle of a nested control is not taken for this
    // one's.
    auto* handle = control->findChild<CControlHandle*>(QStringLiteral("tessaron_control_handle"),
                                                       Qt::FindDirectChildrenOnly);
    if (!handle)
        handle = new CControlHandle(control);
    return handle->GetSafeHwnd();
}

std::vector<QMetaObject::Connection> RouteControlNotifications(QWidget* control) {
    std::vector<QMetaObject::Connection> connections;
    // A control with a handle of its own sends its own commands; connecting it too would report
    // each click twice.
    if (!control || GetWidgetHwnd(control))
        return connections;
    GetControlHwnd(control);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        connections.push_back(QObject::connect(button, &QAbstractButton::clicked, button,
                                               [button] { SendCommand(button, BN_CLICKED); }));
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        connections.push_back(QObject::connect(combo, &QComboBox::activated, combo,
                                               [combo] { SendCommand(combo, CBN_SELCHANGE); }));
    return connections;
}
