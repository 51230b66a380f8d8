#pragma once
// The monitors besides the primary one and the live-view windows on them. At most one secondary
// monitor is used: the first one that is not primary.

#include "platform/win/rect.h"

#include <QPointer>

#include <memory>
#include <vector>

class CSecondaryMonDlg;
class QScreen;

class CMonitorList {
public:
    struct MonitorRecord {
        int worktableKind = 1; // 1 live view, 2 playback, 3 map
        int displayIndex = 1;
        std::shared_ptr<CSecondaryMonDlg> window;
        QPointer<QScreen> monitor; // null until a monitor is assigned
        CRect workArea;
    };

    // Enumerates the monitors on first use.
    static CMonitorList& GetInstance();
    ~CMonitorList();

    // A maximised window on every record's monitor (its screen and its work area).
    void OpenWindows();
    // Destroys every window.
    void CloseWindows();
    // Minimising and restoring take a window's full-screen grid or pane where it has one: that is
    // what the monitor shows then, the window itself stays hidden behind it until Esc.
    void RestoreWindows();
    // Minimises, then hides every window.
    void MinimizeWindows();

    const std::vector<MonitorRecord>& GetRecords() const { return m_records; }

private:
    CMonitorList();
    CMonitorList(const CMonitorList&) = delete;
    CMonitorList& operator=(const CMonitorList&) = delete;

    std::vector<MonitorRecord> m_records;
};
