/*
 * Builds a tab for querying a log and paging through it, leaving the actual reading to the derived
 * class. The constructor creates and places the controls, and InitLogTab later adds the edge
 * bindings, the columns and the preset filters. Button clicks arrive in OnCommand, which calls
 * either the derived OnQueryClicked or the page steps here, and those ask the derived ShowPage for
 * records. The zero-based m_currentPage and m_pageCount are shared with the derived tab, so both
 * must be current before ShowPageState draws from them.
 */
#include "setup/ipc/log_tab_dlg.h"

#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Template rectangles of a log tab (560 x 298); the filter rows move down by the tab's filter top.
const CRect kLogTabPageRect(0, 0, 560, 298);
const CRect kLogTabTypeLabelRect(8, 8, 96, 30);
const CRect kLogTabTypeComboRect(98, 8, 200, 30);
const CRect kLogTabStartLabelRect(208, 8, 280, 30);
const CRect kLogTabStartTimeRect(282, 8, 440, 30);
const CRect kLogTabEndLabelRect(208, 36, 280, 58);
const CRect kLogTabEndTimeRect(282, 36, 440, 58);
const CRect kLogTabQueryButtonRect(448, 8, 552, 30);
const CRect kLogTabListRect(8, 64, 552, 262);
const CRect kLogTabTotalRect(8, 268, 200, 290);
const CRect kLogTabPageTextRect(208, 268, 320, 290);
const CRect kLogTabPrevButtonRect(340, 268, 444, 290);
const CRect kLogTabNextButtonRect(448, 268, 552, 290);

// The position is the column number, both when InitLogTab inserts the columns and when ApplyTexts
// renames them. A new column also needs an entry in the widths there and a higher loop bound in
// both methods.
constexpr const char* kLogColumnKeys[] = {"ID_string_no", "ID_string_log_time", "ID_string_log_description",
                                          "ID_string_log_type"};

// The rectangle is taken by value, so the template constant stays as it is. Its height is kept:
// top 8 and bottom 30 lowered by 30 become 38 and 60.
CRect Lowered(CRect rect, int by) {
    rect.top += by;
    rect.bottom += by;
    return rect;
}

// The picker's format, set to today at the given time.
void PresetLogDay(CDateTimeCtrl* picker, int hour, int minute, int second) {
    SYSTEMTIME today;
    // Only the date fields of the current time are used; the clock time comes from the arguments.
    MicrosecondsToSystemTime(CurrentStreamTime(), &today);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    picker->SetTime(COleDateTime(today.wYear, today.wMonth, today.wDay, hour, minute, second));
}

} // namespace

QString DeviceWallClockText(uint32_t seconds) {
    SYSTEMTIME fields;
    // The cast makes the product 64 bits wide; 4295 seconds in microseconds already exceed 32
    // bits.
    MicrosecondsToSystemTime(uint64_t(seconds) * kMicrosPerSecond, &fields);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", fields.wYear, fields.wMonth, fields.wDay,
                             fields.wHour, fields.wMinute, fields.wSecond);
}

uint32_t WallClockSeconds(const COleDateTime& time) {
    return uint32_t(OleDateTimeToMicroseconds(time) / kMicrosPerSecond);
}

// The controls are children of the tab, so Qt deletes them with it. The type choices are kept as a
// span without a copy, so the array behind them must outlive the tab.
CLogTabDlg::CLogTabDlg(UINT templateId, int filterTop, std::span<const TypeChoice> types, QWidget* parent)
    : CBaseDialog(templateId, parent, BACKGROUND_OPAQUE), m_typeLabel(new QLabel(this)),
      m_typeCombo(new CSpComboBox(this, IDC_COMBO_LOG_TYPE)), m_startLabel(new QLabel(this)),
      m_startTime(new CDateTimeCtrl(this, IDC_START_TIME)), m_endLabel(new QLabel(this)),
      m_endTime(new CDateTimeCtrl(this, IDC_END_TIME)), m_queryButton(new QPushButton(this)),
      m_list(new CListCtrlEx(this, IDC_LIST_LOG)), m_totalText(new QLabel(this)),
      m_pageText(new QLabel(this)), m_prevButton(new QPushButton(this)), m_nextButton(new QPushButton(this)),
      m_types(types) {
    // The sizer has to know its list before InitLogTab captures the columns through it.
    m_columnSizer.m_list = m_list;
    resize(kLogTabPageRect.Width(), kLogTabPageRect.Height());
    // Only the list's top moves down with the filter rows, while its bottom stays above the bottom
    // row. A filterTop of 30 gives a list from 94 to 262, which is 168 pixels high instead of 198.
    const std::tuple<QWidget*, int, CRect> placed[] = {
        {m_typeLabel, IDC_STATIC_LOG_TYPE, Lowered(kLogTabTypeLabelRect, filterTop)},
        {m_typeCombo, IDC_COMBO_LOG_TYPE, Lowered(kLogTabTypeComboRect, filterTop)},
        {m_startLabel, IDC_STATIC_START_TIME, Lowered(kLogTabStartLabelRect, filterTop)},
        {m_startTime, IDC_START_TIME, Lowered(kLogTabStartTimeRect, filterTop)},
        {m_endLabel, IDC_STATIC_END_TIME, Lowered(kLogTabEndLabelRect, filterTop)},
        {m_endTime, IDC_END_TIME, Lowered(kLogTabEndTimeRect, filterTop)},
        {m_queryButton, IDC_BTN_QUERY, Lowered(kLogTabQueryButtonRect, filterTop)},
        {m_list, IDC_LIST_LOG,
         CRect(kLogTabListRect.left, kLogTabListRect.top + filterTop, kLogTabListRect.right,
               kLogTabListRect.bottom)},
        {m_totalText, IDC_STATIC_TOTAL, kLogTabTotalRect},
        {m_pageText, IDC_STATIC_PAGE, kLogTabPageTextRect},
        {m_prevButton, IDC_BTN_PREV_PAGE, kLogTabPrevButtonRect},
        {m_nextButton, IDC_BTN_NEXT_PAGE, kLogTabNextButtonRect},
    };
    for (const auto& [control, id, rect] : placed)
        PlaceControl(control, id, rect);
}

CLogTabDlg::~CLogTabDlg() = default;

void CLogTabDlg::PlaceControl(QWidget* control, int id, const CRect& rect) {
    SetDlgCtrlID(control, id);
    control->setGeometry(rect.ToQRect());
    // Only push buttons are routed here; the combo box, the time pickers and the list just get an
    // id and a place.
    if (qobject_cast<QPushButton*>(control) != nullptr)
        RouteControlNotifications(control);
}

// Call this after the controls exist, since the loop binds the direct children present at this
// moment. The tab's size at the call becomes the base for the bottom offsets.
void CLogTabDlg::InitLogTab() {
    m_pageRect = CRect(rect());
    m_binder.Attach(this);
    const QWidget* const bottomRow[] = {m_totalText, m_pageText, m_prevButton, m_nextButton};
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow())
            continue;
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(child);
        if (edges == nullptr)
            continue;
        const bool inBottomRow = std::ranges::find(bottomRow, child) != std::end(bottomRow);
        edges[0].mode = CWndBinder::PROPORTIONAL;
        edges[2].mode = CWndBinder::PROPORTIONAL;
        // The bottom row keeps its height and its distance to the tab's bottom; the list grows to it.
        edges[1].mode = inBottomRow ? CWndBinder::KEEP_SIZE : CWndBinder::PROPORTIONAL;
        if (inBottomRow || child == m_list) {
            edges[3].mode = CWndBinder::TIED_EARLY;
            // The anchor points into this object, so changing m_pageRect is enough to move the
            // tied edges at the next layout.
            edges[3].anchor = &m_pageRect.bottom;
            // QRect::bottom() is the last row inside the rectangle, hence the 1 to get the edge
            // that CRect uses. At the template height the bottom row gives 289 + 1 - 298 = -8 and
            // the list 261 + 1 - 298 = -36.
            edges[3].offset = child->geometry().bottom() + 1 - m_pageRect.bottom;
        }
    }

    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The time column holds a whole time stamp in the list's font.
    const int timeWidth = std::max(130, m_list->GetStringWidth(DeviceWallClockText(0)) + 16);
    const int widths[] = {60, timeWidth, 220, 130};
    for (int i = 0; i < 4; ++i)
        m_list->InsertColumn(i, AppText(kLogColumnKeys[i]), widths[i]);
    // The sizer takes over the columns as just inserted, so this must follow the loop.
    m_columnSizer.CaptureColumns();
    // The description takes what the list gains.
    m_columnSizer.SetStretch(2);
    m_columnSizer.FollowClientWidth();

    PresetLogDay(m_startTime, 0, 0, 0);
    PresetLogDay(m_endTime, 23, 59, 59);
    m_typeCombo->clear();
    // Each item carries its query code as data, and its index equals the index in m_types;
    // ApplyTexts relies on that match.
    for (const TypeChoice& type : m_types)
        m_typeCombo->addItem(AppText(type.key), type.code);
    m_typeCombo->setCurrentIndex(m_typeCombo->count() - 1);
}

void CLogTabDlg::ApplyTexts() {
    const std::pair<QWidget*, const char*> texts[] = {
        {m_typeLabel, "ID_string_log_type"},   {m_startLabel, "ID_string_start_time"},
        {m_endLabel, "ID_string_end_time"},    {m_queryButton, "ID_string_query"},
        {m_prevButton, "ID_string_prev_page"}, {m_nextButton, "ID_string_next_page"},
    };
    for (const auto& [control, key] : texts)
        SetWindowText(control, AppText(key));
    // Before initialisation there are no type items or columns to rename, and InitLogTab inserts
    // them with their texts. Later calls replace only the texts, so the selection and the codes
    // stay.
    if (m_initialised) {
        for (int i = 0; i < m_typeCombo->count() && size_t(i) < m_types.size(); ++i)
            m_typeCombo->setItemText(i, AppText(m_types[size_t(i)].key));
        for (int i = 0; i < 4; ++i)
            m_list->headerItem()->setText(i, AppText(kLogColumnKeys[i]));
    }
}

void CLogTabDlg::RecalcLayout() {
    // The binder reads the new bottom through its anchors, so the rectangle is updated before the
    // layout. The columns come last because they depend on the list's new width.
    m_pageRect = CRect(rect());
    m_binder.RecalcLayout();
    m_columnSizer.ResizeColumns();
}

// Notifications other than clicks, and clicks of buttons a derived tab adds, go on to the base
// class.
BOOL CLogTabDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_QUERY:
        OnQueryClicked();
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

// Takes a zero-based page and does not store it. With 3 pages, page 0 shows "1/3" with only Next
// enabled, and page 2 shows "3/3" with only Previous enabled. Without pages, page 0 disables both
// buttons.
void CLogTabDlg::ShowPageState(int page) {
    m_pageText->setText(m_pageCount > 0 ? QStringLiteral("%1/%2").arg(page + 1).arg(m_pageCount) : QString());
    m_prevButton->setEnabled(page > 0);
    m_nextButton->setEnabled(page + 1 < m_pageCount);
}

void CLogTabDlg::OnPrevPage() {
    // The range test comes first, so ShowPage is not asked for page -1. The number changes only
    // after ShowPage succeeds, which keeps it in step with the records shown.
    if (m_currentPage > 0 && ShowPage(m_currentPage - 1)) {
        --m_currentPage;
        ShowPageState(m_currentPage);
    }
}

void CLogTabDlg::OnNextPage() {
    // On page 2 of 3 the test is 3 < 3, so a click on the last page does nothing.
    if (m_currentPage + 1 < m_pageCount && ShowPage(m_currentPage + 1)) {
        ++m_currentPage;
        ShowPageState(m_currentPage);
    }
}
