/*
 * Stacks the device list over the record search pane and feeds the channel selected in the list to
 * the search. Tree notifications reach OnNotify, which reads the selection of the tree in use and
 * passes it to OnTreeSelection; that either selects a channel or clears it. Fold requests from the
 * two child panes are answered here as well, because folding one changes the space left for the
 * other.
 */
#include "views/playback_side_pane_dlg.h"

#include "app/utilities.h"
#include "media/playback/record_searcher.h"
#include "ui/appearance_manager.h"

CPlaybackSidePaneDlg::CPlaybackSidePaneDlg(QWidget* parent)
    : CSidePane(parent), m_deviceList(this), m_searchPane(this) {}

void CPlaybackSidePaneDlg::CreateChildDialogs() {
    CSidePane::CreateChildDialogs();
    m_deviceList.Create(this);
    m_deviceList.show();
    m_searchPane.Create(this);
    m_searchPane.show();
}

void CPlaybackSidePaneDlg::ApplySkin() {
    CSidePane::ApplySkin();
    m_paneWidth =
        CAppearanceManager::GetInstance().GetLayoutInt(QStringLiteral("ID_Layout_playback_side_pane_width"));
}

void CPlaybackSidePaneDlg::RecalcLayout() {
    CSidePane::RecalcLayout();
    // Layout can be asked for before CreateChildDialogs has created both panes.
    if (!m_deviceList.IsWindowCreated() || !m_searchPane.IsWindowCreated())
        return;
    const CRect inner = GetInnerRect();
    // The search pane takes its own height at the bottom and the list gets the rest. With an inner
    // height of 600 and a search height of 400 the list gets 200; a search pane taller than the
    // inner area leaves it 0, not a negative height.
    const int searchHeight = m_searchPane.GetPaneHeight();
    m_searchPane.setGeometry(inner.left, inner.bottom - searchHeight, inner.Width(), searchHeight);
    m_deviceList.setGeometry(inner.left, inner.top, inner.Width(),
                             std::max(inner.Height() - searchHeight, 0));
    update();
}

void CPlaybackSidePaneDlg::ClearSearchChannel() {
    CSearchRecordPaneClientDlg& client = m_searchPane.GetClient();
    const CRecordSearcher* searcher = client.GetSearcher();
    // A running search keeps its channel.
    if (searcher != nullptr && searcher->GetState() == CRecordSearcher::kStateRunning)
        return;
    client.SelectChannel(nullptr);
}

// Anything that yields no channel, be it no selection, another kind of item or a failed lookup,
// falls through to clearing.
void CPlaybackSidePaneDlg::OnTreeSelection(const TreeItemInfo* info) {
    // Channels (kind 2) and one-channel devices (kind 3) give the search its channel.
    if (info != nullptr && (info->kind == TreeItemInfo::kChannel || info->kind == TreeItemInfo::kIpCamera)) {
        if (CChannel* channel = GetTreeItemChannel(*info)) {
            m_searchPane.GetClient().SelectChannel(channel);
            return;
        }
    }
    ClearSearchChannel();
}

BOOL CPlaybackSidePaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The pane's own fold request is left to the base class. A request from an unknown id is
    // consumed without effect.
    if (header->code == NM_FOLD_REQUEST && header->idFrom != UINT_PTR(m_notifyId)) {
        CFoldingPaneDlg* pane = header->idFrom == CDeviceListPaneDlg::IDD
                                    ? static_cast<CFoldingPaneDlg*>(&m_deviceList)
                                : header->idFrom == CSearchRecordPaneDlg::IDD ? &m_searchPane
                                                                              : nullptr;
        if (pane != nullptr) {
            pane->SetFolded(!pane->m_folded);
            RecalcLayout();
        }
        *result = 0;
        return TRUE;
    }
    const bool fromTree = header->idFrom == CDeviceListPaneDlg::IDC_TREE_DEVICE ||
                          header->idFrom == CDeviceListPaneDlg::IDC_TREE_REGION;
    // The selection is read from the tree and not from the notification, so both kinds of
    // notification share one path.
    if ((fromTree && header->code == TVN_SELCHANGED) ||
        (header->idFrom == 0 && header->code == kReselectNotify)) {
        // The selection of the tree the device list shows now.
        CPellTreeCtrl& tree = m_deviceList.m_treeInUse
                                  ? static_cast<CPellTreeCtrl&>(m_deviceList.m_deviceTree)
                                  : static_cast<CPellTreeCtrl&>(m_deviceList.m_regionTree);
        const HTREEITEM item = tree.GetSelectedItem();
        OnTreeSelection(item != 0 ? tree.GetItemInfo(item) : nullptr);
        *result = 0;
        return TRUE;
    }
    // The deleted item may be the one the search refers to, so the channel is cleared without
    // checking which item it was.
    if (header->idFrom == CDeviceListPaneDlg::IDC_TREE_DEVICE && header->code == TVN_DELETEITEM) {
        ClearSearchChannel();
        *result = 0;
        return TRUE;
    }
    return CSidePane::OnNotify(wParam, lParam, result);
}
