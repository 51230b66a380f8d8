/*
 * Runs one record search at a time and gathers its hits in a playback source. Search sets the
 * state to starting and then takes the state StartSearch returns: finished at once, running under
 * a timeout, or failed. AddResult takes hits only while starting or running, and FinishSearch or
 * OnSearchTimeout ends a running search. The listener is cleared before it is told of the end, so
 * it hears of each search's end at most once.
 */
#include "media/playback/record_searcher.h"

#include "app/last_error.h"
#include "app/operate_log.h"
#include "app/thread_context.h"
#include "media/devices/channel.h"
#include "media/playback/media_sequence.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"

#include <memory>

namespace {

// Every kind other than the local record is logged as a remote search.
const char* LogKey(int kind) {
    return kind == kStreamLocalRecord ? "ID_string_log_search_local_rec" : "ID_string_log_search_remote_rec";
}

// The result source owns the sequence of its hits; it is emptied with the source.
class CSequenceExtension : public CStreamExtension {
public:
    ~CSequenceExtension() override { sequence.Clear(); }
    CMediaSequence sequence;
};

} // namespace

CRecordSearcher::CRecordSearcher(CChannel* channel, const int* recordTypes, const int* eventTypes, int flag,
                                 int kind)
    : CAsyncEventCallerProxy<CRecordSearcher>(this), m_channel(channel), m_kind(kind),
      m_recordTypes(recordTypes), m_eventTypes(eventTypes), m_flag(flag) {
    // The timer holds a bare pointer to this object, so the destructor has to kill it.
    m_timer.callback = [](UINT, void* user) { static_cast<CRecordSearcher*>(user)->OnSearchTimeout(); };
    m_timer.user = this;
}

CRecordSearcher::~CRecordSearcher() {
    DropResultSource();
    CTimerService::KillTimerIfAlive(m_timer);
    Unregister();
}

void CRecordSearcher::Search(CRecordSearcherNotifyReceiver* listener, int recordType, int eventType,
                             const COleDateTime& start, const COleDateTime& end) {
    // A search still running is given up silently: its listener gets no end notice.
    if (m_state == kStateRunning) {
        KillTimer();
        CancelSearch();
        m_state = kStateCancelled;
    }
    m_listener = nullptr;
    DropResultSource();

    m_recordType = recordType;
    m_eventType = eventType;
    m_start = start;
    m_start.SetStatus(COleDateTime::valid);
    m_end = end;
    m_timeoutMs = kSearchTimeoutMs;
    m_listener = listener;
    // Listener and state are set before StartSearch so that hits delivered before it returns are
    // accepted. FinishSearch does nothing in this state; an immediate end is reported through the
    // returned state.
    m_state = kStateStarting;
    if (!IsRegistered())
        Register();

    m_state = StartSearch(kSearchTimeoutMs);
    if (m_state != kStateRunning)
        Unregister();
    if (m_state == kStateFinishedAtOnce) {
        FinishSearch();
    } else if (m_state == kStateRunning) {
        StartTimer(kSearchTimeoutMs);
    } else {
        {
            // The inner block ends the guard before the listener is told, as its handler may start
            // another search.
            COperateLogGuard guard(LogKey(m_kind), m_channel);
            guard.m_appendLastError = 1;
        }
        TellListenerFinished(CRecordSearcherNotifyReceiver::kFailed);
    }
}

// Drops the search and its hits without telling the listener.
void CRecordSearcher::Reset() {
    if (m_state == kStateRunning) {
        KillTimer();
        CancelSearch();
        Unregister();
        m_state = kStateCancelled;
    }
    m_listener = nullptr;
    DropResultSource();
    m_state = kStateIdle;
}

// The caller gets a reference of its own and must release it. Null means no hit has been taken
// yet.
CMediaStreamSource* CRecordSearcher::GetResultSequence() {
    if (m_result)
        m_result->AddRef();
    return m_result;
}

void CRecordSearcher::AddResult(const StreamInfo* video, const RecordFileEntry& hit, int frameFormat,
                                const AudioFormat* audio) {
    if (m_state != kStateStarting && m_state != kStateRunning)
        return;
    if (m_state == kStateRunning) {
        // A running search takes only hits that lie wholly within the range, ends included; hits
        // delivered while starting skip this check.
        if (hit.start < m_start || hit.end > m_end)
            return;
        // Each accepted hit restarts the wait, so the timeout measures the silence since the last
        // one and not the whole search.
        StartTimer(m_timeoutMs);
    }
    // The source is made on the first hit, which also gives it its frame format and stream
    // formats.
    if (!m_result) {
        m_result = new CMediaStreamSource(m_kind, frameFormat, m_channel, nullptr);
        m_result->AddRef();
        auto extension = std::make_unique<CSequenceExtension>();
        // The address is taken before the extension is moved; the object stays where it is on the
        // heap, so the pointer remains good.
        m_result->SetSequence(&extension->sequence);
        m_result->SetExtension(std::move(extension));
        if (video)
            m_result->GetStreamInfo() = *video;
        if (audio)
            m_result->GetAudioFormatA() = *audio;
    }
    // The result is not looked at, so the listener also hears of hits that were trimmed or added
    // nothing. A hit without formats takes those of the source.
    m_result->GetSequence()->Insert(OleDateTimeToMicroseconds(hit.start), OleDateTimeToMicroseconds(hit.end),
                                    hit.recordType, hit.eventType, hit.path, hit.size,
                                    video ? *video : m_result->GetStreamInfo(),
                                    audio ? *audio : m_result->GetAudioFormatA());
    if (m_listener)
        m_listener->OnRecordFound(this, 0, &hit);
}

void CRecordSearcher::FinishSearch() {
    // A second call, or one after a timeout or Reset, has no effect.
    if (m_state != kStateFinishedAtOnce && m_state != kStateRunning)
        return;
    if (m_state == kStateRunning) {
        KillTimer();
        Unregister();
    }
    WriteLogLine();
    // Set before the listener is told, because a search started from its handler sets a state that
    // must not be overwritten.
    m_state = kStateFinished;
    TellListenerFinished(CRecordSearcherNotifyReceiver::kFinished);
}

// Hits found before the timeout stay in the result source.
void CRecordSearcher::OnSearchTimeout() {
    KillTimer();
    if (m_state != kStateRunning)
        return;
    CancelSearch();
    Unregister();
    m_state = kStateCancelled;
    TellListenerFinished(CRecordSearcherNotifyReceiver::kTimedOut);
}

void CRecordSearcher::TellListenerFinished(int code) {
    // The listener is forgotten first: it may start the next search from its handler.
    CRecordSearcherNotifyReceiver* old = m_listener;
    m_listener = nullptr;
    if (old)
        old->OnSearchFinished(this, code);
}

void CRecordSearcher::WriteLogLine() {
    COperateLogWriter::GetInstance().WriteOperateLog(
        m_channel, nullptr, CAppearanceManager::GetInstance().GetString(QLatin1String(LogKey(m_kind))));
}

// Gives up only this object's reference; holders of others keep the source alive.
void CRecordSearcher::DropResultSource() {
    if (m_result)
        m_result->Release();
    m_result = nullptr;
}

// The timer is set on the calling thread's context; a thread without one sets none.
void CRecordSearcher::StartTimer(int milliseconds) {
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->GetTimerService().SetTimer(m_timer, UINT(milliseconds));
}

void CRecordSearcher::KillTimer() {
    CTimerService::KillTimerIfAlive(m_timer);
}
