/*
 * Draws four cells and lets two clicks exchange what they show. Each cell keeps its place and
 * points to a value, so an exchange swaps pointers and m_values itself stays in order. Resizing
 * only marks the cells; the next paint or hit test lays them out.
 */
#include "ui/controls/quad_grid_ctrl.h"

#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"
#include "ui/wnd_binder.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

CQuadGridCtrl::CQuadGridCtrl(QWidget* parent, int id) : QWidget(parent) {
    SetDlgCtrlID(this, id);
    m_font = font();
    m_font.setBold(true);
    for (int i = 0; i < 4; ++i) {
        m_cells[i].position = i;
        m_cells[i].value = &m_values[i];
    }
}

void CQuadGridCtrl::LayoutCell(QuadGridCell& cell) {
    // The unit square of the cell in a 2 x 2 frame, mapped onto the client rectangle.
    const int x = cell.position % 2, y = cell.position / 2;
    RECT mapped;
    MapRectProportional(RECT{x, y, x + 1, y + 1}, RECT{0, 0, 2, 2}, CRect(rect()), mapped);
    cell.rect = mapped;
    cell.layoutPending = FALSE;
}

void CQuadGridCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool disabled = !isEnabled();
    for (QuadGridCell& cell : m_cells) {
        if (cell.layoutPending)
            LayoutCell(cell);
        // State 2 is never stored in a cell: it is the colour index for a disabled control, which
        // also shows numbers instead of captions.
        const int state = disabled ? 2 : cell.state;
        QString text = state != 2 ? cell.value->caption : QString();
        if (text.isEmpty())
            text = QString::number(cell.position + 1);
        painter.setPen(QPen(ColorFromRef(m_pen[state]), 2));
        painter.setBrush(ColorFromRef(m_brush[state]));
        // The two-pixel pen is centred on the outline, so the inset of one keeps it inside the
        // cell.
        painter.drawRect(cell.rect.ToQRect().adjusted(1, 1, -1, -1));
        painter.setFont(m_font);
        painter.setPen(ColorFromRef(m_text[state]));
        painter.drawText(cell.rect.ToQRect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    }
}

int CQuadGridCtrl::HitTest(const QPoint& point) {
    for (int i = 0; i < 4; ++i) {
        if (m_cells[i].layoutPending)
            LayoutCell(m_cells[i]);
        if (m_cells[i].rect.PtInRect(CPoint(point)))
            return i;
    }
    return -1;
}

void CQuadGridCtrl::mousePressEvent(QMouseEvent* event) {
    const int hit = HitTest(event->position().toPoint());
    if (hit < 0)
        return;
    if (m_selected < 0) {
        m_cells[hit].state = 1;
        m_selected = hit;
    } else {
        // A second click on the selected cell exchanges nothing and just clears the selection.
        if (hit != m_selected)
            std::swap(m_cells[hit].value, m_cells[m_selected].value);
        m_cells[m_selected].state = 0;
        m_selected = -1;
    }
    update();
    QWidget::mousePressEvent(event);
}

void CQuadGridCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QuadGridCell& cell : m_cells)
        cell.layoutPending = TRUE;
}
