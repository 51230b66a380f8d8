#pragma once
// A 2 x 2 grid of value cells; two clicks exchange the values of two cells.

#include "platform/win/rect.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

struct QuadGridValue {
    QString caption;
    int value = 0;
};

struct QuadGridCell {
    int position = 0; // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    int state = 0;    // 0 normal, 1 selected
    BOOL layoutPending = TRUE;
    CRect rect;
    QuadGridValue* value = nullptr;
};

class CQuadGridCtrl : public QWidget {
public:
    explicit CQuadGridCtrl(QWidget* parent = nullptr, int id = 0);

    // The cell under a client point (laying out pending cells first), or -1.
    int HitTest(const QPoint& point);

    COLORREF m_pen[3] = {0, 0, RGB(0x80, 0x80, 0x80)};
    COLORREF m_brush[3] = {RGB(255, 255, 255), RGB(0, 0, 255), RGB(0xC0, 0xC0, 0xC0)};
    COLORREF m_text[3] = {0, RGB(255, 255, 255), RGB(0x80, 0x80, 0x80)};
    QFont m_font;
    QuadGridCell m_cells[4];
    QuadGridValue m_values[4];
    int m_selected = -1;

protected:
    void LayoutCell(QuadGridCell& cell);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
