// Users and channel permits of CConfigDatabase.

#include "app/config_database.h"
#include "app/database_values.h"

// Rows are appended in user_id order and out is not cleared first, so a caller that wants only the
// current users must pass an empty vector. A failed query leaves out as it was.
bool CConfigDatabase::ReadAllUsers(std::vector<UserRecord>& out) {
    return Guarded([&] {
        QSqlQuery rows;
        // The brackets keep the reserved words user and password usable as names, and the alias
        // fixes the column name that the read below looks up.
        if (!Execute(
                QStringLiteral("SELECT user_id, user_account, role, [password] AS password, user_name, sex, "
                               "sys_permit FROM [user] ORDER BY user_id"),
                rows))
            return false;
        while (DbValue::Next(rows)) {
            UserRecord record;
            record.userId = DbValue::Int(rows, "user_id");
            record.account = DbValue::Text(rows, "user_account");
            record.role = DbValue::Int(rows, "role");
            record.passwordHash = DbValue::Text(rows, "password");
            record.name = DbValue::Text(rows, "user_name");
            record.sex = DbValue::Int(rows, "sex");
            record.sysPermit = DbValue::Int(rows, "sys_permit");
            out.push_back(record);
        }
        return true;
    });
}

// COUNT(*) yields a row even for an empty table, so no users gives true with count 0. On failure
// count is not written.
bool CConfigDatabase::CountUsers(int& count) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT COUNT(*) AS user_count FROM [user]"), rows) ||
            !DbValue::Next(rows))
            return false;
        count = DbValue::Int(rows, "user_count");
        return true;
    });
}

// The userId passed in is ignored; the database assigns the key, and the record receives it only
// after the commit.
bool CConfigDatabase::InsertUser(UserRecord& record) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        if (!Execute(QStringLiteral(
                         "INSERT INTO [user] (user_account, role, [password], user_name, sex, sys_permit) "
                         "VALUES (?, ?, ?, ?, ?, ?)"),
                     rs,
                     {record.account, record.role, record.passwordHash, record.name, record.sex,
                      record.sysPermit}))
            return false;
        int id = 0;
        // The key is read right after the insert and inside the same transaction, so that it
        // belongs to this row. It waits in a local variable because a failed commit must not leave
        // the caller's record with the id of a user that was not stored.
        if (!ReadNewKey(QStringLiteral("[user]"), QStringLiteral("user_id"), id) || !transaction.Commit())
            return false;
        record.userId = id;
        return true;
    });
}

// The row is chosen by the userId argument; values.userId is not used. All six other columns are
// overwritten, including the password hash, so the caller must pass a complete record even to
// change one field.
bool CConfigDatabase::UpdateUser(const UserRecord& values, int userId) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(
            QStringLiteral("UPDATE [user] SET user_account = ?, role = ?, [password] = ?, user_name = ?, "
                           "sex = ?, sys_permit = ? WHERE user_id = ?"),
            rs,
            {values.account, values.role, values.passwordHash, values.name, values.sex, values.sysPermit,
             userId});
    });
}

// The user's saved layouts go first, so that at no step does a layout refer to a user already
// removed. Both deletes share one transaction and are committed together.
bool CConfigDatabase::DeleteUser(int userId) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        if (!Execute(QStringLiteral("DELETE FROM LiveView_Layout WHERE User_ID = ?"), rs, {userId}))
            return false;
        if (!Execute(QStringLiteral("DELETE FROM [user] WHERE user_id = ?"), rs, {userId}))
            return false;
        return transaction.Commit();
    });
}

// Results are merged into out: a key already there is overwritten if the query returns it and kept
// if not. A row with device 3, channel 1 and permit 5 becomes out[{3, 1}] = 5.
bool CConfigDatabase::ReadChannelPermits(int userId, std::map<std::pair<int, int>, int>& out) {
    return Guarded([&] {
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT Device_ID, Channel_No, Operate_Permit FROM Channel_Permit "
                                    "WHERE User_Id = ? ORDER BY Device_ID, Channel_No"),
                     rows, {userId}))
            return false;
        while (DbValue::Next(rows)) {
            const int device = DbValue::Int(rows, "Device_ID");
            const int channel = DbValue::Int(rows, "Channel_No");
            out[{device, channel}] = DbValue::Int(rows, "Operate_Permit");
        }
        return true;
    });
}

// The lookup and the write share one transaction, since the lookup decides which statement runs.
// If a row holds permit 4, for example, setting 7 updates it and setting 0 deletes it.
bool CConfigDatabase::SetChannelPermit(int userId, int deviceId, int channelNo, int permit) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rows;
        if (!Execute(QStringLiteral("SELECT Operate_Permit FROM Channel_Permit "
                                    "WHERE User_Id = ? AND Device_ID = ? AND Channel_No = ?"),
                     rows, {userId, deviceId, channelNo}))
            return false;
        const bool exists = DbValue::Next(rows);
        // The result is released before the same table is written. The answer has to be taken from
        // rows before this call, because a finished query can no longer be stepped.
        rows.finish();
        QSqlQuery rs;
        bool ok;
        // Each statement has its own binding order; in the update the permit comes first because
        // SET precedes WHERE.
        if (!exists)
            ok = Execute(
                QStringLiteral("INSERT INTO Channel_Permit (User_Id, Device_ID, Channel_No, Operate_Permit) "
                               "VALUES (?, ?, ?, ?)"),
                rs, {userId, deviceId, channelNo, permit});
        else if (permit != 0)
            ok = Execute(QStringLiteral("UPDATE Channel_Permit SET Operate_Permit = ? "
                                        "WHERE User_Id = ? AND Device_ID = ? AND Channel_No = ?"),
                         rs, {permit, userId, deviceId, channelNo});
        else
            ok = Execute(QStringLiteral("DELETE FROM Channel_Permit WHERE User_Id = ? AND Device_ID = ? AND "
                                        "Channel_No = ?"),
                         rs, {userId, deviceId, channelNo});
        // A failed statement skips the commit through the short circuit.
        return ok && transaction.Commit();
    });
}
