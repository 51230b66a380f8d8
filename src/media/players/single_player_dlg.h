#pragma once
// One pane of the video grid: the player (created when a stream is first opened in the pane), the
// status line under the video, the mouse handed on to the grid as messages, dropped channels, PTZ
// from the mouse over the picture, and the pane's own channel tour. Every notification of the
// player goes out again on the message bus. UI thread only.

#include "media/devices/device.h"
#include "media/devices/pell_drop_target.h"
#include "media/players/media_player.h"
#include "media/players/player_status_bar.h"
#include "platform/win/rect.h"
#include "ui/base_dialog.h"

#include <QtCore/QBasicTimer>

class CStreamMediaPlayer;
class CMediaStreamSource;
class CSequenceTour;
class CSyncPlayGroup;

// Messages from a pane to its grid: wParam the pane index, lParam the screen point (x low word, y
// high word) unless said otherwise.
constexpr UINT WM_PANE_LBUTTONDOWN = 0x8064;
constexpr UINT WM_PANE_RBUTTONDOWN = 0x8065;
constexpr UINT WM_PANE_RBUTTONUP = 0x8066; // without a PTZ hold: the grid's context menu
constexpr UINT WM_PANE_LBUTTONDBLCLK = 0x8067;
constexpr UINT WM_PANE_DROP = 0x8068;           // lParam: the DragDropRecord*
constexpr UINT WM_PANE_PLAYER_CREATED = 0x8069; // lParam 0
constexpr UINT WM_PANE_DRAG_START = 0x806A;     // lParam 0

// Kinds the pane writes into the grid's operation marker while it runs them.
constexpr int kPaneOperationCloseStream = 5;
constexpr int kPaneOperationTourStep = 7;

class CSinglePlayerDlg : public CBaseDialog, public CPellDropTarget, public CMediaPlayerNotifyReceiver {
public:
    static constexpr UINT kTemplateId = 116;
    static constexpr int kPtzHoldTimer = 1;
    static constexpr int kTourTimer = 2;
    static constexpr int kPtzHoldMs = 500;

    // The press-and-hold state of in-pane PTZ; also the zone a point of the picture falls in.
    struct PtzHoldRecord {
        enum State { kIdle = 0, kMoving = 1, kZoomInHold = 2, kZoomOutHold = 3 };
        int button = 0; // 0 left, 1 right
        int state = kIdle;
        int zoneFlag = 0;  // 1 in a direction ring, 0 in the centre
        int direction = 0; // 0 left, 1 up-left, 2 up, 3 up-right, 4 right, 5 down-right, 6 down, 7 down-left
        int speed = 0;     // 0 to 4
    };

    // operationMarker: the grid's word the pane writes its running operation into; binding: the
    // grid's source binding given to the player. Either may be null.
    CSinglePlayerDlg(int* operationMarker, MediaPlayerSourceBinding* binding, QWidget* parent = nullptr);
    ~CSinglePlayerDlg() override;

    CStreamMediaPlayer* GetPlayer(bool create);
    CStreamMediaPlayer* CreatePlayer(const CRect& rect, QWidget* parent);
    bool OpenStream(CSyncPlayGroup* group, CMediaStreamSource* source, float speed);
    void CloseStream();
    // Timer 2: the tour's next channel.
    void PlayNextTourItem();
    // Runs the tour in this pane: its next channel every dwell time.
    void StartTour(CSequenceTour* tour);
    bool IsTourRunning() const { return m_tourRunning; }
    CSequenceTour* GetTour() const { return m_tour; }

    // What the grid sets.
    void SetIndexSlot(int* index) { m_index = index != nullptr ? index : &m_ownIndex; }
    void SetIndex(int index) { *m_index = index; }
    int GetIndex() const { return *m_index; }
    // The owning view pane's worktable id (live view or playback).
    void SetWorktableId(const int* worktableId) { m_worktableId = worktableId; }
    const int* GetWorktableId() const { return m_worktableId; }
    void SetPtzHoldMode(bool on) { m_ptzHoldMode = on; }
    bool GetPtzHoldMode() const { return m_ptzHoldMode; }
    void SetClickPositionMode(bool on) { m_clickPositionMode = on; }
    bool GetClickPositionMode() const { return m_clickPositionMode; }
    // The grid clears the zone when it switches a mode off.
    PtzHoldRecord& GetPtzZone() { return m_ptz; }
    void SetImageScale(bool stretch);
    void SetSuspended(bool suspended);

    CPlayerStatusBar& GetStatusBar() { return m_statusBar; }
    const CRect& GetVideoRect() const { return m_videoRect; }

    // The zone of a point of the video rectangle: the centre (zone flag 0) inside the rectangle
    // shrunk by 25 % on each side, else a direction ring whose speed grows towards the edge.
    static void PtzZoneFromPoint(const CRect& video, const CPoint& point, PtzHoldRecord& zone);
    // The commands of a hold: false when there is nothing to send.
    static bool GetPtzStartCommand(const PtzHoldRecord& hold, PtzCommand& command);
    static bool GetPtzStopCommand(const PtzHoldRecord& hold, PtzCommand& command);
    // The cell (0 to 39, 8 columns by 5 rows) of a point of the picture.
    static int ClickPositionCell(const CRect& picture, const CPoint& point);
    // The cursor resource of a hold record (0: the window's own cursor).
    static int PtzCursorId(const PtzHoldRecord& hold);
    static Qt::CursorShape CursorShapeOf(int cursorId);
    // The right part of the status line of a playback source.
    static QString FormatPlaybackStatus(const QString& stateName, int state, float speed, int elapsedSeconds,
                                        int totalSeconds);

    // The status line's texts: 0 left, 1 right.
    QString GetStatusText(int part);
    unsigned GetStateBits();

    // Drop target.
    DROPEFFECT OnDragEnter(const DragDropRecord* record, DWORD keyState, const CPoint* point) override;
    DROPEFFECT OnDragOver(const DragDropRecord* record, DWORD keyState, const CPoint* point) override;
    BOOL OnDrop(const DragDropRecord* record, DROPEFFECT effect, const CPoint* point) override;

    // Player notifications, each republished on the bus.
    void OnSourceChanged(CMediaPlayer* player) override;
    void OnPlayStarted(CMediaPlayer* player) override;
    void OnPlayStopped(CMediaPlayer* player) override;
    void OnPlayStateChanged(CMediaPlayer* player) override;
    void OnTimeChanged(CMediaPlayer* player) override;
    void OnBeginReached(CMediaPlayer* player) override;
    void OnEndReached(CMediaPlayer* player) override;
    void OnDecoderFailed(CMediaPlayer* player) override;
    void OnNoData(CMediaPlayer* player) override;
    void OnInterrupted(CMediaPlayer* player) override;
    void OnDecoderCreated(CMediaPlayer* player) override;
    void OnDecoderClosed(CMediaPlayer* player) override;
    void OnSeekDone(CMediaPlayer* player) override;
    void OnReserved13(CMediaPlayer* player) override;
    void OnReserved14(CMediaPlayer* player) override;
    void OnRecordStateChanged(CMediaPlayer* player) override;
    void OnAudioStateChanged(CMediaPlayer* player) override;
    void OnRefresh(CMediaPlayer* player, int value) override;
    // The listener operation (0 to 17) as a bus message and a repaint.
    void PublishPlayerMessage(int operation, CMediaPlayer* player);

    // Mouse handlers; points in the pane's client coordinates.
    void OnLButtonDown(const CPoint& point);
    void OnLButtonUp(const CPoint& point);
    void OnRButtonDown(const CPoint& point);
    void OnRButtonUp(const CPoint& point);
    void OnLButtonDblClk(const CPoint& point);
    void OnMouseMove(Qt::MouseButtons buttons, const CPoint& point);
    void OnSetCursor(const CPoint& point);
    void OnCaptureChanged();
    void OnTimer(int id);

    void InitControls() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    void DrawBackground(QPainter* dc, const CRect& client) override;
    void OnDestroy() override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets the grid's operation marker for the lifetime of the guard.
    class COperationMark {
    public:
        COperationMark(int* marker, int kind) : m_marker(marker), m_saved(*marker) { *marker = kind; }
        ~COperationMark() { *m_marker = m_saved; }
        COperationMark(const COperationMark&) = delete;
        COperationMark& operator=(const COperationMark&) = delete;

    private:
        int* m_marker;
        int m_saved;
    };

    static void ProvideStatusText(int part, QString& text, void* user);
    static unsigned ProvideStateBits(void* user);

    LPARAM ScreenPoint(const CPoint& point) const;
    LRESULT SendToGrid(UINT message, LPARAM lParam);
    // The channel whose camera the mouse moves: the player's source shows a channel with PTZ and
    // the user holds the PTZ permit; null otherwise.
    CChannel* GetPtzChannel() const;
    bool PtzApplies(const CPoint& point) const;
    void SendPtz(const PtzCommand& command);
    void SendPtzStart();
    void SendPtzStop();
    void EndPtzHold();
    void KillPtzTimer();
    void UpdateCursor(const CPoint& point);
    void MakeVideoWindowMouseTransparent();

    CPlayerStatusBar m_statusBar;
    int m_ownIndex = -1;
    int* m_index = &m_ownIndex;
    MediaPlayerSourceBinding* m_binding;
    HWND m_grid = 0;
    bool m_lButtonDown = false;
    CStreamMediaPlayer* m_player = nullptr;
    bool m_ptzHoldMode = false;
    bool m_clickPositionMode = false;
    CRect m_videoRect;
    int m_ownMarker = 0;
    int* m_operationMarker;
    PtzHoldRecord m_ptz;
    // The channel a running hold moves, so that its stop reaches it whatever the pane shows then.
    CChannel* m_ptzChannel = nullptr;
    CPoint m_lastMousePoint;
    QBasicTimer m_ptzTimer;
    bool m_tourRunning = false;
    CSequenceTour* m_tour = nullptr;
    int m_tourDwell = 0;
    QBasicTimer m_tourTimer;
    bool m_imageScale = false;
    bool m_suspended = false;
    const int* m_worktableId = nullptr;
};
