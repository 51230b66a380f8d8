/*
 * Wraps the picture settings pane in a foldable section; the content height and the inner pane's
 * size both come from that pane's background bitmap.
 */
#include "views/channel_param_adjust_pane_dlg.h"

CChannelParamAdjustPaneDlg::CChannelParamAdjustPaneDlg(QWidget* parent)
    : CFoldingPaneDlg(IDD, parent), m_paramPane(this) {}

CChannelParamAdjustPaneDlg::~CChannelParamAdjustPaneDlg() = default;

void CChannelParamAdjustPaneDlg::CreateChildDialogs() {
    CFoldingPaneDlg::CreateChildDialogs();
    m_paramPane.Create(this);
    m_paramPane.show();
}

void CChannelParamAdjustPaneDlg::ApplySkin() {
    CFoldingPaneDlg::ApplySkin();
    // The inner pane may take the new skin after the holder: its background is read here too.
    m_contentHeight = m_paramPane.LoadBackground().GetHeight();
    RecalcLayout();
}

void CChannelParamAdjustPaneDlg::ApplyTexts() {
    SetTitleFromKey(this, QStringLiteral("ID_string_channel_param_adjust"));
}

void CChannelParamAdjustPaneDlg::RecalcLayout() {
    CFoldingPaneDlg::RecalcLayout();
    // The size is read from the bitmap at each layout and not stored here, so a new skin's
    // dimensions apply as soon as ApplySkin lays out again.
    const CBitmapEx& background = m_paramPane.GetBackgroundBitmap();
    m_paramPane.setGeometry(m_margins.left, m_margins.top, background.GetWidth(), background.GetHeight());
}
