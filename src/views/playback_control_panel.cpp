/*
 * Ties the time line to its scroll bar, its zoom controls and the players of the grid. The time
 * line's signals refresh the cached limits and view position, from which UpdateScrollBar sets the
 * bar; the user's moves on the bar go back through OnHScroll to the time line. Player messages
 * count only for players collected in m_players, and display messages only for the panel's own
 * grid. OnInitDialog must run before these paths work, since it creates the time line, finds the
 * grid, adds the rows and connects the signals.
 */
#include "views/playback_control_panel.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "media/players/media_player.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/players/sync_play_group.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"
#include "views/multi_display_dlg.h"

#include <algorithm>
#include <cmath>

// The child controls are members that also have this panel as their Qt parent. Members are
// destroyed before the QWidget base, so each leaves the parent's child list in time and is not
// deleted twice.
CPlaybackControlPanel::CPlaybackControlPanel(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_scrollBar(Qt::Horizontal, this),
      m_btnZoomOut(this, IDC_BTN_ZOOM_OUT), m_zoomSlider(FALSE, this, IDC_SLIDER_ZOOM),
      m_btnZoomIn(this, IDC_BTN_ZOOM_IN) {
    SetDlgCtrlID(&m_scrollBar, IDC_SCROLLBAR);
    // Hidden by the template: the wheel over the time line zooms.
    m_btnZoomOut.hide();
    m_zoomSlider.hide();
    m_btnZoomIn.hide();
    // Translates Qt's slider actions into the scroll codes OnHScroll takes. Qt emits this signal
    // after moving sliderPosition but before updating value, so a thumb move has to pass
    // sliderPosition.
    QObject::connect(&m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (m_settingScrollBar)
            return;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            OnHScroll(kScrollLineLeft, 0);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            OnHScroll(kScrollLineRight, 0);
            break;
        case QAbstractSlider::SliderPageStepSub:
            OnHScroll(kScrollPageLeft, 0);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            OnHScroll(kScrollPageRight, 0);
            break;
        case QAbstractSlider::SliderToMinimum:
            OnHScroll(kScrollLeft, 0);
            break;
        case QAbstractSlider::SliderToMaximum:
            OnHScroll(kScrollRight, 0);
            break;
        case QAbstractSlider::SliderMove:
            OnHScroll(kScrollThumbTrack, m_scrollBar.sliderPosition());
            break;
        default:
            return;
        }
        // A click ends its scroll at once; a thumb drag ends when the thumb is let go.
        if (action != QAbstractSlider::SliderMove)
            OnHScroll(kScrollEnd, 0);
    });
    QObject::connect(&m_scrollBar, &QAbstractSlider::sliderReleased, this, [this] {
        OnHScroll(kScrollThumbPosition, m_scrollBar.sliderPosition());
        OnHScroll(kScrollEnd, 0);
    });
}

CPlaybackControlPanel::~CPlaybackControlPanel() {
    // The slots capture this, so they are cut while all members still exist.
    for (auto& connection : m_connections)
        connection.disconnect();
}

BOOL CPlaybackControlPanel::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_timeLine.Create(this, CRect(0, 0, 10, 10), 0);
    CWorktable* worktable = GetWorktable();
    m_grid = worktable != nullptr ? worktable->m_pGrid : nullptr;
    m_rowPrefix = AppText("ID_string_player_window");
    if (m_grid != nullptr) {
        // One row per pane of the largest layout, so that a later switch to more panes finds rows.
        const int rows = std::max(m_grid->GetMaxWindowCount(), m_grid->GetWindowCount());
        // Captions count from 1 while rows and panes count from 0, so the row at index 0 is
        // captioned with 1. The caption is cut to 99 characters.
        for (int i = 1; i <= rows; ++i)
            m_timeLine.AddRow(QStringLiteral("%1 %2").arg(m_rowPrefix).arg(i).left(99));
        // Takes the players that exist already; those made later arrive with
        // kDisplayPlayerCreated.
        for (int i = 0; i < rows; ++i)
            AddGridPlayer(i);
        UpdateFocusPlayer();
        m_timeLine.ShowRow(m_grid->GetFocusIndex(), TRUE);
        m_timeLine.RelayoutRows();
        Subscribe(CDisplayMessage::GetList(), m_grid);
    }
    // This subscription names no sender, so OnMediaPlayerMessage has to sort out foreign players
    // itself.
    Subscribe(CMediaPlayerMessage::GetList());
    m_zoomSlider.SetRange(0, CTimeLineCtrl::kZoomStepCount - 1);
    m_zoomSlider.SetPos(std::clamp(m_timeLine.GetZoomStep(), 0, CTimeLineCtrl::kZoomStepCount - 1));

    // The signals are not connected yet, so the cached values are read once by hand for the first
    // UpdateScrollBar below.
    m_timeLine.GetScrollLimits(&m_lowest, &m_highest);
    m_firstVisible = m_timeLine.GetLeftViewPixel();
    m_visibleWidth = m_timeLine.GetRowsArea().Width() - 1;
    m_connections[0] = m_timeLine.ZoomStepChanged.connect(
        [this](CTimeLineCtrl*, unsigned int step) { OnZoomStepChanged(step); });
    m_connections[1] =
        m_timeLine.ScrollRangeChanged.connect([this](CTimeLineCtrl*, uint64_t lo, uint64_t hi) {
            m_lowest = lo;
            m_highest = hi;
            UpdateScrollBar();
        });
    m_connections[2] =
        m_timeLine.VisibleRangeChanged.connect([this](CTimeLineCtrl*, uint64_t first, uint64_t last) {
            m_firstVisible = first;
            m_visibleWidth = static_cast<int>(last - first);
            UpdateScrollBar();
        });
    m_connections[3] = m_timeLine.IndicatorDropped.connect(
        [this](CTimeLineCtrl*, COleDateTime time) { OnIndicatorDropped(time); });
    m_connections[4] = m_timeLine.SelectionChanged.connect([](CTimeLineCtrl*, int) {});
    UpdateScrollBar();
    return TRUE;
}

void CPlaybackControlPanel::ApplySkin() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_bottomSpace = manager.GetLayoutInt(QStringLiteral("ID_Layout_playback_ctrl_panel_bottom_space"));
    m_normalHeight = manager.GetLayoutInt(QStringLiteral("ID_Layout_playback_ctrl_panel_height"));
    m_expandedHeight = manager.GetLayoutInt(QStringLiteral("ID_Layout_playback_ctrl_panel_expanded_height"));
    m_backgroundColor = manager.GetColor(QStringLiteral("ID_color_timeline_panel_face"), m_backgroundColor);
    m_btnZoomIn.SetBitmap(3, QStringLiteral("btn_timeline_zoom_in"));
    m_btnZoomIn.SizeToBitmap();
    m_btnZoomOut.SetBitmap(3, QStringLiteral("btn_timeline_zoom_out"));
    m_btnZoomOut.SizeToBitmap();
    m_zoomSlider.SetBitmaps(QStringLiteral("timeline_zoom_slider_channel"),
                            QStringLiteral("timeline_zoom_slider_thumb"));
    // Comes last because the layout uses the bottom space and the button sizes set above.
    RecalcLayout();
}

void CPlaybackControlPanel::ApplyTexts() {
    m_btnZoomIn.setToolTip(AppText("ID_string_tooltip_zoomin"));
    m_btnZoomOut.setToolTip(AppText("ID_string_tooltip_zoomout"));
}

void CPlaybackControlPanel::RecalcLayout() {
    const CRect inner = GetInnerRect();
    // The time line gives up the bottom space: an inner height of 100 with a bottom space of 20
    // leaves it 80. The max keeps the rectangle from turning over when the panel is lower than
    // that space.
    const CRect line(inner.left, inner.top, inner.right, std::max(inner.top, inner.bottom - m_bottomSpace));
    m_timeLine.setGeometry(line.ToQRect());
    RECT area;
    m_timeLine.GetTimeAreaRect(CRect(0, 0, line.Width(), line.Height()), &area);
    // The bar takes its natural height unless the bottom space is smaller: a hint of 16 in a space
    // of 12 gives 12. It spans only the time area, so it lines up with the records and not with
    // the captions beside them.
    const int barHeight = std::min(m_scrollBar.sizeHint().height(), std::max(m_bottomSpace, 1));
    m_scrollBar.setGeometry(line.left + area.left, line.bottom, area.right - area.left, barHeight);
    // Zoom controls at the left edge of the bottom space, vertically centred.
    int x = inner.left;
    const int sliderHeight = std::min(m_zoomSlider.m_naturalHeight, m_bottomSpace);
    for (QWidget* control : std::initializer_list<QWidget*>{&m_btnZoomOut, &m_zoomSlider, &m_btnZoomIn}) {
        const int h = control == &m_zoomSlider ? sliderHeight : control->height();
        const int w = control == &m_zoomSlider ? m_zoomSlider.m_naturalWidth : control->width();
        control->setGeometry(x, line.bottom + (m_bottomSpace - h) / 2, w, h);
        x += w + 2;
    }
}

BOOL CPlaybackControlPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The zoom buttons also report their press and release: one click is one step.
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam);
    if (id == IDC_BTN_ZOOM_OUT) {
        // The slider is not moved here; it follows through ZoomStepChanged and OnZoomStepChanged.
        m_timeLine.SetZoomStep(m_timeLine.GetZoomStep() - 1, TRUE);
        return TRUE;
    }
    if (id == IDC_BTN_ZOOM_IN) {
        m_timeLine.SetZoomStep(m_timeLine.GetZoomStep() + 1, TRUE);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

BOOL CPlaybackControlPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == IDC_SLIDER_ZOOM &&
        (header->code == NM_SLIDER_POSCHANGED || header->code == NM_SLIDER_DRAGEND)) {
        m_timeLine.SetZoomStep(m_zoomSlider.GetPos(), TRUE);
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

void CPlaybackControlPanel::OnZoomStepChanged(unsigned int step) {
    // During a drag the thumb itself sets the zoom step through OnNotify, so the echo must not
    // move it under the mouse.
    if (m_zoomSlider.IsDragging())
        return;
    const int position =
        std::clamp(static_cast<int>(step), m_zoomSlider.GetRangeMin(), m_zoomSlider.GetRangeMax());
    if (position != m_zoomSlider.GetPos())
        m_zoomSlider.SetPos(position);
}

// Maps the cached limits and view onto the bar, whose value is the distance of the view's left
// edge from the lowest limit. With limits 1000 and 6000, a left edge at 2000 and a width of 800,
// the bar runs from 0 to 4200 with page 800 and value 1000.
void CPlaybackControlPanel::UpdateScrollBar() {
    // These values are unsigned, so the comparisons yield 0 where a plain subtraction would wrap
    // to a huge number.
    const uint64_t range = m_highest > m_lowest ? m_highest - m_lowest : 0;
    const uint64_t width = static_cast<uint64_t>(std::max(m_visibleWidth, 1));
    const uint64_t position = m_firstVisible > m_lowest ? m_firstVisible - m_lowest : 0;
    m_settingScrollBar = true;
    if (width >= range) {
        // Everything in view: nothing to scroll.
        m_scrollBar.setEnabled(false);
    } else if (range <= kScrollBarMax) {
        m_scrollBar.setEnabled(true);
        m_scrollBar.setRange(0, static_cast<int>(range - width));
        m_scrollBar.setPageStep(static_cast<int>(width));
        m_scrollBar.setValue(static_cast<int>(std::min(position, range - width)));
    } else {
        // A range beyond 31 bits is scaled down; positions and page keep their proportion.
        const double scale = static_cast<double>(kScrollBarMax) / static_cast<double>(range);
        // A range of 4294967294 gives a scale of 0.5, so a width of 1000 becomes a page of 500 and
        // a position of 2000000 becomes 1000000. The page stays at least 1 however small the scale
        // gets.
        const int page = std::max(1, static_cast<int>(static_cast<double>(width) * scale + 0.5));
        m_scrollBar.setEnabled(true);
        m_scrollBar.setRange(0, static_cast<int>(kScrollBarMax) - page);
        m_scrollBar.setPageStep(page);
        m_scrollBar.setValue(static_cast<int>(std::min<double>(static_cast<double>(position) * scale + 0.5,
                                                               static_cast<double>(kScrollBarMax - page))));
    }
    m_settingScrollBar = false;
}

void CPlaybackControlPanel::OnHScroll(int code, int trackPosition) {
    // The flag stays set during a scroll and is cleared by its end, which is why the slots above
    // send kScrollEnd after every click and after the thumb is let go.
    m_timeLine.m_userScrolling = code == kScrollThumbPosition || code == kScrollEnd ? FALSE : TRUE;
    // The time line knows the size of a line step, so these two codes skip the position arithmetic
    // below.
    if (code == kScrollLineLeft) {
        m_timeLine.ScrollLineLeft();
        return;
    }
    if (code == kScrollLineRight) {
        m_timeLine.ScrollLineRight();
        return;
    }
    if (code == kScrollEnd)
        return;
    // Qt's bar runs its range short by one page; positions are those of the view's left edge.
    const int minimum = m_scrollBar.minimum();
    const int maximum = m_scrollBar.maximum();
    // During actionTriggered, value still holds the place before the click, so the page step below
    // is applied once. From 1000 with page 800 and maximum 4200, a page right gives 1800, and with
    // a lowest limit of 1000 the view goes to 2800.
    int position = m_scrollBar.value();
    switch (code) {
    case kScrollPageLeft:
        position = std::max(minimum, position - m_scrollBar.pageStep());
        break;
    case kScrollPageRight:
        position = std::min(maximum, position + m_scrollBar.pageStep());
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        position = trackPosition;
        break;
    case kScrollLeft:
        position = minimum;
        break;
    case kScrollRight:
        position = maximum;
        break;
    default:
        return;
    }
    const uint64_t range = m_highest > m_lowest ? m_highest - m_lowest : 0;
    uint64_t offset = static_cast<uint64_t>(position - minimum);
    // Undoes the scaling of UpdateScrollBar, and must use the same ratio: with a range of
    // 4294967294, a bar position of 1000000 becomes an offset of 2000000 again.
    if (range > kScrollBarMax)
        offset = static_cast<uint64_t>(static_cast<double>(offset) * static_cast<double>(range) /
                                           static_cast<double>(kScrollBarMax) +
                                       0.5);
    uint64_t lowest = 0, highest = 0;
    // The limits are read afresh for ScrollTo, while the target starts from the cached m_lowest,
    // because the bar's position was computed from that.
    m_timeLine.GetScrollLimits(&lowest, &highest);
    m_timeLine.ScrollTo(m_lowest + offset, lowest, highest);
    InvalidateTimeLine(CTimeLineCtrl::kDirtyBody);
}

void CPlaybackControlPanel::InvalidateTimeLine(int dirty) {
    m_timeLine.Invalidate(dirty);
}

void CPlaybackControlPanel::OnIndicatorDropped(const COleDateTime& time) {
    if (m_focusPlayer == nullptr)
        return;
    // Inside a running group the player applies the seek to every member.
    if (!m_focusPlayer->Seek(time))
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_play_operate_failed"),
                         GetLastErrorText());
}

// The pointer is borrowed from the grid and may be null. It is fetched again on focus moves, on
// new players and on play time messages.
void CPlaybackControlPanel::UpdateFocusPlayer() {
    m_focusPlayer = m_grid != nullptr ? m_grid->GetFocusPlayer() : nullptr;
}

void CPlaybackControlPanel::AddGridPlayer(int index) {
    if (m_grid == nullptr)
        return;
    // A pane without a player adds nothing, and the set absorbs a player that is added twice.
    if (CMediaPlayer* player = m_grid->GetPlayer(index))
        m_players.insert(player);
}

// Rows and panes share their index, so the result serves for both. The grid is asked each time,
// which keeps the answer right after panes are swapped; -1 means the player is in none of the
// rows' panes.
int CPlaybackControlPanel::WindowIndexOf(const CMediaPlayer* player) const {
    if (m_grid == nullptr)
        return -1;
    for (int i = 0; i < m_timeLine.GetRowCount(); ++i)
        if (m_grid->GetPlayer(i) == player)
            return i;
    return -1;
}

void CPlaybackControlPanel::UpdateHandleEnabled() {
    // Outside a running group the handle is left as it is. Inside one it is disabled only when
    // every member has stopped.
    if (m_grid == nullptr || !m_grid->GetSyncPlayGroup().IsRunning())
        return;
    m_timeLine.m_handleEnabled = m_grid->GetSyncPlayGroup().AllStopped() ? FALSE : TRUE;
    InvalidateTimeLine(CTimeLineCtrl::kDirtyBody);
}

void CPlaybackControlPanel::OnMediaPlayerMessage(const CMediaPlayerMessage& message) {
    if (m_players.count(message.m_player) == 0)
        return;
    switch (message.m_code) {
    case 0: { // source changed
        const int row = WindowIndexOf(message.m_player);
        if (row < 0)
            break;
        CMediaStreamSource* source = message.m_player->GetSource();
        m_timeLine.SetRowRecords(row, source);
        // Without a source there is no play time to show, so only the row's records are updated.
        if (source != nullptr)
            m_timeLine.SetIndicatorTime(message.m_player->GetPlayTime(), TRUE, TRUE);
        break;
    }
    case 1: // play started
    case 2: // play state or speed changed
    case 3: // stopped
        UpdateHandleEnabled();
        break;
    case 4: // play time
        // The focus is refreshed before the comparison, so that only the player focused now moves
        // the indicator. In a group the other members report their times too, and those are
        // dropped here.
        UpdateFocusPlayer();
        if (m_focusPlayer != nullptr && m_focusPlayer == message.m_player)
            m_timeLine.SetIndicatorTime(m_focusPlayer->GetPlayTime(), FALSE, TRUE);
        break;
    default:
        break;
    }
}

void CPlaybackControlPanel::OnDisplayMessage(const CDisplayMessage& message) {
    if (message.m_grid != m_grid || m_grid == nullptr)
        return;
    switch (message.m_kind) {
    case kDisplayWindowsSwapped:
        // Only the rows need to change places: m_players holds players and not pane numbers.
        m_timeLine.SwapRows(message.m_value1, message.m_value2);
        InvalidateTimeLine(CTimeLineCtrl::kDirtyAll);
        break;
    case kDisplayFocusMoved:
        UpdateFocusPlayer();
        if (!m_grid->GetSyncPlayGroup().IsRunning()) {
            // The row losing the focus is hidden before the new one is shown, so a message naming
            // the same pane twice still leaves its row visible. A running group shows all rows, so
            // there the visibility is left alone.
            m_timeLine.ShowRow(message.m_value2, FALSE);
            m_timeLine.ShowRow(message.m_value1, TRUE);
            m_timeLine.RelayoutRows();
            if (m_focusPlayer != nullptr && m_focusPlayer->GetSource() != nullptr)
                m_timeLine.SetIndicatorTime(m_focusPlayer->GetPlayTime(), TRUE, FALSE);
        }
        InvalidateTimeLine(CTimeLineCtrl::kDirtyAll);
        break;
    case kDisplayPlayerCreated:
        // A player made in the focused pane becomes the focused player without any focus move.
        UpdateFocusPlayer();
        AddGridPlayer(message.m_value1);
        break;
    case kDisplaySyncPlayStarted:
    case kDisplaySyncPlayStopped: {
        const bool started = message.m_kind == kDisplaySyncPlayStarted;
        m_timeLine.m_selectionEnabled = started ? FALSE : TRUE;
        const int focus = m_grid->GetFocusIndex();
        // A start shows every row and a stop leaves only the focused one: with four rows and focus
        // 2, only row 2 stays. On a start the handle is not touched; UpdateHandleEnabled sets it
        // when the players report their states.
        for (int i = 0; i < m_timeLine.GetRowCount(); ++i)
            m_timeLine.ShowRow(i, started || i == focus ? TRUE : FALSE);
        // The handle may have been disabled while every member stood still; alone again, it moves.
        if (!started)
            m_timeLine.m_handleEnabled = TRUE;
        m_timeLine.LayoutRows();
        m_timeLine.UpdateDataRange();
        InvalidateTimeLine(CTimeLineCtrl::kDirtyAll);
        break;
    }
    default:
        break;
    }
}
