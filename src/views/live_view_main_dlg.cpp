/*
 * Arranges the live-view worktable and ties its tab strip to the list of saved layouts. The
 * main-window-up message loads the layouts and fills the tabs; after that a tab change goes to the
 * list's ApplyLayout, and the list's applied message comes back to move the selection, which is
 * how tour steps reach the tabs as well. The code relies on a tab's index being the layout's
 * index, so every addition and deletion has to change both. While a layout tour runs, tab changes
 * and the tab menu are refused with a message.
 */
#include "views/live_view_main_dlg.h"

#include "app/last_error.h"
#include "app/startup_log.h"
#include "app/system_settings.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/folding_pane_dlg.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "platform/vidora/vidora.h"
#include "views/name_layout_dlg.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace {

// Each row pairs a command id with the text key that TranslateMenu turns into the language's
// wording.
constexpr MenuRow kLayoutMenu[] = {
    {CLiveViewMainDlg::ID_ADD_LAYOUT, "ID_string_add_layout"},
    {CLiveViewMainDlg::ID_RENAME_LAYOUT, "ID_string_rename"},
    {CLiveViewMainDlg::ID_DELETE_LAYOUT, "ID_string_delete"},
};

} // namespace

// The panes are given the address of m_layoutList, which is declared ahead of them and so is built
// before them and destroyed after them.
CLiveViewMainDlg::CLiveViewMainDlg(int displayIndex, QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_layoutList(displayIndex),
      m_sidePane(&m_layoutList, this), m_toolBar(&m_layoutList, this), m_viewPane(&m_layoutList, this),
      m_layoutTabs(this, IDC_LAYOUT_TAB) {
    m_toolBar.SetViewPane(&m_viewPane);
    m_layoutTabs.hide();
}

CLiveViewMainDlg::~CLiveViewMainDlg() {
    // Message delivery ends before the members that the handlers use are destroyed.
    Unsubscribe();
}

void CLiveViewMainDlg::CreateChildDialogs() {
    m_dockRight = CSystemSettings::GetInstance().m_sidePaneDock != 0;
    // The side pane learns its docking side before its window is created, so its first skin and
    // layout can already use it.
    m_sidePane.m_dockRight = m_dockRight ? TRUE : FALSE;
    m_sidePane.Create(this);
    m_sidePane.show();
    m_toolBar.Create(this);
    m_toolBar.show();
    m_viewPane.Create(this);
    m_viewPane.show();
    // The strip starts with no size; RecalcLayout gives it its place.
    m_layoutTabs.setGeometry(0, 0, 0, 0);
    m_layoutTabs.show();
}

BOOL CLiveViewMainDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    Subscribe(CSystemMessage::GetList());
    // Names this display's own list as the source, because the worktable of the other display has
    // a list that sends the same kind of message.
    Subscribe(CLiveViewLayoutMessage::GetList(), &m_layoutList);
    return TRUE;
}

void CLiveViewMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
    m_layoutTabs.LoadSkin(
        {"layout_tab_item", "layout_tab_bk", "layout_tab_scroll_btn", "ID_Layout_liveview_layout_tab_margin",
         "ID_Layout_liveview_layout_tab_overlap", "ID_Layout_liveview_layout_tab_border",
         "ID_Font_liveview_layout_tab_font_normal", "ID_font_liveview_layout_tab_font_selected",
         "ID_color_liveview_layout_tab_text_normal", "ID_color_liveview_layout_tab_text_selected"},
        m_dialogFont);
    // Comes after the skins are loaded because the arrangement reads the strip's item height and
    // the side pane's margins.
    RecalcLayout();
}

void CLiveViewMainDlg::RecalcLayout() {
    // Layout calls can arrive before the child windows exist.
    if (!m_sidePane.IsWindowCreated())
        return;
    const CRect inner = GetInnerRect();
    const CRect sideMargins = m_sidePane.GetMargins();
    // A collapsed side pane shrinks to its two side margins: margins of 4 and 4 leave a strip 8
    // wide.
    const int sideWidth =
        m_sidePane.m_collapsed ? sideMargins.left + sideMargins.right : m_sidePane.GetPaneWidth();
    CRect rest = inner;
    if (CSystemSettings::GetInstance().m_sidePaneDock == 0) {
        m_sidePane.setGeometry(inner.left, inner.top, sideWidth, inner.Height());
        // The clamp keeps the remaining width from going negative. With an inner width of 200 and
        // a side pane of 250, the rest starts at 200 and is 0 wide.
        rest.left = std::min(inner.left + sideWidth, inner.right);
    } else {
        m_sidePane.setGeometry(inner.right - sideWidth, inner.top, sideWidth, inner.Height());
        rest.right = std::max(inner.right - sideWidth, inner.left);
    }
    m_sidePane.update();
    // A hidden tool bar takes no height, so the tabs and the grid move up into its place.
    const int barHeight = m_toolBar.isHidden() ? 0 : CLiveViewAuxToolBarDlg::kBarHeight;
    m_toolBar.setGeometry(rest.left, rest.top, rest.Width(), barHeight);
    // The layout tabs stand under the tool bar across the view pane's column, as high as a tab.
    const int tabHeight = m_layoutTabs.m_itemHeight;
    m_layoutTabs.setGeometry(rest.left, rest.top + barHeight, rest.Width(), tabHeight);
    // With a bar of 30 and tabs of 24 the view starts 54 below the top. In an inner area 40 high
    // the remainder would be -14, which is raised to 0.
    const int viewTop = rest.top + barHeight + tabHeight;
    m_viewPane.setGeometry(rest.left, viewTop, rest.Width(), std::max(rest.bottom - viewTop, 0));
    m_toolBar.update();
    m_viewPane.update();
}

void CLiveViewMainDlg::OnSystemMessage(const CSystemMessage& message) {
    if (message.m_kind == CSystemMessage::kMainWindowUp) {
        // Once: the layouts are the display's for the whole run.
        if (m_layoutsLoaded)
            return;
        // Set before loading, because LoadLayouts appends to the list and a second run would
        // double the layouts.
        m_layoutsLoaded = true;
        m_layoutList.LoadLayouts(GetGrid());
        // The tabs are built after the load, since they take both names and selection from the
        // filled list.
        FillLayoutTabs();
        // The polling timer is not even created unless the start-up log would show its result.
        if (lcStartup().isInfoEnabled())
            TraceFirstPictures();
    } else if (message.m_kind == CSystemMessage::kDockToggled) {
        OnDockToggled();
    }
}

void CLiveViewMainDlg::TraceFirstPictures() {
    // The start-up trace says when every pane of the applied layout that shows a stream has painted
    // a picture and the event list, where the worktable has one, shows a line (watched by the demo's
    // screenshot).
    auto* timer = new QTimer(this);
    QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
        const CEventListPaneDlg* events = m_sidePane.GetEventList();
        // Each early return in this callback just waits for the next tick, 200 ms later. A
        // worktable without an event list skips this condition.
        if (events != nullptr && events->m_list.GetItemCount() == 0)
            return;
        CMultiDisplayDlg* grid = GetGrid();
        int streams = 0;
        for (int i = 0; i < grid->GetWindowCount(); ++i) {
            CStreamMediaPlayer* player = grid->GetPlayer(i);
            if (player == nullptr || player->GetSource() == nullptr)
                continue;
            unsigned painted = 0;
            GetPictureCounts(player->GetDecoderHandle(), nullptr, &painted, nullptr);
            // One stream without a picture ends the whole check; the count starts from 0 again at
            // the next tick.
            if (painted == 0)
                return;
            ++streams;
        }
        if (streams == 0)
            return;
        if (events != nullptr)
            qCInfo(lcStartup, "live view: pictures in %d panes and a line in the event list", streams);
        else
            qCInfo(lcStartup, "live view: pictures in %d panes", streams);
        // The callback runs from the timer's own signal, so the timer is deleted later and not on
        // the spot.
        timer->deleteLater();
    });
    timer->start(200);
}

void CLiveViewMainDlg::OnDockToggled() {
    // Places the panes for the new setting even if the docking side turns out to be unchanged.
    RecalcLayout();
    const bool right = CSystemSettings::GetInstance().m_sidePaneDock != 0;
    if (right == m_dockRight)
        return;
    m_dockRight = right;
    m_sidePane.m_dockRight = right ? TRUE : FALSE;
    // The side pane's skin depends on its docking side, so it is loaded again, and the worktable
    // is then arranged once more with the margins and width that result.
    m_sidePane.ApplySkin();
    m_sidePane.RecalcLayout();
    RecalcLayout();
}

void CLiveViewMainDlg::FillLayoutTabs() {
    m_layoutTabs.DeleteAllItems();
    // Stays -1 when no layout is current, for instance after a failed load, and then no tab is
    // selected.
    int selected = -1;
    for (auto it = m_layoutList.Begin(); it != m_layoutList.End(); ++it) {
        const int index = m_layoutTabs.InsertItem(m_layoutTabs.GetItemCount(), (*it)->m_name);
        if (it == m_layoutList.GetCurrentPosition())
            selected = index;
    }
    if (selected >= 0)
        m_layoutTabs.SetCurSel(selected);
    RecalcLayout();
}

void CLiveViewMainDlg::OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& message) {
    // The tour's steps move the selection too.
    if (message.m_kind == CLiveViewLayoutMessage::kApplied && message.m_value < m_layoutTabs.GetItemCount())
        m_layoutTabs.SetCurSel(message.m_value);
}

bool CLiveViewMainDlg::RefuseDuringTour() const {
    if (!m_layoutList.IsTourRunning())
        return false;
    AfxMessageBox(AppText("ID_string_should_stop_tour"));
    return true;
}

BOOL CLiveViewMainDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The sender is compared as well as the code, so a fold request from another window goes on to
    // the base class.
    if (header->code == NM_FOLD_REQUEST && header->hwndFrom == m_sidePane.GetSafeHwnd()) {
        OnFoldRequest();
        *result = 0;
        return TRUE;
    }
    if (header->idFrom != UINT_PTR(IDC_LAYOUT_TAB) || header->hwndFrom != m_layoutTabs.GetSafeHwnd())
        return CContainerPane::OnNotify(wParam, lParam, result);
    *result = 0;
    switch (header->code) {
    case NM_RCLICK:
        OnTabRightClick(*reinterpret_cast<const NMTABCLICK*>(lParam));
        return TRUE;
    case NM_DBLCLK:
        OnTabDoubleClick(*reinterpret_cast<const NMTABCLICK*>(lParam));
        return TRUE;
    case TCN_SELCHANGING:
        // As with a Win32 tab control, a nonzero result to the changing notification keeps the old
        // selection. Both kinds of tour block the change.
        if (RefuseDuringTour()) {
            *result = 1;
        } else if (GetGrid()->GetRunningTourCount() > 0) {
            AfxMessageBox(AppText("ID_string_should_stop_seq_tour"));
            *result = 1;
        }
        return TRUE;
    case TCN_SELCHANGE:
        // A selection of -1 becomes the end position, which ApplyLayout ignores.
        if (!m_removingTab)
            m_layoutList.ApplyLayout(m_layoutList.FindPosition(m_layoutTabs.GetCurSel()));
        return TRUE;
    default:
        return TRUE;
    }
}

void CLiveViewMainDlg::OnFoldRequest() {
    // The new width takes effect through RecalcLayout, which reads m_collapsed.
    m_sidePane.SetCollapsed(!m_sidePane.m_collapsed);
    m_sidePane.update();
    RecalcLayout();
}

void CLiveViewMainDlg::OnTabRightClick(const NMTABCLICK& click) {
    if (RefuseDuringTour())
        return;
    // Built afresh for each click, so entries disabled for one click do not stay disabled for the
    // next.
    std::unique_ptr<QMenu> menu = BuildMenu(kLayoutMenu);
    TranslateMenu(menu.get());
    const QPoint screen(click.point.x, click.point.y);
    // The click point is in screen coordinates and is mapped into the strip first. The hit test
    // decides only whether the entries are enabled: renaming acts on the current layout, deleting
    // on the selected tab.
    if (m_layoutTabs.HitTest(m_layoutTabs.mapFromGlobal(screen)) < 0) {
        FindMenuItem(menu.get(), ID_RENAME_LAYOUT)->setEnabled(false);
        FindMenuItem(menu.get(), ID_DELETE_LAYOUT)->setEnabled(false);
    }
    // The last tab cannot be deleted from the menu, which keeps at least one layout.
    if (m_layoutTabs.GetItemCount() == 1)
        FindMenuItem(menu.get(), ID_DELETE_LAYOUT)->setEnabled(false);
    TrackPopupMenu(menu.get(), screen, m_hWnd);
}

void CLiveViewMainDlg::OnTabDoubleClick(const NMTABCLICK& click) {
    if (RefuseDuringTour())
        return;
    const QPoint screen(click.point.x, click.point.y);
    // A double click beside the tabs does nothing.
    if (m_layoutTabs.HitTest(m_layoutTabs.mapFromGlobal(screen)) >= 0)
        OnRenameLayout();
}

BOOL CLiveViewMainDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case ID_ADD_LAYOUT:
        OnAddLayout();
        return TRUE;
    case ID_RENAME_LAYOUT:
        OnRenameLayout();
        return TRUE;
    case ID_DELETE_LAYOUT:
        OnDeleteLayout();
        return TRUE;
    default:
        return CContainerPane::OnCommand(wParam, lParam);
    }
}

void CLiveViewMainDlg::OnAddLayout() {
    CNameLayoutDlg dialog(this);
    // Cancelling the dialog leaves the number unused, so the same name is offered next time.
    m_layoutList.MakeDefaultName(dialog.m_name);
    if (dialog.DoModal() != IDOK)
        return;
    const auto position = m_layoutList.AddNamedLayout(dialog.m_name);
    if (position == m_layoutList.End()) {
        AfxMessageBox(GetLastErrorText());
        return;
    }
    // The tab must exist before the layout is applied. With three tabs the new layout has index 3,
    // and its applied message is accepted only once the strip holds four.
    m_layoutTabs.InsertItem(m_layoutTabs.GetItemCount(), (*position)->m_name);
    m_layoutList.ApplyLayout(position);
    RecalcLayout();
}

void CLiveViewMainDlg::OnRenameLayout() {
    const auto current = m_layoutList.GetCurrentPosition();
    // After the current layout was deleted there is nothing to rename until another one is
    // applied.
    if (current == m_layoutList.End())
        return;
    CNameLayoutDlg dialog(this);
    dialog.m_name = (*current)->m_name;
    if (dialog.DoModal() != IDOK)
        return;
    // Stored with the next save of the layouts.
    (*current)->m_name = dialog.m_name;
    if (const int selected = m_layoutTabs.GetCurSel(); selected >= 0)
        m_layoutTabs.SetItemText(selected, dialog.m_name);
}

void CLiveViewMainDlg::OnDeleteLayout() {
    // Cancel is the default button, so pressing Enter by habit deletes nothing.
    if (AfxMessageBox(AppText("ID_string_query_delete_layout"), MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    const int selected = m_layoutTabs.GetCurSel();
    // The list and the database go first; if they refuse, the tab stays and the two remain in
    // step.
    if (m_layoutList.DeleteLayout(selected) == 0) {
        AfxMessageBox(GetLastErrorText());
        return;
    }
    // No layout is current after the current one went; the tab strip applies nothing.
    m_removingTab = true;
    // Removing a tab can move the selection and notify this pane while the call runs, so the flag
    // must stay set until it returns.
    m_layoutTabs.DeleteItem(selected);
    m_removingTab = false;
}
