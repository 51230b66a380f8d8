// Layouts, tours, e-maps and presets of CConfigDatabase.

#include "app/config_database.h"
#include "app/database_values.h"

// Folds rows of one window each into one record per layout, limited to one user and one monitor.
// Layouts are appended to out without clearing it, and a failure part way leaves those already
// added.
bool CConfigDatabase::ReadLayouts(int userId, int monitorId, std::vector<LiveViewLayoutRecord>& out) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral(
                         "SELECT Layout_ID, Layout_Name, Display_Number, Stay_time, Wnd_Index, Device_ID, "
                         "Channel_No FROM User_Layout_Query WHERE User_ID = ? AND Monitor_ID = ? "
                         "ORDER BY Layout_ID"),
                     rows, {userId, monitorId}))
            return false;
        LiveViewLayoutRecord* current = nullptr;
        while (DbValue::Next(rows)) {
            const int id = DbValue::Int(rows, "Layout_ID");
            // Relies on the ORDER BY Layout_ID: a layout is recognised as continuing only while
            // its rows follow each other. The order of windows within it does not matter, because
            // they go into a map.
            if (current == nullptr || current->layoutId != id) {
                LiveViewLayoutRecord record;
                record.layoutId = id;
                record.name = DbValue::Text(rows, "Layout_Name");
                record.displayNumber = DbValue::Int(rows, "Display_Number");
                record.stayTime = DbValue::Int(rows, "Stay_time");
                out.push_back(record);
                // The pointer is renewed after each push_back, which may move the records.
                current = &out.back();
            }
            // A layout without windows comes as one row whose window columns are NULL.
            if (!DbValue::IsNull(rows, "Wnd_Index")) {
                const int window = DbValue::Int(rows, "Wnd_Index");
                // The window index is the key and the device and channel are the pair: a row with
                // window 2, device 3, channel 1 becomes windows[2] = {3, 1}. A repeated index
                // would replace the earlier pair.
                current->windows[window] = {DbValue::Int(rows, "Device_ID"),
                                            DbValue::Int(rows, "Channel_No")};
            }
        }
        return true;
    });
}

// Stores only the layout row itself; record.windows is not written. WriteLayoutChannelMap does
// that and needs the id set here, so it has to be called afterwards.
bool CConfigDatabase::InsertLayout(LiveViewLayoutRecord& record, int userId, int monitorId) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        if (!Execute(QStringLiteral(
                         "INSERT INTO LiveView_Layout (Layout_Name, Display_Number, Stay_time, User_ID, "
                         "Monitor_ID) VALUES (?, ?, ?, ?, ?)"),
                     rs, {record.name, record.displayNumber, record.stayTime, userId, monitorId}))
            return false;
        int id = 0;
        // Commit is reached only when the key could be read, so no layout is kept whose id the
        // caller would not learn.
        if (!ReadNewKey(QStringLiteral("LiveView_Layout"), QStringLiteral("Layout_ID"), id) ||
            !transaction.Commit())
            return false;
        record.layoutId = id;
        return true;
    });
}

// Changes the name, display number and stay time only. The owner and monitor stay as inserted, and
// changed windows need a separate WriteLayoutChannelMap call.
bool CConfigDatabase::UpdateLayout(const LiveViewLayoutRecord& record, int layoutId) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("UPDATE LiveView_Layout SET Layout_Name = ?, Display_Number = ?, Stay_time = ? "
                           "WHERE Layout_ID = ?"),
            rs, {record.name, record.displayNumber, record.stayTime, layoutId});
    });
}

bool CConfigDatabase::WriteLayoutChannelMap(int layoutId,
                                            const std::map<int32_t, std::pair<int32_t, int32_t>>& windows) {
    // Old rows are deleted first, so the rewrite is one transaction: a failed insert keeps the
    // layout's previous windows instead of a part of the new ones.
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        if (!Execute(QStringLiteral("DELETE FROM layout_channel_map WHERE Layout_ID = ?"), rs, {layoutId}))
            return false;
        // An empty map skips the loop and still commits, which clears the layout's windows. Map
        // keys are unique, so each window index is inserted once.
        for (const auto& [window, channel] : windows) {
            if (!Execute(QStringLiteral(
                             "INSERT INTO layout_channel_map (Layout_ID, Wnd_Index, Device_ID, Channel_No) "
                             "VALUES (?, ?, ?, ?)"),
                         rs, {layoutId, window, channel.first, channel.second}))
                return false;
        }
        return transaction.Commit();
    });
}

bool CConfigDatabase::DeleteLayout(int layoutId) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("DELETE FROM LiveView_Layout WHERE Layout_ID = ?"), rs, {layoutId});
    });
}

// Hands each tour to the callback while the query is still open. The callback runs inside Guarded,
// so an exception it throws ends the reading and gives false; calls already made are not undone.
// Rows come in no promised order.
bool CConfigDatabase::ReadSequences(int userId, const TourRowCallback& onRow) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT seq_id, seq_name, dwell_time FROM sequence WHERE user_id = ?"),
                     rows, {userId}))
            return false;
        while (DbValue::Next(rows)) {
            const int id = DbValue::Int(rows, "seq_id");
            const QString name = DbValue::Text(rows, "seq_name");
            // All three columns are converted before the callback is entered, so it never sees a
            // row that fails conversion.
            onRow(id, name, DbValue::Int(rows, "dwell_time"));
        }
        return true;
    });
}

// The rows are not sorted by the statement; order_no is passed along so that the caller can put
// the elements in sequence.
bool CConfigDatabase::ReadSequenceElements(int tourId, const TourElementRowCallback& onRow) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(
                QStringLiteral("SELECT device_id, channel_no, order_no FROM seq_element WHERE seq_id = ?"),
                rows, {tourId}))
            return false;
        while (DbValue::Next(rows)) {
            const int device = DbValue::Int(rows, "device_id");
            const int channel = DbValue::Int(rows, "channel_no");
            onRow(device, channel, DbValue::Int(rows, "order_no"));
        }
        return true;
    });
}

// Elements are matched by channel and not by position, so a channel that occurs twice in the tour
// loses both entries. The order_no of the remaining elements is not closed up.
bool CConfigDatabase::DeleteSequenceElement(int tourId, int deviceId, int channelNo) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("DELETE FROM seq_element WHERE seq_id = ? AND device_id = ? AND channel_no = ?"),
            rs, {tourId, deviceId, channelNo});
    });
}

// Appends the maps as a flat list; the hierarchy is only in parentMapId, and a parent may come
// after its children. A record is added once all its columns are converted, so no half-filled map
// gets into out.
bool CConfigDatabase::ReadEMaps(std::vector<EMapRecord>& out) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT Map_ID, Map_Name, Map_File_Path, Pos_X, Pos_Y, Hot_Spot_Icon, "
                                    "Parent_Map_ID, Order_in_map FROM EMap"),
                     rows))
            return false;
        while (DbValue::Next(rows)) {
            EMapRecord record;
            record.mapId = DbValue::Int(rows, "Map_ID");
            record.name = DbValue::Text(rows, "Map_Name");
            record.filePath = DbValue::Text(rows, "Map_File_Path");
            record.posX = DbValue::Int(rows, "Pos_X");
            record.posY = DbValue::Int(rows, "Pos_Y");
            record.hotSpotIcon = DbValue::Int(rows, "Hot_Spot_Icon");
            record.parentMapId = DbValue::Int(rows, "Parent_Map_ID");
            record.orderInMap = DbValue::Int(rows, "Order_in_map");
            out.push_back(record);
        }
        return true;
    });
}

// Fills the caller's array, which must hold at least count strings. Entries without a stored
// preset are not touched, so the caller must preset or clear them beforehand.
bool CConfigDatabase::ReadPresets(int deviceId, int channelNo, QString* names, int count) {
    return Guarded([&] {
        QSqlQuery rows;
        // In row order, so that of two rows with one index the later one wins.
        if (!Execute(QStringLiteral("SELECT Preset_Index, Preset_Name FROM Preset WHERE Device_ID = ? AND "
                                    "Channel_No = ? ORDER BY rowid"),
                     rows, {deviceId, channelNo}))
            return false;
        while (DbValue::Next(rows)) {
            const int index = DbValue::Int(rows, "Preset_Index");
            // Stored indexes are checked against the array: with count 4, indexes 0 to 3 are
            // written, while -1 and 4 are skipped without failing the read.
            if (index >= 0 && index < count)
                names[index] = DbValue::Text(rows, "Preset_Name");
        }
        return true;
    });
}

// Removes every row with this index, so an earlier duplicate cannot reappear in the next
// ReadPresets. The preset_number column of the channel row is not adjusted.
bool CConfigDatabase::DeletePreset(int deviceId, int channelNo, int presetIndex) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("DELETE FROM Preset WHERE Device_ID = ? AND Channel_No = ? AND Preset_Index = ?"),
            rs, {deviceId, channelNo, presetIndex});
    });
}
