#pragma once
// Modal pop-up that runs one long file transfer between the program and a device and shows its
// progress. It does not know what is transferred: the caller's step callback starts the transfer,
// waits for its end on a worker thread, cancels it and cleans up; the dialog decides on which thread
// each step runs and turns the results into screens.

#include "app/sync_objects.h"
#include "app/thread.h"
#include "app/transfer_progress.h"
#include "ui/popup_dialog.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CFileTransmitDlg;
class QLabel;
class QProgressBar;
class QPushButton;

// Steps: 0 start (UI thread; 0 or 7 started), 1 run (worker; 1 succeeded, 2 failed, 5 cancelled),
// 2 cancel (cancel thread; 4 the cancel failed), 3 cancel overdue (cancel thread, when the worker has
// not ended some time after step 2; 4 failed), 4 finish (UI thread, exactly once). A callback returns
// 7 for a step it does not handle.
using TransmitStepCallback = int (*)(int step, CFileTransmitDlg* dialog, void* user);

class CFileTransmitDlg : public CPopupDialog {
public:
    enum {
        IDD = 300,
        IDC_HEADLINE = 2327,
        IDC_PROGRESS = 1940,
        IDC_LEFT = 2354,
        IDC_ELAPSED = 2355,
        IDC_COMPLETED = 2356,
        IDC_SIZE = 2357,
        IDC_SPEED = 2358,
    };
    enum Step { STEP_START = 0, STEP_RUN = 1, STEP_CANCEL = 2, STEP_CANCEL_OVERDUE = 3, STEP_FINISH = 4 };
    enum StepResult {
        RESULT_STARTED = 0,
        RESULT_SUCCEEDED = 1,
        RESULT_FAILED = 2,
        RESULT_CANCEL_FAILED = 4,
        RESULT_CANCELLED = 5,
        RESULT_NOT_HANDLED = 7,
    };
    // wParam of WM_TRANSMIT_NOTIFY.
    enum Code {
        CODE_SUCCEEDED = 0,
        CODE_FAILED = 1,
        CODE_CLOSED = 2,
        CODE_COMPLETE = 3,
        CODE_CANCEL_FAILED = 4,
        CODE_WORKER_ENDED = 5,
    };
    // Flags.
    enum { FLAG_DOWNLOAD = 1, FLAG_CANCELLABLE = 2, FLAG_CLOSE_ON_SUCCESS = 4 };
    static constexpr UINT WM_TRANSMIT_NOTIFY = WM_APP + 1;
    // wParam a step number of the caller's own (STEP_USER and up): the UI thread calls the step
    // callback with it. Lets a worker hand work that belongs to the UI thread over to it.
    static constexpr UINT WM_TRANSMIT_RUN_STEP = WM_APP + 2;
    static constexpr int STEP_USER = 100;
    static constexpr UINT kRefreshTimerId = 1;
    static constexpr DWORD kRefreshMs = 1000;

    CFileTransmitDlg(int flags, const QString& filePath, TransmitStepCallback step, void* user,
                     QWidget* parent = nullptr);
    ~CFileTransmitDlg() override;

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Replaces the detail text shown under a failure headline; the format goes through the safe
    // formatter. Any thread.
    template <typename... Args> void FormatErrorText(const QString& format, const Args&... args) {
        SetErrorText(FormatTextV(format, args...));
    }
    void SetErrorText(const QString& text);
    QString GetErrorText() const;

    // Has the UI thread call the step callback with the step (STEP_USER and up). Any thread; FALSE
    // when the window is gone.
    BOOL PostStep(int step);
    // Posts a code to the dialog (a step callback posts CODE_COMPLETE before step 1 returns 1).
    BOOL PostCode(int code);

    // UI thread: restarts the meter with these totals and sets the bar's range to the meter's.
    void SetTransferSize(std::uint64_t totalAmount, std::uint64_t totalBytes);
    // Done bytes := bytes when that is more than the done bytes. Any thread.
    void RaiseTransferredBytes(std::uint64_t bytes);
    // The meter: its amounts and bytes may be set from any thread.
    CTransferProgress& GetMeter() { return m_meter; }
    bool IsCancelRequested() const { return m_cancelRequested.load(); }
    bool IsRunning() const { return m_running.load(); }
    const QString& GetFilePath() const { return m_filePath; }
    int GetFlags() const { return m_flags; }

    // The 1000 ms refresh of the texts and the bar.
    void RefreshDisplay();

    // How long the cancel thread waits for the worker after step 2 before it runs step 3.
    DWORD m_cancelOverdueMs = 5000;

    QLabel* m_headline;
    QProgressBar* m_progress;
    QLabel* m_left;
    QLabel* m_elapsed;
    QLabel* m_completed;
    QLabel* m_size;
    QLabel* m_speed;
    QPushButton* m_button;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static int WorkerProc(void* self);
    static int CancelProc(void* self);
    void OnTransmitNotify(int code);
    void CloseQuestion();
    void WaitForWorker();
    void Finish();

    QString m_filePath;
    int m_flags;
    CThread m_worker;
    CThread m_cancelThread;
    // Set when step 1 has returned: the cancel thread's bounded wait.
    kvt::CEvent m_workerEnded{true, false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_running{false};
    bool m_succeeded = false;
    mutable std::mutex m_errorMutex;
    QString m_errorText;
    TransmitStepCallback m_step;
    void* m_user;
    int m_timerId = 0;
    CTransferProgress m_meter;
    bool m_finishDone = false;
    bool m_questionOpen = false;
    QString m_sizeLabel;
    QString m_completedLabel;
    QString m_elapsedLabel;
    QString m_leftLabel;
    QString m_speedLabel;
};
