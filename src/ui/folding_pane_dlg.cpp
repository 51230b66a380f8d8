/*
 * Draws and measures a pane with a title strip, and turns clicks on the strip or the fold button
 * into one request to the parent. The pane does not fold itself: the state changes when SetFolded
 * is called. ApplySkin loads the margins, font, colour and button position that the other methods
 * use. The top margin doubles as the height of the strip for measuring, drawing and hit testing.
 */
#include "ui/folding_pane_dlg.h"

#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/font_selector.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

CFoldingPaneDlg::CFoldingPaneDlg(UINT templateId, QWidget* parent)
    : CContainerBar(templateId, parent, BACKGROUND_TRANSPARENT),
      m_foldButton(this, ID_FOLD_BUTTON, BS_PUSHBUTTON), m_notifyId(static_cast<int>(templateId)) {
    m_foldButton.m_autoSize = TRUE;
}

int CFoldingPaneDlg::GetPaneHeight() const {
    if (!m_foldable)
        return 0;
    if (m_folded)
        return m_margins.top;
    // With a top margin of 24, a bottom margin of 4 and content of 100 this gives 128; folded, the
    // pane takes 24.
    return m_margins.top + m_contentHeight + m_margins.bottom;
}

void CFoldingPaneDlg::NotifyParent(int code) {
    // The sender id starts as the template id, so panes built from the same template look alike to
    // the parent unless m_notifyId is changed.
    NotifyParentCode(static_cast<UINT_PTR>(m_notifyId), static_cast<UINT>(code));
}

// Changes the result of GetPaneHeight but sends no notice and moves nothing, so the caller has to
// arrange the panes again.
void CFoldingPaneDlg::SetFolded(BOOL folded) {
    m_folded = folded;
    m_foldButton.SetCheck(folded);
}

void CFoldingPaneDlg::SetTitleFromKey(CFoldingPaneDlg* pane, const QString& key) {
    pane->m_title = CAppearanceManager::GetInstance().GetString(key);
    pane->update();
}

void CFoldingPaneDlg::ApplySkin() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_background.LoadFromSkin(QStringLiteral("auxiliary_toolbar"));
    manager.GetLayoutMargins(QStringLiteral("ID_Layout_folding_pane_border"), &m_margins);
    manager.GetFont(&m_titleFont, QStringLiteral("ID_font_folding_pane_title_text"));
    manager.GetLayoutSize(QStringLiteral("ID_Layout_folding_pane_fold_btn_pos"), &m_foldButtonPos);
    m_titleColor = manager.GetColor(QStringLiteral("ID_color_folding_pane_title_text"), 0);
    m_titleLeftMargin = manager.GetLayoutInt(QStringLiteral("ID_layout_folding_pane_title_text_left_margin"));
    m_foldButton.SetBitmap(8, QStringLiteral("btn_fold_pane"));
    m_foldButton.setVisible(m_foldable != FALSE);
    // Comes last because it places the button from the position read above.
    RecalcLayout();
}

void CFoldingPaneDlg::RecalcLayout() {
    // A negative x counts from the right edge.
    const int x = m_foldButtonPos.cx < 0 ? width() + m_foldButtonPos.cx : m_foldButtonPos.cx;
    m_foldButton.move(x, m_foldButtonPos.cy);
}

void CFoldingPaneDlg::DrawBorder(QPainter* dc, const CRect& client) {
    if (m_title.isEmpty())
        return;
    CRect rect = client;
    rect.left += m_titleLeftMargin;
    // The strip alone is the text rectangle, so the title is centred vertically in it and not in
    // the whole pane.
    rect.bottom = rect.top + m_margins.top;
    CFontSelector selector(dc, m_titleFont);
    dc->setPen(ColorFromRef(m_titleColor));
    dc->drawText(rect.ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                 m_title);
}

BOOL CFoldingPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_FOLD_BUTTON && HIWORD(wParam) == BN_CLICKED) {
        NotifyParent(static_cast<int>(NM_FOLD_REQUEST));
        return TRUE;
    }
    return CContainerBar::OnCommand(wParam, lParam);
}

void CFoldingPaneDlg::mousePressEvent(QMouseEvent* event) {
    // Acts on the press, not the release, and only above the content; the base class gets the
    // event in either case.
    if (event->button() == Qt::LeftButton && m_foldable && event->position().y() < m_margins.top)
        NotifyParent(static_cast<int>(NM_FOLD_REQUEST));
    CContainerBar::mousePressEvent(event);
}
