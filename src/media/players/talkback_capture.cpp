#include "media/players/talkback_capture.h"

#include "audio/sonvex.h"
#include "media/players/audio_player.h"
#include "media/streams/stream_format.h"

namespace {

// Set and cleared on the UI thread, read by the capture callback. A capture is cleared only after its
// Sonvex session has stopped, and Sonvex's stop waits for a running callback, so the callback never
// sees a capture that is going away.
std::atomic<TalkbackCapture*> g_activeCapture{nullptr};

constexpr int kCaptureDevice = 0;
constexpr int kAmrBlockBytes = 512;
constexpr int kAmrFlushBytes = 260;

} // namespace

TalkbackCapture* GetActiveTalkbackCapture() {
    return g_activeCapture.load();
}

bool StartTalkbackCapture(const AudioFormat& format, TalkbackCapture* capture, CAudioPlayer* player) {
    if (!capture)
        return false;
    if (TalkbackCapture* active = g_activeCapture.load())
        return active == capture;
    capture->muted = false;
    int handle = 0;
    switch (format.codec) {
    case kCodecAmr:
        // Several AMR frames go to the device in one send.
        capture->queue.StartBatched(kAmrBlockBytes, kAmrFlushBytes, MediaFrameQueue::kNoFrameLimit);
        handle =
            StartCaptureAmrAudio(kCaptureDevice, format.amrWideBand, format.bitRate, &OnTalkbackCaptured);
        break;
    case kCodecG711A:
        capture->queue.Start();
        handle = StartCaptureAudioEx(kCaptureDevice, format.channels, format.sampleRate, kALawSampleBits, 0,
                                     SONVEX_CODEC_G711_ALAW, &OnTalkbackCaptured);
        break;
    default:
        capture->queue.Start();
        handle = StartCaptureAudio(kCaptureDevice, format.channels, format.sampleRate,
                                   format.codec == kCodecImaAdpcm ? 1 : 0, &OnTalkbackCaptured);
        break;
    }
    if (handle <= 0) {
        capture->handle = 0;
        capture->queue.Stop();
        return false;
    }
    capture->handle = handle;
    if (SetAudioCaptureVolume(handle, capture->volume) < 0) {
        const int volume = GetAudioCaptureVolume(handle);
        capture->volume = volume < 0 ? 0 : volume;
    }
    capture->send = &CAudioPlayer::SendToTalkSource;
    capture->sendUser = player;
    capture->queue.StartWorker(&SendTalkbackFrame, capture);
    g_activeCapture = capture;
    return true;
}

void StopTalkbackCapture(TalkbackCapture* capture) {
    if (!capture || capture->handle <= 0)
        return;
    StopCaptureAudio(capture->handle);
    capture->handle = 0;
    capture->queue.Stop();
    TalkbackCapture* expected = capture;
    g_activeCapture.compare_exchange_strong(expected, nullptr);
}

int OnTalkbackCaptured(int handle, const void* data, int length) {
    TalkbackCapture* capture = g_activeCapture.load();
    // A session of another caller is none of ours.
    if (!capture || capture->handle != handle || capture->muted)
        return 0;
    // Captured audio has no time stamp: the queue's due times are not used here.
    return capture->queue.Push(length, data, 0) ? length : 0;
}

int SendTalkbackFrame(const void* data, int length, uint32_t, uint32_t, void* user) {
    auto* capture = static_cast<TalkbackCapture*>(user);
    if (capture->send)
        capture->send(capture->sendUser, data, length);
    return 0;
}
