/*
 * Paints a pane's background from a nine-slice bitmap, with two flags choosing what happens to the
 * centre, and loads that bitmap together with the pane's margins.
 */
#include "ui/container_pane.h"

#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"

#include <QtGui/QPainter>

CContainerPane::CContainerPane(UINT templateId, QWidget* parent, int backgroundMode)
    : CBaseDialog(templateId, parent, backgroundMode) {}

void CContainerPane::DrawBackground(QPainter* dc, const CRect& client) {
    const RECT source = BitmapRect(m_background);
    // m_fillCentre matters only when m_frameOnly is set; without it the picture's own centre is
    // stretched.
    if (m_frameOnly == 0) {
        StretchBitmap9(dc, m_background, client, source);
    } else if (m_fillCentre != 0) {
        StretchBitmap9Filled(dc, m_background, client, source, m_backgroundColor);
    } else {
        // The centre stays as the dialog's own background.
        if (m_backgroundMode == BACKGROUND_OPAQUE)
            dc->fillRect(client.ToQRect(), ColorFromRef(m_backgroundColor));
        // Drawn after the fill, which covers the whole client area and would otherwise hide the
        // frame.
        StretchBitmap9Frame(dc, m_background, client, source);
    }
}

void CContainerPane::LoadPaneSkin(const QString& bitmapName, const QString& marginsKey) {
    m_background.LoadFromSkin(bitmapName);
    CAppearanceManager::GetInstance().GetLayoutMargins(marginsKey, &m_margins);
}
