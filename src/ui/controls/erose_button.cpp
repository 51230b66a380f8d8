/*
 * Cuts the button's window to the outline of its picture and draws the current cell with magenta
 * left out.
 */
#include "ui/controls/erose_button.h"

#include "ui/controls/bitmap_painters.h"

#include <QtGui/QBitmap>

CEroseButton::CEroseButton(QWidget* parent, int id, DWORD style) : CBitmapButtonEx(parent, id, style) {}

BOOL CEroseButton::SetRegionFromBitmap() {
    if (!m_bitmapLoaded)
        return FALSE;
    // The first cell alone shapes the window, so the pictures in the other cells are clipped to
    // its outline.
    const QRegion region = CBitmapEx::RegionOf(m_strip.GetImage().copy(0, 0, m_cellWidth, m_cellHeight));
    if (region.isEmpty())
        return FALSE;
    setMask(region);
    m_transparentColor = RGB(255, 0, 255);
    return TRUE;
}

void CEroseButton::DrawButtonBitmap(QPainter* dc, const CRect& rect) {
    const QPoint origin = CellOrigin();
    BlitBitmap(dc, m_strip, rect.left, rect.top, m_cellWidth, m_cellHeight, origin.x(), origin.y(), TRUE,
               RGB(255, 0, 255));
}
