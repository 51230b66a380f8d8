#include "views/monitor_list.h"

#include "views/live_view_main_dlg.h"
#include "views/multi_display_dlg.h"
#include "views/secondary_mon_dlg.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

CMonitorList& CMonitorList::GetInstance() {
    static CMonitorList instance;
    return instance;
}

CMonitorList::CMonitorList() {
    m_records.push_back(MonitorRecord{});
    const QScreen* primary = QGuiApplication::primaryScreen();
    auto next = m_records.begin();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (next == m_records.end())
            break;
        if (screen == primary)
            continue;
        next->monitor = screen;
        next->workArea = CRect(screen->availableGeometry());
        ++next;
    }
}

CMonitorList::~CMonitorList() {
    CloseWindows();
}

void CMonitorList::OpenWindows() {
    for (MonitorRecord& record : m_records) {
        if (record.monitor.isNull() || record.window != nullptr)
            continue;
        record.window = std::make_shared<CSecondaryMonDlg>(record.worktableKind, record.displayIndex);
        record.window->Create(nullptr);
        // The screen first: where the screens are separate desktops (X screens) their work areas
        // share coordinates, and the geometry alone would put the window on the primary one.
        record.window->setScreen(record.monitor.data());
        record.window->setGeometry(record.workArea.ToQRect());
        ShowWindow(record.window.get(), SW_MAXIMIZE);
    }
}

void CMonitorList::CloseWindows() {
    for (MonitorRecord& record : m_records) {
        if (record.window == nullptr)
            continue;
        record.window->DestroyWindow();
        record.window.reset();
    }
}

namespace {

// What a record's window shows on its monitor: the full-screen grid (or pane) of its live view
// while there is one, which stands in for the hidden window, else the window itself.
QWidget* ShownWindowOf(CSecondaryMonDlg* window) {
    CLiveViewMainDlg* child = window->GetChildWorktable();
    QWidget* fullScreen = child != nullptr ? child->GetGrid()->GetFullScreenWindow() : nullptr;
    return fullScreen != nullptr ? fullScreen : window;
}

} // namespace

void CMonitorList::RestoreWindows() {
    for (const MonitorRecord& record : m_records) {
        if (record.window != nullptr)
            ShowWindow(ShownWindowOf(record.window.get()), SW_RESTORE);
    }
}

void CMonitorList::MinimizeWindows() {
    for (const MonitorRecord& record : m_records) {
        if (record.window != nullptr) {
            QWidget* shown = ShownWindowOf(record.window.get());
            ShowWindow(shown, SW_MINIMIZE);
            ShowWindow(shown, SW_HIDE);
        }
    }
}
