/*
 * Searches one day of the selected channel's recordings and opens the result in the focused video
 * pane. UpdateSearcher maps the channel and the choice between device and local records to one of
 * the channel's searchers; OnSearch starts it with the day's bounds and the type filters, and
 * OnSearchFinished takes the result back. The searcher is borrowed from the channel, so it is
 * reset and forgotten when the device is deleted, and a running search is reset when the pane
 * goes. A folding pane hosts this client and gives it its place.
 */
#include "views/search_record_pane_dlg.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/playback/local_record_searcher.h"
#include "media/players/sync_play_group.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"
#include "views/multi_display_dlg.h"

namespace {

// The number is what the searcher is asked for and is kept as the item's data; the key names the
// text shown. Selections are found again by number, so they depend on neither language nor
// position.
struct TypeItem {
    int data;
    const char* key;
};
// The number -1 asks for all types and is also used when nothing is selected. ApplyEventTypeRule
// treats 7 and 11 as the alarm types.
constexpr TypeItem kRecordTypeItems[] = {
    {-1, "ID_string_record_all"},           {3, "ID_string_record_normal"},
    {7, "ID_string_record_alarm"},          {12, "ID_string_record_all_locked"},
    {10, "ID_string_record_normal_locked"}, {11, "ID_string_record_alarm_locked"},
};
// No entry here uses 0: OnSearch passes that number when no event type is selected.
constexpr TypeItem kEventTypeItems[] = {
    {2, "ID_string_rec_event_none"},        {3, "ID_string_rec_event_io_alarm"},
    {4, "ID_string_rec_event_motion"},      {5, "ID_string_rec_event_video_lost"},
    {7, "ID_string_rec_event_video_block"}, {8, "ID_string_rec_event_anti_dismantle"},
};
// Template rectangles of the client's own controls.
const CRect kChannelLabelRect(8, 8, 64, 30);
const CRect kChannelFieldRect(66, 8, 236, 30);
const CRect kDateRect(66, 36, 236, 58);
const CRect kSearchButtonRect(66, 64, 236, 88);
const CRect kRadioLocalRect(8, 94, 120, 114);
const CRect kRadioRemoteRect(122, 94, 236, 114);
const CRect kRecordTypeLabelRect(8, 118, 64, 140);
const CRect kRecordTypeRect(66, 118, 236, 140);
const CRect kEventTypeLabelRect(8, 144, 64, 166);
const CRect kEventTypeRect(66, 144, 236, 166);
// The template's size: the binder's proportions are taken from it.
const QSize kClientSize(244, 194);

// Rebuilds a list and puts the selection back by its data, which must be read before the list is
// cleared. With no earlier selection, or one that is no longer offered, the first item is
// selected.
void FillList(CSpComboBox& list, std::span<const TypeItem> items) {
    const QVariant selected = list.currentData();
    list.clear();
    for (const TypeItem& item : items)
        list.addItem(AppText(item.key), item.data);
    const int index = selected.isValid() ? list.findData(selected) : -1;
    list.setCurrentIndex(index >= 0 ? index : 0);
}

// A language change gives the items their new texts and nothing else: selections, and with them
// what the next search asks for, stay as they were.
void RetextList(CSpComboBox& list, std::span<const TypeItem> items) {
    // Items are matched to the table by their data, so the list need not be in the table's order,
    // and an empty list stays empty.
    for (int i = 0; i < list.count(); ++i) {
        const QVariant data = list.itemData(i);
        for (const TypeItem& item : items)
            if (data.isValid() && data.toInt() == item.data)
                list.setItemText(i, AppText(item.key));
    }
}

void ShowSearchFailed(const QString& reason) {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_search_record_failed"), reason);
}

} // namespace

CSearchRecordPaneClientDlg::CSearchRecordPaneClientDlg(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_controlBar(this), m_btnSearch(this, IDC_BTN_SEARCH),
      m_channelLabel(this), m_channelField(this), m_date(this, IDC_DATE, false), m_recordTypeLabel(this),
      m_recordTypes(this, IDC_COMBO_RECORD_TYPE), m_eventTypeLabel(this),
      m_eventTypes(this, IDC_COMBO_EVENT_TYPE), m_radioLocal(this), m_radioRemote(this) {
    SetDlgCtrlID(&m_channelLabel, IDC_STATIC_CHANNEL);
    SetDlgCtrlID(&m_channelField, IDC_EDIT_CHANNEL);
    SetDlgCtrlID(&m_recordTypeLabel, IDC_STATIC_RECORD_TYPE);
    SetDlgCtrlID(&m_eventTypeLabel, IDC_STATIC_EVENT_TYPE);
    SetDlgCtrlID(&m_radioLocal, IDC_RADIO_LOCAL);
    SetDlgCtrlID(&m_radioRemote, IDC_RADIO_REMOTE);
    m_channelField.setReadOnly(true);
    m_date.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date.setCalendarPopup(true);
    SYSTEMTIME today;
    MicrosecondsToSystemTime(CurrentStreamTime(), &today);
    // Starts on the current day at midnight; OnSearch uses only the date part.
    m_date.SetTime(COleDateTime(today.wYear, today.wMonth, today.wDay, 0, 0, 0));
    const std::pair<QWidget*, CRect> placed[] = {
        {&m_channelLabel, kChannelLabelRect},
        {&m_channelField, kChannelFieldRect},
        {&m_date, kDateRect},
        {&m_btnSearch, kSearchButtonRect},
        {&m_radioLocal, kRadioLocalRect},
        {&m_radioRemote, kRadioRemoteRect},
        {&m_recordTypeLabel, kRecordTypeLabelRect},
        {&m_recordTypes, kRecordTypeRect},
        {&m_eventTypeLabel, kEventTypeLabelRect},
        {&m_eventTypes, kEventTypeRect},
    };
    for (const auto& [control, rect] : placed)
        control->setGeometry(rect.ToQRect());
    resize(kClientSize);
    // Hidden by the template: searches run on the device, over all record types, without event type.
    for (QWidget* hidden : std::initializer_list<QWidget*>{&m_radioLocal, &m_radioRemote, &m_recordTypeLabel,
                                                           &m_recordTypes, &m_eventTypeLabel, &m_eventTypes})
        hidden->hide();
    // Both radio buttons go through OnCommand. Qt emits clicked for a click but not for
    // setChecked, so the setChecked calls made there do not come back here.
    QObject::connect(&m_radioLocal, &QRadioButton::clicked, this,
                     [this] { OnCommand(MAKEWPARAM(IDC_RADIO_LOCAL, BN_CLICKED), 0); });
    QObject::connect(&m_radioRemote, &QRadioButton::clicked, this,
                     [this] { OnCommand(MAKEWPARAM(IDC_RADIO_REMOTE, BN_CLICKED), 0); });
    // Qt emits activated only for a choice by the user. Code that changes the list itself has to
    // call ApplyEventTypeRule afterwards.
    QObject::connect(&m_recordTypes, qOverload<int>(&QComboBox::activated), this,
                     [this](int) { ApplyEventTypeRule(); });
}

CSearchRecordPaneClientDlg::~CSearchRecordPaneClientDlg() {
    // A running search must not report to a pane that is gone.
    if (m_searcher != nullptr && m_searcher->GetState() == CRecordSearcher::kStateRunning)
        m_searcher->Reset();
}

BOOL CSearchRecordPaneClientDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_controlBar.Create(this);
    m_controlBar.show();
    m_binder.Attach(this);
    for (QWidget* bound : std::initializer_list<QWidget*>{&m_channelLabel, &m_channelField, &m_radioLocal,
                                                          &m_radioRemote, &m_recordTypeLabel, &m_recordTypes,
                                                          &m_eventTypeLabel, &m_eventTypes}) {
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(bound);
        if (edges != nullptr) {
            // Edges 0 and 2 follow the pane's size in proportion; the other edges keep the mode
            // the binder gave them.
            edges[0].mode = CWndBinder::PROPORTIONAL;
            edges[2].mode = CWndBinder::PROPORTIONAL;
        }
    }
    if (m_channel != nullptr)
        m_channelField.setText(m_channel->GetDisplayName());
    UpdateSearcher();
    m_radioRemote.setChecked(m_searchOnDevice != 0);
    m_radioLocal.setChecked(m_searchOnDevice == 0);
    // Subscribed last, so that a device message finds the channel field, the searcher and the
    // radio buttons already set up.
    Subscribe(CDeviceMessage::GetList());
    return TRUE;
}

void CSearchRecordPaneClientDlg::OnDestroy() {
    // The window can go before the object does, so a running search is ended here and not only in
    // the destructor.
    if (m_searcher != nullptr && m_searcher->GetState() == CRecordSearcher::kStateRunning)
        m_searcher->Reset();
    CBaseDialog::OnDestroy();
}

void CSearchRecordPaneClientDlg::ApplySkin() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_backgroundColor =
        manager.GetColor(QStringLiteral("ID_color_search_rec_panel_bkgnd"), m_backgroundColor);
    m_textColor = manager.GetColor(QStringLiteral("ID_color_search_rec_panel_text"), m_textColor);
    m_btnSearch.SetBitmap(4, QStringLiteral("side_panel_general_btn"));
    m_btnSearch.m_drawCaption = TRUE;
    m_btnSearch.m_stretchMode = 2;
    const COLORREF normal = manager.GetColor(QStringLiteral("ID_color_search_rec_btn_text_normal"), 0);
    const COLORREF disabled = manager.GetColor(QStringLiteral("ID_color_search_rec_btn_text_disabled"), 0);
    // Indexes 3 and 7, the last of each group of four, take the disabled colour; the other six
    // take the normal one.
    for (int i = 0; i < 8; ++i)
        m_btnSearch.m_textColors[i] = i % 4 == 3 ? disabled : normal;
    manager.GetFont(&m_buttonFont, QStringLiteral("ID_font_search_rec_btn_text"));
    m_btnSearch.setFont(m_buttonFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(m_textColor));
    for (QWidget* w : std::initializer_list<QWidget*>{&m_channelLabel, &m_recordTypeLabel, &m_eventTypeLabel,
                                                      &m_radioLocal, &m_radioRemote})
        w->setPalette(palette);
    // The channel field gets fixed black on white, whatever text colour the skin gives the labels.
    QPalette field = m_channelField.palette();
    field.setColor(QPalette::Base, Qt::white);
    field.setColor(QPalette::Text, Qt::black);
    m_channelField.setPalette(field);
    // The control bar's rectangle comes from the skin, so a new skin needs a new layout.
    RecalcLayout();
}

void CSearchRecordPaneClientDlg::ApplyTexts() {
    m_channelLabel.setText(AppText("ID_string_channel"));
    m_radioLocal.setText(AppText("ID_string_local"));
    m_radioRemote.setText(AppText("ID_string_remote"));
    m_recordTypeLabel.setText(AppText("ID_string_record_type"));
    m_eventTypeLabel.setText(AppText("ID_string_event_type"));
    SetWindowText(&m_btnSearch, AppText("ID_string_search"));
    RetextList(m_recordTypes, kRecordTypeItems);
    RetextList(m_eventTypes, kEventTypeItems);
}

void CSearchRecordPaneClientDlg::RecalcLayout() {
    // Nothing is moved while a skin is still loading, because the rectangle below is read from it.
    if (CAppearanceManager::GetInstance().IsSkinLoading())
        return;
    RECT bar{};
    CAppearanceManager::GetInstance().GetLayoutRect(QStringLiteral("ID_Layout_playback_ctrl_panel_rect"),
                                                    &bar);
    m_controlBar.setGeometry(CRect(bar).ToQRect());
    m_binder.RecalcLayout();
}

// Returns null when there is no worktable or it has no grid; both callers check for that.
CMultiDisplayDlg* CSearchRecordPaneClientDlg::GetGrid() const {
    CWorktable* worktable = GetWorktable();
    return worktable != nullptr ? worktable->m_pGrid : nullptr;
}

void CSearchRecordPaneClientDlg::SelectChannel(CChannel* channel) {
    if (channel == m_channel)
        return;
    // A selection made during a search is dropped, not queued: the pane keeps the channel whose
    // search is running and takes another one only when this is called again afterwards.
    if (m_searcher != nullptr && m_searcher->GetState() == CRecordSearcher::kStateRunning)
        return;
    m_channel = channel;
    m_channelField.setText(channel != nullptr ? channel->GetDisplayName() : QString());
    UpdateSearcher();
}

void CSearchRecordPaneClientDlg::UpdateSearcher() {
    CRecordSearcher* searcher = nullptr;
    // The cast gives both branches of the conditional the same pointer type. Without a channel the
    // searcher becomes null.
    if (m_channel != nullptr)
        searcher = m_searchOnDevice ? m_channel->GetRemoteRecordSearcher()
                                    : static_cast<CRecordSearcher*>(m_channel->GetLocalRecordSearcher());
    if (searcher == m_searcher)
        return;
    // The old searcher's type table has to be read before m_searcher is replaced.
    const int* oldTypes = m_searcher != nullptr ? m_searcher->GetRecordTypes() : nullptr;
    const int* newTypes = searcher != nullptr ? searcher->GetRecordTypes() : nullptr;
    m_searcher = searcher;
    // The tables are compared by address. Two searchers that share one table keep the lists and
    // the user's selections; a different table, or a list still empty, causes a refill.
    if (oldTypes != newTypes || m_recordTypes.count() == 0) {
        FillTypeLists();
        ApplyEventTypeRule();
    }
}

void CSearchRecordPaneClientDlg::FillTypeLists() {
    // Without a searcher there is nothing to filter, so both lists are emptied, and their
    // selections are lost with them.
    if (m_searcher == nullptr) {
        m_recordTypes.clear();
        m_eventTypes.clear();
        return;
    }
    FillList(m_recordTypes, kRecordTypeItems);
    FillList(m_eventTypes, kEventTypeItems);
    // A fill leaves an event type selected. Its index is kept here because ApplyEventTypeRule,
    // which callers run next, clears the selection unless an alarm type is chosen.
    m_eventTypeIndex = m_eventTypes.currentIndex();
}

// Event types apply to alarm records only. For other types the selection is remembered and
// cleared: with motion at index 2, going from record type 7 to 3 stores 2 and selects nothing, and
// going on to 11 selects index 2 again. An empty record type list counts as -1, so the event row
// is disabled.
void CSearchRecordPaneClientDlg::ApplyEventTypeRule() {
    const int type = m_recordTypes.currentData().isValid() ? m_recordTypes.currentData().toInt() : -1;
    const bool alarm = type == 7 || type == 11;
    if (alarm) {
        // Restores only when nothing is selected, so changing from one alarm type to the other
        // keeps the user's current event type.
        if (m_eventTypes.currentIndex() < 0)
            m_eventTypes.setCurrentIndex(m_eventTypeIndex >= 0 ? m_eventTypeIndex : 0);
    } else if (m_eventTypes.currentIndex() >= 0) {
        m_eventTypeIndex = m_eventTypes.currentIndex();
        m_eventTypes.setCurrentIndex(-1);
    }
    m_eventTypeLabel.setEnabled(alarm);
    m_eventTypes.setEnabled(alarm);
}

BOOL CSearchRecordPaneClientDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The bitmap button also reports its press and release: only the click searches.
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_SEARCH:
        OnSearch();
        return TRUE;
    case IDC_RADIO_LOCAL:
    case IDC_RADIO_REMOTE:
        m_searchOnDevice = LOWORD(wParam) == IDC_RADIO_REMOTE ? 1 : 0;
        // Both buttons are set from the flag, so they agree with it even if the command did not
        // come from a click.
        m_radioRemote.setChecked(m_searchOnDevice != 0);
        m_radioLocal.setChecked(m_searchOnDevice == 0);
        UpdateSearcher();
        return TRUE;
    default:
        return CBaseDialog::OnCommand(wParam, lParam);
    }
}

void CSearchRecordPaneClientDlg::OnSearch() {
    CMultiDisplayDlg* grid = GetGrid();
    // A running synchronized playback has to be stopped by the user first; the search is refused
    // before anything is changed.
    if (grid != nullptr && grid->GetSyncPlayGroup().IsRunning()) {
        ShowSearchFailed(AppText("ID_string_should_stop_sync_play"));
        return;
    }
    if (m_channel == nullptr || m_searcher == nullptr) {
        AfxMessageBox(AppText("ID_string_sel_channel_for_search"), MB_OK);
        return;
    }
    const COleDateTime day = m_date.GetTime();
    // The range covers the whole day, from 00:00:00 to 23:59:59, both in whole seconds.
    const COleDateTime start(day.GetYear(), day.GetMonth(), day.GetDay(), 0, 0, 0);
    const COleDateTime end(day.GetYear(), day.GetMonth(), day.GetDay(), 23, 59, 59);
    // The control bar gets the searched day as its clip date before the search starts, so both
    // work on the same day.
    m_controlBar.SetClipDate(day.GetYear(), day.GetMonth(), day.GetDay());
    if (!(start < end)) {
        AfxMessageBox(AppText("ID_string_sttime_past_edtime"), MB_OK);
        return;
    }
    // Searching on the device and searching local records ask for different permits. A refusal
    // ends the search here, with no further message from this method.
    if (!CUserManager::CheckChannelPermit(m_channel, m_searchOnDevice ? 0x02 : 0x40))
        return;
    // A missing record type becomes -1, all types. A missing event type becomes 0, which is the
    // case for each record type that is not an alarm.
    const int recordType = m_recordTypes.currentData().isValid() ? m_recordTypes.currentData().toInt() : -1;
    const int eventType = m_eventTypes.currentIndex() >= 0 ? m_eventTypes.currentData().toInt() : 0;
    // Disabled before the search starts, so that a second click cannot start another and a result
    // reported from within Search still finds the button ready to be enabled again.
    m_btnSearch.setEnabled(false);
    m_searcher->Search(this, recordType, eventType, start, end);
}

void CSearchRecordPaneClientDlg::OnSearchFinished(CRecordSearcher* searcher, int code) {
    // Done first, so that each of the returns below leaves the button usable.
    m_btnSearch.setEnabled(true);
    if (code == kFinished) {
        CMultiDisplayDlg* grid = GetGrid();
        if (grid == nullptr)
            return;
        // The pane focused now takes the result, wherever the focus was when the search began.
        const int window = grid->GetFocusIndex();
        CMediaStreamSource* result = searcher->GetResultSequence();
        // A search can finish without finding anything. The window is then closed, so it does not
        // go on showing an earlier recording as if it were the result.
        if (result == nullptr) {
            grid->CloseWindow(window);
            return;
        }
        // The stream is opened before the reference is released, so the sequence stays alive while
        // the player takes it over.
        grid->OpenStream(window, result, 1.0f);
        result->Release(); // the searcher and the pane's player keep their own references
        return;
    }
    // Any code other than finished and failed is shown as a timeout.
    if (code == kFailed)
        ShowSearchFailed(GetLastErrorText());
    else
        AfxMessageBox(AppText("ID_string_search_record_timeout"), MB_OK);
}

void CSearchRecordPaneClientDlg::OnDeviceMessage(const CDeviceMessage& message) {
    if (m_channel == nullptr)
        return;
    // Only bit 0 of the change mask leads to the name being read again: a mask of 5 passes, a mask
    // of 4 does not.
    if (message.m_kind == CDeviceMessage::kChannelChanged && message.m_channel == m_channel &&
        (message.m_changeMask & 1) != 0) {
        m_channelField.setText(m_channel->GetDisplayName());
        return;
    }
    // The device goes with its channels and searchers: forget them now, a running search included.
    if (message.m_kind == CDeviceMessage::kDeviceDeleting && message.m_device == m_channel->GetDevice()) {
        // The reset has to come while the pointer is still held. The button is enabled by hand,
        // since the pane does not wait for a report from a search ended this way.
        if (m_searcher != nullptr)
            m_searcher->Reset();
        m_btnSearch.setEnabled(true);
        m_searcher = nullptr;
        m_channel = nullptr;
        m_channelField.clear();
        // With the searcher gone this empties both lists, and the rule after it then disables the
        // event type row.
        FillTypeLists();
        ApplyEventTypeRule();
    }
}

CSearchRecordPaneDlg::CSearchRecordPaneDlg(QWidget* parent) : CFoldingPaneDlg(IDD, parent), m_client(this) {}

void CSearchRecordPaneDlg::CreateChildDialogs() {
    CFoldingPaneDlg::CreateChildDialogs();
    m_client.Create(this);
    m_client.show();
}

void CSearchRecordPaneDlg::ApplySkin() {
    CFoldingPaneDlg::ApplySkin();
    // The height belongs to the skin, so it is read again on each skin change and set before the
    // layout runs.
    m_contentHeight = CAppearanceManager::GetInstance().GetLayoutInt(
        QStringLiteral("ID_Layout_playback_search_panel_height"));
    RecalcLayout();
}

void CSearchRecordPaneDlg::ApplyTexts() {
    SetTitleFromKey(this, QStringLiteral("ID_string_record_search"));
}

void CSearchRecordPaneDlg::RecalcLayout() {
    // The base class lays itself out first, because the inner rectangle that the client fills is
    // read afterwards.
    CFoldingPaneDlg::RecalcLayout();
    m_client.setGeometry(GetInnerRect().ToQRect());
}
