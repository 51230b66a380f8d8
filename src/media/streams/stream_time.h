#pragma once

#include "platform/win/ole_datetime.h"

#include <cstdint>

// Stream time is an unsigned count of microseconds since 1970-01-01 00:00:00 of the local wall
// clock. It is broken down and built up with UTC rules, so no daylight-saving hour appears or
// vanishes; read as UTC it gives the local date and time.

inline constexpr uint64_t kMicrosPerSecond = 1000000;

void MicrosecondsToSystemTime(uint64_t us, SYSTEMTIME* out);
uint64_t SystemTimeToMicroseconds(const SYSTEMTIME& time);
// Invalid when the date cannot be represented.
COleDateTime MicrosecondsToOleDateTime(uint64_t us);
// 0 for a date that is not valid.
uint64_t OleDateTimeToMicroseconds(const COleDateTime& time);
// The local wall clock now.
uint64_t CurrentStreamTime();

// Expands the low 32 bits of a local millisecond time to the full value closest to the reference
// (within 2^31 ms either side).
uint64_t DeviceTimestampToMicroseconds(uint32_t ms, const COleDateTime& reference);

// Expands a stream's 32-bit millisecond timestamps to stream time: the first timestamp after a
// reset is placed nearest the base date, later ones add their signed 32-bit distance to the
// previous one, so the counter's wrap never shows.
class CStreamClock {
public:
    void Reset(const COleDateTime& base) {
        m_base = base;
        m_reset = true;
    }
    uint64_t Map(uint32_t ms);

private:
    bool m_reset = true;
    uint32_t m_last = 0;
    uint64_t m_value = 0;
    COleDateTime m_base;
};

// Seconds since 1970 of a local date-time with its calendar fields taken as standard time, whatever
// the season; the form device requests carry. An invalid date converts from all-zero fields.
int64_t OleDateTimeToTime64NoDst(const COleDateTime& time);

// Minutes west of UTC of the local standard time.
int32_t TimeZoneBiasMinutes();
// A device's UTC milliseconds as local milliseconds of standard time.
uint64_t DeviceUtcToLocalMilliseconds(uint64_t utcMs);
