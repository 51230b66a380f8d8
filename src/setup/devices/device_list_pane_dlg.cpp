/*
 * Runs a list pane that shows the device tree under a title with the device count. Notifications
 * of its trees come to OnNotify, which first notes the item under a right click and then passes
 * the message to the host, so the host can already ask for that item while handling it.
 */
#include "setup/devices/device_list_pane_dlg.h"

#include "media/devices/device_manager.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtGui/QCursor>

CDeviceListPaneDlg::CDeviceListPaneDlg(QWidget* parent)
    : CFoldingPaneDlg(IDD, parent), m_regionTree(this, IDC_TREE_REGION), m_deviceTree(this, IDC_TREE_DEVICE) {
    // The region tree exists for the hosts but the pane never shows it.
    m_regionTree.hide();
}

BOOL CDeviceListPaneDlg::OnInitDialog() {
    CFoldingPaneDlg::OnInitDialog();
    m_deviceTree.Rebuild();
    return TRUE;
}

void CDeviceListPaneDlg::ApplyTexts() {
    UpdateTitle(TRUE);
}

void CDeviceListPaneDlg::UpdateTitle(BOOL redraw) {
    QString title = CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_String_device_list"));
    const size_t count = CDeviceManager::GetInstance().GetDeviceCount();
    // With 3 devices the title ends in "(3)"; with none it has no number.
    if (count > 0)
        title += QStringLiteral("(%1)").arg(count);
    m_title = title;
    if (redraw)
        update();
}

void CDeviceListPaneDlg::DrawBackground(QPainter* dc, const CRect& client) {
    // The count is read again at each paint, so the title follows added and deleted devices. The
    // argument is FALSE because update() from within painting would request one repaint after
    // another.
    UpdateTitle(FALSE);
    CFoldingPaneDlg::DrawBackground(dc, client);
}

void CDeviceListPaneDlg::RecalcLayout() {
    CFoldingPaneDlg::RecalcLayout();
    m_deviceTree.setGeometry(GetInnerRect().ToQRect());
    m_regionTree.setGeometry(GetInnerRect().ToQRect());
}

BOOL CDeviceListPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != IDC_TREE_DEVICE && header->idFrom != IDC_TREE_REGION)
        return CFoldingPaneDlg::OnNotify(wParam, lParam, result);
    if (header->idFrom == IDC_TREE_DEVICE && header->code == NM_RCLICK) {
        UINT flags = 0;
        const HTREEITEM item =
            m_deviceTree.HitTest(m_deviceTree.viewport()->mapFromGlobal(QCursor::pos()), &flags);
        const TreeItemInfo* info =
            item != 0 && (flags & TVHT_ONITEM) ? m_deviceTree.GetItemInfo(item) : nullptr;
        // A right click beside the items stores the empty record, so an earlier item is not taken
        // for the current one.
        m_contextItem = info != nullptr ? *info : TreeItemInfo{};
    }
    // The message goes on unchanged, and the host's answer becomes the result.
    QWidget* target = m_notifyTarget != nullptr ? m_notifyTarget : parentWidget();
    *result = SendMessage(GetWidgetHwnd(target), WM_NOTIFY, wParam, lParam);
    return TRUE;
}
