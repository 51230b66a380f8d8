#include "views/live_view_layout.h"

#include "app/config_database.h"

CLiveViewLayout::CLiveViewLayout(const LiveViewLayoutRecord& record, int index, CMultiDisplayDlg* grid)
    : m_index(index), m_layoutId(record.layoutId), m_name(record.name), m_windowCount(record.displayNumber),
      m_stayTime(record.stayTime), m_pGrid(grid), m_windows(record.windows) {}

int CLiveViewLayout::Save() {
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    if (!db.UpdateLayout(ToRecord(), m_layoutId))
        return 0;
    return db.WriteLayoutChannelMap(m_layoutId, m_windows) ? 1 : 0;
}

LiveViewLayoutRecord CLiveViewLayout::ToRecord() const {
    LiveViewLayoutRecord record;
    record.layoutId = m_layoutId;
    record.name = m_name;
    record.displayNumber = m_windowCount;
    record.stayTime = m_stayTime;
    record.windows = m_windows;
    return record;
}
