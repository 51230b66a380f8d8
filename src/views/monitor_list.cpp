#include "views/monitor_list.h"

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

void CMonitorList::RestoreWindows() {
    for (const MonitorRecord& record : m_records) {
        if (record.window != nullptr)
            ShowWindow(record.window.get(), SW_RESTORE);
    }
}

void CMonitorList::MinimizeWindows() {
    for (const MonitorRecord& record : m_records) {
        if (record.window != nullptr) {
            ShowWindow(record.window.get(), SW_MINIMIZE);
            ShowWindow(record.window.get(), SW_HIDE);
        }
    }
}
