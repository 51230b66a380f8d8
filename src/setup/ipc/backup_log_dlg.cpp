/*
 * Shows the records of a log backup file in the shared log tab. Opening a file scans it once
 * without the filter, and the query button scans it again with the chosen type and time span. A
 * successful scan leaves the query, the number of matches and the start of each page in members.
 * ShowLogPage uses these to read a single page from the file, so records are not held between
 * pages. The filter row is usable only after a file has been read.
 */
#include "setup/ipc/backup_log_dlg.h"

#include "app/message_box.h"
#include "setup/ipc/log_backup_file.h"
#include "setup/ipc/read_progress.h"
#include "ui/appearance_manager.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"

#include "platform/win/codepage.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Texts of the type codes; a code above 6 has none.
constexpr const char* kBackupLogTypeKeys[] = {
    "ID_string_log_alarm",      "ID_string_log_system", "ID_string_log_travel", "ID_string_log_violation",
    "ID_string_log_media_play", "ID_string_log_gps",    "ID_string_all_type",
};
// The filter's choices, in this order; the last one is selected at first.
constexpr CLogTabDlg::TypeChoice kBackupLogFilterTypes[] = {
    {kLogBackupTypeAlarm, kBackupLogTypeKeys[kLogBackupTypeAlarm]},
    {kLogBackupTypeSystem, kBackupLogTypeKeys[kLogBackupTypeSystem]},
    {kLogBackupTypeAll, kBackupLogTypeKeys[kLogBackupTypeAll]},
};
// The file row above the filter rows (template rectangles of the 560 x 298 tab).
constexpr int kBackupFilterTop = 28;
const CRect kBackupPathLabelRect(8, 8, 96, 30);
const CRect kBackupPathEditRect(98, 8, 440, 30);
const CRect kBackupOpenButtonRect(448, 8, 552, 30);

// The code comes from the file, so it is checked against the table; an unknown one gives an empty
// cell.
QString BackupLogTypeText(uint8_t code) {
    return code < std::size(kBackupLogTypeKeys) ? AppText(kBackupLogTypeKeys[code]) : QString();
}

} // namespace

CBackupLogDlg::CBackupLogDlg(QWidget* parent)
    : CLogTabDlg(IDD, kBackupFilterTop, kBackupLogFilterTypes, parent), m_pathLabel(new QLabel(this)),
      m_pathEdit(new QLineEdit(this)), m_openButton(new QPushButton(this)) {
    PlaceControl(m_pathLabel, IDC_STATIC_FILE_PATH, kBackupPathLabelRect);
    PlaceControl(m_pathEdit, IDC_EDIT_FILE_PATH, kBackupPathEditRect);
    PlaceControl(m_openButton, IDC_BTN_OPEN_FILE, kBackupOpenButtonRect);
    // The file row comes first when tabbing, as it stands first on the tab.
    QWidget::setTabOrder(m_openButton, m_typeCombo);
    m_pathEdit->setReadOnly(true);
}

CBackupLogDlg::~CBackupLogDlg() = default;

// The state is reset before EnableLogFilter, which reads it: with no file loaded, the filter row
// starts out disabled.
BOOL CBackupLogDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_fileLoaded = FALSE;
    m_pageCount = 0;
    m_currentPage = 0;
    InitLogTab();
    EnableLogFilter();
    return TRUE;
}

void CBackupLogDlg::ApplyTexts() {
    SetWindowText(m_pathLabel, AppText("ID_string_log_file_path"));
    SetWindowText(m_openButton, AppText("ID_string_open_file"));
    CLogTabDlg::ApplyTexts();
}

BOOL CBackupLogDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BTN_OPEN_FILE) {
        OnOpenFile();
        return TRUE;
    }
    return CLogTabDlg::OnCommand(wParam, lParam);
}

void CBackupLogDlg::OnOpenFile() {
    // Backups carry the extension xml, but their content is the binary record format.
    const QString filter = QStringLiteral("XML Files (*.xml)|*.xml||");
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(CFileDialogEx::NameFilters(filter));
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    // Cancelling leaves the file opened earlier, and its list, as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenFile(dialog.selectedFiles().first());
}

// The new path is kept even if reading fails. The tab then counts as having no file, and the
// filter row stays disabled until one is read.
void CBackupLogDlg::OpenFile(const QString& path) {
    m_filePath = path;
    m_pathEdit->setText(path);
    m_fileLoaded = QueryLogFile(true) ? TRUE : FALSE;
    EnableLogFilter();
}

// The outcome does not touch m_fileLoaded, so after a failed or cancelled query the filter remains
// usable for another try.
void CBackupLogDlg::OnQuery() {
    QueryLogFile(false);
    EnableLogFilter();
}

// Empties the list and the page data before scanning, so a failed or cancelled scan leaves an
// empty tab and not the rows of the previous query.
bool CBackupLogDlg::QueryLogFile(bool allRecords) {
    m_list->DeleteAllItems();
    m_pages = {};
    m_totalText->clear();
    m_pageText->clear();
    m_currentPage = 0;
    m_pageCount = 0;

    LogBackupQuery query;
    query.allRecords = allRecords;
    // Without data on the selected entry the query falls back to all types.
    query.type =
        m_typeCombo->currentData().isValid() ? m_typeCombo->currentData().toInt() : kLogBackupTypeAll;
    query.start = WallClockSeconds(m_startTime->GetTime());
    query.end = WallClockSeconds(m_endTime->GetTime());

    LogBackupPages pages;
    LogBackupStatus status;
    {
        // The block ends the progress display before any of the message boxes below can open.
        CReadProgress progress(this, AppText("ID_string_reading_log"));
        status = ScanLogBackupFile(
            m_filePath.toUtf8().constData(), query, kPageSize, &pages,
            [&progress](int64_t done, int64_t total) { return progress.Step(done, total); });
    }
    if (status == LogBackupStatus::kOpenFailed) {
        MessageBoxFormat(0, AppText("ID_string_open_file_failed"));
        return false;
    }
    // The user's own cancel needs no message.
    if (status == LogBackupStatus::kCancelled)
        return false;
    if (status != LogBackupStatus::kOk) {
        MessageBoxFormat(0, AppText("ID_string_read_data_failed"));
        return false;
    }
    // Query and page starts are stored together and only after a complete scan. Paging reads with
    // this stored query, so filter controls changed since then have no effect until the next
    // query.
    m_query = query;
    m_pages = std::move(pages);
    const int64_t n = m_pages.matches;
    // Rounds up: 250 matches give (250 + 99) / 100 = 3 pages, and 0 matches give 0.
    m_pageCount = int((n + kPageSize - 1) / kPageSize);
    const CFormatArg total[] = {CFormatArg(n)};
    m_totalText->setText(FormatSlotText(AppText("ID_string_total_log_item"), total));
    if (n > 0) {
        ShowLogPage(0);
    } else {
        // The notice stands in the description column of an otherwise empty row; the page count
        // stays 0.
        const int row = m_list->InsertItem(0, QString());
        m_list->SetItemText(row, 2, AppText("ID_string_no_log_record"));
    }
    return true;
}

// Returns true only when the whole page was read. A page outside the range leaves the list empty.
bool CBackupLogDlg::ShowLogPage(int page) {
    m_list->DeleteAllItems();
    if (page < 0 || page >= m_pageCount)
        return false;
    const int64_t first = int64_t(page) * kPageSize;
    // The last page takes what remains: with 250 matches, page 2 starts at 200 and has 50 rows.
    const int64_t rows = page + 1 < m_pageCount ? kPageSize : m_pages.matches - first;
    std::vector<LogBackupRecord> records;
    const LogBackupStatus status = ReadLogBackupPage(m_filePath.toUtf8().constData(), m_query,
                                                     m_pages.starts[size_t(page)], rows, &records);
    if (status == LogBackupStatus::kOpenFailed) {
        MessageBoxFormat(0, AppText("ID_string_open_file_failed"));
        return false;
    }
    // Rows read before an error are still shown; the message for it follows after the loop.
    for (size_t r = 0; r < records.size(); ++r) {
        const LogBackupRecord& record = records[r];
        // Numbers run on across pages, so the first row of page 2 is 201.
        const int row = m_list->InsertItem(int(r), QString::number(first + int64_t(r) + 1));
        m_list->SetItemText(row, 1, DeviceWallClockText(record.time));
        m_list->SetItemText(row, 2, CodePageToUnicode(g_codePage, record.description));
        m_list->SetItemText(row, 3, BackupLogTypeText(record.type));
    }
    if (status != LogBackupStatus::kOk) {
        MessageBoxFormat(0, AppText("ID_string_read_data_failed"));
        return false;
    }
    ShowPageState(page);
    return true;
}

// Also refreshes the page display, which a failed query would otherwise leave showing the old
// state.
void CBackupLogDlg::EnableLogFilter() {
    const bool loaded = m_fileLoaded != FALSE;
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_typeLabel, m_typeCombo, m_startLabel, m_startTime, m_endLabel, m_endTime, m_queryButton})
        control->setEnabled(loaded);
    ShowPageState(m_currentPage);
}
