/*
 * Tests the operation and event logs against the database. Entries are written directly through
 * the writer or by a guard when its scope ends, then read back with SQL. What an entry holds also
 * depends on shared state: the user logged in at that moment and, for guards, the last-error text.
 * The later tests cover the permit needed to query the log and the cleanup of old rows by the
 * retention settings.
 */
#include "database_test_support.h"

#include "app/operate_log.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/device_fixture.h"

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

namespace {

struct LogRow {
    QString account;
    QString description;
    int deviceId;
    int channelNo;
};

// Reads the columns that both log tables share. Ordering by rowid gives the order of writing, so
// index 0 is the first entry. The table name is pasted into the SQL, so pass constants only.
std::vector<LogRow> Rows(const char* table) {
    std::vector<LogRow> rows;
    QSqlQuery q;
    EXPECT_TRUE(Db().Execute(
        QString("SELECT User_Account, Description, Device_ID, Channel_No FROM %1 ORDER BY rowid").arg(table),
        q));
    while (q.next())
        rows.push_back(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt()});
    return rows;
}

class OperateLogTest : public ThreadContextFixture {
protected:
    COperateLogWriter& Writer() { return COperateLogWriter::GetInstance(); }
};

TEST_F(OperateLogTest, EntriesNameTheirDeviceChannelAndAccount) {
    CTestDevice dvr(MakeDeviceRecord(kDeviceDVR, "Dvr", 3));
    dvr.SetDeviceId(12);
    // Without arguments the text is stored as it stands, percent signs included. Nobody is logged
    // in yet, so the account stays empty.
    Writer().WriteOperateLog(nullptr, nullptr, "before login 100% %s");
    ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("root", "pw"));
    Writer().WriteOperateLog(dvr.GetChannel(2), &dvr, "channel");
    Writer().WriteOperateLog(nullptr, &dvr, "device");
    // The device is not given here, yet the row must carry its id 12, found through the channel.
    Writer().WriteEventLog(dvr.GetChannel(1), nullptr, 3, "event");
    Writer().WriteOperateLog(nullptr, nullptr, "User %s logged in (%d)", QString("root"), 2);

    const auto ops = Rows("operate_log");
    ASSERT_EQ(4u, ops.size());
    EXPECT_EQ("User root logged in (2)", ops[3].description);
    EXPECT_EQ("", ops[0].account);
    EXPECT_EQ("before login 100% %s", ops[0].description);
    // An entry without a device stores 0, and one without a channel stores -1, since 0 could be a
    // channel number.
    EXPECT_EQ(0, ops[0].deviceId);
    EXPECT_EQ(-1, ops[0].channelNo);
    EXPECT_EQ("root", ops[1].account);
    EXPECT_EQ(12, ops[1].deviceId);
    EXPECT_EQ(2, ops[1].channelNo);
    EXPECT_EQ(12, ops[2].deviceId);
    EXPECT_EQ(-1, ops[2].channelNo);
    const auto events = Rows("event_log");
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(12, events[0].deviceId);
    EXPECT_EQ(1, events[0].channelNo);
    EXPECT_EQ(3, QueryInt("SELECT Type FROM event_log"));
    EXPECT_EQ(0, QueryInt("SELECT MAX(Type) FROM operate_log"));
}

TEST_F(OperateLogTest, GuardsWriteTheOutcomeWhenTheyLeaveScope) {
    struct Case {
        int succeeded, append, disabled;
        const char* expected;
    } cases[] = {
        {1, 1, 0, "ID_string_log_snapshot"},
        {0, 1, 0, "ID_string_log_snapshot ID_string_log_operate_failed:timeout 50%"},
        {0, 0, 0, "ID_string_log_snapshot ID_string_log_operate_failed"},
        {0, 1, 1, nullptr},
    };
    size_t rows = 0;
    for (const Case& c : cases) {
        // The percent sign shows that the error text is appended as plain text and not read as a
        // format.
        GetLastErrorText() = "timeout 50%";
        {
            // The row is written when the guard is destroyed at the closing brace, so its fields
            // must be set inside this block.
            COperateLogGuard guard("ID_string_log_snapshot");
            guard.m_succeeded = c.succeeded;
            guard.m_appendLastError = c.append;
            guard.m_disabled = c.disabled;
        }
        const auto ops = Rows("operate_log");
        if (c.expected == nullptr) {
            // A disabled guard writes nothing, not even for a failure.
            EXPECT_EQ(rows, ops.size());
            continue;
        }
        // Each enabled guard adds exactly one row.
        ASSERT_EQ(++rows, ops.size());
        EXPECT_EQ(c.expected, ops.back().description);
    }
}

TEST_F(OperateLogTest, TheLogQueryNeedsItsPermit) {
    ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("root", "pw"));
    Writer().WriteOperateLog(nullptr, nullptr, "entry");
    const QDateTime now = QDateTime::currentDateTime();
    int rows = 0;
    auto count = [&](auto&, auto&, auto&, int, auto&, auto&, auto&) { ++rows; };
    EXPECT_TRUE(Writer().QueryOperateLog(now.addSecs(-60), now.addSecs(60), "", count));
    EXPECT_EQ(1, rows);

    UserRecord clerk;
    clerk.account = "clerk";
    clerk.role = USER_ROLE_ADMIN;
    // The clerk has two other permits but not the one for the log, so the refusal must come from
    // that missing permit.
    clerk.sysPermit = SYS_PERMIT_LOCAL_CONFIG | SYS_PERMIT_USER_MANAGE;
    ASSERT_NE(nullptr, CUserManager::GetInstance().AddUser(clerk, "pw"));
    // Replaces root as the current user; 0 means that the login succeeded.
    ASSERT_EQ(
        0, CUserManager::GetInstance().Login("clerk", "pw", CUserManager::GetInstance().CurrentUserSlot()));
    EXPECT_FALSE(Writer().QueryOperateLog(now.addSecs(-60), now.addSecs(60), "", count));
    EXPECT_EQ("ID_string_no_permit", GetLastErrorText());
    // The count from root's query is unchanged, so the refused query delivered no rows.
    EXPECT_EQ(1, rows);
}

TEST_F(OperateLogTest, CleanUpFollowsTheRetentionSettings) {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // A fixed time handed to RunCleanup keeps the results independent of the real clock.
    const COleDateTime now(2026, 6, 10, 12, 0, 0);
    auto at = [](const COleDateTime& t) {
        return QDateTime(QDate(t.GetYear(), t.GetMonth(), t.GetDay()),
                         QTime(t.GetHour(), t.GetMinute(), t.GetSecond()));
    };
    auto setLast = [&](const COleDateTime& last) {
        SYSTEMTIME st;
        ASSERT_TRUE(last.GetAsSystemTime(st));
        settings.SetLastClearLog(st);
    };
    auto fill = [&] {
        Exec("DELETE FROM operate_log");
        Exec("DELETE FROM event_log");
        for (int days : {10, 7, 2, 0}) {
            // Each row is one second older than a whole number of days. With seven days kept, the
            // 10 and 7 day rows go and two stay; with none kept, even the row one second old goes.
            const QDateTime t = at(now - COleDateTimeSpan(days, 0, 0, 1));
            ASSERT_TRUE(Db().InsertOperateLog(t, "a", QString::number(days), 0, -1));
            ASSERT_TRUE(Db().InsertEventLog(t, "a", 1, 0, -1, QString::number(days)));
        }
    };
    struct Case {
        const char* name;
        int saveDays, period;
        COleDateTime last;
        int rowsLeft;
        bool cleaned;
    } cases[] = {
        {"too early", 7, 3, now - COleDateTimeSpan(2, 0, 0, 0), 4, false},
        {"due", 7, 3, now - COleDateTimeSpan(3, 0, 0, 0), 2, true},
        {"keep nothing", 0, 1, now - COleDateTimeSpan(1, 0, 0, 0), 0, true},
        {"in the future", 7, 1, now + COleDateTimeSpan(400, 0, 0, 0), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        settings.SetLogRetention(c.saveDays, c.period);
        setLast(c.last);
        Writer().RunCleanup(now);
        EXPECT_EQ(c.rowsLeft, QueryInt("SELECT COUNT(*) FROM operate_log"));
        EXPECT_EQ(c.rowsLeft, QueryInt("SELECT COUNT(*) FROM event_log"));
        // The time of the last cleanup moves to now just when a cleanup ran; otherwise the waiting
        // period would start over.
        EXPECT_EQ(c.cleaned ? now : c.last, settings.m_lastClearLog);
    }

    fill();
    // An invalid last cleanup time also counts as due: the two old rows go and a valid time is
    // stored.
    settings.m_lastClearLog.SetStatus(COleDateTime::invalid);
    settings.SetLogRetention(7, 1);
    Writer().RunCleanup(now);
    EXPECT_EQ(2, QueryInt("SELECT COUNT(*) FROM operate_log"));
    EXPECT_EQ(now, settings.m_lastClearLog);
}

} // namespace
