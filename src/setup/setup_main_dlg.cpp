/*
 * Joins a tool bar, a page switcher and three pages in one pane. The list from Pages drives
 * creation, registration, the choice of the opening page and the layout. The page windows are
 * created hidden, then entered in the switcher, and only after that are the buttons shown and a
 * page selected.
 */
#include "setup/setup_main_dlg.h"

#include "app/user_manager.h"

// The tool bar keeps the switcher's address, so m_pageSwitcher is declared before it and outlives
// it.
CSetupMainDlg::CSetupMainDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_toolBar(&m_pageSwitcher, this),
      m_deviceConfigDlg(this), m_preferenceDlg(this), m_deviceManagementDlg(this) {
    // The frame is drawn; the pages cover the centre.
    m_frameOnly = 1;
}

// Each page appears twice because the window and page pointers address different base classes of
// one object. The order also ranks the pages for InitialPageFor.
std::vector<CSetupMainDlg::Page> CSetupMainDlg::Pages() {
    return {
        {CSetupAuxToolBarDlg::IDC_BTN_DEVICE_CONFIG, SYS_PERMIT_DEVICE_CONFIG, &m_deviceConfigDlg,
         &m_deviceConfigDlg},
        {CSetupAuxToolBarDlg::IDC_BTN_LOCAL_CONFIG, SYS_PERMIT_LOCAL_CONFIG, &m_preferenceDlg,
         &m_preferenceDlg},
        {CSetupAuxToolBarDlg::IDC_BTN_DEVICE_MANAGE, SYS_PERMIT_DEVICE_MANAGE, &m_deviceManagementDlg,
         &m_deviceManagementDlg},
    };
}

void CSetupMainDlg::CreateChildDialogs() {
    m_toolBar.Create(this);
    m_toolBar.show();
    // The pages start hidden; the switcher shows the current one.
    for (const Page& page : Pages()) {
        page.window->Create(this);
        page.window->hide();
    }
}

BOOL CSetupMainDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    for (const Page& page : Pages()) {
        CDialogPageSwitcher::Entry& entry = m_pageSwitcher.m_pages[page.id];
        entry.radio = m_toolBar.GetPageButton(page.id);
        entry.page = page.page;
        page.page->m_pWindow = page.window;
        m_pageSwitcher.m_order.push_back(page.id);
    }
    // Must follow the loop, as it hides every button whose page is not yet registered.
    m_toolBar.ShowPageButtons();
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    // Without a current user the permits are 0, which satisfies no nonzero mask, so the id passed
    // is 0.
    m_pageSwitcher.SelectPage(InitialPageFor(user != nullptr ? user->m_sysPermit : 0));
    RecalcLayout();
    return TRUE;
}

int CSetupMainDlg::InitialPageFor(int sysPermit) {
    // Opening on a page the user may not use would let it act there without the permit.
    for (const Page& page : Pages())
        if ((sysPermit & page.permitMask) == page.permitMask)
            return page.id;
    return 0;
}

void CSetupMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
    RecalcLayout();
}

void CSetupMainDlg::RecalcLayout() {
    if (!m_toolBar.IsWindowCreated())
        return;
    const CRect inner = GetInnerRect();
    const int barHeight = m_toolBar.GetBarHeight();
    m_toolBar.setGeometry(inner.left, inner.top, inner.Width(), barHeight);
    // An inner height of 600 and a bar of 40 leave 560; a pane lower than its bar gives 0, not a
    // negative height. Hidden pages are sized too.
    const QRect rest(inner.left, inner.top + barHeight, inner.Width(),
                     std::max(0, inner.Height() - barHeight));
    for (const Page& page : Pages())
        page.window->setGeometry(rest);
}
