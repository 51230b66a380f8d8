#pragma once
// Copies a record source into a new file on a thread of its own and reports failure, progress,
// cancellation and completion to a window with posted messages.

#include "app/thread.h"
#include "media/recording/qor_recorder.h"
#include "platform/win/message.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CRawFrameParser;
class CRecordFilePath;
class IFlumenSource;

class CRecordTransfer : public ITapeloEvent {
public:
    // Notify codes (wParam of the notify message).
    enum { kNotifyFailed = 1, kNotifyProgress = 2, kNotifyCancelled = 3, kNotifyCompleted = 4 };

    CRecordTransfer() = default;
    // Cancels and joins a running copy.
    ~CRecordTransfer();
    CRecordTransfer(const CRecordTransfer&) = delete;
    CRecordTransfer& operator=(const CRecordTransfer&) = delete;

    // UI thread. False while a copy runs or when the source cannot start.
    bool Start(const QString& path, IFlumenSource* source, HWND window, UINT message, int priority);
    // Waits for the worker; false when the source refuses to stop (its error text is taken).
    bool Cancel();
    QString GetErrorText() const;
    bool IsRunning() const { return m_thread.IsRunning(); }

    // For the source, on the worker thread: the frame goes to the recorder and the percentage is
    // posted when it changed.
    void FeedFrame(const CRawFrameParser& frame, uint64_t time);
    // The source's copy loop ends when this turns true (a cancel, or a recorder that failed).
    bool ShouldStop() const { return m_cancel.load() || m_failed.load(); }
    CQorRecorder& GetRecorder() { return m_recorder; }
    ITapeloFilePath* GetPathProvider() const { return m_provider; }

    // ITapeloEvent
    void OnNewFile(uint64_t) override {}
    void OnError(const QString& text) override;
    void OnFileClosed(const QString&, const COleDateTime&, const COleDateTime&) override {}
    void OnRecorderClosed() override;

private:
    static int WorkerThread(void* self);
    int Work();
    void Notify(int code, LPARAM value = 0);
    void SetErrorText(const QString& text);

    CThread m_thread;
    int m_priority = 0;
    mutable std::mutex m_errorLock;
    QString m_errorText;
    HWND m_window = 0;
    UINT m_message = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_failed{false};
    // Code 1 goes out once, whichever of the recorder and the source failed first.
    std::atomic<bool> m_failurePosted{false};
    int m_lastPercent = -1; // worker thread only
    CQorRecorder m_recorder;
    std::unique_ptr<CRecordFilePath> m_ownedProvider;
    ITapeloFilePath* m_provider = nullptr;
    IFlumenSource* m_source = nullptr;
};
