/*
 * Drives one long device operation for a configuration page and keeps the user informed until it
 * ends. Start shows a status or countdown in the page's tip box, RunModal holds the caller under a
 * progress box, and RunUpgrade does so under the transfer dialog. While one of them runs, device
 * events reach OnDeviceEvent through the listener record. A one-second timer drives the countdown
 * and the silence check in OnTimer. The operation's state lives in shared members, so a second
 * operation must not start before the first has ended through Stop, EndProgress or the return of
 * its dialog.
 */
#include "setup/ipc/async_process.h"

#include "app/file_transmit_dlg.h"
#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "params/param_config_page.h"
#include "platform/corvia/corvia.h"
#include "ui/appearance_manager.h"
#include "ui/base_dialog.h"
#include "ui/progress_box.h"

#include <QtWidgets/QPushButton>

namespace {

constexpr const char* kAsyncStatusKeys[] = {
    nullptr,                     // none
    "ID_string_upgrading",       // waiting for the upgrade result
    "ID_string_formating",       // formatting
    "ID_string_tip_upload_file", // uploading a configuration file
    "ID_string_downloading",     // downloading a configuration file
    nullptr,                     // firmware transfer: the transfer dialog shows it
    "ID_string_wait_oneminute",  // the device restarts
};

// Null on a thread without a context; the operation then runs with neither countdown nor silence
// check.
CTimerService* UiTimerService() {
    CThreadContext* context = CThreadContext::GetCurrent();
    return context != nullptr ? &context->GetTimerService() : nullptr;
}

} // namespace

// With a network time-out of 5 a configuration transfer may stay silent for 10 seconds. A setting
// of 0 or below counts as 1, which also keeps a negative value from turning into a huge unsigned
// one.
unsigned DeviceOperationTimeoutSeconds(int kind) {
    switch (kind) {
    case CAsyncProcess::kKindUpgrading:
        return kUpgradeResultTimeoutSeconds;
    case CAsyncProcess::kKindFormatting:
        return kFormatResultTimeoutSeconds;
    case CAsyncProcess::kKindUploadConfig:
    case CAsyncProcess::kKindDownloadConfig:
        return kConfigTransferTimeoutFactor *
               unsigned(std::max(1, CSystemSettings::GetInstance().m_networkTimeout));
    default:
        return 0;
    }
}

CAsyncProcess::CAsyncProcess(CParamConfigPage* owner) : m_owner(owner) {
    m_link.user = this;
    m_link.callback = &CAsyncProcess::OnDeviceEventThunk;
    m_timer.callback = &CAsyncProcess::OnTimerThunk;
    m_timer.user = this;
}

// The timer and listener records both point back to this object, so neither may stay registered
// after it is gone.
CAsyncProcess::~CAsyncProcess() {
    CTimerService::KillTimerIfAlive(m_timer);
    StopListening();
}

CBaseDialog* CAsyncProcess::GetPageDialog() const {
    return m_owner != nullptr ? dynamic_cast<CBaseDialog*>(m_owner->GetPageDialog()) : nullptr;
}

// The data pointer carries a plain integer, not an address. The silence count restarts before the
// handler runs, whatever the event is.
void CAsyncProcess::OnDeviceEventThunk(CDevice* device, int event, void* data, void* user) {
    auto* self = static_cast<CAsyncProcess*>(user);
    self->m_silentSeconds = 0; // the device is alive
    self->OnDeviceEvent(device, event, int(reinterpret_cast<intptr_t>(data)), self->m_user);
}

void CAsyncProcess::OnTimerThunk(UINT, void* user) {
    static_cast<CAsyncProcess*>(user)->OnTimer();
}

void CAsyncProcess::Listen() {
    CDevice* device = m_owner != nullptr ? m_owner->GetDevice() : nullptr;
    if (device != nullptr)
        device->SetEventListener(&m_link);
}

// Goes by the device noted in the link, not by the page's present one. Clearing it makes a second
// call harmless, which matters because EndProgress and RunModal both call this.
void CAsyncProcess::StopListening() {
    if (m_link.device != nullptr)
        m_link.device->SetEventListener(nullptr);
    m_link.device = nullptr;
}

// The flag is set even while the tip box is closed; an open box also has its button switched at
// once.
void CAsyncProcess::EnableTipBoxOk(bool enable) {
    CBaseDialog* page = GetPageDialog();
    if (page == nullptr)
        return;
    CTipBoxDlg& tipBox = page->GetTipBox();
    tipBox.m_okEnabled = enable ? TRUE : FALSE;
    if (tipBox.IsOpen() && tipBox.m_okButton != nullptr)
        tipBox.m_okButton->setEnabled(enable);
}

// The period of 1000 ms is what lets the tick counters be read as seconds.
void CAsyncProcess::StartTimer() {
    CTimerService* service = UiTimerService();
    if (service != nullptr && service->SetTimer(m_timer, 1000) != 0)
        m_timerRunning = true;
}

void CAsyncProcess::KillTimer() {
    if (!m_timerRunning)
        return;
    m_timerRunning = false;
    if (CTimerService* service = UiTimerService())
        service->KillTimer(m_timer);
}

// ShowStatus comes last because it may block until the tip box is closed: the listener, the
// counters and the disabled OK button must be in place by then.
void CAsyncProcess::Start(unsigned timeoutSeconds, int kind) {
    m_kind = kind;
    m_user = nullptr;
    Listen();
    m_timeout = timeoutSeconds;
    m_elapsed = 0;
    m_silentSeconds = 0;
    m_silenceLimit = DeviceOperationTimeoutSeconds(kind);
    if (m_timeout > 0 || m_silenceLimit > 0)
        StartTimer();
    EnableTipBoxOk(false);
    ShowStatus();
}

// Does not close the tip box; it gives back the OK button so that the user can.
void CAsyncProcess::Stop() {
    KillTimer();
    m_timeout = 0;
    m_silenceLimit = 0;
    m_elapsed = 0;
    StopListening();
    EnableTipBoxOk(true);
    m_user = nullptr;
    m_kind = kKindNone;
}

void CAsyncProcess::ShowStatus() {
    const char* key =
        m_kind >= 0 && m_kind < int(std::size(kAsyncStatusKeys)) ? kAsyncStatusKeys[m_kind] : nullptr;
    const QString text = key != nullptr ? AppText(key) : QStringLiteral("???");
    CBaseDialog* page = GetPageDialog();
    if (page == nullptr)
        return;
    if (m_timeout > 0) {
        // Cannot wrap below zero, as OnTimer stops the countdown once m_elapsed reaches m_timeout.
        // With 90 seconds set and 25 gone, 65 are left and the text ends in 1:5, since the seconds
        // are not padded.
        const unsigned left = m_timeout - m_elapsed;
        page->ShowTipBoxModal(QStringLiteral("%s...%d:%d"), text, left / 60, left % 60);
    } else {
        page->ShowTipBoxModal(QStringLiteral("%s"), text);
    }
}

// Silence is checked first and ends the operation even if a countdown is still running. A format
// with its limit of 600 ends on the 600th tick in a row without an event.
void CAsyncProcess::OnTimer() {
    if (m_silenceLimit > 0 && ++m_silentSeconds >= m_silenceLimit) {
        OnOperationTimedOut();
        return;
    }
    if (m_timeout == 0)
        return;
    ++m_elapsed;
    ShowStatus();
    if (m_elapsed >= m_timeout)
        Stop();
}

// The operation is ended before the message appears, because ending it enables the OK button that
// closes the message.
void CAsyncProcess::OnOperationTimedOut() {
    CBaseDialog* page = GetPageDialog();
    if (m_progressBox != nullptr) {
        EndProgress(2);
    } else {
        Stop();
    }
    if (page != nullptr)
        page->ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_device_no_response"));
}

// Events and timer ticks are handled while DoModal blocks. The clean-up after it repeats that of
// EndProgress, so a box closed in another way leaves no timer or listener behind.
int CAsyncProcess::RunModal(int kind, void* user, const QString& text) {
    m_kind = kind;
    m_user = user;
    Listen();
    m_silentSeconds = 0;
    m_silenceLimit = DeviceOperationTimeoutSeconds(kind);
    if (m_silenceLimit > 0)
        StartTimer();
    // The box lives on this stack frame, so m_progressBox is valid only until DoModal returns and
    // is cleared straight after.
    CProgressBox box(text, nullptr);
    m_progressBox = &box;
    const int code = box.DoModal();
    m_progressBox = nullptr;
    KillTimer();
    m_silenceLimit = 0;
    EnableTipBoxOk(true);
    StopListening();
    m_kind = kKindNone;
    m_user = nullptr;
    return code;
}

void CAsyncProcess::SetProgress(int position) {
    if (m_progressBox != nullptr)
        m_progressBox->SetPos(position);
}

// Kind, user and box pointer stay set here; RunModal clears them once its DoModal has returned.
void CAsyncProcess::EndProgress(int code) {
    if (m_progressBox == nullptr)
        return;
    m_progressBox->EndDialog(code);
    KillTimer();
    m_silenceLimit = 0;
    StopListening();
    EnableTipBoxOk(true);
}

// Starts no timer, as this kind has no silence limit. Device events still arrive, with context as
// their user value.
int CAsyncProcess::RunUpgrade(void* context, const QString& filePath, TransmitStepCallback step) {
    CFileTransmitDlg dialog(CFileTransmitDlg::FLAG_CANCELLABLE | CFileTransmitDlg::FLAG_CLOSE_ON_SUCCESS,
                            filePath, step, context, nullptr);
    m_user = context;
    m_kind = kKindFirmwareTransfer;
    Listen();
    const int code = dialog.DoModal();
    EnableTipBoxOk(true);
    StopListening();
    m_kind = kKindNone;
    m_user = nullptr;
    return code;
}

// On success this blocks until the progress box ends. The error code is put directly behind
// failedCall, so the caller's text must bring its own separator.
void CAsyncProcess::FollowFormatStart(int startResult, const char* failedCall) {
    if (startResult == CORVIA_OK)
        RunModalFormat(kKindFormatting, nullptr, QStringLiteral("%s..."), AppText("ID_string_formating"));
    else if (startResult == CORVIA_ERR_NO_PERMISSION)
        MessageBoxFormat(0, AppText("ID_string_dev_user_no_permit"));
    else
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s%d"), AppText("ID_string_operate_failed"), failedCall,
                         startResult);
}

// Result 0 ends the box with code 1, anything else with 2, the code a time-out gives as well.
void CAsyncProcess::ShowFormatResult(int value) {
    EndProgress(value == 0 ? 1 : 2);
    CBaseDialog* page = GetPageDialog();
    if (page == nullptr)
        return;
    if (value == 0)
        page->ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_format_OK"));
    else
        page->ShowTipBoxModal(QStringLiteral("%s%d"), AppText("ID_string_format_failed"), value);
}
