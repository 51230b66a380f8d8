#pragma once
// The centre of the live-view worktable: the video grid with the live-view layouts, the context
// menu of its panes and the commands on the focused pane, which the tool bar forwards here too (the
// pane is the worktable's command target). It closes a deleted device's panes and lets the grid's
// players decode only while its worktable is shown; the secondary monitor's is always shown.

#include "app/message_receiver.h"
#include "ui/container_pane.h"
#include "views/multi_display_dlg.h"

#include <memory>

class CChannel;
class CLiveViewLayoutList;
class CMediaPlayer;
class CMediaStreamSource;
class QMenu;

class CLiveViewMainViewPaneDlg : public CContainerPane, public CMonitorMessageReceiver {
public:
    enum { IDD = 115 };
    // Commands on the focused pane.
    enum : UINT {
        ID_CLOSE = 32795,
        ID_TALKBACK = 32796,
        ID_LISTEN = 32797,
        ID_MANUAL_RECORD = 32798,
        ID_SNAPSHOT = 32799,
        ID_CLOSE_ALL = 32803,
        ID_VIDEO_EFFECT = 32817,
        ID_SINGLE_WND_TOUR = 32820,
        ID_KEEP_ASPECT_RATIO = 32836,
        ID_FIT_WINDOW = 32837,
        ID_MAIN_STREAM = 32872,
        ID_SUB_STREAM = 32873,
        ID_DEVICE_SNAPSHOT = 32877,
        ID_FULL_SCREEN = 269,
    };
    // The two context menus: with the video effects, and with the stream choice.
    enum { IDR_MENU_EFFECTS = 136, IDR_MENU_STREAMS = 258 };

    explicit CLiveViewMainViewPaneDlg(CLiveViewLayoutList* layoutList, QWidget* parent = nullptr);
    ~CLiveViewMainViewPaneDlg() override;

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnWorktableMessage(const CWorktableMessage& message) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;
    void OnMediaPlayerMessage(const CMediaPlayerMessage& message) override;

    CMultiDisplayDlg* GetGrid() { return &m_grid; }
    QMenu* GetContextMenu() const { return m_menu.get(); }
    int GetMenuId() const { return m_menuId; }
    // Set and cleared by the tool bar: the grid keeps to the bottom quarter of the pane.
    bool IsMapMode() const { return m_mapMode; }
    void SetMapMode(bool mapMode) { m_mapMode = mapMode; }

private:
    bool IsTourRunning() const;
    // Refuses an edit while the layout tour runs, with the message; true when refused.
    bool RefuseDuringTour() const;
    LRESULT OnGridDoubleClick();
    void OnGridRightClick(const NMGRIDCLICK& click);
    void LoadContextMenu();
    void RegisterUpdateHandlers();

    // The focused pane's player, its source and the source's channel (each null when missing).
    CStreamMediaPlayer* FocusPlayer() const { return m_grid.GetFocusPlayer(); }
    CMediaStreamSource* FocusSource() const;
    CChannel* FocusChannel() const;

    void OnSnapshot();
    void OnDeviceSnapshot();
    // Recording, listening and talking: the permit, then on or off; a failed start is shown.
    void TogglePlayerAction(int permit, bool (CMediaPlayer::*isOn)() const, void (CMediaPlayer::*stop)(),
                            bool (CMediaPlayer::*start)(), const char* failureKey);
    void OnSwitchStream(int streamType);
    void OnFullScreen();

    CLiveViewLayoutList* m_pLayoutList;
    // The id of the worktable record the pane sits in (1007 in the main window, -1 on the secondary
    // monitor): only switches to and from that id suspend or resume the grid's players.
    int m_worktableId = 1007;
    CMultiDisplayDlg m_grid;
    bool m_mapMode = false;
    std::unique_ptr<QMenu> m_menu;
    int m_menuId = IDR_MENU_STREAMS;
    bool m_menuOpen = false;
};
