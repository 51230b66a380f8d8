/*
 * Posts alarm events to a device's alarm table and checks the two results: rows in the event_log
 * table and messages on the bus. The tests create device objects, post through the table, read the
 * log back in insertion order and look at the last recorded message. Time comes from a tick
 * variable that the test code moves by hand, so the repeat interval is tested to a single tick
 * without waiting.
 */
#include "device_fixture.h"

#include "app/config_database.h"
#include "media/devices/alarm_event_table.h"
#include "media/devices/channel.h"
#include "platform/win/clock.h"

#include <QSqlQuery>

namespace {

// The fixture's constructor overwrites this before each test body runs, so ticks added by one test
// do not reach the next.
DWORD g_tick = 1000;
DWORD TestTick() {
    return g_tick;
}

class AlarmEventTableTest : public ThreadContextFixture {
protected:
    AlarmEventTableTest() {
        // The former source is kept so that the destructor can put it back; otherwise later tests
        // in the same process would read a tick that stands still.
        m_previousTick = SetTickSource(&TestTick);
        // This is 4096 ticks before the wrap, so a step of 14999 lands on 10903. Elapsed time
        // comes out right only if it is an unsigned difference, not a comparison of tick values.
        g_tick = 0xFFFFF000u; // the tick counter wraps during the tests
    }
    ~AlarmEventTableTest() override { SetTickSource(m_previousTick); }

    // Ordering by rowid makes the last element the newest row, which the tests rely on. A failed
    // query marks the test as failed but still returns, with an empty list.
    std::vector<std::pair<int, QString>> EventLog() {
        std::vector<std::pair<int, QString>> rows;
        QSqlQuery q;
        EXPECT_TRUE(CConfigDatabase::GetInstance().Execute(
            "SELECT Type, Description FROM event_log ORDER BY rowid", q));
        while (q.next())
            rows.emplace_back(q.value(0).toInt(), q.value(1).toString());
        return rows;
    }

    TickSource m_previousTick = nullptr;
    CBusRecorder m_bus;
};

TEST_F(AlarmEventTableTest, RepeatsWithinTheIntervalAreSuppressedAndStateChangesPass) {
    CTestDevice camera(MakeDeviceRecord(kDeviceIPCamera, "Cam", 1));
    CAlarmEventTable& table = *camera.GetAlarmTable();
    table.SetRepeatInterval(15000);

    table.PostEvent(0, 3, 7, kAlarmCategoryChannel, kAlarmHappened, "");
    // One tick short of the interval, so the repeat leaves no row.
    g_tick += 14999;
    table.PostEvent(0, 3, 7, kAlarmCategoryChannel, kAlarmHappened, "");
    EXPECT_EQ(1u, EventLog().size());
    // Now 15000 ticks since the logged event but 1 since the suppressed one: the interval runs
    // from the last event let through, and a suppressed repeat does not restart it.
    g_tick += 1;
    table.PostEvent(0, 3, 7, kAlarmCategoryChannel, kAlarmHappened, "");
    EXPECT_EQ(2u, EventLog().size());
    // No tick passes before this event, so the changed state alone lets it through.
    table.PostEvent(0, 3, 7, kAlarmCategoryChannel, kAlarmEnded, "");
    const auto log = EventLog();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(2, log[0].first); // motion's log type
    EXPECT_EQ("Cam,ID_string_motion_happen", log[0].second);
    EXPECT_EQ("Cam,ID_string_motion_over", log[2].second);

    const auto kinds = m_bus.Kinds(kDeviceMessageClass);
    // Four events were posted so far and three messages recorded: a suppressed repeat is kept from
    // the bus as well as from the log.
    EXPECT_EQ((std::vector<int>{6, 6, 6}), kinds);
    const RecordedMessage& last = m_bus.m_messages.back();
    EXPECT_EQ(&camera, last.device);
    EXPECT_EQ(camera.GetChannel(0), last.channel);
    ASSERT_NE(nullptr, last.alarm);
    EXPECT_EQ(kAlarmEnded, last.alarm->state);
    EXPECT_EQ(7, last.alarm->value);

    // Without an interval a repeated state never comes back; the table forgets states when cleared.
    table.SetRepeatInterval(-1);
    g_tick += 3600000;
    table.PostEvent(0, 3, 7, kAlarmCategoryChannel, kAlarmEnded, "");
    EXPECT_EQ(3u, EventLog().size());
    table.Clear();
    table.PostEvent(0, 3, 7, kAlarmCategoryChannel, kAlarmEnded, "");
    EXPECT_EQ(4u, EventLog().size());
}

TEST_F(AlarmEventTableTest, TextsFollowTheKindAndTheDevice) {
    CTestDevice camera(MakeDeviceRecord(kDeviceIPCamera, "Cam", 1));
    CTestDevice dvr(MakeDeviceRecord(kDeviceDVR, "Dvr", 2));
    // Indexes count from 0 while the generated labels count from 1, so index 5 reads channel6 and
    // input 2 reads input_port3. A text from the device replaces the input wording but not the
    // channel wording, and its percent sign must come through unchanged.
    struct Case {
        CDevice* device;
        int index, kind, value, category, state;
        const char* text;
        const char* expected;
        int logType;
        bool hasChannel;
    } cases[] = {
        {&camera, 0, 3, 1, kAlarmCategoryChannel, kAlarmHappened, "", "Cam,ID_string_motion_happen", 2, true},
        {&dvr, 1, 3, 1, kAlarmCategoryChannel, kAlarmHappened, "", "Dvr, c1, ID_string_motion_happen", 2,
         true},
        {&dvr, 5, 2, 1, kAlarmCategoryChannel, kAlarmHappened, "",
         "Dvr, ID_string_channel6, ID_string_video_lost_happen", 3, false},
        {&dvr, 0, 4, 1, kAlarmCategoryChannel, kAlarmEnded, "device text",
         "Dvr, c0, ID_string_video_block_over", 4, true},
        {&dvr, 2, 1, 9, kAlarmCategoryInput, kAlarmHappened, "",
         "Dvr, ID_string_input_port3, ID_string_io_input_happen", 5, false},
        {&dvr, 2, 1, 10, kAlarmCategoryInput, kAlarmHappened, "door 100%", "Dvr, door 100%", 5, false},
        {&dvr, 0, 6, 1, kAlarmCategoryDevice, kAlarmHappened, "", "Dvr, ID_string_temperature_alarm_happen",
         0, false},
        {&dvr, 0, 7, 1, kAlarmCategoryDevice, kAlarmEnded, "", "Dvr, ID_string_voltage_alarm_over", 0, false},
        {&dvr, 0, 8, 42, kAlarmCategoryDevice, kAlarmHappened, "", "Dvr, ID_string_unknown_alarm(42)", 0,
         false},
        {&dvr, 0, 0, 43, kAlarmCategoryDevice, kAlarmHappened, "", "Dvr, ID_string_unknown_alarm(43)", 0,
         false},
        // A kind outside the table from the device is an unknown alarm.
        {&dvr, 0, 99, 44, kAlarmCategoryDevice, kAlarmHappened, "", "Dvr, ID_string_unknown_alarm(44)", 0,
         false},
        {&dvr, 0, -5, 45, kAlarmCategoryDevice, kAlarmHappened, "", "Dvr, ID_string_unknown_alarm(45)", 0,
         false},
    };
    size_t expectedRows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        c.device->GetAlarmTable()->PostEvent(c.index, c.kind, c.value, c.category, c.state, c.text);
        const auto log = EventLog();
        // Rows pile up over the cases, so the count must grow by exactly one each time. An event
        // dropped as a repeat stops here instead of being compared with the previous case's row.
        ASSERT_EQ(++expectedRows, log.size());
        EXPECT_EQ(c.expected, log.back().second);
        EXPECT_EQ(c.logType, log.back().first);
        const RecordedMessage& m = m_bus.m_messages.back();
        EXPECT_EQ(c.hasChannel, m.channel != nullptr);
        EXPECT_EQ(c.device, m.device);
    }
}

} // namespace
