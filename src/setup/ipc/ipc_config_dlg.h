#pragma once
// The IP camera configuration sheet: a skinned tab strip over one pane that holds the camera's
// configuration pages; the page of the selected tab is shown and loaded for the device or channel
// selected in the device list pane's tree.

#include "params/param_config_page.h"
#include "params/param_config_sheet.h"
#include "ui/container_pane.h"

#include <functional>
#include <memory>
#include <vector>

class CBitmapTabCtrl;
class CDeviceListPaneDlg;
class CParamConfigBaseDlg;

// One page of the sheet, in tab order.
struct IpcConfigPageRow {
    const char* tabKey;
    std::function<std::unique_ptr<CParamConfigBaseDlg>(QWidget* parent)> make;
};
// The pages the sheet shows, in tab order.
const std::vector<IpcConfigPageRow>& IpcConfigPages();

// Holds the page windows; each page fills the pane less its margins, shown or not.
class CIPCConfigTabPane : public CContainerPane {
public:
    enum { IDD = 245 };
    explicit CIPCConfigTabPane(QWidget* parent = nullptr);
    ~CIPCConfigTabPane() override;

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    void OnDestroy() override;

    // The pages in tab order (empty while the window does not exist).
    const std::vector<std::unique_ptr<CParamConfigBaseDlg>>& GetPages() const { return m_pages; }

private:
    std::vector<std::unique_ptr<CParamConfigBaseDlg>> m_pages;
};

class CIPCConfigDlg : public CBaseDialog {
public:
    enum { IDD = 316, IDC_TAB = 2006 };

    explicit CIPCConfigDlg(CDeviceListPaneDlg* treeOwner, QWidget* parent = nullptr);
    ~CIPCConfigDlg() override;

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;
    void OnTabSelChange();

    // Reloads the shown page for the tree's selection (after the selection moved).
    void ReloadActivePage() { m_sheet.ReloadActivePage(); }
    // Resets the pages and destroys the window; it can be created again.
    void Close();

    CParamConfigSheet& GetSheet() { return m_sheet; }
    CBitmapTabCtrl* GetTabCtrl() const { return m_tabs.get(); }
    CIPCConfigTabPane* GetTabPane() const { return m_tabPane.get(); }
    int GetRememberedTab() const { return m_rememberedTab; }

private:
    CParamConfigSheet m_sheet;
    int m_rememberedTab = 0;
    // Made with the window and gone with it, so the window can be created again.
    std::unique_ptr<CBitmapTabCtrl> m_tabs;
    std::unique_ptr<CIPCConfigTabPane> m_tabPane;
};

// The load indication of the sheet's pages: the Refresh button reads "loading" while a load runs.
// Returns 0: no progress tip box.
int ParamPageLoadBegin(QWidget* page);
void ParamPageLoadEnd(QWidget* page);

// A page of the sheet with the shared Refresh button (2284) and the load indication on it.
class CIpcSheetPage : public CParamConfigBaseDlg {
public:
    enum { IDC_BTN_REFRESH = 2284 };
    using CParamConfigBaseDlg::CParamConfigBaseDlg;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnLoadBegin() override { return ParamPageLoadBegin(this); }
    void OnLoadEnd() override { ParamPageLoadEnd(this); }
};
