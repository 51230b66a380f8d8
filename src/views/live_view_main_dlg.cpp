#include "views/live_view_main_dlg.h"

CLiveViewMainDlg::CLiveViewMainDlg(int displayIndex, QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_layoutList(displayIndex) {}

CLiveViewMainDlg::~CLiveViewMainDlg() {
    Unsubscribe();
}

BOOL CLiveViewMainDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    Subscribe(CSystemMessage::GetList());
    return TRUE;
}

void CLiveViewMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
}

void CLiveViewMainDlg::OnSystemMessage(const CSystemMessage& message) {
    // Once: the layouts are the display's for the whole run.
    if (message.m_kind == CSystemMessage::kMainWindowUp && !m_layoutsLoaded) {
        m_layoutsLoaded = true;
        m_layoutList.LoadLayouts(m_pGrid);
    }
}
