#include "ui/container_bar.h"

#include "ui/controls/bitmap_painters.h"

CContainerBar::CContainerBar(UINT templateId, QWidget* parent, int backgroundMode)
    : CBaseDialog(templateId, parent, backgroundMode) {}

void CContainerBar::DrawBackground(QPainter* dc, const CRect& client) {
    if (m_vertical == 0)
        StretchBitmap3H(dc, m_background, client, BitmapRect(m_background));
    else
        StretchBitmap3V(dc, m_background, client, BitmapRect(m_background));
}
