/*
 * Lets the user query the operation log by time range and account and shows the result in a list.
 * OnQuery checks the input, has the log writer deliver each record to AddLogRow, and then tells
 * the list how many rows there are. The list holds no text of its own: it asks CellText, which
 * reads m_rows, so the row vector and the item count have to change together. A second, outer page
 * hosts this viewer and keeps it inside its skinned frame.
 */
#include "setup/preferences/operate_log_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/operate_log.h"
#include "app/user_manager.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

namespace {

struct LogColumn {
    const char* key;
    int width;
};
// The order must match the COLUMN_ constants, since CellText chooses a field by column index and
// ApplyTexts looks up the heading by the same index.
constexpr LogColumn kLogColumns[] = {
    {"ID_string_no", 60},
    {"ID_string_log_time", 130},
    {"ID_string_user_account", 130},
    {"ID_string_log_description", 200},
    {"ID_string_device", 120},
    {"ID_string_channel", 120},
    {"ID_string_region", 120},
};

// The template's size and the list's distances to its sides.
const QSize kTemplateSize(800, 500);
// Left, top, right, bottom. At the template size of 800 by 500 the list becomes 780 wide (800 - 10
// - 10) and 414 high (500 - 76 - 10).
const CRect kListMargins(10, 76, 10, 10);

} // namespace

COperateLogDlg::COperateLogDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_startDate(this, IDC_START_DATE, false),
      m_startTime(this, IDC_START_TIME, true), m_endDate(this, IDC_END_DATE, false),
      m_endTime(this, IDC_END_TIME, true), m_comboUser(this, IDC_COMBO_USER), m_btnQuery(this, IDC_BTN_QUERY),
      m_list(this, IDC_LIST), m_labelStart(this), m_labelEnd(this), m_labelUser(this),
      m_columnSizer(&m_list) {
    SetDlgCtrlID(&m_labelStart, 1514);
    SetDlgCtrlID(&m_labelEnd, 1516);
    SetDlgCtrlID(&m_labelUser, 1769);
    for (CDateTimeCtrl* date : {&m_startDate, &m_endDate}) {
        // A fixed format keeps the date from following the system locale.
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
    }
    // The template's rectangles.
    const std::pair<QWidget*, QRect> placed[] = {
        {&m_labelStart, {10, 10, 90, 24}},  {&m_startDate, {105, 10, 120, 24}},
        {&m_startTime, {230, 10, 100, 24}}, {&m_labelEnd, {345, 10, 90, 24}},
        {&m_endDate, {440, 10, 120, 24}},   {&m_endTime, {565, 10, 100, 24}},
        {&m_labelUser, {10, 42, 90, 24}},   {&m_comboUser, {105, 42, 225, 24}},
        {&m_btnQuery, {440, 40, 80, 27}},
    };
    for (const auto& [control, rect] : placed)
        control->setGeometry(rect);
    resize(kTemplateSize);
    // The list fetches its text through this callback. Capturing this is sound because the list is
    // a member and does not outlive the dialog.
    m_list.SetCellText([this](int row, int column) { return CellText(row, column); });
}

void COperateLogDlg::InitControls() {
    m_btnQuery.m_drawCaption = TRUE;
    m_btnQuery.m_stretchMode = 2;
    // Inserting at the current count appends, so the column indexes follow kLogColumns.
    for (const LogColumn& column : kLogColumns)
        m_list.InsertColumn(m_list.GetColumnCount(), AppText(column.key), column.width);
    // The range starts as the whole current day, up to its last full second.
    const QDate today = QDate::currentDate();
    SetRange(QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59)));
}

BOOL COperateLogDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    // Pickers, filter and button: widths scale with the dialog, vertical places stay.
    m_binder.Attach(this);
    // The controls must be bound before the labels, because the next loop looks up their bindings.
    for (QWidget* control : std::initializer_list<QWidget*>{&m_startDate, &m_startTime, &m_endDate,
                                                            &m_endTime, &m_comboUser, &m_btnQuery}) {
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(control);
        edges[0].mode = CWndBinder::PROPORTIONAL;
        edges[2].mode = CWndBinder::PROPORTIONAL;
    }
    // Each label keeps its distance to the left of its control.
    const std::pair<QLabel*, QWidget*> labels[] = {
        {&m_labelStart, &m_startDate}, {&m_labelEnd, &m_endDate}, {&m_labelUser, &m_comboUser}};
    for (const auto& [label, control] : labels) {
        CWndBinder::ChildBinding* beside = m_binder.FindChildBinding(control);
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(label);
        // Ties the label's right edge to the control's left edge. The anchor is an address inside
        // the control's binding, so that binding has to stay where it is for as long as the
        // label's is used.
        edges[2].mode = CWndBinder::TIED_LATE;
        edges[2].anchor = &beside->newRect.left;
        // QRect::right() is the last pixel inside, hence the + 1. For the start label, 10 + 90
        // gives 100, the picker begins at 105, and the offset is -5; the other two labels also
        // come to -5.
        edges[2].offset = label->geometry().right() + 1 - control->geometry().left();
    }
    // Needs the columns and widths from InitControls. The description column is the one chosen to
    // stretch.
    m_columnSizer.CaptureColumns();
    m_columnSizer.SetStretch(COLUMN_DESCRIPTION);
    m_columnSizer.FollowClientWidth();
    // Comes last, once all bindings and the column sizer are set up.
    RecalcLayout();
    return TRUE;
}

void COperateLogDlg::ApplySkin() {
    // The bitmap goes first, as m_cellHeight is read for the resize below.
    m_btnQuery.SetBitmap(4, QStringLiteral("general_btn"));
    const COLORREF text =
        CAppearanceManager::GetInstance().GetColor(QStringLiteral("ID_color_text"), GetSysColorBtnText());
    std::fill(std::begin(m_btnQuery.m_textColors), std::end(m_btnQuery.m_textColors), text);
    m_btnQuery.resize(m_btnQuery.width(), m_btnQuery.m_cellHeight);
}

void COperateLogDlg::ApplyTexts() {
    m_labelStart.setText(AppText("ID_string_start_time"));
    m_labelEnd.setText(AppText("ID_string_end_time"));
    m_labelUser.setText(AppText("ID_string_user_account"));
    SetWindowText(&m_btnQuery, AppText("ID_string_query"));
    // Rebuilt in full because the first entry is translated; the filter therefore returns to all
    // users. That entry must stay at index 0, which OnQuery takes to mean no filter.
    m_comboUser.clear();
    m_comboUser.addItem(AppText("ID_string_all_user"), 0);
    for (const CUserInfo* user : CUserManager::GetInstance().GetUsers())
        m_comboUser.addItem(user->m_account, 1);
    m_comboUser.setCurrentIndex(0);
    // Before initialisation the columns may not exist yet; InitControls gives them their headings
    // when it inserts them.
    if (m_initialised)
        for (int i = 0; i < m_list.GetColumnCount(); ++i)
            m_list.SetColumnHeading(i, AppText(kLogColumns[i].key));
}

void COperateLogDlg::RecalcLayout() {
    m_binder.RecalcLayout();
    // The list keeps its template distances to all four sides.
    m_list.setGeometry(kListMargins.left, kListMargins.top,
                       std::max(0, width() - kListMargins.left - kListMargins.right),
                       std::max(0, height() - kListMargins.top - kListMargins.bottom));
    // The columns are fitted after the list has its new geometry, since they follow its width.
    m_columnSizer.ResizeColumns();
}

void COperateLogDlg::SetRange(const QDateTime& start, const QDateTime& end) {
    m_startDate.setDate(start.date());
    m_startTime.setTime(start.time());
    m_endDate.setDate(end.date());
    m_endTime.setTime(end.time());
}

// Returns the copy already held in the set, so equal strings share one buffer through Qt's
// implicit sharing. A log that repeats a few accounts and devices over many rows then stores each
// name once.
QString COperateLogDlg::Shared(const QString& text) {
    const auto it = m_sharedTexts.constFind(text);
    if (it != m_sharedTexts.constEnd())
        return *it;
    m_sharedTexts.insert(text);
    return text;
}

// Works on the viewer passed in. The description is stored directly, while the account and the
// three names go through Shared. The row number is unused.
void COperateLogDlg::AddLogRow(const QString& deviceName, const QString& channelName, const QDateTime& time,
                               int, COperateLogDlg* viewer, const QString& account,
                               const QString& description, const QString& regionName) {
    // Rows come in time order, numbered from 0: the row index is the vector's.
    viewer->m_rows.push_back(LogRow{time, viewer->Shared(account), description, viewer->Shared(deviceName),
                                    viewer->Shared(channelName), viewer->Shared(regionName)});
}

QString COperateLogDlg::CellText(int row, int column) const {
    // An index outside the rows yields empty text, which covers a request that arrives while the
    // rows are cleared or being refilled.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    const LogRow& entry = m_rows[static_cast<size_t>(row)];
    switch (column) {
    case COLUMN_NO:
        // Rows count from 0 inside and from 1 on screen.
        return QString::number(row + 1);
    case COLUMN_TIME: {
        const QDate date = entry.time.date();
        const QTime time = entry.time.time();
        return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                                 time.hour(), time.minute(), time.second());
    }
    case COLUMN_ACCOUNT:
        return entry.account;
    case COLUMN_DESCRIPTION:
        return entry.description;
    case COLUMN_DEVICE:
        return entry.device;
    case COLUMN_CHANNEL:
        return entry.channel;
    case COLUMN_REGION:
        return entry.region;
    default:
        return {};
    }
}

bool COperateLogDlg::OnQuery() {
    const QDateTime start(m_startDate.date(), m_startTime.time());
    const QDateTime end(m_endDate.date(), m_endTime.time());
    // Equal times are refused too. This check precedes the clearing, so a wrong range leaves the
    // previous result on screen.
    if (start >= end) {
        AfxMessageBox(AppText("ID_string_sttime_past_edtime"));
        return false;
    }
    // From here the old result is gone, also when the permission check below refuses.
    m_list.DeleteAllItems();
    m_rows.clear();
    m_sharedTexts.clear();
    // Decided by index, not by text, so an account that happens to be named like the first entry
    // can still be filtered. The empty string stands for all users.
    const QString account = m_comboUser.currentIndex() > 0 ? m_comboUser.currentText() : QString();
    // Said before the query rather than after its failure.
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_LOG_QUERY, true))
        return false;
    // The lambda only reorders the arguments for AddLogRow and adds the viewer.
    const bool ok = COperateLogWriter::GetInstance().QueryOperateLog(
        start, end, account,
        [this](const QString& device, const QString& channel, const QDateTime& time, int row,
               const QString& user, const QString& description, const QString& region) {
            AddLogRow(device, channel, time, row, this, user, description, region);
        });
    if (!ok) {
        // A failed query lists nothing, not the rows read before the failure.
        m_rows.clear();
        m_sharedTexts.clear();
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_query_log_failed"),
                         GetLastErrorText());
        return false;
    }
    // The list learns the count only after a successful query, so it never shows a partial result.
    m_list.SetItemCount(static_cast<int>(m_rows.size()));
    return true;
}

BOOL COperateLogDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BTN_QUERY) {
        OnQuery();
        return TRUE;
    }
    return CContainerPane::OnCommand(wParam, lParam);
}

CLocalLogMainDlg::CLocalLogMainDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_viewer(this) {
    CDialogPage::m_templateId = IDD;
    m_frameOnly = 1;
    m_fillCentre = 1;
}

void CLocalLogMainDlg::CreateChildDialogs() {
    // The viewer is created here rather than in the constructor; RecalcLayout checks for that.
    m_viewer.Create(this);
    m_viewer.show();
}

void CLocalLogMainDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("Setup_tab_pane"), QStringLiteral("ID_Layout_setup_tab_pane_border"));
    // Laid out again because the loaded skin can change the inner rectangle.
    RecalcLayout();
}

void CLocalLogMainDlg::RecalcLayout() {
    // A layout request can come before CreateChildDialogs, for instance from ApplySkin, and there
    // is nothing to place then.
    if (!m_viewer.IsWindowCreated())
        return;
    const CRect inner = GetInnerRect();
    // The gap is added to the top and taken off the height, so the bottom edge stays on the frame.
    // The max keeps the height from going negative on a very low page.
    m_viewer.setGeometry(inner.left, inner.top + kViewerTopGap, inner.Width(),
                         std::max(0, inner.Height() - kViewerTopGap));
}
