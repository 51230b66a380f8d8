/*
 * Turns operations and events into log rows and keeps the log from growing without end. Entries
 * get their device and channel numbers from one shared rule and go to the configuration database;
 * a periodic timer runs the purge check against the system settings. The scope guard builds its
 * text at destruction from the flags its owner has set by then, and writes through the same
 * writer.
 */
#include "app/operate_log.h"

#include "app/last_error.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "ui/appearance_manager.h"

namespace {

QString Text(const QString& key) {
    return CAppearanceManager::GetInstance().GetString(key);
}

// Empty while nobody is logged in, so entries can be written before a login.
QString CurrentAccount() {
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    return user != nullptr ? user->m_account : QString(QLatin1String(""));
}

} // namespace

COperateLogWriter& COperateLogWriter::GetInstance() {
    static COperateLogWriter instance;
    return instance;
}

// The timer is set on the context of the thread that first asks for the instance; without a
// context there no periodic clean-up is set up.
COperateLogWriter::COperateLogWriter() {
    m_cleanupTimer.callback = &COperateLogWriter::OnCleanupTimer;
    m_cleanupTimer.user = this;
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->GetTimerService().SetTimer(m_cleanupTimer, kCleanupPeriodMs);
}

COperateLogWriter::~COperateLogWriter() {
    CTimerService::KillTimerIfAlive(m_cleanupTimer);
}

void COperateLogWriter::OnCleanupTimer(unsigned, void* user) {
    static_cast<COperateLogWriter*>(user)->RunCleanup(COleDateTime::GetCurrentTime());
}

// The channel wins when both are given: channel 3 of device 12 gives (12, 3) even if another
// device is passed.
std::pair<int, int> COperateLogWriter::EntryTarget(CChannel* channel, CDevice* device) {
    if (channel != nullptr)
        return {channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()};
    if (device != nullptr)
        return {device->GetDeviceId(), -1};
    return {0, -1};
}

void COperateLogWriter::WriteOperateLog(CChannel* channel, CDevice* device, const QString& text) {
    const auto [deviceId, channelNo] = EntryTarget(channel, device);
    CConfigDatabase::GetInstance().InsertOperateLog(QDateTime::currentDateTime(), CurrentAccount(), text,
                                                    deviceId, channelNo);
}

void COperateLogWriter::WriteEventLog(CChannel* channel, CDevice* device, int type, const QString& text) {
    const auto [deviceId, channelNo] = EntryTarget(channel, device);
    CConfigDatabase::GetInstance().InsertEventLog(QDateTime::currentDateTime(), CurrentAccount(), type,
                                                  deviceId, channelNo, text);
}

bool COperateLogWriter::QueryOperateLog(const QDateTime& from, const QDateTime& to, const QString& account,
                                        const CConfigDatabase::OperateLogRowCallback& onRow) {
    // Without the permit the result is false and onRow is not called.
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_LOG_QUERY, false))
        return false;
    return CConfigDatabase::GetInstance().QueryOperateLog(from, to, account, onRow);
}

void COperateLogWriter::RunCleanup(const COleDateTime& now) {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    const COleDateTime& last = settings.m_lastClearLog;
    // An unreadable LastClearLog, or one in the future, would hold the clean-up back for good: it
    // counts as never cleared, and the clean-up below sets it to now.
    if (last.GetStatus() == COleDateTime::valid && last <= now) {
        // Half a second is added before truncating, so rounding in the fractional day count does
        // not cost a whole day: 2.999999 days becomes 3 and satisfies a period of 3.
        const long long elapsedDays = static_cast<long long>((now - last).GetTotalDays() + 0.5 / 86400.0);
        if (elapsedDays < settings.m_logClearPeriod)
            return;
    }
    // The period decides how often a purge runs, the save time how many days of entries survive
    // it.
    const COleDateTime cutoff = now - COleDateTimeSpan(settings.m_logSaveTime, 0, 0, 0);
    const QDateTime cutoffTime(QDate(cutoff.GetYear(), cutoff.GetMonth(), cutoff.GetDay()),
                               QTime(cutoff.GetHour(), cutoff.GetMinute(), cutoff.GetSecond()));
    CConfigDatabase::GetInstance().DeleteLogsBefore(cutoffTime);
    // Moves on even when the purge failed, so a broken file is not retried on every tick.
    SYSTEMTIME stamp;
    now.GetAsSystemTime(stamp);
    settings.SetLastClearLog(stamp);
}

COperateLogGuard::COperateLogGuard(const char* textKey, CChannel* channel)
    : m_textKey(QLatin1String(textKey)), m_channel(channel) {}

COperateLogGuard::~COperateLogGuard() {
    if (m_disabled != 0)
        return;
    QString text = Text(m_textKey);
    // Success has to be set explicitly, so an early return is logged as a failure.
    if (m_succeeded == 0) {
        const QString failed = Text(QStringLiteral("ID_string_log_operate_failed"));
        // The three-argument form substitutes in one pass, so a "%1" inside the error text stays
        // as it is.
        if (m_appendLastError != 0)
            text = QStringLiteral("%1 %2:%3").arg(text, failed, GetLastErrorText());
        else
            text = QStringLiteral("%1 %2").arg(text, failed);
    }
    // The caller shows why its operation failed after this: a log that cannot be written (a full
    // disk) must not put its own error in the place of that reason.
    const QString reason = GetLastErrorText();
    COperateLogWriter::GetInstance().WriteOperateLog(m_channel, nullptr, text);
    if (m_succeeded == 0)
        GetLastErrorText() = reason;
}
