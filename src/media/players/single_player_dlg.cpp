/*
 * Runs one video pane: it creates the stream player on demand, shows its picture above a status
 * bar and turns mouse holds into camera commands. Player callbacks go through one table that
 * decides on repainting and on the bus message, while button presses also reach the grid as
 * messages carrying the pane's index. A PTZ hold goes from press to timer to capture, and the loss
 * of the capture is what ends it, with m_ptz holding its state throughout. Two timers drive the
 * pane, one for the hold delay and one for tour steps.
 */
#include "media/players/single_player_dlg.h"

#include "app/last_error.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "app/user_manager.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/players/sequence_tour.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/players/sync_play_group.h"
#include "media/streams/stream_source.h"
#include "platform/win/capture.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Channel capability bit 0: the camera turns, tilts and zooms.
constexpr int kChannelCapPtz = 0x1;

// The rectangle grown (steps > 0) or shrunk (steps < 0) by steps x 5 % of its size on each side.
CRect InflateByFivePercent(const CRect& rect, int steps) {
    // int() cuts toward zero, so half a unit is added in the sign's direction to round to the
    // nearest: width 95 and steps -1 give -4.75, then -5.25, then -5.
    const int dx = int(rect.Width() * 0.05 * steps + (steps >= 0 ? 0.5 : -0.5));
    const int dy = int(rect.Height() * 0.05 * steps + (steps >= 0 ? 0.5 : -0.5));
    return CRect(rect.left - dx, rect.top - dy, rect.right + dx, rect.bottom + dy);
}

// Direction of each cell of a 3 x 3 grid, row by row; -1 for the centre, which keeps the direction.
constexpr int kCellDirections[9] = {1, 2, 3, 0, -1, 4, 7, 6, 5};
// Start code of each direction; its stop code is one more.
constexpr int kDirectionStartCodes[8] = {14, 0, 2, 4, 6, 8, 10, 12};
// Cursor resource of each direction.
constexpr int kDirectionCursors[8] = {204, 206, 192, 194, 196, 198, 200, 202};

constexpr int kCursorZoomIn = 210;
constexpr int kCursorZoomOut = 212;
constexpr int kCursorCentre = 208;
constexpr int kCursorClickPosition = 244;

constexpr int kPtzClickPositionCode = 37;

// Which listener operations repaint the pane and which bus code they go out as (-1: none).
struct NotificationRow {
    bool repaint;
    int code;
};
// Indexed by the operation number the callbacks pass, so the row order is fixed. Codes differ from
// operations: operation 2 goes out as 3, 3 as 2 and 12 as 10, while 8 only repaints.
constexpr NotificationRow kNotificationRows[18] = {
    {true, 0},   {true, 1},   {true, 3},   {true, 2},   {true, 4},  {false, 5},
    {false, 6},  {false, 7},  {true, -1},  {false, -1}, {false, 8}, {false, -1},
    {false, 10}, {false, 11}, {false, 12}, {true, 13},  {true, 14}, {true, -1},
};
constexpr int kOperationTimeChanged = 4;

bool HasPtzPermit(const CChannel* channel) {
    return (channel->GetInfo().operatePermit & CHANNEL_PERMIT_PTZ) != 0;
}

} // namespace

// A null marker makes the pane use its own, so m_operationMarker is never null. No player exists
// yet; GetPlayer creates it later with the stored binding.
CSinglePlayerDlg::CSinglePlayerDlg(int* operationMarker, MediaPlayerSourceBinding* binding, QWidget* parent)
    : CBaseDialog(kTemplateId, parent, BACKGROUND_OPAQUE), m_statusBar(this), m_binding(binding),
      m_operationMarker(operationMarker != nullptr ? operationMarker : &m_ownMarker) {
    m_statusBar.setFont(QFont());
    m_statusBar.SetProviders(ProvideStatusText, ProvideStateBits, this);
    // Without tracking, Qt reports moves only while a button is down, and the cursor could not
    // follow the zones.
    setMouseTracking(true);
    // The pane paints the video area itself when it shows no video.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSinglePlayerDlg::~CSinglePlayerDlg() {
    DestroyWindow();
    // Never created as a window, or destroyed already: the player may still be there.
    if (m_player != nullptr) {
        m_player->DestroyVideoWindow();
        delete m_player;
        m_player = nullptr;
    }
}

void CSinglePlayerDlg::InitControls() {
    m_grid = GetParentHwnd(this);
    RegisterDropTarget(this, kDragKindVideoWindow | kDragKindChannel);
    RecalcLayout();
}

void CSinglePlayerDlg::ApplySkin() {
    RecalcLayout();
    m_statusBar.Invalidate();
}

void CSinglePlayerDlg::RecalcLayout() {
    const CRect client = GetClientRect();
    // The inner max keeps the upper limit at or above the lower one, as std::clamp requires. A
    // skin bar of 20 in a client 10 high becomes 10 and leaves the video no height.
    const int barHeight =
        std::clamp(CPlayerSkin::GetInstance().m_statusBarHeight, 0, std::max(client.Height(), 0));
    m_statusBar.setGeometry(client.left, client.bottom - barHeight, client.Width(), barHeight);
    m_videoRect = CRect(client.left, client.top, client.right, client.bottom - barHeight);
    if (m_player != nullptr)
        m_player->MoveVideoWindow(m_videoRect);
}

void CSinglePlayerDlg::DrawBackground(QPainter* dc, const CRect&) {
    // The video window covers the video area while a source shows.
    if (m_player != nullptr && m_player->GetSource() != nullptr)
        return;
    const CPlayerSkin& skin = CPlayerSkin::GetInstance();
    if (skin.m_playerBackgroundBitmap.IsLoaded()) {
        dc->save();
        dc->setRenderHint(QPainter::SmoothPixmapTransform);
        dc->drawImage(m_videoRect.ToQRect(), skin.m_playerBackgroundBitmap.GetImage());
        dc->restore();
    } else {
        dc->fillRect(m_videoRect.ToQRect(), ColorFromRef(skin.m_playerBackground));
    }
}

void CSinglePlayerDlg::OnDestroy() {
    KillPtzTimer();
    m_tourTimer.stop();
    // The hold ends while the player and its stream still exist, so the camera gets its stop
    // command before the channel is let go.
    EndPtzHold();
    if (m_player != nullptr) {
        // Destroying the video window closes the stream.
        m_player->DestroyVideoWindow();
        delete m_player;
        m_player = nullptr;
    }
    m_dropTarget.Revoke();
    CBaseDialog::OnDestroy();
}

void CSinglePlayerDlg::SetImageScale(bool stretch) {
    // Kept even without a player, because CreatePlayer applies it to the next one.
    m_imageScale = stretch;
    if (m_player != nullptr && m_player->GetStretch() != stretch) {
        m_player->SetStretch(stretch);
        m_player->FitVideoToWindow();
    }
}

void CSinglePlayerDlg::SetSuspended(bool suspended) {
    m_suspended = suspended;
    if (m_player != nullptr)
        m_player->SetSuspended(suspended);
}

// Player and streams.

CStreamMediaPlayer* CSinglePlayerDlg::GetPlayer(bool create) {
    if (m_player == nullptr && create) {
        m_player = CreatePlayer(m_videoRect, this);
        if (m_player != nullptr)
            SendToGrid(WM_PANE_PLAYER_CREATED, 0);
    }
    return m_player;
}

CStreamMediaPlayer* CSinglePlayerDlg::CreatePlayer(const CRect& rect, QWidget* parent) {
    auto* player = new CStreamMediaPlayer(m_binding, this);
    if (!player->CreateVideoWindow(parent, rect)) {
        delete player;
        return nullptr;
    }
    // Scale and suspension may have been set before the player existed, so they are applied here.
    if (player->GetStretch() != m_imageScale) {
        player->SetStretch(m_imageScale);
        player->FitVideoToWindow();
    }
    player->SetSuspended(m_suspended);
    MakeVideoWindowMouseTransparent();
    return player;
}

void CSinglePlayerDlg::MakeVideoWindowMouseTransparent() {
    // The mouse over the picture belongs to the pane: its PTZ, its messages to the grid.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != &m_statusBar)
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

bool CSinglePlayerDlg::OpenStream(CSyncPlayGroup* group, CMediaStreamSource* source, float speed) {
    if (source == nullptr)
        return false;
    CStreamMediaPlayer* player = GetPlayer(true);
    if (player == nullptr)
        return false;
    // A running sync group takes local recordings only: other sources end with an error text and a
    // false result, before the stream is opened.
    if (group != nullptr && group->IsRunning()) {
        if (player->GetSyncPlayGroup() == nullptr)
            group->AddPlayer(player);
        if (source->GetStreamType() != kStreamLocalRecord) {
            GetLastErrorText() =
                CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_stream_cannot_sync"));
            return false;
        }
    }
    if (player->OpenStream(source, speed)) {
        player->ShowVideoWindow(true);
        return true;
    }
    if (player->GetSource() != nullptr)
        player->CloseStream();
    return false;
}

void CSinglePlayerDlg::CloseStream() {
    // The timer stops first, so no tour step can reopen a stream on the pane.
    m_tourTimer.stop();
    {
        COperationMark mark(m_operationMarker, kPaneOperationCloseStream);
        if (m_player != nullptr && m_player->GetSource() != nullptr) {
            // A camera still moving for this pane stops before its stream goes.
            EndPtzHold();
            m_player->CloseStream();
            m_player->ShowVideoWindow(false);
        }
    }
    // Reset even when no stream was open, and only on the pane's side: CSequenceTour::Stop clears
    // the tour's own state before it calls here.
    m_tour = nullptr;
    m_tourDwell = 0;
    m_tourRunning = false;
}

// Arms the timer but opens nothing, so the first channel must be requested separately through
// PlayNextTourItem. A call for a tour already set restarts the full wait. A dwell time of 0
// becomes 1, that is 1000 ms, which keeps the timer from firing without pause.
void CSinglePlayerDlg::StartTour(CSequenceTour* tour) {
    m_tour = tour;
    m_tourRunning = tour != nullptr;
    m_tourDwell = tour != nullptr ? tour->GetDwellTime() : 0;
    if (tour != nullptr)
        m_tourTimer.start(std::max(m_tourDwell, 1) * 1000, this);
    else
        m_tourTimer.stop();
    m_statusBar.Invalidate();
}

void CSinglePlayerDlg::PlayNextTourItem() {
    if (m_tour == nullptr)
        return;
    COperationMark mark(m_operationMarker, kPaneOperationTourStep);
    CChannel* channel = m_tour->NextChannel();
    if (channel == nullptr)
        return;
    CMediaStreamSource* source =
        channel->GetDevice()->FindStreamSource(channel->GetChannelNo(), channel->GetInfo().streamType);
    // The result is ignored: a channel whose source is missing or does not open is passed over at
    // the next tick, as NextChannel has already moved on.
    OpenStream(nullptr, source, 1.0f);
}

void CSinglePlayerDlg::OnTimer(int id) {
    if (id == kPtzHoldTimer) {
        // QBasicTimer repeats until stopped, so this makes the hold delay a single shot.
        KillPtzTimer();
        PtzHoldRecord now;
        // The channel, the mode or the mouse position may have changed during the delay, so the
        // conditions are checked again.
        if (m_ptz.state != PtzHoldRecord::kIdle || !PtzApplies(m_lastMousePoint))
            return;
        PtzZoneFromPoint(m_videoRect, m_lastMousePoint, now);
        if (now.zoneFlag != m_ptz.zoneFlag)
            return;
        // The channel is remembered so that the stop reaches the camera that was started, even if
        // the pane shows another by then.
        m_ptzChannel = GetPtzChannel();
        // The move runs only while the pane holds the mouse, so that losing it always stops the
        // camera: a hidden or disabled pane gets no capture and starts nothing.
        if (m_ptzChannel == nullptr || (SetCapture(this), GetCapture() != this)) {
            m_ptzChannel = nullptr;
            return;
        }
        m_ptz.direction = now.direction;
        m_ptz.speed = now.speed;
        // The ring moves the camera for either button; the centre zooms, in with the left button
        // and out with the right.
        if (m_ptz.zoneFlag != 0)
            m_ptz.state = PtzHoldRecord::kMoving;
        else
            m_ptz.state = m_ptz.button == 1 ? PtzHoldRecord::kZoomOutHold : PtzHoldRecord::kZoomInHold;
        UpdateCursor(m_lastMousePoint);
        // The state must be set by now, as SendPtzStart derives the command from it.
        SendPtzStart();
    } else if (id == kTourTimer) {
        PlayNextTourItem();
        if (m_tour != nullptr && m_tour->GetDwellTime() != m_tourDwell) {
            m_tourDwell = m_tour->GetDwellTime();
            m_tourTimer.start(std::max(m_tourDwell, 1) * 1000, this);
        }
    }
}

// Pure functions of the PTZ zones and the status line.

void CSinglePlayerDlg::PtzZoneFromPoint(const CRect& video, const CPoint& point, PtzHoldRecord& zone) {
    // Tries six nested rectangles from the innermost out. With steps of 5 % per side the first
    // covers the middle half of the width and height and is the centre, flag 0, where the speed
    // stays as it was. The five rings around it give speeds 0 to 4 outward. For a video 400 wide,
    // x = 90 at mid-height misses the innermost (100 to 300) but lies in the next (80 to 320): one
    // miss, speed 0, while x = 10 needs the full rectangle and gives speed 4.
    CRect found;
    int tried = 0;
    for (int k = 5; k >= 0; --k, ++tried) {
        found = InflateByFivePercent(video, -k);
        if (found.PtInRect(point))
            break;
    }
    if (tried == 0) {
        zone.zoneFlag = 0;
    } else {
        zone.zoneFlag = 1;
        zone.speed = std::min(tried - 1, 4);
    }
    if (tried == 6) {
        // Outside the picture (the mouse is held): grow until the point is inside. An empty
        // rectangle never grows, so the steps are bounded.
        for (int k = 1; k <= 1000 && !found.PtInRect(point); ++k)
            found = InflateByFivePercent(video, k);
    }
    const int w = found.Width();
    const int h = found.Height();
    // The direction comes from the thirds of the rectangle just found, not of the whole video. A
    // width of 400 gives columns at 0, 133, 267 and 400 from its left edge; the shared borders
    // leave no gap between cells.
    const int columns[4] = {found.left, found.left + int(w / 3.0 + 0.5), found.left + int(w * 2 / 3.0 + 0.5),
                            found.right};
    const int rows[4] = {found.top, found.top + int(h / 3.0 + 0.5), found.top + int(h * 2 / 3.0 + 0.5),
                         found.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const CRect cell(columns[column], rows[row], columns[column + 1], rows[row + 1]);
            if (cell.PtInRect(point)) {
                const int direction = kCellDirections[row * 3 + column];
                if (direction >= 0)
                    zone.direction = direction;
                return;
            }
        }
    }
}

// Zoom holds come first, because their direction may be left over from a ring. Direction 0, the
// left cell, gives 14 with the ring's speed; an invalid direction sends nothing.
bool CSinglePlayerDlg::GetPtzStartCommand(const PtzHoldRecord& hold, PtzCommand& command) {
    command.parameter = 0;
    if (hold.state == PtzHoldRecord::kZoomInHold || hold.state == PtzHoldRecord::kZoomOutHold) {
        command.code = hold.state == PtzHoldRecord::kZoomInHold ? 16 : 18;
        command.speed = 2;
        return true;
    }
    if (hold.direction < 0 || hold.direction > 7)
        return false;
    command.code = kDirectionStartCodes[hold.direction];
    command.speed = hold.speed;
    return true;
}

// Mirrors the start command: 16 is ended by 17, 18 by 19, and direction 0 by 15. A move that has
// drifted into the centre has zone flag 0 and gets no second stop, as OnMouseMove sent one on the
// way in.
bool CSinglePlayerDlg::GetPtzStopCommand(const PtzHoldRecord& hold, PtzCommand& command) {
    command.parameter = 0;
    command.speed = 2;
    if (hold.state == PtzHoldRecord::kZoomInHold || hold.state == PtzHoldRecord::kZoomOutHold) {
        command.code = hold.state == PtzHoldRecord::kZoomInHold ? 17 : 19;
        return true;
    }
    if (hold.zoneFlag == 0 || hold.direction < 0 || hold.direction > 7)
        return false;
    command.code = kDirectionStartCodes[hold.direction] + 1;
    return true;
}

// Numbers the cells of an 8 by 5 grid row by row from 0. In a picture of 800 x 500 at the origin
// the point (450, 260) falls in column 4 and row 2, so the cell is 20. Integer division would
// break on an empty picture, hence the -1; the point must lie inside the picture.
int CSinglePlayerDlg::ClickPositionCell(const CRect& picture, const CPoint& point) {
    if (picture.Width() <= 0 || picture.Height() <= 0)
        return -1;
    const int column = (point.x - picture.left) * 8 / picture.Width();
    const int row = (point.y - picture.top) * 5 / picture.Height();
    return column + 8 * row;
}

// 0 means that the pane has no cursor of its own to show, as for a move resting in the centre. An
// idle record in the centre gives the centre cursor instead.
int CSinglePlayerDlg::PtzCursorId(const PtzHoldRecord& hold) {
    if (hold.state == PtzHoldRecord::kZoomInHold)
        return kCursorZoomIn;
    if (hold.state == PtzHoldRecord::kZoomOutHold)
        return kCursorZoomOut;
    if (hold.zoneFlag != 0 && hold.direction >= 0 && hold.direction <= 7)
        return kDirectionCursors[hold.direction];
    if (hold.state == PtzHoldRecord::kIdle)
        return kCursorCentre;
    return 0;
}

Qt::CursorShape CSinglePlayerDlg::CursorShapeOf(int cursorId) {
    switch (cursorId) {
    case 192: // up
    case 200: // down
        return Qt::SizeVerCursor;
    case 196: // right
    case 204: // left
        return Qt::SizeHorCursor;
    case 194: // up-right
    case 202: // down-left
        return Qt::SizeBDiagCursor;
    case 198: // down-right
    case 206: // up-left
        return Qt::SizeFDiagCursor;
    case kCursorCentre:
        return Qt::CrossCursor;
    case kCursorZoomIn:
    case kCursorZoomOut:
        return Qt::SizeAllCursor;
    case kCursorClickPosition:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QString CSinglePlayerDlg::FormatPlaybackStatus(const QString& stateName, int state, float speed,
                                               int elapsedSeconds, int totalSeconds) {
    // Negative times count as 0. 3725 seconds split into 3725 / 3600 = 1, 62 % 60 = 2 and 3725 %
    // 60 = 5, shown as 01:02:05.
    const int elapsed = std::max(elapsedSeconds, 0);
    const int total = std::max(totalSeconds, 0);
    const QString time =
        FormatTextV(QStringLiteral("%02d:%02d:%02d / %02d:%02d:%02d"), elapsed / 3600, elapsed / 60 % 60,
                    elapsed % 60, total / 3600, total / 60 % 60, total % 60);
    // The speed shows only while playing and only when it is not normal: 0.5 is written as a
    // fraction with 1.0 / 0.5 = 2 below the line, 4 as 4X.
    if (state == kPlayerPlaying && speed != 1.0f) {
        if (std::fabs(speed) < 1.0f)
            return FormatTextV(QStringLiteral("%s 1/%2.0fX  %s"), stateName, 1.0 / speed, time);
        return FormatTextV(QStringLiteral("%s %2.0fX  %s"), stateName, double(speed), time);
    }
    if (state == kPlayerStopped)
        return stateName;
    return FormatTextV(QStringLiteral("%s  %s"), stateName, time);
}

// Without a source the left part is the window number counted from 1 and the right part is empty.
// A live stream shows frame rate and bit rate on the right, other types the play state and the
// times.
QString CSinglePlayerDlg::GetStatusText(int part) {
    CMediaStreamSource* source = m_player != nullptr ? m_player->GetSource() : nullptr;
    if (source == nullptr)
        return part == 0 ? QString::number(GetIndex() + 1) : QString();
    if (part == 0)
        return source->GetChannel() != nullptr ? source->GetChannel()->GetDisplayName() : QString();
    if (source->GetStreamType() == kStreamLive) {
        QString bitrate;
        FormatSizeText(m_player->GetBitrate(), nullptr, "bps", 64, bitrate);
        return FormatTextV(QStringLiteral("%dF/"), m_player->GetActualFps()) + bitrate;
    }
    const int state = m_player->GetPlayState();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const QString name = manager.LookupName(manager.PlayStateNames,
                                            (state & kPlayerSyncLost) != 0 ? UINT(-1) : UINT(state & 0xFF));
    int elapsed, total;
    {
        // The reader thread moves the cursor under the source's lock.
        kvt::CScopedLock lock(&source->GetLock());
        elapsed = source->GetPlayCursor().GetElapsedSeconds();
        total = source->GetPlayCursor().GetTotalSeconds();
    }
    return FormatPlaybackStatus(name, state & 0xFF, m_player->GetSpeed(), elapsed, total);
}

// Bit numbers are icon numbers in the skin's strip, and the bar shows at most the four lowest. A
// live pane with all five bits set, 0x2F, therefore shows icons 0 to 3 and drops 5, the tour's.
unsigned CSinglePlayerDlg::GetStateBits() {
    CMediaStreamSource* source = m_player != nullptr ? m_player->GetSource() : nullptr;
    if (source == nullptr)
        return 0;
    unsigned bits = 0;
    if (m_player->IsRecording())
        bits |= 0x01;
    if (source->GetStreamType() == kStreamLive) {
        if (m_player->IsListening())
            bits |= 0x02;
        if (m_player->IsTalking())
            bits |= 0x04;
        if (m_tourRunning)
            bits |= 0x20;
    }
    if (m_player->IsInSyncGroup())
        bits |= 0x08;
    return bits;
}

void CSinglePlayerDlg::ProvideStatusText(int part, QString& text, void* user) {
    text = static_cast<CSinglePlayerDlg*>(user)->GetStatusText(part);
}

unsigned CSinglePlayerDlg::ProvideStateBits(void* user) {
    return static_cast<CSinglePlayerDlg*>(user)->GetStateBits();
}

// Drops.

DROPEFFECT CSinglePlayerDlg::OnDragEnter(const DragDropRecord*, DWORD, const CPoint*) {
    return DROPEFFECT_MOVE;
}

DROPEFFECT CSinglePlayerDlg::OnDragOver(const DragDropRecord*, DWORD, const CPoint*) {
    return DROPEFFECT_MOVE;
}

BOOL CSinglePlayerDlg::OnDrop(const DragDropRecord* record, DROPEFFECT, const CPoint*) {
    SendToGrid(WM_PANE_DROP, reinterpret_cast<LPARAM>(record));
    return TRUE;
}

// Player notifications.

void CSinglePlayerDlg::PublishPlayerMessage(int operation, CMediaPlayer* player) {
    if (operation < 0 || operation >= int(std::size(kNotificationRows)))
        return;
    const NotificationRow& row = kNotificationRows[operation];
    if (row.repaint) {
        update();
        m_statusBar.Invalidate();
    }
    if (row.code < 0)
        return;
    // Time changes of a live stream still repaint the pane but stay off the bus, as do those
    // without a source.
    if (operation == kOperationTimeChanged) {
        CMediaStreamSource* source = player != nullptr ? player->GetSource() : nullptr;
        if (source == nullptr || source->GetStreamType() == kStreamLive)
            return;
    }
    SendBusMessage(CMediaPlayerMessage(player, row.code));
}

void CSinglePlayerDlg::OnSourceChanged(CMediaPlayer* player) {
    // The camera a hold moves is no longer shown.
    if (m_ptzChannel != nullptr && m_ptzChannel != GetPtzChannel())
        EndPtzHold();
    PublishPlayerMessage(0, player);
}
void CSinglePlayerDlg::OnPlayStarted(CMediaPlayer* player) {
    PublishPlayerMessage(1, player);
}
void CSinglePlayerDlg::OnPlayStopped(CMediaPlayer* player) {
    EndPtzHold();
    PublishPlayerMessage(2, player);
}
void CSinglePlayerDlg::OnPlayStateChanged(CMediaPlayer* player) {
    PublishPlayerMessage(3, player);
}
void CSinglePlayerDlg::OnTimeChanged(CMediaPlayer* player) {
    PublishPlayerMessage(4, player);
}
void CSinglePlayerDlg::OnBeginReached(CMediaPlayer* player) {
    PublishPlayerMessage(5, player);
}
void CSinglePlayerDlg::OnEndReached(CMediaPlayer* player) {
    PublishPlayerMessage(6, player);
}
void CSinglePlayerDlg::OnDecoderFailed(CMediaPlayer* player) {
    PublishPlayerMessage(7, player);
}
void CSinglePlayerDlg::OnNoData(CMediaPlayer* player) {
    PublishPlayerMessage(8, player);
}
void CSinglePlayerDlg::OnInterrupted(CMediaPlayer* player) {
    // A recording that cannot be read on stops its player; the reason is the last-error text.
    CMediaStreamSource* source = player != nullptr ? player->GetSource() : nullptr;
    if (source != nullptr && source->GetStreamType() == kStreamLocalRecord && !GetLastErrorText().isEmpty())
        ShowTipBox(QStringLiteral("%s"), GetLastErrorText());
    PublishPlayerMessage(9, player);
}
void CSinglePlayerDlg::OnDecoderCreated(CMediaPlayer* player) {
    PublishPlayerMessage(10, player);
}
void CSinglePlayerDlg::OnDecoderClosed(CMediaPlayer* player) {
    PublishPlayerMessage(11, player);
}
void CSinglePlayerDlg::OnSeekDone(CMediaPlayer* player) {
    PublishPlayerMessage(12, player);
}
void CSinglePlayerDlg::OnReserved13(CMediaPlayer* player) {
    PublishPlayerMessage(13, player);
}
void CSinglePlayerDlg::OnReserved14(CMediaPlayer* player) {
    PublishPlayerMessage(14, player);
}
void CSinglePlayerDlg::OnRecordStateChanged(CMediaPlayer* player) {
    PublishPlayerMessage(15, player);
}
void CSinglePlayerDlg::OnAudioStateChanged(CMediaPlayer* player) {
    PublishPlayerMessage(16, player);
}
void CSinglePlayerDlg::OnRefresh(CMediaPlayer* player, int) {
    PublishPlayerMessage(17, player);
}

// Mouse.

LPARAM CSinglePlayerDlg::ScreenPoint(const CPoint& point) const {
    // Each coordinate is cut to 16 bits in two's complement, so a screen x of -10, left of the
    // primary screen, travels as 0xFFF6 and the receiver must sign-extend it.
    const QPoint screen = mapToGlobal(QPoint(point.x, point.y));
    return MAKELPARAM(WORD(screen.x() & 0xFFFF), WORD(screen.y() & 0xFFFF));
}

LRESULT CSinglePlayerDlg::SendToGrid(UINT message, LPARAM lParam) {
    return SendMessage(m_grid, message, WPARAM(*m_index), lParam);
}

CChannel* CSinglePlayerDlg::GetPtzChannel() const {
    CMediaStreamSource* source = m_player != nullptr ? m_player->GetSource() : nullptr;
    CChannel* channel = source != nullptr ? source->GetChannel() : nullptr;
    if (channel == nullptr || (channel->GetInfo().caps & kChannelCapPtz) == 0)
        return nullptr;
    return channel;
}

bool CSinglePlayerDlg::PtzApplies(const CPoint& point) const {
    const CChannel* channel = GetPtzChannel();
    return m_ptzHoldMode && channel != nullptr && HasPtzPermit(channel) && m_videoRect.PtInRect(point);
}

void CSinglePlayerDlg::SendPtz(const PtzCommand& command) {
    // During a hold the remembered channel wins; a click command has none and goes to the channel
    // shown.
    CChannel* channel = m_ptzChannel != nullptr ? m_ptzChannel : GetPtzChannel();
    if (channel != nullptr)
        channel->GetDevice()->PtzControl(channel->GetChannelNo(), &command, 0);
}

void CSinglePlayerDlg::SendPtzStart() {
    PtzCommand command;
    if (GetPtzStartCommand(m_ptz, command))
        SendPtz(command);
}

void CSinglePlayerDlg::SendPtzStop() {
    PtzCommand command;
    if (GetPtzStopCommand(m_ptz, command))
        SendPtz(command);
}

void CSinglePlayerDlg::EndPtzHold() {
    KillPtzTimer();
    if (GetCapture() == this) {
        // The capture-changed notification stops the move.
        ReleaseCapture();
    }
    // If the capture notification has already ended the move, the state is idle and no second stop
    // goes out. Otherwise the move is ended here.
    if (m_ptz.state != PtzHoldRecord::kIdle) {
        SendPtzStop();
        m_ptz.state = PtzHoldRecord::kIdle;
    }
    // Cleared last, because SendPtzStop still needs it to find the camera.
    m_ptzChannel = nullptr;
}

void CSinglePlayerDlg::KillPtzTimer() {
    m_ptzTimer.stop();
}

void CSinglePlayerDlg::OnLButtonDown(const CPoint& point) {
    m_lButtonDown = true;
    m_lastMousePoint = point;
    CChannel* channel = GetPtzChannel();
    if (channel != nullptr && m_ptz.state == PtzHoldRecord::kIdle && m_videoRect.PtInRect(point) &&
        (m_ptzHoldMode || m_clickPositionMode) &&
        CUserManager::CheckChannelPermit(channel, CHANNEL_PERMIT_PTZ)) {
        // Hold mode wins when both modes are on. The press only records zone and button and starts
        // the delay; no command goes out before the timer fires, so a short click moves nothing.
        if (m_ptzHoldMode) {
            PtzZoneFromPoint(m_videoRect, point, m_ptz);
            m_ptz.button = 0;
            m_ptzTimer.start(kPtzHoldMs, this);
        } else {
            // The picture can be smaller than the video area; a click beside it sends no command,
            // and the cell number is defined only inside it.
            CRect picture;
            m_player->ComputeVideoRect(m_videoRect, &picture);
            if (picture.PtInRect(point)) {
                PtzCommand command;
                command.code = kPtzClickPositionCode;
                command.speed = 2;
                command.parameter = uint8_t(ClickPositionCell(picture, point));
                SendPtz(command);
            }
        }
    }
    SendToGrid(WM_PANE_LBUTTONDOWN, ScreenPoint(point));
}

void CSinglePlayerDlg::OnRButtonDown(const CPoint& point) {
    m_lastMousePoint = point;
    CChannel* channel = GetPtzChannel();
    if (channel != nullptr && m_ptzHoldMode && m_ptz.state == PtzHoldRecord::kIdle &&
        m_videoRect.PtInRect(point) && CUserManager::CheckChannelPermit(channel, CHANNEL_PERMIT_PTZ)) {
        PtzZoneFromPoint(m_videoRect, point, m_ptz);
        m_ptz.button = 1;
        m_ptzTimer.start(kPtzHoldMs, this);
    }
    SendToGrid(WM_PANE_RBUTTONDOWN, ScreenPoint(point));
}

void CSinglePlayerDlg::OnLButtonUp(const CPoint& point) {
    m_lastMousePoint = point;
    m_lButtonDown = false;
    KillPtzTimer();
    // Only the capture is released; OnCaptureChanged then sends the stop. A press shorter than the
    // delay is still idle and just loses its timer.
    if (m_ptz.state == PtzHoldRecord::kMoving || m_ptz.state == PtzHoldRecord::kZoomInHold)
        ReleaseCapture();
}

void CSinglePlayerDlg::OnRButtonUp(const CPoint& point) {
    m_lastMousePoint = point;
    KillPtzTimer();
    switch (m_ptz.state) {
    case PtzHoldRecord::kZoomOutHold:
        ReleaseCapture();
        break;
    // Idle means that no hold began, so a short right click reaches the grid as a complete pair;
    // after a hold the grid gets no button-up message.
    case PtzHoldRecord::kIdle:
        SendToGrid(WM_PANE_RBUTTONUP, ScreenPoint(point));
        break;
    default:
        // A ring move started with the right button runs on until the capture goes.
        break;
    }
}

void CSinglePlayerDlg::OnLButtonDblClk(const CPoint& point) {
    m_lastMousePoint = point;
    SendToGrid(WM_PANE_LBUTTONDBLCLK, ScreenPoint(point));
}

void CSinglePlayerDlg::OnMouseMove(Qt::MouseButtons buttons, const CPoint& point) {
    m_lastMousePoint = point;
    if (m_ptz.state == PtzHoldRecord::kMoving) {
        PtzHoldRecord now = m_ptz;
        PtzZoneFromPoint(m_videoRect, point, now);
        if (now.zoneFlag == m_ptz.zoneFlag) {
            // A new direction or speed within the ring is sent as a fresh start command without a
            // stop between.
            if (now.zoneFlag != 0 && (now.direction != m_ptz.direction || now.speed != m_ptz.speed)) {
                m_ptz = now;
                SendPtzStart();
            }
        } else if (now.zoneFlag != 0) {
            m_ptz = now;
            SendPtzStart();
        } else {
            // The stop must go out before the copy, since a record with zone flag 0 yields no stop
            // command. The state stays moving, so returning to the ring starts the camera again.
            SendPtzStop();
            m_ptz = now;
        }
    } else if (buttons == Qt::LeftButton && m_lButtonDown && !PtzApplies(point)) {
        // Clearing the flag limits this to one drag message for each press.
        m_lButtonDown = false;
        SendToGrid(WM_PANE_DRAG_START, 0);
    }
    OnSetCursor(point);
}

void CSinglePlayerDlg::OnSetCursor(const CPoint& point) {
    UpdateCursor(point);
}

void CSinglePlayerDlg::UpdateCursor(const CPoint& point) {
    int cursor = 0;
    const CChannel* channel = GetPtzChannel();
    if (m_ptz.state != PtzHoldRecord::kIdle) {
        cursor = PtzCursorId(m_ptz);
    } else if (channel != nullptr && HasPtzPermit(channel) && m_videoRect.PtInRect(point)) {
        if (m_clickPositionMode) {
            cursor = kCursorClickPosition;
        } else if (m_ptzHoldMode) {
            // Also writes the zone into the idle m_ptz, from which PtzCursorId then picks the
            // cursor.
            PtzZoneFromPoint(m_videoRect, point, m_ptz);
            cursor = PtzCursorId(m_ptz);
        }
    }
    if (cursor != 0)
        setCursor(CursorShapeOf(cursor));
    else
        unsetCursor();
}

void CSinglePlayerDlg::OnCaptureChanged() {
    if (m_ptz.state == PtzHoldRecord::kIdle)
        return;
    // Sent while the state is still set, as the choice between zoom and move stop depends on it.
    // Setting idle afterwards makes a second call return at the top.
    SendPtzStop();
    m_ptz.state = PtzHoldRecord::kIdle;
    m_ptzChannel = nullptr;
    UpdateCursor(m_lastMousePoint);
}

// Qt events.

bool CSinglePlayerDlg::event(QEvent* event) {
    if (event->type() == CCaptureChangedEvent::EventType()) {
        OnCaptureChanged();
        return true;
    }
    // A hidden pane must not start a hold that was waiting when it vanished.
    if (event->type() == QEvent::Hide)
        KillPtzTimer();
    return CBaseDialog::event(event);
}

void CSinglePlayerDlg::mousePressEvent(QMouseEvent* event) {
    const CPoint point(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(point);
    event->accept();
}

void CSinglePlayerDlg::mouseReleaseEvent(QMouseEvent* event) {
    const CPoint point(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(point);
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(point);
    event->accept();
}

void CSinglePlayerDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    const CPoint point(event->position().toPoint());
    // Qt sends a double click in place of the second press. The right button treats it as a normal
    // press, so quick right clicks are not lost; the left one has its own message and starts no
    // hold.
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(point);
    event->accept();
}

void CSinglePlayerDlg::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->buttons(), CPoint(event->position().toPoint()));
    event->accept();
}

void CSinglePlayerDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_ptzTimer.timerId())
        OnTimer(kPtzHoldTimer);
    else if (event->timerId() == m_tourTimer.timerId())
        OnTimer(kTourTimer);
    else
        CBaseDialog::timerEvent(event);
}

void CSinglePlayerDlg::keyPressEvent(QKeyEvent* event) {
    // Keys belong to the grid: it sees them first, as its pre-translation did.
    event->ignore();
}

void CSinglePlayerDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the video area is drawn here, and nothing at all while a source shows; the status bar
    // is a child widget that paints itself.
    DrawBackground(&painter, GetClientRect());
}
