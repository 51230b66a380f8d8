#pragma once
// One saved arrangement of a live-view grid: its window count and the channel shown in each window.

#include "app/database_records.h"

#include <QString>

#include <map>
#include <utility>

class CMultiDisplayDlg;

class CLiveViewLayout {
public:
    CLiveViewLayout(const LiveViewLayoutRecord& record, int index, CMultiDisplayDlg* grid);
    CLiveViewLayout(const CLiveViewLayout&) = delete;
    CLiveViewLayout& operator=(const CLiveViewLayout&) = delete;

    // Takes the grid's window count and the channel of every window that shows a stream.
    void CaptureFromGrid();
    // Updates the layout's row, then rewrites its window map. 0 on a database failure.
    int Save();
    LiveViewLayoutRecord ToRecord() const;

    int m_index;
    int m_layoutId;
    QString m_name;
    int m_windowCount;
    int m_stayTime;
    CMultiDisplayDlg* m_pGrid;
    // window index -> {device id, channel number}
    std::map<int32_t, std::pair<int32_t, int32_t>> m_windows;
};
