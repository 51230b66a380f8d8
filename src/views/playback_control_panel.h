#pragma once
// The strip under the playback grid: the time line with one row per pane of the grid, a scroll bar
// under its rows and zoom controls (hidden; the wheel zooms). It keeps the time line in step with
// the grid (visible rows, each row's records, the indicator at the focused player's time) and turns
// a dropped indicator into a seek of the focused player.

#include "app/message_receiver.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_slider_ctrl.h"
#include "views/time_line_ctrl.h"

#include <QtWidgets/QScrollBar>

#include <cstdint>
#include <set>

class CMediaPlayer;
class CMultiDisplayDlg;

class CPlaybackControlPanel : public CBaseDialog, public CMonitorMessageReceiver {
public:
    enum {
        IDD = 332,
        IDC_SCROLLBAR = 288,
        IDC_SLIDER_ZOOM = 290,
        IDC_BTN_ZOOM_OUT = 1041,
        IDC_BTN_ZOOM_IN = 1044
    };
    // Scroll codes of the horizontal scroll bar.
    enum {
        kScrollLineLeft = 0,
        kScrollLineRight = 1,
        kScrollPageLeft = 2,
        kScrollPageRight = 3,
        kScrollThumbPosition = 4,
        kScrollThumbTrack = 5,
        kScrollLeft = 6,
        kScrollRight = 7,
        kScrollEnd = 8,
    };
    static constexpr uint64_t kScrollBarMax = 2147483647;

    explicit CPlaybackControlPanel(QWidget* parent = nullptr);
    ~CPlaybackControlPanel() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDisplayMessage(const CDisplayMessage& message) override;
    void OnMediaPlayerMessage(const CMediaPlayerMessage& message) override;
    // WM_HSCROLL of the scroll bar; the track position counts for codes 4 and 5.
    void OnHScroll(int code, int trackPosition);

    // Set by the worktable while synchronous play runs: the panel then wants its expanded height.
    void SetSyncPlay(int running) { m_syncPlay = running; }
    int GetSyncPlay() const { return m_syncPlay; }
    int GetWantedHeight() const { return m_syncPlay ? m_expandedHeight : m_normalHeight; }

    CTimeLineCtrl& GetTimeLine() { return m_timeLine; }
    QScrollBar& GetScrollBar() { return m_scrollBar; }
    CBitmapSliderCtrl& GetZoomSlider() { return m_zoomSlider; }
    CMediaPlayer* GetFocusPlayer() const { return m_focusPlayer; }

private:
    void UpdateScrollBar();
    void UpdateFocusPlayer();
    void AddGridPlayer(int index);
    int WindowIndexOf(const CMediaPlayer* player) const;
    void OnZoomStepChanged(unsigned int step);
    void OnIndicatorDropped(const COleDateTime& time);
    void UpdateHandleEnabled();
    void InvalidateTimeLine(int dirty);

    CTimeLineCtrl m_timeLine;
    QScrollBar m_scrollBar;
    CBitmapButtonEx m_btnZoomOut;
    CBitmapSliderCtrl m_zoomSlider;
    CBitmapButtonEx m_btnZoomIn;
    boost::signals2::scoped_connection m_connections[5];
    QString m_rowPrefix;
    CMultiDisplayDlg* m_grid = nullptr;
    CMediaPlayer* m_focusPlayer = nullptr;
    std::set<const CMediaPlayer*> m_players;
    uint64_t m_lowest = 0;
    uint64_t m_highest = 0;
    uint64_t m_firstVisible = 0;
    int m_visibleWidth = 0;
    int m_bottomSpace = 0;
    int m_normalHeight = 0;
    int m_expandedHeight = 0;
    int m_syncPlay = 0;
    // Set while the panel itself moves the scroll bar, so its own change is not taken as the user's.
    bool m_settingScrollBar = false;
};
