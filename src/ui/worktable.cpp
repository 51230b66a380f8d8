#include "ui/worktable.h"

#include <QtWidgets/QWidget>

namespace {
// Whether the window is shown as far as its own flag goes (its parent may still be hidden).
bool IsShownByItself(const QWidget* window) {
    const QWidget* parent = window->parentWidget();
    return parent != nullptr ? window->isVisibleTo(parent) : window->isVisible();
}
} // namespace

void CWorktable::ShowWindows(int show) {
    for (Window& entry : m_windows) {
        if (entry.window == nullptr)
            continue;
        if (show != 0) {
            if (entry.visible)
                entry.window->show();
            continue;
        }
        entry.visible = IsShownByItself(entry.window) ? TRUE : FALSE;
        if (entry.visible)
            entry.window->hide();
    }
}
