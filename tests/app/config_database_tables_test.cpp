// Round trips of the layout, tour, e-map, preset, user and log tables.

#include "database_test_support.h"

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

namespace {

using Windows = std::map<int32_t, std::pair<int32_t, int32_t>>;

class TablesTest : public ::testing::Test {
protected:
    // The rows written by the tests refer to users 1 and 2. Tests that count users have to include
    // these two.
    void SetUp() override {
        Exec("INSERT INTO [user] (user_id, user_account, role) VALUES (1, 'one', 2), (2, 'two', 2)");
    }
};

// Only layouts of the given user and display are read, so 6 and 7 drop out. The two window rows of
// layout 3 become one record, keyed by window index with device and channel as the value; window 1
// has no row and so no entry. Layout 5 has no windows and must still be listed.
TEST_F(TablesTest, LayoutsGroupWindowRowsAndKeepLayoutsWithoutWindows) {
    Exec("INSERT INTO LiveView_Layout (Layout_ID, Layout_Name, Display_Number, Stay_time, User_ID, "
         "Monitor_ID) "
         "VALUES (3, 'three', 4, 15, 1, 0), (5, 'five', 9, 20, 1, 0), (6, 'other user', 1, 20, 2, 0), "
         "(7, 'other display', 1, 20, 1, 1)");
    Exec("INSERT INTO layout_channel_map VALUES (3, 0, 10, 0), (3, 2, 11, 1)");

    std::vector<LiveViewLayoutRecord> layouts;
    ASSERT_TRUE(Db().ReadLayouts(1, 0, layouts));
    ASSERT_EQ(2u, layouts.size());
    EXPECT_EQ(3, layouts[0].layoutId);
    EXPECT_EQ("three", layouts[0].name);
    EXPECT_EQ(4, layouts[0].displayNumber);
    EXPECT_EQ(15, layouts[0].stayTime);
    EXPECT_EQ((Windows{{0, {10, 0}}, {2, {11, 1}}}), layouts[0].windows);
    EXPECT_EQ(5, layouts[1].layoutId);
    EXPECT_TRUE(layouts[1].windows.empty());
}

TEST_F(TablesTest, LayoutWritersRoundTrip) {
    LiveViewLayoutRecord record;
    record.name = "mine";
    record.displayNumber = 4;
    // The insert stores the new key in the record, and the calls below pass it on.
    ASSERT_TRUE(Db().InsertLayout(record, 1, 0));
    ASSERT_GT(record.layoutId, 0);
    record.name = "renamed";
    record.displayNumber = 16;
    record.stayTime = 30;
    ASSERT_TRUE(Db().UpdateLayout(record, record.layoutId));
    // Writing the map replaces the layout's whole set of windows.
    ASSERT_TRUE(Db().WriteLayoutChannelMap(record.layoutId, {{1, {4, 0}}, {3, {4, 1}}}));

    std::vector<LiveViewLayoutRecord> layouts;
    ASSERT_TRUE(Db().ReadLayouts(1, 0, layouts));
    ASSERT_EQ(1u, layouts.size());
    EXPECT_EQ("renamed", layouts[0].name);
    EXPECT_EQ(16, layouts[0].displayNumber);
    EXPECT_EQ(30, layouts[0].stayTime);
    EXPECT_EQ((Windows{{1, {4, 0}}, {3, {4, 1}}}), layouts[0].windows);

    // An empty map is valid and clears the windows.
    ASSERT_TRUE(Db().WriteLayoutChannelMap(record.layoutId, {}));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM layout_channel_map"));

    // Puts a window row back, so that deleting the layout has one to take along.
    ASSERT_TRUE(Db().WriteLayoutChannelMap(record.layoutId, {{0, {1, 0}}}));
    ASSERT_TRUE(Db().DeleteLayout(record.layoutId));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM LiveView_Layout"));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM layout_channel_map"));
}

TEST_F(TablesTest, FailedLayoutRewriteLeavesTheFileAsItWas) {
    LiveViewLayoutRecord record;
    record.name = "kept";
    ASSERT_TRUE(Db().InsertLayout(record, 1, 0));
    ASSERT_TRUE(Db().WriteLayoutChannelMap(record.layoutId, {{0, {1, 0}}, {1, {1, 1}}}));
    // Windows 0 and 1 can be written and window 2 fails, by which time a rewrite has already
    // touched the old rows.
    dbtest::InjectInsertFailure("layout_channel_map", "NEW.Wnd_Index = 2");
    Db().Close();
    const QByteArray before = dbtest::FileDigest(Db().GetFilePath());

    EXPECT_FALSE(Db().WriteLayoutChannelMap(record.layoutId, {{0, {7, 0}}, {1, {7, 1}}, {2, {7, 2}}}));
    EXPECT_TRUE(GetLastErrorText().contains("injected failure"));
    Db().Close();
    // The same digest means that the old rows are back and nothing of the new ones stayed, since
    // delete and inserts stand or fall together.
    EXPECT_EQ(before, dbtest::FileDigest(Db().GetFilePath()));

    std::vector<LiveViewLayoutRecord> layouts;
    ASSERT_TRUE(Db().ReadLayouts(1, 0, layouts));
    ASSERT_EQ(1u, layouts.size());
    // The old channels of device 1, not those of device 7.
    EXPECT_EQ((Windows{{0, {1, 0}}, {1, {1, 1}}}), layouts[0].windows);
}

// The layout and the permit of user 1 go with the account, while user 2 and that user's layout
// stay.
TEST_F(TablesTest, DeletingAUserTakesItsLayoutsAndPermits) {
    Exec("INSERT INTO LiveView_Layout (Layout_Name, User_ID) VALUES ('a', 1), ('b', 2)");
    Exec("INSERT INTO Channel_Permit VALUES (1, 4, 0, 1)");
    ASSERT_TRUE(Db().DeleteUser(1));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM LiveView_Layout"));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM Channel_Permit"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM [user]"));
}

TEST_F(TablesTest, PresetNamesStayInsideTheSlotsAndTheLaterRowWins) {
    Exec("INSERT INTO Preset VALUES (4, 0, 0, 'gate'), (4, 0, 1, 'door'), (4, 0, 3, 'beyond'), "
         "(4, 0, -1, 'negative'), (4, 0, 1, 'door again'), (4, 1, 2, 'other channel')");
    // Three slots take the indexes 0 to 2. The rows with 3 and -1 would be written outside the
    // array if they were not skipped.
    QString names[3] = {"", "", "untouched"};
    ASSERT_TRUE(Db().ReadPresets(4, 0, names, 3));
    EXPECT_EQ("gate", names[0]);
    // Two rows share index 1, and the one inserted later is kept.
    EXPECT_EQ("door again", names[1]);
    // A slot without a row keeps what the caller put there; the row with index 2 belongs to
    // another channel.
    EXPECT_EQ("untouched", names[2]);

    // Removes both rows stored under index 1, so the earlier name cannot come back.
    ASSERT_TRUE(Db().DeletePreset(4, 0, 1));
    EXPECT_EQ(
        0,
        QueryInt("SELECT COUNT(*) FROM Preset WHERE Device_ID = 4 AND Channel_No = 0 AND Preset_Index = 1"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM Preset WHERE Channel_No = 1"));
}

TEST_F(TablesTest, ToursAndElementsReachTheirCallbacks) {
    Exec("INSERT INTO sequence VALUES (1, 'front', 5, 1), (2, 'back', 7, 1), (3, 'theirs', 9, 2)");
    Exec("INSERT INTO seq_element VALUES (1, 4, 0, 0), (1, 4, 1, 1), (2, 5, 0, 0)");
    std::vector<std::tuple<int, QString, int>> tours;
    ASSERT_TRUE(Db().ReadSequences(
        1, [&](int id, const QString& name, int dwell) { tours.emplace_back(id, name, dwell); }));
    // The rows are sorted here because the order in which the callback gets them is not part of
    // the check.
    std::sort(tours.begin(), tours.end());
    ASSERT_EQ(2u, tours.size());
    EXPECT_EQ(std::make_tuple(1, QString("front"), 5), tours[0]);
    EXPECT_EQ(std::make_tuple(2, QString("back"), 7), tours[1]);

    std::vector<std::tuple<int, int, int>> elements;
    ASSERT_TRUE(Db().ReadSequenceElements(1, [&](int d, int c, int o) { elements.emplace_back(d, c, o); }));
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{4, 0, 0}, {4, 1, 1}}), elements);

    // Takes one of tour 1's two elements and leaves the other.
    ASSERT_TRUE(Db().DeleteSequenceElement(1, 4, 1));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM seq_element WHERE seq_id = 1"));
}

TEST_F(TablesTest, EMapsReadEveryColumn) {
    // The numbers all differ, so a reader that mixed up two columns would be noticed; the negative
    // position must keep its sign.
    Exec("INSERT INTO EMap VALUES (2, 'floor', '/maps/floor.bmp', -5, 6, 3, 1, 4)");
    std::vector<EMapRecord> maps;
    ASSERT_TRUE(Db().ReadEMaps(maps));
    ASSERT_EQ(1u, maps.size());
    const EMapRecord& m = maps[0];
    EXPECT_EQ(2, m.mapId);
    EXPECT_EQ("floor", m.name);
    EXPECT_EQ("/maps/floor.bmp", m.filePath);
    EXPECT_EQ(-5, m.posX);
    EXPECT_EQ(6, m.posY);
    EXPECT_EQ(3, m.hotSpotIcon);
    EXPECT_EQ(1, m.parentMapId);
    EXPECT_EQ(4, m.orderInMap);
}

// Accounts are told apart by case: Admin and admin are two users, and the second insert must not
// fail as a duplicate.
TEST_F(TablesTest, UserRowsRoundTripAndAccountsDifferingInCaseCoexist) {
    UserRecord a{0, "Admin", "hash-a", "Ann", 1, 1, 0x3f};
    UserRecord b{0, "admin", "hash-b", "Bob", 0, 2, 0};
    ASSERT_TRUE(Db().InsertUser(a));
    ASSERT_TRUE(Db().InsertUser(b));
    EXPECT_GT(b.userId, a.userId);

    a.name = "Anne";
    a.passwordHash = "hash-a2";
    a.sysPermit = 0x10;
    ASSERT_TRUE(Db().UpdateUser(a, a.userId));
    std::vector<UserRecord> users;
    ASSERT_TRUE(Db().ReadAllUsers(users));
    // Two users from SetUp and the two added here. The indexes 2 and 3 used below rely on users
    // being read in the order of their ids.
    ASSERT_EQ(4u, users.size());
    const UserRecord& read = users[2];
    EXPECT_EQ(a.userId, read.userId);
    EXPECT_EQ("Admin", read.account);
    EXPECT_EQ("hash-a2", read.passwordHash);
    EXPECT_EQ("Anne", read.name);
    EXPECT_EQ(1, read.sex);
    EXPECT_EQ(1, read.role);
    EXPECT_EQ(0x10, read.sysPermit);
    EXPECT_EQ("admin", users[3].account);
}

// Runs one permit through its states. A 0 where there is no row creates one, 0x41 changes that
// row, a 0 on an existing row deletes it, and 0x02 creates it anew.
TEST_F(TablesTest, ChannelPermitRowsAreUpsertedAndDeletedAtZero) {
    struct Step {
        int permit;
        int rowsAfter;
    } steps[] = {{0, 1}, {0x41, 1}, {0, 0}, {0x02, 1}};
    for (const Step& s : steps) {
        ASSERT_TRUE(Db().SetChannelPermit(1, 4, 0, s.permit));
        EXPECT_EQ(s.rowsAfter, QueryInt("SELECT COUNT(*) FROM Channel_Permit WHERE User_Id = 1"));
    }
    ASSERT_TRUE(Db().SetChannelPermit(1, 4, 1, 0x41));
    std::map<std::pair<int, int>, int> permits;
    ASSERT_TRUE(Db().ReadChannelPermits(1, permits));
    // The key is the pair of device id and channel number.
    EXPECT_EQ((std::map<std::pair<int, int>, int>{{{4, 0}, 0x02}, {{4, 1}, 0x41}}), permits);
}

TEST_F(TablesTest, OperationLogQueryFiltersByTimeAndAccountAndShowsMissingNamesEmpty) {
    Exec("INSERT INTO device (device_id, device_name) VALUES (4, 'Gate'), (5, 'Gone')");
    Exec("INSERT INTO region (region_id, region_name) VALUES (2, 'Yard')");
    Exec("INSERT INTO channel (device_id, channel_no, channel_name, region_id) VALUES (4, 0, 'Cam', 2), "
         "(5, 0, 'Old', 0)");
    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0, 0));
    // Device 0 and channel -1 stand for an entry that concerns no device or channel.
    ASSERT_TRUE(Db().InsertOperateLog(t0, "", "before login", 0, -1));
    ASSERT_TRUE(Db().InsertOperateLog(t0.addSecs(1), "ann", "gate", 4, 0));
    ASSERT_TRUE(Db().InsertOperateLog(t0.addSecs(2), "bob", "gone 100%", 5, 0));
    ASSERT_TRUE(Db().InsertOperateLog(t0.addSecs(3), "ann", "device only", 4, -1));
    ASSERT_TRUE(Db().InsertOperateLog(t0.addDays(1), "ann", "next day", 0, -1));
    // Deleted only after its log entry was written, so that the entry refers to a device that no
    // longer exists.
    Exec("DELETE FROM device WHERE device_id = 5");

    struct Row {
        QString device, channel, account, description, region;
        int number;
    };
    auto query = [&](const QDateTime& from, const QDateTime& to, const QString& account) {
        std::vector<Row> rows;
        EXPECT_TRUE(Db().QueryOperateLog(from, to, account,
                                         [&](const QString& d, const QString& c, const QDateTime&, int n,
                                             const QString& a, const QString& text, const QString& r) {
                                             // The row's fields are in another order than the
                                             // callback's arguments, with the number last.
                                             rows.push_back({d, c, a, text, r, n});
                                         }));
        return rows;
    };
    // Both ends of the range count: the entries at exactly t0 and t0 plus 3 seconds are among the
    // four.
    const auto all = query(t0, t0.addSecs(3), "");
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ("before login", all[0].description);
    EXPECT_EQ("", all[0].account);
    EXPECT_EQ("Gate", all[1].device);
    EXPECT_EQ("Cam", all[1].channel);
    // The region comes by way of the channel: channel 0 of device 4 lies in region 2.
    EXPECT_EQ("Yard", all[1].region);
    EXPECT_EQ("gone 100%", all[2].description);
    // The entry itself is still listed; only the names that can no longer be looked up are empty.
    EXPECT_EQ("", all[2].device);
    EXPECT_EQ("", all[2].channel);
    EXPECT_EQ("", all[2].region);
    EXPECT_EQ("Gate", all[3].device);
    EXPECT_EQ("", all[3].channel);
    // Rows are numbered from 0 in the result, so the fourth has number 3.
    EXPECT_EQ(3, all[3].number);

    const auto ann = query(t0, t0.addDays(1), "ann");
    ASSERT_EQ(3u, ann.size());
    EXPECT_EQ("next day", ann[2].description);
    // The account has to match in case as well.
    EXPECT_TRUE(query(t0, t0.addDays(1), "Ann").empty());
}

// The cutoff itself is not purged: an entry one second earlier goes, one at exactly that time
// stays. A single call covers both the operation log and the event log.
TEST_F(TablesTest, LogPurgeDeletesOnlyOlderRowsOfBothLogs) {
    const QDateTime cutoff(QDate(2026, 2, 1), QTime(0, 0, 0));
    ASSERT_TRUE(Db().InsertOperateLog(cutoff.addSecs(-1), "a", "old", 0, -1));
    ASSERT_TRUE(Db().InsertOperateLog(cutoff, "a", "kept", 0, -1));
    ASSERT_TRUE(Db().InsertEventLog(cutoff.addDays(-3), "a", 1, 4, -1, "old event"));
    ASSERT_TRUE(Db().InsertEventLog(cutoff.addSecs(5), "a", 1, 4, -1, "new event"));
    ASSERT_TRUE(Db().DeleteLogsBefore(cutoff));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM operate_log WHERE Description = 'kept'"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM operate_log"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM event_log WHERE Description = 'new event'"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM event_log"));
}

} // namespace
