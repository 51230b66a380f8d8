/*
 * Hosts the playback video grid inside a container pane and turns menu commands, grid mouse
 * notifications and application messages into calls on that grid. OnInitDialog builds the grid and
 * the menu before it subscribes to messages, because the handlers use both. Commands look up the
 * focused player at the moment they run, so nothing here keeps a player pointer between calls. The
 * map mode and the grid's display mode together decide the grid's rectangle in RecalcLayout, which
 * therefore follows a maximise or a restore. While the popup menu is open, player messages refresh
 * its command states.
 */
#include "views/playback_main_view_pane_dlg.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/recording/media_recorder.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"
#include "views/grid_layout.h"

#include <QtWidgets/QMenu>

namespace {

using PlaybackPane = CPlaybackMainViewPaneDlg;

// Menu 153.
constexpr MenuRow kPlaybackPaneMenu[] = {
    {PlaybackPane::ID_SNAPSHOT, "ID_string_snapshot"},
    {PlaybackPane::ID_MANUAL_RECORD, "ID_string_manual_record"},
    {0, nullptr},
    {0, "ID_string_image_scale"},
    {PlaybackPane::ID_KEEP_ASPECT_RATIO, "ID_string_keep_aspect_ratio", 1},
    {PlaybackPane::ID_FIT_WINDOW, "ID_string_fit_window", 1},
    {0, nullptr},
    {PlaybackPane::ID_CLOSE, "ID_string_close"},
    {PlaybackPane::ID_CLOSE_ALL, "ID_string_close_all"},
};

// Device type of the local record file device.
constexpr int kLocalRecordDeviceType = 6;

} // namespace

// The grid is handed the address of m_worktableId, not its value, so that member must stay
// declared before m_grid in the class to be initialised first.
CPlaybackMainViewPaneDlg::CPlaybackMainViewPaneDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_grid(&m_worktableId) {
    m_grid.SetLayouts(GetPlaybackLayoutStrings());
}

// Unsubscribing in the body happens while m_grid and m_menu still exist; the message handlers use
// both, and members are destroyed only after the body ends.
CPlaybackMainViewPaneDlg::~CPlaybackMainViewPaneDlg() {
    Unsubscribe();
}

BOOL CPlaybackMainViewPaneDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    m_grid.Create(this);
    m_grid.show();
    CreateContextMenu();
    // A count that no playback layout has leaves the grid on its first layout.
    m_grid.SelectLayoutByCount(0, CSystemSettings::GetInstance().m_playbackWindowCount, true);
    // Subscriptions come after the grid and the menu are built, so the first message to arrive
    // finds both in place.
    Subscribe(CDeviceMessage::GetList());
    Subscribe(CWorktableMessage::GetList());
    RecalcLayout();
    return TRUE;
}

void CPlaybackMainViewPaneDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
    m_frameOnly = 1;
}

// The menu is rebuilt rather than retranslated. This destroys the old QMenu, so a pointer taken
// earlier from GetContextMenu must not be used after a language change.
void CPlaybackMainViewPaneDlg::ApplyTexts() {
    CreateContextMenu();
}

// Can be called again at any time: the new menu replaces the old one and the handlers are set
// again under the same command ids. The handlers ask the grid for its focused player on every
// update instead of capturing one, because the focus can move and there may be no player at all.
void CPlaybackMainViewPaneDlg::CreateContextMenu() {
    m_menu = BuildMenu(kPlaybackPaneMenu);
    // Qt shows no check mark on an action that is not checkable, so the rows whose handlers call
    // SetCheck are made checkable first.
    for (UINT id : {ID_KEEP_ASPECT_RATIO, ID_FIT_WINDOW, ID_MANUAL_RECORD})
        if (QAction* action = FindMenuItem(m_menu.get(), id))
            action->setCheckable(true);
    TranslateMenu(m_menu.get());

    SetUpdateHandler(ID_SNAPSHOT, [this](CCmdUI* ui) {
        CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
        ui->Enable(p != nullptr && p->IsOperationEnabled(kPlayerOpSnapshot));
    });
    SetUpdateHandler(ID_MANUAL_RECORD, [this](CCmdUI* ui) {
        CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
        ui->Enable(p != nullptr && p->IsOperationEnabled(kPlayerOpRecord));
        ui->SetCheck(p != nullptr && p->IsRecording());
    });
    // The scale is a program-wide setting, so these two rows need no player. The values 0 and 1
    // are the same ones OnCommand passes to SetAspectModeAll, and at most one of the rows is
    // checked.
    SetUpdateHandler(ID_KEEP_ASPECT_RATIO,
                     [](CCmdUI* ui) { ui->SetCheck(CSystemSettings::GetInstance().m_imageScale == 0); });
    SetUpdateHandler(ID_FIT_WINDOW,
                     [](CCmdUI* ui) { ui->SetCheck(CSystemSettings::GetInstance().m_imageScale == 1); });
    SetUpdateHandler(ID_CLOSE, [this](CCmdUI* ui) {
        CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
        ui->Enable(p != nullptr && p->GetSource() != nullptr);
    });
    SetUpdateHandler(ID_CLOSE_ALL, [](CCmdUI* ui) { ui->Enable(TRUE); });
    SetUpdateHandler(ID_FULL_SCREEN, [this](CCmdUI* ui) { ui->Enable(m_mapMode == 0); });
}

void CPlaybackMainViewPaneDlg::UpdateContextMenu() {
    UpdateMenuCmdUI(m_menu.get());
}

// Example for map mode: with an inner height of 800 the top moves down by 600 and the grid keeps
// 200. In any display mode other than 0 the grid gets the whole inner rectangle, even in map mode.
void CPlaybackMainViewPaneDlg::RecalcLayout() {
    CRect inner = GetInnerRect();
    // In map mode the grid keeps the bottom quarter.
    if (m_mapMode != 0 && m_grid.GetDisplayMode() == 0)
        inner.top += inner.Height() * 3 / 4;
    m_grid.setGeometry(inner.ToQRect());
}

// The focused player may be null here, since a command can arrive without the menu's enabled
// states having been checked. Ids not listed go to the base class.
BOOL CPlaybackMainViewPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    CStreamMediaPlayer* player = m_grid.GetFocusPlayer();
    switch (LOWORD(wParam)) {
    case ID_SNAPSHOT:
        if (player != nullptr)
            player->TakeSnapshot();
        return TRUE;
    case ID_MANUAL_RECORD:
        OnRecordToFile();
        return TRUE;
    case ID_KEEP_ASPECT_RATIO:
        CMultiDisplayDlg::SetAspectModeAll(0);
        return TRUE;
    case ID_FIT_WINDOW:
        CMultiDisplayDlg::SetAspectModeAll(1);
        return TRUE;
    case ID_CLOSE:
        m_grid.CloseWindow(m_grid.GetFocusIndex());
        return TRUE;
    case ID_CLOSE_ALL:
        for (int i = 0; i < m_grid.GetWindowCount(); ++i)
            m_grid.CloseWindow(i);
        return TRUE;
    case ID_FULL_SCREEN:
        // Repeats the condition of the update handler, so map mode also refuses the command when
        // it does not come through a menu row.
        if (m_mapMode == 0)
            m_grid.SetDisplayMode(2);
        return TRUE;
    default:
        return CContainerPane::OnCommand(wParam, lParam);
    }
}

// Only notifications from the grid's own window are handled. The wider click structure is read
// only in the right-click branch, where an index below 0 means that no pane was hit and no menu
// opens.
BOOL CPlaybackMainViewPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != m_grid.GetSafeHwnd())
        return CContainerPane::OnNotify(wParam, lParam, result);
    const auto* click = reinterpret_cast<const NMGRIDCLICK*>(lParam);
    if (header->code == NM_RCLICK) {
        if (click->index >= 0)
            OnContextMenu(click->x, click->y);
        *result = 0;
        return TRUE;
    }
    // Mode 0 maximises the focused pane if it has a source, and mode 1 goes back to the normal
    // grid. An empty pane in mode 0 changes nothing, but the result is still 1.
    if (header->code == NM_DBLCLK) {
        const int mode = m_grid.GetDisplayMode();
        if (mode == 0) {
            CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
            if (p != nullptr && p->GetSource() != nullptr) {
                m_grid.MaximizeFocusWindow();
                // The display mode has just changed, and in map mode this moves the grid between
                // the bottom quarter and the whole area.
                RecalcLayout();
            }
            *result = 1;
        } else if (mode == 1) {
            m_grid.RestoreNormalMode();
            RecalcLayout();
            m_grid.update();
            *result = 1;
        } else {
            *result = 0; // full screen: the grid handles it
        }
        return TRUE;
    }
    return CContainerPane::OnNotify(wParam, lParam, result);
}

// The flag and the player subscription bracket TrackPopupMenu. Command states are computed after
// subscribing, so a change of the player from then on leads to another update.
void CPlaybackMainViewPaneDlg::OnContextMenu(int x, int y) {
    m_menuOpen = 1;
    // The menu follows the focused player while it is open.
    if (CStreamMediaPlayer* p = m_grid.GetFocusPlayer())
        Subscribe(CMediaPlayerMessage::GetList(), p);
    UpdateContextMenu();
    TrackPopupMenu(m_menu.get(), QPoint(x, y), m_hWnd);
    Unsubscribe(CMediaPlayerMessage::GetList());
    m_menuOpen = 0;
}

// Works as a toggle: a recording player is stopped and nothing is asked. Otherwise the player is
// paused, a name is proposed from the channel and the play position, and recording starts only
// after playing has resumed.
void CPlaybackMainViewPaneDlg::OnRecordToFile() {
    CStreamMediaPlayer* player = m_grid.GetFocusPlayer();
    if (player == nullptr || player->GetSource() == nullptr)
        return;
    if (player->IsRecording()) {
        player->StopRecord();
        return;
    }
    player->Pause();
    CMediaStreamSource* source = player->GetSource();
    const CDevice* device = source->GetDevice();
    const CChannel* channel = source->GetChannel();
    QString name = QStringLiteral("Rec");
    // The channel name is used unless the device is the local record file device; without a
    // channel the name stays "Rec".
    if ((device == nullptr || device->GetInfo().deviceType != kLocalRecordDeviceType) && channel != nullptr)
        name = SafeFileName(channel->GetDisplayName());
    uint64_t position = 0;
    {
        // The source's lock covers just the reading of the play cursor and is released before the
        // modal dialog opens, so the dialog does not hold it.
        kvt::CScopedLock lock(&source->GetLock());
        position = source->GetPlayCursor().GetCurrentTime();
    }
    const COleDateTime time = MicrosecondsToOleDateTime(position);
    // Fields are padded with zeros to a fixed width: hour 9, minute 5, second 7 end the name in
    // 090507.
    name += QString::asprintf("_%04d%02d%02d%02d%02d%02d", time.GetYear(), time.GetMonth(), time.GetDay(),
                              time.GetHour(), time.GetMinute(), time.GetSecond());
    const CQorFileRecorder* recorder = player->GetRecorder();
    CFileDialogEx dialog(QStringLiteral("avi"), name,
                         recorder != nullptr ? recorder->GetFileFilter() : QString(), this);
    // The answer is kept in a variable because playing has to resume before it is acted on. The
    // paused test looks at the low byte of the play state only.
    const bool chosen = dialog.DoModal() == IDOK;
    // A pane paused for the question plays again whatever the answer.
    if ((player->GetPlayState() & 0xFF) == kPlayerPaused)
        player->Play();
    if (chosen && !player->StartRecordToFile(dialog.GetPathName()))
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_start_record_failed"),
                         GetLastErrorText());
}

// With the menu closed there is nothing to refresh, since OnContextMenu updates the states each
// time it opens.
void CPlaybackMainViewPaneDlg::OnMediaPlayerMessage(const CMediaPlayerMessage& message) {
    // 0 source changed, 1 play started, 3 play stopped.
    if (m_menuOpen && (message.m_code == 0 || message.m_code == 1 || message.m_code == 3))
        UpdateContextMenu();
}

void CPlaybackMainViewPaneDlg::OnDeviceMessage(const CDeviceMessage& message) {
    if (message.m_kind == CDeviceMessage::kDeviceDeleting && message.m_device != nullptr)
        m_grid.CloseDeviceWindows(message.m_device);
}

void CPlaybackMainViewPaneDlg::OnWorktableMessage(const CWorktableMessage& message) {
    m_grid.FollowWorktableSwitch(message, kWorktableId);
}
