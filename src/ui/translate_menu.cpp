/*
 * Swaps the language keys in a menu tree for display texts, parents before children.
 */
#include "ui/translate_menu.h"

#include "ui/appearance_manager.h"

#include <QtWidgets/QMenu>

void TranslateMenu(QMenu* menu) {
    if (menu == nullptr)
        return;
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        action->setText(manager.GetString(action->text()).left(99));
        if (QMenu* sub = action->menu()) {
            // Reuses the text translated and cut above, so the key is not looked up twice.
            sub->setTitle(action->text());
            TranslateMenu(sub);
        }
    }
}
