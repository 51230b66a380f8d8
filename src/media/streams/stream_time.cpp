/*
 * Converts stream time to and from calendar fields and OLE dates, and expands 32-bit device
 * counters to it. Breaking down and building up both use UTC rules, so the SYSTEMTIME pair is
 * reversible down to the millisecond. The local zone enters only where the wall clock is read or
 * standard time is asked for.
 */
#include "media/streams/stream_time.h"

#include <cmath>
#include <ctime>

void MicrosecondsToSystemTime(uint64_t us, SYSTEMTIME* out) {
    if (!out)
        return;
    const std::time_t seconds = std::time_t(us / kMicrosPerSecond);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    out->wYear = WORD(tm.tm_year + 1900);
    out->wMonth = WORD(tm.tm_mon + 1);
    out->wDay = WORD(tm.tm_mday);
    out->wHour = WORD(tm.tm_hour);
    out->wMinute = WORD(tm.tm_min);
    out->wSecond = WORD(tm.tm_sec);
    out->wDayOfWeek = WORD(tm.tm_wday);
    out->wMilliseconds = WORD((us % kMicrosPerSecond) / 1000);
}

uint64_t SystemTimeToMicroseconds(const SYSTEMTIME& time) {
    std::tm tm{};
    tm.tm_year = time.wYear - 1900;
    tm.tm_mon = time.wMonth - 1;
    tm.tm_mday = time.wDay;
    tm.tm_hour = time.wHour;
    tm.tm_min = time.wMinute;
    tm.tm_sec = time.wSecond;
    const std::time_t seconds = timegm(&tm);
    // The date must not lie before 1970: negative seconds would wrap to a huge unsigned value.
    return uint64_t(seconds) * kMicrosPerSecond + uint64_t(time.wMilliseconds) * 1000;
}

COleDateTime MicrosecondsToOleDateTime(uint64_t us) {
    SYSTEMTIME st;
    MicrosecondsToSystemTime(us, &st);
    COleDateTime result;
    DATE dt = 0;
    OleDateFields back{};
    // Converted there and back; a date that returns changed is marked invalid. Milliseconds are
    // dropped, so 10:00:00.900 becomes 10:00:00.
    if (!FieldsToOleDate(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, dt) ||
        !OleDateToFields(dt, back) || back.year != st.wYear || back.month != st.wMonth ||
        back.day != st.wDay || back.hour != st.wHour || back.minute != st.wMinute ||
        back.second != st.wSecond) {
        result.SetStatus(COleDateTime::invalid);
        return result;
    }
    result.m_dt = dt;
    return result;
}

uint64_t OleDateTimeToMicroseconds(const COleDateTime& time) {
    SYSTEMTIME st;
    if (time.GetStatus() != COleDateTime::valid || !time.GetAsSystemTime(st))
        return 0;
    return SystemTimeToMicroseconds(st);
}

uint64_t CurrentStreamTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    // Local fields are read as UTC: at 12:00 UTC in a UTC+2 zone this encodes 14:00.
    const std::time_t wall = timegm(&tm);
    return uint64_t(wall) * kMicrosPerSecond + uint64_t(now.tv_nsec / 1000);
}

uint64_t DeviceTimestampToMicroseconds(uint32_t ms, const COleDateTime& reference) {
    const COleDateTimeSpan sinceEpoch = reference - COleDateTime(1970, 1, 1, 0, 0, 0);
    const double seconds = std::round(sinceEpoch.GetTotalDays() * 86400.0);
    const uint64_t m = uint64_t(int64_t(seconds)) * 1000;
    const uint32_t low = uint32_t(m);
    uint64_t high = m >> 32;
    // Moves to the neighbouring 2^32 block when that is nearer: low 0xFFFFFF00 with ms 0x10 means
    // a wrapped counter, so high goes up by one.
    if (low < ms) {
        if (ms - low >= 0x80000000u)
            --high;
    } else if (low - ms > 0x80000000u) {
        ++high;
    }
    return ((high << 32) + ms) * 1000;
}

int64_t OleDateTimeToTime64NoDst(const COleDateTime& time) {
    std::tm tm{};
    SYSTEMTIME st;
    if (time.GetStatus() == COleDateTime::valid && time.GetAsSystemTime(st)) {
        tm.tm_year = st.wYear - 1900;
        tm.tm_mon = st.wMonth - 1;
        tm.tm_mday = st.wDay;
        tm.tm_hour = st.wHour;
        tm.tm_min = st.wMinute;
        tm.tm_sec = st.wSecond;
        tm.tm_wday = st.wDayOfWeek;
    }
    // Forces standard time: in a UTC+1 zone, 12:00 in summer converts to 11:00 UTC, not 10:00.
    tm.tm_isdst = 0;
    return int64_t(mktime(&tm));
}

int32_t TimeZoneBiasMinutes() {
    tzset();
    return int32_t(timezone / 60);
}

uint64_t DeviceUtcToLocalMilliseconds(uint64_t utcMs) {
    // In a UTC+8 zone the bias is -480, so the unsigned arithmetic adds 28800000 ms.
    return utcMs - uint64_t(int64_t(TimeZoneBiasMinutes()) * 60000);
}

uint64_t CStreamClock::Map(uint32_t ms) {
    if (m_reset) {
        m_reset = false;
        m_value = DeviceTimestampToMicroseconds(ms, m_base);
    } else {
        // The signed difference survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms, while a step
        // back comes out negative.
        m_value += uint64_t(int64_t(int32_t(ms - m_last)) * 1000);
    }
    m_last = ms;
    return m_value;
}
