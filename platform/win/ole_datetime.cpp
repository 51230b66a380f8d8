/*
 * Converts between OLE dates, calendar fields, system times and text, and does arithmetic on dates
 * and spans. A DATE counts days from 1899-12-30 with the time of day as its fraction, and before
 * day 0 that fraction still adds time although the number is negative. Sums, differences and order
 * comparisons therefore go through LinearFromDate, and sums return through DateFromLinear.
 * FieldsToOleDate and OleDateToFields are the two gates between numbers and fields: they check
 * ranges, and the second rounds to whole seconds. Failures are kept in m_status, which the field
 * getters and Format test before decoding.
 */
#include "platform/win/ole_datetime.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <sys/time.h>

namespace {

constexpr double kMinDate = -657434.0;         // 0100-01-01
// The fraction is 86399/86400 rounded up, so the value FieldsToOleDate makes for the last second
// still passes the range test.
constexpr double kMaxDate = 2958465.999988426; // 9999-12-31 23:59:59
constexpr long kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The shift by 399 makes the division round down for
    // negative years, which keeps yoe within 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Any five months from March on have 153 days, and the formula spreads them: March starts at
    // 0, April at 155 / 5 = 31, May at 308 / 5 = 61. For 30 December it gives 275 + 29 = 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The exact inverse of DaysFromCivil, working back through era, year of era and day of the
// March-based year. Day -25569 gives 1899-12-30.
void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365, so that the last day of a leap year isn't
    // counted into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 0 to 9 are March to December and 10 and 11 are January and
    // February, whose year is one later.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly and must already be known to be 1 to 12.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Comes to -25569: adding it turns an OLE day into a day since 1970, subtracting it goes the other
// way.
const long kOleEpochDays = DaysFromCivil(1899, 12, 30);

// An OLE date on a straight time line (before day 0 the fraction counts forward) and back.
double LinearFromDate(DATE dt) {
    if (dt >= 0) {
        return dt;
    }
    // For -1.25, which is 1899-12-29 06:00, ceil gives day -1 and the result is -1 + 0.25 = -0.75,
    // a quarter day after the start of that day.
    double day = std::ceil(dt);
    return day - (dt - day);
}

DATE DateFromLinear(double linear) {
    if (linear >= 0) {
        return linear;
    }
    // Undoes LinearFromDate: -0.75 has floor -1, and the quarter day past it is subtracted again,
    // giving -1.25.
    double day = std::floor(linear);
    return day + (day - linear);
}

long RoundToSeconds(double days) {
    double seconds = days * kSecondsPerDay;
    // Most times of day have no exact binary fraction, so plain truncation could lose a second.
    // Halves are rounded away from zero, which treats both signs alike.
    return static_cast<long>(seconds + (seconds < 0 ? -0.5 : 0.5));
}

// Indexed by dayOfWeek with Sunday as 0. The names are fixed English text, so formatted dates
// don't follow the user's locale.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

QString Number(long value, int width, bool dropZeros) {
    QString text = QString::number(value);
    // A negative value gets no padding, since zeros would land in front of its minus sign.
    if (!dropZeros && value >= 0) {
        text = text.rightJustified(width, QLatin1Char('0'));
    }
    return text;
}

// Walks a strftime-like format; field appends the text of one specifier and returns false for a
// specifier it does not know, which is then copied as it stands. '#' after '%' asks for no leading zeros.
template <typename Field> QString FormatFields(const char* format, Field field) {
    QString out;
    for (const char* p = format; *p != '\0'; ++p) {
        // A lone percent sign at the end of the format is copied, which also keeps the step to the
        // next character inside the string.
        if (*p != '%' || p[1] == '\0') {
            out += QLatin1Char(*p);
            continue;
        }
        ++p;
        bool dropZeros = false;
        if (*p == '#' && p[1] != '\0') {
            dropZeros = true;
            ++p;
        }
        if (*p == '%') {
            out += QLatin1Char('%');
        } else if (!field(*p, dropZeros, out)) {
            out += QLatin1Char('%');
            out += QLatin1Char(*p);
        }
    }
    return out;
}

} // namespace

void PinLocalTimeZone() {
    // The last argument 0 leaves a TZ the user has set in force. Changing the environment isn't
    // thread-safe, so this belongs before other threads start.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

namespace {

void NowAsSystemTime(SYSTEMTIME* time, bool local) {
    // One clock reading supplies both the seconds and the milliseconds, so the two can't come from
    // different moments.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    if (local) {
        localtime_r(&tv.tv_sec, &tm);
    } else {
        gmtime_r(&tv.tv_sec, &tm);
    }
    *time = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                       static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                       static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                       static_cast<WORD>(tm.tm_sec),         static_cast<WORD>(tv.tv_usec / 1000)};
}

} // namespace

void GetLocalTime(SYSTEMTIME* time) {
    NowAsSystemTime(time, true);
}

void GetSystemTime(SYSTEMTIME* time) {
    NowAsSystemTime(time, false);
}

bool FieldsToOleDate(int year, int month, int day, int hour, int minute, int second, DATE& dt) {
    // The month is tested before DaysInMonth uses it as an index, so the order of these tests
    // matters. On failure dt keeps its value.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpochDays;
    double time = (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
    // Before day 0 the time is subtracted, as the format wants: 1899-12-29 06:00 has days -1 and
    // time 0.25 and becomes -1.25.
    dt = days >= 0 ? days + time : days - time;
    return true;
}

bool OleDateToFields(DATE dt, OleDateFields& fields) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(dt >= kMinDate && dt <= kMaxDate)) {
        return false;
    }
    // Rounding comes before the split into day and time, so that 23:59:59.7 carries into the next
    // day instead of producing a second 60.
    long total = RoundToSeconds(LinearFromDate(dt));
    // Rounds down for negative totals too, which keeps secs within 0 to 86399. For -64800 it gives
    // -(151199 / 86400) = -1, leaving 21600 seconds, or 06:00.
    long days = total >= 0 ? total / kSecondsPerDay : -((-total + kSecondsPerDay - 1) / kSecondsPerDay);
    long secs = total - days * kSecondsPerDay;
    CivilFromDays(days + kOleEpochDays, fields.year, fields.month, fields.day);
    fields.hour = static_cast<int>(secs / 3600);
    fields.minute = static_cast<int>(secs / 60 % 60);
    fields.second = static_cast<int>(secs % 60);
    long unixDays = days + kOleEpochDays; // 1970-01-01 was a Thursday
    // The remainder can be negative, so 7 is added before the 4 that stands for Thursday. Day
    // -25569 leaves -5, and -5 + 7 + 4 = 6 is Saturday.
    fields.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
    fields.dayOfYear = static_cast<int>(unixDays - DaysFromCivil(fields.year, 1, 1) + 1);
    return true;
}

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds) {
    SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
    // The parts aren't range-checked and simply add up: 1 day and 25 hours is the same span as 2
    // days and 1 hour.
    m_span = days + (hours + (minutes + seconds / 60.0) / 60.0) / 24.0;
    m_status = valid;
}

// The four getters round the whole span to seconds and then cut towards zero, so the parts of a
// negative span are negative too: -1.5 days gives -1 day and -12 hours. They don't look at
// m_status.
long COleDateTimeSpan::GetDays() const {
    return RoundToSeconds(m_span) / kSecondsPerDay;
}
long COleDateTimeSpan::GetHours() const {
    return RoundToSeconds(m_span) % kSecondsPerDay / 3600;
}
long COleDateTimeSpan::GetMinutes() const {
    return RoundToSeconds(m_span) % 3600 / 60;
}
long COleDateTimeSpan::GetSeconds() const {
    return RoundToSeconds(m_span) % 60;
}

QString COleDateTimeSpan::Format(const char* format) const {
    if (m_status != valid || format == nullptr) {
        return {};
    }
    return FormatFields(format, [this](char field, bool dropZeros, QString& out) {
        switch (field) {
        case 'D':
            out += QString::number(GetDays());
            return true;
        case 'H':
            // Hours are what remains after whole days, so a span of 1.5 days prints 12 here, not
            // 36; the days appear only through D.
            out += Number(GetHours(), 2, dropZeros);
            return true;
        case 'M':
            out += Number(GetMinutes(), 2, dropZeros);
            return true;
        case 'S':
            out += Number(GetSeconds(), 2, dropZeros);
            return true;
        default:
            return false;
        }
    });
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
    COleDateTimeSpan result(m_span + other.m_span);
    // One invalid operand makes the sum invalid. Subtraction inherits this, because it adds the
    // negated span and negation keeps the status.
    result.m_status = (m_status == valid && other.m_status == valid) ? valid : invalid;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const {
    return *this + (-other);
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
    COleDateTimeSpan result(-m_span);
    result.m_status = m_status;
    return result;
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& other) const {
    // Compares the numbers exactly, so spans that print alike but were calculated differently can
    // still be unequal.
    return m_status == other.m_status && m_span == other.m_span;
}

COleDateTime::COleDateTime(DATE dt) : m_dt(dt) {
    // Refuses NaN along with values out of range; m_dt keeps the number it was given even then.
    if (!(dt >= kMinDate && dt <= kMaxDate)) {
        m_status = invalid;
    }
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime::COleDateTime(const SYSTEMTIME& time) {
    // Milliseconds and the day of the week in the structure are ignored.
    SetDateTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
}

COleDateTime::COleDateTime(std::time_t time) {
    // The date holds local time, so the same time_t gives different fields in different time
    // zones.
    std::tm tm{};
    if (localtime_r(&time, &tm) == nullptr) {
        m_status = invalid;
        return;
    }
    SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return COleDateTime(now);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // On failure m_dt keeps its former value and only the status tells that it doesn't count. The
    // result is 0 for success and 1 for failure.
    m_status = FieldsToOleDate(year, month, day, hour, minute, second, m_dt) ? valid : invalid;
    return m_status == valid ? 0 : 1;
}

// Each generated getter decodes the date afresh and gives -1 when it is invalid. Because of the
// rounding in OleDateToFields, they agree with one another on a time close to the next second.
#define OLE_DATE_FIELD(name, member)                                                                         \
    int COleDateTime::name() const {                                                                         \
        OleDateFields fields{};                                                                              \
        return m_status == valid && OleDateToFields(m_dt, fields) ? fields.member : -1;                      \
    }
OLE_DATE_FIELD(GetYear, year)
OLE_DATE_FIELD(GetMonth, month)
OLE_DATE_FIELD(GetDay, day)
OLE_DATE_FIELD(GetHour, hour)
OLE_DATE_FIELD(GetMinute, minute)
OLE_DATE_FIELD(GetSecond, second)
#undef OLE_DATE_FIELD

int COleDateTime::GetDayOfWeek() const {
    OleDateFields fields{};
    // Counts from 1 for Sunday to 7 for Saturday, one more than the field and than wDayOfWeek in a
    // SYSTEMTIME.
    return m_status == valid && OleDateToFields(m_dt, fields) ? fields.dayOfWeek + 1 : -1;
}

int COleDateTime::GetDayOfYear() const {
    OleDateFields fields{};
    return m_status == valid && OleDateToFields(m_dt, fields) ? fields.dayOfYear : -1;
}

// Leaves time untouched when it returns false. The milliseconds are 0 because decoding goes no
// finer than a second.
bool COleDateTime::GetAsSystemTime(SYSTEMTIME& time) const {
    OleDateFields f{};
    if (m_status != valid || !OleDateToFields(m_dt, f)) {
        return false;
    }
    time = SYSTEMTIME{static_cast<WORD>(f.year),      static_cast<WORD>(f.month),
                      static_cast<WORD>(f.dayOfWeek), static_cast<WORD>(f.day),
                      static_cast<WORD>(f.hour),      static_cast<WORD>(f.minute),
                      static_cast<WORD>(f.second),    0};
    return true;
}

std::time_t COleDateTime::GetAsTimeT() const {
    OleDateFields f{};
    if (m_status != valid || !OleDateToFields(m_dt, f)) {
        return -1;
    }
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // Lets mktime decide whether daylight saving applies. A fixed 0 would shift summer times by
    // the daylight-saving offset, and the round trip with the time_t constructor would fail.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

bool COleDateTime::ParseDateTime(const QString& text, DWORD flags) {
    // The date is year first, and \2 demands the same separator twice, so 2024-03/05 fails. The
    // look-behind wants a space between date and time. Both halves are optional, so even empty
    // text matches and has to be refused below.
    static const QRegularExpression kPattern(
        QStringLiteral("^\\s*(?:(\\d{1,4})([-/.])(\\d{1,2})\\2(\\d{1,2}))?\\s*"
                       "(?:(?<=\\s|^)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?)?\\s*$"));
    QRegularExpressionMatch match = kPattern.match(text);
    bool hasDate = match.hasMatch() && match.capturedLength(1) > 0;
    bool hasTime = match.hasMatch() && match.capturedLength(5) > 0;
    if (!match.hasMatch() || (!hasDate && !hasTime)) {
        m_status = invalid;
        return false;
    }
    // Day 0 is the starting date, so text with only a time yields just the fraction: 06:00 gives
    // 0.25.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    if (hasDate && (flags & VAR_TIMEVALUEONLY) == 0) {
        year = match.captured(1).toInt();
        month = match.captured(3).toInt();
        day = match.captured(4).toInt();
        // The number of digits decides, not the value: 29 becomes 2029 and 30 becomes 1930, but
        // 0029 stays year 29 and is refused by SetDateTime.
        if (match.capturedLength(1) <= 2) {
            year += year < 30 ? 2000 : 1900; // two-digit years as the OLE parser reads them
        }
    }
    if (hasTime && (flags & VAR_DATEVALUEONLY) == 0) {
        hour = match.captured(5).toInt();
        minute = match.captured(6).toInt();
        // Without seconds in the text the capture is empty and toInt gives 0.
        second = match.captured(7).toInt();
        QString half = match.captured(8).toUpper();
        if (!half.isEmpty()) {
            if (hour < 1 || hour > 12) {
                m_status = invalid;
                return false;
            }
            // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12
            // and 7 PM is 19.
            hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
        }
    }
    // The pattern checks only the shape; values such as month 13 or hour 25 are caught here, which
    // also sets the status.
    if (SetDateTime(year, month, day, hour, minute, second) != 0) {
        return false;
    }
    return true;
}

QString COleDateTime::Format(const char* format) const {
    OleDateFields f{};
    if (m_status != valid || format == nullptr || !OleDateToFields(m_dt, f)) {
        return {};
    }
    return FormatFields(format, [&f](char field, bool dropZeros, QString& out) {
        switch (field) {
        case 'Y':
            out += QString::number(f.year);
            return true;
        case 'y':
            out += Number(f.year % 100, 2, dropZeros);
            return true;
        case 'm':
            out += Number(f.month, 2, dropZeros);
            return true;
        case 'd':
            out += Number(f.day, 2, dropZeros);
            return true;
        case 'H':
            out += Number(f.hour, 2, dropZeros);
            return true;
        case 'I':
            // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
            out += Number(f.hour % 12 == 0 ? 12 : f.hour % 12, 2, dropZeros);
            return true;
        case 'M':
            out += Number(f.minute, 2, dropZeros);
            return true;
        case 'S':
            out += Number(f.second, 2, dropZeros);
            return true;
        case 'p':
            out += QLatin1String(f.hour < 12 ? "AM" : "PM");
            return true;
        case 'j':
            // The day of the year starts at 1 and is padded to three digits, so 1 February prints
            // as 032.
            out += Number(f.dayOfYear, 3, dropZeros);
            return true;
        case 'a':
            out += QLatin1String(kDayNames[f.dayOfWeek]).left(3);
            return true;
        case 'A':
            out += QLatin1String(kDayNames[f.dayOfWeek]);
            return true;
        case 'b':
            out += QLatin1String(kMonthNames[f.month - 1]).left(3);
            return true;
        case 'B':
            out += QLatin1String(kMonthNames[f.month - 1]);
            return true;
        default:
            return false;
        }
    });
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
        COleDateTime result;
        result.m_status = invalid;
        return result;
    }
    // Adding half a day to -1.25 gives -0.75 + 0.5 = -0.25 on the line, which is -1.75, 18:00 on
    // the same day. Adding to the raw number would land on the next day. The constructor marks a
    // sum outside the date range as invalid.
    return COleDateTime(DateFromLinear(LinearFromDate(m_dt) + span.m_span));
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    return *this + (-span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
    // Subtracting on the straight line gives true elapsed time even when the two dates lie on
    // different sides of day 0.
    COleDateTimeSpan result(LinearFromDate(m_dt) - LinearFromDate(other.m_dt));
    if (m_status != valid || other.m_status != valid) {
        result.m_status = COleDateTimeSpan::invalid;
    }
    return result;
}

bool COleDateTime::operator==(const COleDateTime& other) const {
    return m_status == other.m_status && m_dt == other.m_dt;
}

bool COleDateTime::operator<(const COleDateTime& other) const {
    // Raw numbers would sort times before day 0 backwards: -1.25 is 06:00 and -1.75 is 18:00 of
    // one day, yet -1.75 is the smaller. The status plays no part in the order.
    return LinearFromDate(m_dt) < LinearFromDate(other.m_dt);
}
