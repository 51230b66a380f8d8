#include "views/playback_main_dlg.h"

CPlaybackMainDlg::CPlaybackMainDlg(QWidget* parent) : CContainerPane(IDD, parent, BACKGROUND_OPAQUE) {}

void CPlaybackMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
}
