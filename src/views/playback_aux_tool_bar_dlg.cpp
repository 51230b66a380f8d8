#include "views/playback_aux_tool_bar_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/worktable.h"
#include "media/playback/local_record_file_device.h"
#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"
#include "views/multi_display_dlg.h"
#include "views/playback_main_view_pane_dlg.h"

#include <QtGui/QAction>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

namespace {

struct PlaybackSplitItem {
    int count;
    const char* tooltip;
    const char* bitmap;
    UINT command;
    const char* menuBitmap;
};

constexpr PlaybackSplitItem kPlaybackSplitItems[] = {
    {1, "ID_string_tooltip_1_display", "btn_1_display", CPlaybackAuxToolBarDlg::ID_SPLIT_ONE,
     "menu_1_display"},
    {4, "ID_string_tooltip_4_display", "btn_4_display", CPlaybackAuxToolBarDlg::ID_SPLIT_FOUR,
     "menu_4_display"},
};

// The second sub-menu of menu 334.
constexpr MenuRow kPlaybackSplitMenu[] = {
    {CPlaybackAuxToolBarDlg::ID_SPLIT_ONE, "ID_string_tooltip_1_display"},
    {CPlaybackAuxToolBarDlg::ID_SPLIT_FOUR, "ID_string_tooltip_4_display"},
};

const QString kRecordFileFilter = QStringLiteral("Rcd Files (*.rcd)|*.rcd||");

} // namespace

CPlaybackAuxToolBarDlg::CPlaybackAuxToolBarDlg(QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_btnFullScreen(this, IDC_BTN_FULL_SCREEN),
      m_btnSidePaneDock(this, IDC_BTN_SIDE_PANE_DOCK, BS_CHECKBOX),
      m_btnSplitScreen(this, IDC_BTN_SPLIT_SCREEN), m_btnMapDisplay(this, IDC_BTN_MAP_DISPLAY, BS_CHECKBOX),
      m_btnSnapshot(this, IDC_BTN_SNAPSHOT), m_btnRecord(this, IDC_BTN_RECORD, BS_CHECKBOX),
      m_btnOpenFile(this, IDC_BTN_OPEN_FILE) {
    for (const PlaybackSplitItem& item : kPlaybackSplitItems)
        m_btnSplitScreen.m_items[item.count] =
            DropDownItem{QString::fromLatin1(item.tooltip), QString::fromLatin1(item.bitmap), 6};
    m_btnSplitScreen.SelectItem(kPlaybackSplitItems[0].count);
    m_btnSplitScreen.SetDropDownHandler(
        [this](const CRect& windowRect, const CPoint&) { OnSplitMenu(windowRect); });
    // Created hidden by the template, and nothing shows them.
    m_btnMapDisplay.hide();
    m_btnSidePaneDock.hide();
    resize(width(), kBarHeight);
}

CPlaybackAuxToolBarDlg::~CPlaybackAuxToolBarDlg() {
    Unsubscribe();
}

void CPlaybackAuxToolBarDlg::SetViewPane(CPlaybackMainViewPaneDlg* viewPane) {
    m_pViewPane = viewPane;
    // Without a worktable record the bar follows the view pane's grid.
    if (m_pGrid == nullptr && viewPane != nullptr)
        m_pGrid = &viewPane->GetGrid();
}

void CPlaybackAuxToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button : {&m_btnFullScreen, &m_btnSidePaneDock, &m_btnMapDisplay, &m_btnSnapshot,
                                    &m_btnRecord, &m_btnOpenFile})
        button->m_autoSize = TRUE;
    m_btnSplitScreen.m_drawCaption = TRUE;
}

void CPlaybackAuxToolBarDlg::ApplySkin() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_background.LoadFromSkin(QStringLiteral("auxiliary_toolbar"));
    SIZE start{0, 0};
    manager.GetLayoutSize(QStringLiteral("ID_Layout_aux_toolbar_btn_start_pos"), &start);
    m_btnStartPos = CPoint(start.cx, start.cy);
    m_btnSpace = manager.GetLayoutInt(QStringLiteral("ID_Layout_aux_toolbar_btn_space"));
    m_btnSnapshot.SetBitmap(4, QStringLiteral("btn_snapshot"));
    m_btnFullScreen.SetBitmap(4, QStringLiteral("btn_full_screen"));
    m_btnOpenFile.SetBitmap(4, QStringLiteral("btn_open_file"));
    m_btnRecord.SetBitmap(8, QStringLiteral("btn_record"));
    m_btnSidePaneDock.SetBitmap(6, QStringLiteral("btn_side_pane_dock"));
    m_btnMapDisplay.SetBitmap(6, QStringLiteral("btn_map_display"));
    if (const DropDownItem* item = m_btnSplitScreen.GetCurrentItem())
        m_btnSplitScreen.SetBitmap(item->imageCount, item->bitmapKey);

    m_textFont = m_dialogFont;
    manager.GetFont(&m_textFont, QStringLiteral("ID_font_aux_toolbar_text"));
    const COLORREF normal =
        manager.GetColor(QStringLiteral("ID_color_aux_toolbar_text_normal"), GetSysColorBtnText());
    const COLORREF disabled =
        manager.GetColor(QStringLiteral("ID_color_aux_toolbar_text_disabled"), GetSysColorBtnText());
    const COLORREF colors[8] = {normal, normal, normal, disabled, normal, normal, normal, disabled};
    m_btnSplitScreen.setFont(m_textFont);
    std::copy(std::begin(colors), std::end(colors), m_btnSplitScreen.m_textColors);
    RECT splitMargins{0, 0, 0, 0};
    manager.GetLayoutMargins(QStringLiteral("ID_Layout_btn_split_screen_text_margin"), &splitMargins);
    m_btnSplitScreen.m_textMargins = splitMargins;
    RecalcLayout();
}

void CPlaybackAuxToolBarDlg::ApplyTexts() {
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

BOOL CPlaybackAuxToolBarDlg::OnInitDialog() {
    InitDialogSteps();
    AddCmdUIControl(CPlaybackMainViewPaneDlg::ID_FULL_SCREEN, &m_btnFullScreen);
    AddCmdUIControl(CPlaybackMainViewPaneDlg::ID_SNAPSHOT, &m_btnSnapshot);
    AddCmdUIControl(CPlaybackMainViewPaneDlg::ID_MANUAL_RECORD, &m_btnRecord);
    Attach(GetWorktable(), 0, 0x40000000);
    Subscribe(CSystemMessage::GetList());
    m_btnSidePaneDock.SetCheck(CSystemSettings::GetInstance().m_sidePaneDock != 1);
    ShowSplitCount();
    return TRUE;
}

void CPlaybackAuxToolBarDlg::RecalcLayout() {
    // From the left: split, snapshot, record, open file, full screen, each at its ideal size.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    for (CBitmapButtonEx* button : {static_cast<CBitmapButtonEx*>(&m_btnSplitScreen), &m_btnSnapshot,
                                    &m_btnRecord, &m_btnOpenFile, &m_btnFullScreen}) {
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, size.cy);
        x += size.cx + m_btnSpace;
    }
    update();
}

bool CPlaybackAuxToolBarDlg::IsMapMode() const {
    return m_pViewPane != nullptr && m_pViewPane->m_mapMode != 0;
}

BOOL CPlaybackAuxToolBarDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    for (const PlaybackSplitItem& item : kPlaybackSplitItems) {
        if (item.command == id) {
            SelectSplitCount(item.count);
            return TRUE;
        }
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
    case IDC_BTN_FULL_SCREEN:
        ForwardCommand(CPlaybackMainViewPaneDlg::ID_FULL_SCREEN);
        return TRUE;
    case IDC_BTN_SNAPSHOT:
        ForwardCommand(CPlaybackMainViewPaneDlg::ID_SNAPSHOT);
        return TRUE;
    case IDC_BTN_RECORD:
        ForwardCommand(CPlaybackMainViewPaneDlg::ID_MANUAL_RECORD);
        return TRUE;
    case IDC_BTN_OPEN_FILE:
        OnOpenFile();
        return TRUE;
    case IDC_BTN_SIDE_PANE_DOCK:
        OnDockSide();
        return TRUE;
    default:
        return CContainerBar::OnCommand(wParam, lParam);
    }
}

void CPlaybackAuxToolBarDlg::ForwardCommand(UINT id) {
    const CWorktable* worktable = GetWorktable();
    CBaseDialog* target = worktable != nullptr ? worktable->GetMainViewPane() : nullptr;
    if (target == nullptr)
        target = m_pViewPane;
    if (target != nullptr)
        SendMessage(target->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    UpdateButtonStates();
}

void CPlaybackAuxToolBarDlg::SelectSplitCount(int count) {
    if (m_pGrid == nullptr)
        return;
    if (count == kMapModeCount) {
        if (IsMapMode() || m_pViewPane == nullptr)
            return;
        m_pViewPane->m_mapMode = 1;
        m_pViewPane->RecalcLayout();
        // The single row of four is the second layout of four panes.
        m_pGrid->SelectLayoutByCount(1, 4, true);
        ShowSplitCount();
        return;
    }
    if (IsMapMode()) {
        m_pViewPane->m_mapMode = 0;
        m_pViewPane->RecalcLayout();
    }
    m_pGrid->SelectLayoutByCount(0, count, true);
    ShowSplitCount();
}

void CPlaybackAuxToolBarDlg::ShowSplitCount() {
    if (m_pGrid == nullptr)
        return;
    const int count = IsMapMode() ? kMapModeCount : m_pGrid->GetWindowCount();
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    if (count != kMapModeCount && m_btnSplitScreen.GetCurrentId() != count &&
        m_btnSplitScreen.SelectItem(count)) {
        const DropDownItem* item = m_btnSplitScreen.GetCurrentItem();
        m_btnSplitScreen.SetBitmap(item->imageCount, item->bitmapKey);
        m_btnSplitScreen.UpdateText();
        RecalcLayout();
    }
    m_btnSplitScreen.SetCheck(count != kMapModeCount);
    m_btnMapDisplay.SetCheck(count == kMapModeCount);
    m_btnSplitScreen.update();
    m_btnMapDisplay.update();
}

void CPlaybackAuxToolBarDlg::OnSplitMenu(const CRect& buttonRect) {
    std::unique_ptr<QMenu> menu = BuildMenu(kPlaybackSplitMenu);
    TranslateMenu(menu.get());
    const int current = m_btnSplitScreen.GetCurrentId();
    for (const PlaybackSplitItem& item : kPlaybackSplitItems) {
        QAction* action = FindMenuItem(menu.get(), item.command);
        if (action == nullptr)
            continue;
        CBitmapEx icon;
        if (icon.LoadFromSkin(QString::fromLatin1(item.menuBitmap)))
            action->setIcon(QPixmap::fromImage(icon.GetImage()));
        action->setCheckable(true);
        action->setChecked(item.count == current);
    }
    TrackPopupMenu(menu.get(), QPoint(buttonRect.left, buttonRect.bottom), m_hWnd);
}

void CPlaybackAuxToolBarDlg::OnOpenFile() {
    CFileDialogEx dialog(QStringLiteral("rcd"), QString(), kRecordFileFilter, this, true);
    if (dialog.DoModal() != IDOK || m_pGrid == nullptr)
        return;
    CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(dialog.GetPathName());
    const bool opened = source != nullptr && m_pGrid->OpenStream(m_pGrid->GetFocusIndex(), source, 1.0f) != 0;
    if (!opened)
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_open_video_failed"),
                         GetLastErrorText());
    // The pane keeps its own reference.
    if (source != nullptr)
        source->Release();
}

void CPlaybackAuxToolBarDlg::OnDockSide() {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    settings.SetSidePaneDock(settings.m_sidePaneDock == 1 ? 0 : 1);
    SendBusMessage(CSystemMessage(CSystemMessage::kDockToggled));
}

void CPlaybackAuxToolBarDlg::OnSystemMessage(const CSystemMessage& message) {
    if (message.m_kind != CSystemMessage::kDockToggled)
        return;
    m_btnSidePaneDock.SetCheck(CSystemSettings::GetInstance().m_sidePaneDock != 1);
    m_btnSidePaneDock.update();
}

void CPlaybackAuxToolBarDlg::OnFocusPlayerMessage(const CMediaPlayerMessage& message) {
    // Play started and stopped, the record and the audio state.
    if (message.m_code == 1 || message.m_code == 3 || message.m_code == 13 || message.m_code == 14)
        UpdateButtonStates();
}

void CPlaybackAuxToolBarDlg::OnFocusStateChanged(bool, int, int) {
    UpdateButtonStates();
}

void CPlaybackAuxToolBarDlg::OnDisplayMessageAfter(const CDisplayMessage& message) {
    if (message.m_kind == kDisplayInitialised || message.m_kind == kDisplayLayoutChanged)
        ShowSplitCount();
}

void CPlaybackAuxToolBarDlg::UpdateButtonStates() {
    if (!m_initialised)
        return;
    UpdateControlsCmdUI();
    for (QWidget* button : {&m_btnSnapshot, &m_btnRecord, &m_btnFullScreen})
        button->update();
}
