/*
 * Keeps the edit's palette in step with its enabled state and the colour set by
 * SetBackgroundColor.
 */
#include "ui/controls/edit_ex.h"

#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QtCore/QEvent>
#include <QtWidgets/QStyle>

CEditEx::CEditEx(QWidget* parent, int id) : QLineEdit(parent) {
    SetDlgCtrlID(this, id);
}

void CEditEx::SetBackgroundColor(COLORREF color) {
    m_backgroundColor = color;
    m_hasBrush = true;
    ApplyColors();
}

void CEditEx::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        ApplyColors();
}

// Must run again whenever the colour or enabled state changes, since the palette holds only the
// result; without a set colour the style's standard base is used.
void CEditEx::ApplyColors() {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, isEnabled() && m_hasBrush
                                     ? ColorFromRef(m_backgroundColor)
                                     : style()->standardPalette().color(QPalette::Base));
    setPalette(pal);
}
