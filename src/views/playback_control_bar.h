#pragma once
// The play controls of the playback worktable: play/pause, stop, frame reverse and forward, the
// speed slider, the clip's start and end times and clip saving. They act on the focused pane's
// player (and, through its forwarding, on every member of a running synchronous group) and follow
// that player's state through the message bus.

#include "app/message_receiver.h"
#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_slider_ctrl.h"
#include "ui/controls/date_time_ctrl.h"

#include <QtWidgets/QLabel>

#include <set>

class CMediaPlayer;
class CMultiDisplayDlg;

class CPlaybackControlBar : public CContainerBar, public CMonitorMessageReceiver {
public:
    enum {
        IDD = 335,
        IDC_BTN_SYNC = 1187,
        IDC_BTN_SOUND = 1144,
        IDC_SLIDER_VOLUME = 1026,
        IDC_SLIDER_SPEED = 280,
        IDC_BTN_PLAY_PAUSE = 292,
        IDC_BTN_STOP = 1512,
        IDC_BTN_FRAME_REVERSE = 1517,
        IDC_BTN_FRAME_FORWARD = 1525,
        IDC_BTN_SNAPSHOT = 267,
        IDC_BTN_RECORD = 1067,
        IDC_BTN_OPEN_FILE = 275,
        IDC_BTN_SAVE_CLIP = 277,
        IDC_TIME_START = 1530,
        IDC_TIME_END = 1538,
    };
    static constexpr int kSpeedCount = 9;
    static constexpr int kNormalSpeedIndex = 4;
    static const float kSpeeds[kSpeedCount];
    // The index of a speed of the table; the normal speed's for any other.
    static int SpeedIndex(float speed);

    explicit CPlaybackControlBar(QWidget* parent = nullptr);
    ~CPlaybackControlBar() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDisplayMessage(const CDisplayMessage& message) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;
    void OnMediaPlayerMessage(const CMediaPlayerMessage& message) override;

    void RefreshPlayControls();
    void RefreshSoundControls();

    // The day of the last search, written by the record search pane.
    void SetClipDate(int year, int month, int day);
    void GetClipDate(int* year, int* month, int* day) const;
    // The clip: the clip date at the start and end pickers' times of day.
    void GetClipRange(COleDateTime* start, COleDateTime* end) const;

    CMediaPlayer* GetFocusPlayer() const { return m_focusPlayer; }
    CBitmapButtonEx& GetButton(int id);
    CBitmapSliderCtrl& GetSpeedSlider() { return m_speedSlider; }
    CBitmapSliderCtrl& GetVolumeSlider() { return m_volumeSlider; }
    CDateTimeCtrl& GetStartTime() { return m_startTime; }
    CDateTimeCtrl& GetEndTime() { return m_endTime; }

    // The players of the grid's windows that the bar follows.
    const std::set<const CMediaPlayer*>& GetPlayers() const { return m_players; }

private:
    void UpdateFocusPlayer();
    void TakeGridPlayers();
    void OnPlayPause();
    void OnStop();
    void OnSpeedReleased();
    void OnSync();
    void OnSaveClip();
    // The clip offered from the focused player's position, or from the time given instead.
    void PresetClipTimes(const COleDateTime* from = nullptr);
    // A new recording or another pane: the offer replaces whatever the user set.
    void OfferNewClip();
    void OnSound();
    void OnVolume(bool released);
    void SendToMainViewPane(UINT command);

    CBitmapButtonEx m_btnSync;
    CBitmapButtonEx m_btnSound;
    CBitmapSliderCtrl m_volumeSlider;
    CBitmapSliderCtrl m_speedSlider;
    CBitmapButtonEx m_btnPlayPause;
    CBitmapButtonEx m_btnStop;
    CBitmapButtonEx m_btnFrameReverse;
    CBitmapButtonEx m_btnFrameForward;
    CBitmapButtonEx m_btnSnapshot;
    CBitmapButtonEx m_btnRecord;
    CBitmapButtonEx m_btnOpenFile;
    CBitmapButtonEx m_btnSaveClip;
    CDateTimeCtrl m_startTime;
    QLabel m_dash;
    CDateTimeCtrl m_endTime;
    std::set<const CMediaPlayer*> m_players;
    int m_clipYear = 0;
    int m_clipMonth = 0;
    int m_clipDay = 0;
    CMultiDisplayDlg* m_grid = nullptr;
    CMediaPlayer* m_focusPlayer = nullptr;
    int m_buttonSpace = 0;
    bool m_presettingClip = false;
    bool m_clipTimesEdited = false;
};
