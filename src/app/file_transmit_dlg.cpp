/*
 * Shows the progress of a file transfer while the caller's step callback does the work.
 * OnInitDialog resets the state, calls the start step and launches WorkerProc, which makes the run
 * step and reports by posted codes that OnTransmitNotify handles on the window's side. A timer
 * redraws the figures from the shared meter. Cancelling goes from OnCancel to CancelProc on a
 * second thread, which waits a limited time for the worker's end event. The finish step comes once
 * at most, after the worker is joined, and both threads are joined before the dialog is gone.
 */
#include "app/file_transmit_dlg.h"

#include "app/message_box.h"
#include "app/utilities.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtCore/QTimerEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

// Each display text is formatted into a buffer of 255 characters.
constexpr int kDisplayTextLength = 255;

// Cuts the joined text to 254 characters, one less than the buffer length. An empty value still
// leaves the label with its colon, as for a size that is not known.
QString LabelText(const QString& label, const QString& value) {
    return (label + QStringLiteral(": ") + value).left(kDisplayTextLength - 1);
}

QString SizeText(std::uint64_t bytes, const char* byteUnit, const char* suffix) {
    QString text;
    FormatSizeText(static_cast<std::int64_t>(bytes), byteUnit, suffix, kDisplayTextLength, text);
    return text;
}

} // namespace

// The callback and user are only stored here. The callback is later called from the window's
// thread, the worker and the cancel thread, so what user points to must stay valid until both
// threads have ended and the finish step is done.
CFileTransmitDlg::CFileTransmitDlg(int flags, const QString& filePath, TransmitStepCallback step, void* user,
                                   QWidget* parent)
    : CPopupDialog(IDD, parent, BACKGROUND_OPAQUE), m_headline(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_left(new QLabel(this)), m_elapsed(new QLabel(this)),
      m_completed(new QLabel(this)), m_size(new QLabel(this)), m_speed(new QLabel(this)),
      m_button(new QPushButton(this)), m_filePath(filePath), m_flags(flags), m_step(step), m_user(user) {
    SetDlgCtrlID(m_headline, IDC_HEADLINE);
    SetDlgCtrlID(m_progress, IDC_PROGRESS);
    SetDlgCtrlID(m_left, IDC_LEFT);
    SetDlgCtrlID(m_elapsed, IDC_ELAPSED);
    SetDlgCtrlID(m_completed, IDC_COMPLETED);
    SetDlgCtrlID(m_size, IDC_SIZE);
    SetDlgCtrlID(m_speed, IDC_SPEED);
    SetDlgCtrlID(m_button, IDCANCEL);
    setFixedSize(420, 176);
    m_headline->setGeometry(14, 10, 392, 20);
    m_progress->setGeometry(14, 36, 392, 18);
    m_progress->setTextVisible(false);
    m_completed->setGeometry(14, 64, 190, 20);
    m_size->setGeometry(216, 64, 190, 20);
    m_elapsed->setGeometry(14, 88, 190, 20);
    m_left->setGeometry(216, 88, 190, 20);
    m_speed->setGeometry(14, 112, 190, 20);
    m_button->setGeometry(326, 138, 80, 26);
    connect(m_button, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CFileTransmitDlg::~CFileTransmitDlg() {
    // A dialog destroyed without its window ever closing still ends both threads first.
    if (IsWindowCreated())
        DestroyWindow();
    // Both threads work on a bare pointer to this dialog, so they have to end before its members
    // are destroyed.
    m_worker.Join();
    m_cancelThread.Join();
}

// The button text follows m_succeeded, so a call after a successful transfer keeps Close instead
// of bringing back Cancel. The other labels are just stored and appear with the next
// RefreshDisplay.
void CFileTransmitDlg::ApplyTexts() {
    SetCaptionFromKey(this, (m_flags & FLAG_DOWNLOAD) != 0 ? QStringLiteral("ID_string_file_download")
                                                           : QStringLiteral("ID_string_file_upload"));
    m_button->setText(AppText(m_succeeded ? "ID_string_btn_close" : "ID_string_btn_Cancel"));
    m_sizeLabel = AppText("ID_string_transmit_size");
    m_completedLabel = AppText("ID_string_transmit_completed");
    m_elapsedLabel = AppText("ID_string_transmit_elapsed");
    m_leftLabel = AppText("ID_string_transmit_left");
    m_speedLabel = AppText("ID_string_transmit_speed");
}

BOOL CFileTransmitDlg::OnInitDialog() {
    InitDialogSteps();
    m_cancelRequested = false;
    m_button->setEnabled((m_flags & FLAG_CANCELLABLE) != 0);

    m_progress->setRange(0, 100);
    // Set before the worker can start: the worker clears it at its end, and setting it after a
    // very short transfer would make the dialog look busy for good.
    m_running = true;
    m_succeeded = false;
    m_meter.m_rangeMin = 0;
    m_meter.m_rangeMax = 100;
    m_meter.m_totalAmount = 0;
    m_meter.m_doneAmount = 0;
    m_meter.m_doneBytes = 0;
    m_meter.m_totalBytes = 0;
    m_meter.m_speed = 0;
    RefreshDisplay();

    const int started = m_step(STEP_START, this, m_user);
    // A callback that does not handle the start step still gets its worker; other results count as
    // a failed start.
    if ((started == RESULT_STARTED || started == RESULT_NOT_HANDLED) && !m_worker.IsRunning()) {
        // The reset has to precede Start, since a quick worker may signal the event at once and
        // that signal must stand.
        m_workerEnded.ResetEvent();
        if (m_worker.Start(0, &CFileTransmitDlg::WorkerProc, this)) {
            m_headline->setText(AppText("ID_string_transmiting_file"));
            m_timerId = startTimer(static_cast<int>(kRefreshMs));
            return TRUE;
        }
    }
    m_running = false;
    // The failure is posted, so its message box and the closing of the dialog wait until
    // initialisation is over. The direct call after it runs the finish step at once, before that
    // box appears.
    PostCode(CODE_FAILED);
    OnTransmitNotify(CODE_WORKER_ENDED);
    return TRUE;
}

int CFileTransmitDlg::WorkerProc(void* self) {
    auto* dialog = static_cast<CFileTransmitDlg*>(self);
    const int result = dialog->m_step(STEP_RUN, dialog, dialog->m_user);
    // Cleared before anything is posted, so that the handlers and OnCancel already see an ended
    // transfer.
    dialog->m_running = false;
    dialog->m_workerEnded.SetEvent();
    // Posted ahead of the result code, so that the worker is joined and the finish step made
    // before the outcome is shown.
    dialog->PostCode(CODE_WORKER_ENDED);
    switch (result) {
    case RESULT_SUCCEEDED:
        dialog->PostCode(CODE_SUCCEEDED);
        break;
    case RESULT_FAILED:
        dialog->PostCode(CODE_FAILED);
        break;
    case RESULT_CANCELLED:
        dialog->PostCode(CODE_CLOSED);
        break;
    default:
        break;
    }
    return result;
}

int CFileTransmitDlg::CancelProc(void* self) {
    auto* dialog = static_cast<CFileTransmitDlg*>(self);
    // Only the thread that still finds the request clears it and reports the failure.
    const auto reportFailedCancel = [dialog] {
        bool requested = true;
        if (dialog->m_cancelRequested.compare_exchange_strong(requested, false))
            dialog->PostCode(CODE_CANCEL_FAILED);
    };
    // A refused cancel leaves the transfer running, so there is no end to wait for.
    if (dialog->m_step(STEP_CANCEL, dialog, dialog->m_user) == RESULT_CANCEL_FAILED) {
        reportFailedCancel();
        return 0;
    }
    // The overdue step is made only if the worker has not signalled its end within
    // m_cancelOverdueMs. A worker that ends in time reports the outcome itself.
    if (!dialog->m_workerEnded.Lock(dialog->m_cancelOverdueMs) &&
        dialog->m_step(STEP_CANCEL_OVERDUE, dialog, dialog->m_user) == RESULT_CANCEL_FAILED)
        reportFailedCancel();
    return 0;
}

BOOL CFileTransmitDlg::PostCode(int code) {
    return PostMessage(GetSafeHwnd(), WM_TRANSMIT_NOTIFY, static_cast<WPARAM>(code), 0);
}

BOOL CFileTransmitDlg::PostStep(int step) {
    return PostMessage(GetSafeHwnd(), WM_TRANSMIT_RUN_STEP, static_cast<WPARAM>(step), 0);
}

LRESULT CFileTransmitDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TRANSMIT_NOTIFY) {
        OnTransmitNotify(static_cast<int>(wParam));
        return 0;
    }
    if (message == WM_TRANSMIT_RUN_STEP) {
        // Step numbers below STEP_USER are dropped, so a posted message cannot repeat a built-in
        // step such as start or run.
        if (static_cast<int>(wParam) >= STEP_USER)
            m_step(static_cast<int>(wParam), this, m_user);
        return 0;
    }
    return CPopupDialog::WindowProc(message, wParam, lParam);
}

void CFileTransmitDlg::OnTransmitNotify(int code) {
    switch (code) {
    case CODE_SUCCEEDED:
        // The cancel question may still be open when the transfer ends; it is answered with No
        // before the result is shown.
        CloseQuestion();
        WaitForWorker();
        m_succeeded = true;
        // The figures of the end stand: what was done, at what rate, nothing left.
        m_meter.Finish();
        RefreshDisplay();
        m_headline->setText(AppText("ID_string_transmit_file_ok"));
        m_button->setText(AppText("ID_string_btn_close"));
        // Without the flag the button has to be enabled, as it may be disabled from a transfer
        // that cannot be cancelled or from a cancel under way.
        if ((m_flags & FLAG_CLOSE_ON_SUCCESS) != 0)
            EndDialog(IDOK);
        else
            m_button->setEnabled(true);
        break;
    case CODE_FAILED:
        CloseQuestion();
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_transmit_file_failed"),
                         GetErrorText());
        WaitForWorker();
        EndDialog(IDCANCEL);
        break;
    case CODE_CLOSED:
        WaitForWorker();
        EndDialog(IDCANCEL);
        break;
    // Makes done equal to total. If no amount was set, the byte total takes its place: amount 0
    // with 500 total bytes gives 500 of 500.
    case CODE_COMPLETE: {
        const std::uint64_t amount = m_meter.m_totalAmount;
        const std::uint64_t total = amount > 0 ? amount : m_meter.m_totalBytes.load();
        m_meter.m_totalAmount = total;
        m_meter.m_doneAmount = total;
        break;
    }
    // The transfer goes on, so the button is enabled again for another try.
    case CODE_CANCEL_FAILED:
        m_cancelRequested = false;
        m_button->setEnabled(true);
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_operate_failed"), GetErrorText());
        break;
    case CODE_WORKER_ENDED:
        WaitForWorker();
        Finish();
        break;
    default:
        break;
    }
}

void CFileTransmitDlg::OnOK() {
    // Enter never ends a running transfer; afterwards it closes as the button does.
    if (!m_running)
        OnCancel();
}

void CFileTransmitDlg::OnCancel() {
    if (!m_running) {
        EndDialog(m_succeeded ? IDOK : IDCANCEL);
        return;
    }
    // Escape and the close box do not get round a Cancel button that is disabled (a transfer that
    // cannot be cancelled, or a cancel already under way).
    if (!m_button->isEnabled() || m_questionOpen)
        return;
    // Messages are still handled while the question is open. The flag stops a second question and
    // tells CloseQuestion that there is one to close.
    m_questionOpen = true;
    const int answer = OwnedMessageBox(GetSafeHwnd(), AppText("ID_string_query_cancel_transmit_file"),
                                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    m_questionOpen = false;
    // The transfer may have ended while the question was open; then there is nothing left to
    // cancel.
    if (answer != IDYES || !m_running)
        return;
    // Set before the thread starts, because CancelProc reports a failed cancel only while it finds
    // this request.
    m_cancelRequested = true;
    m_button->setEnabled(false);
    if (!m_cancelThread.IsRunning())
        m_cancelThread.Start(0, &CFileTransmitDlg::CancelProc, this);
}

void CFileTransmitDlg::CloseQuestion() {
    if (m_questionOpen)
        CloseOwnedMessageBox(GetSafeHwnd(), IDNO);
}

void CFileTransmitDlg::WaitForWorker() {
    m_worker.Join();
}

// Reached both when the worker's end is reported and when the window is destroyed; the flag keeps
// the callback from getting the finish step twice.
void CFileTransmitDlg::Finish() {
    if (m_finishDone)
        return;
    m_finishDone = true;
    m_step(STEP_FINISH, this, m_user);
}

// The order matters: both threads are joined before Finish, so neither is inside the callback if
// the finish step is made here. Joining does not ask the worker to stop; it waits until the run
// step returns.
void CFileTransmitDlg::OnDestroy() {
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    CloseQuestion();
    WaitForWorker();
    // The cancel thread may still be in step 2 or 3; it waits for the worker at most a bounded time.
    m_cancelThread.Join();
    Finish();
    CPopupDialog::OnDestroy();
}

void CFileTransmitDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId) {
        RefreshDisplay();
        return;
    }
    CPopupDialog::timerEvent(event);
}

// The lock lets a step set the text on one thread while the window reads a copy on another. A step
// has to set it before returning its failure, since the message box reads it when the posted code
// is handled.
void CFileTransmitDlg::SetErrorText(const QString& text) {
    std::lock_guard lock(m_errorMutex);
    m_errorText = text;
}

QString CFileTransmitDlg::GetErrorText() const {
    std::lock_guard lock(m_errorMutex);
    return m_errorText;
}

// Changes a widget and so belongs on the window's thread. The start step is a fitting place: it
// runs there, after OnInitDialog has zeroed the meter.
void CFileTransmitDlg::SetTransferSize(std::uint64_t totalAmount, std::uint64_t totalBytes) {
    m_meter.Start(totalAmount, totalBytes);
    m_progress->setRange(m_meter.m_rangeMin, m_meter.m_rangeMax);
}

void CFileTransmitDlg::RaiseTransferredBytes(std::uint64_t bytes) {
    std::uint64_t done = m_meter.m_doneBytes;
    // Keeps the highest count reported: with 500 stored, a late 300 changes nothing. A failed
    // exchange reloads done with the current value, and the comparison is made again.
    while (bytes > done && !m_meter.m_doneBytes.compare_exchange_weak(done, bytes)) {
    }
}

void CFileTransmitDlg::RefreshDisplay() {
    m_meter.Update();
    m_left->setText(LabelText(m_leftLabel, m_meter.GetRemainingText()));
    m_elapsed->setText(LabelText(m_elapsedLabel, m_meter.GetElapsedText()));
    m_completed->setText(LabelText(m_completedLabel, SizeText(m_meter.m_doneBytes, "Bytes", "B")));
    // Read once, so that the test and the text use the same value even if another thread changes
    // the total in between.
    const std::uint64_t totalBytes = m_meter.m_totalBytes;
    m_size->setText(LabelText(m_sizeLabel, totalBytes > 0 ? SizeText(totalBytes, "Bytes", "B") : QString()));
    m_speed->setText(LabelText(m_speedLabel, SizeText(m_meter.m_speed, nullptr, "Bps")));
    m_progress->setValue(m_meter.GetPosition());
}
