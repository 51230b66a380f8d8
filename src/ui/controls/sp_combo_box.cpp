/*
 * Draws the white frame after the stock painting, which would otherwise cover it; the rectangle is
 * one pixel smaller because drawRect's outline extends one past its size.
 */
#include "ui/controls/sp_combo_box.h"

#include "ui/dialog_item.h"

#include <QtGui/QPainter>

CSpComboBox::CSpComboBox(QWidget* parent, int id) : QComboBox(parent) {
    SetDlgCtrlID(this, id);
}

void CSpComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
