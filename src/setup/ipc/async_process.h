#pragma once
// Runs one long device operation of a configuration page at a time: listens to the page's device
// only while the operation runs, shows its state in the page's tip box (optionally counting down) or
// under a modal progress box, and keeps the tip box's OK button disabled until the operation ends.
// An operation whose device falls silent ends after its time-out, so no box can hold the program.

#include "app/timer_service.h"
#include "media/devices/device.h"
#include "ui/text_format.h"

#include <QtCore/QString>

#include <memory>

class CBaseDialog;
class CFileTransmitDlg;
class CParamConfigPage;
class CProgressBox;
using TransmitStepCallback = int (*)(int step, CFileTransmitDlg* dialog, void* user);

// How long an operation may go without any event from its device before it ends as failed; every
// event starts the wait again. The configuration transfers allow twice the network time-out.
constexpr unsigned kFormatResultTimeoutSeconds = 10 * 60;
constexpr unsigned kUpgradeResultTimeoutSeconds = 10 * 60;
constexpr unsigned kConfigTransferTimeoutFactor = 2;
// 0 for operations that end by themselves (the transfer dialog, the restart countdown).
unsigned DeviceOperationTimeoutSeconds(int kind);

class CAsyncProcess {
public:
    enum Kind {
        kKindNone = 0,
        kKindUpgrading = 1,
        kKindFormatting = 2,
        kKindUploadConfig = 3,
        kKindDownloadConfig = 4,
        kKindFirmwareTransfer = 5,
        kKindWaitRestart = 6,
    };

    explicit CAsyncProcess(CParamConfigPage* owner);
    virtual ~CAsyncProcess();
    CAsyncProcess(const CAsyncProcess&) = delete;
    CAsyncProcess& operator=(const CAsyncProcess&) = delete;

    // Every session event of the device while the runner listens, on the UI thread.
    virtual void OnDeviceEvent(CDevice* device, int event, int value, void* user) = 0;

    // A status-only operation in the tip box, counting down from timeoutSeconds when that is above 0.
    // Returns when the tip box is closed (at once when it was open already).
    void Start(unsigned timeoutSeconds, int kind);
    void Stop();
    void ShowStatus();
    // Each second of the runner's timer.
    void OnTimer();

    // Runs the operation under a modal progress box; returns the code EndProgress gave.
    int RunModal(int kind, void* user, const QString& text);
    template <typename... Args>
    int RunModalFormat(int kind, void* user, const QString& format, const Args&... args) {
        return RunModal(kind, user, FormatTextV(format, args...));
    }
    void SetProgress(int position);
    void EndProgress(int code);
    // A format the device was asked to start: runs it under the progress box, or shows why it did
    // not start (failedCall names the call in front of its code).
    void FollowFormatStart(int startResult, const char* failedCall);
    // The format's result event: ends the progress box and shows the outcome in the tip box.
    void ShowFormatResult(int value);
    // Runs a firmware upload in the file transfer dialog (cancellable, closing itself on success)
    // with the page's step callback; returns the dialog's end code.
    int RunUpgrade(void* context, const QString& filePath, TransmitStepCallback step);

    int GetKind() const { return m_kind; }
    void* GetUser() const { return m_user; }
    bool IsListening() const { return m_link.device != nullptr; }
    CProgressBox* GetProgressBox() const { return m_progressBox; }
    unsigned GetTimeout() const { return m_timeout; }
    unsigned GetElapsed() const { return m_elapsed; }
    // The page dialog whose tip box shows the status.
    CBaseDialog* GetPageDialog() const;

protected:
    // The text shown when the device stayed silent past the operation's time-out.
    virtual void OnOperationTimedOut();

private:
    static void OnDeviceEventThunk(CDevice* device, int event, void* data, void* user);
    static void OnTimerThunk(UINT id, void* user);
    void Listen();
    void StopListening();
    void EnableTipBoxOk(bool enable);
    void StartTimer();
    void KillTimer();

    CParamConfigPage* m_owner;
    DeviceEventListener m_link;
    TimerRecord m_timer;
    int m_kind = kKindNone;
    unsigned m_timeout = 0;
    unsigned m_elapsed = 0;
    void* m_user = nullptr;
    CProgressBox* m_progressBox = nullptr;
    // Seconds without any device event, and the limit of the running operation (0: none).
    unsigned m_silentSeconds = 0;
    unsigned m_silenceLimit = 0;
    bool m_timerRunning = false;
};
