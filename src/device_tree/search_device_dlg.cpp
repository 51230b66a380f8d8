/*
 * Runs a device search from a dialog, lists what it finds and hands the chosen records back by
 * pointer. OnSearch empties list and records, then stays in Search while OnDeviceFound adds one
 * row and one record per device. Row i of m_list and m_results[i] describe the same device, which
 * OnAdd and ApplyTexts rely on. OnAdd and OnAddAll fill m_chosen with pointers into m_results and
 * end the dialog with IDOK.
 */
#include "device_tree/search_device_dlg.h"

#include "app/last_error.h"
#include "media/devices/device.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

struct SearchColumn {
    const char* key;
    int width;
};
// The order ties headings to cells: column 0 holds the running number, and ShowRowTexts fills
// columns 1 to 9 in this sequence, so change both together.
constexpr SearchColumn kSearchColumns[] = {
    {"ID_string_no", 50},
    {"ID_string_dev_model", 70},
    {"ID_string_dev_type", 65},
    {"ID_string_dev_name", 90},
    {"ID_string_software_version", 135},
    {"ID_string_ip_address", 120},
    {"ID_string_msg_port", 65},
    {"ID_string_stream_port", 65},
    {"ID_string_input_port_number", 80},
    {"ID_string_output_port_number", 80},
};
// A column is at least as wide as its heading plus this.
constexpr int kHeadingPadding = 16;
constexpr int kSearchDialogWidth = 860;
constexpr int kSearchDialogHeight = 420;

} // namespace

CSearchDeviceDlg::CSearchDeviceDlg(QWidget* parent)
    : CPopupDialog(IDD, parent), m_list(new CListCtrlEx(this, IDC_LIST)), m_status(new QLabel(this)),
      m_searchButton(new QPushButton(this)), m_addButton(new QPushButton(this)),
      m_addAllButton(new QPushButton(this)), m_closeButton(new QPushButton(this)) {
    SetDlgCtrlID(m_status, IDC_STATUS);
    SetDlgCtrlID(m_searchButton, IDC_BTN_SEARCH);
    SetDlgCtrlID(m_addButton, IDC_BTN_ADD);
    SetDlgCtrlID(m_addAllButton, IDC_BTN_ADD_ALL);
    SetDlgCtrlID(m_closeButton, IDC_BTN_CLOSE);
    setFixedSize(kSearchDialogWidth, kSearchDialogHeight);
    m_list->setGeometry(12, 12, kSearchDialogWidth - 24, kSearchDialogHeight - 90);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_status->setGeometry(12, kSearchDialogHeight - 70, kSearchDialogWidth - 24, 20);
    const int buttonsTop = kSearchDialogHeight - 40;
    // Four buttons 100 wide with gaps of 8 end 12 pixels from the right edge: x starts at 860 - 12
    // - 400 - 24 = 424, and the last button spans 748 to 848.
    int x = kSearchDialogWidth - 12 - 4 * 100 - 3 * 8;
    for (QPushButton* button : {m_searchButton, m_addButton, m_addAllButton, m_closeButton}) {
        button->setGeometry(x, buttonsTop, 100, 26);
        x += 108;
    }
    QObject::connect(m_searchButton, &QPushButton::clicked, this, [this] { OnSearch(); });
    QObject::connect(m_addButton, &QPushButton::clicked, this, [this] { OnAdd(); });
    QObject::connect(m_addAllButton, &QPushButton::clicked, this, [this] { OnAddAll(); });
    QObject::connect(m_closeButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    // A double click takes the whole selection, not just the row under the mouse.
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
}

CSearchDeviceDlg::~CSearchDeviceDlg() = default;

BOOL CSearchDeviceDlg::OnInitDialog() {
    InitDialogSteps();
    for (int i = 0; i < static_cast<int>(std::size(kSearchColumns)); ++i) {
        m_list->InsertColumn(i, QString(), kSearchColumns[i].width);
        ShowHeading(i);
    }
    m_addButton->setEnabled(false);
    m_addAllButton->setEnabled(false);
    return TRUE;
}

void CSearchDeviceDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_search_dev_dlg_caption"));
    SetDlgItemTextFromKey(this, IDC_BTN_SEARCH, QStringLiteral("ID_string_btn_search"));
    SetDlgItemTextFromKey(this, IDC_BTN_ADD_ALL, QStringLiteral("ID_string_btn_add_all"));
    SetDlgItemTextFromKey(this, IDC_BTN_ADD, QStringLiteral("ID_string_btn_add"));
    SetDlgItemTextFromKey(this, IDC_BTN_CLOSE, QStringLiteral("ID_string_btn_close"));
    // The headings exist once OnInitDialog has inserted the columns.
    for (int i = 0; i < m_list->GetColumnCount(); ++i)
        ShowHeading(i);
    // OnDeviceFound inserts a row before it stores the record, so the list can briefly be one row
    // ahead; the second bound keeps the index inside m_results.
    for (int row = 0; row < m_list->GetItemCount() && row < static_cast<int>(m_results.size()); ++row)
        ShowRowTexts(row, m_results[static_cast<size_t>(row)]->info);
}

// Widths only grow: a heading of 60 pixels turns the 50-pixel number column into 76, while one of
// 30 needs 46 and leaves it at 50.
void CSearchDeviceDlg::ShowHeading(int column) {
    const QString heading = AppText(kSearchColumns[column].key);
    m_list->headerItem()->setText(column, heading);
    m_list->SetColumnWidth(
        column, std::max(m_list->GetColumnWidth(column), m_list->GetStringWidth(heading) + kHeadingPadding));
}

// Fills the cells after the running number, hence column + 1 below; the row must already exist.
// Any address kind but IPv4 shows the translated dynamic-address text instead of info.address.
void CSearchDeviceDlg::ShowRowTexts(int row, const DeviceInfoRecord& info) {
    const QString columns[] = {info.model,
                               GetDeviceTypeName(info.deviceType),
                               info.name,
                               info.description,
                               info.addressKind == kAddressIPv4 ? info.address
                                                                : AppText("ID_string_dynamic_addr"),
                               QString::number(info.messagePort),
                               QString::number(info.streamPort),
                               QString::number(info.alarmInputCount),
                               QString::number(info.alarmOutputCount)};
    for (int column = 0; column < static_cast<int>(std::size(columns)); ++column)
        m_list->SetItemText(row, column + 1, columns[column]);
}

// Returns FALSE for ids not handled here, IDC_BTN_CLOSE among them; that button reaches OnCancel
// through its clicked connection.
BOOL CSearchDeviceDlg::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
    case IDC_BTN_SEARCH:
        OnSearch();
        return TRUE;
    case IDC_BTN_ADD:
        OnAdd();
        return TRUE;
    case IDC_BTN_ADD_ALL:
        OnAddAll();
        return TRUE;
    default:
        return FALSE;
    }
}

void CSearchDeviceDlg::OnCancel() {
    EndDialog(IDCANCEL);
}

void CSearchDeviceDlg::OnSearch() {
    m_searchButton->setEnabled(false);
    m_addButton->setEnabled(false);
    m_addAllButton->setEnabled(false);
    m_results.clear();
    m_list->DeleteAllItems();
    // Search occupies the UI thread, so list and prompt are repainted at once instead of waiting
    // for the event loop. The list's repaint has to precede switching its updates off.
    m_list->repaint();
    m_status->setText(AppText("ID_string_prompt_searching"));
    m_status->repaint();

    // The rows come in one batch: one repaint when the search is over.
    m_list->setUpdatesEnabled(false);
    const int count = Search();
    m_list->setUpdatesEnabled(true);
    // A negative count is a failure and shows the last error; zero is an ordinary result, but
    // leaves both add buttons disabled when the list has no rows.
    if (count < 0) {
        m_status->setText(GetLastErrorText());
    } else {
        const CFormatArg args[] = {CFormatArg(count)};
        m_status->setText(FormatSlotText(AppText("ID_string_prompt_search_result"), args));
    }
    m_searchButton->setEnabled(true);
    const bool rows = m_list->GetItemCount() > 0;
    m_addButton->setEnabled(rows);
    m_addAllButton->setEnabled(rows);
}

// The index must equal m_results.size() on entry, or row and record no longer match; index 0 shows
// as number 1. Each record is copied to its own heap object, so its address survives growth of
// m_results and pointers in m_chosen stay good.
void CSearchDeviceDlg::OnDeviceFound(int index, DeviceRecord& record) {
    m_list->InsertItem(index, QString::number(index + 1));
    ShowRowTexts(index, record.info);
    m_results.push_back(std::make_unique<DeviceRecord>(record));
}

// Collects in row order, whatever order the rows were clicked in. With nothing selected a message
// appears, the dialog stays open and m_chosen is unchanged.
void CSearchDeviceDlg::OnAdd() {
    std::vector<const DeviceRecord*> selected;
    for (int row = 0; row < m_list->GetItemCount() && row < static_cast<int>(m_results.size()); ++row) {
        if (m_list->topLevelItem(row)->isSelected())
            selected.push_back(m_results[row].get());
    }
    if (selected.empty()) {
        AfxMessageBox(AppText("ID_String_prompt_no_dev_Selected"), MB_OK);
        return;
    }
    m_chosen.insert(m_chosen.end(), selected.begin(), selected.end());
    EndDialog(IDOK);
}

void CSearchDeviceDlg::OnAddAll() {
    for (const auto& record : m_results)
        m_chosen.push_back(record.get());
    EndDialog(IDOK);
}
