/*
 * Appends a time-stamped line for each alarm message that carries alarm data, cutting long lines
 * and trimming old ones. The list is set up before the pane subscribes, so the first message finds
 * its column ready.
 */
#include "views/event_list_pane_dlg.h"

#include "app/message.h"
#include "media/devices/alarm_event_table.h"

#include <QtCore/QDateTime>

CEventListPaneDlg::CEventListPaneDlg(QWidget* parent)
    : CFoldingPaneDlg(IDD, parent), m_list(this, IDC_LIST_EVENT) {}

BOOL CEventListPaneDlg::OnInitDialog() {
    CFoldingPaneDlg::OnInitDialog();
    m_list.InsertColumn(0, QString(), 400);
    m_list.setHeaderHidden(true);
    m_list.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list.setRootIsDecorated(false);
    // The column keeps its width: a longer line is read from its tool tip.
    m_list.EnableLabelTips(TRUE);
    Subscribe(CDeviceMessage::GetList());
    return TRUE;
}

void CEventListPaneDlg::ApplyTexts() {
    SetTitleFromKey(this, QStringLiteral("ID_string_event_list"));
}

void CEventListPaneDlg::RecalcLayout() {
    CFoldingPaneDlg::RecalcLayout();
    m_list.setGeometry(GetInnerRect().ToQRect());
}

void CEventListPaneDlg::OnDeviceMessage(const CDeviceMessage& message) {
    if (message.m_kind != CDeviceMessage::kAlarm || message.m_alarm == nullptr)
        return;
    // One clock reading serves both parts, so date and time cannot fall on different sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    QString line = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d, ", date.year(), date.month(), date.day(),
                                     time.hour(), time.minute(), time.second()) +
                   message.m_alarm->text;
    // The stamp and its separator take 21 characters for a four-digit year, which leaves 278 for
    // the alarm text.
    line.truncate(kMaxLineChars);
    if (m_list.GetItemCount() > kMaxLines) {
        m_list.setUpdatesEnabled(false);
        for (int i = 0; i < kTrimLines; ++i)
            m_list.DeleteItem(0);
        m_list.setUpdatesEnabled(true);
    }
    const int index = m_list.InsertItem(m_list.GetItemCount(), line);
    m_list.scrollToItem(m_list.topLevelItem(index));
}
