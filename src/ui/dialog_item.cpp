#include "ui/dialog_item.h"

#include <QtCore/QHash>
#include <QtCore/QMetaProperty>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

namespace {

// Ids by control. The property system would compare a name with every property the control's class
// declares on each lookup, and dialogs look their controls up by id all the time. UI thread only; an
// entry goes with its control. Never destroyed: controls may outlive static destruction.
QHash<const QObject*, int>& ControlIds() {
    static auto* ids = new QHash<const QObject*, int>;
    return *ids;
}

// The property that holds a class's window text ("text", else "title"; -1: none), found once a class.
int TextPropertyIndex(const QMetaObject* meta) {
    static auto* indexes = new QHash<const QMetaObject*, int>;
    auto it = indexes->constFind(meta);
    if (it == indexes->constEnd()) {
        int index = meta->indexOfProperty("text");
        if (index < 0)
            index = meta->indexOfProperty("title");
        it = indexes->insert(meta, index);
    }
    return *it;
}

QWidget* FindDlgItem(const QObject* parent, int id) {
    const QHash<const QObject*, int>& ids = ControlIds();
    for (QObject* child : parent->children()) {
        if (child->isWidgetType() && ids.value(child, 0) == id)
            return static_cast<QWidget*>(child);
        if (QWidget* found = FindDlgItem(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

void SetDlgCtrlID(QWidget* control, int id) {
    if (control == nullptr)
        return;
    QHash<const QObject*, int>& ids = ControlIds();
    if (!ids.contains(control))
        QObject::connect(control, &QObject::destroyed, [](QObject* gone) { ControlIds().remove(gone); });
    ids.insert(control, id);
}

int GetDlgCtrlID(const QWidget* control) {
    return control != nullptr ? ControlIds().value(control, 0) : 0;
}

QWidget* GetDlgItem(const QWidget* parent, int id) {
    // In the order of a recursive child search: each child, then its own children.
    return parent != nullptr ? FindDlgItem(parent, id) : nullptr;
}

QString GetWindowText(const QWidget* control) {
    if (control == nullptr)
        return QString();
    const int index = TextPropertyIndex(control->metaObject());
    return index >= 0 ? control->metaObject()->property(index).read(control).toString()
                      : control->windowTitle();
}

void SetWindowText(QWidget* control, const QString& text) {
    if (control == nullptr)
        return;
    const int index = TextPropertyIndex(control->metaObject());
    if (index >= 0)
        control->metaObject()->property(index).write(control, text);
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
