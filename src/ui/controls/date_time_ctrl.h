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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Typed digits fill the current field; a field that is full, or cannot take another digit,
    // moves on to the next one. Over a wholly selected text typing starts at the first field.
    void TypeDigit(int digit);

    bool m_timeOnly;
    Section m_typedSection = NoSection;
    QString m_typed; // digits typed into m_typedSection so far
};
