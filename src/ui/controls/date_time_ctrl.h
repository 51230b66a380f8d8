#pragma once
// Date-time picker: a date and time, or a time of day only, within a range.

#include "platform/win/ole_datetime.h"

#include <QtWidgets/QDateTimeEdit>

class CDateTimeCtrl : public QDateTimeEdit {
public:
    // timeOnly: shows and edits the time of day ("HH:mm:ss"); else the date and time
    // ("yyyy-MM-dd HH:mm:ss").
    explicit CDateTimeCtrl(QWidget* parent = nullptr, int id = 0, bool timeOnly = false);

    bool IsTimeOnly() const { return m_timeOnly; }
    // An invalid bound leaves that side open.
    void SetRange(const COleDateTime& minimum, const COleDateTime& maximum);
    // Invalid when the picker's value is not a valid date-time.
    COleDateTime GetTime() const;
    // An invalid date changes nothing and gives false.
    bool SetTime(const COleDateTime& time);

private:
    bool m_timeOnly;
};
