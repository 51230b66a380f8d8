/*
 * Applies a command's state to whichever target the record holds, a menu action or a control; each
 * setter tests both pointers, so either may be null.
 */
#include "ui/cmd_ui.h"

#include "ui/dialog_item.h"

#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

// Buttons that draw their own check state take it through BM_SETCHECK.
constexpr UINT kBmSetCheck = 0x00F1;

void CCmdUI::Enable(BOOL enable) {
    if (m_pAction != nullptr)
        m_pAction->setEnabled(enable != FALSE);
    if (m_pOther != nullptr)
        m_pOther->setEnabled(enable != FALSE);
}

void CCmdUI::SetCheck(int check) {
    if (m_pAction != nullptr) {
        // An action counts as checked only while it is checkable.
        m_pAction->setCheckable(true);
        m_pAction->setChecked(check != 0);
    }
    if (m_pOther == nullptr)
        return;
    // Tried first, because a message target can be a QAbstractButton as well and may keep its
    // check state apart from Qt's.
    if (auto* target = dynamic_cast<MessageTarget*>(m_pOther))
        target->WindowProc(kBmSetCheck, static_cast<WPARAM>(check), 0);
    else if (auto* button = qobject_cast<QAbstractButton*>(m_pOther))
        button->setChecked(check != 0);
}

void CCmdUI::SetText(const QString& text) {
    if (m_pAction != nullptr)
        m_pAction->setText(text);
    if (m_pOther != nullptr)
        SetWindowText(m_pOther, text);
}
