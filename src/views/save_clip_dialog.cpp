/*
 * Saves a time range of a playback pane's recording into a file the user picks, along one of two
 * paths chosen by the source's stream type. SaveClip turns away unusable input, then either
 * SaveDeviceClip downloads through the step callback of the transfer dialog, or SaveLocalClip
 * hands a record cutter to CSaveClipDialog. During a download, one ClipDownload on the caller's
 * stack links the device's callback, the worker and the UI thread through atomics and an event.
 * During a local copy, the transfer reports with WM_CLIP_NOTIFY, and WindowProc turns that into
 * progress and the finished flag that decides how the dialog closes.
 */
#include "views/save_clip_dialog.h"

#include "app/file_transmit_dlg.h"
#include "app/last_error.h"
#include "app/message_box.h"
#include "app/sync_objects.h"
#include "app/system_settings.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/playback/media_sequence.h"
#include "media/players/media_player.h"
#include "media/recording/record_cutter.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_format.h"
#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/dialog_item.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <atomic>

namespace {

const QString kDeviceClipFilter = QStringLiteral("Rcd Files (*.rcd)|*.rcd|Avi Files (*.avi)|*.avi||");
const QString kLocalClipFilter =
    QStringLiteral("Rcd Files (*.rcd)|*.rcd|Avi Files (*.avi)|*.avi|Asf Files (*.asf)|*.asf||");
constexpr int kClipTransferPriority = -1;

// The folder of the last clip file chosen in this run; empty before the first.
QString& LastClipFolder() {
    static QString folder;
    return folder;
}

// Runs the clip's file dialog, opened in the folder of the last clip chosen or, the first time (or
// when that folder went), in the local record folder; remembers the folder of the file chosen.
bool ChooseClipFile(CFileDialogEx& dialog) {
    // Works on a copy: neither the fallback to the record folder nor a cancelled dialog changes
    // the remembered folder, which is replaced only once a file has been chosen.
    QString folder = LastClipFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = CSystemSettings::GetInstance().m_localRecordDirectory;
        CreateDirectoryRecursive(folder);
    }
    dialog.setDirectory(folder);
    // The offered name goes with the folder.
    dialog.selectFile(dialog.GetFileName());
    if (dialog.DoModal() != IDOK)
        return false;
    LastClipFolder() = QFileInfo(dialog.GetPathName()).absolutePath();
    return true;
}

// One device download, alive while its transfer dialog runs. The device's callback writes the
// flags and the dialog's meter from its own threads.
struct ClipDownload {
    // Becomes true only on kDownloadFinished. The other endings signal the event and leave this
    // false, which is how the worker tells success from failure.
    std::atomic<bool> finished{false};
    CMediaStreamSource* source = nullptr;
    COleDateTime start;
    COleDateTime end;
    kvt::CEvent ended{true, false};
    // Null until STEP_START stores the dialog, so the callback checks it before touching the meter
    // or the error text.
    std::atomic<CFileTransmitDlg*> dialog{nullptr};
    // Borrowed from SaveDeviceClip's stack, where it lives beside this struct until the modal
    // dialog has returned.
    CRecordFilePath* provider = nullptr;
    // The download's start, stop and end belong to the UI thread: the worker hands the stop over.
    std::atomic<bool> stopPosted{false};
    // Set on the UI thread after the stop call has returned. The worker reports a cancel only once
    // it sees this, not when the user asks for it.
    std::atomic<bool> stopDone{false};
};

// A step of the caller's own: stop the download, on the UI thread.
constexpr int kStepStopDownload = CFileTransmitDlg::STEP_USER;

// Receives the download's notifications; user is the ClipDownload given to StartRecordDownload.
// The meaning of value depends on kind: a percentage replaces the amount done, while a byte count
// is added to the running total.
void OnClipDownload(int kind, int value, void* user) {
    auto* download = static_cast<ClipDownload*>(user);
    CFileTransmitDlg* dialog = download->dialog.load();
    switch (kind) {
    case kDownloadPercent:
        if (dialog != nullptr)
            dialog->GetMeter().m_doneAmount = static_cast<std::uint64_t>(std::max(value, 0));
        break;
    case kDownloadBytes:
        // The last count of a download may take back what the frames counted beyond the file.
        if (dialog != nullptr) {
            std::atomic<std::uint64_t>& done = dialog->GetMeter().m_doneBytes;
            // Signed arithmetic lets a negative count lower the total, and the clamp keeps it from
            // wrapping round: 500 bytes done and a value of -700 give -200, stored as 0.
            const std::int64_t now = static_cast<std::int64_t>(done.load()) + value;
            done = static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
        }
        break;
    case kDownloadFinished:
        // The flag goes before the event: a worker woken by the event reads the flag at once, and
        // in the other order it could take a completed download for a failed one.
        download->finished = true;
        download->ended.SetEvent();
        break;
    case kDownloadFailed:
        download->ended.SetEvent();
        break;
    // Ends as a failure, since finished stays false. The text is set before the event, so the
    // reason is in place when the worker returns.
    case kDownloadNoAudio:
        if (dialog != nullptr)
            dialog->SetErrorText(AppText("ID_string_no_audio_in_stream"));
        download->ended.SetEvent();
        break;
    default:
        break;
    }
}

// Called by the transfer dialog for each step of the download. The start step comes first, the run
// step waits for an ending, and the private stop step is posted from within that wait; other steps
// are handed back as not handled.
int ClipDownloadStep(int step, CFileTransmitDlg* dialog, void* user) {
    auto* download = static_cast<ClipDownload*>(user);
    switch (step) {
    case CFileTransmitDlg::STEP_START: {
        // Stored before the download starts, because the callback may run on the device's threads
        // before StartRecordDownload has returned.
        download->dialog = dialog;
        const CMediaSequence* sequence = download->source->GetSequence();
        const std::uint64_t bytes =
            sequence != nullptr ? sequence->GetSizeInRange(download->start, download->end) : 0;
        // The percentage scale is fixed at 100. The byte size is 0 when the source has no sequence
        // to measure.
        dialog->SetTransferSize(100, bytes);
        CDevice* device = download->source->GetDevice();
        // Cleared first, so that a failure below shows the reason of this attempt and not a text
        // left by an earlier one.
        GetLastErrorText().clear();
        if (device == nullptr ||
            !device->StartRecordDownload(download->source, download->start, download->end, download->provider,
                                         false, &OnClipDownload, download)) {
            dialog->SetErrorText(GetLastErrorText());
            return CFileTransmitDlg::RESULT_FAILED;
        }
        return CFileTransmitDlg::RESULT_STARTED;
    }
    case CFileTransmitDlg::STEP_RUN:
        // Waits in short slices so that a cancel request is noticed while the download is still
        // going. The event is tested first, so a download that has already ended is reported by
        // its own outcome even if a cancel came in as well.
        for (;;) {
            if (download->ended.Lock(100)) {
                if (!download->finished)
                    return CFileTransmitDlg::RESULT_FAILED;
                dialog->PostCode(CFileTransmitDlg::CODE_COMPLETE);
                return CFileTransmitDlg::RESULT_SUCCEEDED;
            }
            if (download->stopDone)
                return CFileTransmitDlg::RESULT_CANCELLED;
            // The exchange lets the stop go out once: the first pass that sees the request gets
            // false and posts the step, later passes get true and go on waiting.
            if (dialog->IsCancelRequested() && !download->stopPosted.exchange(true))
                dialog->PostStep(kStepStopDownload);
        }
    case kStepStopDownload:
        if (CDevice* device = download->source->GetDevice())
            device->StopRecordDownload();
        // Set even when there is no device left to stop, or the worker could wait without end for
        // a stop that never comes.
        download->stopDone = true;
        return 0;
    default:
        return CFileTransmitDlg::RESULT_NOT_HANDLED;
    }
}

int SaveDeviceClip(CMediaPlayer* player, CMediaStreamSource* source, const COleDateTime& start,
                   const COleDateTime& end, QWidget* parent) {
    CChannel* channel = source->GetChannel();
    const QString name = channel != nullptr ? channel->GetDisplayName() : QString();
    CFileDialogEx fileDialog(QStringLiteral("rcd"), DefaultClipFileName(&name, start), kDeviceClipFilter,
                             parent);
    // The file is chosen before playback is stopped, so backing out here leaves the pane as it
    // was.
    if (!ChooseClipFile(fileDialog))
        return IDCANCEL;
    // The device plays one stream of a channel's recordings at a time: the pane (or the whole
    // group) stops first.
    player->StopWithGroup();

    // This reference keeps the source alive while the modal dialog runs, independently of the
    // pane's player; it is given back after DoModal.
    source->AddRef();
    CRecordFilePath provider(fileDialog.GetPathName());
    ClipDownload download;
    download.source = source;
    download.start = start;
    download.end = end;
    download.provider = &provider;
    CFileTransmitDlg dialog(CFileTransmitDlg::FLAG_DOWNLOAD | CFileTransmitDlg::FLAG_CANCELLABLE,
                            fileDialog.GetPathName(), &ClipDownloadStep, &download, parent);
    const int result = dialog.DoModal();
    source->Release();
    return result;
}

int SaveLocalClip(CMediaStreamSource* source, const COleDateTime& start, const COleDateTime& end,
                  QWidget* parent) {
    // The cutter stands between the recording and the copy: it holds the source and the range, and
    // the dialog reads from it as its IFlumenSource. It is declared before the dialog and so
    // outlives it.
    CRecordCutter cutter;
    cutter.SetSource(source);
    cutter.SetRangeStart(start);
    cutter.SetRangeEnd(end);
    CFileDialogEx fileDialog(QStringLiteral("rcd"), DefaultClipFileName(nullptr, start), kLocalClipFilter,
                             parent);
    if (!ChooseClipFile(fileDialog))
        return IDCANCEL;
    CSaveClipDialog dialog(parent);
    dialog.SetSource(&cutter);
    dialog.SetPath(fileDialog.GetPathName());
    dialog.SetThreadPriority(kClipTransferPriority);
    return dialog.DoModal();
}

} // namespace

QString DefaultClipFileName(const QString* displayName, const COleDateTime& start) {
    // The fields are padded with zeros to a fixed width, month 3 as 03, so names with the same
    // prefix sort by time.
    const QString time =
        QString::asprintf("%04d%02d%02d%02d%02d%02d", start.GetYear(), start.GetMonth(), start.GetDay(),
                          start.GetHour(), start.GetMinute(), start.GetSecond());
    if (displayName == nullptr)
        return QStringLiteral("rec_") + time;
    return SafeFileName(*displayName) + QLatin1Char('_') + time;
}

bool SuggestClipRange(CMediaPlayer* player, int year, int month, int day, COleDateTime* start,
                      COleDateTime* end, const COleDateTime* from) {
    CMediaStreamSource* source = player != nullptr ? player->GetSource() : nullptr;
    const CMediaSequence* sequence = source != nullptr ? source->GetSequence() : nullptr;
    if (sequence == nullptr || sequence->IsEmpty())
        return false;
    const COleDateTime dayStart(year, month, day, 0, 0, 0);
    const COleDateTime dayEnd(year, month, day, 23, 59, 59);
    // An impossible date, such as 31 February, is refused before it takes part in a comparison.
    if (dayStart.GetStatus() != COleDateTime::valid)
        return false;
    // Whole seconds: the pickers hold no fractions.
    const auto whole = [](const COleDateTime& t) {
        return COleDateTime(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond());
    };
    // Cuts the recordings down to the given day. If they end at 22:00 the evening before, last
    // falls before first and nothing is offered.
    const COleDateTime first = std::max(dayStart, whole(sequence->GetStartDateTime()));
    const COleDateTime last = std::min(dayEnd, whole(sequence->GetEndDateTime()));
    if (!(first < last))
        return false;
    const COleDateTimeSpan minute(0, 0, 1, 0);
    const COleDateTime& position = from != nullptr ? *from : player->GetPlayTime();
    COleDateTime begin = position.GetStatus() == COleDateTime::valid ? whole(position) : first;
    // A position equal to last also goes back to the start, since no recording is left after it.
    if (begin < first || !(begin < last))
        begin = first;
    COleDateTime to = begin + minute;
    // Near the end the minute is moved back instead of cut short. With recordings from 10:00:00 to
    // 12:00:00 and a position of 11:59:30, the end would be 12:00:30, so the range becomes
    // 11:59:00 to 12:00:00. Recordings shorter than a minute are offered whole.
    if (last < to) {
        to = last;
        begin = std::max(first, last - minute);
    }
    *start = begin;
    *end = to;
    return true;
}

int SaveClip(CMediaPlayer* player, const COleDateTime& start, const COleDateTime& end, QWidget* parent) {
    CMediaStreamSource* source = player != nullptr ? player->GetSource() : nullptr;
    if (source == nullptr)
        return IDCANCEL;
    // An empty or inverted range would stop the pane and start a download for nothing.
    if (!(start < end)) {
        AfxMessageBox(AppText("ID_string_sttime_past_edtime"), MB_OK | MB_ICONEXCLAMATION);
        return IDCANCEL;
    }
    // Only a device playback stream takes the download path. Any other type is cut and copied
    // locally, and that path never touches the player.
    if (source->GetStreamType() == kStreamDevicePlayback)
        return SaveDeviceClip(player, source, start, end, parent);
    return SaveLocalClip(source, start, end, parent);
}

// The three controls are created as children of the dialog, so Qt deletes them with it.
CSaveClipDialog::CSaveClipDialog(QWidget* parent)
    : CPopupDialog(IDD, parent, BACKGROUND_OPAQUE), m_progress(new QProgressBar(this)),
      m_status(new QLabel(this)), m_button(new QPushButton(this)) {
    SetDlgCtrlID(m_progress, IDC_PROGRESS);
    SetDlgCtrlID(m_status, IDC_STATUS);
    // The button keeps this id both as Cancel and as Close; m_finished decides what a click does.
    SetDlgCtrlID(m_button, IDCANCEL);
    setFixedSize(360, 128);
    m_status->setGeometry(14, 10, 332, 40);
    m_status->setWordWrap(true);
    m_progress->setGeometry(14, 56, 332, 18);
    m_progress->setTextVisible(false);
    m_button->setGeometry(266, 88, 80, 26);
    connect(m_button, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CSaveClipDialog::~CSaveClipDialog() = default;

void CSaveClipDialog::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_save_file"));
    m_button->setText(AppText(m_finished ? "ID_string_btn_close" : "ID_string_btn_Cancel"));
}

BOOL CSaveClipDialog::OnInitDialog() {
    InitDialogSteps();
    m_status->setText(AppText("ID_string_saving_clip"));
    m_progress->setRange(0, 100);
    // Started here because the transfer needs the window handle for its notifications. If the
    // start fails, the dialog stays open with the reason: the transfer's own text, or the last
    // error when that is empty.
    if (!m_transfer.Start(m_path, m_source, GetSafeHwnd(), WM_CLIP_NOTIFY, m_priority)) {
        QString reason = m_transfer.GetErrorText();
        if (reason.isEmpty())
            reason = GetLastErrorText();
        m_status->setText(AppText("ID_string_save_clip_failed") + QStringLiteral("\r\n") + reason);
    }
    return TRUE;
}

LRESULT CSaveClipDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CLIP_NOTIFY)
        return CPopupDialog::WindowProc(message, wParam, lParam);
    switch (static_cast<int>(wParam)) {
    // A failure leaves m_finished false, so the button stays Cancel and closing still goes through
    // the transfer's Cancel.
    case CRecordTransfer::kNotifyFailed:
        m_status->setText(AppText("ID_string_save_clip_failed") + QStringLiteral("\r\n") +
                          m_transfer.GetErrorText());
        break;
    case CRecordTransfer::kNotifyProgress:
        m_progress->setValue(static_cast<int>(lParam));
        break;
    case CRecordTransfer::kNotifyCompleted:
        // From here on OnOK and OnCancel both end the dialog with IDOK, which SaveClip's caller
        // takes as a clip written.
        m_finished = true;
        m_progress->setValue(100);
        m_button->setText(AppText("ID_string_btn_close"));
        m_status->setText(AppText("ID_string_save_clip_success"));
        break;
    default:
        break;
    }
    return 0;
}

void CSaveClipDialog::OnOK() {
    // Enter never ends the dialog while the copy runs; once finished it closes as Close does.
    if (m_finished)
        OnCancel();
}

void CSaveClipDialog::OnCancel() {
    if (m_finished) {
        EndDialog(IDOK);
        return;
    }
    // The dialog ends only if the transfer accepts the cancel. Otherwise it stays open and shows
    // the reason, because the transfer is a member and would be destroyed along with the dialog.
    if (m_transfer.Cancel()) {
        EndDialog(IDCANCEL);
        return;
    }
    MessageBoxFormat(0, QStringLiteral("%s"), m_transfer.GetErrorText());
}
