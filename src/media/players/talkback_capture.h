#pragma once

#include "media/streams/media_frame_queue.h"

#include <atomic>
#include <cstdint>

struct AudioFormat;
class CAudioPlayer;

// The microphone side of talkback: a Sonvex capture session whose encoded blocks go through a frame
// queue of their own to a worker that sends them on. One capture is active in the process at a time.
struct TalkbackCapture {
    using SendFunction = void (*)(CAudioPlayer* player, const void* data, int length);

    TalkbackCapture() = default;
    TalkbackCapture(const TalkbackCapture&) = delete;
    TalkbackCapture& operator=(const TalkbackCapture&) = delete;

    std::atomic<int> handle{0}; // Sonvex capture session, 0 = none; read by the capture callback
    SendFunction send = nullptr;
    CAudioPlayer* sendUser = nullptr;
    int volumeMin = 0;
    int volumeMax = 100;
    int volume = 100;
    // While set, captured audio is dropped; read on Sonvex's capture thread.
    std::atomic<bool> muted{false};
    MediaFrameQueue queue;
};

// Starts the capture in the format's codec, or answers whether it is the one already active: a
// second capture is refused while another runs.
bool StartTalkbackCapture(const AudioFormat& format, TalkbackCapture* capture, CAudioPlayer* player);
// Ends the Sonvex session (no capture callback of it runs once that returns), then the queue, and
// clears the active capture. Nothing for a capture without a session.
void StopTalkbackCapture(TalkbackCapture* capture);
TalkbackCapture* GetActiveTalkbackCapture();

// Sonvex's capture callback, on its capture thread.
int OnTalkbackCaptured(int handle, const void* data, int length);
// The capture queue's worker callback.
int SendTalkbackFrame(const void* data, int length, uint32_t dueLow, uint32_t dueHigh, void* capture);
