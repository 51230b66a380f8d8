#include "ui/dialog_item.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

namespace {
constexpr const char* kIdProperty = "dlgCtrlId";
}

void SetDlgCtrlID(QWidget* control, int id) {
    if (control != nullptr)
        control->setProperty(kIdProperty, id);
}

int GetDlgCtrlID(const QWidget* control) {
    return control != nullptr ? control->property(kIdProperty).toInt() : 0;
}

QWidget* GetDlgItem(const QWidget* parent, int id) {
    if (parent == nullptr)
        return nullptr;
    const QList<QWidget*> children = parent->findChildren<QWidget*>();
    for (QWidget* child : children)
        if (GetDlgCtrlID(child) == id)
            return child;
    return nullptr;
}

QString GetWindowText(const QWidget* control) {
    if (control == nullptr)
        return QString();
    if (control->metaObject()->indexOfProperty("text") >= 0)
        return control->property("text").toString();
    if (control->metaObject()->indexOfProperty("title") >= 0)
        return control->property("title").toString();
    return control->windowTitle();
}

void SetWindowText(QWidget* control, const QString& text) {
    if (control == nullptr)
        return;
    if (control->metaObject()->indexOfProperty("text") >= 0)
        control->setProperty("text", text);
    else if (control->metaObject()->indexOfProperty("title") >= 0)
        control->setProperty("title", text);
    else
        control->setWindowTitle(text);
}

void SetDlgItemText(QWidget* dialog, int id, const QString& text) {
    SetWindowText(GetDlgItem(dialog, id), text);
}

HWND GetWidgetHwnd(const QWidget* widget) {
    const auto* target = dynamic_cast<const MessageTarget*>(widget);
    return target != nullptr ? target->GetSafeHwnd() : 0;
}

void EnableChildWindows(QWidget* parent, BOOL enable) {
    if (parent == nullptr)
        return;
    const QObjectList children = parent->children();
    for (QObject* child : children)
        if (child->isWidgetType())
            static_cast<QWidget*>(child)->setEnabled(enable != FALSE);
}

namespace {
QPointer<QWidget> g_mainWindow;
}

QWidget* GetThreadMainWindow() {
    return g_mainWindow.data();
}

void SetThreadMainWindow(QWidget* window) {
    g_mainWindow = window;
}
