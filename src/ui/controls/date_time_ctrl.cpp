/*
 * Edits a date and time, or a time of day, and converts it to and from COleDateTime. Plain digits
 * go to TypeDigit, which gathers them in m_typed for the field m_typedSection and writes the
 * number through WithField; other keys go to the base class. RangeOf supplies the limits that
 * decide when a field is full. Other keys, gaining focus and mouse presses discard the gathered
 * digits, so the next digit starts a new number.
 */
#include "ui/controls/date_time_ctrl.h"

#include "ui/dialog_item.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

QDateTime ToQDateTime(const COleDateTime& time) {
    return QDateTime(QDate(time.GetYear(), time.GetMonth(), time.GetDay()),
                     QTime(time.GetHour(), time.GetMinute(), time.GetSecond()));
}

struct FieldRange {
    int low;
    int high;
    // How many typed digits fill the field; 0 marks a section that takes no typed digits.
    int digits;
    int widest; // the highest value the field takes in any month: whether a digit may follow
};

FieldRange RangeOf(QDateTimeEdit::Section section, const QDate& date) {
    switch (section) {
    case QDateTimeEdit::YearSection:
        return {100, 9999, 4, 9999};
    case QDateTimeEdit::MonthSection:
        return {1, 12, 2, 12};
    case QDateTimeEdit::DaySection:
        // February 2023 gives a high of 28 but a widest of 31, so a typed 3 still waits for a
        // second digit, and 30 is then clamped to 28.
        return {1, date.isValid() ? date.daysInMonth() : 31, 2, 31};
    case QDateTimeEdit::HourSection:
        return {0, 23, 2, 23};
    case QDateTimeEdit::MinuteSection:
    case QDateTimeEdit::SecondSection:
        return {0, 59, 2, 59};
    default:
        return {0, 0, 0, 0};
    }
}

// Replaces one field and keeps the others, except that the day may shrink: month 2 on 31 January
// 2023 gives 28 February. The field must already lie within RangeOf's limits, since an invalid
// year or month has no days to clamp to.
QDateTime WithField(const QDateTime& value, QDateTimeEdit::Section section, int field) {
    QDate date = value.date();
    QTime time = value.time();
    int year = date.year(), month = date.month(), day = date.day();
    switch (section) {
    case QDateTimeEdit::YearSection:
        year = field;
        break;
    case QDateTimeEdit::MonthSection:
        month = field;
        break;
    case QDateTimeEdit::DaySection:
        day = field;
        break;
    case QDateTimeEdit::HourSection:
        time.setHMS(field, time.minute(), time.second());
        break;
    case QDateTimeEdit::MinuteSection:
        time.setHMS(time.hour(), field, time.second());
        break;
    case QDateTimeEdit::SecondSection:
        time.setHMS(time.hour(), time.minute(), field);
        break;
    default:
        break;
    }
    // A day that the new month or year does not have becomes its last day.
    day = std::min(day, QDate(year, month, 1).daysInMonth());
    date.setDate(year, month, day);
    return QDateTime(date, time);
}

} // namespace

CDateTimeCtrl::CDateTimeCtrl(QWidget* parent, int id, bool timeOnly)
    : QDateTimeEdit(parent), m_timeOnly(timeOnly) {
    SetDlgCtrlID(this, id);
    setTimeSpec(Qt::LocalTime);
    // The format alone separates the two modes; the value keeps a date even when only the time is
    // shown.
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

void CDateTimeCtrl::keyPressEvent(QKeyEvent* event) {
    // The edit's own parsing of typed text loses digits (a wholly selected text, a field typed
    // digit by digit): digits are taken here field by field, everything else goes to the edit.
    const QString text = event->text();
    const bool plainDigit =
        text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9') &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    // A read-only picker sends its digits to the base class too, because TypeDigit would change
    // the value.
    if (!plainDigit || isReadOnly()) {
        m_typed.clear();
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    TypeDigit(text[0].unicode() - '0');
    event->accept();
}

void CDateTimeCtrl::focusInEvent(QFocusEvent* event) {
    m_typed.clear();
    QDateTimeEdit::focusInEvent(event);
}

void CDateTimeCtrl::mousePressEvent(QMouseEvent* event) {
    m_typed.clear();
    QDateTimeEdit::mousePressEvent(event);
}

void CDateTimeCtrl::TypeDigit(int digit) {
    QLineEdit* edit = lineEdit();
    if (edit->hasSelectedText() && edit->selectedText() == edit->text()) {
        m_typed.clear();
        setCurrentSectionIndex(0);
    }
    const Section section = currentSection();
    // Digits gathered for one field must not run into another if the current field has changed
    // since the last digit.
    if (section != m_typedSection)
        m_typed.clear();
    m_typedSection = section;
    const FieldRange range = RangeOf(section, date());
    if (range.digits == 0)
        return;
    m_typed += QChar(QLatin1Char(char('0' + digit)));
    const int typed = m_typed.toInt();
    // A field is also full when one more digit would overshoot: hour 3 could only become 30 or
    // more, past 23, so it is done at once, while 2 waits because 20 still fits.
    const bool full = m_typed.size() >= range.digits || typed * 10 > range.widest;
    // A partly typed year, or a leading zero, shows once the field is full.
    if (full || (range.digits == 2 && typed >= range.low)) {
        // Full fields can still be out of range: month 00 becomes 1 and hour 29 becomes 23.
        const int field = std::clamp(typed, range.low, range.high);
        setDateTime(WithField(dateTime(), section, field));
    }
    int index = currentSectionIndex();
    if (full) {
        m_typed.clear();
        // The last field has no successor and stays current, so further digits there start it
        // over.
        index = std::min(index + 1, sectionCount() - 1);
    }
    setCurrentSectionIndex(index);
    setSelectedSection(currentSection());
    m_typedSection = currentSection();
}
