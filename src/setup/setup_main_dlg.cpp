#include "setup/setup_main_dlg.h"

CSetupMainDlg::CSetupMainDlg(QWidget* parent) : CContainerPane(IDD, parent, BACKGROUND_OPAQUE) {
    // The frame is drawn; the pages cover the centre.
    m_frameOnly = 1;
}

void CSetupMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
}
