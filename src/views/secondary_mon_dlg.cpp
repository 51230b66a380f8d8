/*
 * Runs a top-level window that, for worktable kind 1, hosts a live view filling its inner area;
 * other kinds get a title at most. Creation enters the live view, its grid and its main view pane
 * in the window's own worktable record, and destroying the window saves the child's layouts.
 */
#include "views/secondary_mon_dlg.h"

#include "ui/appearance_manager.h"
#include "views/live_view_main_dlg.h"

CSecondaryMonDlg::CSecondaryMonDlg(int worktableKind, int displayIndex)
    : CBaseDialog(IDD, nullptr, BACKGROUND_OPAQUE), m_worktableKind(worktableKind),
      m_displayIndex(displayIndex) {
    SetChildWindow(false);
}

CSecondaryMonDlg::~CSecondaryMonDlg() {
    // The record holds a bare pointer to the child, so it is emptied before the child is deleted.
    m_worktable.m_windows.clear();
    m_pChild.reset();
}

void CSecondaryMonDlg::ApplyTexts() {
    static const char* const kTitles[] = {"ID_string_tooltip_liveview", "ID_string_tooltip_playback",
                                          "ID_string_tooltip_map"};
    // Kinds count from 1 and the table from 0: kind 2 takes entry 1, the playback title. Other
    // values leave the title alone.
    if (m_worktableKind >= 1 && m_worktableKind <= 3)
        setWindowTitle(
            CAppearanceManager::GetInstance().GetString(QString::fromLatin1(kTitles[m_worktableKind - 1])));
}

void CSecondaryMonDlg::CreateChildDialogs() {
    setWindowFlags(Qt::Window);
    if (m_worktableKind != 1)
        return;
    m_worktable.m_windows.clear();
    m_pChild = std::make_unique<CLiveViewMainDlg>(m_displayIndex, this);
    m_worktable.AddWindow(m_pChild.get());
    m_worktable.m_pGrid = m_pChild->GetGrid();
    m_worktable.m_pMainViewPane = m_pChild->GetMainViewPane();
    m_pChild->Create(this);
}

void CSecondaryMonDlg::RecalcLayout() {
    if (m_pChild != nullptr)
        m_pChild->setGeometry(GetInnerRect().ToQRect());
}

void CSecondaryMonDlg::OnDestroy() {
    CBaseDialog::OnDestroy();
    if (m_pChild != nullptr)
        m_pChild->GetLayoutList().SaveLayouts();
}

LRESULT CSecondaryMonDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off:
    // 0xF022 still compares equal to SC_MINIMIZE, 0xF020.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
        ShowWindow(this, SW_MINIMIZE);
        return 0;
    }
    return CBaseDialog::WindowProc(message, wParam, lParam);
}
