/*
 * Paints the heading itself, choosing the background and text colours by m_active, which SetActive
 * changes before asking for a repaint.
 */
#include "ui/controls/heading_ctrl.h"

#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QtGui/QPainter>

CHeadingCtrl::CHeadingCtrl(QWidget* parent, int id) : QLabel(parent) {
    SetDlgCtrlID(this, id);
}

void CHeadingCtrl::SetActive(BOOL active) {
    m_active = active;
    update();
}

void CHeadingCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_active ? m_activeBackground : m_inactiveBackground));
    painter.setFont(font());
    painter.setPen(ColorFromRef(m_active ? m_activeText : m_inactiveText));
    // Only the left edge moves in by the indent; the label's own alignment setting plays no part
    // here.
    painter.drawText(rect().adjusted(m_leftIndent, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text());
}
