/*
 * Moves a saved layout between the grid, memory and the database. CaptureFromGrid refreshes the
 * members from what the grid shows, and Save writes the members as they stand, so a capture must
 * come first for the grid's current state to be stored.
 */
#include "views/live_view_layout.h"

#include "app/config_database.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "views/multi_display_dlg.h"

CLiveViewLayout::CLiveViewLayout(const LiveViewLayoutRecord& record, int index, CMultiDisplayDlg* grid)
    : m_index(index), m_layoutId(record.layoutId), m_name(record.name), m_windowCount(record.displayNumber),
      m_stayTime(record.stayTime), m_pGrid(grid), m_windows(record.windows) {}

void CLiveViewLayout::CaptureFromGrid() {
    if (m_pGrid == nullptr)
        return;
    m_windowCount = m_pGrid->GetWindowCount();
    m_windows.clear();
    for (int index = 0; index < m_windowCount; ++index) {
        CStreamMediaPlayer* player = m_pGrid->GetPlayer(index);
        CMediaStreamSource* source = player != nullptr ? player->GetSource() : nullptr;
        CChannel* channel = source != nullptr ? source->GetChannel() : nullptr;
        if (channel == nullptr || channel->GetDevice() == nullptr)
            continue;
        // Windows without a channel or device get no entry, so the keys may have gaps: four
        // windows with streams in 0 and 2 give a count of 4 and two entries.
        m_windows[index] = {channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()};
    }
}

int CLiveViewLayout::Save() {
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    // The window map is written only once the row update has succeeded.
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
