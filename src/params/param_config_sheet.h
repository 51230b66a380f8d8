#pragma once

#include <vector>

class CDevice;
class CDeviceListPaneDlg;
class CParamConfigPage;
class CBaseDialog;

// Switches between the configuration pages of a device configuration and loads the visible one for
// the device or channel selected in the device list pane's tree. The pages belong to the sheet's owner.
class CParamConfigSheet {
public:
    virtual ~CParamConfigSheet() = default;

    // Clears the sheet in place: no tree owner, no pages, no host window.
    void Clear();

    // The device of the tree's selected item and its channel: a channel item gives its own channel
    // and sets the channel flag, a device item channel 0 and clears it; anything else no device and
    // channel -1. Without a tree owner: no device and channel 0.
    CDevice* GetSelection(int* channel);
    // Shows the page at index; the old active page is hidden and reset. With load the new page is
    // loaded for the current selection.
    void SetActivePage(int index, bool load);
    void ReloadActivePage();
    // Resets every page, destroys the host window and forgets the pages.
    void Close();
    // The host window's pages went with it.
    void ForgetPages() {
        m_activePage = nullptr;
        m_pages.clear();
    }

    void SetTreeOwner(CDeviceListPaneDlg* owner) { m_treeOwner = owner; }
    CDeviceListPaneDlg* GetTreeOwner() const { return m_treeOwner; }
    void SetHostWindow(CBaseDialog* host) { m_hostWindow = host; }
    CBaseDialog* GetHostWindow() const { return m_hostWindow; }
    void AddPage(CParamConfigPage* page) { m_pages.push_back(page); }
    const std::vector<CParamConfigPage*>& GetPages() const { return m_pages; }
    CParamConfigPage* GetActivePage() const { return m_activePage; }
    int GetChannelFlag() const { return m_channelFlag; }

private:
    CDeviceListPaneDlg* m_treeOwner = nullptr;
    std::vector<CParamConfigPage*> m_pages;
    CBaseDialog* m_hostWindow = nullptr;
    int m_channelFlag = 0;
    CParamConfigPage* m_activePage = nullptr;
};
