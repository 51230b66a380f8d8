/*
 * Operates the player of the grid's focused pane and offers a time range to save as a clip. Clicks
 * and slider notifications go out to m_focusPlayer, and the play controls are then set from the
 * player's own state when its messages come back. Display messages keep m_focusPlayer and the set
 * m_players current, so UpdateFocusPlayer has to run before the Refresh methods. The clip range
 * joins a day from SetClipDate with two time fields, which follow seeks until the user edits one
 * of them.
 */
#include "views/playback_control_bar.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "media/players/media_player.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/players/sync_play_group.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"
#include "views/multi_display_dlg.h"
#include "views/save_clip_dialog.h"

#include <algorithm>

// The order is the order along the slider: the position is the index, the negative speeds come
// first and 1.0 stands at index 4.
const float CPlaybackControlBar::kSpeeds[kSpeedCount] = {-64.0f, -8.0f, 0.25f, 0.5f, 1.0f,
                                                         2.0f,   4.0f,  8.0f,  64.0f};

namespace {

// Template positions of the controls that keep them.
const CRect kStartTimeRect(4, 4, 92, 26);
const CRect kDashRect(94, 4, 110, 26);
const CRect kEndTimeRect(112, 4, 200, 26);
constexpr int kSaveClipX = 206;
constexpr int kSaveClipY = 2;
// Commands of the main view pane.
constexpr UINT kCommandSnapshot = 32799;
constexpr UINT kCommandRecord = 32798;

// The second line is the last error text, so call this directly after the failed operation, before
// another call can replace that text.
void ShowPlayFailure(const char* key) {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText(key), GetLastErrorText());
}

} // namespace

// Exact comparison works because the speeds in the table are powers of two, apart from the sign,
// and a float holds them without rounding. A speed that is not in the table, such as 16.0, is
// shown at the normal position.
int CPlaybackControlBar::SpeedIndex(float speed) {
    for (int i = 0; i < kSpeedCount; ++i)
        if (kSpeeds[i] == speed)
            return i;
    return kNormalSpeedIndex;
}

CPlaybackControlBar::CPlaybackControlBar(QWidget* parent)
    : CContainerBar(IDD, parent, BACKGROUND_TRANSPARENT), m_btnSync(this, IDC_BTN_SYNC, BS_CHECKBOX),
      m_btnSound(this, IDC_BTN_SOUND, BS_CHECKBOX), m_volumeSlider(FALSE, this, IDC_SLIDER_VOLUME),
      m_speedSlider(FALSE, this, IDC_SLIDER_SPEED), m_btnPlayPause(this, IDC_BTN_PLAY_PAUSE, BS_CHECKBOX),
      m_btnStop(this, IDC_BTN_STOP), m_btnFrameReverse(this, IDC_BTN_FRAME_REVERSE),
      m_btnFrameForward(this, IDC_BTN_FRAME_FORWARD), m_btnSnapshot(this, IDC_BTN_SNAPSHOT),
      m_btnRecord(this, IDC_BTN_RECORD, BS_CHECKBOX), m_btnOpenFile(this, IDC_BTN_OPEN_FILE),
      m_btnSaveClip(this, IDC_BTN_SAVE_CLIP), m_startTime(this, IDC_TIME_START, true), m_dash(this),
      m_endTime(this, IDC_TIME_END, true) {
    m_dash.setText(QStringLiteral("--"));
    m_dash.setAlignment(Qt::AlignCenter);
    m_startTime.setGeometry(kStartTimeRect.ToQRect());
    m_dash.setGeometry(kDashRect.ToQRect());
    m_endTime.setGeometry(kEndTimeRect.ToQRect());
    // A time the user sets stays until the focused pane gets a new recording or the focus moves;
    // jumps no longer move it.
    for (CDateTimeCtrl* picker : {&m_startTime, &m_endTime})
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!m_presettingClip)
                m_clipTimesEdited = true;
        });
    // Hidden by the template: no synchronous play, sound, volume, snapshot, record or open file here.
    for (QWidget* hidden : std::initializer_list<QWidget*>{&m_btnSync, &m_btnSound, &m_volumeSlider,
                                                           &m_btnSnapshot, &m_btnRecord, &m_btnOpenFile})
        hidden->hide();
    // Before any search the clip is of the current day.
    SYSTEMTIME today;
    MicrosecondsToSystemTime(CurrentStreamTime(), &today);
    SetClipDate(today.wYear, today.wMonth, today.wDay);
}

CPlaybackControlBar::~CPlaybackControlBar() = default;

BOOL CPlaybackControlBar::OnInitDialog() {
    CContainerBar::OnInitDialog();
    // The range is that of the table's indices, so a slider position can be used directly to look
    // up a speed.
    m_speedSlider.SetRange(0, kSpeedCount - 1);
    m_speedSlider.SetPos(std::clamp(m_speedSlider.GetPos(), 0, kSpeedCount - 1));
    m_volumeSlider.CreateToolTip();
    CWorktable* worktable = GetWorktable();
    m_grid = worktable != nullptr ? worktable->m_pGrid : nullptr;
    if (m_grid != nullptr) {
        // Players that already exist are collected here, because their creation messages have
        // passed; later ones arrive with kDisplayPlayerCreated.
        TakeGridPlayers();
        Subscribe(CDisplayMessage::GetList(), m_grid);
    }
    UpdateFocusPlayer();
    UpdateControlsCmdUI();
    RefreshPlayControls();
    // Unlike the display messages, these two are subscribed without a sender, so their handlers
    // must filter by the focused player themselves.
    Subscribe(CDeviceMessage::GetList());
    Subscribe(CMediaPlayerMessage::GetList());
    return TRUE;
}

void CPlaybackControlBar::ApplySkin() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_backgroundColor =
        manager.GetColor(QStringLiteral("ID_color_search_rec_panel_bkgnd"), m_backgroundColor);
    const COLORREF text = manager.GetColor(QStringLiteral("ID_color_playback_ctrl_panel_text"), 0);
    struct Skin {
        CBitmapButtonEx* button;
        int images;
        const char* bitmap;
    };
    // Buttons created with BS_CHECKBOX take 8 images and the plain ones 4, so a row here has to
    // agree with the style given in the constructor.
    const Skin skins[] = {
        {&m_btnSync, 8, "btn_sync_play"},
        {&m_btnSound, 8, "btn_playback_audio"},
        {&m_btnPlayPause, 8, "btn_play_pause"},
        {&m_btnRecord, 8, "playback_btn_record"},
        {&m_btnStop, 4, "btn_stop"},
        {&m_btnFrameReverse, 4, "btn_prev_frame"},
        {&m_btnFrameForward, 4, "btn_next_frame"},
        {&m_btnSnapshot, 4, "playback_btn_snapshot"},
        {&m_btnOpenFile, 4, "btn_open_file"},
        {&m_btnSaveClip, 4, "btn_save_file"},
    };
    for (const Skin& s : skins) {
        s.button->SetBitmap(s.images, QString::fromLatin1(s.bitmap));
        // The size matters beyond the button itself: RecalcLayout gives the play button's size to
        // the whole row.
        s.button->SizeToBitmap();
        std::fill(std::begin(s.button->m_textColors), std::end(s.button->m_textColors), text);
    }
    m_volumeSlider.SetBitmaps(QStringLiteral("playback_volume_slider_channel"),
                              QStringLiteral("playback_volume_slider_thumb"));
    m_speedSlider.SetBitmaps(QStringLiteral("play_speed_slider_channel"),
                             QStringLiteral("play_speed_slider_thumb"));
    m_buttonSpace = manager.GetLayoutInt(QStringLiteral("ID_Layout_playback_ctrl_btn_space"));
    QPalette palette = m_dash.palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(text));
    m_dash.setPalette(palette);
    // Comes last because the layout uses the button sizes and the spacing set above.
    RecalcLayout();
}

void CPlaybackControlBar::ApplyTexts() {
    SetWindowText(&m_btnSync, AppText("ID_string_tooltip_syncplay"));
    // The fixed tips are taken again in the new language.
    CreateToolTip();
    CToolTipCtrlEx& tip = GetToolTip();
    tip.AddTool(&m_btnPlayPause); // asked for when shown: play or pause
    const struct {
        CBitmapButtonEx* button;
        const char* key;
    } tips[] = {{&m_btnStop, "ID_string_tooltip_stop"},
                {&m_btnFrameReverse, "ID_string_tooltip_frame_reverse"},
                {&m_btnFrameForward, "ID_string_tooltip_frame_forward"},
                {&m_btnSnapshot, "ID_string_tooltip_snapshot"},
                {&m_btnRecord, "ID_string_tooltip_record"},
                {&m_btnOpenFile, "ID_string_tooltip_open_file"},
                {&m_btnSaveClip, "ID_string_save_file"}};
    for (const auto& t : tips)
        tip.AddTool(t.button, AppText(t.key));
}

void CPlaybackControlBar::RecalcLayout() {
    const CRect inner = GetInnerRect();
    const int sliderW = m_speedSlider.m_naturalWidth, sliderH = m_speedSlider.m_naturalHeight;
    m_speedSlider.setGeometry(inner.left, inner.bottom - sliderH, sliderW, sliderH);
    // Above the slider one row of the play button's size; the first four centred.
    const int w = m_btnPlayPause.width(), h = m_btnPlayPause.height();
    const int y = inner.bottom - sliderH - h;
    // With an inner width of 210, buttons 30 wide and a space of 5, the four take 135 and the row
    // starts 37 from the left. Snapshot and record follow in the same row but are left out of the
    // centring, as they are hidden.
    int x = inner.left + (inner.Width() - (4 * w + 3 * m_buttonSpace)) / 2;
    for (CBitmapButtonEx* button : {&m_btnPlayPause, &m_btnStop, &m_btnFrameReverse, &m_btnFrameForward,
                                    &m_btnSnapshot, &m_btnRecord}) {
        button->setGeometry(x, y, w, h);
        x += w + m_buttonSpace;
    }
    // Moved without a new size, so it keeps that of its own bitmap and not that of the row.
    m_btnSaveClip.move(inner.left + kSaveClipX, inner.top + kSaveClipY);
}

CBitmapButtonEx& CPlaybackControlBar::GetButton(int id) {
    switch (id) {
    case IDC_BTN_SYNC:
        return m_btnSync;
    case IDC_BTN_SOUND:
        return m_btnSound;
    case IDC_BTN_STOP:
        return m_btnStop;
    case IDC_BTN_FRAME_REVERSE:
        return m_btnFrameReverse;
    case IDC_BTN_FRAME_FORWARD:
        return m_btnFrameForward;
    case IDC_BTN_SNAPSHOT:
        return m_btnSnapshot;
    case IDC_BTN_RECORD:
        return m_btnRecord;
    case IDC_BTN_OPEN_FILE:
        return m_btnOpenFile;
    case IDC_BTN_SAVE_CLIP:
        return m_btnSaveClip;
    // The play button's id and unknown ids both end here, so there is a button to return a
    // reference to in either case.
    default:
        return m_btnPlayPause;
    }
}

// Stores the day that GetClipRange joins with the two time fields; the fields themselves are not
// touched.
void CPlaybackControlBar::SetClipDate(int year, int month, int day) {
    m_clipYear = year;
    m_clipMonth = month;
    m_clipDay = day;
}

void CPlaybackControlBar::GetClipDate(int* year, int* month, int* day) const {
    *year = m_clipYear;
    *month = m_clipMonth;
    *day = m_clipDay;
}

// The result is null without a grid or when the focused pane has no player, and the handlers below
// test for that. The Refresh methods read this pointer and do not ask the grid, so a change of
// focus shows only after this call.
void CPlaybackControlBar::UpdateFocusPlayer() {
    m_focusPlayer = m_grid != nullptr ? m_grid->GetFocusPlayer() : nullptr;
}

void CPlaybackControlBar::RefreshPlayControls() {
    CMediaPlayer* p = m_focusPlayer;
    if (p == nullptr) {
        for (CBitmapButtonEx* button :
             {&m_btnPlayPause, &m_btnStop, &m_btnFrameForward, &m_btnFrameReverse, &m_btnSaveClip})
            button->setEnabled(false);
        m_btnPlayPause.SetCheck(FALSE);
        m_speedSlider.SetPos(kNormalSpeedIndex);
        m_speedSlider.EnableWindow(FALSE);
        m_speedSlider.update();
        return;
    }
    // Asks the player what it allows at this moment, which is why the message handlers call this
    // method again after a change of source, state or focus.
    const bool canPlay = p->IsOperationEnabled(kPlayerOpPlay);
    const bool canPause = p->IsOperationEnabled(kPlayerOpPause);
    m_btnPlayPause.setEnabled(canPlay || canPause);
    // Checked means that the button offers pause, and that needs pause to be allowed and play not.
    // If both are allowed it stays unchecked and offers play.
    m_btnPlayPause.SetCheck(!canPlay && canPause ? TRUE : FALSE);
    m_btnStop.setEnabled(p->IsOperationEnabled(kPlayerOpStop));
    m_btnFrameForward.setEnabled(p->IsOperationEnabled(kPlayerOpFrameForward));
    m_btnFrameReverse.setEnabled(p->IsOperationEnabled(kPlayerOpFrameReverse));
    if (p->IsOperationEnabled(kPlayerOpSpeed)) {
        m_speedSlider.EnableWindow(TRUE);
        // The thumb stays where the user holds it.
        if (!m_speedSlider.IsDragging())
            m_speedSlider.SetPos(SpeedIndex(p->GetSpeed()));
    } else {
        // When the speed cannot be changed the thumb goes back to normal instead of staying at the
        // last choice.
        m_speedSlider.SetPos(kNormalSpeedIndex);
        m_speedSlider.EnableWindow(FALSE);
    }
    // Enabled for a player even if it has no source; OnSaveClip makes that test when the button is
    // clicked.
    m_btnSaveClip.setEnabled(true);
}

void CPlaybackControlBar::RefreshSoundControls() {
    CMediaPlayer* p = m_focusPlayer;
    if (p == nullptr) {
        m_btnSound.SetCheck(FALSE);
        m_btnSound.setEnabled(false);
        m_volumeSlider.SetRange(0, 100);
        m_volumeSlider.EnableWindow(FALSE);
        return;
    }
    m_btnSound.setEnabled(p->IsOperationEnabled(kPlayerOpSound));
    m_btnSound.SetCheck(p->IsSoundOn() ? TRUE : FALSE);
    if (p->IsOperationEnabled(kPlayerOpVolume)) {
        int minimum = 0, maximum = 100;
        p->GetVolumeRange(&minimum, &maximum);
        m_volumeSlider.SetRange(minimum, maximum);
        // The volume may lie outside the range just read, so it is brought inside before it moves
        // the thumb. std::clamp requires that minimum is not above maximum, which the player's
        // range has to keep.
        m_volumeSlider.SetPos(std::clamp(p->GetVolume(), minimum, maximum));
        m_volumeSlider.EnableWindow(TRUE);
    } else {
        m_volumeSlider.SetRange(0, 100);
        m_volumeSlider.EnableWindow(FALSE);
    }
}

BOOL CPlaybackControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerBar::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_PLAY_PAUSE:
        OnPlayPause();
        return TRUE;
    case IDC_BTN_STOP:
        OnStop();
        return TRUE;
    case IDC_BTN_FRAME_REVERSE:
        // Without a player the click is taken and nothing happens; a message appears only when a
        // player refuses the step. The same holds for the forward step.
        if (m_focusPlayer != nullptr && !m_focusPlayer->StepBackward())
            ShowPlayFailure("ID_string_play_operate_failed");
        return TRUE;
    case IDC_BTN_FRAME_FORWARD:
        if (m_focusPlayer != nullptr && !m_focusPlayer->StepForward())
            ShowPlayFailure("ID_string_play_operate_failed");
        return TRUE;
    case IDC_BTN_SYNC:
        OnSync();
        return TRUE;
    case IDC_BTN_SOUND:
        OnSound();
        return TRUE;
    case IDC_BTN_SNAPSHOT:
        // Snapshot and record are carried out by the main view pane; the bar just passes the
        // command on.
        SendToMainViewPane(kCommandSnapshot);
        return TRUE;
    case IDC_BTN_RECORD:
        SendToMainViewPane(kCommandRecord);
        return TRUE;
    case IDC_BTN_OPEN_FILE:
        return TRUE;
    case IDC_BTN_SAVE_CLIP:
        OnSaveClip();
        return TRUE;
    default:
        return CContainerBar::OnCommand(wParam, lParam);
    }
}

BOOL CPlaybackControlBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The speed is set on release, so a drag from 1.0 to 8.0 does not also set 2.0 and 4.0 on the
    // way.
    if (header->idFrom == IDC_SLIDER_SPEED && header->code == NM_SLIDER_DRAGEND) {
        OnSpeedReleased();
        return TRUE;
    }
    // The volume, in contrast, follows the thumb while it moves, and the release is passed on as a
    // flag.
    if (header->idFrom == IDC_SLIDER_VOLUME &&
        (header->code == NM_SLIDER_POSCHANGED || header->code == NM_SLIDER_DRAGEND)) {
        OnVolume(header->code == NM_SLIDER_DRAGEND);
        return TRUE;
    }
    // For a tip that belongs to a whole control, idFrom carries the window handle and not the
    // control id, hence the comparison with GetSafeHwnd.
    if (header->code == TTN_GETDISPINFO && header->idFrom == m_btnPlayPause.GetSafeHwnd()) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        // The check mark set by RefreshPlayControls selects the text, so the tip agrees with the
        // picture on the button. It is cut to the length a tip can hold.
        info->text = AppText(m_btnPlayPause.GetCheck() ? "ID_string_pause" : "ID_string_tooltip_play")
                         .left(kToolTipTextMax);
        return TRUE;
    }
    return CContainerBar::OnNotify(wParam, lParam, result);
}

void CPlaybackControlBar::OnPlayPause() {
    if (m_focusPlayer == nullptr)
        return;
    // Only the low byte of the state is compared, so a playing state with 0x100 added still leads
    // to Pause. A state other than playing, such as paused or stopped, leads to Play.
    const bool ok = (m_focusPlayer->GetPlayState() & 0xFF) == kPlayerPlaying ? m_focusPlayer->Pause()
                                                                             : m_focusPlayer->Play();
    if (!ok)
        ShowPlayFailure("ID_string_play_operate_failed");
}

void CPlaybackControlBar::OnStop() {
    if (m_focusPlayer == nullptr)
        return;
    // A player in a group that is running and forwarding is not stopped alone: the whole group
    // stops, and the single Stop below is skipped. Without such a group just the focused player
    // stops.
    CSyncPlayGroup* group = m_focusPlayer->GetSyncPlayGroup();
    if (group != nullptr && group->IsRunning() && group->IsForwarding()) {
        group->StopAll();
        return;
    }
    if (!m_focusPlayer->Stop())
        ShowPlayFailure("ID_string_play_operate_failed");
}

void CPlaybackControlBar::OnSpeedReleased() {
    if (m_focusPlayer == nullptr)
        return;
    // The clamp keeps the lookup inside the table; position 6, for example, sends 4.0 to the
    // player.
    const int index = std::clamp(m_speedSlider.GetPos(), 0, kSpeedCount - 1);
    if (!m_focusPlayer->SetSpeed(kSpeeds[index]))
        ShowPlayFailure("ID_string_play_operate_failed");
}

void CPlaybackControlBar::GetClipRange(COleDateTime* start, COleDateTime* end) const {
    // The fields give hours, minutes and seconds, and their own dates are ignored. Times of
    // 10:15:00 and 10:20:00 thus become five minutes on the clip day. The two ends are not
    // compared here.
    const COleDateTime from = m_startTime.GetTime();
    const COleDateTime to = m_endTime.GetTime();
    start->SetDateTime(m_clipYear, m_clipMonth, m_clipDay, from.GetHour(), from.GetMinute(),
                       from.GetSecond());
    end->SetDateTime(m_clipYear, m_clipMonth, m_clipDay, to.GetHour(), to.GetMinute(), to.GetSecond());
}

void CPlaybackControlBar::PresetClipTimes(const COleDateTime* from) {
    // A new recording in the focused pane offers a clip from where it plays, so the first Save does
    // not meet an empty range.
    COleDateTime start, end;
    // When no range can be suggested, the fields keep the times they show.
    if (!SuggestClipRange(m_focusPlayer, m_clipYear, m_clipMonth, m_clipDay, &start, &end, from))
        return;
    // Setting the fields can raise dateTimeChanged, and the flag stops the constructor's handler
    // from taking that for an edit by the user. The handler runs within the SetTime calls, so the
    // flag can be cleared right after them.
    m_presettingClip = true;
    m_startTime.SetTime(start);
    m_endTime.SetTime(end);
    m_presettingClip = false;
}

// Forgets the user's edit first, so that later seeks may move the times again, and then proposes a
// range at once.
void CPlaybackControlBar::OfferNewClip() {
    m_clipTimesEdited = false;
    PresetClipTimes();
}

void CPlaybackControlBar::OnSaveClip() {
    // A player without a source has no recording to cut from, so the click does nothing.
    if (m_focusPlayer == nullptr || m_focusPlayer->GetSource() == nullptr)
        return;
    COleDateTime start, end;
    GetClipRange(&start, &end);
    SaveClip(m_focusPlayer, start, end, this);
}

void CPlaybackControlBar::OnSync() {
    if (m_grid == nullptr)
        return;
    // The group's own state decides between start and stop, not the check mark, which changes when
    // the grid reports that synchronous play started or stopped. A result of 0 from the start
    // counts as failure.
    if (m_grid->GetSyncPlayGroup().IsRunning()) {
        m_grid->StopSyncPlay();
        return;
    }
    if (m_grid->StartSyncPlay() == 0)
        ShowPlayFailure("ID_string_sync_failed");
}

void CPlaybackControlBar::OnSound() {
    if (m_focusPlayer == nullptr)
        return;
    // Works as a toggle on the player's state. The button is not set here; it follows when the
    // audio state message reaches RefreshSoundControls.
    if (m_focusPlayer->IsSoundOn()) {
        m_focusPlayer->StopSound();
        return;
    }
    if (!m_focusPlayer->StartSound())
        ShowPlayFailure("ID_string_open_audio_failed");
}

void CPlaybackControlBar::OnVolume(bool released) {
    if (m_focusPlayer == nullptr)
        return;
    // Failures during the drag stay silent, as a message box at each step would interrupt it; the
    // one on release is shown.
    if (!m_focusPlayer->SetVolume(m_volumeSlider.GetPos()) && released)
        ShowPlayFailure("ID_string_set_volume_failed");
}

void CPlaybackControlBar::SendToMainViewPane(UINT command) {
    CWorktable* worktable = GetWorktable();
    CBaseDialog* pane = worktable != nullptr ? worktable->GetMainViewPane() : nullptr;
    // Has the form of a button click in the pane. BN_CLICKED is 0, so the packed value equals the
    // command id. Without a worktable or a pane the command is dropped.
    if (pane != nullptr)
        SendMessage(pane->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

void CPlaybackControlBar::OnMediaPlayerMessage(const CMediaPlayerMessage& message) {
    // The sender has to be the focused player and also belong to this grid's set, so messages from
    // other panes and other grids leave the controls alone.
    if (m_players.count(message.m_player) == 0 || message.m_player != m_focusPlayer)
        return;
    switch (message.m_code) {
    case 0: // source changed
        UpdateControlsCmdUI();
        RefreshPlayControls();
        OfferNewClip();
        break;
    case 1:  // play started
    case 13: // record state
        RefreshPlayControls();
        UpdateControlsCmdUI();
        break;
    case 2: // state or speed changed
    case 3: // stopped
        RefreshSoundControls();
        RefreshPlayControls();
        UpdateControlsCmdUI();
        break;
    case 8:  // decoder created
    case 14: // audio state
        RefreshSoundControls();
        break;
    case 10: // seek done: the offered clip starts where the jump went
        // Passes the seek target as the start, so the range begins at the requested time. Once the
        // user has edited a time, seeks leave both fields alone.
        if (!m_clipTimesEdited)
            PresetClipTimes(&m_focusPlayer->GetSeekTime());
        break;
    default:
        break;
    }
}

void CPlaybackControlBar::OnDisplayMessage(const CDisplayMessage& message) {
    // The null test is needed beside the comparison: a message without a grid would equal a null
    // m_grid, and the cases below use the grid.
    if (message.m_grid != m_grid || m_grid == nullptr)
        return;
    switch (message.m_kind) {
    case kDisplayFocusMoved:
        UpdateFocusPlayer();
        UpdateControlsCmdUI();
        RefreshPlayControls();
        OfferNewClip();
        break;
    case kDisplayWindowsRecreated:
        // The old windows' players went with their windows.
        TakeGridPlayers();
        UpdateFocusPlayer();
        UpdateControlsCmdUI();
        RefreshPlayControls();
        RefreshSoundControls();
        break;
    case kDisplayPlayerCreated:
        // The new player may stand in the focused pane, so the focus is read again. The play
        // controls are left for its source message, which refreshes them; that message is accepted
        // only because the player is added to the set here.
        UpdateFocusPlayer();
        if (CMediaPlayer* player = m_grid->GetPlayer(message.m_value1))
            m_players.insert(player);
        break;
    case kDisplaySyncPlayStarted:
    case kDisplaySyncPlayStopped:
        // The check mark is set from the grid's report, so it is also right when synchronous play
        // was started or stopped elsewhere.
        m_btnSync.SetCheck(message.m_kind == kDisplaySyncPlayStarted ? TRUE : FALSE);
        m_btnSync.update();
        break;
    default:
        break;
    }
}

// Rebuilds the set from nothing, so pointers to players that have gone do not stay in it. Panes
// without a player are skipped, and without a grid the set ends up empty.
void CPlaybackControlBar::TakeGridPlayers() {
    m_players.clear();
    for (int i = 0; m_grid != nullptr && i < m_grid->GetMaxWindowCount(); ++i)
        if (CMediaPlayer* player = m_grid->GetPlayer(i))
            m_players.insert(player);
}

void CPlaybackControlBar::OnDeviceMessage(const CDeviceMessage& message) {
    // Of the device messages, just those that report a change of the online bit go further.
    if (message.m_kind != CDeviceMessage::kDeviceStateChanged ||
        (message.m_changeMask & CDeviceMessage::kOnlineBit) == 0)
        return;
    // The connection matters here only to a recording played from that same device. Other stream
    // types, other devices and a pane without a source end the method before the controls are read
    // again.
    CMediaStreamSource* source = m_focusPlayer != nullptr ? m_focusPlayer->GetSource() : nullptr;
    if (source == nullptr || source->GetStreamType() != kStreamDevicePlayback ||
        source->GetDevice() != message.m_device)
        return;
    UpdateControlsCmdUI();
    RefreshPlayControls();
}
