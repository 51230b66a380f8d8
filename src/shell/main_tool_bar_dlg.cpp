/*
 * Turns clicks and drags on the header bar into requests to others: worktable ids go to the thread
 * context's switcher, window commands go as messages to the main window. The click itself does not
 * check a worktable button; the worktable message that reports the switch does, so switches
 * started elsewhere show as well. The skin supplies the metrics for the layout, so skin and
 * captions must be set before the buttons are placed. m_maximized is the bar's own record of the
 * main window's state: it decides between restore and maximise, and whether a press drags the
 * window.
 */
#include "shell/main_tool_bar_dlg.h"

#include "app/thread_context.h"
#include "app/user_manager.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtGui/QMouseEvent>

namespace {

HWND MainWindowHandle() {
    return GetWidgetHwnd(GetThreadMainWindow());
}

// Button command ids double as worktable ids, so the id is passed on untranslated. Without a
// thread context the click has no effect.
void SwitchWorktable(int id) {
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->GetWorktableSwitcher().SwitchTo(id);
}

} // namespace

CMainToolBarDlg::CMainToolBarDlg(QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_btnLiveView(this, IDC_BTN_LIVEVIEW),
      m_btnPlayback(this, IDC_BTN_PLAYBACK), m_btnMap(this, IDC_BTN_MAP), m_btnSetup(this, IDC_BTN_SETUP),
      m_btnExit(this, IDC_BTN_EXIT), m_btnMin(this, IDC_BTN_MIN), m_btnMax(this, IDC_BTN_MAX) {
    // The worktable captions change width with the language.
    SetRelayoutOnLanguage(TRUE);
    // The map worktable does not exist; its button stays hidden.
    m_btnMap.hide();
}

void CMainToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button :
         {&m_btnLiveView, &m_btnPlayback, &m_btnMap, &m_btnSetup, &m_btnExit, &m_btnMin, &m_btnMax}) {
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
    }
}

BOOL CMainToolBarDlg::OnInitDialog() {
    InitDialogSteps();
    Subscribe(CWorktableMessage::GetList());
    // Measures the buttons, so their pictures, fonts and captions must be in place by now.
    RecalcLayout();
    return TRUE;
}

void CMainToolBarDlg::ApplySkin() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_background.LoadFromSkin(QStringLiteral("toolbar"));
    SIZE start{0, 0};
    manager.GetLayoutSize(QStringLiteral("ID_Layout_toolbar_btn_start_pos"), &start);
    m_btnStartPos = CPoint(start.cx, start.cy);
    m_btnSpace = manager.GetLayoutInt(QStringLiteral("ID_Layout_toolbar_btn_space"));

    RECT textMargins{0, 0, 0, 0};
    manager.GetLayoutMargins(QStringLiteral("ID_layout_toolbar_btn_text_margin"), &textMargins);
    // Starts again from the dialog font, so a repeated call does not build on the font of the
    // previous skin.
    m_buttonFont = m_dialogFont;
    manager.GetFont(&m_buttonFont, QStringLiteral("ID_font_main_toolbar_text"));
    const COLORREF normal =
        manager.GetColor(QStringLiteral("ID_color_main_toolbar_text_normal"), GetSysColorBtnText());
    const COLORREF selected =
        manager.GetColor(QStringLiteral("ID_color_main_toolbar_text_selected"), GetSysColorBtnText());
    m_btnLiveView.SetBitmap(6, QStringLiteral("btn_liveview"));
    m_btnPlayback.SetBitmap(6, QStringLiteral("btn_playback"));
    m_btnMap.SetBitmap(6, QStringLiteral("btn_map"));
    m_btnSetup.SetBitmap(6, QStringLiteral("btn_setup"));
    for (CBitmapButtonEx* button : {&m_btnLiveView, &m_btnPlayback, &m_btnMap, &m_btnSetup}) {
        button->m_textMargins = textMargins;
        button->setFont(m_buttonFont);
        // Normal, hover, pressed, disabled, then the same when checked.
        const COLORREF colors[8] = {normal, normal, normal, normal, selected, selected, selected, normal};
        // The last entry, checked but disabled, is the normal colour, so a disabled button does
        // not look selected.
        std::copy(std::begin(colors), std::end(colors), button->m_textColors);
    }
    m_btnExit.SetBitmap(3, QStringLiteral("btn_exit"));
    m_btnMin.SetBitmap(3, QStringLiteral("btn_min"));
    m_btnMax.SetBitmap(6, QStringLiteral("btn_max"));
}

// Changes the captions only; the new widths take effect at the next RecalcLayout, which the
// constructor requests for language changes.
void CMainToolBarDlg::ApplyTexts() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    SetWindowText(&m_btnLiveView, manager.GetString(QStringLiteral("ID_string_tooltip_liveview")));
    SetWindowText(&m_btnPlayback, manager.GetString(QStringLiteral("ID_string_tooltip_playback")));
    SetWindowText(&m_btnMap, manager.GetString(QStringLiteral("ID_string_tooltip_map")));
    SetWindowText(&m_btnSetup, manager.GetString(QStringLiteral("ID_string_tooltip_setup")));
}

void CMainToolBarDlg::RecalcLayout() {
    // Worktable buttons from the start position to the right; the map button is never placed.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    // With start 10, spacing 5 and ideal widths 80 and 90, live view lands at 10, playback at 95
    // and setup at 190.
    for (CBitmapButtonEx* button : {&m_btnLiveView, &m_btnPlayback, &m_btnSetup}) {
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, size.cy);
        x += size.cx + m_btnSpace;
    }
    // Exit at the right edge, maximise and minimise to its left, without spacing.
    int right = GetInnerRect().right;
    // The width is subtracted before placing: from a right edge of 1000 and widths of 40, exit
    // lands at 960, maximise at 920 and minimise at 880.
    for (CBitmapButtonEx* button : {&m_btnExit, &m_btnMax, &m_btnMin}) {
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        right -= size.cx;
        button->setGeometry(right, y, size.cx, size.cy);
    }
    update();
}

BOOL CMainToolBarDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_BTN_LIVEVIEW:
    case IDC_BTN_PLAYBACK:
    case IDC_BTN_MAP:
        SwitchWorktable(LOWORD(wParam));
        return TRUE;
    case IDC_BTN_SETUP:
        OnSetup();
        return TRUE;
    case IDC_BTN_EXIT:
        // The main window asks before it closes.
        SendMessage(MainWindowHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    case IDC_BTN_MIN:
        SendMessage(MainWindowHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return TRUE;
    case IDC_BTN_MAX:
        OnMaximize();
        return TRUE;
    default:
        return FALSE;
    }
}

// Setup needs some system permission; which one each page needs is checked by the page.
void CMainToolBarDlg::OnSetup() {
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    // One nonzero permission is enough to get in; having no current user counts as having none.
    if (user != nullptr && user->m_sysPermit != 0) {
        SwitchWorktable(IDC_BTN_SETUP);
        return;
    }
    AfxMessageBox(CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_no_permit")));
}

// The button shows its checked pictures (maximise) while the window is restored.
void CMainToolBarDlg::OnMaximize() {
    // Reads m_maximized before it is flipped. The first click finds 1, checks the button, restores
    // the window and stores 0; the second finds 0, unchecks it, maximises and stores 1.
    m_btnMax.SetCheck(m_maximized != 0 ? TRUE : FALSE);
    // Draws the new picture at once, before the message below changes the window's state.
    m_btnMax.repaint();
    if (m_maximized != 0) {
        SendMessage(MainWindowHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
        m_maximized = 0;
    } else {
        SendMessage(MainWindowHandle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        m_maximized = 1;
    }
    update();
}

CBitmapButtonEx* CMainToolBarDlg::GetWorktableButton(int id) {
    switch (id) {
    case IDC_BTN_LIVEVIEW:
        return &m_btnLiveView;
    case IDC_BTN_PLAYBACK:
        return &m_btnPlayback;
    case IDC_BTN_MAP:
        return &m_btnMap;
    case IDC_BTN_SETUP:
        return &m_btnSetup;
    default:
        return nullptr;
    }
}

void CMainToolBarDlg::OnWorktableMessage(const CWorktableMessage& message) {
    if (message.m_flag != 0)
        return;
    // For a switch from live view to playback the message carries new 1008 and old 1007: playback
    // is checked, live view unchecked. An old id of 0 leaves nothing to uncheck.
    if (CBitmapButtonEx* button = GetWorktableButton(message.m_newWorktable))
        button->SetCheck(TRUE);
    if (message.m_oldWorktable != 0) {
        if (CBitmapButtonEx* button = GetWorktableButton(message.m_oldWorktable))
            button->SetCheck(FALSE);
    }
}

// The restored window has no caption: a press on the bar starts moving it.
void CMainToolBarDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_maximized == 0) {
        const QPoint at = event->globalPosition().toPoint();
        // Posted rather than sent, so this press is finished before the main window starts the
        // move. The main window reads only HTCAPTION from it, not the position.
        PostMessage(MainWindowHandle(), WM_NCLBUTTONDOWN, HTCAPTION,
                    MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
    }
    CContainerBar::mousePressEvent(event);
}

void CMainToolBarDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The same path as the maximise button, so its picture and m_maximized stay in step.
        OnMaximize();
        event->accept();
        return;
    }
    CContainerBar::mouseDoubleClickEvent(event);
}
