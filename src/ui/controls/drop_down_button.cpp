/*
 * Tracks the selected entry of m_items, shows its text, and hands clicks to the handler with the
 * button's screen rectangle.
 */
#include "ui/controls/drop_down_button.h"

#include "ui/appearance_manager.h"

#include <QtGui/QCursor>

CDropDownButton::CDropDownButton(QWidget* parent, int id, DWORD style) : CBitmapButtonEx(parent, id, style) {}

BOOL CDropDownButton::SelectItem(int id) {
    if (id == m_currentId)
        return FALSE;
    const auto it = m_items.find(id);
    if (it == m_items.end())
        return FALSE;
    m_currentId = id;
    // Points into the map, whose nodes stay put when others are inserted; the selected entry must
    // not be erased while this is in use.
    m_currentItem = &it->second;
    return TRUE;
}

void CDropDownButton::UpdateText() {
    if (m_currentItem != nullptr)
        setText(CAppearanceManager::GetInstance().GetString(m_currentItem->textKey));
}

BOOL CDropDownButton::OnClicked() {
    if (m_handler)
        m_handler(CRect(QRect(mapToGlobal(QPoint(0, 0)), size())), CPoint(QCursor::pos()));
    return TRUE;
}
