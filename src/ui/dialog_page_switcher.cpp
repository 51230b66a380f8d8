#include "ui/dialog_page_switcher.h"

#include "ui/cmd_ui.h"

#include <QtWidgets/QWidget>

namespace {
void CheckRadio(QWidget* radio, int check) {
    if (radio == nullptr)
        return;
    CCmdUI state(0, radio);
    state.SetCheck(check);
}
} // namespace

CDialogPageSwitcher::Entry* CDialogPageSwitcher::FindPage(int id) {
    const auto it = m_pages.find(id);
    return it != m_pages.end() ? &it->second : nullptr;
}

void CDialogPageSwitcher::SelectPage(int id) {
    if (id == m_currentId)
        return;
    const int previous = m_currentId;
    m_currentId = id;
    if (!m_active)
        return;
    if (Entry* old = FindPage(previous)) {
        CheckRadio(old->radio, 0);
        if (old->page != nullptr && old->page->m_shown) {
            old->page->m_shown = FALSE;
            if (old->page->m_pWindow != nullptr)
                old->page->m_pWindow->hide();
            old->page->OnHide();
        }
    }
    if (Entry* entry = FindPage(id)) {
        CheckRadio(entry->radio, 1);
        if (entry->page != nullptr && !entry->page->m_shown) {
            entry->page->m_shown = TRUE;
            if (entry->page->m_pWindow != nullptr)
                entry->page->m_pWindow->show();
            entry->page->OnShow();
        }
    }
}
