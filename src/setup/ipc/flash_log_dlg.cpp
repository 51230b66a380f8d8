/*
 * Lists the log a camera keeps in its flash, asking the camera for each page anew. Query checks
 * the time span, builds a 16-byte request and sends it once to get the number of records. LoadPage
 * then sends the same request with another start position, and OnRecords collects the answer in
 * m_records, from which the rows are filled. Query must therefore have built the request before a
 * page is loaded.
 */
#include "setup/ipc/flash_log_dlg.h"

#include "app/message_box.h"
#include "params/param_config_page.h"
#include "platform/corvia/corvia.h"
#include "platform/corvia/wire.h"
#include "platform/win/codepage.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>

#include <cstring>

namespace {

// Type codes of the tab's selector, in this order; the last one is selected at first.
constexpr CLogTabDlg::TypeChoice kFlashLogTypes[] = {{2, "ID_string_log_system"}, {1, "ID_string_all_type"}};

} // namespace

CFlashLogDlg::CFlashLogDlg(CParamConfigPage* owner, QWidget* parent)
    : CLogTabDlg(IDD, 0, kFlashLogTypes, parent), m_owner(owner) {}

CFlashLogDlg::~CFlashLogDlg() = default;

BOOL CFlashLogDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    InitLogTab();
    Clear();
    return TRUE;
}

// The callers take 0 as no session and send nothing.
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
    ShowPageState(0);
    m_totalText->clear();
}

// A span that ends before it starts is refused before Clear, so the previous result stays on
// screen.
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
    // Passes no callback: this call is made for its return value, the number of records, or a
    // negative error code.
    const int counted = CORVIA_SearchFlashLogInfoEx(session, m_query, nullptr, nullptr, 1);
    if (counted < 0) {
        ShowQueryFailed("SDK_SearchFlashLogInfoEx()", counted);
        return;
    }
    m_total = counted;
    const CFormatArg total[] = {CFormatArg(int64_t(m_total))};
    m_totalText->setText(FormatSlotText(AppText("ID_string_total_log_item"), total));
    // Rounds up: 120 records give (120 + 49) / 50 = 3 pages.
    m_pageCount = (m_total + kPageSize - 1) / kPageSize;
    LoadPage(0);
    ShowPageState(0);
}

// Appends, so an answer delivered in several calls adds up to one page. A batch with another
// record size is dropped, as the offsets below would not fit it.
void CFlashLogDlg::OnRecords(int, const void* records, int count, int recordSize, void* user) {
    auto* self = static_cast<CFlashLogDlg*>(user);
    if (records == nullptr || count <= 0 || recordSize != CORVIA_LOG_RECORD_SIZE)
        return;
    const auto* bytes = static_cast<const uint8_t*>(records);
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = bytes + size_t(i) * CORVIA_LOG_RECORD_SIZE;
        // The text field is 32 bytes and may fill them without a terminator, hence the bounded
        // length.
        const char* text = reinterpret_cast<const char*>(r + 16);
        self->m_records.push_back(
            {corvia::LoadU32(r), corvia::LoadU16(r + 10), std::string(text, strnlen(text, 32))});
    }
}

bool CFlashLogDlg::LoadPage(int page) {
    m_list->DeleteAllItems();
    // Paints the emptied list now, before the request to the camera holds up the UI thread.
    m_list->repaint();
    m_records.clear();
    const int session = Session();
    if (session == 0) {
        ShowQueryFailed("", -1);
        return false;
    }
    // The time span stays that of the last query; only the position changes. Page 2 starts at
    // record 100, and its rows are numbered from 101.
    corvia::StoreU32(m_query, uint32_t(page * kPageSize));
    m_query[4] = uint8_t(kPageSize);
    // The rows are built right after this call, which relies on OnRecords having run before it
    // returns.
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
