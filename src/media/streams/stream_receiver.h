#pragma once

#include "app/async_event.h"
#include "app/sync_objects.h"
#include "media/streams/media_frame_queue.h"
#include "media/streams/stream_format.h"
#include "platform/win/ole_datetime.h"

#include <atomic>
#include <cstdint>
#include <vector>

class IFrameParser;
class CMediaStreamSource;

// Base of every consumer of a stream: players, the audio player, recorders. A receiver shows one
// source, or follows a master receiver as a slave. It consumes frames at once (OnData, on the
// delivering thread) or queues them for a worker thread of its own (the queued feed); a subclass
// that starts the queue's worker stops the queue in its own destructor, before its overrides go.
class CMediaStreamReceiver : public CAsyncEventCallerProxy<CMediaStreamReceiver> {
public:
    CMediaStreamReceiver();
    virtual ~CMediaStreamReceiver();
    CMediaStreamReceiver(const CMediaStreamReceiver&) = delete;
    CMediaStreamReceiver& operator=(const CMediaStreamReceiver&) = delete;

    virtual void OnMasterDestroyed() {}
    virtual void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) = 0;
    virtual void OnQueuedFormatKnown() {}
    virtual void OnQueuedFormatChanged() {}
    virtual void OnQueueStopped() {}
    virtual void OnSourceChanged(CMediaStreamSource*, CMediaStreamSource*) {}
    virtual bool CanOpen(CMediaStreamSource*) { return true; }
    virtual bool OnOpened(CMediaStreamSource*) { return true; }
    virtual void OnClosing(CMediaStreamSource*) {}
    virtual void OnClosed(CMediaStreamSource*) {}
    virtual void OnSourceEvent(int, void*) {}
    virtual void OnAttachedToMaster(CMediaStreamReceiver*) {}
    virtual void OnDetachedFromMaster() {}
    virtual void Refresh() {}
    virtual void OnSuspend(bool) {}
    virtual void OnDecodedFrame(const void*, int, const void*) {}
    virtual void OnDecodedSlaveCountChanged(int) {}
    virtual int DecodeQueuedFrame(IFrameParser*, uint32_t, uint32_t, bool, void*) { return 0; }

    // The source shown: a slave follows its master chain to the top.
    CMediaStreamSource* GetSource() const;
    CMediaStreamSource* GetOwnSource() const { return m_source; }
    CMediaStreamSource* GetSecondSource() const { return m_secondSource; }
    CMediaStreamReceiver* GetMaster() const { return m_master; }
    bool IsOpen() const { return m_open; }
    bool IsSuspended() const { return m_suspended.load(); }
    bool IsWaitingForKeyFrame() const { return m_waitKeyFrame.load(); }
    // The shortest time between two key-frame requests after refused frames.
    static constexpr DWORD kKeyFrameRequestIntervalMs = 1000;
    const StreamInfo& GetStreamInfo() const { return m_streamInfo; }
    const AudioFormat& GetAudioFormat() const { return m_audioFormat; }
    int GetPictureWidth() const { return m_width; }
    int GetPictureHeight() const { return m_height; }
    bool TakesDecodedPictures() const { return m_takesDecoded; }
    void SetTakesDecodedPictures(bool takes) { m_takesDecoded = takes; }

    bool SetSource(CMediaStreamSource* source);
    bool SetSecondSource(CMediaStreamSource* source);
    bool Open(int playMode, float speed, const COleDateTime* start);
    void Close();
    bool OpenSecondSource(float speed);
    void CloseSecondSource();

    bool AttachToMaster(CMediaStreamReceiver* master);
    void DetachFromMaster();
    void AddSlave(CMediaStreamReceiver* slave);
    void RemoveSlave(CMediaStreamReceiver* slave);
    void SetSuspended(bool suspended);

    // Called by the source, under its lock, for every frame.
    void DeliverFrame(const void* frame, int length, int key, uint32_t timeLow, uint32_t timeHigh);
    // Hands a decoded picture to the slaves that take decoded pictures, then to this receiver.
    void DeliverDecodedFrame(const void* data, int length, const void* pictureInfo);

    // A source event, slaves first.
    void DispatchSourceEvent(int code, void* data);

protected:
    bool EnqueueFrame(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh);
    void StartFrameQueue();
    void StartBatchFrameQueue();
    MediaFrameQueue& GetFrameQueue() { return m_queue; }
    // Format events of the queue generation that ended are dropped.
    void ClearQueueGeneration() { m_generation = 0; }
    // The picture size a direct feed learnt from its stream.
    void SetPictureSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    // The worker side of the queued feed.
    int ProcessQueuedFrame(const void* frame, int length, uint32_t dueLow, uint32_t dueHigh);
    static int QueueCallback(const void* data, int length, uint32_t dueLow, uint32_t dueHigh, void* user);

private:
    void DeliverOne(const void* frame, int length, int key, uint32_t timeLow, uint32_t timeHigh);
    void AdoptFormat(const StreamInfo& info, const AudioFormat& audio, CMediaStreamSource* source);
    void CloseSource(CMediaStreamSource* source, bool touchFlags);
    void OnQueueEvent(int event, int generation, const void*, unsigned);
    // A video frame the full queue refused: later frames would decode against a missing picture,
    // so wait for the next key frame, and ask a live device for one unless it was asked within
    // kKeyFrameRequestIntervalMs. A stream that outruns its consumer keeps refusing the key frames
    // it gets; asking at each of them flooded the UI thread with device calls.
    void OnFrameRefused(const void* frame, int length);
    void OnKeyFrameRequest(int, int, const void*, unsigned);

    CMediaStreamReceiver* m_master = nullptr;
    std::vector<CMediaStreamReceiver*> m_slaves;
    bool m_open = false;
    CMediaStreamSource* m_secondSource = nullptr;
    CMediaStreamSource* m_source = nullptr;
    MediaFrameQueue m_queue;
    kvt::CCriticalSection m_lock;
    std::vector<unsigned char> m_decodedCopy;
    int m_decodedSlaves = 0;
    bool m_takesDecoded = false;
    bool m_firstFrame = false;
    bool m_firstAfterStart = false;
    int m_generationCounter = 1;
    int m_generation = 0;
    StreamInfo m_streamInfo;
    AudioFormat m_audioFormat;
    int m_width = 0;
    int m_height = 0;
    // Read on every delivering thread: a recorder takes frames from two sources at once, each under
    // its own source's lock, while the UI thread suspends, opens and closes it.
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_waitKeyFrame{false};
    // The delivering thread's last key-frame request after a refusal (GetTickCount).
    bool m_keyFrameAsked = false;
    DWORD m_keyFrameAskedAt = 0;
};
