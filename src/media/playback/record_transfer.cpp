#include "media/playback/record_transfer.h"

#include "media/recording/record_cutter.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_time.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole seconds from one stream time to another, rounded half away from zero.
int64_t RoundedSeconds(int64_t fromUs, int64_t toUs) {
    return int64_t(std::llround(double(toUs - fromUs) / 1000000.0));
}

} // namespace

CRecordTransfer::~CRecordTransfer() {
    Cancel();
    m_thread.Join();
    if (m_source && m_source->m_transfer == this)
        m_source->m_transfer = nullptr;
}

bool CRecordTransfer::Start(const QString& path, IFlumenSource* source, HWND window, UINT message,
                            int priority) {
    auto provider = std::make_unique<CRecordFilePath>(path);
    if (!source || m_thread.IsRunning() || !source->CanStart())
        return false;
    // The previous run's thread has ended; its result is collected before the next one.
    m_thread.Join();
    SetErrorText(QString());
    m_cancel = false;
    m_completed = false;
    m_failed = false;
    m_failurePosted = false;
    m_lastPercent = -1;
    m_window = window;
    m_message = message;
    if (m_source && m_source != source && m_source->m_transfer == this)
        m_source->m_transfer = nullptr;
    m_source = source;
    m_provider = provider.get();
    m_priority = priority;
    m_source->m_transfer = this;
    m_ownedProvider = std::move(provider);
    if (!m_thread.Start(priority, &CRecordTransfer::WorkerThread, this)) {
        SetErrorText(QStringLiteral("the transfer thread could not be started"));
        return false;
    }
    return true;
}

int CRecordTransfer::WorkerThread(void* self) {
    return static_cast<CRecordTransfer*>(self)->Work();
}

int CRecordTransfer::Work() {
    if (!m_source->Run())
        m_failed = true;
    // Every frame fed so far is written and the file finished before anyone hears of the end.
    m_recorder.Close();
    if (m_failurePosted.load())
        return 0;
    if (m_cancel.load()) {
        Notify(kNotifyCancelled);
    } else if (m_failed.load() && !m_failurePosted.exchange(true)) {
        SetErrorText(m_source->m_errorText);
        Notify(kNotifyFailed);
    }
    return 0;
}

bool CRecordTransfer::Cancel() {
    if (!m_thread.IsRunning())
        return true;
    m_cancel = true;
    if (!m_source->Stop()) {
        SetErrorText(m_source->m_errorText);
        m_cancel = false;
        return false;
    }
    m_thread.Join();
    return true;
}

QString CRecordTransfer::GetErrorText() const {
    std::lock_guard lock(m_errorLock);
    return m_errorText;
}

void CRecordTransfer::SetErrorText(const QString& text) {
    std::lock_guard lock(m_errorLock);
    m_errorText = text;
}

void CRecordTransfer::FeedFrame(const CRawFrameParser& frame, uint64_t time) {
    m_recorder.SendFrame(frame, time);
    const int64_t start = int64_t(OleDateTimeToMicroseconds(m_source->m_progress.rangeStart));
    const int64_t end = int64_t(OleDateTimeToMicroseconds(m_source->m_progress.rangeEnd));
    // A range under a second counts as one, and a frame before the start as the start.
    const int64_t total = std::max<int64_t>(1, RoundedSeconds(start, end));
    const int64_t elapsed = RoundedSeconds(start, int64_t(time));
    const int percent = int(std::clamp<int64_t>(elapsed * 100 / total, 0, 100));
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    Notify(kNotifyProgress, percent);
}

void CRecordTransfer::OnError(const QString& text) {
    // Runs on the UI thread or, inside the recorder's close, on the worker itself: it only asks the
    // copy to end and never waits for it.
    m_failed = true;
    if (m_source)
        m_source->Stop();
    if (m_failurePosted.exchange(true))
        return;
    SetErrorText(text);
    Notify(kNotifyFailed);
}

void CRecordTransfer::OnRecorderClosed() {
    if (m_cancel.load() || m_failed.load())
        return;
    m_completed = true;
    Notify(kNotifyCompleted);
}

void CRecordTransfer::Notify(int code, LPARAM value) {
    PostMessage(m_window, m_message, WPARAM(code), value);
}
