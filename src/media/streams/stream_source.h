#pragma once

#include "app/async_event.h"
#include "app/sync_objects.h"
#include "media/streams/play_cursor.h"
#include "media/streams/stream_format.h"
#include "platform/win/ole_datetime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CChannel;
class CDevice;
class CMediaSequence;
class CMediaStreamReceiver;
class CSyncPlayGroup;
class CTransState;

// Source event codes that receivers get through OnSourceEvent.
enum : int {
    kSourcePlayState = 0,
    kSourceTime = 1,
    kSourceNoData = 2,
    kSourceEnd = 3,
    kSourceBeginning = 4,
    kSourceReadError = 5, // a local stream cannot be read on; the reason is in the last-error text
    kSourceInterrupted = 6,
    kSourceResumed = 7,
    kSourceReplaced = 8,
    kSourceSyncLost = 9,
    kSourceSyncRegained = 10,
};

// Owned data of a playback source (a search hit or a local stream); destroyed with the source.
class CStreamExtension {
public:
    virtual ~CStreamExtension() = default;
};

// One media stream, opened at most once on its device whatever the number of receivers. Frames
// arrive on SDK or reader threads and are fanned out under the source's lock to every receiver;
// play control is reserved to the master receiver. Reference counted: deleted at the last release.
class CMediaStreamSource : public CAsyncEventCallerProxy<CMediaStreamSource> {
public:
    using SendFunction = void (*)(CDevice* device, CMediaStreamSource* source, const void* data, int length);

    CMediaStreamSource(int type, int frameFormat, CChannel* channel, SendFunction send);
    static CMediaStreamSource* ConstructTalkSource(CDevice* device, SendFunction send);

    void AddRef();
    void Release();
    int GetRefCount() const { return m_refCount; }

    void ResetState();
    void ResetPlayState();

    bool Open(CMediaStreamReceiver* receiver, int playMode, float speed, const COleDateTime* start);
    void RemoveReceiver(CMediaStreamReceiver* receiver);
    bool Seek(CMediaStreamReceiver* receiver, const COleDateTime& time);
    bool SetPlayMode(CMediaStreamReceiver* receiver, int mode);
    bool SetSpeed(CMediaStreamReceiver* receiver, float speed);
    bool CanChangePlayState(CMediaStreamReceiver* receiver, int event);
    bool IsReversePlay() const;
    void SetPlayState(const CTransState* state, float speed);

    // The one entry of device frames, from any thread.
    void OnDeviceFrame(const void* frame, int length, uint32_t timestampMs, int key);
    void DeliverFrame(const void* frame, int length, uint64_t time, int key);

    void NotifyReceivers(int code, void* data = nullptr);
    void SetSyncLost(bool lost);
    void HandOverReceivers(CMediaStreamSource* replacement);
    void RequestKeyFrame();
    bool IsDeviceDelivering() const;
    // lastReceiver, the receiver whose leaving closes the stream, hears the last time event too.
    void CloseDeviceStream(CMediaStreamReceiver* lastReceiver = nullptr);
    // One no-data tick of the active source list; true when the source should report no data.
    bool OnIdleTick();
    // Sends talk audio through the device; nothing for other sources.
    void SendData(const void* data, int length);

    int GetStreamType() const { return m_type; }
    int GetFrameFormat() const { return m_frameFormat; }
    CChannel* GetChannel() const { return m_channel; }
    CDevice* GetDevice() const { return m_device; }
    void SetChannelAndDevice(CChannel* channel, CDevice* device);
    int GetStreamValue() const { return m_streamValue; }
    void SetStreamValue(int value) { m_streamValue = value; }
    StreamInfo& GetStreamInfo() { return m_streamInfo; }
    AudioFormat& GetAudioFormatA() { return m_audioA; }
    AudioFormat& GetAudioFormatB() { return m_audioB; }
    bool IsOpened() const { return m_opened.load(); }
    bool IsPlayback() const { return m_playback; }
    const CTransState* GetPlayState() const { return m_state.load(); }
    int GetPlayStateId() const;
    float GetSpeed() const { return m_speed.load(); }
    const COleDateTime& GetPosition() const { return m_position; }
    bool IsHighDefinition() const { return m_highDefinition.load(); }
    void SetHighDefinition() { m_highDefinition = true; }
    bool IsEnded() const { return m_ended.load(); }
    bool IsInterrupted() const { return m_interrupted; }
    bool IsSyncLost() const { return m_syncLost.load(); }
    bool HasResumeMark() const { return m_resumeMark; }
    void MarkInterrupted(bool resumeMark);
    void ClearInterrupted();
    void ClearEnded();
    CMediaStreamReceiver* GetMaster() const { return m_master; }
    std::vector<CMediaStreamReceiver*> GetReceivers();
    kvt::CCriticalSection& GetLock() { return m_lock; }
    CPlayCursor& GetPlayCursor() { return m_cursor; }
    CMediaSequence* GetSequence() const { return m_sequence; }
    void SetSequence(CMediaSequence* sequence) { m_sequence = sequence; }
    void SetExtension(std::unique_ptr<CStreamExtension> extension) { m_extension = std::move(extension); }
    CStreamExtension* GetExtension() const { return m_extension.get(); }
    CSyncPlayGroup* GetSyncPlayGroup() const { return m_syncGroup.load(); }
    void SetSyncPlayGroup(CSyncPlayGroup* group) { m_syncGroup = group; }
    // The device's stream handle.
    int GetHandle() const { return m_handle; }
    void SetHandle(int handle) { m_handle = handle; }
    void SetOpened(bool opened) { m_opened = opened; }

private:
    ~CMediaStreamSource() override;

    // 0 go on, 2 the end of a playback source was passed.
    int CheckTime(uint64_t time);
    void RunTimeTick();
    void OnPostedEvent(int code, int, const void*, unsigned);
    void OnPostedTimeTick(int, int, const void*, unsigned);
    void PostCode(int code);
    // Segment range of a playback source in stream time; false without segments.
    bool GetSegmentRange(uint64_t* start, uint64_t* end) const;

    StreamInfo m_streamInfo;
    AudioFormat m_audioA;
    AudioFormat m_audioB;
    std::atomic<int> m_refCount{0};
    int m_type;
    int m_frameFormat;
    CChannel* m_channel;
    CDevice* m_device;
    int m_streamValue = 0;
    std::vector<CMediaStreamReceiver*> m_receivers;
    CMediaStreamReceiver* m_master = nullptr;
    kvt::CCriticalSection m_lock;
    // Read by delivering threads, the UI thread and sync groups: atomic, set on the UI thread.
    std::atomic<bool> m_opened{false};
    COleDateTime m_position;
    // Set on the UI thread under the lock; read by delivering and reader threads without it.
    std::atomic<const CTransState*> m_state{nullptr};
    std::atomic<float> m_speed{1.0f};
    std::atomic<bool> m_highDefinition{false}; // set by receivers' delivering threads
    SendFunction m_send;
    bool m_playback = false;
    bool m_timeCheckStarted = false;
    uint64_t m_lastTimeEvent = 0;
    std::atomic<int> m_idleCount{0};
    uint64_t m_lastFrameTime = 0;
    std::atomic<bool> m_ended{false}; // written under the lock, read by the UI thread
    bool m_interrupted = false;
    bool m_resumeMark = false;
    std::unique_ptr<CStreamExtension> m_extension;
    std::atomic<CSyncPlayGroup*> m_syncGroup{nullptr}; // set on the UI thread, read by the reader
    std::atomic<bool> m_syncLost{false}; // set by the local reader thread, read by the UI thread
    CMediaSequence* m_sequence = nullptr;
    CPlayCursor m_cursor;
    int m_handle = 0;
};
