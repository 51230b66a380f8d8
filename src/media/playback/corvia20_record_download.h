#pragma once
// The download of a Corvia device's recording into a local record file: a play-file stream without
// pacing whose frames go into an own-format recorder. One per device; the data callback runs on an
// SDK thread and hands the end and failures to the UI thread.

#include "app/async_event.h"
#include "media/devices/device.h"
#include "media/recording/qor_recorder.h"
#include "media/streams/play_cursor.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CCorvia20RecordDownload : public CAsyncEventCallerProxy<CCorvia20RecordDownload>, public ITapeloEvent {
public:
    CCorvia20RecordDownload();
    // Stops a running download without calling back.
    ~CCorvia20RecordDownload() override;
    CCorvia20RecordDownload(const CCorvia20RecordDownload&) = delete;
    CCorvia20RecordDownload& operator=(const CCorvia20RecordDownload&) = delete;

    // UI thread. False with the last-error text set; a second start while one runs is refused.
    bool Start(int session, CMediaStreamSource* source, const COleDateTime& from, const COleDateTime& to,
               ITapeloFilePath* target, bool audioOnly, RecordDownloadCallback callback, void* user);
    // UI thread: cancels a running download (code 3).
    void Stop();
    bool IsRunning() const { return m_handle > 0; }
    int GetHandle() const { return m_handle; }

    // UI thread: the device's session events.
    void OnStreamEnd(int handle);
    // The download's own link failed while the session stays: as a lost connection.
    void OnStreamLost(int handle);
    void OnConnectionLost();

    static int OnData(int handle, int kind, uint8_t* frame, int length, int channel, int flags, int reserved,
                      void* user);

    // ITapeloEvent: a recorder error fails the download.
    void OnNewFile(uint64_t) override {}
    void OnError(const QString& text) override;
    void OnFileClosed(const QString& path, const COleDateTime&, const COleDateTime&) override;
    void OnRecorderClosed() override {}

private:
    enum { kPostFinish = 0, kPostFail = 1 };

    void HandleFrame(uint8_t* frame, int length);
    // The bytes handed to the recorder, 0 for none.
    int WriteFrame(const uint8_t* frame, int length, int headerSize, uint64_t absolute, uint64_t ms);
    void Progress(int percent);
    void PostEnd(int what);
    void OnPosted(int what, int run, const void*, unsigned);
    // UI thread: stop command, recorder closed, the code called back, the context reset.
    void End(int code);
    void SendStop();
    void ResetContext();

    CMediaStreamSource* m_source = nullptr; // one counted reference while a download runs
    RecordDownloadCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::atomic<int> m_handle{0};
    int m_channel = 0;
    int m_frameFormat = 0;
    CPlayCursor m_cursor;
    CQorRecorder m_recorder;
    ITapeloFilePath* m_target = nullptr;
    int m_lastPercent = -1;
    bool m_audioOnly = false;
    std::atomic<bool> m_audioSeen{false};
    bool m_recorderOpen = false;
    std::atomic<bool> m_stopped{false};
    bool m_ending = false;     // inside End: the recorder's own error while it closes changes nothing
    std::atomic<int> m_run{0}; // posts of an earlier download are dropped
    std::vector<uint8_t> m_audioFrame;
    // Bytes reported while frames went to the recorder, and what the closed files hold: the end
    // reports the difference, so the bytes counted are the bytes written.
    std::atomic<int64_t> m_reportedBytes{0};
    int64_t m_fileBytes = 0;
};
