#pragma once
// Dates as OLE Automation keeps them: a double counting days from 1899-12-30 00:00, the fraction
// being the time of day (before that day the fraction still counts forward from midnight, so -1.25
// is 1899-12-29 06:00), plus a status that marks values that are not a date.

#include "platform/win/types.h"

#include <QString>

#include <ctime>

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0; // 0 = Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// The wall clock now, local and UTC.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);

// Reads the local time zone once for the rest of the process. Without TZ the C library checks
// /etc/localtime again on every local-time conversion (a file-system call per date read from the
// database); TZ naming that file lets it keep what it read. A TZ already set is left alone. Call it
// first thing in main, before any other thread runs.
void PinLocalTimeZone();

using DATE = double;

// ParseDateTime flags.
constexpr DWORD VAR_TIMEVALUEONLY = 0x00000001;
constexpr DWORD VAR_DATEVALUEONLY = 0x00000002;

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24.0; }
    double GetTotalMinutes() const { return m_span * 24.0 * 60.0; }
    double GetTotalSeconds() const { return m_span * 24.0 * 60.0 * 60.0; }

    // Parts of the span rounded to the nearest second: whole days, then the hours, minutes and
    // seconds within the day (negative for a negative span).
    long GetDays() const;
    long GetHours() const;
    long GetMinutes() const;
    long GetSeconds() const;

    // %D days, %H hours within the day, %M, %S (two digits each), %%. Empty while not valid.
    QString Format(const char* format) const;

    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-() const;
    bool operator==(const COleDateTimeSpan& other) const;
    bool operator<(const COleDateTimeSpan& other) const { return m_span < other.m_span; }

    double m_span = 0.0;
    DateTimeSpanStatus m_status = valid;
};

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    COleDateTime(DATE dt);
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    explicit COleDateTime(const SYSTEMTIME& time);
    // Local date and time of seconds since 1970.
    explicit COleDateTime(std::time_t time);

    static COleDateTime GetCurrentTime();

    // Sets the value; fields out of range (year 100 to 9999) make it invalid.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }

    // Fields, rounded to the nearest second; -1 while the value is not a valid date.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const; // 1 = 1 January

    bool GetAsSystemTime(SYSTEMTIME& time) const;
    // Seconds since 1970 of this local date-time, daylight saving decided by the C runtime; -1 when
    // not valid.
    std::time_t GetAsTimeT() const;

    // Accepts "Y-M-D", "Y/M/D" and "Y.M.D" dates and "H:M" or "H:M:S" times (with AM or PM), either
    // or both; a time alone is on 1899-12-30. On failure the value becomes invalid and the result false.
    bool ParseDateTime(const QString& text, DWORD flags = 0);

    // strftime-like: %Y %y %m %d %H %I %M %S %p %j %a %A %b %B %%; '#' after '%' drops leading zeros.
    // Empty while not valid.
    QString Format(const char* format) const;

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTimeSpan operator-(const COleDateTime& other) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const;
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;
};

// Broken-down fields of an OLE date rounded to the nearest second; false when out of range.
struct OleDateFields {
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
};
bool OleDateToFields(DATE dt, OleDateFields& fields);
// The OLE date of the fields; false when a field is out of range.
bool FieldsToOleDate(int year, int month, int day, int hour, int minute, int second, DATE& dt);
