/*
 * Arranges the four parts of the worktable and rearranges them when their sizes or the dock side
 * change. The children are members, but their windows come into being in CreateChildDialogs, and
 * RecalcLayout does nothing until all four exist. Folding the side pane, a dock change and the
 * start or stop of synchronous play each update the state of the part concerned first and then
 * call RecalcLayout, which reads that state.
 */
#include "views/playback_main_dlg.h"

#include "app/message.h"
#include "app/system_settings.h"
#include "ui/appearance_manager.h"

CPlaybackMainDlg::CPlaybackMainDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_sidePane(this), m_toolBar(this), m_viewPane(this),
      m_controlPanel(this) {
    m_toolBar.SetViewPane(&m_viewPane);
}

CPlaybackMainDlg::~CPlaybackMainDlg() {
    // Ends message delivery before the child panes, which the handlers use, are destroyed.
    Unsubscribe();
}

void CPlaybackMainDlg::CreateChildDialogs() {
    CContainerPane::CreateChildDialogs();
    // The dock side is set before the window is created; a later change has to go through
    // OnSystemMessage, which applies skin and layout again.
    m_sidePane.m_dockRight = CSystemSettings::GetInstance().m_sidePaneDock != 0 ? TRUE : FALSE;
    m_sidePane.Create(this);
    m_sidePane.show();
    m_toolBar.Create(this);
    m_toolBar.show();
    m_viewPane.Create(this);
    m_viewPane.show();
    m_controlPanel.Create(this);
    m_controlPanel.show();
}

BOOL CPlaybackMainDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    Subscribe(CSystemMessage::GetList());
    Subscribe(CDisplayMessage::GetList(), GetGrid());
    RecalcLayout();
    return TRUE;
}

void CPlaybackMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
}

void CPlaybackMainDlg::RecalcLayout() {
    if (!m_sidePane.IsWindowCreated() || !m_toolBar.IsWindowCreated() || !m_viewPane.IsWindowCreated() ||
        !m_controlPanel.IsWindowCreated())
        return;
    CRect content = GetInnerRect();
    // A collapsed side pane keeps the width of its two margins, so it does not vanish.
    const int sideWidth = m_sidePane.m_collapsed
                              ? m_sidePane.GetMargins().left + m_sidePane.GetMargins().right
                              : m_sidePane.GetPaneWidth();
    CRect side = content;
    if (CSystemSettings::GetInstance().m_sidePaneDock == 0) {
        side.right = side.left + sideWidth;
        content.left = side.right;
    } else {
        side.left = side.right - sideWidth;
        content.right = side.left;
    }
    // The tool bar's background is a tall panel bitmap cut to the bar: the bar has a height of its own.
    const int barHeight = CPlaybackAuxToolBarDlg::kBarHeight;
    const CRect bar(content.left, content.top, content.right, content.top + barHeight);
    // The view gets whatever height the bar and panel leave: with a content height of 700, a bar
    // of 40 and a panel of 100, it runs from 40 to 600.
    const int panelHeight = m_controlPanel.GetWantedHeight();
    const CRect panel(content.left, content.bottom - panelHeight, content.right, content.bottom);
    const CRect view(content.left, bar.bottom, content.right, panel.top);
    m_sidePane.setGeometry(side.ToQRect());
    m_toolBar.setGeometry(bar.ToQRect());
    m_viewPane.setGeometry(view.ToQRect());
    m_controlPanel.setGeometry(panel.ToQRect());
    for (QWidget* child :
         std::initializer_list<QWidget*>{&m_sidePane, &m_toolBar, &m_viewPane, &m_controlPanel})
        child->update();
}

BOOL CPlaybackMainDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The side pane's handle collapses and expands it.
    if (header->code == NM_FOLD_REQUEST && header->idFrom == UINT_PTR(m_sidePane.m_notifyId)) {
        m_sidePane.SetCollapsed(!m_sidePane.m_collapsed);
        // The fold changed the width the side pane takes, so the other three parts must move too.
        RecalcLayout();
        *result = 0;
        return TRUE;
    }
    return CContainerPane::OnNotify(wParam, lParam, result);
}

void CPlaybackMainDlg::OnSystemMessage(const CSystemMessage& message) {
    if (message.m_kind != CSystemMessage::kDockToggled)
        return;
    const BOOL right = CSystemSettings::GetInstance().m_sidePaneDock != 0 ? TRUE : FALSE;
    // The side pane gets its skin and layout again only if its side really changed.
    if (m_sidePane.m_dockRight != right) {
        m_sidePane.m_dockRight = right;
        m_sidePane.ApplySkin();
        m_sidePane.RecalcLayout();
    }
    RecalcLayout();
}

void CPlaybackMainDlg::OnDisplayMessage(const CDisplayMessage& message) {
    if (message.m_kind != kDisplaySyncPlayStarted && message.m_kind != kDisplaySyncPlayStopped)
        return;
    // Must precede RecalcLayout, which asks the panel for its wanted height and would otherwise
    // still get the old one.
    m_controlPanel.SetSyncPlay(message.m_kind == kDisplaySyncPlayStarted ? 1 : 0);
    RecalcLayout();
}
