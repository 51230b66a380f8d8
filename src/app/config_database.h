#pragma once

#include "app/database_records.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct DeviceRecord;
struct DeviceInfoRecord;
struct ChannelInfoRecord;
struct RegionRecord;

// The process-wide owner of the one connection to the configuration and log database (TSRDB.db in
// the data directory) and of every table reader and writer. UI thread only; no lock.
//
// Rules every reader and writer follows: values reach statements as bound parameters only; times
// are local wall-clock times at whole seconds, stored as "YYYY-MM-DD HH:MM:SS" text; a failure
// leaves its description in the last-error text and returns false (0 for id getters); rows that
// belong together are written in one transaction, so a failure leaves the file as it was.
class CConfigDatabase {
public:
    // Row callbacks of the readers that hand rows to their callers instead of filling a container.
    using TourRowCallback = std::function<void(int tourId, const QString& name, int dwellTime)>;
    using TourElementRowCallback = std::function<void(int deviceId, int channelNo, int orderNo)>;
    using OperateLogRowCallback = std::function<void(const QString& deviceName, const QString& channelName,
                                                     const QDateTime& time, int row, const QString& account,
                                                     const QString& description, const QString& regionName)>;

    // Groups statements into one transaction. Scopes nest: only the outermost one commits, and a
    // scope that ends without Commit makes the whole transaction roll back.
    class CTransaction {
    public:
        explicit CTransaction(CConfigDatabase& db);
        ~CTransaction();
        CTransaction(const CTransaction&) = delete;
        CTransaction& operator=(const CTransaction&) = delete;
        // False when the transaction could not begin or an inner scope already failed; writers
        // then stop before their first statement.
        bool IsOpen() const { return !m_db.m_transactionFailed; }
        // True when this scope's work is (or, nested, may still be) committed.
        bool Commit();

    private:
        CConfigDatabase& m_db;
        bool m_begun = false;
        bool m_done = false;
    };

    static CConfigDatabase& GetInstance();
    ~CConfigDatabase();

    // Opens the database file read-write, creating it with the whole schema when it is absent. A
    // read-only, damaged or foreign file is never touched; the failure goes into the last-error text.
    bool Connect();
    void Close();
    bool IsConnected() const { return m_connected; }
    QString GetFilePath() const;

    // Runs one statement with its bound values. A statement beginning with "select" (after white
    // space, in any case) is a query whose rows the caller walks in recordset; anything else is a
    // command. An empty statement returns false and leaves the last-error text alone.
    bool Execute(const QString& statement, QSqlQuery& recordset, const QVariantList& values = {});
    static bool IsQueryStatement(const QString& statement);

    // Local date-time at whole seconds as stored in the database, and back.
    static QString ToDbTime(const QDateTime& time);
    static QDateTime FromDbTime(const QString& text);

    // Devices, channels, regions and default-name counters.
    int GetNextDeviceSerialNo(int deviceType);
    void IncrementDeviceSerialNo(int deviceType);
    bool InsertDevice(DeviceRecord& record);
    bool InsertChannel(const ChannelInfoRecord& channel, int deviceId);
    bool DeleteDevice(int deviceId);
    bool ReadAllDevices(std::vector<DeviceRecord>& out);
    bool ReadDevicesForUser(std::vector<DeviceRecord>& out, int userId);
    bool UpdateDevice(const DeviceInfoRecord& info, int deviceId);
    bool UpdateChannel(const ChannelInfoRecord& channel, int deviceId, int channelNo);
    int GetNextRegionId();
    bool InsertRegion(RegionRecord& record);
    bool ReadAllRegions(std::vector<RegionRecord>& out);
    bool MoveChannelToRegion(int deviceId, int channelNo, int regionId, int order);
    bool CloseChannelOrderGap(int regionId, int order);
    bool SetRegionOrder(int regionId, int order);
    bool CloseRegionOrderGap(int parentRegionId, int order);
    bool RenameRegion(int regionId, const QString& name);
    bool DeleteRegion(int regionId);

    // Users and channel permits.
    bool ReadAllUsers(std::vector<UserRecord>& out);
    // Number of rows of table user; the first-run registration needs a readable, empty table.
    bool CountUsers(int& count);
    bool InsertUser(UserRecord& record);
    bool UpdateUser(const UserRecord& values, int userId);
    bool DeleteUser(int userId);
    bool ReadChannelPermits(int userId, std::map<std::pair<int, int>, int>& out);
    bool SetChannelPermit(int userId, int deviceId, int channelNo, int permit);

    // Layouts, tours, e-maps and presets.
    bool ReadLayouts(int userId, int monitorId, std::vector<LiveViewLayoutRecord>& out);
    bool InsertLayout(LiveViewLayoutRecord& record, int userId, int monitorId);
    bool UpdateLayout(const LiveViewLayoutRecord& record, int layoutId);
    bool WriteLayoutChannelMap(int layoutId, const std::map<int32_t, std::pair<int32_t, int32_t>>& windows);
    bool DeleteLayout(int layoutId);
    bool ReadSequences(int userId, const TourRowCallback& onRow);
    bool ReadSequenceElements(int tourId, const TourElementRowCallback& onRow);
    bool DeleteSequenceElement(int tourId, int deviceId, int channelNo);
    bool ReadEMaps(std::vector<EMapRecord>& out);
    bool ReadPresets(int deviceId, int channelNo, QString* names, int count);
    bool DeletePreset(int deviceId, int channelNo, int presetIndex);

    // Operation and event logs.
    bool InsertOperateLog(const QDateTime& time, const QString& account, const QString& description,
                          int deviceId, int channelNo);
    bool InsertEventLog(const QDateTime& time, const QString& account, int type, int deviceId, int channelNo,
                        const QString& description);
    bool QueryOperateLog(const QDateTime& from, const QDateTime& to, const QString& account,
                         const OperateLogRowCallback& onRow);
    bool DeleteLogsBefore(const QDateTime& cutoff);

private:
    CConfigDatabase();
    CConfigDatabase(const CConfigDatabase&) = delete;
    CConfigDatabase& operator=(const CConfigDatabase&) = delete;

    bool OpenExisting(const QString& path);
    bool CreateNew(const QString& path);
    bool ReadNewKey(const QString& table, const QString& keyColumn, int& key);
    bool ReadDevices(std::vector<DeviceRecord>& out, const QString& statement, const QVariantList& values,
                     bool withPermit);
    // Runs a reader or writer body: a conversion failure or any other exception becomes the
    // last-error text and the failure result.
    template <class Body> bool Guarded(Body&& body);

    bool m_connected = false;
    QString m_connectionName;
    std::map<int, int> m_nextSerialCache;
    int m_transactionDepth = 0;
    bool m_transactionFailed = false;
};
