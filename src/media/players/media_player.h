#pragma once
// The receiver that a video pane shows: play control of its source, the per-player media actions
// (manual recording, snapshot, talk, listen, sound, mute), the summary play state reported to one
// listener, and whether each operation is possible now. UI thread only.

#include "app/message_receiver.h"
#include "app/timer_service.h"
#include "media/recording/record_cutter.h"
#include "media/streams/stream_receiver.h"
#include "platform/win/ole_datetime.h"
#include "platform/win/rect.h"

#include <QString>

#include <map>

class CMediaPlayer;
class CQorFileRecorder;
class CSyncPlayGroup;

// Summary play states of a player; in states 1 and 2 the two flag bits may be added.
enum : int {
    kPlayerPlaying = 1,
    kPlayerStepping = 2,
    kPlayerPaused = 3,
    kPlayerStopped = 4,
    kPlayerClosed = 5,
    kPlayerInterrupted = 0x100,
    kPlayerSyncLost = 0x200,
};

// Operation ids of CMediaPlayer::IsOperationEnabled.
enum : int {
    kPlayerOpPlay = 0,
    kPlayerOpPause = 1,
    kPlayerOpStop = 2,
    kPlayerOpSpeed = 3,
    kPlayerOpFrameForward = 4,
    kPlayerOpFrameReverse = 5,
    kPlayerOpSeek = 6,
    kPlayerOpSnapshot = 7,
    kPlayerOpRecord = 8,
    kPlayerOpListen = 9,
    kPlayerOpTalk = 10,
    kPlayerOpSound = 11,
    kPlayerOpVolume = 12,
    kPlayerOpCaptureVolume = 13,
};

// What a player tells its owner. Every operation does nothing by default.
class CMediaPlayerNotifyReceiver {
public:
    virtual void OnSourceChanged(CMediaPlayer*) {}
    virtual void OnPlayStarted(CMediaPlayer*) {}
    virtual void OnPlayStopped(CMediaPlayer*) {}
    virtual void OnPlayStateChanged(CMediaPlayer*) {}
    virtual void OnTimeChanged(CMediaPlayer*) {}
    virtual void OnBeginReached(CMediaPlayer*) {}
    virtual void OnEndReached(CMediaPlayer*) {}
    virtual void OnDecoderFailed(CMediaPlayer*) {}
    virtual void OnNoData(CMediaPlayer*) {}
    virtual void OnInterrupted(CMediaPlayer*) {}
    virtual void OnDecoderCreated(CMediaPlayer*) {}
    virtual void OnDecoderClosed(CMediaPlayer*) {}
    virtual void OnSeekDone(CMediaPlayer*) {}
    virtual void OnReserved13(CMediaPlayer*) {}
    virtual void OnReserved14(CMediaPlayer*) {}
    virtual void OnRecordStateChanged(CMediaPlayer*) {}
    virtual void OnAudioStateChanged(CMediaPlayer*) {}
    virtual void OnRefresh(CMediaPlayer*, int) {}

protected:
    ~CMediaPlayerNotifyReceiver() = default;
};

// Which player shows which source. A grid gives every pane's player one record and shares one map
// among them; a player without one keeps a record of its own with no map.
struct MediaPlayerSourceBinding {
    std::map<CMediaStreamSource*, MediaPlayerSourceBinding*>* map = nullptr;
    CMediaStreamSource* current = nullptr;
};

// The overlay of a player: kind 0 a new picture was drawn, kind 1 a repaint (arg: QPainter*), kind
// 2 a message of the output control (arg: OverlayMessage*; non-zero answer: handled).
using PlayerOverlayCallback = int (*)(CMediaPlayer* player, int kind, void* arg, void* user);
struct OverlayMessage {
    HWND window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
};

// A decoded picture for the owner's decode callback: I420 data and its size, width, height and
// the time of the frame it came from.
using PlayerDecodeCallback = void (*)(CMediaPlayer* player, const unsigned char* picture, int length,
                                      int width, int height, unsigned time, void* user);

class CMediaPlayer : public CMediaStreamReceiver {
public:
    CMediaPlayer(MediaPlayerSourceBinding* binding, CMediaPlayerNotifyReceiver* listener,
                 CQorFileRecorder* recorder);
    ~CMediaPlayer() override;

    virtual bool IsOperationEnabled(int op);

    // Video window.
    virtual bool CreateVideoWindow(QWidget* parent, const CRect& rect) = 0;
    virtual void DestroyVideoWindow() = 0;
    virtual void ShowVideoWindow(bool show) = 0;
    virtual void MoveVideoWindow(const CRect& rect) = 0;
    virtual void EnableVideoWindow(bool enable) = 0;
    virtual void InvalidateVideoWindow(bool erase, bool updateNow) = 0;
    virtual void GetVideoWindowRect(RECT* rect) = 0;
    virtual bool IsDecoderOpen() = 0;

    // Volumes: ranges 0..1, gets 0 and sets refused unless a subclass has sound.
    virtual void GetVolumeRange(int* minimum, int* maximum);
    virtual int GetVolume() { return 0; }
    virtual bool SetVolume(int) { return false; }
    virtual void GetCaptureVolumeRange(int* minimum, int* maximum);
    virtual int GetCaptureVolume() { return 0; }
    virtual bool SetCaptureVolume(int) { return false; }

    virtual int GetActualFps() = 0;
    virtual int GetBitrate() = 0;
    virtual bool SetDecodeCallback(PlayerDecodeCallback callback, void* user) = 0;
    virtual void ClearDecodeCallback() = 0;

    virtual void OnPlaybackStarted() {}
    virtual void OnPlaybackStopped();

    virtual bool StartTalkAudio() { return false; }
    virtual bool StartListenAudio() { return false; }
    virtual void StopTalkAudio() {}
    virtual void StopListenAudio() {}
    virtual bool SoundOn() { return false; }
    virtual void SoundOff() {}

    virtual bool SaveSnapshotToFile(const QString&) { return false; }
    virtual bool MuteOutput(bool) { return false; }
    virtual bool MuteTalk(bool) { return false; }
    virtual bool EnableOverlay(bool) { return false; }
    virtual void FitVideoToWindow() {}

    // Receiver operations.
    void OnSourceChanged(CMediaStreamSource* oldSource, CMediaStreamSource* newSource) override;
    bool CanOpen(CMediaStreamSource* source) override;
    bool OnOpened(CMediaStreamSource* source) override;
    void OnClosed(CMediaStreamSource* source) override;
    void OnSourceEvent(int code, void* data) override;
    void Refresh() override;

    bool OpenStream(CMediaStreamSource* source, float speed);
    // Opens the current source again (mode, speed, start or the current position); inside a running
    // group the reference's mode and speed replace the given ones. The one reopen path.
    bool OpenCurrentSource(int mode, float speed, const COleDateTime* start);
    void CloseStream();
    // The stream position, or an empty date without a source.
    const COleDateTime& GetPlayTime() const;
    bool Play();
    bool Pause();
    bool Stop();
    bool StopWithGroup();
    bool StepForward();
    bool StepBackward();
    bool SetSpeed(float speed);
    bool Seek(const COleDateTime& time);
    // Where the last seek sent the stream (the stream position follows with the first picture from
    // there); an empty date before any seek.
    const COleDateTime& GetSeekTime() const { return m_seekTime; }
    bool StartRecord();
    bool StartRecordToFile(const QString& path);
    void StopRecord();
    bool TakeSnapshot();
    bool StartTalk();
    bool StartListen();
    bool StartSound();
    // Sound off, the flag cleared and the listener told.
    void StopSound();
    void StopTalk();
    void StopListen();
    bool SetMute(bool mute);
    void SetSyncPlayGroup(CSyncPlayGroup* group);
    bool IsInSyncGroup() const;
    void ComputeVideoRect(const CRect& client, CRect* out) const;
    void UpdatePlayState();

    int GetPlayState() const { return m_playState; }
    float GetSpeed() const { return m_speed; }
    bool IsTalking() const { return m_talking; }
    bool IsListening() const { return m_listening; }
    bool IsSoundOn() const { return m_soundOn; }
    bool IsRecording() const { return m_recording; }
    bool IsOutputMuted() const { return m_outputMuted; }
    bool IsTalkMuted() const { return m_talkMuted; }
    bool GetStretch() const { return m_stretch; }
    void SetStretch(bool stretch) { m_stretch = stretch; }
    CSyncPlayGroup* GetSyncPlayGroup() const { return m_syncGroup; }
    CQorFileRecorder* GetRecorder() const { return m_recorder; }
    CRecordCutter& GetRecordCutter() { return m_cutter; }
    MediaPlayerSourceBinding* GetSourceBinding() const { return m_binding; }
    CMediaPlayerNotifyReceiver* GetListener() const { return m_listener; }
    void SetListener(CMediaPlayerNotifyReceiver* listener) { m_listener = listener; }
    void SetOverlayCallback(PlayerOverlayCallback callback, void* user) {
        m_overlayCallback = callback;
        m_overlayUser = user;
    }

    // The player that talks now, or null.
    static CMediaPlayer* GetTalkingPlayer();

    // The snapshot file name of a channel display name and a stream time: the folder (a separator
    // is added when it lacks one), the name made safe as one file name, and the time; the first of
    // name.bmp, name_1.bmp, name_2.bmp ... that names nothing on disk yet.
    static QString MakeSnapshotPath(const QString& folder, const QString& displayName,
                                    const COleDateTime& time);

protected:
    // The listener is held back while one lives.
    class CListenerHold {
    public:
        explicit CListenerHold(CMediaPlayer* player) : m_player(player), m_saved(player->m_listener) {
            player->m_listener = nullptr;
        }
        ~CListenerHold() { m_player->m_listener = m_saved; }
        CListenerHold(const CListenerHold&) = delete;
        CListenerHold& operator=(const CListenerHold&) = delete;

    private:
        CMediaPlayer* m_player;
        CMediaPlayerNotifyReceiver* m_saved;
    };

    bool IsGroupForwarding() const;
    void SetSoundFlag(bool on) { m_soundOn = on; }
    bool IsOutputMutedFlag() const { return m_outputMuted; }
    void NotifyDecoderCreated();
    void NotifyDecoderClosed();
    void NotifyDecoderFailed();
    PlayerOverlayCallback GetOverlayCallback() const { return m_overlayCallback; }
    void* GetOverlayUser() const { return m_overlayUser; }

private:
    // Follows the channel's recording bit while a live recording runs: the record manager may end
    // the task on its own (no space left, the device went).
    class CRecordBitWatch : public CMonitorMessageReceiver {
    public:
        explicit CRecordBitWatch(CMediaPlayer* player) : m_player(player) {}
        void OnDeviceMessage(const CDeviceMessage& message) override;

    private:
        CMediaPlayer* m_player;
    };
    friend class CRecordBitWatch;

    void WriteRecordLog(bool remote, const QString& path);
    void OnRecordBitCleared();
    void EndRecordingFlag();
    void SoundPauseDone();

    CSyncPlayGroup* m_syncGroup = nullptr;
    CQorFileRecorder* m_recorder;
    CRecordCutter m_cutter;
    bool m_talking = false;
    bool m_listening = false;
    bool m_soundOn = false;
    bool m_recording = false;
    bool m_outputMuted = false;
    bool m_talkMuted = false;
    bool m_stretch = false;
    int m_playState = kPlayerClosed;
    float m_speed = 1.0f;
    COleDateTime m_seekTime;
    MediaPlayerSourceBinding m_ownBinding;
    MediaPlayerSourceBinding* m_binding;
    CMediaPlayerNotifyReceiver* m_listener;
    PlayerOverlayCallback m_overlayCallback = nullptr;
    void* m_overlayUser = nullptr;
    CRecordBitWatch m_recordWatch{this};
    TimerRecord m_soundPauseTimer;
};
