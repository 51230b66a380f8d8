#pragma once

#include "params/binder_container.h"
#include "params/param_dir_binder.h"
#include "ui/base_dialog.h"

#include <QtWidgets/QWidget>

#include <map>
#include <utility>

class CParamDirSheet;
class QTabBar;

// One tab page of a directory sheet: shows the sub-directory (sheet kind, page index). Its own binder
// is linked into the binder tree only while the page is visible, so loads, stores and saves from the
// owning page reach only the shown tab's controls.
class CParamDirPage : public CBaseDialog, public CBinderContainer {
public:
    explicit CParamDirPage(UINT templateId, QWidget* parent = nullptr);
    ~CParamDirPage() override;

    // Creates the page as a child of the sheet, below the sheet's binder; the page index is set first.
    BOOL CreateInSheet(CParamDirSheet* sheet);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

    void ShowPage();
    void HidePage();
    void RebindIfMoved();

    void SetPageIndex(int index) { m_pageIndex = index; }
    int GetPageIndex() const { return m_pageIndex; }
    bool IsVisiblePage() const { return m_visible; }
    CParamDirBinder* GetOwnBinder() { return &m_ownBinder; }
    CParamDirSheet* GetSheet() const { return m_sheet; }

private:
    CParamDirSheet* m_sheet = nullptr;
    CParamDirBinder m_ownBinder;
    int m_pageIndex = 0;
    bool m_visible = false;
};

// A tab control whose tabs are the available sub-directories of one kind, one page per tab.
class CParamDirSheet : public QWidget {
public:
    explicit CParamDirSheet(QWidget* parent = nullptr);
    ~CParamDirSheet() override;

    // Makes the sheet binder a child of parent for the tabs' directory kind.
    void InitBinder(CParamDirBinder* parent, int kind);
    CParamDirBinder* GetBinder() { return &m_binder; }
    void AddPage(CParamDirPage* page);

    // Refills the tabs from the binder's available sub-directories and shows the current one.
    void Refill();
    void AddTab(int position, int kind, int index, const QString& name);
    void OnSelChange();
    void SelectTab(int tab);
    void LayoutPages();
    void OnDestroy();

    QTabBar* GetTabBar() const { return m_tabs; }
    CParamDirPage* GetActivePage() const { return m_activePage; }
    CParamDirPage* FindPage(int kind, int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* m_tabs;
    std::map<std::pair<int, int>, CParamDirPage*> m_pages;
    CParamDirBinder m_binder;
    CParamDirPage* m_activePage = nullptr;
    // Tab changes made by the program are not the user's selection.
    bool m_filling = false;
};
