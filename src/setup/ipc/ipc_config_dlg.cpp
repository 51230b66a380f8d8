/*
 * Runs a tabbed sheet whose tabs and pages both come from the table in IpcConfigPages, so one
 * index names a tab, its page and the remembered selection. Creating the window makes the strip
 * and the pane, the pane makes the pages hidden, and OnInitDialog then fills the strip and hands
 * the page pointers to m_sheet. A tab change arrives in OnNotify and activates the page of the
 * same index. The pane owns the pages and m_sheet just refers to them, so OnDestroy has the sheet
 * forget them before the pane goes.
 */
#include "setup/ipc/ipc_config_dlg.h"

#include "params/param_config_page.h"
#include "setup/ipc/ipc_alarm_para_dlg.h"
#include "setup/ipc/ipc_basic_para_dlg.h"
#include "setup/ipc/ipc_log_dlg.h"
#include "setup/ipc/ipc_network_para_dlg.h"
#include "setup/ipc/ipc_other_func_dlg.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "setup/ipc/ipc_user_manage_dlg.h"
#include "setup/ipc/snap_config_dlg.h"
#include "setup/setup_tab_skin.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/controls/bitmap_tab_ctrl.h"
#include "ui/dialog_item.h"

namespace {

// Must equal CIpcSheetPage::IDC_BTN_REFRESH; the load functions below take a plain QWidget and
// look the button up by this id.
constexpr int kIpcRefreshButton = 2284;

// Gives the page constructors one common signature for the table. A page class needs a constructor
// that takes the parent widget; the caller owns the result.
template <typename Page> std::unique_ptr<CParamConfigBaseDlg> MakeIpcPage(QWidget* parent) {
    return std::make_unique<Page>(parent);
}

} // namespace

// Built on the first call and kept, so the reference stays valid. Moving a row moves the tab and
// its page together.
const std::vector<IpcConfigPageRow>& IpcConfigPages() {
    static const std::vector<IpcConfigPageRow> pages = {
        {"ID_string_basic_para", &MakeIpcPage<CIPCBasicParaDlg>},
        {"ID_string_network_para", &MakeIpcPage<CIPCNetworkParaDlg>},
        {"ID_string_record_para", &MakeIpcPage<CIPCRecordParaDlg>},
        {"ID_string_alarmpara", &MakeIpcPage<CIPCAlarmParaDlg>},
        {"ID_string_log_manage", &MakeIpcPage<CIPCLogDlg>},
        {"ID_string_snap_para", &MakeIpcPage<CSnapConfigDlg>},
        {"ID_string_dev_user_manage", &MakeIpcPage<CIPCUserManageDlg>},
        {"ID_string_other", &MakeIpcPage<CIPCOtherFuncDlg>},
    };
    return pages;
}

int ParamPageLoadBegin(QWidget* page) {
    SetDlgItemText(page, kIpcRefreshButton, AppText("ID_string_on_load_param"));
    return 0;
}

// Undoes the text set by ParamPageLoadBegin. A page that overrides OnLoadEnd has to call the base
// version, or its button keeps the loading text.
void ParamPageLoadEnd(QWidget* page) {
    SetDlgItemText(page, kIpcRefreshButton, AppText("ID_string_refresh"));
}

// A page that overrides this must call it, since the routing is what brings a click on Refresh to
// OnCommand.
BOOL CIpcSheetPage::OnInitDialog() {
    CParamConfigBaseDlg::OnInitDialog();
    RouteControlNotifications(GetDlgItem(this, IDC_BTN_REFRESH));
    return TRUE;
}

BOOL CIpcSheetPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BTN_REFRESH) {
        CIPCOtherFuncDlg::OnRefresh(this);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

CIPCConfigTabPane::CIPCConfigTabPane(QWidget* parent) : CContainerPane(IDD, parent) {}

// Releases the pages while the pane is still a complete object. If the window was destroyed
// before, the list is already empty and the loop does nothing.
CIPCConfigTabPane::~CIPCConfigTabPane() {
    CIPCConfigTabPane::OnDestroy();
}

// The order of m_pages is the order of the table, which the sheet relies on. The pages live on the
// heap, so pointers to them stay valid while the vector grows.
void CIPCConfigTabPane::CreateChildDialogs() {
    for (const IpcConfigPageRow& row : IpcConfigPages()) {
        std::unique_ptr<CParamConfigBaseDlg> page = row.make(this);
        page->Create(this);
        // The page templates are not visible: every page starts hidden.
        page->hide();
        m_pages.push_back(std::move(page));
    }
}

void CIPCConfigTabPane::ApplySkin() {
    LoadPaneSkin(QStringLiteral("Setup_tab_pane"), QStringLiteral("ID_Layout_setup_tab_pane_border"));
    RecalcLayout();
}

// Hidden pages are sized as well, so a page already fits when its tab is chosen.
void CIPCConfigTabPane::RecalcLayout() {
    const CRect inner = GetInnerRect();
    for (const auto& page : m_pages) {
        page->setGeometry(inner.left, inner.top, inner.Width(), inner.Height());
        page->update();
    }
}

// The page windows are destroyed before the objects are freed, and both happen before the base
// class takes down the pane.
void CIPCConfigTabPane::OnDestroy() {
    for (const auto& page : m_pages)
        page->DestroyWindow();
    m_pages.clear();
    CContainerPane::OnDestroy();
}

CIPCConfigDlg::CIPCConfigDlg(CDeviceListPaneDlg* treeOwner, QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE) {
    m_sheet.Clear();
    m_sheet.SetTreeOwner(treeOwner);
    m_sheet.SetHostWindow(this);
}

// Done here and not left to the base destructor, because virtual calls reach this class's
// OnDestroy only while this destructor runs.
CIPCConfigDlg::~CIPCConfigDlg() {
    DestroyWindow();
}

// The height of 10 is provisional; RecalcLayout sets the real one. The pane has to be created here
// because OnInitDialog reads its pages.
void CIPCConfigDlg::CreateChildDialogs() {
    m_tabs = std::make_unique<CBitmapTabCtrl>(this, IDC_TAB);
    const CRect client = GetClientRect();
    m_tabs->setGeometry(client.left + m_margins.left, client.top + m_margins.top,
                        client.Width() - m_margins.left - m_margins.right, 10);
    m_tabs->show();
    m_tabPane = std::make_unique<CIPCConfigTabPane>(this);
    m_tabPane->Create(this);
    m_tabPane->show();
}

// Tabs and pages are added in the same order. m_rememberedTab outlives the window: if the tab with
// index 3 was chosen last, a window created again opens on index 3.
BOOL CIPCConfigDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    const std::vector<IpcConfigPageRow>& rows = IpcConfigPages();
    for (size_t i = 0; i < rows.size(); ++i)
        m_tabs->InsertItem(static_cast<int>(i), AppText(rows[i].tabKey));
    m_tabs->SetCurSel(m_rememberedTab);
    for (const auto& page : m_tabPane->GetPages())
        m_sheet.AddPage(page.get());
    m_sheet.SetActivePage(m_rememberedTab, false);
    RecalcLayout();
    return TRUE;
}

void CIPCConfigDlg::ApplySkin() {
    if (!m_tabs)
        return;
    m_tabs->LoadSkin(kSetupTabSkinKeys, m_dialogFont);
    RecalcLayout();
}

void CIPCConfigDlg::ApplyTexts() {
    // No strip without the window; its tabs exist once OnInitDialog has inserted them.
    if (!m_tabs)
        return;
    const std::vector<IpcConfigPageRow>& rows = IpcConfigPages();
    for (int i = 0; i < m_tabs->GetItemCount() && i < static_cast<int>(rows.size()); ++i)
        m_tabs->SetItemText(i, AppText(rows[static_cast<size_t>(i)].tabKey));
    RecalcLayout();
}

// Does nothing until both parts exist. The strip is laid out before its height is read, and it
// gets at least 10 pixels. With an inner height of 600 and a strip of 28 the pane gets 572; with
// an inner height of 20 the difference is -8 and the pane gets 0.
void CIPCConfigDlg::RecalcLayout() {
    if (!m_tabs || !m_tabPane)
        return;
    const CRect inner = GetInnerRect();
    m_tabs->LayoutItems();
    const int stripHeight = std::max(m_tabs->m_stripHeight, 10);
    m_tabs->setGeometry(inner.left, inner.top, inner.Width(), stripHeight);
    m_tabPane->setGeometry(inner.left, inner.top + stripHeight, inner.Width(),
                           std::max(0, inner.Height() - stripHeight));
    m_tabs->update();
    m_tabPane->update();
}

BOOL CIPCConfigDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The id, the window handle and the code must all match; other notifications go to the base
    // class.
    if (m_tabs && header->idFrom == UINT_PTR(IDC_TAB) && header->hwndFrom == m_tabs->GetSafeHwnd() &&
        header->code == TCN_SELCHANGE) {
        OnTabSelChange();
        *result = 0;
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

void CIPCConfigDlg::OnTabSelChange() {
    // Stored before the page is activated, so that GetRememberedTab already gives the new index
    // during the load.
    m_rememberedTab = m_tabs->GetCurSel();
    m_sheet.SetActivePage(m_rememberedTab, true);
}

void CIPCConfigDlg::Close() {
    m_sheet.Close();
}

void CIPCConfigDlg::OnDestroy() {
    // The pages go with the window; the sheet must not keep them.
    m_sheet.ForgetPages();
    // The pane's window is destroyed before the object is freed. Afterwards both pointers are
    // null, which makes ApplySkin, ApplyTexts and RecalcLayout return early until the window is
    // created again.
    if (m_tabPane)
        m_tabPane->DestroyWindow();
    m_tabPane.reset();
    m_tabs.reset();
    CBaseDialog::OnDestroy();
}
