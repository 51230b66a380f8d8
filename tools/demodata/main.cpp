// tessaron-demodata: fills the data directory ($TESSARON_HOME) for the demo of run.sh through the
// program's own settings and database code: one region holding two IP cameras and a four-channel
// NVR, each on its own loopback address and ports, as corvia-devsim serves them.
//
//   tessaron-demodata --secrets FILE [--login-account]   writes Config.ini and TSRDB.db once;
//       with --login-account also makes sure the demo account of FILE can log in, and gives it a
//       saved live-view layout of six panes showing the demo's six channels
//   tessaron-demodata --secrets FILE --devsim-config     prints the simulator's [device] sections,
//       the NVR's with recordings of yesterday and of today up to now, for the playback worktable
//
// FILE (mode 0600, made by run.sh) holds section [Demo] with Account, Password and DevicePassword.
// Passwords are read from it and from nowhere else, and are printed only by --devsim-config, whose
// output goes straight into the simulator through a pipe.

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/password_crypto.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/device_record.h"
#include "media/devices/device_manager.h"
#include "media/devices/region_record.h"
#include "platform/win/profile.h"
#include "platform/win/service.h"
#include "views/live_view_layout_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

struct DemoDevice {
    const char* name;
    const char* model;
    int type;
    int channels;
    const char* address;
    uint16_t messagePort;
    uint16_t streamPort;
};

// Addresses away from 127.0.0.1-8, which the tests' simulators use.
constexpr DemoDevice kDevices[] = {
    {"Front door", "IPC", kDeviceIPCamera, 1, "127.0.0.21", 37811, 37812},
    {"Car park", "IPC", kDeviceIPCamera, 1, "127.0.0.22", 37821, 37822},
    {"Warehouse NVR", "KVX7731", kDeviceNVR, 4, "127.0.0.23", 37831, 37832},
};
constexpr char kDeviceAccount[] = "admin";

// The NVR's catalogue: on each channel a recording every half hour, 25 minutes long; every fifth one
// an alarm (motion) recording, at a different hour on each channel.
constexpr int kRecordPeriodSeconds = 30 * 60;
constexpr int kRecordLengthSeconds = 25 * 60;
constexpr int kAlarmEvery = 5;
constexpr int kDeviceNormalRecord = 0, kDeviceAlarmRecord = 1, kDeviceMotionEvent = 1, kDeviceNoEvent = 8;
constexpr int kRecordKiBPerSecond = 64;

struct Secrets {
    QString account;
    QString password;
    QString devicePassword;
};

bool ReadSecrets(const QString& path, Secrets& secrets) {
    const QString section = QStringLiteral("Demo");
    auto read = [&](const char* key) {
        QString value;
        GetPrivateProfileString(section, QString::fromLatin1(key), QString(), value, 256, path);
        return value;
    };
    secrets.account = read("Account");
    secrets.password = read("Password");
    secrets.devicePassword = read("DevicePassword");
    return !secrets.account.isEmpty() && !secrets.password.isEmpty() && !secrets.devicePassword.isEmpty();
}

int Fail(const QString& what) {
    std::fprintf(stderr, "tessaron-demodata: %s\n%s\n", what.toLocal8Bit().constData(),
                 GetLastErrorText().toLocal8Bit().constData());
    return 1;
}

// Recordings of yesterday and of today until now. The simulator's catalogue is on the device's wall
// clock counted as UTC seconds, and the simulated device keeps this machine's local time.
void PrintDemoRecordings(int channels) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto wallClockSeconds = [](const QDateTime& t) {
        return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
    };
    const qint64 end = wallClockSeconds(now);
    const qint64 begin = wallClockSeconds(QDateTime(now.date().addDays(-1), QTime(0, 0)));
    for (int channel = 0; channel < channels; ++channel) {
        int index = 0;
        for (qint64 start = begin; start < end; start += kRecordPeriodSeconds, ++index) {
            const qint64 stop = std::min(end, start + kRecordLengthSeconds);
            const bool alarm = (index + channel) % kAlarmEvery == 0;
            std::printf("recording=%d:%lld:%lld:%lld:%d:%d\n", channel, static_cast<long long>(start),
                        static_cast<long long>(stop),
                        static_cast<long long>((stop - start) * kRecordKiBPerSecond),
                        alarm ? kDeviceAlarmRecord : kDeviceNormalRecord,
                        alarm ? kDeviceMotionEvent : kDeviceNoEvent);
        }
    }
}

int PrintDevsimConfig(const Secrets& secrets) {
    for (const DemoDevice& d : kDevices) {
        std::printf("[device]\ntype=%d\nchannels=%d\nname=%s\nmodel=%s\naddress=%s\nport=%u\nstream-port=%u\n"
                    "search-port=0\ncodepage=1252\naccount=%s:%s:0:all\n",
                    d.type, d.channels, d.name, d.model, d.address, d.messagePort, d.streamPort,
                    kDeviceAccount, secrets.devicePassword.toUtf8().constData());
        if (d.type == kDeviceNVR)
            PrintDemoRecordings(d.channels);
        std::printf("\n");
    }
    return 0;
}

bool WriteDevices(const Secrets& secrets) {
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    std::vector<RegionRecord> regions;
    if (!db.ReadAllRegions(regions))
        return false;
    if (!regions.empty())
        return true; // written by an earlier run, perhaps edited since: left as it is
    RegionRecord site;
    site.name = QStringLiteral("Demo site");
    if (!db.InsertRegion(site))
        return false;
    CDeviceManager& manager = CDeviceManager::GetInstance();
    int order = 0;
    for (const DemoDevice& d : kDevices) {
        DeviceInfoRecord info;
        if (!manager.GetModelDefaults(QString::fromLatin1(d.model), info))
            return false;
        info.model = QString::fromLatin1(d.model);
        info.deviceType = d.type;
        info.name = QString::fromUtf8(d.name);
        info.address = QString::fromLatin1(d.address);
        info.messagePort = d.messagePort;
        info.streamPort = d.streamPort;
        info.account = QString::fromLatin1(kDeviceAccount);
        info.password = secrets.devicePassword;
        info.channelCount = d.channels;
        DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
        manager.ApplyChannelDefaults(record, nullptr);
        for (ChannelInfoRecord& channel : record.channels) {
            channel.name =
                d.channels == 1 ? info.name : QStringLiteral("Camera %1").arg(channel.channelNo + 1);
            channel.regionId = site.regionId;
            channel.orderInRegion = order++;
        }
        if (!db.InsertDevice(record))
            return false;
    }
    return true;
}

// The demo account logs in on the command line of a run without a display. It becomes the super
// administrator of an empty user table, or an administrator beside the accounts someone registered.
bool EnsureLoginAccount(const Secrets& secrets) {
    CUserManager& users = CUserManager::GetInstance();
    if (!users.LoadUsers())
        return false;
    if (CUserInfo* user = users.FindUser(secrets.account)) {
        CUserInfo* checked = nullptr;
        if (users.Login(secrets.account, secrets.password, checked) == CUserManager::LOGIN_OK)
            return true;
        GetLastErrorText() =
            QStringLiteral("The account %1 exists with another password.").arg(secrets.account);
        return false;
    }
    if (users.GetUsers().empty())
        return users.RegisterSuperAdmin(secrets.account, secrets.password);
    UserRecord record;
    record.account = secrets.account;
    record.name = secrets.account;
    record.role = USER_ROLE_ADMIN;
    record.sysPermit = -1;
    record.passwordHash = PasswordCrypto::HashUserPassword(secrets.password);
    return !record.passwordHash.isEmpty() && CConfigDatabase::GetInstance().InsertUser(record);
}

// The demo account's first live-view layout: one camera in the large pane of the six-pane layout,
// the other camera and the NVR's four channels around it. A user who has layouts keeps them.
bool EnsureDemoLayout(const Secrets& secrets) {
    CUserManager& users = CUserManager::GetInstance();
    // An account added beside registered ones is not in the list read before it was added.
    CUserInfo* user = users.FindUser(secrets.account);
    if (user == nullptr && users.LoadUsers())
        user = users.FindUser(secrets.account);
    if (user == nullptr) {
        GetLastErrorText() = QStringLiteral("The demo account was not found.");
        return false;
    }
    // The layout list stores its layouts for the logged-in user.
    users.CurrentUserSlot() = user;
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    std::vector<LiveViewLayoutRecord> layouts;
    if (!db.ReadLayouts(user->m_userId, 0, layouts))
        return false;
    if (!layouts.empty())
        return true;
    std::vector<DeviceRecord> devices;
    if (!db.ReadAllDevices(devices))
        return false;
    LiveViewLayoutRecord layout;
    layout.name = QStringLiteral("Demo site");
    layout.displayNumber = 6;
    layout.stayTime = 20;
    int window = 0;
    for (const DemoDevice& d : kDevices) {
        for (const DeviceRecord& device : devices) {
            if (device.info.name != QString::fromUtf8(d.name))
                continue;
            for (const ChannelInfoRecord& channel : device.channels)
                if (window < layout.displayNumber)
                    layout.windows[window++] = {device.deviceId, channel.channelNo};
        }
    }
    // Added as the program adds one; its windows are stored when it is saved.
    CLiveViewLayoutList list(0);
    const auto added = list.AddLayout(layout);
    return added != list.End() && (*added)->Save() != 0;
}

// A few entries of today's operation log, so the log page has something to list. A log that has
// entries of today keeps them.
bool EnsureDemoLogEntries(const Secrets& secrets) {
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date(), QTime(0, 0, 0));
    int today = 0;
    if (!db.QueryOperateLog(midnight, now, QString(),
                            [&](auto&, auto&, auto&, int, auto&, auto&, auto&) { ++today; }))
        return false;
    if (today > 0)
        return true;
    std::vector<DeviceRecord> devices;
    if (!db.ReadAllDevices(devices))
        return false;
    const int deviceId = devices.empty() ? 0 : devices.front().deviceId;
    const struct {
        int secondsAgo;
        const char* text;
        int channel;
    } entries[] = {
        {600, "User logged in", -1},
        {480, "Layout Demo site saved", -1},
        {300, "Snapshot taken", 0},
        {120, "Local settings changed", -1},
    };
    for (const auto& entry : entries) {
        const QDateTime time = std::max(midnight, now.addSecs(-entry.secondsAgo));
        if (!db.InsertOperateLog(time, secrets.account, QString::fromLatin1(entry.text),
                                 entry.channel >= 0 ? deviceId : 0, entry.channel))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString secretsPath;
    bool loginAccount = false;
    bool devsimConfig = false;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--secrets") && i + 1 < arguments.size())
            secretsPath = arguments[++i];
        else if (arguments[i] == QLatin1String("--login-account"))
            loginAccount = true;
        else if (arguments[i] == QLatin1String("--devsim-config"))
            devsimConfig = true;
        else {
            secretsPath.clear();
            break;
        }
    }
    Secrets secrets;
    if (secretsPath.isEmpty() || !ReadSecrets(secretsPath, secrets)) {
        std::fprintf(stderr, "usage: tessaron-demodata --secrets FILE [--login-account | --devsim-config]\n"
                             "FILE holds [Demo] with Account, Password and DevicePassword.\n");
        return 2;
    }
    if (devsimConfig)
        return PrintDevsimConfig(secrets);

    const QString dataDirectory = QString::fromStdString(GetDataDirectory());
    if (!QFileInfo::exists(dataDirectory + QStringLiteral("/Config.ini"))) {
        // The demo keeps its pictures and recordings beside its settings.
        CSystemSettings& settings = CSystemSettings::GetInstance();
        settings.SetPictureDirectory(dataDirectory + QStringLiteral("/picture/"));
        settings.SetLocalRecordDirectory(dataDirectory + QStringLiteral("/record/"));
        // The header shows the product's logo, which the skin build puts beside the program.
        WritePrivateProfileString(QStringLiteral("Custom"), QStringLiteral("Logo"), QStringLiteral("logo"),
                                  dataDirectory + QStringLiteral("/Config.ini"));
    }
    if (!CConfigDatabase::GetInstance().Connect())
        return Fail(QStringLiteral("The database cannot be opened."));
    if (!WriteDevices(secrets))
        return Fail(QStringLiteral("The demo devices cannot be written."));
    if (loginAccount && !EnsureLoginAccount(secrets))
        return Fail(QStringLiteral("The demo account cannot be made ready."));
    if (loginAccount && !EnsureDemoLayout(secrets))
        return Fail(QStringLiteral("The demo layout cannot be written."));
    if (loginAccount && !EnsureDemoLogEntries(secrets))
        return Fail(QStringLiteral("The demo log entries cannot be written."));
    return 0;
}
