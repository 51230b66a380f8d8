/*
 * Checks COleDateTime and COleDateTimeSpan, which hold days as a double counted from 1899-12-30.
 * The tests build values from calendar fields, text or system times, then compare the getters, the
 * raw number or the text of Format with a known answer. A value that could not be built has the
 * status invalid, and the getters, Format and the + operator have to show that. The last test
 * changes TZ for the whole process and puts it back.
 */
#include "platform/win/ole_datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(OleDateTimeTest, DaysCountFromTheOleEpoch) {
    struct Case {
        int y, mo, d, h, mi, s;
        double dt;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},   {1899, 12, 31, 0, 0, 0, 1.0},   {1900, 1, 1, 12, 0, 0, 2.5},
        {1899, 12, 29, 6, 0, 0, -1.25}, {1970, 1, 1, 0, 0, 0, 25569.0}, {2000, 2, 29, 18, 0, 0, 36585.75},
    };
    for (const Case& c : cases) {
        // Before the epoch the whole part counts days backwards, but the fraction still counts
        // forwards from midnight: 1899-12-29 06:00 is day -1 and a quarter day, stored as -1.25,
        // not -0.75.
        COleDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(dt.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(dt.m_dt, c.dt) << c.y << "-" << c.mo << "-" << c.d;
        COleDateTime back(c.dt);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
    }
    EXPECT_EQ(COleDateTime(1970, 1, 1, 0, 0, 0).GetDayOfWeek(), 5); // Thursday, 1 = Sunday
}

TEST(OleDateTimeTest, OutOfRangeFieldsMakeAnInvalidDate) {
    EXPECT_EQ(COleDateTime(2023, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(2024, 13, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(99, 1, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(2024, 1, 1, 24, 0, 0).GetStatus(), COleDateTime::invalid);
    COleDateTime bad(2024, 1, 1, 0, 60, 0);
    EXPECT_EQ(bad.GetYear(), -1);
    EXPECT_TRUE(bad.Format("%Y").isEmpty());
}

TEST(OleDateTimeTest, FieldsRoundToTheNearestSecond) {
    COleDateTime dt(2024, 5, 6, 23, 59, 59);
    // 23:59:59.6 is nearer to the next midnight, so the carry has to reach the day; cutting the
    // fraction would give second 59 on the 6th.
    dt.m_dt += 0.6 / 86400.0;
    EXPECT_EQ(dt.GetDay(), 7);
    EXPECT_EQ(dt.GetHour(), 0);
    EXPECT_EQ(dt.GetSecond(), 0);
}

TEST(OleDateTimeTest, ParsesTheWrittenFormsAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
        const char* formatted;
    } cases[] = {
        {"1970-1-1 0:0:0", true, "1970-01-01 00:00:00"},
        {"2024-03-05 13:04:59", true, "2024-03-05 13:04:59"},
        {"2024/3/5", true, "2024-03-05 00:00:00"},
        {"13:04", true, "1899-12-30 13:04:00"},
        {"2024-03-05 1:02:03 PM", true, "2024-03-05 13:02:03"},
        {"2024-02-30", false, ""},
        {"yesterday", false, ""},
        {"", false, ""},
        {"2024-03-05 25:00", false, ""},
    };
    for (const Case& c : cases) {
        COleDateTime dt;
        EXPECT_EQ(dt.ParseDateTime(QString::fromUtf8(c.text)), c.ok) << c.text;
        EXPECT_EQ(dt.GetStatus(), c.ok ? COleDateTime::valid : COleDateTime::invalid) << c.text;
        // A time alone lands on day zero, 1899-12-30. A failed parse leaves an invalid value whose
        // text is empty, which is what the rejected rows expect.
        EXPECT_EQ(dt.Format("%Y-%m-%d %H:%M:%S"), QString::fromUtf8(c.formatted)) << c.text;
    }
}

TEST(OleDateTimeTest, ArithmeticAcrossTheEpochFollowsTheTimeLine) {
    COleDateTime before(1899, 12, 29, 18, 0, 0);
    // The stored values are -1.75 and a span of 0.5; adding them directly gives -1.25, which is
    // 06:00 on the 29th. On a straight time line the start is -0.25, so the sum is 0.25, 06:00 on
    // the 30th.
    COleDateTime after = before + COleDateTimeSpan(0, 12, 0, 0);
    EXPECT_EQ(after.Format("%Y-%m-%d %H:%M"), QStringLiteral("1899-12-30 06:00"));
    EXPECT_NEAR((after - before).GetTotalHours(), 12.0, 1e-9);
    // As raw doubles these are -1.25 and -1.5, the wrong way round, so comparison needs the same
    // mapping.
    EXPECT_TRUE(COleDateTime(1899, 12, 29, 6, 0, 0) < COleDateTime(1899, 12, 29, 12, 0, 0));
    COleDateTime invalid(2024, 2, 30, 0, 0, 0);
    EXPECT_EQ((invalid + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTimeTest, SpanPartsAndText) {
    COleDateTimeSpan span(1, 2, 3, 4);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ(span.Format("%D %H:%M:%S"), QStringLiteral("1 02:03:04"));
    COleDateTimeSpan almost(0, 0, 0, 59);
    almost.m_span += 0.6 / 86400.0;
    // 59.6 seconds round to 60, which has to carry into the minutes.
    EXPECT_EQ(almost.Format("%H:%M:%S"), QStringLiteral("00:01:00"));
    COleDateTimeSpan bad;
    bad.SetStatus(COleDateTimeSpan::invalid);
    EXPECT_TRUE(bad.Format("%H").isEmpty());
}

TEST(OleDateTimeTest, SystemTimeRoundTrip) {
    SYSTEMTIME st{2024, 7, 0, 14, 9, 8, 7, 0};
    COleDateTime dt(st);
    SYSTEMTIME back{};
    ASSERT_TRUE(dt.GetAsSystemTime(back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 7);
    EXPECT_EQ(back.wDay, 14);
    EXPECT_EQ(back.wDayOfWeek, 0); // a Sunday
    EXPECT_EQ(back.wSecond, 7);
    std::time_t t = dt.GetAsTimeT();
    EXPECT_EQ(COleDateTime(t), dt);
}

// The process's zone is read once: a zone the user set stays; without one the system's file is
// named, and local times are what they were before.
TEST(OleDateTimeTest, PinnedTimeZoneKeepsTheUsersZoneOrTheSystemOne) {
    const char* saved = std::getenv("TZ");
    // Copied, because the pointer from getenv may not survive the setenv calls below.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::time_t summer = 1782900000; // 2026-07-01, daylight saving where there is any
    const auto localHour = [&] {
        std::tm tm{};
        localtime_r(&summer, &tm);
        return tm.tm_hour * 60 + tm.tm_min;
    };

    setenv("TZ", "Asia/Kolkata", 1);
    PinLocalTimeZone();
    EXPECT_STREQ("Asia/Kolkata", std::getenv("TZ"));
    // localHour returns minutes after midnight. The instant is 10:00 UTC, so 600 + 330 gives 930,
    // or 15:30 in this zone.
    EXPECT_EQ((summer / 60 + 330) % 1440, localHour());

    unsetenv("TZ");
    // localtime_r need not look at TZ again by itself, so the removal is made known before the
    // system's zone is measured.
    tzset();
    const int systemHour = localHour();
    PinLocalTimeZone();
    EXPECT_STREQ(":/etc/localtime", std::getenv("TZ"));
    EXPECT_EQ(systemHour, localHour());

    if (before)
        setenv("TZ", before->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
