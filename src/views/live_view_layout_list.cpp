/*
 * Keeps one display's saved layouts in list order, mirrors additions and deletions to the
 * configuration database, and puts a chosen layout on the video grid. LoadLayouts must run first,
 * since it sets the grid pointer and makes the first layout current. From then on tab clicks, new
 * layouts and tour ticks pass through ApplyLayout, which captures the grid into the outgoing
 * layout, opens the new layout's channels and announces the change on the message bus. The end
 * position of the list means that no layout is current, and each layout's m_index has to match its
 * place in the list.
 */
#include "views/live_view_layout_list.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/thread_context.h"
#include "app/message_receiver.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "platform/win/variant.h"
#include "ui/appearance_manager.h"
#include "views/multi_display_dlg.h"

namespace {

// With nobody logged in the layouts are read and stored under user id 0.
int CurrentUserId() {
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    return user != nullptr ? user->m_userId : 0;
}

// The device's channel of that number, or null.
CChannel* FindChannel(int deviceId, int channelNo) {
    CDevice* device = CDeviceManager::GetInstance().GetDevice(deviceId);
    if (device == nullptr)
        return nullptr;
    // Channel numbers need not match positions in the device, so the channels are searched by
    // number and empty slots are skipped.
    for (int i = 0; i < device->GetChannelCount(); ++i) {
        CChannel* channel = device->GetChannel(i);
        if (channel != nullptr && channel->GetChannelNo() == channelNo)
            return channel;
    }
    return nullptr;
}

} // namespace

// m_current is initialised from m_layouts.end(), so m_layouts must stay declared before m_current
// in the class.
CLiveViewLayoutList::CLiveViewLayoutList(int displayIndex)
    : m_current(m_layouts.end()), m_displayIndex(displayIndex) {
    VARIANT value = CSystemSettings::GetInstance().GetSystemValue(LayoutCountKey(), VARIANT(1));
    VARIANT number;
    // A stored value that does not convert to an integer leaves the next number at its default of
    // 1.
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
        m_nextLayoutNumber = number.lVal;
}

CLiveViewLayoutList::~CLiveViewLayoutList() {
    // The timer record is a member and carries this object as its user pointer, so a running timer
    // has to be taken out of the service before the object goes. No stop message is sent here.
    if (m_tourRunning)
        CTimerService::KillTimerIfAlive(m_tourTimer);
}

QString CLiveViewLayoutList::LayoutCountKey() const {
    return QStringLiteral("LayoutCount%1").arg(m_displayIndex);
}

int CLiveViewLayoutList::LoadLayouts(CMultiDisplayDlg* grid) {
    // The grid first: after a failed read the tour and the tab commands still work on an empty list.
    m_pGrid = grid;
    std::vector<LiveViewLayoutRecord> records;
    // A failed read returns before the default layout is made, so a read error does not add a row
    // to the database.
    if (!CConfigDatabase::GetInstance().ReadLayouts(CurrentUserId(), m_displayIndex, records))
        return 0;
    for (const LiveViewLayoutRecord& record : records)
        m_layouts.push_back(
            std::make_unique<CLiveViewLayout>(record, static_cast<int>(m_layouts.size()), grid));
    // The default layout goes through AddLayout and so uses up a number: with a next number of 1
    // its name ends in 1 and the following one gets 2.
    if (m_layouts.empty()) {
        LiveViewLayoutRecord record;
        MakeDefaultName(record.name);
        record.displayNumber = CSystemSettings::GetInstance().m_liveViewWindowCount;
        record.stayTime = 20;
        AddLayout(record);
    }
    // Nothing is current yet, so this captures nothing from the grid. If the default layout was
    // refused, begin() equals end() and ApplyLayout does nothing.
    ApplyLayout(m_layouts.begin());
    return 1;
}

CLiveViewLayoutList::Position CLiveViewLayoutList::AddLayout(const LiveViewLayoutRecord& record) {
    // The insert works on a copy, which leaves the caller's record alone, and the layout object is
    // then built from that same copy.
    LiveViewLayoutRecord stored = record;
    if (!CConfigDatabase::GetInstance().InsertLayout(stored, CurrentUserId(), m_displayIndex))
        return m_layouts.end();
    m_layouts.push_back(
        std::make_unique<CLiveViewLayout>(stored, static_cast<int>(m_layouts.size()), m_pGrid));
    // The number grows with each stored layout and is not lowered by a deletion, so default names
    // do not repeat after layouts are removed. It is written back at once under this display's own
    // key.
    ++m_nextLayoutNumber;
    CSystemSettings::GetInstance().SetSystemValue(LayoutCountKey(), VARIANT(m_nextLayoutNumber));
    return std::prev(m_layouts.end());
}

CLiveViewLayoutList::Position CLiveViewLayoutList::AddNamedLayout(const QString& name) {
    LiveViewLayoutRecord record;
    record.name = name;
    record.displayNumber = CSystemSettings::GetInstance().m_liveViewWindowCount;
    record.stayTime = 20;
    return AddLayout(record);
}

int CLiveViewLayoutList::DeleteLayout(int index) {
    const Position position = FindPosition(index);
    if (position == m_layouts.end())
        return 0;
    // The row goes first: if the database refuses, the list and the current position are still as
    // they were.
    if (!CConfigDatabase::GetInstance().DeleteLayout((*position)->m_layoutId))
        return 0;
    // Erasing a list element invalidates iterators to it, so m_current must be moved away before
    // the erase. The grid keeps showing its streams.
    if (position == m_current)
        m_current = m_layouts.end();
    Position next = m_layouts.erase(position);
    // Closes the gap in the numbering. Deleting index 1 of four layouts turns the old 2 and 3 into
    // 1 and 2, which keeps m_index equal to the tab index.
    for (int i = index; next != m_layouts.end(); ++next, ++i)
        (*next)->m_index = i;
    return 1;
}

void CLiveViewLayoutList::ApplyLayout(Position position) {
    if (position == m_current || position == m_layouts.end())
        return;
    // The outgoing layout takes over what the grid shows now. This has to come before the grid is
    // touched, or it would record the new layout's windows.
    if (m_current != m_layouts.end())
        (*m_current)->CaptureFromGrid();
    CLiveViewLayout& layout = **position;
    if (m_pGrid != nullptr) {
        CMultiDisplayDlg& grid = *m_pGrid;
        // Windows showing a stream that the layout does not name are closed at the end.
        std::vector<bool> marked(size_t(grid.GetMaxWindowCount()), false);
        // Covers the grid's maximum window count, not just the windows of the present layout, so
        // streams in windows beyond a smaller new layout are found too.
        for (int i = 0; i < grid.GetMaxWindowCount(); ++i) {
            CStreamMediaPlayer* player = grid.GetPlayer(i);
            marked[size_t(i)] = player != nullptr && player->GetSource() != nullptr;
        }
        // A maximized or full-screen window is put back to normal before the window arrangement
        // changes.
        const int mode = grid.GetDisplayMode();
        if (mode == CMultiDisplayDlg::kModeMaximized || mode == CMultiDisplayDlg::kModeWindowFullScreen)
            grid.RestoreNormalMode();
        // The first grid layout of the window count, whichever of them was shown when it was saved.
        const GridLayout* gridLayout = grid.FindLayout(layout.m_windowCount, 0);
        if (gridLayout != nullptr && gridLayout != grid.GetLayout()) {
            grid.SetLayout(gridLayout);
            // The focus must lie inside the new arrangement: focus 9 going from 16 windows to 4
            // falls back to window 0.
            if (grid.GetFocusIndex() >= gridLayout->windowCount)
                grid.SetFocusWindow(0);
            grid.update();
        }
        // A window whose channel no longer exists keeps its mark. If windows 0, 1 and 2 show
        // streams and the layout opens 0 and 2, just window 1 is closed below.
        for (const auto& [index, entry] : layout.m_windows) {
            CChannel* channel = FindChannel(entry.first, entry.second);
            if (channel == nullptr)
                continue;
            CMediaStreamSource* source = channel->GetDevice()->FindStreamSource(
                channel->GetChannelNo(), channel->GetInfo().streamType);
            // A failed open leaves the window empty; the others still open.
            if (grid.OpenStream(index, source, 1.0f) != 0 && index >= 0 && size_t(index) < marked.size())
                marked[size_t(index)] = false;
        }
        for (size_t i = 0; i < marked.size(); ++i) {
            if (marked[i])
                grid.CloseWindow(int(i));
        }
    }
    // Set before the message goes out, so a receiver that asks for the current position sees the
    // new one, and one that applies the same position again returns at once.
    m_current = position;
    SendBusMessage(CLiveViewLayoutMessage(this, CLiveViewLayoutMessage::kApplied, layout.m_index));
}

CLiveViewLayoutList::Position CLiveViewLayoutList::FindPosition(int index) {
    // The negative test comes first because the cast would turn -1 into a huge unsigned number. A
    // tab strip without a selection therefore ends up at the end position.
    if (index < 0 || static_cast<size_t>(index) >= m_layouts.size())
        return m_layouts.end();
    return std::next(m_layouts.begin(), index);
}

int CLiveViewLayoutList::SaveLayouts() {
    // The other layouts were captured when they were left; the current one has its latest windows
    // only on the grid.
    if (m_current != m_layouts.end())
        (*m_current)->CaptureFromGrid();
    // One refused layout must not lose the edits of the layouts after it.
    int result = 1;
    for (const auto& layout : m_layouts) {
        if (layout->Save() == 0)
            result = 0;
    }
    return result;
}

UINT CLiveViewLayoutList::TourIntervalMs() {
    // A setting of 20 seconds gives 20000 ms. The stay time stored with each layout plays no part
    // here.
    return UINT(CSystemSettings::GetInstance().m_layoutTourStayTime) * 1000u;
}

void CLiveViewLayoutList::TourTimerProc(UINT, void* user) {
    static_cast<CLiveViewLayoutList*>(user)->OnTourTimer();
}

int CLiveViewLayoutList::StartTour() {
    // A tour inside a window and the layout tour exclude each other, since both change what the
    // windows show.
    if (m_pGrid != nullptr && m_pGrid->GetRunningTourCount() > 0) {
        GetLastErrorText() = AppText("ID_string_should_stop_seq_tour");
        return 0;
    }
    if (!m_tourRunning) {
        m_tourTimer.callback = &CLiveViewLayoutList::TourTimerProc;
        m_tourTimer.user = this;
        CThreadContext* context = CThreadContext::GetCurrent();
        // The timer is started before anything visible changes, so a failure leaves the display
        // mode and the running flag untouched.
        if (context == nullptr || context->GetTimerService().SetTimer(m_tourTimer, TourIntervalMs()) == 0) {
            GetLastErrorText() = QStringLiteral("start timer failed\n");
            return 0;
        }
        if (m_pGrid != nullptr && (m_pGrid->GetDisplayMode() == CMultiDisplayDlg::kModeMaximized ||
                                   m_pGrid->GetDisplayMode() == CMultiDisplayDlg::kModeWindowFullScreen))
            m_pGrid->RestoreNormalMode();
        m_tourRunning = TRUE;
        SendBusMessage(CLiveViewLayoutMessage(this, CLiveViewLayoutMessage::kTourStarted));
    }
    return 1;
}

void CLiveViewLayoutList::StopTour() {
    if (!m_tourRunning)
        return;
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->GetTimerService().KillTimer(m_tourTimer);
    // The flag is cleared before the message is sent, so receivers that query IsTourRunning
    // already get the new state.
    m_tourRunning = FALSE;
    SendBusMessage(CLiveViewLayoutMessage(this, CLiveViewLayoutMessage::kTourStopped));
}

void CLiveViewLayoutList::OnTourTimer() {
    CThreadContext* context = CThreadContext::GetCurrent();
    if (context == nullptr)
        return;
    CTimerService& timers = context->GetTimerService();
    // Stopped during the switch and set again afterwards, so the stay time counts from the end of
    // the switch, however long the streams take to open.
    timers.KillTimer(m_tourTimer);
    // Wraps from the last layout to the first, and starts at the first when none is current. With
    // a single layout the next one is the current one and ApplyLayout does nothing.
    Position next = m_current == m_layouts.end() ? m_layouts.end() : std::next(m_current);
    if (next == m_layouts.end())
        next = m_layouts.begin();
    ApplyLayout(next);
    // The stay time is read anew so that a changed setting takes effect at this tick.
    timers.SetTimer(m_tourTimer, TourIntervalMs());
}

void CLiveViewLayoutList::MakeDefaultName(QString& out) const {
    // Builds the name without using up the number; AddLayout advances it after a successful
    // insert.
    out = CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_layout")) +
          QString::number(m_nextLayoutNumber);
}
