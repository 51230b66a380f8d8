/*
 * Shows the recording settings of one camera: switches bound to device parameters, a list of
 * storage devices that can be formatted, and a list of channel recording states. The switches go
 * through parameter binders, while the two lists are filled by direct device queries once loading
 * ends. Rows keep the raw value behind a translated cell, so new texts can be applied without
 * asking the camera. m_formatRunning ties the format command to the storage list: while it is set,
 * a refresh leaves the rows alone. Progress and result of a format come back through
 * OnDeviceEvent.
 */
#include "setup/ipc/ipc_record_para_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "media/devices/channel.h"
#include "params/ipc_page_template.h"
#include "platform/corvia/corvia.h"
#include "ui/appearance_manager.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"
#include "ui/progress_box.h"

#include <QtWidgets/QPushButton>

namespace {

// Texts of the record state codes; other codes (negative ones too) show "???".
constexpr const char* kRecordStateKeys[] = {
    "ID_string_rec_state_unstart",   "ID_string_rec_state_normal",       "ID_string_rec_state_alarm",
    "ID_string_rec_state_unstart",   "ID_string_rec_state_no_dev",       "ID_string_rec_state_dev_busy",
    "ID_string_rec_state_dev_fault", "ID_string_rec_state_space_insuff", "ID_string_rec_state_open_file_err",
};
// Icons of the application icon list: idle and recording.
constexpr int kRecordIconIdle = 2;
constexpr int kRecordIconRecording = 3;
// The record holds the states of the first four channels.
constexpr int kRecordStateChannels = 4;
// Where a row keeps its icon index (tests and repaints read it back).
constexpr int kRecordIconRole = Qt::UserRole + 7;
// Where a row keeps what its translated cell texts are made from: a record state row its state code
// (none until the camera tells it), a storage row whether the storage is abnormal.
constexpr int kRowValueRole = Qt::UserRole + 8;

// Template 363 (560 x 360); hidden in the template: only automatic recording is offered.
const PageCtrl kRecordPageControls[] = {
    {CIPCRecordParaDlg::IDC_STATIC_TITLE, PageCtrl::kLabel, "ID_string_record_setup", 8, 8, 292, 20},
    {CIPCRecordParaDlg::IDC_STATIC_STREAM, PageCtrl::kLabel, nullptr, 8, 34, 102, 22, PageCtrl::kHidden},
    {CIPCRecordParaDlg::IDC_STATIC_RECORD_STATE, PageCtrl::kLabel, "ID_string_record_state", 8, 100, 292, 20},
    {CIPCRecordParaDlg::IDC_CHECK_IFRAME_ONLY, PageCtrl::kCheck, nullptr, 8, 60, 192, 20, PageCtrl::kHidden},
    {CIPCRecordParaDlg::IDC_CHECK_AUTO_RECORD, PageCtrl::kCheck, nullptr, 8, 34, 252, 22},
    {CIPCRecordParaDlg::IDC_CHECK_SCHEDULE_RECORD, PageCtrl::kCheck, nullptr, 270, 34, 180, 22,
     PageCtrl::kHidden},
    {CIPCRecordParaDlg::IDC_CHECK_ALARM_HOLD, PageCtrl::kCheck, nullptr, 270, 60, 180, 20, PageCtrl::kHidden},
    {CIPCRecordParaDlg::IDC_COMBO_STREAM, PageCtrl::kCombo, nullptr, 112, 34, 148, 22, PageCtrl::kHidden},
    {CIPCRecordParaDlg::IDC_BTN_RECORD_SCHEDULE, PageCtrl::kButton, nullptr, 456, 34, 96, 24,
     PageCtrl::kHidden},
    {CIPCRecordParaDlg::IDC_BTN_FORMAT, PageCtrl::kButton, "ID_string_format_disk", 240, 326, 96, 24},
    {CIPCRecordParaDlg::IDC_BTN_REFRESH, PageCtrl::kButton, "ID_string_refresh", 348, 326, 96, 24},
    {CIPCRecordParaDlg::IDC_BTN_SAVE, PageCtrl::kButton, nullptr, 456, 326, 96, 24},
};
const CRect kRecordStateListRect(8, 124, 552, 200);
const CRect kStorageListRect(8, 208, 552, 318);
// The lists' headings and column widths.
constexpr std::pair<const char*, int> kStorageColumns[] = {
    {"ID_string_storage", 120},    {"ID_string_state", 100},       {"ID_string_capacity", 130},
    {"ID_string_free_space", 130}, {"ID_string_free_percent", 80},
};
// Cells are written by fixed column number (the state is column 1) and ApplyTexts pairs headings
// by the same index, so a column inserted in the middle shifts both.
constexpr std::pair<const char*, int> kRecordStateColumns[] = {
    {"ID_string_channel", 130},
    {"ID_string_record_state", 160},
};

// The code is an index into the table, checked at both ends: 2 gives the alarm text, 3 the same
// text as 0, while 9 and -1 lie outside the nine entries.
QString RecordStateText(int code) {
    return code >= 0 && code < int(std::size(kRecordStateKeys)) ? AppText(kRecordStateKeys[code])
                                                                : QStringLiteral("???");
}

// Codes 1 (normal) and 2 (alarm) count as recording; the rest, unknown codes included, get the
// idle icon.
int RecordStateIcon(int code) {
    return code == 1 || code == 2 ? kRecordIconRecording : kRecordIconIdle;
}

// The translated cell of a record state row, from the code it keeps.
void ShowRecordStateText(CListCtrlEx& list, int row) {
    const QVariant code = list.topLevelItem(row)->data(1, kRowValueRole);
    // An invalid value means the camera has not reported this row. The cell then stays empty,
    // because toInt() would give 0, a code with a text of its own.
    if (code.isValid())
        list.SetItemText(row, 1, RecordStateText(code.toInt()));
}

// The translated cell of a storage row: its state, or the text of the row saying there is no storage.
void ShowStorageRowText(CListCtrlEx& list, int row) {
    // The placeholder row is told by its item data, so that must be set before this runs. It has
    // no state cell to fill.
    if (list.GetItemData(row) == CIPCRecordParaDlg::kNoStorageRow) {
        list.SetItemText(row, 0, AppText("ID_string_no_storage"));
        return;
    }
    const bool abnormal = list.topLevelItem(row)->data(1, kRowValueRole).toBool();
    list.SetItemText(row, 1, AppText(abnormal ? "ID_string_abnormal" : "ID_string_normal"));
}

// The index is kept on the row even when the icon list is too short to hold it; the row then gets
// an empty icon.
void SetRecordStateIcon(CListCtrlEx& list, int row, int icon) {
    QTreeWidgetItem* item = list.topLevelItem(row);
    if (item == nullptr)
        return;
    item->setData(0, kRecordIconRole, icon);
    const std::vector<QImage>& icons = CAppearanceManager::GetInstance().GetAppIcons();
    item->setIcon(0, icon < int(icons.size()) ? QIcon(QPixmap::fromImage(icons[size_t(icon)])) : QIcon());
}

// The second line of the box is the shared last error text, so a failing step has to set or clear
// it first. RefreshRecordState does so on each of its failing paths.
void ShowGetParaFailed() {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_get_para_failed"), GetLastErrorText());
}

} // namespace

// 899 gives "899 MB", 900 already gives "0.88 GB" (900 / 1024), and 1536 gives "1.50 GB".
QString StorageSizeText(uint32_t megabytes) {
    if (megabytes < 900)
        return QString::asprintf("%d MB", int(megabytes));
    return QString::asprintf("%4.2f GB", double(megabytes) / 1024.0);
}

int StorageFreePercent(uint32_t freeMB, uint32_t capacityMB) {
    // A storage that reports no capacity (not mounted, broken) has nothing free to show.
    if (capacityMB == 0)
        return 0;
    // Adding 0.5 before the cut rounds to the nearest percent: 250 of 400 MB is 62.5, becomes 63.0
    // and shows 63. The product is taken in double because 32 bits would overflow above 42,949,672
    // MB.
    return int(double(freeMB) * 100.0 / double(capacityMB) + 0.5);
}

// A missing device, a missing slot and a slot value of zero or less all come out as 0, so callers
// have one value to test.
int DeviceSessionHandle(const CDevice* device) {
    const int* slot = device != nullptr ? device->GetSessionSlot() : nullptr;
    return slot != nullptr && *slot > 0 ? *slot : 0;
}

CIPCRecordParaDlg::CIPCRecordParaDlg(QWidget* parent) : CIpcSheetPage(IDD, parent), CAsyncProcess(this) {}

CIPCRecordParaDlg::~CIPCRecordParaDlg() = default;

// Creates the controls; columns and bindings follow in OnInitDialog. Both lists and the format
// button must exist by then, since later methods use them without a null test.
void CIPCRecordParaDlg::InitControls() {
    resize(560, 360);
    CreatePageControls(this, kRecordPageControls);
    m_formatButton = static_cast<QPushButton*>(GetDlgItem(this, IDC_BTN_FORMAT));
    RouteControlNotifications(m_formatButton);
    m_recordStateList = new CListCtrlEx(this, IDC_LIST_RECORD_STATE);
    m_recordStateList->setGeometry(kRecordStateListRect.ToQRect());
    m_storageList = new CListCtrlEx(this, IDC_LIST_STORAGE);
    m_storageList->setGeometry(kStorageListRect.ToQRect());
}

BOOL CIPCRecordParaDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
    if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(GetDlgItem(this, IDC_STATIC_TITLE)))
        for (int i = 0; i < 4; ++i)
            edges[i].mode = CWndBinder::PROPORTIONAL;
    // The channel directory is set up before BindRecordParams and the schedule button, because
    // both are handed this binder.
    m_channelBinder.InitForChild(GetRootBinder(), kParamDirChannel, 0, nullptr);
    m_channelBinder.Link();
    BindRecordParams();
    m_saveButton.Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    m_scheduleButton.Init({IDC_BTN_RECORD_SCHEDULE, ParamFuncButton::kRecordSchedule, 0}, &m_channelBinder);
    m_storageList->setRootIsDecorated(false);
    m_storageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_recordStateList->setRootIsDecorated(false);
    for (const auto& [key, width] : kStorageColumns)
        m_storageList->InsertColumn(m_storageList->GetColumnCount(), AppText(key), width);
    for (const auto& [key, width] : kRecordStateColumns)
        m_recordStateList->InsertColumn(m_recordStateList->GetColumnCount(), AppText(key), width);
    // Nothing is selected yet, so the format button starts disabled.
    UpdateFormatButton();
    return TRUE;
}

// Chooses for each control the directory that holds its parameter. The check boxes carry their own
// text and pass 0 as label id; the stream combo names its separate label.
void CIPCRecordParaDlg::BindRecordParams() {
    CParamDirBinder* root = GetRootBinder();
    m_streamBinder.Bind(kParamRecordStream, root, IDC_STATIC_STREAM, CParamCtrlBinder::kCombo,
                        IDC_COMBO_STREAM);
    m_iframeBinder.Bind(kParamIFrameOnly, root, 0, CParamCtrlBinder::kCheckBox, IDC_CHECK_IFRAME_ONLY);
    // The camera keeps these switches per channel (its record policy), not in the root directory:
    // bound there they would find no item and stay cleared and disabled.
    m_autoRecordBinder.Bind(kParamAutoRecord, &m_channelBinder, 0, CParamCtrlBinder::kCheckBox,
                            IDC_CHECK_AUTO_RECORD);
    m_scheduleRecordBinder.Bind(kParamScheduleRecord, &m_channelBinder, 0, CParamCtrlBinder::kCheckBox,
                                IDC_CHECK_SCHEDULE_RECORD);
    m_alarmHoldBinder.Bind(kParamAlarmRecordHold, &m_channelBinder, 0, CParamCtrlBinder::kCheckBox,
                           IDC_CHECK_ALARM_HOLD);
}

// Rebuilds the translated cells from the values kept on the rows, without a device call. Names,
// sizes and percentages contain no translated text and stay as they are.
void CIPCRecordParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kRecordPageControls);
    // The headings exist once OnInitDialog has inserted the columns.
    for (int i = 0; i < m_storageList->GetColumnCount(); ++i)
        m_storageList->headerItem()->setText(i, AppText(kStorageColumns[i].first));
    for (int i = 0; i < m_recordStateList->GetColumnCount(); ++i)
        m_recordStateList->headerItem()->setText(i, AppText(kRecordStateColumns[i].first));
    for (int row = 0; row < m_storageList->GetItemCount(); ++row)
        ShowStorageRowText(*m_storageList, row);
    for (int row = 0; row < m_recordStateList->GetItemCount(); ++row)
        ShowRecordStateText(*m_recordStateList, row);
}

BOOL CIPCRecordParaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BTN_FORMAT) {
        OnFormat();
        return TRUE;
    }
    return CIpcSheetPage::OnCommand(wParam, lParam);
}

BOOL CIPCRecordParaDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // A new selection can move between a real storage and the placeholder row, so the format
    // button has to be judged again.
    if (header != nullptr && header->idFrom == IDC_LIST_STORAGE && header->code == NM_LIST_SELCHANGED) {
        UpdateFormatButton();
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

void CIPCRecordParaDlg::OnLoadEnd() {
    RefreshStorageAndRecordState();
    CIpcSheetPage::OnLoadEnd();
}

// Stops at the first failure, so at most one box appears, and the state list then stays as it was.
// Without a device the storage step counts as done and the state step fails, with an empty second
// line in the box.
void CIPCRecordParaDlg::RefreshStorageAndRecordState() {
    if (!RefreshStorageList()) {
        ShowGetParaFailed();
        return;
    }
    if (!RefreshRecordState())
        ShowGetParaFailed();
}

bool CIPCRecordParaDlg::RefreshStorageList() {
    // A format in progress owns the list until it ends.
    if (m_formatRunning)
        return true;
    // Clearing the rows also drops the selection, which disables the format button until a storage
    // is selected again.
    m_storageList->DeleteAllItems();
    UpdateFormatButton();
    CDevice* device = GetDevice();
    if (device == nullptr)
        return true;
    // The row count is read straight after this call, which relies on AddStorageRow having been
    // called by then. An empty list gets the placeholder row whether the query failed or found
    // nothing.
    const bool ok = device->GetStorageInfo(0xFFFF, 0xFFFF, &CIPCRecordParaDlg::AddStorageRow, this);
    if (m_storageList->GetItemCount() == 0) {
        const int row = m_storageList->InsertItem(0, QString());
        m_storageList->SetItemData(row, kNoStorageRow);
        ShowStorageRowText(*m_storageList, row);
    }
    return ok;
}

// Callback of GetStorageInfo; page is the dialog pointer that RefreshStorageList passed along with
// it.
void CIPCRecordParaDlg::AddStorageRow(int index, const StorageInfo* info, void* page) {
    auto* self = static_cast<CIPCRecordParaDlg*>(page);
    CListCtrlEx& list = *self->m_storageList;
    // The reported index is held within the rows present: index 5 in a list of two inserts at 2,
    // and -1 inserts at 0.
    const int row = list.InsertItem(std::clamp(index, 0, list.GetItemCount()), info->name);
    list.SetItemText(row, 2, StorageSizeText(info->capacityMB));
    list.SetItemText(row, 3, StorageSizeText(info->freeMB));
    list.SetItemText(row, 4, QString::asprintf("%d %%", StorageFreePercent(info->freeMB, info->capacityMB)));
    // A negative id is stored as 0, so that a real storage with id -1 cannot be taken for
    // kNoStorageRow. Item data and abnormal flag are both set before ShowStorageRowText, which
    // reads them.
    list.SetItemData(row, info->id < 0 ? 0 : info->id);
    list.topLevelItem(row)->setData(1, kRowValueRole, info->abnormal != 0);
    ShowStorageRowText(list, row);
}

void CIPCRecordParaDlg::UpdateFormatButton() {
    const int row = m_storageList->GetSelectedItem();
    m_formatButton->setEnabled(row >= 0 && m_storageList->GetItemData(row) != kNoStorageRow);
}

// Lists the channels first and asks for their states afterwards, so a failed query still leaves
// the names, with idle icons and empty state cells.
bool CIPCRecordParaDlg::RefreshRecordState() {
    m_recordStateList->DeleteAllItems();
    CDevice* device = GetDevice();
    const int channels = device != nullptr ? device->GetChannelCount() : 0;
    for (int i = 0; i < channels; ++i) {
        CChannel* channel = device->GetChannel(i);
        const int row =
            m_recordStateList->InsertItem(i, channel != nullptr ? channel->GetDisplayName() : QString());
        SetRecordStateIcon(*m_recordStateList, row, kRecordIconIdle);
    }
    const int session = DeviceSessionHandle(device);
    if (session == 0) {
        GetLastErrorText() = QString();
        return false;
    }
    uint8_t states[kRecordStateChannels] = {};
    const int rc = CORVIA_GetRecStatus(session, states);
    if (rc == CORVIA_ERR_NO_PERMISSION) {
        GetLastErrorText() = AppText("ID_string_dev_user_no_permit");
        return false;
    }
    if (rc != CORVIA_OK) {
        GetLastErrorText() = QString::asprintf("CORVIA_GetRecStatus return code:%d.", rc);
        return false;
    }
    // Row i stands for channel i. With six channels, rows 0 to 3 get a state, while rows 4 and 5
    // keep the idle icon and an empty cell.
    for (int i = 0; i < std::min(m_recordStateList->GetItemCount(), kRecordStateChannels); ++i) {
        const int code = int8_t(states[i]);
        SetRecordStateIcon(*m_recordStateList, i, RecordStateIcon(code));
        m_recordStateList->topLevelItem(i)->setData(1, kRowValueRole, code);
        ShowRecordStateText(*m_recordStateList, i);
    }
    return true;
}

void CIPCRecordParaDlg::OnFormat() {
    const int previous = m_formatRunning;
    // Set before the question, so a refresh that arrives while the box is open keeps the rows, and
    // with them the selection that is read after the answer.
    m_formatRunning = 1;
    if (AfxMessageBox(AppText("ID_string_query_format_disk"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) ==
        IDYES) {
        const int row = m_storageList->GetSelectedItem();
        const int32_t storageId = row >= 0 ? int32_t(m_storageList->GetItemData(row)) : 0;
        FollowFormatStart(CORVIA_FormatDisk(DeviceSessionHandle(GetDevice()), &storageId),
                          "CORVIA_FormatDisk return code ");
    }
    // The earlier value is put back instead of 0, so a nested call does not clear the flag of the
    // outer one.
    m_formatRunning = previous;
}

// Follows a running format by the device's events. The parameters it does not use stay unnamed.
void CIPCRecordParaDlg::OnDeviceEvent(CDevice*, int event, int value, void*) {
    switch (event) {
    case CORVIA_EVENT_DISCONNECTED:
        // A lost connection matters here just while a format is being followed; at other times the
        // page ignores it.
        if (GetKind() != kKindFormatting)
            return;
        EndProgress(2);
        ShowTipBoxModal(QStringLiteral("%s"), AppText("ID_string_connection_broken"));
        return;
    case CORVIA_EVENT_FORMAT_RESULT:
        ShowFormatResult(value);
        return;
    case CORVIA_EVENT_PROGRESS:
        SetProgress(value);
        return;
    default:
        return;
    }
}
