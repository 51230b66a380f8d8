// Devices, channels, regions and default-name counters of CConfigDatabase.

#include "app/config_database.h"
#include "app/database_values.h"
#include "app/device_record.h"
#include "app/password_crypto.h"
#include "app/region_record.h"

namespace {

// Builds the device half of a row for ReadDevices and leaves channelCount for it to fill. The
// columns must all be in the row, so a statement handed to ReadDevices has to select them under
// these names.
DeviceInfoRecord ReadDeviceInfo(const QSqlQuery& row) {
    DeviceInfoRecord info;
    info.model = DbValue::Text(row, "device_model");
    info.deviceType = DbValue::Int(row, "device_type");
    info.name = DbValue::Text(row, "device_name");
    info.addressKind = DbValue::Int(row, "address_type");
    info.address = DbValue::Text(row, "device_address");
    info.messagePort = DbValue::Port(row, "msg_port");
    info.streamPort = DbValue::Port(row, "stream_port");
    info.auxPort = DbValue::Port(row, "aux_port");
    info.alarmInputCount = DbValue::Int(row, "input_port_number");
    info.alarmOutputCount = DbValue::Int(row, "output_port_number");
    info.account = DbValue::Text(row, "device_user_account");
    QString error;
    // The table holds the password encrypted and the record holds it in plain form. A failed
    // decryption throws, and since the throw ends the body run by Guarded, one such row makes the
    // whole device read return false, not just that device.
    if (!PasswordCrypto::DecryptDevicePassword(DbValue::Text(row, "device_user_password"), info.password,
                                               error))
        throw CDbValueError{error};
    return info;
}

// Reads the channel half of the same joined row. It leaves operatePermit alone, because that value
// belongs to a user and not to the channel; ReadDevices sets it afterwards.
ChannelInfoRecord ReadChannelInfo(const QSqlQuery& row) {
    ChannelInfoRecord channel;
    channel.channelNo = DbValue::Int(row, "channel_no");
    channel.name = DbValue::Text(row, "channel_name");
    channel.streamType = DbValue::Int(row, "code_stream");
    channel.caps = DbValue::Int(row, "channel_caps");
    channel.presetCount = DbValue::Int(row, "preset_number");
    channel.cruisePathCount = DbValue::Int(row, "cruise_path_number");
    channel.cameraType = DbValue::Int(row, "camera_type");
    channel.regionId = DbValue::Int(row, "region_id");
    channel.mapId = DbValue::Int(row, "map_id");
    channel.mapX = DbValue::Int(row, "pos_x");
    channel.mapY = DbValue::Int(row, "pos_y");
    channel.hotSpotIcon = DbValue::Int(row, "hot_spot_icon");
    channel.orderInRegion = DbValue::Int(row, "order_in_region");
    channel.osdCmdNo = DbValue::Int(row, "OSD_cmd_no");
    return channel;
}

// Returns the stored form of a password so that it can stand directly in a list of bound values. A
// failure throws instead of returning an empty text, so the statement being prepared never runs
// and no row gets a blank password; call it only inside a Guarded body.
QString EncryptedPassword(const QString& password) {
    QString stored, error;
    if (!PasswordCrypto::EncryptDevicePassword(password, stored, error))
        throw CDbValueError{error};
    return stored;
}

} // namespace

// Gives the number for the next default name of a device type without using it up: repeated calls
// return the same value until IncrementDeviceSerialNo moves it on. A type without a counter row
// gets one, starting at 1. Returns 0 when the counter cannot be read.
int CConfigDatabase::GetNextDeviceSerialNo(int deviceType) {
    // The cached value answers first, so the table is read only for a type that has no entry in
    // the cache yet.
    const auto cached = m_nextSerialCache.find(deviceType);
    if (cached != m_nextSerialCache.end())
        return cached->second;
    int next = 0;
    const bool ok = Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT next_serial_no FROM device_serial_no WHERE device_type = ?"),
                     rows, {deviceType}))
            return false;
        if (DbValue::Next(rows)) {
            next = DbValue::Int(rows, "next_serial_no");
        } else {
            // Ends the SELECT before the same table is written, so that no open read is left on it
            // during the INSERT.
            rows.finish();
            QSqlQuery rs;
            Execute(
                QStringLiteral("INSERT INTO device_serial_no (device_type, next_serial_no) VALUES (?, 1)"),
                rs, {deviceType});
            next = 1;
        }
        return true;
    });
    // The 0 of a failure is returned before the cache is filled, so the next call asks the
    // database again instead of repeating the failure.
    if (!ok)
        return 0;
    m_nextSerialCache[deviceType] = next;
    return next;
}

// Moves the counter on after a device has been added. With 4 cached, both the cache and the table
// row go to 5. It works from the cache alone, so it does nothing for a type whose number
// GetNextDeviceSerialNo has not fetched.
void CConfigDatabase::IncrementDeviceSerialNo(int deviceType) {
    const auto cached = m_nextSerialCache.find(deviceType);
    if (cached == m_nextSerialCache.end())
        return;
    // The cache moves before the table is written, so later names in this run go on counting even
    // if the UPDATE fails.
    const int next = ++cached->second;
    Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("UPDATE device_serial_no SET next_serial_no = ? WHERE device_type = ?"),
                       rs, {next, deviceType});
    });
}

// Stores a device with its channels and reports the new id through the record. The record is
// changed only on success; after a failure it still carries the deviceId it came with.
bool CConfigDatabase::InsertDevice(DeviceRecord& record) {
    int id = 0;
    const bool ok = Guarded([&] {
        // The device and its channels go in together: a failed channel leaves no trace.
        CTransaction transaction(*this);
        // Also false when this call is nested in a transaction that has already failed, in which
        // case nothing more is sent to the database.
        if (!transaction.IsOpen())
            return false;
        const DeviceInfoRecord& info = record.info;
        QSqlQuery rs;
        // The placeholders are filled by position, so the value list must keep the order of the
        // column list. The password is encrypted while that list is built; if that throws, the
        // INSERT is not run and the scope ends without Commit.
        if (!Execute(
                QStringLiteral("INSERT INTO device (device_type, device_name, device_model, address_type, "
                               "device_address, msg_port, stream_port, aux_port, input_port_number, "
                               "output_port_number, device_user_account, device_user_password) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                rs,
                {info.deviceType, info.name, info.model, info.addressKind, info.address, info.messagePort,
                 info.streamPort, info.auxPort, info.alarmInputCount, info.alarmOutputCount, info.account,
                 EncryptedPassword(info.password)}))
            return false;
        // The key is needed before the channels can be written, because each channel row carries
        // it as device_id.
        if (!ReadNewKey(QStringLiteral("device"), QStringLiteral("device_id"), id))
            return false;
        for (const ChannelInfoRecord& channel : record.channels) {
            // Leaving here skips Commit, so the device row and the channels already inserted are
            // rolled back as well.
            if (!InsertChannel(channel, id))
                return false;
        }
        return transaction.Commit();
    });
    if (!ok)
        return false;
    record.deviceId = id;
    // Comes after the commit and outside its result: a failed counter update costs at most a
    // repeated default name and does not turn a stored device into a failure.
    IncrementDeviceSerialNo(record.info.deviceType);
    return true;
}

// Writes one channel row with a single statement and no transaction of its own, so within
// InsertDevice it shares the fate of the device. The deviceId argument decides the owner.
// operatePermit is not stored here, since permits are kept per user in Channel_Permit.
bool CConfigDatabase::InsertChannel(const ChannelInfoRecord& channel, int deviceId) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("INSERT INTO channel (device_id, channel_no, channel_name, code_stream, "
                           "channel_caps, preset_number, cruise_path_number, camera_type, region_id, "
                           "map_id, pos_x, pos_y, hot_spot_icon, order_in_region, OSD_cmd_no) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            rs,
            {deviceId, channel.channelNo, channel.name, channel.streamType, channel.caps, channel.presetCount,
             channel.cruisePathCount, channel.cameraType, channel.regionId, channel.mapId, channel.mapX,
             channel.mapY, channel.hotSpotIcon, channel.orderInRegion, channel.osdCmdNo});
    });
}

bool CConfigDatabase::DeleteDevice(int deviceId) {
    // The operation log keeps the device's entries: they stay listed, with empty names, as the
    // history of what was done. The channel rows go with the device (schema cascade).
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("DELETE FROM device WHERE device_id = ?"), rs, {deviceId});
    });
}

// Folds joined rows, one per channel, into one record per device. Rows (3, 0), (3, 1), (5, 0) give
// device 3 with two channels and device 5 with one. Records are appended to out, which is not
// cleared, and those added before a failure stay in it, so callers should use the contents only
// when the result is true.
bool CConfigDatabase::ReadDevices(std::vector<DeviceRecord>& out, const QString& statement,
                                  const QVariantList& values, bool withPermit) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(statement, rows, values))
            return false;
        DeviceRecord* current = nullptr;
        while (DbValue::Next(rows)) {
            const int id = DbValue::Int(rows, "device_id");
            // Compares with the previous device only, so the statement must sort by device_id;
            // with unsorted rows a device would appear several times, each time with part of its
            // channels.
            if (current == nullptr || current->deviceId != id) {
                DeviceRecord record;
                record.deviceId = id;
                record.info = ReadDeviceInfo(rows);
                record.info.channelCount = 0;
                out.push_back(record);
                // Taken again after each push_back, because growing the vector may move its
                // records and leave the old pointer dangling.
                current = &out.back();
            }
            ChannelInfoRecord channel = ReadChannelInfo(rows);
            // Without a user the permit is marked -1, as the statement then has no Operate_Permit
            // column to read. With a user, NULL means there is no permit row for the channel and
            // becomes 0.
            if (!withPermit)
                channel.operatePermit = -1;
            else
                channel.operatePermit =
                    DbValue::IsNull(rows, "Operate_Permit") ? 0 : DbValue::Int(rows, "Operate_Permit");
            current->channels.push_back(channel);
            ++current->info.channelCount;
        }
        return true;
    });
}

bool CConfigDatabase::ReadAllDevices(std::vector<DeviceRecord>& out) {
    return ReadDevices(out, QStringLiteral("SELECT * FROM Device_Query ORDER BY device_id, channel_no"), {},
                       false);
}

bool CConfigDatabase::ReadDevicesForUser(std::vector<DeviceRecord>& out, int userId) {
    // The user condition stands in the join and not in a WHERE clause, so channels without a
    // permit row for this user still come back, with a NULL permit.
    return ReadDevices(out,
                       QStringLiteral("SELECT q.*, p.Operate_Permit AS Operate_Permit FROM Device_Query q "
                                      "LEFT JOIN Channel_Permit p ON p.Device_ID = q.device_id AND "
                                      "p.Channel_No = q.channel_no AND p.User_Id = ? "
                                      "ORDER BY q.device_id, q.channel_no"),
                       {userId}, true);
}

// Rewrites the name, address, ports and login of a device. Type, model and the alarm input and
// output counts are not in the statement and keep their stored values, even if info holds others.
bool CConfigDatabase::UpdateDevice(const DeviceInfoRecord& info, int deviceId) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("UPDATE device SET device_name = ?, address_type = ?, device_address = ?, "
                           "msg_port = ?, stream_port = ?, aux_port = ?, device_user_account = ?, "
                           "device_user_password = ? WHERE device_id = ?"),
            rs,
            {info.name, info.addressKind, info.address, info.messagePort, info.streamPort, info.auxPort,
             info.account, EncryptedPassword(info.password), deviceId});
    });
}

// The row is found by the channelNo argument; channel.channelNo is ignored, so a channel cannot be
// renumbered here. The OSD command number is not written either and keeps the value given at
// insertion.
bool CConfigDatabase::UpdateChannel(const ChannelInfoRecord& channel, int deviceId, int channelNo) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("UPDATE channel SET channel_name = ?, code_stream = ?, channel_caps = ?, "
                           "preset_number = ?, cruise_path_number = ?, camera_type = ?, region_id = ?, "
                           "map_id = ?, pos_x = ?, pos_y = ?, hot_spot_icon = ?, order_in_region = ? "
                           "WHERE device_id = ? AND channel_no = ?"),
            rs,
            {channel.name, channel.streamType, channel.caps, channel.presetCount, channel.cruisePathCount,
             channel.cameraType, channel.regionId, channel.mapId, channel.mapX, channel.mapY,
             channel.hotSpotIcon, channel.orderInRegion, deviceId, channelNo});
    });
}

// Returns one more than the highest id in use, such as 8 when the highest is 7, and 0 on failure.
// Nothing is reserved: the id a region really gets is the one InsertRegion puts into its record.
int CConfigDatabase::GetNextRegionId() {
    int next = 0;
    Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT MAX(region_id) AS last_id FROM region"), rows) ||
            !DbValue::Next(rows))
            return false;
        // MAX over an empty table still yields one row, holding NULL, so the first region is
        // recognised by the NULL and not by a missing row.
        next = DbValue::IsNull(rows, "last_id") ? 1 : DbValue::Int(rows, "last_id") + 1;
        return true;
    });
    return next;
}

// The id is read back inside the transaction and handed to the record only after Commit, so a
// failed call leaves record.regionId as it was.
bool CConfigDatabase::InsertRegion(RegionRecord& record) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        if (!Execute(QStringLiteral("INSERT INTO region (region_name, parent_region_id, order_in_region) "
                                    "VALUES (?, ?, ?)"),
                     rs, {record.name, record.parentRegionId, record.orderInRegion}))
            return false;
        int id = 0;
        if (!ReadNewKey(QStringLiteral("region"), QStringLiteral("region_id"), id) || !transaction.Commit())
            return false;
        record.regionId = id;
        return true;
    });
}

// Appends the regions as a flat list in no promised order. The caller has to build the tree from
// parentRegionId and sort siblings by orderInRegion.
bool CConfigDatabase::ReadAllRegions(std::vector<RegionRecord>& out) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral(
                         "SELECT region_id, region_name, parent_region_id, order_in_region FROM region"),
                     rows))
            return false;
        while (DbValue::Next(rows)) {
            RegionRecord record;
            record.regionId = DbValue::Int(rows, "region_id");
            record.name = DbValue::Text(rows, "region_name");
            record.parentRegionId = DbValue::Int(rows, "parent_region_id");
            record.orderInRegion = DbValue::Int(rows, "order_in_region");
            out.push_back(record);
        }
        return true;
    });
}

// Changes only the channel that moves. Its former neighbours keep their numbers until
// CloseChannelOrderGap is called with the old region and the old position.
bool CConfigDatabase::MoveChannelToRegion(int deviceId, int channelNo, int regionId, int order) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("UPDATE channel SET region_id = ?, order_in_region = ? "
                                      "WHERE device_id = ? AND channel_no = ?"),
                       rs, {regionId, order, deviceId, channelNo});
    });
}

// Moves up the channels behind a vacated position. If the channel at 1 has left a region numbered
// 0 to 3, calling this with order 1 turns 2 and 3 into 1 and 2. The comparison includes order
// itself, so the leaving channel must be moved first; otherwise it is shifted too.
bool CConfigDatabase::CloseChannelOrderGap(int regionId, int order) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("UPDATE channel SET order_in_region = order_in_region - 1 "
                                      "WHERE region_id = ? AND order_in_region >= ?"),
                       rs, {regionId, order});
    });
}

bool CConfigDatabase::SetRegionOrder(int regionId, int order) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("UPDATE region SET order_in_region = ? WHERE region_id = ?"), rs,
                       {order, regionId});
    });
}

// Does for the child regions of one parent what CloseChannelOrderGap does for channels, with the
// same condition: the region that leaves must already have another parent or be deleted, or its
// own number drops as well.
bool CConfigDatabase::CloseRegionOrderGap(int parentRegionId, int order) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("UPDATE region SET order_in_region = order_in_region - 1 "
                                      "WHERE parent_region_id = ? AND order_in_region >= ?"),
                       rs, {parentRegionId, order});
    });
}

bool CConfigDatabase::RenameRegion(int regionId, const QString& name) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("UPDATE region SET region_name = ? WHERE region_id = ?"), rs,
                       {name, regionId});
    });
}

// Removes a region but keeps its channels, which fall back to region 0 at position 0. Both
// statements share one transaction, so a failed delete also gives the channels their old region
// and order back.
bool CConfigDatabase::DeleteRegion(int regionId) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        if (!Execute(
                QStringLiteral("UPDATE channel SET region_id = 0, order_in_region = 0 WHERE region_id = ?"),
                rs, {regionId}))
            return false;
        if (!Execute(QStringLiteral("DELETE FROM region WHERE region_id = ?"), rs, {regionId}))
            return false;
        return transaction.Commit();
    });
}
