/*
 * Turns the tree selection into a device, a channel number and a channel flag, and hands them to
 * the page being shown. Both ways of loading a page go through GetSelection, which also updates
 * the stored flag, so the flag is read only after that call. Pages are plain pointers and are not
 * deleted here.
 */
#include "params/param_config_sheet.h"

#include "device_tree/device_list_pane_dlg.h"
#include "media/devices/channel.h"
#include "params/param_config_page.h"
#include "ui/base_dialog.h"

void CParamConfigSheet::Clear() {
    m_treeOwner = nullptr;
    m_pages.clear();
    m_hostWindow = nullptr;
    m_channelFlag = 0;
    m_activePage = nullptr;
}

CDevice* CParamConfigSheet::GetSelection(int* channel) {
    *channel = 0;
    if (!m_treeOwner)
        return nullptr;
    const CPellTreeCtrl& tree = m_treeOwner->m_treeInUse
                                    ? static_cast<const CPellTreeCtrl&>(m_treeOwner->m_deviceTree)
                                    : static_cast<const CPellTreeCtrl&>(m_treeOwner->m_regionTree);
    const TreeItemInfo& info = *tree.GetItemInfo(tree.GetSelectedItem());
    // The channel bit is tested first, so an item carrying both bits counts as a channel.
    if (info.kind & TreeItemInfo::kChannel) {
        if (CChannel* item = GetTreeItemChannel(info)) {
            *channel = item->GetChannelNo();
            m_channelFlag = 1;
            return item->GetDevice();
        }
    } else if (info.kind & TreeItemInfo::kDevice) {
        m_channelFlag = 0;
        return static_cast<CDevice*>(info.object);
    }
    *channel = -1;
    return nullptr;
}

void CParamConfigSheet::SetActivePage(int index, bool load) {
    CParamConfigPage* page = index >= 0 && index < static_cast<int>(m_pages.size())
                                 ? m_pages[static_cast<size_t>(index)]
                                 : nullptr;
    // Choosing the active page again does nothing, even with load set. An index out of range
    // stands for no page: the old one is still hidden and reset.
    if (page == m_activePage)
        return;
    if (page)
        page->Show();
    if (m_activePage) {
        m_activePage->Hide();
        m_activePage->Reset();
    }
    m_activePage = page;
    if (page && load) {
        int channel = 0;
        CDevice* device = GetSelection(&channel);
        page->LoadFor(device, channel, m_channelFlag);
    }
}

void CParamConfigSheet::ReloadActivePage() {
    if (!m_activePage)
        return;
    int channel = 0;
    CDevice* device = GetSelection(&channel);
    m_activePage->LoadFor(device, channel, m_channelFlag);
}

void CParamConfigSheet::Close() {
    // Pages are reset before the host window is destroyed, because they may go with it.
    for (CParamConfigPage* page : m_pages)
        page->Reset();
    if (m_hostWindow)
        m_hostWindow->DestroyWindow();
    m_activePage = nullptr;
    m_pages.clear();
}
