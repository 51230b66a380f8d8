/*
 * Paints a bar's background from one stretched bitmap and reads the skin values that lay out and
 * colour auxiliary tool bars. LoadAuxToolBarSkin fills the same m_background that DrawBackground
 * stretches, so it has to run before the bar can show that picture. ApplyAuxToolBarCaptions is
 * separate from the bar and writes straight into the buttons it is given.
 */
#include "ui/container_bar.h"

#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_painters.h"

#include <algorithm>

CContainerBar::CContainerBar(UINT templateId, QWidget* parent, int backgroundMode)
    : CBaseDialog(templateId, parent, backgroundMode) {}

void CContainerBar::DrawBackground(QPainter* dc, const CRect& client) {
    // m_vertical names the axis that stretches: 0 keeps the left and right ends at their size,
    // anything else the top and bottom ends.
    if (m_vertical == 0)
        StretchBitmap3H(dc, m_background, client, BitmapRect(m_background));
    else
        StretchBitmap3V(dc, m_background, client, BitmapRect(m_background));
}

void CContainerBar::LoadAuxToolBarSkin(CPoint* btnStartPos, int* btnSpace) {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_background.LoadFromSkin(QStringLiteral("auxiliary_toolbar"));
    SIZE start{0, 0};
    manager.GetLayoutSize(QStringLiteral("ID_Layout_aux_toolbar_btn_start_pos"), &start);
    *btnStartPos = CPoint(start.cx, start.cy);
    *btnSpace = manager.GetLayoutInt(QStringLiteral("ID_Layout_aux_toolbar_btn_space"));
}

void ApplyAuxToolBarCaptions(QFont* font, const QFont& baseFont,
                             std::initializer_list<CBitmapButtonEx*> buttons) {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    RECT textMargins{0, 0, 0, 0};
    manager.GetLayoutMargins(QStringLiteral("ID_layout_aux_toolbar_btn_text_margin"), &textMargins);
    *font = baseFont;
    manager.GetFont(font, QStringLiteral("ID_font_aux_toolbar_text"));
    const COLORREF normal =
        manager.GetColor(QStringLiteral("ID_color_aux_toolbar_text_normal"), GetSysColorBtnText());
    const COLORREF disabled =
        manager.GetColor(QStringLiteral("ID_color_aux_toolbar_text_disabled"), GetSysColorBtnText());
    // Normal, hover, pressed, disabled, then the same when checked.
    const COLORREF colors[8] = {normal, normal, normal, disabled, normal, normal, normal, disabled};
    // The list must hold no null pointers. Changed margins and colours show at the button's next
    // paint.
    for (CBitmapButtonEx* button : buttons) {
        button->m_textMargins = textMargins;
        button->setFont(*font);
        // The button indexes this array by its draw state, so entries 3 and 7 serve the disabled
        // button, unchecked and checked.
        std::copy(std::begin(colors), std::end(colors), button->m_textColors);
    }
}
