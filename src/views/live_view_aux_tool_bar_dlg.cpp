/*
 * Runs the button bar of the live view: it lays out the buttons, turns their clicks into commands
 * for the view pane, and starts or stops the layout tour. Clicks are offered to the split-screen
 * base class first, then matched here. The view pane and the grid arrive after construction
 * through SetViewPane, while the layout list comes with the constructor and reports the tour's
 * start and stop back as messages. Map mode and the tour exclude each other on the tour button's
 * path, which leaves map mode before it starts a tour.
 */
#include "views/live_view_aux_tool_bar_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/popup_menu.h"
#include "views/live_view_layout_list.h"
#include "views/live_view_main_view_pane_dlg.h"
#include "views/multi_display_dlg.h"

namespace {

// Each row ties a window count to its button texts, bitmaps and menu command. The command numbers
// do not follow the counts (32841 is 4 windows, 32855 is 6, 32849 is 36), so a count has to be
// looked up here and cannot be computed from the command.
constexpr SplitToolBarItem kSplitItems[] = {
    {1, "ID_string_tooltip_1_display", "btn_1_display", 32840, "menu_1_display"},
    {4, "ID_string_tooltip_4_display", "btn_4_display", 32841, "menu_4_display"},
    {6, "ID_string_tooltip_6_display", "btn_6_display", 32855, "menu_6_display"},
    {8, "ID_string_tooltip_8_display", "btn_8_display", 32854, "menu_8_display"},
    {9, "ID_string_tooltip_9_display", "btn_9_display", 32853, "menu_9_display"},
    {10, "ID_string_tooltip_10_display", "btn_10_display", 32852, "menu_10_display"},
    {16, "ID_string_tooltip_16_display", "btn_16_display", 32851, "menu_16_display"},
    {25, "ID_string_tooltip_25_display", "btn_25_display", 32850, "menu_25_display"},
    {36, "ID_string_tooltip_36_display", "btn_36_display", 32849, "menu_36_display"},
};

// Menu 334: one item per split count, in the table's order.
constexpr MenuRow kSplitMenu[] = {
    {32840, "ID_string_tooltip_1_display"},  {32841, "ID_string_tooltip_4_display"},
    {32855, "ID_string_tooltip_6_display"},  {32854, "ID_string_tooltip_8_display"},
    {32853, "ID_string_tooltip_9_display"},  {32852, "ID_string_tooltip_10_display"},
    {32851, "ID_string_tooltip_16_display"}, {32850, "ID_string_tooltip_25_display"},
    {32849, "ID_string_tooltip_36_display"},
};

} // namespace

// The layout list is kept as a plain pointer that this class does not delete. It may be null, in
// which case the tour button does nothing and split counts are never refused.
CLiveViewAuxToolBarDlg::CLiveViewAuxToolBarDlg(CLiveViewLayoutList* layoutList, QWidget* parent)
    : CSplitToolBarDlg(IDD, kSplitItems, kSplitMenu, BS_PUSHBUTTON, parent),
      m_btnLayoutTour(this, IDC_BTN_LAYOUT_TOUR), m_btnSnapshot(this, IDC_BTN_SNAPSHOT),
      m_btnRecord(this, IDC_BTN_RECORD), m_btnListen(this, IDC_BTN_LISTEN),
      m_btnTalkback(this, IDC_BTN_TALKBACK), m_btnFullScreen(this, IDC_BTN_FULL_SCREEN),
      m_pLayoutList(layoutList) {}

void CLiveViewAuxToolBarDlg::SetViewPane(CLiveViewMainViewPaneDlg* viewPane) {
    // The pane is replaced on each call, but a grid that is already set stays.
    m_pViewPane = viewPane;
    // Without a worktable record the bar follows the view pane's grid.
    if (m_pGrid == nullptr && viewPane != nullptr)
        m_pGrid = viewPane->GetGrid();
}

void CLiveViewAuxToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button : {&m_btnLayoutTour, &m_btnSnapshot, &m_btnRecord, &m_btnListen,
                                    &m_btnTalkback, &m_btnFullScreen, &m_btnSidePaneDock, &m_btnMapDisplay})
        button->m_autoSize = TRUE;
}

void CLiveViewAuxToolBarDlg::ApplySkin() {
    ApplySplitSkin({&m_btnLayoutTour, &m_btnSnapshot, &m_btnRecord, &m_btnListen, &m_btnTalkback,
                    &m_btnFullScreen, &m_btnSidePaneDock, &m_btnMapDisplay});
    m_btnSnapshot.SetBitmap(4, QStringLiteral("btn_snapshot"));
    m_btnFullScreen.SetBitmap(4, QStringLiteral("btn_full_screen"));
    m_btnRecord.SetBitmap(8, QStringLiteral("btn_record"));
    m_btnListen.SetBitmap(8, QStringLiteral("btn_listen"));
    m_btnTalkback.SetBitmap(8, QStringLiteral("btn_talkback"));
    m_btnLayoutTour.SetBitmap(6, QStringLiteral("btn_layout_tour"));
    // Positions come from the buttons' ideal sizes, so the layout runs after the bitmaps are in
    // place.
    RecalcLayout();
}

void CLiveViewAuxToolBarDlg::ApplyTexts() {
    ApplySplitTexts(&m_btnFullScreen, &m_btnSnapshot, &m_btnRecord);
    RecalcLayout();
}

BOOL CLiveViewAuxToolBarDlg::OnInitDialog() {
    InitDialogSteps();
    // These pairs match the commands that OnCommand forwards for the same buttons; a button added
    // to one place needs its entry in the other.
    AddCommandButton(CLiveViewMainViewPaneDlg::ID_SNAPSHOT, &m_btnSnapshot);
    AddCommandButton(CLiveViewMainViewPaneDlg::ID_MANUAL_RECORD, &m_btnRecord);
    AddCommandButton(CLiveViewMainViewPaneDlg::ID_LISTEN, &m_btnListen);
    AddCommandButton(CLiveViewMainViewPaneDlg::ID_TALKBACK, &m_btnTalkback);
    AddCommandButton(CLiveViewMainViewPaneDlg::ID_FULL_SCREEN, &m_btnFullScreen);
    Subscribe(CLiveViewLayoutMessage::GetList(), m_pLayoutList);
    InitSplitToolBar();
    return TRUE;
}

void CLiveViewAuxToolBarDlg::RecalcLayout() {
    // The split, snapshot, record and full-screen buttons stand in a row at their ideal sizes; the
    // tour, map, listen and talk buttons follow them, the dock button keeps to the right edge.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    // The order of this list is the order on screen, from left to right. The cast gives the
    // entries one pointer type, which the loop needs to deduce the list's type.
    for (CBitmapButtonEx* button :
         {static_cast<CBitmapButtonEx*>(&m_btnSplitScreen), &m_btnMapDisplay, &m_btnSnapshot, &m_btnRecord,
          &m_btnListen, &m_btnTalkback, &m_btnFullScreen, &m_btnLayoutTour}) {
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, size.cy);
        // With a start of 10, a width of 40 and a space of 5, the next button begins at 55.
        x += size.cx + m_btnSpace;
    }
    SIZE dock{0, 0};
    m_btnSidePaneDock.GetIdealSize(&dock);
    // The left margin is mirrored on the right: with an inner right edge of 800, a margin of 10
    // and a width of 30, the button spans 760 to 790.
    m_btnSidePaneDock.setGeometry(GetInnerRect().right - m_btnStartPos.x - dock.cx, y, dock.cx, dock.cy);
    update();
}

CBaseDialog* CLiveViewAuxToolBarDlg::GetViewPaneDialog() const {
    return m_pViewPane;
}

bool CLiveViewAuxToolBarDlg::IsMapMode() const {
    return m_pViewPane != nullptr && m_pViewPane->IsMapMode();
}

void CLiveViewAuxToolBarDlg::SetViewMapMode(bool on) {
    // The count is read before the pane switches, so it is the one the user had chosen. Turning
    // map mode on needs both grid and pane set; turning it off needs only the pane and leaves the
    // remembered count as it is.
    if (on)
        m_rememberedCount = m_pGrid->GetWindowCount();
    m_pViewPane->SetMapMode(on);
    m_pViewPane->RecalcLayout();
}

bool CLiveViewAuxToolBarDlg::MaySelectSplitCount() {
    // A running tour blocks a manual choice, and the user is told to stop it first.
    if (m_pLayoutList != nullptr && m_pLayoutList->IsTourRunning()) {
        AfxMessageBox(AppText("ID_string_should_stop_tour"));
        return false;
    }
    return true;
}

BOOL CLiveViewAuxToolBarDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The split button and its menu come first; what the base class handles there never reaches
    // the switch below.
    if (OnSplitCommand(wParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerBar::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_LAYOUT_TOUR:
        OnLayoutTour();
        return TRUE;
    case IDC_BTN_SNAPSHOT:
        ForwardCommand(CLiveViewMainViewPaneDlg::ID_SNAPSHOT);
        return TRUE;
    case IDC_BTN_RECORD:
        ForwardCommand(CLiveViewMainViewPaneDlg::ID_MANUAL_RECORD);
        return TRUE;
    case IDC_BTN_LISTEN:
        ForwardCommand(CLiveViewMainViewPaneDlg::ID_LISTEN);
        return TRUE;
    case IDC_BTN_TALKBACK:
        ForwardCommand(CLiveViewMainViewPaneDlg::ID_TALKBACK);
        return TRUE;
    case IDC_BTN_FULL_SCREEN:
        ForwardCommand(CLiveViewMainViewPaneDlg::ID_FULL_SCREEN);
        return TRUE;
    default:
        return CContainerBar::OnCommand(wParam, lParam);
    }
}

void CLiveViewAuxToolBarDlg::OnLayoutTour() {
    if (m_pLayoutList == nullptr)
        return;
    if (m_pLayoutList->IsTourRunning()) {
        // The button's check is not touched here; it is cleared when the tour-stopped message
        // arrives in OnLiveViewLayoutMessage.
        m_pLayoutList->StopTour();
        return;
    }
    // IsMapMode is true only with a pane set, so SetViewMapMode can use it. The remembered count
    // is 0 if this bar never turned map mode on, and then the grid keeps its layout.
    // ShowSplitCount follows the grid change so that it comes after the restored count.
    if (IsMapMode()) {
        SetViewMapMode(false);
        if (m_pGrid != nullptr && m_rememberedCount > 0)
            m_pGrid->SelectLayoutByCount(0, m_rememberedCount, true);
        ShowSplitCount();
    }
    // A result of 0 means the tour did not start. The check is then cleared directly, without
    // relying on a tour message.
    if (m_pLayoutList->StartTour() == 0) {
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_start_layout_tour_failed"),
                         GetLastErrorText());
        m_btnLayoutTour.SetCheck(FALSE);
        m_btnLayoutTour.update();
    }
}

// Keeps the tour button in step with the tour, whoever started or stopped it. Other message kinds
// return before the repaint.
void CLiveViewAuxToolBarDlg::OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& message) {
    if (message.m_kind == CLiveViewLayoutMessage::kTourStarted)
        m_btnLayoutTour.SetCheck(TRUE);
    else if (message.m_kind == CLiveViewLayoutMessage::kTourStopped)
        m_btnLayoutTour.SetCheck(FALSE);
    else
        return;
    m_btnLayoutTour.update();
}
