#pragma once
// Command-state record handed to an ON_UPDATE_COMMAND_UI handler: the handler enables, checks or
// re-texts the tool-bar control or menu item of one command id.

#include "platform/win/types.h"

#include <QtCore/QString>

class QAction;
class QWidget;

class CCmdUI {
public:
    CCmdUI(UINT id, QWidget* control) : m_nID(id), m_pOther(control) {}
    CCmdUI(UINT id, QAction* item) : m_nID(id), m_pAction(item) {}

    void Enable(BOOL enable = TRUE);
    void SetCheck(int check = 1);
    void SetText(const QString& text);

    UINT m_nID;
    QWidget* m_pOther = nullptr;
    QAction* m_pAction = nullptr;
};
