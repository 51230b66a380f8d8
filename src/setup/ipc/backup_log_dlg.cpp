#include "setup/ipc/backup_log_dlg.h"

#include "app/message_box.h"
#include "media/streams/stream_time.h"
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

namespace {

// Texts of the type codes; a code above 6 has none.
constexpr const char* kBackupLogTypeKeys[] = {
    "ID_string_log_alarm",      "ID_string_log_system", "ID_string_log_travel", "ID_string_log_violation",
    "ID_string_log_media_play", "ID_string_log_gps",    "ID_string_all_type",
};
// The filter's choices, in this order; the last one is selected at first.
constexpr int kBackupLogFilterTypes[] = {kLogBackupTypeAlarm, kLogBackupTypeSystem, kLogBackupTypeAll};

// Template rectangles of the tab page (560 x 298).
const CRect kBackupPageRect(0, 0, 560, 298);
const CRect kBackupPathLabelRect(8, 8, 96, 30);
const CRect kBackupPathEditRect(98, 8, 440, 30);
const CRect kBackupOpenButtonRect(448, 8, 552, 30);
const CRect kBackupTypeLabelRect(8, 36, 96, 58);
const CRect kBackupTypeComboRect(98, 36, 200, 58);
const CRect kBackupStartLabelRect(208, 36, 280, 58);
const CRect kBackupStartTimeRect(282, 36, 440, 58);
const CRect kBackupEndLabelRect(208, 64, 280, 86);
const CRect kBackupEndTimeRect(282, 64, 440, 86);
const CRect kBackupQueryButtonRect(448, 36, 552, 58);
const CRect kBackupListRect(8, 92, 552, 262);
const CRect kBackupTotalRect(8, 268, 200, 290);
const CRect kBackupPageTextRect(208, 268, 320, 290);
const CRect kBackupPrevButtonRect(340, 268, 444, 290);
const CRect kBackupNextButtonRect(448, 268, 552, 290);

QString BackupLogTypeText(uint8_t code) {
    return code < std::size(kBackupLogTypeKeys) ? AppText(kBackupLogTypeKeys[code]) : QString();
}

constexpr const char* kLogColumnKeys[] = {"ID_string_no", "ID_string_log_time", "ID_string_log_description",
                                          "ID_string_log_type"};

} // namespace

void PresetLogDay(CDateTimeCtrl* picker, int hour, int minute, int second) {
    SYSTEMTIME today;
    MicrosecondsToSystemTime(CurrentStreamTime(), &today);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    picker->SetTime(COleDateTime(today.wYear, today.wMonth, today.wDay, hour, minute, second));
}

void PlaceLogTabControls(CBaseDialog* page, std::span<const std::tuple<QWidget*, int, CRect>> placed) {
    for (const auto& [control, id, rect] : placed) {
        SetDlgCtrlID(control, id);
        control->setGeometry(rect.ToQRect());
        if (auto* button = qobject_cast<QPushButton*>(control))
            QObject::connect(button, &QPushButton::clicked, page,
                             [page, id = id] { page->OnCommand(MAKEWPARAM(id, BN_CLICKED), 0); });
    }
}

void BindLogTabLayout(CWndBinder& binder, QWidget* page, CRect* pageRect,
                      std::initializer_list<QWidget*> bottomRow, QWidget* list) {
    binder.Attach(page);
    for (QObject* object : page->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow())
            continue;
        CWndBinder::EdgeBinding* edges = binder.AddWindow(child);
        if (edges == nullptr)
            continue;
        const bool inBottomRow = std::find(bottomRow.begin(), bottomRow.end(), child) != bottomRow.end();
        edges[0].mode = CWndBinder::PROPORTIONAL;
        edges[2].mode = CWndBinder::PROPORTIONAL;
        // The bottom row keeps its height and its distance to the page's bottom; the list grows to it.
        edges[1].mode = inBottomRow ? CWndBinder::KEEP_SIZE : CWndBinder::PROPORTIONAL;
        if (inBottomRow || child == list) {
            edges[3].mode = CWndBinder::TIED_EARLY;
            edges[3].anchor = &pageRect->bottom;
            edges[3].offset = child->geometry().bottom() + 1 - pageRect->bottom;
        }
    }
}

void InsertLogColumns(CListCtrlEx& list, CListColumnSizer& sizer) {
    list.setRootIsDecorated(false);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {60, 130, 220, 130};
    for (int i = 0; i < 4; ++i)
        list.InsertColumn(i, AppText(kLogColumnKeys[i]), widths[i]);
    sizer.CaptureColumns();
    sizer.SetStretch(2);
}

void RetextLogColumns(CListCtrlEx& list) {
    for (int i = 0; i < 4; ++i)
        list.headerItem()->setText(i, AppText(kLogColumnKeys[i]));
}

QString DeviceWallClockText(uint32_t seconds) {
    SYSTEMTIME fields;
    MicrosecondsToSystemTime(uint64_t(seconds) * kMicrosPerSecond, &fields);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", fields.wYear, fields.wMonth, fields.wDay,
                             fields.wHour, fields.wMinute, fields.wSecond);
}

uint32_t WallClockSeconds(const COleDateTime& time) {
    return uint32_t(OleDateTimeToMicroseconds(time) / kMicrosPerSecond);
}

CBackupLogDlg::CBackupLogDlg(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_pathLabel(new QLabel(this)),
      m_pathEdit(new QLineEdit(this)), m_openButton(new QPushButton(this)), m_typeLabel(new QLabel(this)),
      m_typeCombo(new CSpComboBox(this, IDC_COMBO_LOG_TYPE)), m_startLabel(new QLabel(this)),
      m_startTime(new CDateTimeCtrl(this, IDC_START_TIME)), m_endLabel(new QLabel(this)),
      m_endTime(new CDateTimeCtrl(this, IDC_END_TIME)), m_queryButton(new QPushButton(this)),
      m_list(new CListCtrlEx(this, IDC_LIST_LOG)), m_totalText(new QLabel(this)),
      m_pageText(new QLabel(this)), m_prevButton(new QPushButton(this)), m_nextButton(new QPushButton(this)) {
    m_columnSizer.m_list = m_list;
    resize(kBackupPageRect.Width(), kBackupPageRect.Height());
    const std::tuple<QWidget*, int, CRect> placed[] = {
        {m_pathLabel, IDC_STATIC_FILE_PATH, kBackupPathLabelRect},
        {m_pathEdit, IDC_EDIT_FILE_PATH, kBackupPathEditRect},
        {m_openButton, IDC_BTN_OPEN_FILE, kBackupOpenButtonRect},
        {m_typeLabel, IDC_STATIC_LOG_TYPE, kBackupTypeLabelRect},
        {m_typeCombo, IDC_COMBO_LOG_TYPE, kBackupTypeComboRect},
        {m_startLabel, IDC_STATIC_START_TIME, kBackupStartLabelRect},
        {m_startTime, IDC_START_TIME, kBackupStartTimeRect},
        {m_endLabel, IDC_STATIC_END_TIME, kBackupEndLabelRect},
        {m_endTime, IDC_END_TIME, kBackupEndTimeRect},
        {m_queryButton, IDC_BTN_QUERY, kBackupQueryButtonRect},
        {m_list, IDC_LIST_LOG, kBackupListRect},
        {m_totalText, IDC_STATIC_TOTAL, kBackupTotalRect},
        {m_pageText, IDC_STATIC_PAGE, kBackupPageTextRect},
        {m_prevButton, IDC_BTN_PREV_PAGE, kBackupPrevButtonRect},
        {m_nextButton, IDC_BTN_NEXT_PAGE, kBackupNextButtonRect},
    };
    PlaceLogTabControls(this, placed);
    m_pathEdit->setReadOnly(true);
}

CBackupLogDlg::~CBackupLogDlg() = default;

BOOL CBackupLogDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_fileLoaded = FALSE;
    m_pageCount = 0;
    m_currentPage = 0;
    m_pageRect = CRect(rect());
    BindLogTabLayout(m_binder, this, &m_pageRect, {m_totalText, m_pageText, m_prevButton, m_nextButton},
                     m_list);
    InsertLogColumns(*m_list, m_columnSizer);
    PresetLogDay(m_startTime, 0, 0, 0);
    PresetLogDay(m_endTime, 23, 59, 59);
    FillTypeCombo();
    EnableLogFilter();
    return TRUE;
}

void CBackupLogDlg::FillTypeCombo() {
    const int selected = m_typeCombo->count() > 0 ? m_typeCombo->currentIndex() : -1;
    m_typeCombo->clear();
    for (const int code : kBackupLogFilterTypes)
        m_typeCombo->addItem(BackupLogTypeText(uint8_t(code)), code);
    m_typeCombo->setCurrentIndex(selected >= 0 ? selected : m_typeCombo->count() - 1);
}

void CBackupLogDlg::ApplyTexts() {
    const std::pair<QWidget*, const char*> texts[] = {
        {m_pathLabel, "ID_string_log_file_path"}, {m_openButton, "ID_string_open_file"},
        {m_typeLabel, "ID_string_log_type"},      {m_startLabel, "ID_string_start_time"},
        {m_endLabel, "ID_string_end_time"},       {m_queryButton, "ID_string_query"},
        {m_prevButton, "ID_string_prev_page"},    {m_nextButton, "ID_string_next_page"},
    };
    for (const auto& [control, key] : texts)
        SetWindowText(control, AppText(key));
    if (m_initialised) {
        FillTypeCombo();
        RetextLogColumns(*m_list);
    }
}

void CBackupLogDlg::RecalcLayout() {
    m_pageRect = CRect(rect());
    m_binder.RecalcLayout();
    m_columnSizer.ResizeColumns();
}

BOOL CBackupLogDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_OPEN_FILE:
        OnOpenFile();
        return TRUE;
    case IDC_BTN_QUERY:
        OnQuery();
        return TRUE;
    case IDC_BTN_PREV_PAGE:
        OnPrevPage();
        return TRUE;
    case IDC_BTN_NEXT_PAGE:
        OnNextPage();
        return TRUE;
    default:
        return CBaseDialog::OnCommand(wParam, lParam);
    }
}

void CBackupLogDlg::OnOpenFile() {
    // Backups carry the extension xml, but their content is the binary record format.
    const QString filter = QStringLiteral("XML Files (*.xml)|*.xml||");
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(CFileDialogEx::NameFilters(filter));
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenFile(dialog.selectedFiles().first());
}

void CBackupLogDlg::OpenFile(const QString& path) {
    m_filePath = path;
    m_pathEdit->setText(path);
    m_fileLoaded = QueryLogFile(true) ? TRUE : FALSE;
    EnableLogFilter();
}

void CBackupLogDlg::OnQuery() {
    QueryLogFile(false);
    EnableLogFilter();
}

bool CBackupLogDlg::QueryLogFile(bool allRecords) {
    m_list->DeleteAllItems();
    m_offsets.clear();
    m_offsets.shrink_to_fit();
    m_totalText->clear();
    m_pageText->clear();
    m_currentPage = 0;
    m_pageCount = 0;

    LogBackupQuery query;
    query.allRecords = allRecords;
    query.type =
        m_typeCombo->currentData().isValid() ? m_typeCombo->currentData().toInt() : kLogBackupTypeAll;
    query.start = WallClockSeconds(m_startTime->GetTime());
    query.end = WallClockSeconds(m_endTime->GetTime());

    std::vector<int64_t> offsets;
    LogBackupStatus status;
    {
        CReadProgress progress(this, AppText("ID_string_reading_log"));
        status = ScanLogBackupFile(
            m_filePath.toUtf8().constData(), query, &offsets,
            [&progress](int64_t done, int64_t total) { return progress.Step(done, total); });
    }
    if (status == LogBackupStatus::kOpenFailed) {
        MessageBoxFormat(0, AppText("ID_string_open_file_failed"));
        return false;
    }
    if (status == LogBackupStatus::kCancelled)
        return false;
    if (status != LogBackupStatus::kOk) {
        MessageBoxFormat(0, AppText("ID_string_read_data_failed"));
        return false;
    }
    m_offsets = std::move(offsets);
    const int64_t n = int64_t(m_offsets.size());
    m_pageCount = int((n + kPageSize - 1) / kPageSize);
    const CFormatArg total[] = {CFormatArg(n)};
    m_totalText->setText(FormatSlotText(AppText("ID_string_total_log_item"), total));
    if (n > 0) {
        ShowLogPage(0);
    } else {
        const int row = m_list->InsertItem(0, QString());
        m_list->SetItemText(row, 2, AppText("ID_string_no_log_record"));
    }
    return true;
}

bool CBackupLogDlg::ShowLogPage(int page) {
    m_list->DeleteAllItems();
    if (page < 0 || page >= m_pageCount)
        return false;
    const int64_t n = int64_t(m_offsets.size());
    const int64_t first = int64_t(page) * kPageSize;
    const int64_t rows = page + 1 < m_pageCount ? kPageSize : n - first;
    std::vector<LogBackupRecord> records;
    const LogBackupStatus status = ReadLogBackupRecords(
        m_filePath.toUtf8().constData(),
        std::span<const int64_t>(m_offsets).subspan(size_t(first), size_t(rows)), &records);
    if (status == LogBackupStatus::kOpenFailed) {
        MessageBoxFormat(0, AppText("ID_string_open_file_failed"));
        return false;
    }
    for (size_t r = 0; r < records.size(); ++r) {
        const LogBackupRecord& record = records[r];
        const int row = m_list->InsertItem(int(r), QString::number(first + int64_t(r) + 1));
        m_list->SetItemText(row, 1, DeviceWallClockText(record.time));
        m_list->SetItemText(row, 2, CodePageToUnicode(g_codePage, record.description));
        m_list->SetItemText(row, 3, BackupLogTypeText(record.type));
    }
    if (status != LogBackupStatus::kOk) {
        MessageBoxFormat(0, AppText("ID_string_read_data_failed"));
        return false;
    }
    m_pageText->setText(QStringLiteral("%1/%2").arg(page + 1).arg(m_pageCount));
    m_prevButton->setEnabled(page > 0);
    m_nextButton->setEnabled(page + 1 < m_pageCount);
    return true;
}

void CBackupLogDlg::OnPrevPage() {
    if (ShowLogPage(m_currentPage - 1))
        --m_currentPage;
}

void CBackupLogDlg::OnNextPage() {
    if (ShowLogPage(m_currentPage + 1))
        ++m_currentPage;
}

void CBackupLogDlg::EnableLogFilter() {
    const bool loaded = m_fileLoaded != FALSE;
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_typeLabel, m_typeCombo, m_startLabel, m_startTime, m_endLabel, m_endTime, m_queryButton})
        control->setEnabled(loaded);
    ShowPageButtons();
}

void CBackupLogDlg::ShowPageButtons() {
    m_prevButton->setEnabled(m_currentPage > 0);
    m_nextButton->setEnabled(m_currentPage + 1 < m_pageCount);
}
