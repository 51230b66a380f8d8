#pragma once
// One of several page dialogs shown at a time, each with an optional radio button.

#include "platform/win/types.h"

#include <map>
#include <vector>

class QWidget;

class CDialogPage {
public:
    virtual ~CDialogPage() = default;
    virtual void OnShow() {}
    virtual void OnHide() {}

    int m_templateId = 0;
    QWidget* m_pWindow = nullptr; // the page's window, when it has one
    BOOL m_shown = FALSE;
};

class CDialogPageSwitcher {
public:
    struct Entry {
        QWidget* radio = nullptr;
        CDialogPage* page = nullptr;
    };

    // Before the switcher is active only the id is recorded.
    void SelectPage(int id);
    Entry* FindPage(int id);
    // Activating checks, shows and tells the current page; deactivating unchecks, hides and tells
    // it. The owner's window switches do this, so pages learn when they become visible.
    void Activate();
    void Deactivate();

    BOOL m_active = FALSE;
    std::map<int, Entry> m_pages;
    std::vector<int> m_order;
    int m_currentId = 0;

private:
    static void ShowEntry(Entry* entry);
    static void HideEntry(Entry* entry);
};
