// Device, channel, region and serial-number rows.

#include "database_test_support.h"

#include "app/device_record.h"
#include "app/region_record.h"

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

namespace {

// Builds a device with the given number of channels, numbered from 0. Values that swapped columns
// could confuse, such as map x and y or alarm inputs and outputs, differ from each other. The
// channel count in info is left alone, since the reader has to work it out from the rows.
DeviceRecord MakeDevice(int type, const QString& name, int channels) {
    DeviceRecord record;
    record.info.model = "IPC";
    record.info.deviceType = type;
    record.info.name = name;
    record.info.addressKind = 1;
    record.info.address = "cam.example";
    // The highest port number; kept in a signed 16-bit value it would come back as -1.
    record.info.messagePort = 65535;
    record.info.streamPort = 8090;
    record.info.auxPort = 1;
    record.info.alarmInputCount = 4;
    record.info.alarmOutputCount = 2;
    record.info.account = "super";
    // Quotes and brackets would break a statement that pasted the text in instead of binding it.
    record.info.password = "pa'ss\"[]";
    for (int i = 0; i < channels; ++i) {
        ChannelInfoRecord c;
        c.channelNo = i;
        // For channel 0 of a device named Yard this gives: ch [0] 'Yard'. Quotes and brackets get
        // into the channel rows this way too.
        c.name = QString("ch [%1] '%2'").arg(i).arg(name);
        c.streamType = 1 + i % 2;
        c.caps = 6;
        c.presetCount = 128;
        c.cruisePathCount = 3;
        c.cameraType = 2;
        c.regionId = 0;
        c.mapId = 5;
        c.mapX = -10;
        c.mapY = 20;
        c.hotSpotIcon = 7;
        c.orderInRegion = i;
        c.osdCmdNo = 95;
        record.channels.push_back(c);
    }
    return record;
}

// Compares the fields stored in a channel row, with EXPECT so that one run shows every difference.
// The operate permit is left out because it depends on the user for whom the devices are read.
void ExpectSameChannel(const ChannelInfoRecord& a, const ChannelInfoRecord& b) {
    EXPECT_EQ(a.channelNo, b.channelNo);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.streamType, b.streamType);
    EXPECT_EQ(a.caps, b.caps);
    EXPECT_EQ(a.presetCount, b.presetCount);
    EXPECT_EQ(a.cruisePathCount, b.cruisePathCount);
    EXPECT_EQ(a.cameraType, b.cameraType);
    EXPECT_EQ(a.regionId, b.regionId);
    EXPECT_EQ(a.mapId, b.mapId);
    EXPECT_EQ(a.mapX, b.mapX);
    EXPECT_EQ(a.mapY, b.mapY);
    EXPECT_EQ(a.hotSpotIcon, b.hotSpotIcon);
    EXPECT_EQ(a.orderInRegion, b.orderInRegion);
    EXPECT_EQ(a.osdCmdNo, b.osdCmdNo);
}

TEST(DeviceRows, InsertedDevicesReadBackWithEveryStoredField) {
    DeviceRecord dvr = MakeDevice(4, "Gate \"north\"", 2);
    DeviceRecord ipc = MakeDevice(2, "Yard", 1);
    ASSERT_TRUE(Db().InsertDevice(dvr)) << GetLastErrorText().toStdString();
    ASSERT_TRUE(Db().InsertDevice(ipc));
    // Inserting writes the new key into the caller's record, and later devices get higher keys.
    EXPECT_GT(ipc.deviceId, dvr.deviceId);
    // Not the password in the clear.
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM device WHERE device_user_password LIKE '%pa''ss%'"));

    std::vector<DeviceRecord> read;
    ASSERT_TRUE(Db().ReadAllDevices(read)) << GetLastErrorText().toStdString();
    ASSERT_EQ(2u, read.size());
    const DeviceRecord& r = read[0];
    EXPECT_EQ(dvr.deviceId, r.deviceId);
    EXPECT_EQ("IPC", r.info.model);
    EXPECT_EQ(4, r.info.deviceType);
    EXPECT_EQ("Gate \"north\"", r.info.name);
    EXPECT_EQ(1, r.info.addressKind);
    EXPECT_EQ("cam.example", r.info.address);
    EXPECT_EQ(65535, r.info.messagePort);
    EXPECT_EQ(8090, r.info.streamPort);
    EXPECT_EQ(1, r.info.auxPort);
    EXPECT_EQ(4, r.info.alarmInputCount);
    EXPECT_EQ(2, r.info.alarmOutputCount);
    EXPECT_EQ("super", r.info.account);
    EXPECT_EQ("pa'ss\"[]", r.info.password);
    EXPECT_EQ(2, r.info.channelCount);
    ASSERT_EQ(2u, r.channels.size());
    for (size_t i = 0; i < r.channels.size(); ++i) {
        ExpectSameChannel(dvr.channels[i], r.channels[i]);
        // Read without a user, a channel has every permit bit set.
        EXPECT_EQ(-1, r.channels[i].operatePermit);
    }
    EXPECT_EQ(1, read[1].info.channelCount);
}

// Devices come back in the order of their ids, each with its channels in the order of their
// numbers, although the channel rows go in as 9/0, 7/1, 7/0. Device 8 has no channel and is left
// out of the result.
TEST(DeviceRows, DeviceQueryGroupsChannelsAndSkipsDevicesWithoutChannels) {
    Exec("INSERT INTO device (device_id, device_name) VALUES (7, 'seven'), (8, 'empty'), (9, 'nine')");
    Exec("INSERT INTO channel (device_id, channel_no) VALUES (9, 0), (7, 1), (7, 0)");
    std::vector<DeviceRecord> read;
    ASSERT_TRUE(Db().ReadAllDevices(read));
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(7, read[0].deviceId);
    EXPECT_EQ(2, read[0].info.channelCount);
    ASSERT_EQ(2u, read[0].channels.size());
    EXPECT_EQ(0, read[0].channels[0].channelNo);
    EXPECT_EQ(1, read[0].channels[1].channelNo);
    EXPECT_EQ(9, read[1].deviceId);
    EXPECT_EQ(1, read[1].info.channelCount);

    std::vector<DeviceRecord> none;
    Exec("DELETE FROM device");
    // Finding no device is a success with an empty list, not an error.
    ASSERT_TRUE(Db().ReadAllDevices(none));
    EXPECT_TRUE(none.empty());
}

TEST(DeviceRows, UserReaderCarriesThatUsersPermits) {
    Exec("INSERT INTO [user] (user_id, user_account) VALUES (1, 'op'), (2, 'other')");
    Exec("INSERT INTO device (device_id) VALUES (7)");
    Exec("INSERT INTO channel (device_id, channel_no) VALUES (7, 0), (7, 1)");
    // 65 is 0x41, for user 1 on channel 1. The other user's 127 on channel 0 must not show: with
    // no row of user 1's own, that channel reads 0.
    Exec("INSERT INTO Channel_Permit VALUES (1, 7, 1, 65), (2, 7, 0, 127)");
    std::vector<DeviceRecord> read;
    ASSERT_TRUE(Db().ReadDevicesForUser(read, 1));
    ASSERT_EQ(1u, read.size());
    ASSERT_EQ(2u, read[0].channels.size());
    EXPECT_EQ(0, read[0].channels[0].operatePermit);
    EXPECT_EQ(0x41, read[0].channels[1].operatePermit);
}

// Asking for a type's number creates its row with 1 and keeps the number in memory. Each insert of
// that type then moves both on, here from 1 to 2.
TEST(DeviceRows, SerialNumbersCountInsertedDevicesPerType) {
    EXPECT_EQ(1, Db().GetNextDeviceSerialNo(4));
    EXPECT_EQ(1, QueryInt("SELECT next_serial_no FROM device_serial_no WHERE device_type = 4"));
    DeviceRecord dvr = MakeDevice(4, "DVR1", 1);
    ASSERT_TRUE(Db().InsertDevice(dvr));
    EXPECT_EQ(2, QueryInt("SELECT next_serial_no FROM device_serial_no WHERE device_type = 4"));
    Exec("UPDATE device_serial_no SET next_serial_no = 50");
    // The table now says 50 but the answer is 2, so a change made to the table behind the object's
    // back goes unseen.
    EXPECT_EQ(2, Db().GetNextDeviceSerialNo(4)); // from the cache
    // A type not asked for in this run is not counted.
    DeviceRecord nvr = MakeDevice(5, "NVR", 1);
    ASSERT_TRUE(Db().InsertDevice(nvr));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM device_serial_no WHERE device_type = 5"));
}

TEST(DeviceRows, FailingChannelLeavesNoDeviceAndTheFileUnchanged) {
    // Type 4 has to be asked for first, because only then do inserts count it; otherwise the
    // unchanged number further down would prove nothing.
    ASSERT_EQ(1, Db().GetNextDeviceSerialNo(4));
    DeviceRecord first = MakeDevice(4, "first", 1);
    ASSERT_TRUE(Db().InsertDevice(first));
    ASSERT_EQ(2, Db().GetNextDeviceSerialNo(4));
    // Channel 0 of the broken device is acceptable and channel 1 is not, so the failure comes in
    // the middle of a device.
    dbtest::InjectInsertFailure("channel", "NEW.channel_no = 1");
    // The database is closed before each digest, so that the file is compared at rest and not
    // while a connection still holds it.
    Db().Close();
    const QByteArray before = dbtest::FileDigest(Db().GetFilePath());

    DeviceRecord record = MakeDevice(4, "broken", 3);
    // A made-up id shows that a failed insert leaves the caller's record as it was.
    record.deviceId = 77;
    EXPECT_FALSE(Db().InsertDevice(record));
    EXPECT_EQ(77, record.deviceId);
    EXPECT_TRUE(GetLastErrorText().contains("injected failure"));
    // The failed device must not use up a serial number, neither here in memory nor in the file.
    EXPECT_EQ(2, Db().GetNextDeviceSerialNo(4));
    Db().Close();
    EXPECT_EQ(before, dbtest::FileDigest(Db().GetFilePath()));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM device"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM channel"));
}

TEST(DeviceRows, DeletingADeviceKeepsItsOperationHistory) {
    DeviceRecord record = MakeDevice(2, "cam", 2);
    ASSERT_TRUE(Db().InsertDevice(record));
    // The log row refers to the device by id alone, and the row must outlive the device.
    ASSERT_TRUE(Db().InsertOperateLog(QDateTime::currentDateTime(), "a", "snapshot", record.deviceId, 0));
    ASSERT_TRUE(Db().DeleteDevice(record.deviceId));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM device"));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM channel"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM operate_log WHERE Device_ID = ?", {record.deviceId}));
    // Keys are not handed out again, so the history never attaches to a newer device.
    DeviceRecord next = MakeDevice(2, "new", 1);
    ASSERT_TRUE(Db().InsertDevice(next));
    EXPECT_GT(next.deviceId, record.deviceId);
}

// Name, address and password of a device can be edited, as can name, region and capabilities of a
// channel. The other values changed here (device type, model, alarm inputs, the channel's
// osdCmdNo) are ignored without an error: both updates still return true.
TEST(DeviceRows, UpdatesChangeOnlyTheEditableColumns) {
    DeviceRecord record = MakeDevice(4, "old", 1);
    ASSERT_TRUE(Db().InsertDevice(record));
    DeviceInfoRecord info = record.info;
    info.name = "new";
    info.address = "10.0.0.1";
    info.addressKind = 0;
    info.password = "654321";
    info.deviceType = 5;
    info.model = "other";
    info.alarmInputCount = 9;
    ASSERT_TRUE(Db().UpdateDevice(info, record.deviceId));
    ChannelInfoRecord channel = record.channels[0];
    channel.name = "renamed";
    channel.regionId = 3;
    channel.osdCmdNo = 1;
    channel.caps = 0x13;
    // The row is picked by the device id and the channel number passed here.
    ASSERT_TRUE(Db().UpdateChannel(channel, record.deviceId, 0));

    std::vector<DeviceRecord> read;
    ASSERT_TRUE(Db().ReadAllDevices(read));
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ("new", read[0].info.name);
    EXPECT_EQ("10.0.0.1", read[0].info.address);
    EXPECT_EQ("654321", read[0].info.password);
    EXPECT_EQ(4, read[0].info.deviceType);
    EXPECT_EQ("IPC", read[0].info.model);
    EXPECT_EQ(4, read[0].info.alarmInputCount);
    EXPECT_EQ("renamed", read[0].channels[0].name);
    EXPECT_EQ(3, read[0].channels[0].regionId);
    EXPECT_EQ(0x13, read[0].channels[0].caps);
    EXPECT_EQ(95, read[0].channels[0].osdCmdNo);
}

TEST(RegionRows, RegionsRoundTripAndCloseOrderGaps) {
    // With no regions the next id is 1; after the inserts it is one above the newest region's id.
    EXPECT_EQ(1, Db().GetNextRegionId());
    RegionRecord root{0, "root [a] 'b'", 0, 0};
    ASSERT_TRUE(Db().InsertRegion(root));
    // The children take the root's id, which exists only once the root has been inserted.
    RegionRecord a{0, "a", root.regionId, 0}, b{0, "b", root.regionId, 1}, c{0, "c", root.regionId, 2};
    ASSERT_TRUE(Db().InsertRegion(a));
    ASSERT_TRUE(Db().InsertRegion(b));
    ASSERT_TRUE(Db().InsertRegion(c));
    EXPECT_EQ(c.regionId + 1, Db().GetNextRegionId());

    // Siblings from order 2 on move down by one: c goes from 2 to 1, while a and b stay at 0 and
    // 1.
    ASSERT_TRUE(Db().CloseRegionOrderGap(root.regionId, 2));
    // Sets this one order and shifts no sibling, so b and c both still read 1 below.
    ASSERT_TRUE(Db().SetRegionOrder(a.regionId, 5));
    ASSERT_TRUE(Db().RenameRegion(b.regionId, "b \"renamed\""));
    std::vector<RegionRecord> regions;
    ASSERT_TRUE(Db().ReadAllRegions(regions));
    ASSERT_EQ(4u, regions.size());
    // Looked up by id, so that the test does not depend on the order in which regions are read.
    std::map<int, RegionRecord> byId;
    for (const RegionRecord& r : regions)
        byId[r.regionId] = r;
    EXPECT_EQ("root [a] 'b'", byId[root.regionId].name);
    EXPECT_EQ(0, byId[root.regionId].parentRegionId);
    EXPECT_EQ(5, byId[a.regionId].orderInRegion);
    EXPECT_EQ(1, byId[b.regionId].orderInRegion);
    EXPECT_EQ("b \"renamed\"", byId[b.regionId].name);
    EXPECT_EQ(1, byId[c.regionId].orderInRegion);
    EXPECT_EQ(root.regionId, byId[c.regionId].parentRegionId);
}

TEST(RegionRows, ChannelOrdersCloseAndDeletedRegionsReleaseTheirChannels) {
    Exec("INSERT INTO device (device_id) VALUES (1)");
    Exec("INSERT INTO region (region_id, region_name, parent_region_id) VALUES (3, 'r', 0), (4, 'sub', 3)");
    Exec("INSERT INTO channel (device_id, channel_no, region_id, order_in_region) VALUES "
         "(1, 0, 3, 0), (1, 1, 3, 1), (1, 2, 3, 2), (1, 3, 3, 3), (1, 4, 4, 0)");
    // In region 3 the orders 0, 1, 2, 3 become 0, 1, 1, 2: the first two lie before the gap.
    // Channel 4 is in region 4 and must not move.
    ASSERT_TRUE(Db().CloseChannelOrderGap(3, 2));
    EXPECT_EQ(0, QueryInt("SELECT order_in_region FROM channel WHERE channel_no = 0"));
    EXPECT_EQ(1, QueryInt("SELECT order_in_region FROM channel WHERE channel_no = 1"));
    EXPECT_EQ(1, QueryInt("SELECT order_in_region FROM channel WHERE channel_no = 2"));
    EXPECT_EQ(2, QueryInt("SELECT order_in_region FROM channel WHERE channel_no = 3"));
    EXPECT_EQ(0, QueryInt("SELECT order_in_region FROM channel WHERE channel_no = 4"));

    // Channel 0 of device 1 goes to region 4 at order 1, behind channel 4, which leaves channels 1
    // to 3 in region 3.
    ASSERT_TRUE(Db().MoveChannelToRegion(1, 0, 4, 1));
    EXPECT_EQ(4, QueryInt("SELECT region_id FROM channel WHERE channel_no = 0"));

    ASSERT_TRUE(Db().DeleteRegion(3));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM region WHERE region_id = 3"));
    // The three channels left in the deleted region are kept and fall back to region 0, order 0.
    EXPECT_EQ(3, QueryInt("SELECT COUNT(*) FROM channel WHERE region_id = 0 AND order_in_region = 0"));
    EXPECT_EQ(2, QueryInt("SELECT COUNT(*) FROM channel WHERE region_id = 4"));
    // Deleting does not reach down the tree: the sub-region stays and still names region 3 as its
    // parent, so whoever deletes a branch has to deal with the regions below it.
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM region WHERE region_id = 4 AND parent_region_id = 3"));
}

} // namespace
