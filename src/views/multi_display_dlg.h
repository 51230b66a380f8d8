#pragma once
// The video grid: a child window that lays out video panes in split-screen layouts, keeps one of
// them focused (framed, with the sound), maximises one pane or puts the grid or one pane full
// screen, moves streams between panes, opens dropped channels, and tells its parent (WM_NOTIFY)
// and the bus (CDisplayMessage) what happens. Both worktables own one. UI thread only.

#include "media/devices/pell_drop_target.h"
#include "media/players/media_player.h"
#include "media/players/sync_play_group.h"
#include "platform/win/message.h"
#include "platform/win/rect.h"
#include "views/grid_layout.h"

#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <vector>

class CWorktableMessage;

class CDevice;
class CMediaStreamSource;
class CSinglePlayerDlg;
class CStreamMediaPlayer;

// The owner's notifications: NM_RCLICK and NM_DBLCLK carry this record (window index -1 for the
// grid's own background); kGridNotifyDragStart carries NMGRIDDRAG and a non-zero answer vetoes it.
struct NMGRIDCLICK {
    NMHDR hdr;
    int x = 0; // screen point
    int y = 0;
    int index = -1;
};
struct NMGRIDDRAG {
    NMHDR hdr;
    int index = -1;
};
constexpr UINT kGridNotifyDragStart = static_cast<UINT>(-30001);

// CDisplayMessage kinds.
enum : int {
    kDisplayInitialised = 0,
    kDisplayWindowsRecreated = 1,
    kDisplayLayoutChanged = 2,
    kDisplayWindowsSwapped = 3,
    kDisplayFocusMoved = 4,
    kDisplayPlayerCreated = 5,
    kDisplaySyncPlayStarted = 6,
    kDisplaySyncPlayStopped = 7,
};

// Notification masks of the grid's operations.
constexpr int kGridMaskDestroy = 0;
constexpr int kGridMaskClose = 5;
constexpr int kGridMaskOpen = 7;

// A grid-wide operation while it runs: the grid's current-operation word holds its mask, so that
// players can hold back notifications the operation makes pointless. The panes write their own
// operations (close 5, tour step 7) into the same word. The word goes back to what it held when
// the scope ends, also by an exception.
class CGridOperationScope {
public:
    // Marks a running scope, so that mask 0 differs from no scope at all.
    static constexpr int kRunning = int(0x80000000u);

    CGridOperationScope(int* slot, int mask) : m_slot(slot), m_saved(*slot) { *slot = kRunning | mask; }
    ~CGridOperationScope() { *m_slot = m_saved; }
    CGridOperationScope(const CGridOperationScope&) = delete;
    CGridOperationScope& operator=(const CGridOperationScope&) = delete;

private:
    int* m_slot;
    int m_saved;
};

class CMultiDisplayDlg : public QWidget, public MessageTarget, public CPellDropTarget {
public:
    static constexpr UINT kTemplateId = 117;

    enum DisplayMode {
        kModeNormal = 0,
        kModeMaximized = 1,
        kModeGridFullScreen = 2,
        kModeWindowFullScreen = 3
    };

    explicit CMultiDisplayDlg(const int* worktableId, QWidget* parent = nullptr);
    ~CMultiDisplayDlg() override;

    // Creates the window as a child of the parent, then its panes; CDisplayMessage 0.
    BOOL Create(QWidget* parent);
    void DestroyWindow();
    bool IsInitialised() const { return m_initialised; }

    // Layouts. SetLayouts needs at least one string; the owner passes its whole table.
    void SetLayouts(std::span<const LayoutString> layouts);
    const GridLayout* FindLayout(int windowCount, int nth) const;
    void SelectLayoutByCount(int nth, int windowCount, bool packStreams);
    void SetLayout(const GridLayout* layout);
    const GridLayout* GetLayout() const { return m_currentLayout; }
    int GetWindowCount() const { return m_currentLayout != nullptr ? m_currentLayout->windowCount : 0; }
    int GetMaxWindowCount() const { return m_maxWindowCount; }
    void CreateWindows();
    void ArrangeWindows(const GridLayout* layout);
    void ShowWindows(int count);
    void DestroyWindows();

    // Panes and streams.
    int SetFocusWindow(int index);
    int GetFocusIndex() const { return m_focusIndex; }
    void SwapWindows(int a, int b, bool focusB);
    int OpenStream(int index, CMediaStreamSource* source, float speed);
    void CloseWindow(int index);
    void CloseAllWindows();
    void CloseDeviceWindows(CDevice* device);
    CStreamMediaPlayer* GetPlayer(int index) const;
    CStreamMediaPlayer* GetFocusPlayer() const { return GetPlayer(m_focusIndex); }
    // The pane at a position, null outside the table.
    CSinglePlayerDlg* GetWindow(int index) const;
    // The pane's rectangle in the grid's client coordinates.
    CRect GetWindowRect(int index) const;
    int FindFreeWindow(int from) const;
    void PackStreams(int newCount);
    // The position of the pane showing the source, -1 when none does.
    int FindSourceWindow(CMediaStreamSource* source) const;

    // Display modes; Esc always ends in mode 0.
    void SetDisplayMode(int mode);
    void LeaveDisplayMode();
    void RestoreNormalMode();
    void MaximizeFocusWindow();
    int GetDisplayMode() const { return m_displayMode; }
    int GetPreviousDisplayMode() const { return m_previousMode; }
    // The top-level window of a full-screen mode (the grid, or its focused pane), null otherwise;
    // the grid's own window is hidden meanwhile.
    QWidget* GetFullScreenWindow() const;

    // Synchronous play of the panes' local recordings.
    int StartSyncPlay();
    void StopSyncPlay();
    CSyncPlayGroup& GetSyncPlayGroup() { return m_syncPlayGroup; }

    // Sequence tours running in panes.
    void StartWindowTour(int index);
    int GetRunningTourCount() const { return m_runningTourCount; }
    void ChangeRunningTourCount(int delta) { m_runningTourCount += delta; }

    // ImageScale for every pane of every grid (0 keep the aspect ratio, 1 fill the pane).
    static void SetAspectModeAll(int mode);
    void SetSuspended(bool suspended);
    bool IsSuspended() const { return m_suspended; }
    // Players decode only while the grid's worktable is shown: a switch to it resumes them, a
    // switch away suspends them.
    void FollowWorktableSwitch(const CWorktableMessage& message, int worktableId);

    // Whether a player of the grid holds back a notification now: 0 send, non-zero hold back.
    static int IsPlayerNotifySuppressed(int notificationBit, const CMultiDisplayDlg* grid);
    int* GetOperationSlot() { return &m_operation; }

    const int* GetWorktableId() const { return m_worktableId; }
    static const std::vector<CMultiDisplayDlg*>& GetAllGrids();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Drops onto the background: devices and regions show the move cursor and change nothing.
    DROPEFFECT OnDragEnter(const DragDropRecord* record, DWORD keyState, const CPoint* point) override;
    DROPEFFECT OnDragOver(const DragDropRecord* record, DWORD keyState, const CPoint* point) override;
    BOOL OnDrop(const DragDropRecord* record, DROPEFFECT effect, const CPoint* point) override;

    // The default action of a double-click on the focused pane that the owner left alone.
    void DefaultDoubleClickAction();
    // Esc, wherever it was pressed.
    void OnCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct WindowEntry {
        CSinglePlayerDlg* window = nullptr;
        CRect rect;
    };

    void OnInitDialog();
    void OnSize();
    void SendDisplayMessage(int kind, int value1 = 0, int value2 = 0);
    // Parent notifications.
    LRESULT NotifyClick(UINT code, LPARAM screenPoint, int index);
    void OnPaneDragStart(int index);
    void OnPaneDrop(int index, const DragDropRecord* record);
    void OnPaneDoubleClick(int index, LPARAM screenPoint);
    void SetPaneIndex(CSinglePlayerDlg* pane, int index);
    bool HasStream(int index) const;
    void InvalidateFrame(int index);
    QWidget* GetTopLevel() const;
    void FreeLayouts();

    std::multimap<int, GridLayout> m_layouts;
    int m_maxWindowCount = 0;
    bool m_initialised = false;
    const int* m_worktableId;
    int m_runningTourCount = 0;
    // Where the grid and the focused pane stood before they went full screen.
    CRect m_savedRect;
    CRect m_savedWindowRect;
    const GridLayout* m_currentLayout = nullptr;
    std::vector<WindowEntry> m_windows;
    int m_focusIndex = 0;
    int m_displayMode = kModeNormal;
    int m_previousMode = kModeNormal;
    QWidget* m_parent = nullptr;
    HWND m_parentHwnd = 0;
    QWidget* m_topLevel = nullptr;
    int m_operation = 0;
    std::map<CMediaStreamSource*, MediaPlayerSourceBinding*> m_sourceMap;
    // One record per pane, kept for the grid's life: a player points at its pane's.
    std::vector<std::unique_ptr<MediaPlayerSourceBinding>> m_bindings;
    CSyncPlayGroup m_syncPlayGroup;
    bool m_suspended = false;
};
