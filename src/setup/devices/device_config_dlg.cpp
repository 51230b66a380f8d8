/*
 * Shows the configuration sheet that fits the device selected in the list pane. A tree
 * notification reaches the main pane's OnNotify; a selection change goes on to FollowSelection,
 * which gets a class from the selected item and hands it to ShowSheetForClass, and that opens,
 * reloads, hides or closes the sheet. m_shownClass and m_shownSheet record what is open and change
 * together. OnShow and OnHide switch m_active, so changes made while the page is hidden are
 * skipped and the selection is read afresh when it returns.
 */
#include "setup/devices/device_config_dlg.h"

#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "ui/appearance_manager.h"

CDeviceConfigMainPane* g_deviceConfigMainPane = nullptr;

int DeviceConfigSidePaneWidth() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // A result of 0 counts as no entry, so a width of 0 under the first key also leads to the
    // second key.
    const int width = manager.GetLayoutInt(QStringLiteral("ID_Layout_dev_config_side_pane_width "));
    return width != 0 ? width : manager.GetLayoutInt(QStringLiteral("ID_Layout_dev_config_side_pane_width"));
}

CDeviceConfigSidePane::CDeviceConfigSidePane(QWidget* parent)
    : CContainerPane(IDD, parent), m_deviceList(this) {
    // The device configuration page's popup has no dual-stream item.
    m_deviceList.m_popupChoice = 1;
}

void CDeviceConfigSidePane::CreateChildDialogs() {
    m_deviceList.Create(this);
    m_deviceList.show();
}

void CDeviceConfigSidePane::ApplySkin() {
    LoadPaneSkin(QStringLiteral("side_pane"), QStringLiteral("ID_Layout_side_pane_border"));
}

void CDeviceConfigSidePane::RecalcLayout() {
    if (m_deviceList.IsWindowCreated())
        m_deviceList.setGeometry(GetInnerRect().ToQRect());
}

// The sheet's dialog object lives as long as this pane, but its window is only created in
// ShowSheetForClass and closed in CloseSheet.
CDeviceConfigMainPane::CDeviceConfigMainPane(CDeviceListPaneDlg* treeOwner, QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_treeOwner(treeOwner),
      m_ipcConfig(std::make_unique<CIPCConfigDlg>(treeOwner, this)) {
    g_deviceConfigMainPane = this;
}

CDeviceConfigMainPane::~CDeviceConfigMainPane() {
    // The list pane outlives this pane within the page; its trees must not report here any more.
    if (m_treeOwner != nullptr && m_treeOwner->m_notifyTarget == this)
        m_treeOwner->m_notifyTarget = nullptr;
    // The test protects a newer pane: if a second one was built before this one goes, the pointer
    // already names the second and must stay.
    if (g_deviceConfigMainPane == this)
        g_deviceConfigMainPane = nullptr;
}

BOOL CDeviceConfigMainPane::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    // The list pane's trees report to this pane from now on.
    if (m_treeOwner != nullptr)
        m_treeOwner->m_notifyTarget = this;
    return TRUE;
}

void CDeviceConfigMainPane::RecalcLayout() {
    if (m_shownSheet != nullptr && m_ipcConfig->IsWindowCreated()) {
        m_ipcConfig->setGeometry(GetInnerRect().ToQRect());
        m_ipcConfig->update();
    }
}

BOOL CDeviceConfigMainPane::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != CDeviceListPaneDlg::IDC_TREE_DEVICE &&
        header->idFrom != CDeviceListPaneDlg::IDC_TREE_REGION)
        return FALSE;
    *result = 0;
    if (header->code == TVN_SELCHANGED)
        FollowSelection();
    return TRUE;
}

void CDeviceConfigMainPane::FollowSelection() {
    if (m_active && m_treeTracking)
        ShowSheetForClass(GetSelectedConfigClass());
}

int CDeviceConfigMainPane::GetSelectedConfigClass() const {
    if (m_treeOwner == nullptr)
        return kClassNone;
    // The trees are of different classes, so both are cast to their common base to give the
    // conditional expression one type.
    const CPellTreeCtrl& tree = m_treeOwner->m_treeInUse
                                    ? static_cast<const CPellTreeCtrl&>(m_treeOwner->m_deviceTree)
                                    : static_cast<const CPellTreeCtrl&>(m_treeOwner->m_regionTree);
    const HTREEITEM item = tree.GetSelectedItem();
    if (item == 0)
        return kClassNone;
    const TreeItemInfo& info = *tree.GetItemInfo(item);
    const CDevice* device = nullptr;
    // The channel bit is tested first, so an item that carries both bits is resolved through its
    // channel to the owning device.
    if (info.kind & TreeItemInfo::kChannel) {
        const CChannel* channel = GetTreeItemChannel(info);
        device = channel != nullptr ? channel->GetDevice() : nullptr;
    } else if (info.kind & TreeItemInfo::kDevice) {
        device = static_cast<const CDevice*>(info.object);
    }
    return device != nullptr ? device->GetInfo().modelWord : kClassNone;
}

void CDeviceConfigMainPane::ShowSheetForClass(int configClass) {
    if (configClass == kClassNone) {
        HideSheet();
        return;
    }
    // The class stays recorded while the sheet is only hidden. With class 2 open, a 0 hides the
    // window, the next 2 shows it again and reloads the page, and a 5 closes it and sets the
    // record back to 0.
    if (configClass == m_shownClass) {
        if (m_shownSheet != nullptr) {
            if (m_ipcConfig->isHidden())
                m_ipcConfig->show();
            m_shownSheet->ReloadActivePage();
        }
        return;
    }
    if (configClass != kClassIpCamera) {
        // Nothing is shown for a device without a sheet.
        CloseSheet();
        return;
    }
    // No other sheet can be in use here: only the IP camera class has one, and any other class
    // closed it.
    m_ipcConfig->Create(this);
    m_shownSheet = &m_ipcConfig->GetSheet();
    m_shownClass = kClassIpCamera;
    // m_shownSheet has to be set before this call, since RecalcLayout does nothing while it is
    // null. Placing the window before show() lets it appear at its final size.
    RecalcLayout();
    m_ipcConfig->show();
    m_shownSheet->ReloadActivePage();
}

void CDeviceConfigMainPane::HideSheet() {
    if (m_shownSheet != nullptr && m_ipcConfig->isVisible())
        m_ipcConfig->hide();
}

void CDeviceConfigMainPane::CloseSheet() {
    if (m_shownSheet != nullptr)
        m_ipcConfig->Close();
    m_shownSheet = nullptr;
    m_shownClass = kClassNone;
}

// The main pane gets the address of the side pane's list, so m_sidePane must stay declared before
// m_mainPane. Members are destroyed in reverse order, which lets the main pane's destructor still
// reach the list.
CDeviceConfigDlg::CDeviceConfigDlg(QWidget* parent)
    : CContainerPane(IDD, parent), m_sidePane(this), m_mainPane(&m_sidePane.m_deviceList, this) {
    CDialogPage::m_templateId = IDD;
    m_pWindow = this;
}

CDeviceConfigDlg::~CDeviceConfigDlg() = default;

void CDeviceConfigDlg::CreateChildDialogs() {
    m_sidePane.Create(this);
    m_mainPane.Create(this);
    m_sidePane.show();
    m_mainPane.show();
}

void CDeviceConfigDlg::ApplySkin() {
    m_sidePaneWidth = DeviceConfigSidePaneWidth();
}

void CDeviceConfigDlg::RecalcLayout() {
    if (!m_sidePane.IsWindowCreated() || !m_mainPane.IsWindowCreated())
        return;
    const CRect inner = GetInnerRect();
    m_sidePane.setGeometry(inner.left, inner.top, m_sidePaneWidth, inner.Height());
    // The side pane keeps its width and this pane takes the rest: with 800 inside and a side width
    // of 220 it gets 580, and with 200 inside the difference of -20 becomes 0.
    m_mainPane.setGeometry(inner.left + m_sidePaneWidth, inner.top,
                           std::max(0, inner.Width() - m_sidePaneWidth), inner.Height());
    m_sidePane.update();
    m_mainPane.update();
}

void CDeviceConfigDlg::OnShow() {
    m_mainPane.m_active = 1;
    m_mainPane.ShowSheetForClass(m_mainPane.GetSelectedConfigClass());
}

void CDeviceConfigDlg::OnHide() {
    // Cleared before the sheet is closed, so a selection change that arrives during the close
    // cannot open it again.
    m_mainPane.m_active = 0;
    m_mainPane.CloseSheet();
}
