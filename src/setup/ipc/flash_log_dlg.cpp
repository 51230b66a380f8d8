#include "setup/ipc/flash_log_dlg.h"

#include "app/message_box.h"
#include "params/param_config_page.h"
#include "platform/corvia/corvia.h"
#include "platform/corvia/wire.h"
#include "platform/win/codepage.h"
#include "setup/ipc/backup_log_dlg.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cstring>

namespace {

// Type codes of the tab's selector, in this order; the second is selected at first.
constexpr std::pair<int, const char*> kFlashLogTypes[] = {{2, "ID_string_log_system"},
                                                          {1, "ID_string_all_type"}};

// Template rectangles of the tab page (560 x 298).
const CRect kFlashPageRect(0, 0, 560, 298);
const CRect kFlashTypeLabelRect(8, 8, 96, 30);
const CRect kFlashTypeComboRect(98, 8, 200, 30);
const CRect kFlashStartLabelRect(208, 8, 280, 30);
const CRect kFlashStartTimeRect(282, 8, 440, 30);
const CRect kFlashEndLabelRect(208, 36, 280, 58);
const CRect kFlashEndTimeRect(282, 36, 440, 58);
const CRect kFlashQueryButtonRect(448, 8, 552, 30);
const CRect kFlashListRect(8, 64, 552, 262);
const CRect kFlashTotalRect(8, 268, 200, 290);
const CRect kFlashPageTextRect(208, 268, 320, 290);
const CRect kFlashPrevButtonRect(340, 268, 444, 290);
const CRect kFlashNextButtonRect(448, 268, 552, 290);

} // namespace

CFlashLogDlg::CFlashLogDlg(CParamConfigPage* owner, QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_owner(owner), m_typeLabel(new QLabel(this)),
      m_typeCombo(new CSpComboBox(this, IDC_COMBO_LOG_TYPE)), m_startLabel(new QLabel(this)),
      m_startTime(new CDateTimeCtrl(this, IDC_START_TIME)), m_endLabel(new QLabel(this)),
      m_endTime(new CDateTimeCtrl(this, IDC_END_TIME)), m_queryButton(new QPushButton(this)),
      m_list(new CListCtrlEx(this, IDC_LIST_LOG)), m_totalText(new QLabel(this)),
      m_pageText(new QLabel(this)), m_prevButton(new QPushButton(this)), m_nextButton(new QPushButton(this)) {
    m_columnSizer.m_list = m_list;
    resize(kFlashPageRect.Width(), kFlashPageRect.Height());
    const std::tuple<QWidget*, int, CRect> placed[] = {
        {m_typeLabel, IDC_STATIC_LOG_TYPE, kFlashTypeLabelRect},
        {m_typeCombo, IDC_COMBO_LOG_TYPE, kFlashTypeComboRect},
        {m_startLabel, IDC_STATIC_START_TIME, kFlashStartLabelRect},
        {m_startTime, IDC_START_TIME, kFlashStartTimeRect},
        {m_endLabel, IDC_STATIC_END_TIME, kFlashEndLabelRect},
        {m_endTime, IDC_END_TIME, kFlashEndTimeRect},
        {m_queryButton, IDC_BTN_QUERY, kFlashQueryButtonRect},
        {m_list, IDC_LIST_LOG, kFlashListRect},
        {m_totalText, IDC_STATIC_TOTAL, kFlashTotalRect},
        {m_pageText, IDC_STATIC_PAGE, kFlashPageTextRect},
        {m_prevButton, IDC_BTN_PREV_PAGE, kFlashPrevButtonRect},
        {m_nextButton, IDC_BTN_NEXT_PAGE, kFlashNextButtonRect},
    };
    PlaceLogTabControls(this, placed);
}

CFlashLogDlg::~CFlashLogDlg() = default;

BOOL CFlashLogDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_pageRect = CRect(rect());
    BindLogTabLayout(m_binder, this, &m_pageRect, {m_totalText, m_pageText, m_prevButton, m_nextButton},
                     m_list);
    InsertLogColumns(*m_list, m_columnSizer);
    PresetLogDay(m_startTime, 0, 0, 0);
    PresetLogDay(m_endTime, 23, 59, 59);
    for (const auto& [code, key] : kFlashLogTypes)
        m_typeCombo->addItem(AppText(key), code);
    m_typeCombo->setCurrentIndex(1);
    Clear();
    return TRUE;
}

void CFlashLogDlg::ApplyTexts() {
    const std::pair<QWidget*, const char*> texts[] = {
        {m_typeLabel, "ID_string_log_type"},   {m_startLabel, "ID_string_start_time"},
        {m_endLabel, "ID_string_end_time"},    {m_queryButton, "ID_string_query"},
        {m_prevButton, "ID_string_prev_page"}, {m_nextButton, "ID_string_next_page"},
    };
    for (const auto& [control, key] : texts)
        SetWindowText(control, AppText(key));
    if (m_initialised) {
        for (int i = 0; i < m_typeCombo->count(); ++i)
            m_typeCombo->setItemText(i, AppText(kFlashLogTypes[i].second));
        RetextLogColumns(*m_list);
    }
}

void CFlashLogDlg::RecalcLayout() {
    m_pageRect = CRect(rect());
    m_binder.RecalcLayout();
    m_columnSizer.ResizeColumns();
}

BOOL CFlashLogDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_QUERY:
        Query();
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

int CFlashLogDlg::Session() const {
    return DeviceSessionHandle(m_owner != nullptr ? m_owner->GetDevice() : nullptr);
}

void CFlashLogDlg::ShowQueryFailed(const char* call, int code) {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s return code %d."), AppText("ID_string_query_log_failed"),
                     call, code);
}

void CFlashLogDlg::Clear() {
    m_list->DeleteAllItems();
    m_records.clear();
    m_total = 0;
    m_pageCount = 0;
    m_currentPage = 0;
    ShowPageState();
    m_totalText->clear();
}

void CFlashLogDlg::ShowPageState() {
    m_pageText->setText(m_pageCount > 0 ? QStringLiteral("%1/%2").arg(m_currentPage + 1).arg(m_pageCount)
                                        : QString());
    m_prevButton->setEnabled(m_currentPage > 0);
    m_nextButton->setEnabled(m_currentPage + 1 < m_pageCount);
}

void CFlashLogDlg::Query() {
    const COleDateTime start = m_startTime->GetTime();
    const COleDateTime end = m_endTime->GetTime();
    if (end < start) {
        MessageBoxFormat(0, AppText("ID_string_sttime_past_edtime"));
        return;
    }
    Clear();
    const int session = Session();
    if (session == 0) {
        ShowQueryFailed("", -1);
        return;
    }
    // {i32 first, u8 count, u8 0, i16 type -1, u32 start, u32 end}, little-endian.
    std::memset(m_query, 0, sizeof m_query);
    m_query[4] = uint8_t(kPageSize);
    m_query[6] = 0xFF;
    m_query[7] = 0xFF;
    corvia::StoreU32(m_query + 8, WallClockSeconds(start));
    corvia::StoreU32(m_query + 12, WallClockSeconds(end));
    const int counted = CORVIA_SearchFlashLogInfoEx(session, m_query, nullptr, nullptr, 1);
    if (counted < 0) {
        ShowQueryFailed("SDK_SearchFlashLogInfoEx()", counted);
        return;
    }
    m_total = counted;
    const CFormatArg total[] = {CFormatArg(int64_t(m_total))};
    m_totalText->setText(FormatSlotText(AppText("ID_string_total_log_item"), total));
    m_pageCount = (m_total + kPageSize - 1) / kPageSize;
    LoadPage(0);
    ShowPageState();
}

void CFlashLogDlg::OnRecords(int, const void* records, int count, int recordSize, void* user) {
    auto* self = static_cast<CFlashLogDlg*>(user);
    if (records == nullptr || count <= 0 || recordSize != CORVIA_LOG_RECORD_SIZE)
        return;
    const auto* bytes = static_cast<const uint8_t*>(records);
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = bytes + size_t(i) * CORVIA_LOG_RECORD_SIZE;
        const char* text = reinterpret_cast<const char*>(r + 16);
        self->m_records.push_back(
            {corvia::LoadU32(r), corvia::LoadU16(r + 10), std::string(text, strnlen(text, 32))});
    }
}

bool CFlashLogDlg::LoadPage(int page) {
    m_list->DeleteAllItems();
    m_list->repaint();
    m_records.clear();
    const int session = Session();
    if (session == 0) {
        ShowQueryFailed("", -1);
        return false;
    }
    corvia::StoreU32(m_query, uint32_t(page * kPageSize));
    m_query[4] = uint8_t(kPageSize);
    const int rc = CORVIA_SearchFlashLogInfoEx(session, m_query, &CFlashLogDlg::OnRecords, this, 0);
    if (rc < 0) {
        ShowQueryFailed("SDK_SearchFlashLogInfoEx()", rc);
        return false;
    }
    for (size_t i = 0; i < m_records.size(); ++i) {
        const Record& record = m_records[i];
        const int row = m_list->InsertItem(int(i), QString::number(page * kPageSize + 1 + int(i)));
        m_list->SetItemText(row, 1, DeviceWallClockText(record.time));
        m_list->SetItemText(row, 2, CodePageToUnicode(g_codePage, record.text));
        // The records carry no type the page reads: every row is a system entry.
        m_list->SetItemText(row, 3, AppText("ID_string_log_system"));
    }
    return true;
}

void CFlashLogDlg::OnPrevPage() {
    if (LoadPage(m_currentPage - 1)) {
        --m_currentPage;
        ShowPageState();
    }
}

void CFlashLogDlg::OnNextPage() {
    if (LoadPage(m_currentPage + 1)) {
        ++m_currentPage;
        ShowPageState();
    }
}
