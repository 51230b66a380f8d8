#pragma once
// Menus of the skinned dialogs: built from a table of rows whose texts are language keys, and
// shown through one replaceable tracker, so that tests choose an item instead of waiting on a menu.

#include "platform/win/message.h"

#include <QtCore/QPoint>

#include <functional>
#include <memory>
#include <span>

class QMenu;
class QWidget;

// One row of a menu table: a command item, a separator (id 0 and no key), or a sub-menu's title
// (id 0 with a key; the rows of depth + 1 that follow it are its items).
struct MenuRow {
    UINT id;
    const char* key;
    int depth = 0;
};

// The item texts stay language keys until TranslateMenu; each item carries its command id.
std::unique_ptr<QMenu> BuildMenu(std::span<const MenuRow> rows);
// The item of a command anywhere in the menu, or null.
QAction* FindMenuItem(const QMenu* menu, UINT id);

// Shows the menu at a screen point and returns the chosen command id, 0 when none was chosen.
using MenuTracker = std::function<UINT(QMenu* menu, const QPoint& screenPoint)>;
// Installs a tracker; null brings back the one that opens the menu. Returns the one installed.
MenuTracker SetMenuTracker(MenuTracker tracker);
// Tracks the menu and sends the chosen command to the owner as WM_COMMAND; returns the command.
UINT TrackPopupMenu(QMenu* menu, const QPoint& screenPoint, HWND owner);
