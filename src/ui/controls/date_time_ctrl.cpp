#include "ui/controls/date_time_ctrl.h"

#include "ui/dialog_item.h"

namespace {

QDateTime ToQDateTime(const COleDateTime& time) {
    return QDateTime(QDate(time.GetYear(), time.GetMonth(), time.GetDay()),
                     QTime(time.GetHour(), time.GetMinute(), time.GetSecond()));
}

} // namespace

CDateTimeCtrl::CDateTimeCtrl(QWidget* parent, int id, bool timeOnly)
    : QDateTimeEdit(parent), m_timeOnly(timeOnly) {
    SetDlgCtrlID(this, id);
    setTimeSpec(Qt::LocalTime);
    setDisplayFormat(timeOnly ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss");
    // The widest range the model uses; a binder narrows it to the item's.
    setDateTimeRange(QDateTime(QDate(100, 1, 1), QTime(0, 0)),
                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
}

void CDateTimeCtrl::SetRange(const COleDateTime& minimum, const COleDateTime& maximum) {
    if (minimum.GetStatus() == COleDateTime::valid)
        setMinimumDateTime(ToQDateTime(minimum));
    if (maximum.GetStatus() == COleDateTime::valid)
        setMaximumDateTime(ToQDateTime(maximum));
}

COleDateTime CDateTimeCtrl::GetTime() const {
    const QDateTime value = dateTime();
    COleDateTime time;
    if (!value.isValid()) {
        time.SetStatus(COleDateTime::invalid);
        return time;
    }
    time.SetDateTime(value.date().year(), value.date().month(), value.date().day(), value.time().hour(),
                     value.time().minute(), value.time().second());
    return time;
}

bool CDateTimeCtrl::SetTime(const COleDateTime& time) {
    if (time.GetStatus() != COleDateTime::valid)
        return false;
    setDateTime(ToQDateTime(time));
    return true;
}
