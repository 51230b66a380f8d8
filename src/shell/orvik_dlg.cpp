/*
 * Runs the main window from creation to teardown: DoModal creates it, waits in a local event loop
 * and destroys it once the dialog has finished. The worktables are registered with the thread's
 * switcher before OnInitDialog asks for the live view, and all share the area below the header.
 * Commands from the tool bar, the keyboard, the window manager and a second instance meet in
 * WindowProc, so the exit question has one place. ChangeState marks the window's own state
 * changes, which lets changeEvent react just to those made from outside and keep the secondary
 * monitor windows in step.
 */
#include "shell/orvik_dlg.h"

#include "app/player_skin.h"
#include "app/single_instance_guard.h"
#include "app/thread_context.h"
#include "app/user_manager.h"
#include "app/watchdog_link.h"
#include "app/worktable_switcher.h"
#include "media/devices/device_manager.h"
#include "platform/win/message_box.h"
#include "shell/orvik_app.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "views/monitor_list.h"

#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

COrvikDlg::COrvikDlg(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE),
      m_liveViewMainDlg(0), m_worktables{CWorktable(ID_WORKTABLE_LIVEVIEW), CWorktable(ID_WORKTABLE_PLAYBACK),
                                         CWorktable(ID_WORKTABLE_MAP), CWorktable(ID_WORKTABLE_SETUP)} {
    SetChildWindow(false);
}

COrvikDlg::~COrvikDlg() {
    Unsubscribe();
    // The switcher belongs to the thread context, which can outlive this window, and it was given
    // the addresses of these members; they must be taken back before the members go.
    if (CThreadContext* context = CThreadContext::GetCurrent()) {
        for (CWorktable& worktable : m_worktables)
            context->GetWorktableSwitcher().Unregister(&worktable);
    }
    // Clears the registration only if it is still this window's, so another main window would keep
    // its own.
    if (GetThreadMainWindow() == this)
        SetThreadMainWindow(nullptr);
}

// Null for an unknown id. CreateChildDialogs uses the result untested because it asks only for ids
// the constructor put into m_worktables.
CWorktable* COrvikDlg::FindWorktable(int id) {
    for (CWorktable& worktable : m_worktables) {
        if (worktable.m_commandId == id)
            return &worktable;
    }
    return nullptr;
}

int COrvikDlg::DoModal() {
    if (!IsWindowCreated())
        Create(parentWidget());
    // A local loop instead of QDialog::exec, which would block the secondary monitor windows.
    QEventLoop loop;
    const auto connection = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    // A window that was not created, or was already closed during its initialisation, will not
    // emit finished again; entering the loop then would wait forever.
    if (IsWindowCreated() && isVisible())
        loop.exec(QEventLoop::DialogExec);
    disconnect(connection);
    // Read before the teardown, so nothing that runs there can alter the answer.
    const int answer = result();
    DestroyWindow();
    return answer;
}

void COrvikDlg::CreateChildDialogs() {
    // A pop-up without caption; the header pane's tool bar offers minimise, maximise and exit.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // From here on GetThreadMainWindow gives this window, which is how the tool bar finds the
    // target of its commands.
    SetThreadMainWindow(this);

    CWorktable& liveView = *FindWorktable(ID_WORKTABLE_LIVEVIEW);
    liveView.AddWindow(&m_liveViewMainDlg);
    // Points into the dialog member, which keeps ownership. Live view and playback get a grid and
    // a main view pane here, setup does not.
    liveView.m_pGrid = m_liveViewMainDlg.GetGrid();
    liveView.m_pMainViewPane = m_liveViewMainDlg.GetMainViewPane();
    CWorktable& playback = *FindWorktable(ID_WORKTABLE_PLAYBACK);
    playback.AddWindow(&m_playbackMainDlg);
    playback.m_pGrid = m_playbackMainDlg.GetGrid();
    playback.m_pMainViewPane = m_playbackMainDlg.GetMainViewPane();
    FindWorktable(ID_WORKTABLE_SETUP)->AddWindow(&m_setupMainDlg);
    // The map worktable stays unregistered: its button switches nothing.
    if (CThreadContext* context = CThreadContext::GetCurrent()) {
        CWorktableSwitcher& switcher = context->GetWorktableSwitcher();
        for (const int id : {ID_WORKTABLE_LIVEVIEW, ID_WORKTABLE_PLAYBACK, ID_WORKTABLE_SETUP})
            switcher.Register(id, FindWorktable(id));
    }

    m_headerPane.Create(this);
    m_headerPane.show();
    // Created up front but hidden; the SwitchTo in OnInitDialog selects the first one.
    for (CBaseDialog* worktable :
         std::initializer_list<CBaseDialog*>{&m_liveViewMainDlg, &m_playbackMainDlg, &m_setupMainDlg}) {
        worktable->Create(this);
        worktable->hide();
    }
}

BOOL COrvikDlg::OnInitDialog() {
    CSingleInstanceGuard::GetInstance().SetMainWindow(m_hWnd);
    CBaseDialog::OnInitDialog();
    setWindowTitle(QString::fromLatin1(kProgramDisplayName));
    setWindowIcon(m_icon);
    // Comes before the SwitchTo below, so that this window also hears of the first switch.
    Subscribe(CWorktableMessage::GetList());
    CThreadContext* context = CThreadContext::GetCurrent();
    if (context != nullptr) {
        context->GetWorktableSwitcher().SwitchTo(ID_WORKTABLE_LIVEVIEW);
        // Set before the devices log in, so that asynchronous events have a window to arrive at;
        // WindowProc passes them back to the registry.
        context->GetAsyncEventRegistry().SetPostingWindow(m_hWnd, WM_ASYNC_EVENT);
    }
    CDeviceManager::GetInstance().LoginEnabledDevices();
    // Covers the work area even where no window manager carries out the maximise.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // The tool bar's m_maximized starts at 1 and depends on the window starting this way.
    ChangeState(SW_MAXIMIZE);
    CMonitorList::GetInstance().OpenWindows();
    SendBusMessage(CSystemMessage(CSystemMessage::kMainWindowUp));
    if (const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser())
        m_headerPane.GetSysInfoPane().SetUserText(user->m_account);
    return TRUE;
}

void COrvikDlg::ApplySkin() {
    CPlayerSkin::GetInstance().Load();
    CBitmapEx icon;
    if (icon.LoadFromSkin(QStringLiteral("main_icon")))
        m_icon = QIcon(QPixmap::fromImage(icon.GetImage()));
    // Before creation the icon is only kept in m_icon, and OnInitDialog sets it.
    if (IsWindowCreated())
        setWindowIcon(m_icon);
    RecalcLayout();
}

void COrvikDlg::RecalcLayout() {
    const CRect inner = GetInnerRect();
    // The header keeps its height and the worktables get the rest: an inner area 1080 high with a
    // header of 90 leaves 990. A header taller than the area leaves 0, not a negative height.
    const int headerHeight = m_headerPane.isHidden() ? 0 : m_headerPane.height();
    m_headerPane.setGeometry(inner.left, inner.top, inner.Width(), headerHeight);
    const QRect rest(inner.left, inner.top + headerHeight, inner.Width(),
                     std::max(0, inner.Height() - headerHeight));
    // Hidden worktables are sized too, so a switch needs no new layout.
    m_liveViewMainDlg.setGeometry(rest);
    m_playbackMainDlg.setGeometry(rest);
    m_setupMainDlg.setGeometry(rest);
}

void COrvikDlg::OnDestroy() {
    CWatchdogLink::GetInstance().Close();
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->SetActive(false);
    // Saved while the live view still exists, before the base class takes the window down.
    m_liveViewMainDlg.GetLayoutList().SaveLayouts();
    CMonitorList::GetInstance().CloseWindows();
    CBaseDialog::OnDestroy();
}

// Ends without asking. Whoever needs the exit question has to send WM_CLOSE, which leads to
// OnClose.
void COrvikDlg::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT COrvikDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ASYNC_EVENT:
        if (CThreadContext* context = CThreadContext::GetCurrent())
            context->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
        return 0;
    case WM_ACTIVATE_INSTANCE:
        OnActivateInstance();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system: 0xF032 becomes
        // 0xF030, SC_MAXIMIZE, and would match no case unmasked.
        OnSysCommand(static_cast<UINT>(wParam) & 0xFFF0);
        return 0;
    case WM_NCLBUTTONDOWN:
        // A press on the header's bar moves the restored window, as a caption would.
        if (wParam == HTCAPTION && windowHandle() != nullptr && !isMaximized())
            windowHandle()->startSystemMove();
        return 0;
    default:
        return CBaseDialog::WindowProc(message, wParam, lParam);
    }
}

void COrvikDlg::OnClose() {
    const QString question =
        CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_query_exit_system"));
    // Cancel is the default button, so a stray Enter keeps the program running.
    if (AfxMessageBox(question, MB_OKCANCEL | MB_DEFBUTTON2) == IDCANCEL)
        return;
    // As a dialog closes: like Cancel.
    OnCancel();
}

void COrvikDlg::OnActivateInstance() {
    // Restored the way the tool bar restores it, so the secondary windows come back too.
    if (IsIconic(m_hWnd))
        OnSysCommand(SC_RESTORE);
    SetForegroundWindow(m_hWnd);
}

void COrvikDlg::OnSysCommand(UINT command) {
    switch (command) {
    case SC_MINIMIZE:
        // Needed here because ChangeState keeps changeEvent from doing it.
        CMonitorList::GetInstance().MinimizeWindows();
        ChangeState(SW_MINIMIZE);
        break;
    case SC_MAXIMIZE:
    case SC_RESTORE:
        // Asked before ChangeState, after which the window no longer counts as minimised and the
        // secondary windows would stay down.
        if (IsIconic(m_hWnd))
            CMonitorList::GetInstance().RestoreWindows();
        ChangeState(command == SC_MAXIMIZE ? SW_MAXIMIZE : SW_RESTORE);
        break;
    case SC_CLOSE:
        SendMessage(m_hWnd, WM_CLOSE);
        break;
    default:
        break;
    }
}

void COrvikDlg::ChangeState(int showCommand) {
    // A counter instead of a flag: in a nested call it goes 1, 2, 1, 0, so the mark holds until
    // the outermost call returns.
    ++m_ownStateChange;
    ShowWindow(this, showCommand);
    --m_ownStateChange;
}

void COrvikDlg::changeEvent(QEvent* event) {
    CBaseDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_ownStateChange != 0 || !IsWindowCreated())
        return;
    // Minimised or restored by the window manager (task bar, keyboard): the secondary windows follow.
    const bool wasMinimized =
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) != 0;
    // Only crossing the minimised state matters. Going from maximised to normal size matches
    // neither branch and leaves the secondary windows alone.
    if (!wasMinimized && isMinimized())
        CMonitorList::GetInstance().MinimizeWindows();
    else if (wasMinimized && !isMinimized())
        CMonitorList::GetInstance().RestoreWindows();
}

void COrvikDlg::closeEvent(QCloseEvent* event) {
    // The window manager's close (Alt+F4) asks the exit question like every other way out.
    event->ignore();
    // Without a created window there is nothing to ask, and the close is simply ignored.
    if (IsWindowCreated())
        SendMessage(m_hWnd, WM_CLOSE);
}

void COrvikDlg::keyPressEvent(QKeyEvent* event) {
    // Esc asks before the program ends instead of ending it at once.
    if (event->key() == Qt::Key_Escape) {
        // Not passed on, because QDialog's own handler rejects the dialog on Esc.
        event->accept();
        SendMessage(m_hWnd, WM_CLOSE);
        return;
    }
    CBaseDialog::keyPressEvent(event);
}

void COrvikDlg::OnWorktableMessage(const CWorktableMessage& message) {
    if (message.m_flag != 0)
        return;
    CDialogPageSwitcher& switcher = m_setupMainDlg.GetPageSwitcher();
    // Setup's current page is told when its worktable is entered or left; a switch from live view
    // to playback touches neither branch.
    if (message.m_newWorktable == ID_WORKTABLE_SETUP)
        switcher.Activate();
    else if (message.m_oldWorktable == ID_WORKTABLE_SETUP)
        switcher.Deactivate();
}
