#include "views/live_view_aux_tool_bar_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/worktable.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"
#include "views/live_view_layout_list.h"
#include "views/live_view_main_view_pane_dlg.h"
#include "views/multi_display_dlg.h"

#include <QtGui/QAction>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

namespace {

struct SplitItem {
    int count;
    const char* tooltip;
    const char* bitmap;
    UINT command;
    const char* menuBitmap;
};

constexpr SplitItem kSplitItems[] = {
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

const SplitItem* FindSplitCommand(UINT command) {
    for (const SplitItem& item : kSplitItems)
        if (item.command == command)
            return &item;
    return nullptr;
}

} // namespace

CLiveViewAuxToolBarDlg::CLiveViewAuxToolBarDlg(CLiveViewLayoutList* layoutList, QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_btnLayoutTour(this, IDC_BTN_LAYOUT_TOUR),
      m_btnSnapshot(this, IDC_BTN_SNAPSHOT), m_btnRecord(this, IDC_BTN_RECORD),
      m_btnListen(this, IDC_BTN_LISTEN), m_btnTalkback(this, IDC_BTN_TALKBACK),
      m_btnFullScreen(this, IDC_BTN_FULL_SCREEN), m_btnSidePaneDock(this, IDC_BTN_SIDE_PANE_DOCK),
      m_btnSplitScreen(this, IDC_BTN_SPLIT_SCREEN), m_btnMapDisplay(this, IDC_BTN_MAP_DISPLAY),
      m_pLayoutList(layoutList) {
    for (const SplitItem& item : kSplitItems)
        m_btnSplitScreen.m_items[item.count] =
            DropDownItem{QString::fromLatin1(item.tooltip), QString::fromLatin1(item.bitmap), 6};
    m_btnSplitScreen.SelectItem(kSplitItems[0].count);
    m_btnSplitScreen.SetDropDownHandler(
        [this](const CRect& windowRect, const CPoint&) { OnSplitMenu(windowRect); });
    resize(width(), kBarHeight);
}

CLiveViewAuxToolBarDlg::~CLiveViewAuxToolBarDlg() {
    Unsubscribe();
}

void CLiveViewAuxToolBarDlg::SetViewPane(CLiveViewMainViewPaneDlg* viewPane) {
    m_pViewPane = viewPane;
    // Without a worktable record the bar follows the view pane's grid.
    if (m_pGrid == nullptr && viewPane != nullptr)
        m_pGrid = viewPane->GetGrid();
}

void CLiveViewAuxToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button : {&m_btnLayoutTour, &m_btnSnapshot, &m_btnRecord, &m_btnListen,
                                    &m_btnTalkback, &m_btnFullScreen, &m_btnSidePaneDock, &m_btnMapDisplay})
        button->m_autoSize = TRUE;
    m_btnSplitScreen.m_drawCaption = TRUE;
}

void CLiveViewAuxToolBarDlg::ApplySkin() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    LoadAuxToolBarSkin(&m_btnStartPos, &m_btnSpace);
    m_btnSnapshot.SetBitmap(4, QStringLiteral("btn_snapshot"));
    m_btnFullScreen.SetBitmap(4, QStringLiteral("btn_full_screen"));
    m_btnRecord.SetBitmap(8, QStringLiteral("btn_record"));
    m_btnListen.SetBitmap(8, QStringLiteral("btn_listen"));
    m_btnTalkback.SetBitmap(8, QStringLiteral("btn_talkback"));
    m_btnSidePaneDock.SetBitmap(6, QStringLiteral("btn_side_pane_dock"));
    m_btnLayoutTour.SetBitmap(6, QStringLiteral("btn_layout_tour"));
    m_btnMapDisplay.SetBitmap(6, QStringLiteral("btn_map_display"));
    if (const DropDownItem* item = m_btnSplitScreen.GetCurrentItem())
        m_btnSplitScreen.SetBitmap(item->imageCount, item->bitmapKey);

    ApplyAuxToolBarCaptions(&m_textFont, m_dialogFont,
                            {&m_btnLayoutTour, &m_btnSnapshot, &m_btnRecord, &m_btnListen, &m_btnTalkback,
                             &m_btnFullScreen, &m_btnSidePaneDock, &m_btnMapDisplay,
                             static_cast<CBitmapButtonEx*>(&m_btnSplitScreen)});
    RECT splitMargins{0, 0, 0, 0};
    manager.GetLayoutMargins(QStringLiteral("ID_Layout_btn_split_screen_text_margin"), &splitMargins);
    m_btnSplitScreen.m_textMargins = splitMargins;
    RecalcLayout();
}

void CLiveViewAuxToolBarDlg::ApplyTexts() {
    m_btnSplitScreen.UpdateText();
    CreateToolTip();
    const struct {
        QWidget* button;
        const char* key;
    } tips[] = {{&m_btnFullScreen, "ID_string_tooltip_fullscreen"},
                {&m_btnSidePaneDock, "ID_string_tooltip_sidepane"},
                {&m_btnSnapshot, "ID_string_tooltip_snapshot"},
                {&m_btnRecord, "ID_string_tooltip_record"}};
    for (const auto& tip : tips)
        m_toolTip.AddTool(tip.button, AppText(tip.key));
    RecalcLayout();
}

BOOL CLiveViewAuxToolBarDlg::OnInitDialog() {
    InitDialogSteps();
    AddCmdUIControl(CLiveViewMainViewPaneDlg::ID_SNAPSHOT, &m_btnSnapshot);
    AddCmdUIControl(CLiveViewMainViewPaneDlg::ID_MANUAL_RECORD, &m_btnRecord);
    AddCmdUIControl(CLiveViewMainViewPaneDlg::ID_LISTEN, &m_btnListen);
    AddCmdUIControl(CLiveViewMainViewPaneDlg::ID_TALKBACK, &m_btnTalkback);
    AddCmdUIControl(CLiveViewMainViewPaneDlg::ID_FULL_SCREEN, &m_btnFullScreen);
    Attach(GetWorktable(), 0, 0x40000000);
    Subscribe(CSystemMessage::GetList());
    Subscribe(CLiveViewLayoutMessage::GetList(), m_pLayoutList);
    m_btnSidePaneDock.SetCheck(CSystemSettings::GetInstance().m_sidePaneDock != 1);
    ShowSplitCount();
    return TRUE;
}

void CLiveViewAuxToolBarDlg::RecalcLayout() {
    // The split, snapshot, record and full-screen buttons stand in a row at their ideal sizes; the
    // tour, map, listen and talk buttons follow them, the dock button keeps to the right edge.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    for (CBitmapButtonEx* button :
         {static_cast<CBitmapButtonEx*>(&m_btnSplitScreen), &m_btnMapDisplay, &m_btnSnapshot, &m_btnRecord,
          &m_btnListen, &m_btnTalkback, &m_btnFullScreen, &m_btnLayoutTour}) {
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, size.cy);
        x += size.cx + m_btnSpace;
    }
    SIZE dock{0, 0};
    m_btnSidePaneDock.GetIdealSize(&dock);
    m_btnSidePaneDock.setGeometry(GetInnerRect().right - m_btnStartPos.x - dock.cx, y, dock.cx, dock.cy);
    update();
}

bool CLiveViewAuxToolBarDlg::IsMapMode() const {
    return m_pViewPane != nullptr && m_pViewPane->IsMapMode();
}

BOOL CLiveViewAuxToolBarDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (const SplitItem* item = FindSplitCommand(id)) {
        SelectSplitCount(item->count);
        return TRUE;
    }
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerBar::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_BTN_SPLIT_SCREEN:
        if (const int count = m_btnSplitScreen.GetCurrentId(); count != 0)
            SelectSplitCount(count);
        return TRUE;
    case IDC_BTN_MAP_DISPLAY:
        SelectSplitCount(kMapModeCount);
        return TRUE;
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
    case IDC_BTN_SIDE_PANE_DOCK:
        OnDockSide();
        return TRUE;
    default:
        return CContainerBar::OnCommand(wParam, lParam);
    }
}

void CLiveViewAuxToolBarDlg::ForwardCommand(UINT id) {
    const CWorktable* worktable = GetWorktable();
    CBaseDialog* target = worktable != nullptr ? worktable->GetMainViewPane() : nullptr;
    if (target == nullptr)
        target = m_pViewPane;
    if (target != nullptr)
        SendMessage(target->GetSafeHwnd(), WM_COMMAND, id, 0);
    UpdateButtonStates();
}

void CLiveViewAuxToolBarDlg::LeaveMapMode() {
    if (!IsMapMode())
        return;
    m_pViewPane->SetMapMode(false);
    m_pViewPane->RecalcLayout();
}

void CLiveViewAuxToolBarDlg::SelectSplitCount(int count) {
    if (m_pLayoutList != nullptr && m_pLayoutList->IsTourRunning()) {
        AfxMessageBox(AppText("ID_string_should_stop_tour"));
        return;
    }
    if (m_pGrid == nullptr)
        return;
    if (count == kMapModeCount) {
        if (IsMapMode() || m_pViewPane == nullptr)
            return;
        m_pViewPane->SetMapMode(true);
        m_rememberedCount = m_pGrid->GetWindowCount();
        m_pViewPane->RecalcLayout();
        // The single row of four is the second layout of four windows.
        m_pGrid->SelectLayoutByCount(1, 4, true);
        ShowSplitCount();
        return;
    }
    LeaveMapMode();
    m_pGrid->SelectLayoutByCount(0, count, true);
    ShowSplitCount();
}

void CLiveViewAuxToolBarDlg::ShowSplitCount() {
    if (m_pGrid == nullptr)
        return;
    const int count = IsMapMode() ? kMapModeCount : m_pGrid->GetWindowCount();
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    if (count != kMapModeCount) {
        if (m_btnSplitScreen.SelectItem(count)) {
            const DropDownItem* item = m_btnSplitScreen.GetCurrentItem();
            m_btnSplitScreen.SetBitmap(item->imageCount, item->bitmapKey);
            m_btnSplitScreen.UpdateText();
            RecalcLayout();
        }
        m_btnSplitScreen.SetCheck(TRUE);
        m_btnMapDisplay.SetCheck(FALSE);
    } else {
        m_btnSplitScreen.SetCheck(FALSE);
        m_btnMapDisplay.SetCheck(TRUE);
    }
    m_btnSplitScreen.update();
    m_btnMapDisplay.update();
}

void CLiveViewAuxToolBarDlg::OnSplitMenu(const CRect& buttonRect) {
    std::unique_ptr<QMenu> menu = BuildMenu(kSplitMenu);
    TranslateMenu(menu.get());
    const int current = m_btnSplitScreen.GetCurrentId();
    for (const SplitItem& item : kSplitItems) {
        QAction* action = FindMenuItem(menu.get(), item.command);
        if (action == nullptr)
            continue;
        CBitmapEx icon;
        if (icon.LoadFromSkin(QString::fromLatin1(item.menuBitmap)))
            action->setIcon(QPixmap::fromImage(icon.GetImage()));
        if (item.count == current) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    TrackPopupMenu(menu.get(), QPoint(buttonRect.left, buttonRect.bottom), m_hWnd);
}

void CLiveViewAuxToolBarDlg::OnLayoutTour() {
    if (m_pLayoutList == nullptr)
        return;
    if (m_pLayoutList->IsTourRunning()) {
        m_pLayoutList->StopTour();
        return;
    }
    if (IsMapMode()) {
        LeaveMapMode();
        if (m_pGrid != nullptr && m_rememberedCount > 0)
            m_pGrid->SelectLayoutByCount(0, m_rememberedCount, true);
        ShowSplitCount();
    }
    if (m_pLayoutList->StartTour() == 0) {
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_start_layout_tour_failed"),
                         GetLastErrorText());
        m_btnLayoutTour.SetCheck(FALSE);
        m_btnLayoutTour.update();
    }
}

void CLiveViewAuxToolBarDlg::OnDockSide() {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    settings.SetSidePaneDock(settings.m_sidePaneDock != 1 ? 1 : 0);
    SendBusMessage(CSystemMessage(CSystemMessage::kDockToggled));
}

void CLiveViewAuxToolBarDlg::OnSystemMessage(const CSystemMessage& message) {
    if (message.m_kind != CSystemMessage::kDockToggled)
        return;
    m_btnSidePaneDock.SetCheck(CSystemSettings::GetInstance().m_sidePaneDock != 1);
    m_btnSidePaneDock.update();
}

void CLiveViewAuxToolBarDlg::OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& message) {
    if (message.m_kind == CLiveViewLayoutMessage::kTourStarted)
        m_btnLayoutTour.SetCheck(TRUE);
    else if (message.m_kind == CLiveViewLayoutMessage::kTourStopped)
        m_btnLayoutTour.SetCheck(FALSE);
    else
        return;
    m_btnLayoutTour.update();
}

void CLiveViewAuxToolBarDlg::OnFocusPlayerMessage(const CMediaPlayerMessage& message) {
    // Play started and stopped, the record and the audio state.
    if (message.m_code == 1 || message.m_code == 3 || message.m_code == 13 || message.m_code == 14)
        UpdateButtonStates();
}

void CLiveViewAuxToolBarDlg::OnFocusStateChanged(bool, int, int) {
    UpdateButtonStates();
}

void CLiveViewAuxToolBarDlg::OnDisplayMessageAfter(const CDisplayMessage& message) {
    if (message.m_kind == kDisplayInitialised || message.m_kind == kDisplayLayoutChanged)
        ShowSplitCount();
}

void CLiveViewAuxToolBarDlg::UpdateButtonStates() {
    if (!m_initialised)
        return;
    UpdateControlsCmdUI();
    for (QWidget* button : {&m_btnSnapshot, &m_btnRecord, &m_btnListen, &m_btnTalkback, &m_btnFullScreen})
        button->update();
}
