// Operation and event log rows of CConfigDatabase.

#include "app/config_database.h"
#include "app/database_values.h"

// Type is written as the literal 0 in the statement, so five values are bound for six columns.
// Binding goes by position: the value list must keep the order of the question marks, with
// description ahead of the device and channel.
bool CConfigDatabase::InsertOperateLog(const QDateTime& time, const QString& account,
                                       const QString& description, int deviceId, int channelNo) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("INSERT INTO operate_log (Log_Time, User_Account, Type, Description, "
                                      "Device_ID, Channel_No) VALUES (?, ?, 0, ?, ?, ?)"),
                       rs, {ToDbTime(time), account, description, deviceId, channelNo});
    });
}

// Unlike the operation log, the type comes from the caller and description is bound last, so the
// two value lists are not interchangeable.
bool CConfigDatabase::InsertEventLog(const QDateTime& time, const QString& account, int type, int deviceId,
                                     int channelNo, const QString& description) {
    return Guarded([&] {
        QSqlQuery rs;
        return Execute(QStringLiteral("INSERT INTO event_log (Log_Time, User_Account, Type, Device_ID, "
                                      "Channel_No, Description) VALUES (?, ?, ?, ?, ?, ?)"),
                       rs, {ToDbTime(time), account, type, deviceId, channelNo, description});
    });
}

// Both ends of the time range are inclusive. Rows reach onRow one by one in time order while the
// query is still open, and a failed query returns false before the first call.
bool CConfigDatabase::QueryOperateLog(const QDateTime& from, const QDateTime& to, const QString& account,
                                      const OperateLogRowCallback& onRow) {
    return Guarded([&] {
        static const QString columns = QStringLiteral(
            "SELECT Log_time, User_Account, Description, Device_Name, Channel_Name, Region_name "
            "FROM operate_log_query WHERE Log_time >= ? AND Log_time <= ?");
        QSqlQuery rows;
        bool ok;
        // An empty account means no account filter. The shared text stops before ORDER BY so that
        // the extra condition can still be appended to it.
        if (account.isEmpty())
            ok =
                Execute(columns + QStringLiteral(" ORDER BY Log_time"), rows, {ToDbTime(from), ToDbTime(to)});
        else
            ok = Execute(columns + QStringLiteral(" AND User_Account = ? ORDER BY Log_time"), rows,
                         {ToDbTime(from), ToDbTime(to), account});
        if (!ok)
            return false;
        // Positions in the SELECT list above.
        enum { kTime, kAccount, kDescription, kDevice, kChannel, kRegion };
        for (int row = 0; DbValue::Next(rows); ++row) {
            const QDateTime time = DbValue::Time(rows, kTime);
            const QString user = DbValue::NullableText(rows, kAccount);
            const QString description = DbValue::Text(rows, kDescription);
            const QString device = DbValue::NullableText(rows, kDevice);
            const QString channel = DbValue::NullableText(rows, kChannel);
            const QString region = DbValue::NullableText(rows, kRegion);
            // The callback takes device and channel first, which is not the SELECT order; row
            // counts from 0 within this call.
            onRow(device, channel, time, row, user, description, region);
        }
        return true;
    });
}

// The comparison is strict: with a cutoff of 12:00:00, a row stamped 12:00:00 stays. Commit is
// reached only after both deletes succeed.
bool CConfigDatabase::DeleteLogsBefore(const QDateTime& cutoff) {
    return Guarded([&] {
        CTransaction transaction(*this);
        if (!transaction.IsOpen())
            return false;
        QSqlQuery rs;
        // One converted value serves both deletes, so the two tables are cut at the same point.
        const QString bound = ToDbTime(cutoff);
        if (!Execute(QStringLiteral("DELETE FROM operate_log WHERE Log_Time < ?"), rs, {bound}))
            return false;
        if (!Execute(QStringLiteral("DELETE FROM event_log WHERE Log_Time < ?"), rs, {bound}))
            return false;
        return transaction.Commit();
    });
}
