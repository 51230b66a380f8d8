/*
 * Hosts the video grid of a live-view worktable and carries out the commands of its context menu
 * on the grid's focused window. Menu entries get their enabled and checked states from handlers
 * registered at construction, which look up the focused player each time the menu is refreshed. A
 * right click opens the menu and, while it is up, player and device messages refresh it. The
 * layout list is consulted for one thing, whether a layout tour is running, because closing,
 * dragging and enlarging windows are then held back.
 */
#include "views/live_view_main_view_pane_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"
#include "ui/worktable.h"
#include "views/live_view_layout_list.h"

#include <QtWidgets/QMenu>

namespace {

using Pane = CLiveViewMainViewPaneDlg;

// These permissions are distinct bits; TogglePlayerAction passes one of them to the user manager
// together with the focused channel.
constexpr int kPermitListen = 8;
constexpr int kPermitTalk = 16;
constexpr int kPermitRecord = 64;

// The context menu when video effects are enabled.
constexpr MenuRow kEffectsMenu[] = {
    {Pane::ID_SNAPSHOT, "ID_string_snapshot"},
    {0, nullptr},
    {Pane::ID_MANUAL_RECORD, "ID_string_manual_record"},
    {Pane::ID_LISTEN, "ID_string_listen"},
    {Pane::ID_TALKBACK, "ID_string_talkback"},
    {0, nullptr},
    {Pane::ID_SINGLE_WND_TOUR, "ID_string_single_wnd_tour"},
    {Pane::ID_VIDEO_EFFECT, "ID_string_video_effect"},
    {0, nullptr},
    {0, "ID_string_image_scale"},
    {Pane::ID_KEEP_ASPECT_RATIO, "ID_string_keep_aspect_ratio", 1},
    {Pane::ID_FIT_WINDOW, "ID_string_fit_window", 1},
    {0, nullptr},
    {Pane::ID_CLOSE, "ID_string_close"},
    {Pane::ID_CLOSE_ALL, "ID_string_close_all"},
};

// The context menu otherwise: snapshots on the device and the stream choice.
constexpr MenuRow kStreamsMenu[] = {
    {Pane::ID_SNAPSHOT, "ID_string_snapshot"},
    {Pane::ID_DEVICE_SNAPSHOT, "ID_string_snapshot_ftp"},
    {0, nullptr},
    {Pane::ID_MANUAL_RECORD, "ID_string_manual_record"},
    {Pane::ID_LISTEN, "ID_string_listen"},
    {Pane::ID_TALKBACK, "ID_string_talkback"},
    {0, nullptr},
    {Pane::ID_MAIN_STREAM, "ID_string_normalstream"},
    {Pane::ID_SUB_STREAM, "ID_string_dualstream"},
    {0, nullptr},
    {0, "ID_string_image_scale"},
    {Pane::ID_KEEP_ASPECT_RATIO, "ID_string_keep_aspect_ratio", 1},
    {Pane::ID_FIT_WINDOW, "ID_string_fit_window", 1},
    {0, nullptr},
    {Pane::ID_CLOSE, "ID_string_close"},
    {Pane::ID_CLOSE_ALL, "ID_string_close_all"},
};

// Reads the shared last-error text, so it has to be called right after the failed operation,
// before another call replaces the text.
void ShowFailure(const char* key) {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText(key), GetLastErrorText());
}

} // namespace

// The grid is given the address of m_worktableId, not its value, because the id is known only when
// OnInitDialog finds the worktable.
CLiveViewMainViewPaneDlg::CLiveViewMainViewPaneDlg(CLiveViewLayoutList* layoutList, QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_pLayoutList(layoutList), m_grid(&m_worktableId) {
    RegisterUpdateHandlers();
}

CLiveViewMainViewPaneDlg::~CLiveViewMainViewPaneDlg() {
    // Messages are cut off first, since their handlers use the menu and the grid that are taken
    // down next.
    Unsubscribe();
    m_menu.reset();
    m_grid.DestroyWindow();
}

void CLiveViewMainViewPaneDlg::CreateChildDialogs() {
    // The grid gets its choice of window arrangements before its window is created.
    m_grid.SetLayouts(GetLiveViewLayoutStrings());
    m_grid.Create(this);
    m_grid.show();
}

void CLiveViewMainViewPaneDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("Liveview_main_view_pane"),
                 QStringLiteral("ID_Layout_liveview_main_view_pane_border"));
    RecalcLayout();
}

void CLiveViewMainViewPaneDlg::ApplyTexts() {
    // The menu holds translated texts, so it is built again whenever the texts are applied.
    LoadContextMenu();
}

void CLiveViewMainViewPaneDlg::LoadContextMenu() {
    // The setting is read when the menu is built; a change to it shows at the next ApplyTexts.
    m_menuId = CSystemSettings::GetInstance().m_enableVideoEffects != 0 ? IDR_MENU_EFFECTS : IDR_MENU_STREAMS;
    if (m_menuId == IDR_MENU_EFFECTS)
        m_menu = BuildMenu(kEffectsMenu);
    else
        m_menu = BuildMenu(kStreamsMenu);
    TranslateMenu(m_menu.get());
}

BOOL CLiveViewMainViewPaneDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    // Without a worktable around the pane the id keeps its earlier value.
    if (const CWorktable* worktable = GetWorktable())
        m_worktableId = worktable->m_commandId;
    Subscribe(CDeviceMessage::GetList());
    Subscribe(CWorktableMessage::GetList());
    return TRUE;
}

void CLiveViewMainViewPaneDlg::RecalcLayout() {
    if (!m_grid.IsInitialised())
        return;
    // Full-screen modes place the grid themselves.
    if (m_grid.GetDisplayMode() == CMultiDisplayDlg::kModeGridFullScreen ||
        m_grid.GetDisplayMode() == CMultiDisplayDlg::kModeWindowFullScreen)
        return;
    // Map mode with an inner area from 10 to 410 is 400 high, so the top moves by 300 to 310 and
    // the grid gets the lowest 100. A maximized window in map mode gets the whole area, which is
    // why a change of mode has to be followed by this method.
    CRect rect = GetInnerRect();
    // Map mode: the map takes the upper three quarters, the grid the bottom quarter.
    if (m_mapMode && m_grid.GetDisplayMode() == CMultiDisplayDlg::kModeNormal)
        rect.top += rect.Height() * 3 / 4;
    m_grid.setGeometry(rect.ToQRect());
    // While a skin loads, the grid is repainted explicitly, even if its rectangle stays the same.
    if (CAppearanceManager::GetInstance().IsSkinLoading())
        m_grid.update();
}

bool CLiveViewMainViewPaneDlg::IsTourRunning() const {
    // A pane without a layout list counts as having no tour.
    return m_pLayoutList != nullptr && m_pLayoutList->IsTourRunning();
}

// Shows the message itself, so callers simply skip their action when it returns true.
bool CLiveViewMainViewPaneDlg::RefuseDuringTour() const {
    if (!IsTourRunning())
        return false;
    AfxMessageBox(AppText("ID_string_should_stop_tour"));
    return true;
}

// Null both when no player has the focus and when the focused window is empty, so callers need a
// single test.
CMediaStreamSource* CLiveViewMainViewPaneDlg::FocusSource() const {
    CStreamMediaPlayer* player = FocusPlayer();
    return player != nullptr ? player->GetSource() : nullptr;
}

CChannel* CLiveViewMainViewPaneDlg::FocusChannel() const {
    CMediaStreamSource* source = FocusSource();
    return source != nullptr ? source->GetChannel() : nullptr;
}

BOOL CLiveViewMainViewPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications from other windows, and those without a header, go to the base class.
    if (header == nullptr || header->hwndFrom != m_grid.GetSafeHwnd())
        return CContainerPane::OnNotify(wParam, lParam, result);
    switch (header->code) {
    case kGridNotifyDragStart:
        // Windows keep their places while the layout tour shows them.
        *result = IsTourRunning() ? 1 : 0;
        return TRUE;
    // The outcome of OnGridDoubleClick travels back to the grid as the result of the notification.
    case NM_DBLCLK:
        *result = OnGridDoubleClick();
        return TRUE;
    case NM_RCLICK:
        OnGridRightClick(*reinterpret_cast<const NMGRIDCLICK*>(lParam));
        *result = 0;
        return TRUE;
    default:
        return CContainerPane::OnNotify(wParam, lParam, result);
    }
}

LRESULT CLiveViewMainViewPaneDlg::OnGridDoubleClick() {
    const int mode = m_grid.GetDisplayMode();
    // During a tour a double click in normal mode answers 1 with nothing done. In the other modes
    // it goes on, so a window that is maximized in map mode can still be restored.
    if (IsTourRunning() && mode == CMultiDisplayDlg::kModeNormal)
        return 1;
    if (!m_mapMode)
        return 0;
    switch (mode) {
    case CMultiDisplayDlg::kModeNormal:
        // An empty window is not enlarged, but the answer is 1 all the same.
        if (FocusSource() != nullptr) {
            m_grid.MaximizeFocusWindow();
            // The grid goes from the bottom quarter to the full area here, because the quarter
            // rule applies to normal mode only.
            RecalcLayout();
        }
        return 1;
    case CMultiDisplayDlg::kModeMaximized:
        // The mode has to change before RecalcLayout, or the grid would keep the full area over
        // the map.
        m_grid.RestoreNormalMode();
        RecalcLayout();
        m_grid.update();
        return 1;
    default:
        return 0;
    }
}

void CLiveViewMainViewPaneDlg::OnGridRightClick(const NMGRIDCLICK& click) {
    // The grid's own background has no menu.
    if (click.index < 0 || m_menu == nullptr)
        return;
    // Set before the subscription and cleared after it ends, so a player message that arrives in
    // between finds the flag matching the menu.
    m_menuOpen = true;
    if (CStreamMediaPlayer* player = FocusPlayer())
        Subscribe(CMediaPlayerMessage::GetList(), player);
    // The states are brought up to date just before the menu shows; later changes arrive through
    // the message handlers while it is open.
    UpdateMenuCmdUI(m_menu.get());
    TrackPopupMenu(m_menu.get(), QPoint(click.x, click.y), m_hWnd);
    // Called even if no player had the focus and nothing was subscribed.
    Unsubscribe(CMediaPlayerMessage::GetList());
    m_menuOpen = false;
}

void CLiveViewMainViewPaneDlg::OnMediaPlayerMessage(const CMediaPlayerMessage& message) {
    // Recording, listening or talking can change while the menu is up, and the check marks should
    // follow.
    if (m_menuOpen && message.m_code == 0)
        UpdateMenuCmdUI(m_menu.get());
}

void CLiveViewMainViewPaneDlg::OnDeviceMessage(const CDeviceMessage& message) {
    if (message.m_kind == CDeviceMessage::kChannelStateChanged && (message.m_changeMask & 0x40000000u) &&
        m_menuOpen) {
        // With the menu closed nothing needs refreshing, since its states are worked out anew at
        // the next right click.
        UpdateMenuCmdUI(m_menu.get());
    } else if (message.m_kind == CDeviceMessage::kDeviceDeleting) {
        // Happens whether or not the menu is open: the device is about to go, and its windows must
        // let go of its streams first.
        m_grid.CloseDeviceWindows(message.m_device);
    }
}

void CLiveViewMainViewPaneDlg::OnWorktableMessage(const CWorktableMessage& message) {
    m_grid.FollowWorktableSwitch(message, m_worktableId);
}

BOOL CLiveViewMainViewPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case ID_CLOSE:
        // Closing by hand would interfere with the windows that the tour is showing, so both close
        // commands are refused with a message.
        if (!RefuseDuringTour())
            m_grid.CloseWindow(m_grid.GetFocusIndex());
        return TRUE;
    case ID_CLOSE_ALL:
        if (!RefuseDuringTour())
            m_grid.CloseAllWindows();
        return TRUE;
    case ID_SNAPSHOT:
        OnSnapshot();
        return TRUE;
    case ID_DEVICE_SNAPSHOT:
        OnDeviceSnapshot();
        return TRUE;
    case ID_MANUAL_RECORD:
        // Recording, listening and talking share one routine; each passes its permission, its
        // three player functions and the text key for a failed start.
        TogglePlayerAction(kPermitRecord, &CMediaPlayer::IsRecording, &CMediaPlayer::StopRecord,
                           &CMediaPlayer::StartRecord, "ID_string_start_record_failed");
        return TRUE;
    case ID_LISTEN:
        TogglePlayerAction(kPermitListen, &CMediaPlayer::IsListening, &CMediaPlayer::StopListen,
                           &CMediaPlayer::StartListen, "ID_string_open_listening_failed");
        return TRUE;
    case ID_TALKBACK:
        TogglePlayerAction(kPermitTalk, &CMediaPlayer::IsTalking, &CMediaPlayer::StopTalk,
                           &CMediaPlayer::StartTalk, "ID_string_open_talkback_failed");
        return TRUE;
    case ID_MAIN_STREAM:
        // The stream numbers 1 and 2 are the same ones that the menu's check marks compare
        // against.
        OnSwitchStream(1);
        return TRUE;
    case ID_SUB_STREAM:
        OnSwitchStream(2);
        return TRUE;
    case ID_KEEP_ASPECT_RATIO:
        // Applies to all grids, not just this pane's, because the image scale is one setting for
        // the whole program.
        CMultiDisplayDlg::SetAspectModeAll(0);
        return TRUE;
    case ID_FIT_WINDOW:
        CMultiDisplayDlg::SetAspectModeAll(1);
        return TRUE;
    case ID_VIDEO_EFFECT:
    case ID_SINGLE_WND_TOUR:
        return TRUE;
    case ID_FULL_SCREEN:
        OnFullScreen();
        return TRUE;
    default:
        return CContainerPane::OnCommand(wParam, lParam);
    }
}

void CLiveViewMainViewPaneDlg::OnSnapshot() {
    // A player without a source has no picture to take, so the command is dropped without a
    // message.
    if (CStreamMediaPlayer* player = FocusPlayer(); player != nullptr && player->GetSource() != nullptr)
        player->TakeSnapshot();
}

void CLiveViewMainViewPaneDlg::OnDeviceSnapshot() {
    CChannel* channel = FocusChannel();
    if (channel == nullptr || channel->GetDevice() == nullptr)
        return;
    // The focused channel, not always the device's first; a refusal is shown.
    if (!channel->GetDevice()->ManualSnapshot(channel->GetChannelNo()))
        ShowFailure("ID_string_operate_failed");
}

void CLiveViewMainViewPaneDlg::TogglePlayerAction(int permit, bool (CMediaPlayer::*isOn)() const,
                                                  void (CMediaPlayer::*stop)(), bool (CMediaPlayer::*start)(),
                                                  const char* failureKey) {
    CStreamMediaPlayer* player = FocusPlayer();
    if (player == nullptr || player->GetSource() == nullptr)
        return;
    // The permission is tested before the direction is known, so stopping needs it just as
    // starting does.
    if (!CUserManager::CheckChannelPermit(FocusChannel(), permit))
        return;
    // The player's state decides the direction at the moment of the command, not the check mark
    // the menu showed. A stop has no result to report; a failed start shows its message.
    if ((player->*isOn)())
        (player->*stop)();
    else if (!(player->*start)())
        ShowFailure(failureKey);
}

void CLiveViewMainViewPaneDlg::OnSwitchStream(int streamType) {
    CMediaStreamSource* source = FocusSource();
    CChannel* channel = FocusChannel();
    // Choosing the stream that is already shown ends here: with stream 1 in the window, the main
    // stream command neither closes nor reopens it.
    if (source == nullptr || channel == nullptr || channel->GetDevice() == nullptr ||
        source->GetStreamValue() == streamType)
        return;
    // The source, the channel and the other stream are looked up while the window is still open,
    // because the focus lookups go through the stream it shows.
    CMediaStreamSource* other = channel->GetDevice()->FindStreamSource(channel->GetChannelNo(), streamType);
    // The index is kept so that the other stream opens in the same window.
    const int focus = m_grid.GetFocusIndex();
    // The old stream is closed before the new one is tried, so a failed open leaves the window
    // empty.
    m_grid.CloseWindow(focus);
    // The configured stream type changes only with a stream that opened; a refusal is shown.
    if (m_grid.OpenStream(focus, other, 1.0f) == 0) {
        ShowFailure("ID_string_open_video_failed");
        return;
    }
    // The record is copied, changed in one field and handed back, so the channel's other settings
    // stay as they are. Layouts opened later read this stream type and show the same stream.
    ChannelInfoRecord info = channel->GetInfo();
    info.streamType = streamType;
    channel->UpdateInfo(info);
}

void CLiveViewMainViewPaneDlg::OnFullScreen() {
    // In map mode the command does nothing, as the grid shares the pane with the map.
    if (!m_mapMode)
        m_grid.SetDisplayMode(CMultiDisplayDlg::kModeGridFullScreen);
}

// Registers the handlers for both menu variants once, so switching between the menus needs no new
// registration. The handlers keep this pane's pointer and ask for the focused player on each
// refresh, so they follow the focus.
void CLiveViewMainViewPaneDlg::RegisterUpdateHandlers() {
    auto byOperation = [this](int op) {
        // The operation number is captured by value because the parameter is gone by the time the
        // handler runs.
        return [this, op](CCmdUI* cmdUI) {
            CStreamMediaPlayer* player = FocusPlayer();
            cmdUI->Enable(player != nullptr && player->IsOperationEnabled(op));
        };
    };
    // Recording, listening and talking: on shows enabled with a check mark.
    auto toggle = [this](int op, bool (CMediaPlayer::*isOn)() const) {
        return [this, op, isOn](CCmdUI* cmdUI) {
            CStreamMediaPlayer* player = FocusPlayer();
            const bool on = player != nullptr && (player->*isOn)();
            // An action that is on stays enabled even when the player would not allow it to start,
            // so it can be switched off.
            cmdUI->Enable(on || (player != nullptr && player->IsOperationEnabled(op)));
            cmdUI->SetCheck(on ? 1 : 0);
        };
    };
    auto streamType = [this](int type) {
        return [this, type](CCmdUI* cmdUI) {
            CMediaStreamSource* source = FocusSource();
            // Both stream entries are enabled as soon as the window shows a stream, and the check
            // mark tells which one it is.
            cmdUI->Enable(source != nullptr);
            cmdUI->SetCheck(source != nullptr && source->GetStreamValue() == type ? 1 : 0);
        };
    };
    auto imageScale = [](int scale) {
        return [scale](CCmdUI* cmdUI) {
            // The setting alone decides the check mark, so an empty window shows it too.
            cmdUI->SetCheck(CSystemSettings::GetInstance().m_imageScale == scale ? 1 : 0);
        };
    };
    SetUpdateHandler(ID_CLOSE, [this](CCmdUI* cmdUI) { cmdUI->Enable(FocusSource() != nullptr); });
    SetUpdateHandler(ID_SNAPSHOT, byOperation(kPlayerOpSnapshot));
    // A snapshot on the device follows the same condition as a local one.
    SetUpdateHandler(ID_DEVICE_SNAPSHOT, byOperation(kPlayerOpSnapshot));
    SetUpdateHandler(ID_MANUAL_RECORD, toggle(kPlayerOpRecord, &CMediaPlayer::IsRecording));
    SetUpdateHandler(ID_LISTEN, toggle(kPlayerOpListen, &CMediaPlayer::IsListening));
    SetUpdateHandler(ID_TALKBACK, toggle(kPlayerOpTalk, &CMediaPlayer::IsTalking));
    SetUpdateHandler(ID_MAIN_STREAM, streamType(1));
    SetUpdateHandler(ID_SUB_STREAM, streamType(2));
    // The values 0 and 1 must match those OnCommand passes to SetAspectModeAll, or the check mark
    // would sit on the wrong entry.
    SetUpdateHandler(ID_KEEP_ASPECT_RATIO, imageScale(0));
    SetUpdateHandler(ID_FIT_WINDOW, imageScale(1));
    SetUpdateHandler(ID_VIDEO_EFFECT, byOperation(16));
    // No command starts a sequence tour in a window.
    SetUpdateHandler(ID_SINGLE_WND_TOUR, [](CCmdUI* cmdUI) { cmdUI->Enable(FALSE); });
}
