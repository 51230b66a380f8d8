#pragma once
// The common base of record searches, one per channel and kind (files on this computer, recordings
// on the device): it runs the search state, collects the hits into a playback source whose segment
// sequence holds one segment per hit, forwards each hit to the listener and ends a device search
// that stays silent for 20 seconds.

#include "app/async_event.h"
#include "app/timer_service.h"
#include "media/streams/stream_format.h"
#include "platform/win/ole_datetime.h"

#include <QString>

#include <cstdint>

class CChannel;
class CMediaStreamSource;
class CRecordSearcher;

// One search hit.
struct RecordFileEntry {
    QString path;
    COleDateTime start;
    COleDateTime end;
    uint16_t startMilliseconds = 0;
    int32_t recordType = 0;
    int32_t eventType = 0;
    uint64_t size = 0; // bytes
    int32_t spare = 0;
};

// The listener of one search.
class CRecordSearcherNotifyReceiver {
public:
    // Result codes of OnSearchFinished.
    enum { kFinished = 0, kFailed = 1, kTimedOut = 2 };

    virtual void OnRecordFound(CRecordSearcher*, int, const RecordFileEntry*) {}
    virtual void OnSearchFinished(CRecordSearcher*, int) {}

protected:
    ~CRecordSearcherNotifyReceiver() = default;
};

class CRecordSearcher : public CAsyncEventCallerProxy<CRecordSearcher> {
public:
    // Search states.
    enum {
        kStateIdle = 0,
        kStateStarting = 1,
        kStateFinishedAtOnce = 2,
        kStateRunning = 3,
        kStateFailed = 4,
        kStateCancelled = 5,
        kStateFinished = 6,
    };
    static constexpr int kSearchTimeoutMs = 20000;

    // kind is the stream type of the result source: 4 local files, 5 device playback.
    CRecordSearcher(CChannel* channel, const int* recordTypes, const int* eventTypes, int flag, int kind);
    ~CRecordSearcher() override;
    CRecordSearcher(const CRecordSearcher&) = delete;
    CRecordSearcher& operator=(const CRecordSearcher&) = delete;

    // UI thread. The state the concrete search answers: 2 finished at once, 3 running, else failed.
    virtual int StartSearch(int timeoutMs) = 0;
    virtual void CancelSearch() = 0;

    // UI thread: a running search is cancelled first.
    void Search(CRecordSearcherNotifyReceiver* listener, int recordType, int eventType,
                const COleDateTime& start, const COleDateTime& end);
    void Reset();
    // The result source with one more reference for the caller, or null.
    CMediaStreamSource* GetResultSequence();

    CChannel* GetChannel() const { return m_channel; }
    int GetState() const { return m_state; }
    int GetKind() const { return m_kind; }
    int GetRecordType() const { return m_recordType; }
    int GetEventType() const { return m_eventType; }
    const COleDateTime& GetQueryStart() const { return m_start; }
    const COleDateTime& GetQueryEnd() const { return m_end; }
    const int* GetRecordTypes() const { return m_recordTypes; }
    const int* GetEventTypes() const { return m_eventTypes; }
    int GetFlag() const { return m_flag; }
    // The silence after which a running search is cancelled; the next search starts with 20 s again.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The time-out timer fired (the timer service calls it).
    void OnSearchTimeout();

protected:
    // For concrete searchers, on the UI thread: one hit with its formats (null keeps the defaults).
    void AddResult(const StreamInfo* video, const RecordFileEntry& hit, int frameFormat,
                   const AudioFormat* audio);
    void FinishSearch();

private:
    void WriteLogLine();
    void TellListenerFinished(int code);
    void DropResultSource();
    void StartTimer(int milliseconds);
    void KillTimer();

    CChannel* m_channel;
    int m_recordType = 0;
    int m_eventType = 0;
    COleDateTime m_start;
    COleDateTime m_end;
    int m_timeoutMs = kSearchTimeoutMs;
    int m_state = kStateIdle;
    int m_kind;
    CMediaStreamSource* m_result = nullptr; // one counted reference
    const int* m_recordTypes;
    const int* m_eventTypes;
    int m_flag;
    TimerRecord m_timer;
    CRecordSearcherNotifyReceiver* m_listener = nullptr;
};
