#pragma once

#include "app/config_database.h"
#include "app/timer_service.h"
#include "platform/win/ole_datetime.h"
#include "ui/text_format.h"

#include <QDateTime>
#include <QString>

class CChannel;
class CDevice;

// The process-wide writer of the operation and event logs: stamps each entry with the local time,
// the logged-in account and the device and channel concerned, answers the log viewer's queries and
// purges old entries every three minutes by the retention settings. UI thread only.
class COperateLogWriter {
public:
    static constexpr unsigned kCleanupPeriodMs = 180000;

    static COperateLogWriter& GetInstance();
    ~COperateLogWriter();

    // Writes an operation-log entry; the text is stored as given ("%" is not interpreted). A
    // database failure only changes the last-error text.
    void WriteOperateLog(CChannel* channel, CDevice* device, const QString& text);
    // The same with a (language) format and its arguments, through the safe formatter.
    template <typename Arg, typename... Args>
    void WriteOperateLog(CChannel* channel, CDevice* device, const QString& format, const Arg& arg,
                         const Args&... args) {
        WriteOperateLog(channel, device, FormatTextV(format, arg, args...));
    }
    // Writes an event-log entry of the given type.
    void WriteEventLog(CChannel* channel, CDevice* device, int type, const QString& text);
    template <typename Arg, typename... Args>
    void WriteEventLog(CChannel* channel, CDevice* device, int type, const QString& format, const Arg& arg,
                       const Args&... args) {
        WriteEventLog(channel, device, type, FormatTextV(format, arg, args...));
    }
    // Hands each entry between from and to (both included), of one account or of all when account
    // is empty, to onRow in time order. Needs the logged-in user's log-query permit.
    bool QueryOperateLog(const QDateTime& from, const QDateTime& to, const QString& account,
                         const CConfigDatabase::OperateLogRowCallback& onRow);

    // The clean-up check at the given local time; the timer calls it with the current time.
    void RunCleanup(const COleDateTime& now);

    // (device id, channel number) of an entry: a channel gives its device and number, a device alone
    // (id, -1), neither (0, -1).
    static std::pair<int, int> EntryTarget(CChannel* channel, CDevice* device);

private:
    COperateLogWriter();
    COperateLogWriter(const COperateLogWriter&) = delete;
    COperateLogWriter& operator=(const COperateLogWriter&) = delete;

    static void OnCleanupTimer(unsigned id, void* user);

    TimerRecord m_cleanupTimer;
};

// Writes one operation entry when it leaves scope: the operation's text on success, else the text
// followed by the failed text (and the last-error text as the reason when asked).
class COperateLogGuard {
public:
    explicit COperateLogGuard(const char* textKey, CChannel* channel = nullptr);
    ~COperateLogGuard();
    COperateLogGuard(const COperateLogGuard&) = delete;
    COperateLogGuard& operator=(const COperateLogGuard&) = delete;

    const QString m_textKey;
    int m_succeeded = 0;
    int m_appendLastError = 0;
    CChannel* m_channel = nullptr;
    int m_disabled = 0;
};
