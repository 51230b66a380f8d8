/*
 * Runs the camera's maintenance commands and shows its version data. A button click reaches
 * OnCommand, whose handlers ask or check first and then call the SDK; for transfers, upgrade and
 * format the outcome arrives later in OnDeviceEvent. The process kind, set by Start or by the
 * modal progress box, decides how an event is read there. The firmware upgrade also has an
 * UpgradeContext, shared by OnUpgrade, the transfer steps and the event handler, which lives on
 * OnUpgrade's stack. The version fields are read by direct queries after each parameter load.
 */
#include "setup/ipc/ipc_other_func_dlg.h"

#include "app/file_transmit_dlg.h"
#include "app/last_error.h"
#include "app/message_box.h"
#include "app/utilities.h"
#include "params/ipc_page_template.h"
#include "params/param_dir.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/dialog_item.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLineEdit>

#include <cstring>

namespace {

constexpr const char* kGzFilter = "gz Files (*.gz)|*.gz||";
// How often the transfer's worker looks at the cancel request while it waits for the device.
constexpr DWORD kUpgradeWaitSliceMs = 300;
// The device restarts after an upgrade: the tip box counts this down.
constexpr unsigned kRestartWaitSeconds = 60;
// Reply buffers of the version commands.
constexpr int kVersionReplyBytes = 36;
constexpr int kInfoReplyBytes = 24;
constexpr int kDeviceIdReplyBytes = 32;
// The serial number's digits start here in its reply.
constexpr int kSerialOffset = 4;

// Template 328 (560 x 400); the version fields are read-only edits (kVersionFields).
const PageCtrl kMaintenanceControls[] = {
    {CIPCOtherFuncDlg::IDC_BTN_RESTART, PageCtrl::kButton, "ID_string_restart", 8, 8, 120, 24},
    {CIPCOtherFuncDlg::IDC_BTN_RECALL_DEFAULT, PageCtrl::kButton, "ID_string_recall_default", 136, 8, 120,
     24},
    {CIPCOtherFuncDlg::IDC_BTN_FORMAT, PageCtrl::kButton, "ID_string_format_disk", 264, 8, 120, 24,
     PageCtrl::kHidden},
    {CIPCOtherFuncDlg::IDC_STATIC_UPGRADE_GROUP, PageCtrl::kCaption, "ID_string_software_upgrade", 8, 40, 544,
     60},
    {CIPCOtherFuncDlg::IDC_STATIC_UPGRADE_PATH, PageCtrl::kLabel, "ID_string_upgrade_file_path", 16, 64, 114,
     22},
    {CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH, PageCtrl::kEdit, nullptr, 134, 64, 210, 22},
    {CIPCOtherFuncDlg::IDC_BTN_BROWSE_UPGRADE, PageCtrl::kButton, "ID_string_btn_browse", 350, 63, 90, 24},
    {CIPCOtherFuncDlg::IDC_BTN_UPGRADE, PageCtrl::kButton, "ID_string_upgrade", 448, 63, 96, 24},
    {CIPCOtherFuncDlg::IDC_STATIC_CONFIG_GROUP, PageCtrl::kCaption, "ID_string_backup_config", 8, 108, 544,
     88},
    {CIPCOtherFuncDlg::IDC_STATIC_CONFIG_PATH, PageCtrl::kLabel, "ID_string_config_file_path", 16, 132, 114,
     22},
    {CIPCOtherFuncDlg::IDC_EDIT_CONFIG_PATH, PageCtrl::kEdit, nullptr, 134, 132, 210, 22},
    {CIPCOtherFuncDlg::IDC_BTN_BROWSE_CONFIG, PageCtrl::kButton, "ID_string_btn_browse", 350, 131, 90, 24},
    {CIPCOtherFuncDlg::IDC_BTN_UPLOAD_CONFIG, PageCtrl::kButton, "ID_string_upload_config", 448, 131, 96, 24},
    {CIPCOtherFuncDlg::IDC_BTN_DOWNLOAD_CONFIG, PageCtrl::kButton, "ID_string_download_config", 448, 163, 96,
     24},
    {CIPCOtherFuncDlg::IDC_STATIC_VERSION_GROUP, PageCtrl::kCaption, "ID_string_version_info", 8, 204, 544,
     156},
    {2255, PageCtrl::kLabel, "ID_string_sys_basic_info", 16, 226, 114, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_MODEL, PageCtrl::kEdit, nullptr, 134, 226, 146, 22},
    {2258, PageCtrl::kLabel, "ID_string_software_version", 16, 256, 114, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_SOFTWARE_VERSION, PageCtrl::kEdit, nullptr, 134, 256, 146, 22},
    {2261, PageCtrl::kLabel, "ID_string_hardware_version", 16, 286, 114, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_HARDWARE_VERSION, PageCtrl::kEdit, nullptr, 134, 286, 146, 22},
    {2266, PageCtrl::kLabel, "ID_string_device_id", 16, 316, 114, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_DEVICE_ID, PageCtrl::kEdit, nullptr, 134, 316, 146, 22},
    {2268, PageCtrl::kLabel, "ID_string_serial_no", 290, 226, 110, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_SERIAL_NO, PageCtrl::kEdit, nullptr, 404, 226, 140, 22},
    {1440, PageCtrl::kLabel, "ID_string_mac", 290, 256, 110, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_MAC, PageCtrl::kEdit, nullptr, 404, 256, 140, 22},
    {1441, PageCtrl::kLabel, "ID_string_wifi_mac", 290, 286, 110, 22},
    {CIPCOtherFuncDlg::IDC_EDIT_WIFI_MAC, PageCtrl::kEdit, nullptr, 404, 286, 140, 22},
    {CIpcSheetPage::IDC_BTN_REFRESH, PageCtrl::kButton, "ID_string_refresh", 348, 368, 96, 24},
    {CIPCOtherFuncDlg::IDC_BTN_SAVE, PageCtrl::kButton, nullptr, 456, 368, 96, 24, PageCtrl::kHidden},
};
const int kVersionFields[] = {CIPCOtherFuncDlg::IDC_EDIT_MODEL,
                              CIPCOtherFuncDlg::IDC_EDIT_SOFTWARE_VERSION,
                              CIPCOtherFuncDlg::IDC_EDIT_HARDWARE_VERSION,
                              CIPCOtherFuncDlg::IDC_EDIT_DEVICE_ID,
                              CIPCOtherFuncDlg::IDC_EDIT_SERIAL_NO,
                              CIPCOtherFuncDlg::IDC_EDIT_MAC,
                              CIPCOtherFuncDlg::IDC_EDIT_WIFI_MAC};

// "V1.0.10 Build 131016": the dotted numbers, then the build date; missing fields count as 0.
std::vector<long long> VersionFields(const QString& text) {
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    // Cutting at the word keeps the build date out of the dotted numbers, where it could pass for
    // one of the four. The word is found in upper or lower case.
    const int build = text.indexOf(QStringLiteral("Build"), 0, Qt::CaseInsensitive);
    const QString dotted = build >= 0 ? text.left(build) : text;
    std::vector<long long> fields;
    // Any 18 digits fit in a long long; a longer run is cut, as toLongLong would return 0 on
    // overflow.
    for (auto it = numbers.globalMatch(dotted); it.hasNext();)
        fields.push_back(it.next().captured().left(18).toLongLong());
    // Padded to at least 4, then cut to 4, so the date is always the fifth element and is never
    // compared with a version number. "V1.0.10 Build 131016" gives 1, 0, 10, 0, 131016.
    fields.resize(std::max<size_t>(fields.size(), 4), 0);
    fields.resize(4);
    // Without a build date the field is 0, which ranks such a version below the same one with a
    // date.
    long long date = 0;
    if (build >= 0)
        if (const QRegularExpressionMatch m = numbers.match(text, build); m.hasMatch())
            date = m.captured().left(18).toLongLong();
    fields.push_back(date);
    return fields;
}

} // namespace

// Returns -1, 0 or 1 by comparing the number lists from the left, so 1.0.10 is newer than 1.0.9,
// which a comparison as text would reverse. Text with no digits counts as all zeros and equals any
// other such text.
int CompareFirmwareVersions(const QString& a, const QString& b) {
    const std::vector<long long> x = VersionFields(a), y = VersionFields(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

CIPCOtherFuncDlg::CIPCOtherFuncDlg(QWidget* parent) : CIpcSheetPage(IDD, parent), CAsyncProcess(this) {}

CIPCOtherFuncDlg::~CIPCOtherFuncDlg() = default;

void CIPCOtherFuncDlg::OnRefresh(CParamConfigPage* page) {
    CParamDirBinder* root = page->GetRootBinder();
    // The root binder may have no directory; the root of the view cache serves then. Invalidating
    // comes before LoadParams, so the load starts from parameters already marked stale.
    CParamDir* dir = root->GetDir() ? root->GetDir() : page->GetViewCache()->GetRoot();
    dir->InvalidateParams(true);
    root->Rebind();
    page->LoadParams(root);
}

// Routed clicks come back through OnCommand, so a new button needs a table row and a case there.
// The hidden save button is routed too and falls through to the base class.
void CIPCOtherFuncDlg::InitControls() {
    resize(560, 400);
    // The format works but the template hides it, as it hides the save button.
    CreatePageControls(this, kMaintenanceControls);
    for (int id : kVersionFields)
        static_cast<QLineEdit*>(GetDlgItem(this, id))->setReadOnly(true);
    // The refresh button is the page's own (its function button routes it).
    for (const PageCtrl& row : kMaintenanceControls)
        if (row.type == PageCtrl::kButton && row.id != IDC_BTN_REFRESH)
            RouteControlNotifications(GetDlgItem(this, row.id));
}

BOOL CIPCOtherFuncDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
    for (int id :
         {int(IDC_STATIC_UPGRADE_GROUP), int(IDC_STATIC_CONFIG_GROUP), int(IDC_STATIC_VERSION_GROUP)})
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(GetDlgItem(this, id)))
            for (int i = 0; i < 4; ++i)
                edges[i].mode = CWndBinder::PROPORTIONAL;
    SetControlText(IDC_EDIT_UPGRADE_PATH, QString());
    return TRUE;
}

void CIPCOtherFuncDlg::ApplyTexts() {
    ApplyPageTexts(this, kMaintenanceControls);
}

// A missing control, or one that is no line edit, gives an empty string, so the callers' check for
// an empty path covers that too. The const_cast is there because GetDlgItem takes a non-const
// widget.
QString CIPCOtherFuncDlg::ControlText(int id) const {
    auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(const_cast<CIPCOtherFuncDlg*>(this), id));
    return edit != nullptr ? edit->text() : QString();
}

void CIPCOtherFuncDlg::SetControlText(int id, const QString& text) {
    if (auto* edit = dynamic_cast<QLineEdit*>(GetDlgItem(this, id)))
        edit->setText(text);
}

BOOL CIPCOtherFuncDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_BTN_RESTART:
            OnRestart();
            return TRUE;
        case IDC_BTN_RECALL_DEFAULT:
            OnRecallDefaults();
            return TRUE;
        case IDC_BTN_FORMAT:
            OnFormatDisk();
            return TRUE;
        case IDC_BTN_BROWSE_UPGRADE:
            OnBrowseUpgradeFile();
            return TRUE;
        case IDC_BTN_UPGRADE:
            OnUpgrade();
            return TRUE;
        case IDC_BTN_DOWNLOAD_CONFIG:
            OnDownloadConfig();
            return TRUE;
        case IDC_BTN_BROWSE_CONFIG:
            OnBrowseConfigFile();
            return TRUE;
        case IDC_BTN_UPLOAD_CONFIG:
            OnUploadConfig();
            return TRUE;
        default:
            break;
        }
    }
    return CIpcSheetPage::OnCommand(wParam, lParam);
}

// The version fields are bound to no parameter, so a load does not fill them; they are asked for
// separately each time one ends.
void CIPCOtherFuncDlg::OnLoadEnd() {
    RefreshVersionInfo();
    CIpcSheetPage::OnLoadEnd();
}

// Looked up on each call, so it follows a change of device; RefreshVersionInfo takes 0 to mean
// that there is no session.
int CIPCOtherFuncDlg::Session() const {
    return DeviceSessionHandle(GetDevice());
}

// A reply may fill its buffer with no terminating zero, so the text ends at the first zero byte or
// at size, whichever comes first. The bytes are read in g_codePage.
QString CIPCOtherFuncDlg::ReplyText(const char* bytes, int size) const {
    return CodePageToUnicode(g_codePage, std::string_view(bytes, strnlen(bytes, size_t(size))));
}

// failedCall must end just where the number is to follow, as in "return code ", because rc is
// appended with no separator. The question has No as its default button, so a stray Enter does not
// carry the command out.
void CIPCOtherFuncDlg::RunDeviceAction(int command, const char* questionKey, const char* failedCall) {
    if (AfxMessageBox(AppText(questionKey), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return;
    const int rc = CORVIA_SetStateInfo(Session(), command, nullptr, 0);
    if (rc == CORVIA_OK)
        MessageBoxFormat(0, AppText("ID_string_operate_success"));
    else if (rc == CORVIA_ERR_NO_PERMISSION)
        MessageBoxFormat(0, AppText("ID_string_dev_user_no_permit"));
    else
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s%d"), AppText("ID_string_operate_failed"), failedCall,
                         rc);
}

void CIPCOtherFuncDlg::OnRestart() {
    RunDeviceAction(CMD_RESTART, "ID_string_query_reboot", "SDK_SetStateInfo(CMD_RESTART) return code ");
}

void CIPCOtherFuncDlg::OnRecallDefaults() {
    RunDeviceAction(CMD_SET_DEFAULT, "ID_string_query_recall_settings",
                    "SDK_SetStateInfo(CMD_SET_DEFAULT) return code ");
}

void CIPCOtherFuncDlg::OnFormatDisk() {
    if (AfxMessageBox(AppText("ID_string_query_format_disk"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) !=
        IDYES)
        return;
    // The return code covers the start; the end of the format comes as CORVIA_EVENT_FORMAT_RESULT.
    const int32_t all = 0;
    FollowFormatStart(CORVIA_SetStateInfo(Session(), CMD_FORMAT_STORAGE, &all, sizeof all),
                      "SDK_SetStateInfo(CMD_FORMAT_DISK) return code ");
}

void CIPCOtherFuncDlg::OnBrowseUpgradeFile() {
    CFileDialogEx dialog(QStringLiteral("gz"), QStringLiteral("upgrade.tar.gz"),
                         QString::fromLatin1(kGzFilter), this, true);
    if (dialog.DoModal() == IDOK)
        SetControlText(IDC_EDIT_UPGRADE_PATH, dialog.GetPathName());
}

void CIPCOtherFuncDlg::OnBrowseConfigFile() {
    CFileDialogEx dialog(QStringLiteral("gz"), QString(), QString::fromLatin1(kGzFilter), this, true);
    if (dialog.DoModal() == IDOK)
        SetControlText(IDC_EDIT_CONFIG_PATH, dialog.GetPathName());
}

// Runs in three stages, each needing the one before: the file transfer in RunUpgrade, the wait for
// the device to report its result, and the restart countdown. The event and the context are locals
// that other code reaches by pointer, so the calls that use them must have finished before this
// function returns.
void CIPCOtherFuncDlg::OnUpgrade() {
    const QString path = ControlText(IDC_EDIT_UPGRADE_PATH);
    if (path.isEmpty()) {
        MessageBoxFormat(0, AppText("ID_string_null_file_path"));
        return;
    }
    kvt::CEvent event(true, false);
    UpgradeContext context;
    context.event = &event;
    context.page = this;
    RunUpgrade(&context, path, &CIPCOtherFuncDlg::UpgradeStep);
    if (!context.uploadDone)
        return; // the transfer dialog showed the outcome
    // The device can report its result while the transfer is still being handled; upgradeDone is
    // then set already, and the waiting box is skipped because no event would be left to close it.
    if (!context.upgradeDone) {
        RunModalFormat(kKindUpgrading, &context, QStringLiteral("%s..."), AppText("ID_string_upgrading"));
        if (!context.upgradeDone)
            return; // a broken connection or the time-out, already shown
    }
    if (context.result != 0) {
        ShowTipBoxModal(QStringLiteral("%s%d"), AppText("ID_string_upgrade_failed"), int(context.result));
        return;
    }
    // Started before the tip box because that call blocks: with the kind at kKindWaitRestart,
    // OnDeviceEvent expects the connection lost by the restart and does not show it as an error.
    Start(kRestartWaitSeconds, kKindWaitRestart);
    ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_upgrade_ok"));
}

// Callback for the transfer dialog, with the context passed through user. STEP_START checks the
// file and starts the upload, STEP_RUN waits for its end, and other steps are answered as not
// handled.
int CIPCOtherFuncDlg::UpgradeStep(int step, CFileTransmitDlg* dialog, void* user) {
    auto* context = static_cast<UpgradeContext*>(user);
    switch (step) {
    case CFileTransmitDlg::STEP_START: {
        // From here on OnDeviceEvent can find the dialog. It must be set before CORVIA_UpgradeDev,
        // or the first events would be taken as belonging to no transfer.
        context->dialog = dialog;
        if (context->event == nullptr)
            return CFileTransmitDlg::RESULT_FAILED;
        const QByteArray path = QFile::encodeName(dialog->GetFilePath());
        // Opened just to learn that it can be read and how long it is; the SDK is given the path,
        // so the file is closed again before the call.
        QFile file(dialog->GetFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            dialog->FormatErrorText(QStringLiteral("%s"), AppText("ID_string_open_file_failed"));
            return CFileTransmitDlg::RESULT_FAILED;
        }
        const auto length = std::uint64_t(file.size());
        file.close();
        dialog->SetTransferSize(length, length);
        const int rc = CORVIA_UpgradeDev(context->page->Session(), 0, path.constData(), int(path.size()));
        if (rc == CORVIA_OK)
            return CFileTransmitDlg::RESULT_STARTED;
        if (rc == CORVIA_ERR_NO_PERMISSION)
            dialog->FormatErrorText(QStringLiteral("%s"), AppText("ID_string_dev_user_no_permit"));
        else
            dialog->FormatErrorText(QStringLiteral("%s\r\n%s%d"), AppText("ID_string_operate_failed"),
                                    "SDK_UpgradeDev() return code ", rc);
        return CFileTransmitDlg::RESULT_FAILED;
    }
    case CFileTransmitDlg::STEP_RUN:
        return WaitUpgradeTransfer(dialog, context);
    default:
        return CFileTransmitDlg::RESULT_NOT_HANDLED;
    }
}

// Waits in slices of 300 ms, so a cancel request is seen within about that time, while a set event
// ends the wait at once. It leaves by a successful cancel, or by the event once the file is sent
// or the connection breaks.
int CIPCOtherFuncDlg::WaitUpgradeTransfer(CFileTransmitDlg* dialog, UpgradeContext* context) {
    const int session = context->page->Session();
    // One attempt per cancel request: a refused one is reported once and the request cleared by the
    // dialog when it shows the refusal.
    bool cancelTried = false;
    for (;;) {
        if (!dialog->IsCancelRequested()) {
            cancelTried = false;
        } else if (!cancelTried) {
            cancelTried = true;
            const int rc = CORVIA_CancelUpgradeDev(session);
            if (rc == CORVIA_OK)
                return CFileTransmitDlg::RESULT_CANCELLED;
            dialog->FormatErrorText(QStringLiteral("SDK_CancelUpgradeDev() return code %d."), rc);
            // The request may have been withdrawn while the SDK call ran; then there is no refusal
            // to report.
            if (dialog->IsCancelRequested())
                dialog->PostCode(CFileTransmitDlg::CODE_CANCEL_FAILED);
        }
        // The event is set both for a sent file and for a lost connection, and uploadDone tells
        // the two apart. On a lost connection OnDeviceEvent has already written the error text.
        if (context->event->Lock(kUpgradeWaitSliceMs))
            return context->uploadDone ? CFileTransmitDlg::RESULT_SUCCEEDED : CFileTransmitDlg::RESULT_FAILED;
    }
}

void CIPCOtherFuncDlg::OnDownloadConfig() {
    // The device's name may come from a search reply: no path of its own in the default file name.
    CFileDialogEx dialog(
        QStringLiteral("gz"),
        QStringLiteral("%1_cfg.tar.gz").arg(SafeFileName(GetDevice() ? GetDevice()->GetName() : QString())),
        QString::fromLatin1(kGzFilter), this, false);
    if (dialog.DoModal() != IDOK)
        return;
    const QByteArray path = QFile::encodeName(dialog.GetPathName());
    // CORVIA_OK means the download has begun. CORVIA_EVENT_CONFIG_DOWNLOAD ends the process later,
    // with 0 for success or an error code.
    const int rc = CORVIA_DownloadConfigFile(Session(), path.constData(), CORVIA_CONFIG_FILE);
    if (rc == CORVIA_OK)
        Start(0, kKindDownloadConfig);
    else if (rc == CORVIA_ERR_NO_PERMISSION)
        MessageBoxFormat(0, AppText("ID_string_dev_user_no_permit"));
    else
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s%d."), AppText("ID_string_transmit_file_failed"),
                         "SDK_DownloadConfigFile() return code ", rc);
}

void CIPCOtherFuncDlg::OnUploadConfig() {
    const QString path = ControlText(IDC_EDIT_CONFIG_PATH);
    if (path.isEmpty()) {
        MessageBoxFormat(0, AppText("ID_string_null_file_path"));
        return;
    }
    if (!QFileInfo::exists(path)) {
        MessageBoxFormat(0, AppText("ID_string_open_file_failed"));
        return;
    }
    const QByteArray bytes = QFile::encodeName(path);
    // After a good start, CORVIA_EVENT_FILE_SENT reports the upload and leaves the process
    // running, while CORVIA_EVENT_CONFIG_UPDATE stops it and shows whether the update worked.
    const int rc = CORVIA_UploadConfigFile(Session(), CORVIA_CONFIG_FILE, bytes.constData(), "");
    if (rc == CORVIA_OK)
        Start(0, kKindUploadConfig);
    else if (rc == CORVIA_ERR_NO_PERMISSION)
        MessageBoxFormat(0, AppText("ID_string_dev_user_no_permit"));
    else
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s%d."), AppText("ID_string_transmit_file_failed"),
                         "SDK_UploadConfigFile() return code ", rc);
}

// Queries run in a fixed order and the first failure ends them, so the fields after it keep the
// text they had. Except for the device id, the reason goes to GetLastErrorText() and not to a
// message box, since this runs after every load.
void CIPCOtherFuncDlg::RefreshVersionInfo() {
    CDevice* device = GetDevice();
    SetControlText(IDC_EDIT_MODEL, device != nullptr ? device->GetModelName() : QString());
    const int session = Session();
    if (session == 0) {
        GetLastErrorText() = QString();
        return;
    }
    QString versions[2];
    // Query 0 is the software version and 1 the hardware version. Both are fetched before either
    // is shown, so the page never pairs a new one with an old one.
    for (int32_t which = 0; which < 2; ++which) {
        char reply[kVersionReplyBytes] = {};
        int length = sizeof reply;
        const int rc =
            CORVIA_GetStateInfo(session, CMD_GET_VERSION_INFO, &which, sizeof which, reply, &length);
        if (rc != CORVIA_OK) {
            GetLastErrorText() =
                rc == CORVIA_ERR_NO_PERMISSION
                    ? AppText("ID_string_dev_user_no_permit")
                    : QString::asprintf("SDK_GetStateInfo(CMD_GET_VERSION_INFO) return code:%d.", rc);
            return;
        }
        // length is the buffer size going in and is read as the reply's size coming out; the
        // minimum keeps a larger count within the 36 bytes.
        versions[which] = ReplyText(reply, std::min(length, int(sizeof reply)));
    }
    SetControlText(IDC_EDIT_SOFTWARE_VERSION, versions[0]);
    SetControlText(IDC_EDIT_HARDWARE_VERSION, versions[1]);

    char info[kInfoReplyBytes] = {};
    int length = sizeof info;
    int rc = CORVIA_GetStateInfo(session, CMD_GET_DEV_SERIALNO, nullptr, 0, info, &length);
    if (rc != CORVIA_OK) {
        GetLastErrorText() = QString::asprintf("SDK_GetStateInfo(CMD_GET_DEV_SERIALNO) return code:%d.", rc);
        return;
    }
    // The digits follow a 4-byte field; at most the 20 bytes after it.
    SetControlText(IDC_EDIT_SERIAL_NO, ReplyText(info + kSerialOffset, kInfoReplyBytes - kSerialOffset));

    const std::pair<int, const char*> macs[] = {
        {CMD_GET_MAC_ADDRESS, "SDK_GetStateInfo(CMD_GET_MAC_ADDR) return code:%d."},
        {NET_MSG_GET_WIFI_MAC_REQ, "SDK_GetStateInfo(NET_MSG_GET_WIFI_MAC_ADDR_REQ,) return code:%d."},
    };
    for (const auto& [command, failure] : macs) {
        // The buffer still holds the previous reply, the serial number at first. Without clearing,
        // a shorter reply could be followed by its leftovers; length is reset because the last
        // call may have changed it.
        std::memset(info, 0, sizeof info);
        length = sizeof info;
        rc = CORVIA_GetStateInfo(session, command, nullptr, 0, info, &length);
        if (rc != CORVIA_OK) {
            PrependErrorLineFormat(GetLastErrorText(), QString::fromLatin1(failure), rc);
            return;
        }
        SetControlText(command == CMD_GET_MAC_ADDRESS ? IDC_EDIT_MAC : IDC_EDIT_WIFI_MAC,
                       ReplyText(info, kInfoReplyBytes));
    }

    char deviceId[kDeviceIdReplyBytes] = {};
    if (CompareFirmwareVersions(versions[0], QString::fromLatin1(kFirstVersionWithoutDeviceId)) > 0) {
        length = sizeof deviceId;
        if (CORVIA_GetStateInfo(session, NET_MSG_GET_DEVICE_ID_REQ, nullptr, 0, deviceId, &length) !=
            CORVIA_OK) {
            SetControlText(IDC_EDIT_DEVICE_ID, QString());
            return;
        }
    }
    // When the query was skipped the buffer is all zeros and the field becomes empty.
    SetControlText(IDC_EDIT_DEVICE_ID, ReplyText(deviceId, kDeviceIdReplyBytes));
}

void CIPCOtherFuncDlg::OnDeviceEvent(CDevice*, int event, int value, void* user) {
    // user is read as an UpgradeContext just for the transfer and upgrading kinds, so the kind is
    // checked before the cast. transfer stays null until UpgradeStep has stored the dialog, and a
    // non-null transfer implies a non-null context in the cases below.
    auto* context = GetKind() == kKindFirmwareTransfer ? static_cast<UpgradeContext*>(user) : nullptr;
    CFileTransmitDlg* transfer = context != nullptr ? context->dialog.load() : nullptr;
    switch (event) {
    case CORVIA_EVENT_DISCONNECTED:
        if (transfer != nullptr) {
            transfer->FormatErrorText(QStringLiteral("%s"), AppText("ID_string_connection_broken"));
            // Wakes WaitUpgradeTransfer, which reports failure if uploadDone is still 0. The text
            // is written first so that it is there when the worker goes on.
            context->event->SetEvent();
        } else if (GetKind() == kKindUpgrading || GetKind() == kKindFormatting) {
            // upgradeDone stays 0, so OnUpgrade returns without a message of its own once the box
            // closes.
            EndProgress(2);
            ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_connection_broken"));
        } else if (GetKind() == kKindWaitRestart) {
            // The device restarts: its connection goes while the countdown runs.
        } else {
            Stop();
            ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_connection_broken"));
        }
        return;
    case CORVIA_EVENT_FILE_SENT:
        if (transfer != nullptr) {
            transfer->GetMeter().m_doneAmount = std::uint64_t(value);
            transfer->RaiseTransferredBytes(std::uint64_t(value));
            // Set before the event: WaitUpgradeTransfer reads it as soon as it wakes and would
            // otherwise report a failure.
            context->uploadDone = 1;
            context->event->SetEvent();
        } else {
            ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_upload_ok"));
        }
        return;
    case CORVIA_EVENT_UPGRADE_RESULT:
        if (transfer != nullptr) {
            // The result came during the transfer. It is kept for OnUpgrade, which then skips the
            // waiting box; the worker is not woken here, since its wait ends with
            // CORVIA_EVENT_FILE_SENT.
            context->result = value;
            context->upgradeDone = 1;
            return;
        }
        if (auto* waiting = GetKind() == kKindUpgrading ? static_cast<UpgradeContext*>(user) : nullptr) {
            waiting->result = value;
            waiting->upgradeDone = 1;
        }
        // The caller shows the result and runs the restart countdown once the box has closed.
        EndProgress(value != 0 ? 2 : 1);
        return;
    case CORVIA_EVENT_FORMAT_RESULT:
        ShowFormatResult(value);
        return;
    case CORVIA_EVENT_CONFIG_DOWNLOAD:
        Stop();
        if (value != 0)
            ShowTipBoxModal(QStringLiteral("%s%d"), AppText("ID_string_download_failed"), value);
        else
            ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_download_ok"));
        return;
    case CORVIA_EVENT_UPLOAD_PROGRESS:
        // Just moves the meter; the wait goes on until the file is reported as sent.
        if (transfer != nullptr) {
            transfer->GetMeter().m_doneAmount = std::uint64_t(value);
            transfer->RaiseTransferredBytes(std::uint64_t(value));
        }
        return;
    case CORVIA_EVENT_PROGRESS_PERCENT:
    case CORVIA_EVENT_PROGRESS:
        SetProgress(value);
        return;
    case CORVIA_EVENT_CONFIG_UPDATE:
        Stop();
        if (value != 0)
            ShowTipBoxModal(QStringLiteral("%s%d"), AppText("ID_string_update_config_failed"), value);
        else
            ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_update_config_ok"));
        return;
    default:
        return;
    }
}
