/*
 * Builds and verifies the SQLite database that holds devices, channels, regions, users, layouts
 * and logs. Create runs the statement list in order within one transaction, so a failed build
 * leaves no half-made schema. Check reads the database's own catalogue and compares it with
 * ObjectNames, which has to be kept in step with the statements by hand: a new table or view needs
 * an entry in both. The cascading deletes act only on a connection where SQLite's foreign key
 * enforcement is on, and Create does not switch it on.
 */
#include "app/database_schema.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Keys are AUTOINCREMENT so that an id is never handed out twice: rows that still name a deleted
// device or layout (operation log, tours) must not attach to a newer one. Text columns default to
// empty text because the readers treat NULL as a broken row. The operation and event logs carry no
// foreign keys: their history outlives the devices they name.
const char* const kStatements[] = {
    "CREATE TABLE device_serial_no ("
    " device_type INTEGER PRIMARY KEY,"
    " next_serial_no INTEGER DEFAULT 1)",

    "CREATE TABLE device ("
    " device_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " device_type INTEGER DEFAULT 0,"
    " device_name TEXT DEFAULT '',"
    " device_model TEXT DEFAULT '',"
    " address_type INTEGER DEFAULT 0,"
    " device_address TEXT DEFAULT '',"
    " msg_port INTEGER DEFAULT 0,"
    " stream_port INTEGER DEFAULT 0,"
    " aux_port INTEGER DEFAULT 0,"
    " input_port_number INTEGER DEFAULT 0,"
    " output_port_number INTEGER DEFAULT 0,"
    " device_user_account TEXT DEFAULT '',"
    " device_user_password TEXT DEFAULT '')",

    "CREATE TABLE channel ("
    " device_id INTEGER NOT NULL REFERENCES device(device_id) ON DELETE CASCADE,"
    " channel_no INTEGER NOT NULL,"
    " channel_name TEXT DEFAULT '',"
    " code_stream INTEGER DEFAULT 0,"
    " channel_caps INTEGER DEFAULT 0,"
    " preset_number INTEGER DEFAULT 0,"
    " cruise_path_number INTEGER DEFAULT 0,"
    " camera_type INTEGER DEFAULT 0,"
    " region_id INTEGER DEFAULT 0,"
    " map_id INTEGER DEFAULT 0,"
    " pos_x INTEGER DEFAULT 0,"
    " pos_y INTEGER DEFAULT 0,"
    " hot_spot_icon INTEGER DEFAULT 0,"
    " order_in_region INTEGER DEFAULT 0,"
    " OSD_cmd_no INTEGER DEFAULT 0,"
    " PRIMARY KEY (device_id, channel_no))",

    "CREATE INDEX channel_region ON channel (region_id, order_in_region)",

    "CREATE TABLE region ("
    " region_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " region_name TEXT DEFAULT '',"
    " parent_region_id INTEGER DEFAULT 0,"
    " order_in_region INTEGER DEFAULT 0)",

    // Accounts are unique by exact comparison, which the user manager enforces; the schema must
    // accept two accounts that differ only in letter case, so there is no unique index here.
    "CREATE TABLE [user] ("
    " user_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_account TEXT DEFAULT '',"
    " role INTEGER DEFAULT 0,"
    " [password] TEXT DEFAULT '',"
    " user_name TEXT DEFAULT '',"
    " sex INTEGER DEFAULT 0,"
    " sys_permit INTEGER DEFAULT 0)",

    "CREATE TABLE Channel_Permit ("
    " User_Id INTEGER NOT NULL REFERENCES [user](user_id) ON DELETE CASCADE,"
    " Device_ID INTEGER NOT NULL,"
    " Channel_No INTEGER NOT NULL,"
    " Operate_Permit INTEGER DEFAULT 0,"
    " PRIMARY KEY (User_Id, Device_ID, Channel_No))",

    "CREATE TABLE LiveView_Layout ("
    " Layout_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Layout_Name TEXT DEFAULT '',"
    " Display_Number INTEGER DEFAULT 0,"
    " Stay_time INTEGER DEFAULT 20,"
    " User_ID INTEGER NOT NULL REFERENCES [user](user_id) ON DELETE CASCADE,"
    " Monitor_ID INTEGER DEFAULT 0)",

    "CREATE INDEX layout_user ON LiveView_Layout (User_ID, Monitor_ID)",

    "CREATE TABLE layout_channel_map ("
    " Layout_ID INTEGER NOT NULL REFERENCES LiveView_Layout(Layout_ID) ON DELETE CASCADE,"
    " Wnd_Index INTEGER NOT NULL,"
    " Device_ID INTEGER DEFAULT 0,"
    " Channel_No INTEGER DEFAULT 0,"
    " PRIMARY KEY (Layout_ID, Wnd_Index))",

    "CREATE TABLE EMap ("
    " Map_ID INTEGER PRIMARY KEY,"
    " Map_Name TEXT DEFAULT '',"
    " Map_File_Path TEXT DEFAULT '',"
    " Pos_X INTEGER DEFAULT 0,"
    " Pos_Y INTEGER DEFAULT 0,"
    " Hot_Spot_Icon INTEGER DEFAULT 0,"
    " Parent_Map_ID INTEGER DEFAULT 0,"
    " Order_in_map INTEGER DEFAULT 0)",

    "CREATE TABLE Preset ("
    " Device_ID INTEGER DEFAULT 0,"
    " Channel_No INTEGER DEFAULT 0,"
    " Preset_Index INTEGER DEFAULT 0,"
    " Preset_Name TEXT DEFAULT '')",

    "CREATE INDEX preset_channel ON Preset (Device_ID, Channel_No)",

    "CREATE TABLE sequence ("
    " seq_id INTEGER PRIMARY KEY,"
    " seq_name TEXT DEFAULT '',"
    " dwell_time INTEGER DEFAULT 0,"
    " user_id INTEGER DEFAULT 0)",

    "CREATE TABLE seq_element ("
    " seq_id INTEGER NOT NULL REFERENCES sequence(seq_id) ON DELETE CASCADE,"
    " device_id INTEGER DEFAULT 0,"
    " channel_no INTEGER DEFAULT 0,"
    " order_no INTEGER DEFAULT 0)",

    // Times are local "YYYY-MM-DD HH:MM:SS" text, so ranges compare as text.
    "CREATE TABLE operate_log ("
    " Log_Time TEXT NOT NULL,"
    " User_Account TEXT DEFAULT '',"
    " Type INTEGER DEFAULT 0,"
    " Description TEXT DEFAULT '',"
    " Device_ID INTEGER DEFAULT 0,"
    " Channel_No INTEGER DEFAULT -1)",

    "CREATE INDEX operate_log_time ON operate_log (Log_Time)",
    "CREATE INDEX operate_log_account ON operate_log (User_Account, Log_Time)",

    "CREATE TABLE event_log ("
    " Log_Time TEXT NOT NULL,"
    " User_Account TEXT DEFAULT '',"
    " Type INTEGER DEFAULT 0,"
    " Device_ID INTEGER DEFAULT 0,"
    " Channel_No INTEGER DEFAULT -1,"
    " Description TEXT DEFAULT '')",

    "CREATE INDEX event_log_time ON event_log (Log_Time)",

    "CREATE VIEW Device_Query AS SELECT"
    " d.device_id AS device_id, d.device_type AS device_type, d.device_name AS device_name,"
    " d.device_model AS device_model, d.address_type AS address_type,"
    " d.device_address AS device_address, d.msg_port AS msg_port, d.stream_port AS stream_port,"
    " d.aux_port AS aux_port, d.input_port_number AS input_port_number,"
    " d.output_port_number AS output_port_number, d.device_user_account AS device_user_account,"
    " d.device_user_password AS device_user_password,"
    " c.channel_no AS channel_no, c.channel_name AS channel_name, c.code_stream AS code_stream,"
    " c.channel_caps AS channel_caps, c.preset_number AS preset_number,"
    " c.cruise_path_number AS cruise_path_number, c.camera_type AS camera_type,"
    " c.region_id AS region_id, c.map_id AS map_id, c.pos_x AS pos_x, c.pos_y AS pos_y,"
    " c.hot_spot_icon AS hot_spot_icon, c.order_in_region AS order_in_region,"
    " c.OSD_cmd_no AS OSD_cmd_no"
    " FROM channel c INNER JOIN device d ON c.device_id = d.device_id",

    "CREATE VIEW User_Layout_Query AS SELECT"
    " l.Layout_ID AS Layout_ID, l.Layout_Name AS Layout_Name, l.Display_Number AS Display_Number,"
    " l.Stay_time AS Stay_time, l.User_ID AS User_ID, l.Monitor_ID AS Monitor_ID,"
    " m.Wnd_Index AS Wnd_Index, m.Device_ID AS Device_ID, m.Channel_No AS Channel_No"
    " FROM LiveView_Layout l LEFT JOIN layout_channel_map m ON l.Layout_ID = m.Layout_ID",

    "CREATE VIEW operate_log_query AS SELECT"
    " o.Log_Time AS Log_time, o.Type AS Type, o.User_Account AS User_Account,"
    " o.Description AS Description, o.Device_ID AS Device_ID, o.Channel_No AS Channel_no,"
    " c.region_id AS Region_ID, d.device_name AS Device_Name, c.channel_name AS Channel_Name,"
    " r.region_name AS Region_name"
    " FROM operate_log o"
    " LEFT JOIN device d ON o.Device_ID = d.device_id"
    " LEFT JOIN channel c ON o.Device_ID = c.device_id AND o.Channel_No = c.channel_no"
    " LEFT JOIN region r ON c.region_id = r.region_id",
};

} // namespace

namespace DatabaseSchema {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order decides which name Check reports when several are missing.
const QStringList& ObjectNames() {
    // Names stand here as SQLite's catalogue stores them: the table created as [user] is recorded
    // as user, without the brackets.
    static const QStringList names = {"device_serial_no",
                                      "device",
                                      "channel",
                                      "region",
                                      "user",
                                      "Channel_Permit",
                                      "LiveView_Layout",
                                      "layout_channel_map",
                                      "EMap",
                                      "Preset",
                                      "sequence",
                                      "seq_element",
                                      "operate_log",
                                      "event_log",
                                      "Device_Query",
                                      "User_Layout_Query",
                                      "operate_log_query"};
    return names;
}

// The statements have no IF NOT EXISTS, so on a database that already has the schema the first one
// fails and the result is false. A success leaves the old content of error untouched.
bool Create(QSqlDatabase& db, QString& error) {
    // SQLite does not nest transactions, so this fails if the connection already has one open. No
    // rollback is due here; it would throw away the caller's work.
    if (!db.transaction()) {
        error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    // Qt's SQLite driver takes a single statement per exec, hence one array entry for each. CREATE
    // INDEX fails unless its table exists, so an index has to come after its table.
    for (const char* statement : kStatements) {
        // Latin-1 turns each byte into one character, so the statements must stay plain ASCII; a
        // UTF-8 letter in a default text would be stored as two wrong characters.
        if (!query.exec(QString::fromLatin1(statement))) {
            // The text is taken first, because finish may clear the query's error. Finishing then
            // releases the statement so that it cannot stand in the way of the rollback.
            error = query.lastError().text();
            query.finish();
            // SQLite undoes CREATE statements like other changes: if the fifth fails, the four
            // before it vanish as well, and Create can be tried again on the same database.
            db.rollback();
            return false;
        }
    }
    // A failed commit, for example on a locked database, can leave the transaction open. The
    // rollback closes it; the error is read before that because a failing rollback would overwrite
    // it.
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

// The result says whether the catalogue could be read, not whether the schema is complete, so a
// caller has to look at missing as well. With Preset and sequence both absent, the result is true
// and missing is Preset, the earlier in the list. Only names are compared: an absent column or
// index goes unnoticed.
bool Check(QSqlDatabase& db, QString& missing, QString& error) {
    missing.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // SQLite reads the file's header when a query first needs it, so a file that is no database
    // can open without complaint and fail here.
    if (!query.exec("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")) {
        error = query.lastError().text();
        return false;
    }
    QSet<QString> present;
    // SQLite ignores letter case in table names, so both sides are lowered: a catalogue entry
    // channel_permit satisfies Channel_Permit.
    while (query.next())
        present.insert(query.value(0).toString().toLower());
    // next returns false at the end of the rows and on a read error alike. Without this test a
    // read broken off halfway would be reported as a missing table.
    if (query.lastError().isValid()) {
        error = query.lastError().text();
        return false;
    }
    for (const QString& name : ObjectNames()) {
        if (!present.contains(name.toLower())) {
            missing = name;
            break;
        }
    }
    return true;
}

} // namespace DatabaseSchema
