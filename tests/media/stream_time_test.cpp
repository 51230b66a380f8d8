/*
 * Checks the conversions between calendar fields, OLE dates, device timestamps and microseconds
 * since 1970, and the cursor that turns a 32-bit millisecond counter into steady stream time. The
 * fixture sets the time zone before each test, so a conversion that applied daylight saving would
 * miss the expected values. Most expectations are differences or round trips around the clock
 * changes and the counter's wrap.
 */
#include "media/streams/play_cursor.h"
#include "media/streams/stream_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Every case runs in a zone with daylight saving: stream time must not depend on it.
class StreamTime : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        // The C library takes up the changed TZ value here.
        tzset();
    }
};

// Leaves wDayOfWeek unset, so it is not compared on values built here.
SYSTEMTIME Fields(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    SYSTEMTIME t;
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}

TEST_F(StreamTime, EpochAndMillisecondTruncation) {
    SYSTEMTIME t;
    MicrosecondsToSystemTime(0, &t);
    EXPECT_EQ(t.wYear, 1970);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 0);
    // 1 January 1970 was a Thursday, which is 4 when Sunday counts as 0.
    EXPECT_EQ(t.wDayOfWeek, 4);
    MicrosecondsToSystemTime(1000999, &t);
    EXPECT_EQ(t.wSecond, 1);
    EXPECT_EQ(t.wMilliseconds, 0);
    // 1.001999 s gives 1 ms; rounding would give 2.
    MicrosecondsToSystemTime(1001999, &t);
    EXPECT_EQ(t.wMilliseconds, 1);
}

TEST_F(StreamTime, NoHourVanishesAcrossTheSpringChange) {
    // In this zone 2013-03-31 02:00 local does not exist; stream time counts it anyway.
    const uint64_t before = SystemTimeToMicroseconds(Fields(2013, 3, 31, 1, 59, 59));
    const uint64_t gap = SystemTimeToMicroseconds(Fields(2013, 3, 31, 2, 30, 0, 250));
    const uint64_t after = SystemTimeToMicroseconds(Fields(2013, 3, 31, 3, 0, 0));
    // From 01:59:59 to 03:00:00 is 3601 s by the fields, but a clock that skips the missing hour
    // would count 1 s.
    EXPECT_EQ(after - before, 3601u * 1000000u);
    SYSTEMTIME back;
    MicrosecondsToSystemTime(gap, &back);
    EXPECT_EQ(back.wHour, 2);
    EXPECT_EQ(back.wMinute, 30);
    EXPECT_EQ(back.wMilliseconds, 250);

    // The autumn hour that repeats is one hour of stream time, not two.
    const uint64_t a = SystemTimeToMicroseconds(Fields(2013, 10, 27, 2, 0, 0));
    const uint64_t b = SystemTimeToMicroseconds(Fields(2013, 10, 27, 3, 0, 0));
    EXPECT_EQ(b - a, 3600u * 1000000u);
}

TEST_F(StreamTime, OleDateRoundTrip) {
    for (const SYSTEMTIME& f : {Fields(2013, 3, 31, 2, 30, 15), Fields(2013, 10, 27, 2, 30, 15),
                                Fields(1999, 12, 31, 23, 59, 59)}) {
        const uint64_t us = SystemTimeToMicroseconds(f);
        const COleDateTime date = MicrosecondsToOleDateTime(us);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(date.GetHour(), f.wHour);
        EXPECT_EQ(date.GetMinute(), f.wMinute);
        // 02:30:15 has no exact binary fraction of a day, so the way back must round to the whole
        // second to match.
        EXPECT_EQ(OleDateTimeToMicroseconds(date), us);
    }
    COleDateTime bad;
    bad.SetStatus(COleDateTime::invalid);
    // An invalid date gives 0, the same number as the epoch itself.
    EXPECT_EQ(OleDateTimeToMicroseconds(bad), 0u);
}

TEST_F(StreamTime, DeviceTimestampPicksTheNearestWindow) {
    const COleDateTime reference(2013, 5, 1, 12, 0, 0);
    const uint64_t refMs = SystemTimeToMicroseconds(Fields(2013, 5, 1, 12, 0, 0)) / 1000;
    const uint32_t low = uint32_t(refMs);
    EXPECT_EQ(DeviceTimestampToMicroseconds(low, reference), refMs * 1000);
    // The subtraction wraps: low is 1609999872, so earlier becomes 3757483521, while later below
    // is 3757483519. The two differ by only 2, yet must land on opposite sides of the reference,
    // each 0x7FFFFFFF ms (almost 25 days) away.
    const uint32_t earlier = low - 0x7FFFFFFFu;
    EXPECT_EQ(DeviceTimestampToMicroseconds(earlier, reference), (refMs - 0x7FFFFFFFu) * 1000);
    const uint32_t later = low + 0x7FFFFFFFu;
    EXPECT_EQ(DeviceTimestampToMicroseconds(later, reference), (refMs + 0x7FFFFFFFu) * 1000);
}

TEST_F(StreamTime, CursorHidesTheCounterWrap) {
    CPlayCursor cursor;
    const COleDateTime now = COleDateTime::GetCurrentTime();
    cursor.Reset(now, now, nullptr);
    // Each call is placed relative to the one before, so their order matters. 4294967040 is 256
    // short of the wrap, which makes 256 the time 512 ms later.
    const uint64_t first = cursor.MapTimestamp(4294967040u);
    const uint64_t second = cursor.MapTimestamp(256);
    EXPECT_EQ(second - first, 512000u);
    // A frame a little older than the previous one steps back instead of jumping ahead.
    EXPECT_EQ(cursor.MapTimestamp(200), second - 56000);
}

TEST_F(StreamTime, DeviceTimesAreStandardTime) {
    // Calendar fields taken as standard time whatever the season: one hour west of UTC fields here.
    for (const COleDateTime& date :
         {COleDateTime(2013, 1, 15, 10, 0, 0), COleDateTime(2013, 7, 15, 10, 0, 0)}) {
        SYSTEMTIME st;
        ASSERT_TRUE(date.GetAsSystemTime(st));
        const int64_t utcFields = int64_t(SystemTimeToMicroseconds(st) / 1000000);
        // Standard time here is UTC+1, so 10:00 is 09:00 UTC in both seasons; with daylight saving
        // the July date would be 7200 s off.
        EXPECT_EQ(OleDateTimeToTime64NoDst(date), utcFields - 3600);
    }
    EXPECT_EQ(TimeZoneBiasMinutes(), -60);
    // This moment falls in September 2001, during summer time, yet one hour is added, not two.
    EXPECT_EQ(DeviceUtcToLocalMilliseconds(1000000000000ull), 1000000000000ull + 3600000ull);
}

} // namespace
