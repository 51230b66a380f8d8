#include "shell/header_pane_dlg.h"

#include "app/system_settings.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"

CHeaderPaneDlg::CHeaderPaneDlg(QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_sysInfoPane(this), m_mainToolBar(this) {}

void CHeaderPaneDlg::CreateChildDialogs() {
    m_sysInfoPane.Create(this);
    m_mainToolBar.Create(this);
    // The tool bar spans the whole strip; the pane lies over its empty middle.
    m_sysInfoPane.raise();
}

BOOL CHeaderPaneDlg::OnInitDialog() {
    InitDialogSteps();
    RecalcLayout();
    return TRUE;
}

void CHeaderPaneDlg::ApplySkin() {
    m_background.LoadFromSkin(QStringLiteral("header_pane"));
    // The strip is as high as its picture; the main window lays it out across its width.
    if (m_background.IsLoaded())
        resize(width(), m_background.GetHeight());
    m_logo.DeleteObject();
    const QString& logo = CSystemSettings::GetInstance().m_logo;
    if (!logo.isEmpty())
        m_logo.LoadFromFile(logo);
    SIZE position{0, 0};
    CAppearanceManager::GetInstance().GetLayoutSize(QStringLiteral("ID_Layout_sysinfo_pane_pos"), &position);
    m_sysInfoPanePos = position;
}

void CHeaderPaneDlg::RecalcLayout() {
    CRect inner = GetInnerRect();
    if (m_logo.IsLoaded())
        inner.left += m_logo.GetWidth();
    m_mainToolBar.setGeometry(inner.ToQRect());
    m_mainToolBar.update();
    const CBitmapEx& paneBackground = m_sysInfoPane.GetBackgroundBitmap();
    m_sysInfoPane.setGeometry(inner.right + m_sysInfoPanePos.cx, m_sysInfoPanePos.cy,
                              paneBackground.GetWidth(), paneBackground.GetHeight());
    m_sysInfoPane.update();
}

// The logo sits at the strip's left edge, vertically centred, its magenta left out.
void CHeaderPaneDlg::DrawClient(QPainter* dc, const CRect& inner) {
    if (!m_logo.IsLoaded())
        return;
    const int y = inner.top + (inner.Height() - m_logo.GetHeight()) / 2;
    BlitBitmap(dc, m_logo, 0, y, m_logo.GetWidth(), m_logo.GetHeight(), 0, 0, TRUE);
}
