/*
 * Lays out three captioned buttons from left to right and turns a click into a page change on a
 * page switcher it points to but does not own. A button's control id is also its page id, so one
 * number finds the button, the switcher's entry and the case in OnCommand. Each click passes a
 * system permit check before the switcher is told. The owner must register the pages before it
 * calls ShowPageButtons, which hides buttons without a page and closes the gaps.
 */
#include "setup/setup_aux_tool_bar_dlg.h"

#include "app/user_manager.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/dialog_page_switcher.h"

#include <utility>

CSetupAuxToolBarDlg::CSetupAuxToolBarDlg(CDialogPageSwitcher* switcher, QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_btnDeviceManage(this, IDC_BTN_DEVICE_MANAGE),
      m_btnDeviceConfig(this, IDC_BTN_DEVICE_CONFIG), m_btnLocalConfig(this, IDC_BTN_LOCAL_CONFIG),
      m_pSwitcher(switcher) {
    // The captions change width with the language.
    SetRelayoutOnLanguage(TRUE);
}

std::array<CBitmapButtonEx*, 3> CSetupAuxToolBarDlg::Buttons() {
    // This order is the order on the bar, since RecalcLayout places the buttons as it meets them.
    return {&m_btnDeviceManage, &m_btnDeviceConfig, &m_btnLocalConfig};
}

void CSetupAuxToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button : Buttons()) {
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
    case IDC_BTN_DEVICE_MANAGE:
        return &m_btnDeviceManage;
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
    for (CBitmapButtonEx* button : Buttons()) {
        // A missing entry and an entry with a null page both count as not registered.
        const CDialogPageSwitcher::Entry* entry = m_pSwitcher->FindPage(GetDlgCtrlID(button));
        button->setVisible(entry != nullptr && entry->page != nullptr);
    }
    RecalcLayout();
}

int CSetupAuxToolBarDlg::GetBarHeight() const {
    return kAuxToolBarHeight;
}

void CSetupAuxToolBarDlg::ApplySkin() {
    // Fills the start position and the spacing that RecalcLayout reads, so it must run before the
    // layout at the end.
    LoadAuxToolBarSkin(&m_btnStartPos, &m_btnSpace);
    m_btnDeviceManage.SetBitmap(6, QStringLiteral("btn_dev_manage"));
    m_btnDeviceConfig.SetBitmap(6, QStringLiteral("btn_dev_config"));
    m_btnLocalConfig.SetBitmap(6, QStringLiteral("btn_local_config"));

    ApplyAuxToolBarCaptions(&m_textFont, m_dialogFont, {&m_btnDeviceManage, &m_btnDeviceConfig, &m_btnLocalConfig});
    RecalcLayout();
}

void CSetupAuxToolBarDlg::ApplyTexts() {
    const std::pair<CBitmapButtonEx*, const char*> captions[] = {
        {&m_btnDeviceManage, "ID_string_tooltip_device_manage"},
        {&m_btnDeviceConfig, "ID_string_tooltip_device_config"},
        {&m_btnLocalConfig, "ID_string_tooltip_local_config"},
    };
    // The tool tip must exist before tools are added to it. Each button's caption doubles as its
    // tip.
    CreateToolTip();
    for (const auto& [button, key] : captions) {
        SetWindowText(button, AppText(key));
        m_toolTip.AddTool(button, AppText(key));
    }
}

void CSetupAuxToolBarDlg::RecalcLayout() {
    // Left to right from the start position; the width follows the caption, the height the cell.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    for (CBitmapButtonEx* button : Buttons()) {
        // isVisibleTo ignores whether the bar itself is on screen, so the layout also works while
        // the bar is still hidden. A button hidden on purpose takes no space.
        if (!button->isVisibleTo(this))
            continue;
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, button->m_cellHeight);
        // With a start of 10, widths of 80 and 90 and a spacing of 5, the buttons stand at 10, 95
        // and 190.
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
    // The permit paired with each id here must match the one in CSetupMainDlg::Pages, or the
    // opening page and the clicks would follow different rules.
    switch (LOWORD(wParam)) {
    case IDC_BTN_DEVICE_MANAGE:
        SelectPermittedPage(IDC_BTN_DEVICE_MANAGE, SYS_PERMIT_DEVICE_MANAGE);
        return TRUE;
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
