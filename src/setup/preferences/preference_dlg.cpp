/*
 * Builds a tab strip over three pages and shows one of them at a time. The table from Pages()
 * drives creation, captions, registration and layout, so tab index, table index and switcher order
 * agree. CreateChildDialogs creates the page windows hidden, OnInitDialog then registers them, and
 * from there a selection notice from the strip is turned into a page id for the switcher.
 */
#include "setup/preferences/preference_dlg.h"

#include "setup/setup_tab_skin.h"
#include "ui/appearance_manager.h"

CPreferenceDlg::CPreferenceDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_tab(this, IDC_TAB), m_localConfigDlg(this),
      m_logDlg(this) {
    CDialogPage::m_templateId = IDD;
}

// Each page is listed twice, as a window for geometry and as a page for switching, because these
// are two different bases of the same object.
std::vector<CPreferenceDlg::Page> CPreferenceDlg::Pages() {
    return {
        {PAGE_LOCAL_CONFIG, "ID_string_tooltip_local_config", &m_localConfigDlg, &m_localConfigDlg},
        {PAGE_USER_MANAGE, "ID_string_tooltip_user_manage", &m_userManagementDlg, &m_userManagementDlg},
        {PAGE_LOG, "ID_string_tooltip_log_query", &m_logDlg, &m_logDlg},
    };
}

void CPreferenceDlg::CreateChildDialogs() {
    const CRect inner = GetInnerRect();
    // The height of 10 is provisional; RecalcLayout replaces it with the strip's own height.
    m_tab.setGeometry(inner.left, inner.top, inner.Width(), 10);
    m_tab.show();
    for (const Page& page : Pages()) {
        page.window->Create(this);
        page.window->hide();
    }
    // Active from here on: the tab strip alone decides which page shows.
    m_pageSwitcher.Activate();
}

BOOL CPreferenceDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    // The tab and the order entry are appended in the same pass; OnNotify relies on this to use
    // the tab index in m_order.
    for (const Page& page : Pages()) {
        m_tab.InsertItem(m_tab.GetItemCount(), AppText(page.captionKey));
        m_pageSwitcher.m_pages[page.id].page = page.page;
        page.page->m_pWindow = page.window;
        m_pageSwitcher.m_order.push_back(page.id);
    }
    m_tab.SetCurSel(0);
    m_pageSwitcher.SelectPage(PAGE_LOCAL_CONFIG);
    RecalcLayout();
    return TRUE;
}

void CPreferenceDlg::ApplySkin() {
    m_tab.LoadSkin(kSetupTabSkinKeys, m_dialogFont);
    RecalcLayout();
}

void CPreferenceDlg::ApplyTexts() {
    // The captions follow the language; the tabs exist once the page is initialised.
    const std::vector<Page> pages = Pages();
    for (int i = 0; i < m_tab.GetItemCount() && i < static_cast<int>(pages.size()); ++i)
        m_tab.SetItemText(i, AppText(pages[static_cast<size_t>(i)].captionKey));
    RecalcLayout();
}

void CPreferenceDlg::RecalcLayout() {
    const CRect inner = GetInnerRect();
    const int tabHeight = m_tab.m_stripHeight;
    m_tab.setGeometry(inner.left, inner.top, inner.Width(), tabHeight);
    // With an inner height of 600 and a strip of 30, the pages get 570; a pane lower than the
    // strip gives 0, not a negative height.
    const QRect rest(inner.left, inner.top + tabHeight, inner.Width(),
                     std::max(0, inner.Height() - tabHeight));
    for (const Page& page : Pages())
        page.window->setGeometry(rest);
}

BOOL CPreferenceDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->idFrom != IDC_TAB || header->code != TCN_SELCHANGE)
        return CContainerPane::OnNotify(wParam, lParam, result);
    m_selectedTab = m_tab.GetCurSel();
    // Tab 2 gives PAGE_LOG; an index of -1 leaves the current page showing.
    if (m_selectedTab >= 0 && m_selectedTab < static_cast<int>(m_pageSwitcher.m_order.size()))
        m_pageSwitcher.SelectPage(m_pageSwitcher.m_order[static_cast<size_t>(m_selectedTab)]);
    *result = 0;
    return TRUE;
}
