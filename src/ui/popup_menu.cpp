/*
 * Turns a flat table of rows into a nested QMenu, finds items in it by command id, and shows it
 * through a replaceable function. The id stored as an action's data links these steps: BuildMenu
 * writes it, and FindMenuItem and ExecMenu read it back. TrackPopupMenu then passes a chosen id on
 * to the owner window.
 */
#include "ui/popup_menu.h"

#include "platform/win/message.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include <vector>

namespace {

MenuTracker& InstalledTracker() {
    static MenuTracker tracker;
    return tracker;
}

UINT ExecMenu(QMenu* menu, const QPoint& screenPoint) {
    const QAction* chosen = menu->exec(screenPoint);
    return chosen != nullptr ? chosen->data().toUInt() : 0;
}

} // namespace

std::unique_ptr<QMenu> BuildMenu(std::span<const MenuRow> rows) {
    auto root = std::make_unique<QMenu>();
    // The menu that takes the items of each depth.
    std::vector<QMenu*> levels{root.get()};
    for (const MenuRow& row : rows) {
        // A row deeper than the open levels is dropped. After a sub-menu title at depth 0, levels
        // holds two menus, so a row of depth 1 goes into the sub-menu, and the next row of depth 0
        // cuts the list back to the root.
        if (row.depth < 0 || size_t(row.depth) >= levels.size())
            continue;
        levels.resize(size_t(row.depth) + 1);
        QMenu* menu = levels.back();
        if (row.key == nullptr) {
            menu->addSeparator();
        } else if (row.id == 0) {
            QMenu* sub = menu->addMenu(QString::fromLatin1(row.key));
            levels.push_back(sub);
        } else {
            QAction* item = menu->addAction(QString::fromLatin1(row.key));
            item->setData(row.id);
        }
    }
    return root;
}

QAction* FindMenuItem(const QMenu* menu, UINT id) {
    if (menu == nullptr)
        return nullptr;
    for (QAction* action : menu->actions()) {
        // A sub-menu's own title is searched through but is never the result.
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindMenuItem(sub, id))
                return found;
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

MenuTracker SetMenuTracker(MenuTracker tracker) {
    // The old tracker is moved out first, because the next line overwrites the same static object.
    MenuTracker previous = std::move(InstalledTracker());
    InstalledTracker() = std::move(tracker);
    return previous;
}

UINT TrackPopupMenu(QMenu* menu, const QPoint& screenPoint, HWND owner) {
    if (menu == nullptr)
        return 0;
    const MenuTracker& tracker = InstalledTracker();
    const UINT command = tracker ? tracker(menu, screenPoint) : ExecMenu(menu, screenPoint);
    if (command != 0 && owner != 0)
        SendMessage(owner, WM_COMMAND, command, 0);
    return command;
}
