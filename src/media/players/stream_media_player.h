#pragma once
// The player of every video pane: one decoder (a libvidora player) per open stream, drawing into
// the output control of its own video window. Device frames go through the receiver's frame queue
// to the decoder; own record frames are fed directly on the delivering thread.

#include "media/players/audio_player.h"
#include "media/players/media_player.h"
#include "media/recording/media_recorder.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

class CStreamPlayerDlg;

// What a player hands its slaves with each decoded I420 picture.
struct DecodedPictureInfo {
    int width = 0;
    int height = 0;
    unsigned time = 0;
};

class CStreamMediaPlayer : public CMediaPlayer {
public:
    // Feed mode bits.
    enum : int {
        kFeedQueued = 1,
        kFeedQueueWorker = 2,
        kFeedDirect = 4,
    };

    CStreamMediaPlayer(MediaPlayerSourceBinding* binding, CMediaPlayerNotifyReceiver* listener);
    ~CStreamMediaPlayer() override;

    // Receiver operations.
    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override;
    void OnQueuedFormatKnown() override { CreateDecoderQueued(); }
    void OnQueuedFormatChanged() override { RecreateDecoder(); }
    void OnQueueStopped() override { CloseDecoderSlot(); }
    void OnDetachedFromMaster() override { CloseDecoderSlot(); }
    bool CanOpen(CMediaStreamSource* source) override;
    void OnClosed(CMediaStreamSource* source) override;
    void OnSourceEvent(int code, void* data) override;
    void OnAttachedToMaster(CMediaStreamReceiver* master) override;
    void OnSuspend(bool suspended) override;
    void OnDecodedFrame(const void* data, int length, const void* pictureInfo) override;
    void OnDecodedSlaveCountChanged(int count) override { SetDecodedFrameSink(count); }
    int DecodeQueuedFrame(IFrameParser* parser, uint32_t dueLow, uint32_t dueHigh, bool formatChanged,
                          void*) override;

    // Video window.
    bool CreateVideoWindow(QWidget* parent, const CRect& rect) override;
    void DestroyVideoWindow() override;
    void ShowVideoWindow(bool show) override;
    void MoveVideoWindow(const CRect& rect) override;
    void EnableVideoWindow(bool enable) override;
    void InvalidateVideoWindow(bool erase, bool updateNow) override;
    void GetVideoWindowRect(RECT* rect) override;
    bool IsDecoderOpen() override { return m_handle.load() > 0; }
    void FitVideoToWindow() override;

    // Volumes and sound.
    void GetVolumeRange(int* minimum, int* maximum) override;
    int GetVolume() override;
    bool SetVolume(int volume) override;
    void GetCaptureVolumeRange(int* minimum, int* maximum) override;
    int GetCaptureVolume() override;
    bool SetCaptureVolume(int volume) override;
    bool SoundOn() override;
    void SoundOff() override;
    bool MuteOutput(bool mute) override;
    bool MuteTalk(bool mute) override;

    // Talk and listen.
    bool StartTalkAudio() override;
    bool StartListenAudio() override;
    void StopTalkAudio() override;
    void StopListenAudio() override;

    // Pictures and statistics.
    bool SaveSnapshotToFile(const QString& path) override;
    int GetActualFps() override;
    int GetBitrate() override;
    bool SetDecodeCallback(PlayerDecodeCallback callback, void* user) override;
    void ClearDecodeCallback() override;
    bool EnableOverlay(bool on) override;

    // Reserved for subclasses; answers 0.
    virtual int Reserved() { return 0; }

    bool CreateDecoder();
    void CloseDecoder();

    int GetDecoderHandle() const { return m_handle.load(); }
    int GetFeedMode() const { return m_feedMode.load(); }
    CStreamPlayerDlg* GetVideoWindow() const { return m_videoWindow; }
    int GetStreamVolume() const { return m_streamVolume; }
    CAudioPlayer& GetAudioPlayer() { return m_audioPlayer; }

    // The player whose output control this is, or null (overlay messages find their player so).
    static CStreamMediaPlayer* FromOutputWindow(HWND window);

private:
    class COverlayFilter;
    friend class COverlayFilter;

    void CreateDecoderQueued();
    void RecreateDecoder();
    void CloseDecoderSlot();
    void StopQueueAndDecoder();
    void SetDecodedFrameSink(int count);
    // The stream carries its own sound (and this player does not talk); otherwise the audio
    // player serves.
    bool HasOwnSound();
    // Where the decoder draws: the video rectangle in the window, the control moved there.
    void PlaceOutputCtrl(const CRect& client, CRect* videoRect);
    void NotifyCreationFailed();
    bool OnOutputMessage(OverlayMessage* message);

    // Async events, posted through the receiver's registration (one per player).
    using OwnHandler = void (CStreamMediaPlayer::*)(int, int, const void*, unsigned);
    void PostOwnEvent(OwnHandler handler, int a, int b) {
        PostEvent(static_cast<void (CMediaStreamReceiver::*)(int, int, const void*, unsigned)>(handler), a, b,
                  nullptr, 0);
    }
    void OnDecoderCreateEvent(int, int, const void*, unsigned);
    void OnDecoderErrorEvent(int handle, int code, const void*, unsigned);
    void OnFitEvent(int handle, int, const void*, unsigned);

    // libvidora callbacks.
    static void ForwardDecoded(int handle, const unsigned char* picture, int length, int width, int height,
                               unsigned time, void* user);
    static void ForwardSlaveFeed(int handle, const unsigned char* picture, int length, int width, int height,
                                 unsigned time, void* user);
    static void ForwardDraw(int handle, void* painter, void* user);
    static void ForwardPaint(int handle, void* painter, void* user);
    static void OnVidoraError(int handle, int code, void* user);
    static void CloseDecoderBeforeJoin(void* self);

    QPointer<CStreamPlayerDlg> m_videoWindow;
    std::atomic<int> m_handle{0};
    CQorFileRecorder m_recorder;
    CAudioPlayer m_audioPlayer; // talk, and listening to a channel whose stream has no sound
    int m_streamVolumeMin = 0;
    int m_streamVolumeMax = 100;
    int m_streamVolume = 100;
    std::unique_ptr<COverlayFilter>
        m_overlayFilter; // installed on the output control while the overlay is on
    bool m_creationPending = false;
    int m_slaveWidth = 0;
    int m_slaveHeight = 0;
    int m_decodedSlaveCount = 0;
    std::mutex m_decodeMutex; // the decode callback and its user, read on the decode thread
    PlayerDecodeCallback m_decodeCallback = nullptr;
    void* m_decodeUser = nullptr;
    bool m_decodeInstalled = false;
    std::atomic<int> m_feedMode{kFeedDirect};
    std::atomic<bool> m_firstFrame{true}; // the direct feed's first frame after each creation
};
