/*
 * Shows the sub-directories of one kind as tabs with dialog pages behind them. A page has two
 * binders: a pass-through root placed under the sheet's binder, and below it its own binder,
 * linked by ShowPage and unlinked by HidePage. Rebinding the sheet's binder calls Refill, which
 * rebuilds the tabs and shows the matching page; a user's click goes through OnSelChange, which
 * also loads. A hidden page misses rebinds, so both paths call RebindIfMoved after showing one.
 * The sheet's InitBinder has to come before its pages are created and added.
 */
#include "params/param_dir_page.h"

#include "params/device_param_cache.h"

#include <QtWidgets/QTabBar>

CParamDirPage::CParamDirPage(UINT templateId, QWidget* parent)
    : CBaseDialog(templateId, parent, BACKGROUND_OPAQUE), CBinderContainer(nullptr) {}

CParamDirPage::~CParamDirPage() {
    m_ownBinder.Unlink();
    GetRootBinder()->Unlink();
}

BOOL CParamDirPage::CreateInSheet(CParamDirSheet* sheet) {
    if (!sheet)
        return FALSE;
    m_sheet = sheet;
    CParamDirBinder* sheetBinder = sheet->GetBinder();
    // The cache is set first because InitForChild reads it back from this page, through the root
    // binder's container.
    SetCache(sheetBinder->GetCache());
    GetRootBinder()->InitPassThrough(this, sheetBinder);
    // The page index is copied into the binder here; a later SetPageIndex would not reach it.
    m_ownBinder.InitForChild(GetRootBinder(), sheetBinder->GetKind(), m_pageIndex, this);
    return Create(sheet);
}

BOOL CParamDirPage::OnInitDialog() {
    // The lambda names the base class's WindowProc, since the virtual one can lead back into
    // BinderContainerWndProc.
    HookDialog(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return CBaseDialog::WindowProc(message, wParam, lParam);
    });
    InitDialogSteps();
    return TRUE;
}

LRESULT CParamDirPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetDialogWindow() == this)
        return BinderContainerWndProc(m_hWnd, message, wParam, lParam);
    return CBaseDialog::WindowProc(message, wParam, lParam);
}

void CParamDirPage::OnDestroy() {
    // The handle is copied so that both messages carry the same one, whatever the base class does
    // to m_hWnd in between.
    const HWND hwnd = m_hWnd;
    BinderContainerWndProc(hwnd, WM_DESTROY, 0, 0);
    CBaseDialog::OnDestroy();
    BinderContainerWndProc(hwnd, WM_NCDESTROY, 0, 0);
}

void CParamDirPage::ShowPage() {
    show();
    m_visible = true;
    m_ownBinder.Link();
}

void CParamDirPage::HidePage() {
    hide();
    m_visible = false;
    m_ownBinder.Unlink();
}

// Repeats the lookup Rebind would make and rebinds only if the result differs from the directory
// now held.
void CParamDirPage::RebindIfMoved() {
    CDeviceParamCache* cache = GetCache();
    CParamDirBinder* sheetBinder = m_sheet ? m_sheet->GetBinder() : nullptr;
    if (!cache || !sheetBinder)
        return;
    CParamDir* parent = sheetBinder->GetParentDir();
    CParamDir* dir = parent ? cache->FindSubDir(m_ownBinder.GetKind(), parent, m_pageIndex) : nullptr;
    if (dir != m_ownBinder.GetDir())
        m_ownBinder.Rebind();
}

CParamDirSheet::CParamDirSheet(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this)) {
    // currentChanged also fires for the program's own changes; only the user's reach OnSelChange.
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        if (!m_filling)
            OnSelChange();
    });
}

CParamDirSheet::~CParamDirSheet() {
    OnDestroy();
}

void CParamDirSheet::InitBinder(CParamDirBinder* parent, int kind) {
    m_binder.InitForKind(parent, kind);
    m_binder.SetTabSheet(this);
}

// The key takes its kind from the binder, so InitBinder has to run first; before that the kind is
// 0 and FindPage would miss the page. A second page with the same index replaces the first.
void CParamDirSheet::AddPage(CParamDirPage* page) {
    if (page)
        m_pages[{m_binder.GetKind(), page->GetPageIndex()}] = page;
}

CParamDirPage* CParamDirSheet::FindPage(int kind, int index) const {
    auto it = m_pages.find({kind, index});
    return it == m_pages.end() ? nullptr : it->second;
}

void CParamDirSheet::Refill() {
    m_filling = true;
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    if (m_activePage)
        m_activePage->HidePage();
    // SelectTab ignores the page that is already active, so without this reset the page just
    // hidden could not be shown again.
    m_activePage = nullptr;
    CDeviceParamCache* cache = m_binder.GetCache();
    if (cache && m_binder.GetParentDir()) {
        cache->EnumSubDirs(
            m_binder.GetParentDir(), m_binder.GetKind(),
            [](int position, CParamDir*, int kind, int index, const QString& name, void* sheet) {
                static_cast<CParamDirSheet*>(sheet)->AddTab(position, kind, index, name);
            },
            this);
    }
    // With tabs for indexes 0 and 2 and the binder on index 2, current becomes 1. With the binder
    // on index 1 it stays -1.
    int current = -1;
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* page = static_cast<CParamDirPage*>(m_tabs->tabData(i).value<void*>());
        CParamDir* dir = m_binder.GetDir();
        if (page && dir && page->GetPageIndex() == dir->GetIndex())
            current = i;
    }
    // The remembered directory may have become unavailable: show the first tab rather than none.
    if (current < 0 && m_tabs->count() > 0)
        current = 0;
    m_tabs->setCurrentIndex(current);
    m_filling = false;
    // The tab bar's signal was ignored while m_filling was set, so the page is switched here.
    if (current >= 0)
        SelectTab(current);
    // The page just shown was not linked while the sheet binder rebound its children.
    if (m_activePage)
        m_activePage->RebindIfMoved();
    LayoutPages();
}

// A sub-directory without a page gets a null pointer as tab data. SelectTab ignores such a tab and
// leaves the former page showing.
void CParamDirSheet::AddTab(int position, int kind, int index, const QString& name) {
    const int tab = m_tabs->insertTab(position, name);
    m_tabs->setTabData(tab, QVariant::fromValue(static_cast<void*>(FindPage(kind, index))));
}

void CParamDirSheet::SelectTab(int tab) {
    auto* page = tab >= 0 && tab < m_tabs->count()
                     ? static_cast<CParamDirPage*>(m_tabs->tabData(tab).value<void*>())
                     : nullptr;
    if (!page || page == m_activePage)
        return;
    page->ShowPage();
    if (m_activePage)
        m_activePage->HidePage();
    m_activePage = page;
}

void CParamDirSheet::OnSelChange() {
    SelectTab(m_tabs->currentIndex());
    if (!m_activePage)
        return;
    // The page may have been hidden while the sheet moved, so its directory is brought up to date
    // before it is recorded as the active child and loaded.
    m_activePage->RebindIfMoved();
    CParamDirBinder* own = m_activePage->GetOwnBinder();
    CParamDir* dir = own->GetDir();
    if (dir && dir->GetParent())
        dir->GetParent()->SetActiveChild(dir->GetKind(), dir);
    m_activePage->LoadParams(own);
}

// Hidden pages are placed too, so ShowPage need not set a size. A sheet 20 high with a tab bar of
// 30 gives a page height of 0, not -10.
void CParamDirSheet::LayoutPages() {
    const int top = m_tabs->sizeHint().height();
    m_tabs->setGeometry(0, 0, width(), top);
    for (auto& [key, page] : m_pages) {
        page->setGeometry(0, top, width(), std::max(0, height() - top));
        page->update();
    }
}

void CParamDirSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPages();
}

// Only forgets the pages, without deleting them, so a second call from the destructor changes
// nothing.
void CParamDirSheet::OnDestroy() {
    m_pages.clear();
    m_activePage = nullptr;
}
