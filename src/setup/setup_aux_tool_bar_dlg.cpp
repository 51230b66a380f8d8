#include "setup/setup_aux_tool_bar_dlg.h"

#include "app/user_manager.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/dialog_page_switcher.h"

CSetupAuxToolBarDlg::CSetupAuxToolBarDlg(CDialogPageSwitcher* switcher, QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_btnDeviceConfig(this, IDC_BTN_DEVICE_CONFIG),
      m_btnLocalConfig(this, IDC_BTN_LOCAL_CONFIG), m_pSwitcher(switcher) {
    // The captions change width with the language.
    SetRelayoutOnLanguage(TRUE);
}

void CSetupAuxToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button : {&m_btnDeviceConfig, &m_btnLocalConfig}) {
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
    }
}

BOOL CSetupAuxToolBarDlg::OnInitDialog() {
    InitDialogSteps();
    RecalcLayout();
    return TRUE;
}

CBitmapButtonEx* CSetupAuxToolBarDlg::GetPageButton(int id) {
    switch (id) {
    case IDC_BTN_DEVICE_CONFIG:
        return &m_btnDeviceConfig;
    case IDC_BTN_LOCAL_CONFIG:
        return &m_btnLocalConfig;
    default:
        return nullptr;
    }
}

void CSetupAuxToolBarDlg::ShowPageButtons() {
    // A button whose page is not registered would do nothing, so it is not shown.
    for (const int id : {IDC_BTN_DEVICE_CONFIG, IDC_BTN_LOCAL_CONFIG}) {
        const CDialogPageSwitcher::Entry* entry = m_pSwitcher->FindPage(id);
        GetPageButton(id)->setVisible(entry != nullptr && entry->page != nullptr);
    }
    RecalcLayout();
}

int CSetupAuxToolBarDlg::GetBarHeight() const {
    return kAuxToolBarHeight;
}

void CSetupAuxToolBarDlg::ApplySkin() {
    LoadAuxToolBarSkin(&m_btnStartPos, &m_btnSpace);
    m_btnDeviceConfig.SetBitmap(6, QStringLiteral("btn_dev_config"));
    m_btnLocalConfig.SetBitmap(6, QStringLiteral("btn_local_config"));

    ApplyAuxToolBarCaptions(&m_textFont, m_dialogFont, {&m_btnDeviceConfig, &m_btnLocalConfig});
    RecalcLayout();
}

void CSetupAuxToolBarDlg::ApplyTexts() {
    SetWindowText(&m_btnDeviceConfig, AppText("ID_string_tooltip_device_config"));
    SetWindowText(&m_btnLocalConfig, AppText("ID_string_tooltip_local_config"));
    CreateToolTip();
    m_toolTip.AddTool(&m_btnDeviceConfig, AppText("ID_string_tooltip_device_config"));
    m_toolTip.AddTool(&m_btnLocalConfig, AppText("ID_string_tooltip_local_config"));
}

void CSetupAuxToolBarDlg::RecalcLayout() {
    // Left to right from the start position; the width follows the caption, the height the cell.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    for (CBitmapButtonEx* button : {&m_btnDeviceConfig, &m_btnLocalConfig}) {
        if (!button->isVisibleTo(this))
            continue;
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, button->m_cellHeight);
        x += size.cx + m_btnSpace;
    }
    update();
}

void CSetupAuxToolBarDlg::SelectPermittedPage(int id, int permitMask) {
    // Refused: the current page stays (the buttons do not check themselves).
    if (CUserManager::CheckSystemPermit(permitMask, true))
        m_pSwitcher->SelectPage(id);
}

BOOL CSetupAuxToolBarDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerBar::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_DEVICE_CONFIG:
        SelectPermittedPage(IDC_BTN_DEVICE_CONFIG, SYS_PERMIT_DEVICE_CONFIG);
        return TRUE;
    case IDC_BTN_LOCAL_CONFIG:
        SelectPermittedPage(IDC_BTN_LOCAL_CONFIG, SYS_PERMIT_LOCAL_CONFIG);
        return TRUE;
    default:
        return CContainerBar::OnCommand(wParam, lParam);
    }
}
