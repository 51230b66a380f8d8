/*
 * Drives a tool bar that picks how many windows a grid shows, switches map mode and passes other
 * buttons' commands to a view pane. Clicks and menu choices enter through OnSplitCommand and reach
 * SelectSplitCount, which changes the mode first and the grid second. ShowSplitCount then reads
 * the result back from the mode and the grid, so the buttons also follow layout changes made
 * elsewhere. Player and focus notifications refresh the command buttons, and the dock button
 * follows a system message.
 */
#include "views/split_tool_bar_dlg.h"

#include "app/system_settings.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"
#include "ui/worktable.h"
#include "views/multi_display_dlg.h"

#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

namespace {

// A menu item with a picture shows the picture where the check mark would be: a checked one gets
// its picture on a framed highlight with a tick in the corner, so that the check is seen.
QPixmap CheckedMenuPixmap(const QImage& glyph, const QPalette& palette) {
    QImage checked(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    checked.fill(Qt::transparent);
    QPainter painter(&checked);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so its straight sides stay
    // sharp: a 16 by 16 picture gets a box from 0.5 to 15.5.
    const QRectF box = QRectF(checked.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor back = palette.color(QPalette::Highlight);
    back.setAlpha(90);
    painter.setPen(palette.color(QPalette::Highlight));
    painter.setBrush(back);
    painter.drawRoundedRect(box, 2, 2);
    painter.drawImage(0, 0, glyph);
    const double w = checked.width();
    const double h = checked.height();
    // The points are fractions of the picture size, so the tick scales with it; at 16 by 16 it
    // runs from (8, 11.5) through (10.6, 14.4) to (15.4, 7.7).
    const QPointF tick[] = {{w * 0.50, h * 0.72}, {w * 0.66, h * 0.90}, {w * 0.96, h * 0.48}};
    painter.setBrush(Qt::NoBrush);
    // The wide stroke in the base colour goes first; the narrower one over it leaves a rim of
    // about 0.85 pixel on each side, which sets the tick off from the picture.
    painter.setPen(QPen(palette.color(QPalette::Base), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(tick, 3);
    painter.setPen(QPen(palette.color(QPalette::Highlight).darker(130), 1.8, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPolyline(tick, 3);
    // Painting has to end before the image is converted.
    painter.end();
    return QPixmap::fromImage(checked);
}

} // namespace

CSplitToolBarDlg::CSplitToolBarDlg(UINT templateId, std::span<const SplitToolBarItem> items,
                                   std::span<const MenuRow> menu, DWORD toggleStyle, QWidget* parent)
    : CContainerBar(templateId, parent, BACKGROUND_TRANSPARENT), m_btnSplitScreen(this, IDC_BTN_SPLIT_SCREEN),
      m_btnMapDisplay(this, IDC_BTN_MAP_DISPLAY, toggleStyle),
      m_btnSidePaneDock(this, IDC_BTN_SIDE_PANE_DOCK, toggleStyle), m_items(items), m_menu(menu) {
    // Entries are keyed by window count, so GetCurrentId yields a count that can go straight to
    // SelectSplitCount. Of two items with the same count the later would replace the earlier.
    for (const SplitToolBarItem& item : m_items)
        m_btnSplitScreen.m_items[item.count] =
            DropDownItem{QString::fromLatin1(item.tooltip), QString::fromLatin1(item.bitmap), 6};
    if (!m_items.empty())
        m_btnSplitScreen.SelectItem(m_items.front().count);
    m_btnSplitScreen.SetDropDownHandler(
        [this](const CRect& windowRect, const CPoint&) { OnSplitMenu(windowRect); });
    m_btnSplitScreen.m_drawCaption = TRUE;
    resize(width(), kBarHeight);
}

CSplitToolBarDlg::~CSplitToolBarDlg() {
    Unsubscribe();
}

bool CSplitToolBarDlg::OnSplitCommand(WPARAM wParam) {
    const UINT id = LOWORD(wParam);
    for (const SplitToolBarItem& item : m_items) {
        // Menu commands are matched by id alone, before the notification code is looked at; the
        // bar's own buttons below respond only to BN_CLICKED.
        if (item.command == id) {
            SelectSplitCount(item.count);
            return true;
        }
    }
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_BTN_SPLIT_SCREEN:
        // Pressing the button applies the count it already shows, which is how map mode is left:
        // with 4 on the button, the grid goes back to four windows. An id of 0 means no current
        // item and changes nothing, though the click still counts as handled.
        if (const int count = m_btnSplitScreen.GetCurrentId(); count != 0)
            SelectSplitCount(count);
        return true;
    case IDC_BTN_MAP_DISPLAY:
        SelectSplitCount(kMapModeCount);
        return true;
    case IDC_BTN_SIDE_PANE_DOCK:
        OnDockSide();
        return true;
    default:
        return false;
    }
}

void CSplitToolBarDlg::AddCommandButton(UINT command, CBitmapButtonEx* button) {
    AddCmdUIControl(command, button);
    m_commandButtons.push_back(button);
}

void CSplitToolBarDlg::InitSplitToolBar() {
    Attach(GetWorktable(), 0, 0x40000000);
    Subscribe(CSystemMessage::GetList());
    m_btnSidePaneDock.SetCheck(CSystemSettings::GetInstance().m_sidePaneDock != 1);
    ShowSplitCount();
}

void CSplitToolBarDlg::ApplySplitSkin(std::initializer_list<CBitmapButtonEx*> captionButtons) {
    LoadAuxToolBarSkin(&m_btnStartPos, &m_btnSpace);
    if (const DropDownItem* item = m_btnSplitScreen.GetCurrentItem())
        m_btnSplitScreen.SetBitmap(item->imageCount, item->bitmapKey);
    m_btnMapDisplay.SetBitmap(6, QStringLiteral("btn_map_display"));
    m_btnSidePaneDock.SetBitmap(6, QStringLiteral("btn_side_pane_dock"));
    ApplyAuxToolBarCaptions(&m_textFont, m_dialogFont, captionButtons);
    ApplyAuxToolBarCaptions(&m_textFont, m_dialogFont, {&m_btnSplitScreen});
    // The split button's caption has margins of its own.
    RECT splitMargins{0, 0, 0, 0};
    CAppearanceManager::GetInstance().GetLayoutMargins(
        QStringLiteral("ID_Layout_btn_split_screen_text_margin"), &splitMargins);
    m_btnSplitScreen.m_textMargins = splitMargins;
}

void CSplitToolBarDlg::ApplySplitTexts(QWidget* fullScreen, QWidget* snapshot, QWidget* record) {
    m_btnSplitScreen.UpdateText();
    CreateToolTip();
    const struct {
        QWidget* button;
        const char* key;
    } tips[] = {{fullScreen, "ID_string_tooltip_fullscreen"},
                {&m_btnSidePaneDock, "ID_string_tooltip_sidepane"},
                {snapshot, "ID_string_tooltip_snapshot"},
                {record, "ID_string_tooltip_record"}};
    for (const auto& tip : tips)
        m_toolTip.AddTool(tip.button, AppText(tip.key));
}

void CSplitToolBarDlg::ForwardCommand(UINT command) {
    const CWorktable* worktable = GetWorktable();
    CBaseDialog* target = worktable != nullptr ? worktable->GetMainViewPane() : nullptr;
    // The worktable's main view pane comes first; the bar's own view pane is used when there is no
    // worktable or it names no pane.
    if (target == nullptr)
        target = GetViewPaneDialog();
    // The message is packed like a button click, and SendMessage returns only after the pane has
    // handled it, so the refresh below sees the state the command left behind.
    if (target != nullptr)
        SendMessage(target->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    UpdateButtonStates();
}

void CSplitToolBarDlg::UpdateButtonStates() {
    if (!m_initialised)
        return;
    UpdateControlsCmdUI();
    for (QWidget* button : m_commandButtons)
        button->update();
}

void CSplitToolBarDlg::SelectSplitCount(int count) {
    if (!MaySelectSplitCount() || m_pGrid == nullptr)
        return;
    if (count == kMapModeCount) {
        if (IsMapMode() || GetViewPaneDialog() == nullptr)
            return;
        // The mode is set before the layout, so a layout message arriving during the change makes
        // ShowSplitCount read map mode and not a plain count of 4. Leaving map mode below keeps
        // the same order.
        SetViewMapMode(true);
        // The single row of four is the second layout of four windows.
        m_pGrid->SelectLayoutByCount(1, 4, true);
        ShowSplitCount();
        return;
    }
    if (IsMapMode())
        SetViewMapMode(false);
    m_pGrid->SelectLayoutByCount(0, count, true);
    ShowSplitCount();
}

void CSplitToolBarDlg::ShowSplitCount() {
    if (m_pGrid == nullptr)
        return;
    const int count = IsMapMode() ? kMapModeCount : m_pGrid->GetWindowCount();
    // The last shown count makes repeated calls cheap: SelectSplitCount and the layout message may
    // both report one change, and the second stops here. It starts at 0, so the first real count
    // gets through.
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    // In map mode the split button keeps its previous item, the count a click returns to.
    // Otherwise a new count, say 9 after 4, changes bitmap and caption, and the bar is laid out
    // again.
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

void CSplitToolBarDlg::OnSplitMenu(const CRect& buttonRect) {
    std::unique_ptr<QMenu> menu = BuildMenu(m_menu);
    TranslateMenu(menu.get());
    // Taken from the button and not from m_shownCount, which is kMapModeCount in map mode; there
    // the ticked item is the count the button would return to.
    const int current = m_btnSplitScreen.GetCurrentId();
    for (const SplitToolBarItem& item : m_items) {
        QAction* action = FindMenuItem(menu.get(), item.command);
        if (action == nullptr)
            continue;
        CBitmapEx icon;
        const bool checked = item.count == current;
        if (icon.LoadFromSkin(QString::fromLatin1(item.menuBitmap))) {
            QIcon shown(QPixmap::fromImage(icon.GetImage()));
            // The framed picture is added for the On state only, which Qt uses once the action is
            // checked. It has to be added before setIcon, because the action keeps its own copy of
            // the icon.
            if (checked)
                shown.addPixmap(CheckedMenuPixmap(icon.GetImage(), menu->palette()), QIcon::Normal, QIcon::On);
            action->setIcon(shown);
        }
        if (checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    TrackPopupMenu(menu.get(), QPoint(buttonRect.left, buttonRect.bottom), m_hWnd);
}

void CSplitToolBarDlg::OnDockSide() {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // A stored 1 becomes 0 and any other value becomes 1. The setting is written before the
    // message goes out because OnSystemMessage reads it back to set the button's check.
    settings.SetSidePaneDock(settings.m_sidePaneDock == 1 ? 0 : 1);
    SendBusMessage(CSystemMessage(CSystemMessage::kDockToggled));
}

void CSplitToolBarDlg::OnSystemMessage(const CSystemMessage& message) {
    if (message.m_kind != CSystemMessage::kDockToggled)
        return;
    m_btnSidePaneDock.SetCheck(CSystemSettings::GetInstance().m_sidePaneDock != 1);
    m_btnSidePaneDock.update();
}

void CSplitToolBarDlg::OnFocusPlayerMessage(const CMediaPlayerMessage& message) {
    // Play started and stopped, the record and the audio state.
    if (message.m_code == 1 || message.m_code == 3 || message.m_code == 13 || message.m_code == 14)
        UpdateButtonStates();
}

// The arguments are not needed: the refresh asks for the state of the command buttons afresh,
// whatever changed in the focus.
void CSplitToolBarDlg::OnFocusStateChanged(bool, int, int) {
    UpdateButtonStates();
}

void CSplitToolBarDlg::OnDisplayMessageAfter(const CDisplayMessage& message) {
    if (message.m_kind == kDisplayInitialised || message.m_kind == kDisplayLayoutChanged)
        ShowSplitCount();
}
