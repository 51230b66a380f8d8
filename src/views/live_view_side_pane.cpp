/*
 * Lays out the foldable panes beside the video grid and turns actions in the device tree into
 * changes on that grid and in the PTZ pane. Notifications from the child panes come into OnNotify,
 * which sorts them into folding, a new layout, drag start, selection and double-click, while the
 * dual-stream command comes through OnCommand. A double-click and that command both end in
 * OpenTreeItem, which takes the grid from the worktable and toggles either one channel or the
 * stream pairs of a DVR. The layout tour blocks such changes, so the layout list is asked first.
 */
#include "views/live_view_side_pane.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "media/devices/drag_drop_record.h"
#include "media/devices/region.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/worktable.h"
#include "views/live_view_layout_list.h"
#include "views/multi_display_dlg.h"

#include <QtGui/QCursor>

CLiveViewSidePane::CLiveViewSidePane(CLiveViewLayoutList* layoutList, QWidget* parent)
    : CSidePane(parent), m_pLayoutList(layoutList), m_deviceList(this), m_imageParamPane(this),
      m_ptzPane(this) {}

CLiveViewSidePane::~CLiveViewSidePane() = default;

void CLiveViewSidePane::CreateChildDialogs() {
    CSidePane::CreateChildDialogs();
    m_deviceList.Create(this);
    m_deviceList.show();
    // The secondary monitor's live view has no event list.
    const CWorktable* worktable = GetWorktable();
    // A pane without a worktable counts as the main window's. Where m_eventList stays null, the
    // skin, layout and folding code has to test it before use.
    if (worktable == nullptr || worktable->m_secondary == 0) {
        m_eventList = std::make_unique<CEventListPaneDlg>(this);
        m_eventList->Create(this);
        m_eventList->show();
    }
    m_imageParamPane.Create(this);
    m_imageParamPane.show();
    m_ptzPane.Create(this);
    m_ptzPane.show();
}

BOOL CLiveViewSidePane::OnInitDialog() {
    CSidePane::OnInitDialog();
    // Folded before the layout runs, since RecalcLayout asks each pane for its height.
    m_imageParamPane.SetFolded(TRUE);
    RecalcLayout();
    return TRUE;
}

void CLiveViewSidePane::ApplySkin() {
    CSidePane::ApplySkin();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_paneWidth = manager.GetLayoutInt(QStringLiteral("ID_Layout_liveview_side_pane_width"));
    m_eventListHeight = manager.GetLayoutInt(QStringLiteral("ID_Layout_liveview_event_list_height"));
    // Unfolded below the device list, the event list shows this many pixels of lines.
    if (m_eventList != nullptr)
        m_eventList->m_contentHeight = m_eventListHeight;
}

void CLiveViewSidePane::RecalcLayout() {
    CSidePane::RecalcLayout();
    if (!m_deviceList.IsWindowCreated())
        return;
    const CRect inner = GetInnerRect();
    int bottom = inner.bottom;
    // Stacks a pane on the current bottom edge and then raises that edge, so the order of the
    // calls is the order from the bottom up. With the edge at 900 and heights of 200 and 30, the
    // PTZ pane takes 700 to 900 and the picture settings 670 to 700, leaving 670 for the lists.
    auto placeFromBottom = [&](CFoldingPaneDlg& pane) {
        const int height = pane.GetPaneHeight();
        pane.setGeometry(inner.left, bottom - height, inner.Width(), height);
        bottom -= height;
    };
    placeFromBottom(m_ptzPane);
    placeFromBottom(m_imageParamPane);
    int top = inner.top;
    if (m_eventList != nullptr) {
        if (m_deviceList.m_folded) {
            // The event list reaches from below the folded device list down to the panes below.
            top = inner.top + m_deviceList.GetPaneHeight();
            // In a pane too low for all its children the difference goes negative; the height is
            // then held at 0.
            m_eventList->setGeometry(inner.left, top, inner.Width(), std::max(bottom - top, 0));
            bottom = top;
        } else {
            placeFromBottom(*m_eventList);
        }
    }
    // The device list gets what is left: its folded height when the event list filled the rest,
    // otherwise everything above the panes already placed.
    m_deviceList.setGeometry(inner.left, inner.top, inner.Width(), std::max(bottom - inner.top, 0));
    update();
}

// The id is the dialog id of the pane asking to fold; an unknown id, or the event list's where
// there is none, changes nothing.
void CLiveViewSidePane::OnFoldRequest(UINT_PTR id) {
    CFoldingPaneDlg* sender = nullptr;
    if (id == CDeviceListPaneDlg::IDD)
        sender = &m_deviceList;
    else if (id == CEventListPaneDlg::IDD)
        sender = m_eventList.get();
    else if (id == CPtzPaneDlg::IDD)
        sender = &m_ptzPane;
    else if (id == CChannelParamAdjustPaneDlg::IDD)
        sender = &m_imageParamPane;
    if (sender == nullptr)
        return;
    sender->SetFolded(!sender->m_folded);
    // The device list and the event list are never folded together.
    if (m_eventList != nullptr && sender == &m_deviceList)
        m_eventList->SetFolded(FALSE);
    else if (sender == m_eventList.get())
        m_deviceList.SetFolded(FALSE);
    // Runs after both fold states are settled, because the placement depends on whether the device
    // list is folded.
    RecalcLayout();
}

// Null, or an item that stands for no channel, leaves the PTZ pane without a channel.
void CLiveViewSidePane::OnTreeSelection(const TreeItemInfo* info) {
    CChannel* channel = info != nullptr ? GetTreeItemChannel(*info) : nullptr;
    if (channel != nullptr) {
        m_ptzPane.SetChannel(channel);
        return;
    }
    m_ptzPane.SetChannel(nullptr);
}

void CLiveViewSidePane::OnBeginDrag(const TreeItemInfo* info) {
    if (info == nullptr)
        return;
    DragDropRecord record;
    // The kinds are bits, and the channel bit is tested first: a node that is both device and
    // channel is dragged as its channel.
    if (info->kind & TreeItemInfo::kChannel) {
        CChannel* channel = GetTreeItemChannel(*info);
        if (channel == nullptr)
            return;
        record = MakeChannelDragRecord(*channel);
    } else if (info->kind & TreeItemInfo::kDevice) {
        record = MakeDeviceDragRecord(*static_cast<CDevice*>(info->object));
    } else if (info->kind == TreeItemInfo::kRegion) {
        record = MakeRegionDragRecord(*static_cast<CRegion*>(info->object));
    } else {
        return;
    }
    // During a tour the drag still runs, but its record is marked as not droppable, and the
    // message appears after the drag has returned.
    const bool touring = m_pLayoutList != nullptr && m_pLayoutList->IsTourRunning();
    record.noDrop = touring ? 1 : 0;
    // A drag from the tree has no source pane, unlike one the grid starts, which fills in the
    // pane's id and index.
    record.sourceId = 0;
    record.windowIndex = -1;
    DoDragDropRecord(&m_deviceList.m_deviceTree, &record);
    if (touring)
        AfxMessageBox(
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_should_stop_tour")));
}

BOOL CLiveViewSidePane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // A fold request bearing this pane's own id is not for a child and goes on to the base class.
    if (header->code == NM_FOLD_REQUEST && header->idFrom != UINT_PTR(m_notifyId)) {
        OnFoldRequest(header->idFrom);
        *result = 0;
        return TRUE;
    }
    if (header->code == NM_PANE_RESIZED) {
        RecalcLayout();
        *result = 0;
        return TRUE;
    }
    // Both trees can start a drag, but selection, deletion and double-click count only in the
    // device tree. Other codes from either tree end here as handled and do not reach the base
    // class.
    if (header->idFrom == CDeviceListPaneDlg::IDC_TREE_DEVICE ||
        header->idFrom == CDeviceListPaneDlg::IDC_TREE_REGION) {
        const auto* tree = reinterpret_cast<const NMTREEVIEW*>(lParam);
        *result = 0;
        switch (header->code) {
        case TVN_BEGINDRAG:
            OnBeginDrag(reinterpret_cast<const TreeItemInfo*>(tree->itemNew.lParam));
            return TRUE;
        case NM_DBLCLK:
            if (header->idFrom == CDeviceListPaneDlg::IDC_TREE_DEVICE)
                OnTreeDoubleClick();
            return TRUE;
        case TVN_SELCHANGED:
            if (header->idFrom == CDeviceListPaneDlg::IDC_TREE_DEVICE)
                OnTreeSelection(reinterpret_cast<const TreeItemInfo*>(tree->itemNew.lParam));
            return TRUE;
        case TVN_DELETEITEM:
            // Deleting any item clears the PTZ channel, whichever item was selected, so the pane
            // does not hold on to a channel whose item is going.
            if (header->idFrom == CDeviceListPaneDlg::IDC_TREE_DEVICE)
                OnTreeSelection(nullptr);
            return TRUE;
        default:
            return TRUE;
        }
    }
    return CSidePane::OnNotify(wParam, lParam, result);
}

BOOL CLiveViewSidePane::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_DUAL_STREAM) {
        // Type 2 is the sub stream. It matters for a channel item; a DVR toggles both streams
        // whatever the type.
        OpenTreeItem(m_deviceList.GetContextItem(), 2);
        return TRUE;
    }
    return CSidePane::OnCommand(wParam, lParam);
}

void CLiveViewSidePane::OnTreeDoubleClick() {
    CDeviceListTreeCtrl& tree = m_deviceList.m_deviceTree;
    UINT flags = 0;
    // The item is found from the cursor's present position, converted to the viewport's
    // coordinates. A double-click on the empty part of the tree opens nothing.
    const HTREEITEM item = tree.HitTest(tree.viewport()->mapFromGlobal(QCursor::pos()), &flags);
    if (item == 0 || (flags & TVHT_ONITEM) == 0)
        return;
    if (const TreeItemInfo* info = tree.GetItemInfo(item))
        OpenTreeItem(*info, 1);
}

// Shows the message itself, so callers just stop on true. Without a layout list there is no tour
// to refuse for.
bool CLiveViewSidePane::RefuseDuringTour() const {
    if (m_pLayoutList == nullptr || !m_pLayoutList->IsTourRunning())
        return false;
    AfxMessageBox(AppText("ID_string_should_stop_tour"));
    return true;
}

void CLiveViewSidePane::OpenTreeItem(const TreeItemInfo& item, int streamType) {
    const CWorktable* worktable = GetWorktable();
    CMultiDisplayDlg* grid = worktable != nullptr ? worktable->m_pGrid : nullptr;
    if (grid == nullptr)
        return;
    // An IP camera's node stands for its only channel too.
    if (item.kind & TreeItemInfo::kChannel) {
        // The channel is looked up before the tour is asked about, so an item without one brings
        // up no message.
        if (CChannel* channel = GetTreeItemChannel(item); channel != nullptr && !RefuseDuringTour())
            OpenChannel(*grid, *channel, streamType);
    } else if (item.kind == TreeItemInfo::kDevice && item.object != nullptr) {
        auto* device = static_cast<CDevice*>(item.object);
        if (!RefuseDuringTour() && device->GetDeviceType() == kDeviceDVR)
            ToggleDvrPairs(*grid, *device);
    }
}

namespace {

// Opens the source in the window; a failure is shown with its reason.
void OpenShown(CMultiDisplayDlg& grid, int index, CMediaStreamSource* source) {
    // The source may be null: OpenStream then returns 0 and sets the reason that is shown here.
    if (grid.OpenStream(index, source, 1.0f) == 0)
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_open_video_failed"),
                         GetLastErrorText());
}

} // namespace

void CLiveViewSidePane::OpenChannel(CMultiDisplayDlg& grid, CChannel& channel, int streamType) {
    // A missing stream is not reported here; it skips the search for a window and fails in
    // OpenShown, which shows the reason.
    CMediaStreamSource* source = channel.GetDevice()->FindStreamSource(channel.GetChannelNo(), streamType);
    // A second double-click closes the channel where it is shown.
    if (const int shown = source != nullptr ? grid.FindSourceWindow(source) : -1; shown >= 0) {
        grid.CloseWindow(shown);
        return;
    }
    OpenShown(grid, grid.GetFocusIndex(), source);
}

// Channel i owns windows 2i and 2i + 1, for its main and sub stream, so i = 3 uses windows 6 and
// 7. Each channel is toggled by itself: in one call some pairs may close while others open.
void CLiveViewSidePane::ToggleDvrPairs(CMultiDisplayDlg& grid, CDevice& device) {
    const int channels = device.GetChannelCount();
    const int needed = 2 * channels;
    // Five channels need 10 windows; if the layouts have 4, 9 and 16, the search passes 10 to 15
    // and takes 16. When even the largest layout is too small, the present one stays.
    if (grid.GetWindowCount() < needed) {
        // The first layout with room for every pair: no layout may have exactly twice the channels,
        // and pairs in windows the layout hides would decode unseen.
        for (int count = needed; count <= grid.GetMaxWindowCount(); ++count) {
            if (grid.FindLayout(count, 0) != nullptr) {
                grid.SelectLayoutByCount(0, count, true);
                break;
            }
        }
    }
    for (int i = 0; i < channels; ++i) {
        CChannel* channel = device.GetChannel(i);
        if (channel == nullptr)
            continue;
        CMediaStreamSource* main = device.FindStreamSource(channel->GetChannelNo(), 1);
        CMediaStreamSource* sub = device.FindStreamSource(channel->GetChannelNo(), 2);
        const int mainShown = main != nullptr ? grid.FindSourceWindow(main) : -1;
        const int subShown = sub != nullptr ? grid.FindSourceWindow(sub) : -1;
        // One shown stream is enough to count the pair as open, so a half-open pair is closed, not
        // completed.
        if (mainShown >= 0) {
            grid.CloseWindow(mainShown);
            if (subShown >= 0)
                grid.CloseWindow(subShown);
        } else if (subShown >= 0) {
            grid.CloseWindow(subShown);
        } else if (2 * i + 1 < grid.GetMaxWindowCount()) {
            OpenShown(grid, 2 * i, main);
            OpenShown(grid, 2 * i + 1, sub);
        }
    }
}
