#pragma once

#include "media/players/talkback_capture.h"
#include "media/streams/stream_receiver.h"

#include <atomic>

// Plays a device's talk or listen audio through Sonvex and, on the talk source, captures the
// microphone and sends it to the device. Incoming frames go through the receiver's batched queue to
// a worker that feeds Sonvex playback.
class CAudioPlayer : public CMediaStreamReceiver {
public:
    using PlayFunction = int (*)(int handle, const void* data, int length);

    CAudioPlayer();
    ~CAudioPlayer() override;

    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override;
    bool CanOpen(CMediaStreamSource* source) override;
    bool OnOpened(CMediaStreamSource*) override { return true; }
    void OnClosing(CMediaStreamSource* source) override;
    void OnClosed(CMediaStreamSource* source) override;
    void OnSuspend(bool suspended) override;
    int DecodeQueuedFrame(IFrameParser* parser, uint32_t dueLow, uint32_t dueHigh, bool, void*) override {
        return PlayQueuedFrame(parser, dueLow, dueHigh);
    }

    // Starts the microphone when the source shown is an opened talk source.
    bool StartTalkCapture();
    // Ends the microphone; playback goes on.
    void StopTalkCapture();
    bool IsTalking() const { return m_capture.handle > 0; }

    int GetPlaybackHandle() const { return m_playbackHandle; }
    int GetVolumeMin() const { return m_volumeMin; }
    int GetVolumeMax() const { return m_volumeMax; }
    // Sonvex's volume of the playback session; negative without one.
    int GetVolume() const;
    // Applied to the playback session and stored; false without a session or when Sonvex refuses.
    bool SetVolume(int volume);
    bool IsMuted() const { return m_muted; }
    void SetMuted(bool muted) { m_muted = muted; }

    int GetCaptureVolume() const;
    // False without a capture or when Sonvex refuses the value.
    bool SetCaptureVolume(int volume);
    // While talking the microphone follows the user's mute, except that a suspended player stays
    // muted until it resumes.
    bool MuteTalk(bool mute);
    bool IsTalkMutedByUser() const { return m_userMutedTalk; }

    TalkbackCapture& GetCapture() { return m_capture; }

    // The capture's send function: hands an encoded block to the source shown.
    static void SendToTalkSource(CAudioPlayer* player, const void* data, int length);

protected:
    int PlayQueuedFrame(IFrameParser* parser, uint32_t dueLow, uint32_t dueHigh);

private:
    void StopPlayback();

    int m_playbackHandle = 0;
    TalkbackCapture m_capture;
    int m_volumeMin = 0;
    int m_volumeMax = 100;
    int m_volume = 100;
    // Read on the delivering thread and on the queue's worker.
    std::atomic<bool> m_muted{false};
    bool m_userMutedTalk = false;
    bool m_suspended = false;
    PlayFunction m_play = nullptr;
};
