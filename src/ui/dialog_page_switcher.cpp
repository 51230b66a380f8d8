/*
 * Keeps one page of a set visible together with its checked radio button. SelectPage records the
 * new id and, while the switcher is active, hides the previous page before showing the new one.
 * Activate and Deactivate apply the same show and hide steps to the current id. An id with no
 * entry, or an entry lacking a radio or page, is passed over.
 */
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

void CDialogPageSwitcher::ShowEntry(Entry* entry) {
    if (entry == nullptr)
        return;
    CheckRadio(entry->radio, 1);
    // m_shown changes before the handler runs and blocks repeats, so a second Activate does not
    // call OnShow again.
    if (entry->page != nullptr && !entry->page->m_shown) {
        entry->page->m_shown = TRUE;
        if (entry->page->m_pWindow != nullptr)
            entry->page->m_pWindow->show();
        entry->page->OnShow();
    }
}

void CDialogPageSwitcher::HideEntry(Entry* entry) {
    if (entry == nullptr)
        return;
    CheckRadio(entry->radio, 0);
    if (entry->page != nullptr && entry->page->m_shown) {
        entry->page->m_shown = FALSE;
        if (entry->page->m_pWindow != nullptr)
            entry->page->m_pWindow->hide();
        entry->page->OnHide();
    }
}

void CDialogPageSwitcher::SelectPage(int id) {
    if (id == m_currentId)
        return;
    const int previous = m_currentId;
    // Recorded before the inactive return, so a later Activate shows the page chosen meanwhile.
    m_currentId = id;
    if (!m_active)
        return;
    HideEntry(FindPage(previous));
    ShowEntry(FindPage(id));
}

void CDialogPageSwitcher::Activate() {
    m_active = TRUE;
    ShowEntry(FindPage(m_currentId));
}

void CDialogPageSwitcher::Deactivate() {
    m_active = FALSE;
    HideEntry(FindPage(m_currentId));
}
