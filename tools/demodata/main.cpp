// tessaron-demodata: fills the data directory ($TESSARON_HOME) for the demo of run.sh through the
// program's own settings and database code: one region holding two IP cameras and a four-channel
// NVR, each on its own loopback address and ports, as corvia-devsim serves them. The simulator
// serves a third camera that the demo leaves out, for the LAN search to find.
//
//   tessaron-demodata --secrets FILE --make-secrets      makes FILE (mode 0600) with the demo
//       account and random passwords that fit the program's password fields; passwords an older
//       run.sh made too long for them are renewed, in the demo data too
//   tessaron-demodata --secrets FILE [--login-account]   writes Config.ini and TSRDB.db once;
//       with --login-account also makes sure the demo account of FILE can log in, and gives it a
//       saved live-view layout of six panes showing the demo's six channels
//   tessaron-demodata --secrets FILE --devsim-config     prints the simulator's [device] sections,
//       with the events the stored devices raise on a schedule for the event list, the NVR's with
//       recordings of yesterday and of today up to now, for the playback worktable
//
// FILE (mode 0600) holds section [Demo] with Account, Password and DevicePassword.
// Passwords are read from it and from nowhere else, and are printed only by --devsim-config, whose
// output goes straight into the simulator through a pipe.

#include "app/config_database.h"
#include "app/device_record.h"
#include "app/last_error.h"
#include "app/password_crypto.h"
#include "app/region_record.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/device_manager.h"
#include "platform/win/profile.h"
#include "platform/win/service.h"
#include "shell/login_dialog_support.h"
#include "views/live_view_layout_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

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
    bool stored; // in the demo's database; the others wait for the LAN search
    // The events the device raises on a schedule, as the simulator's keys, one a line.
    const char* events;
};

// Addresses away from 127.0.0.1-8, which the tests' simulators use. Each device raises events from
// its first minute on, each event a minute or more after its last time, so that the event list fills
// slowly (and the program shows every one: it leaves out an event repeated within 15 seconds).
constexpr DemoDevice kDevices[] = {
    {"Front door", "IPC", kDeviceIPCamera, 1, "127.0.0.21", 37811, 37812, true, "motion=0:60:5:10\n"},
    {"Car park", "IPC", kDeviceIPCamera, 1, "127.0.0.22", 37821, 37822, true, "motion=0:90:8:25\n"},
    {"Warehouse NVR", "KVX7731", kDeviceNVR, 4, "127.0.0.23", 37831, 37832, true,
     "motion=1:75:6:15\nalarm-input=0:120:10:30\nvideo-loss=3:110:12:40\n"},
    {"Back gate", "IPC", kDeviceIPCamera, 1, "127.0.0.24", 37841, 37842, false, "motion=0:80:5:20\n"},
};
constexpr char kDeviceAccount[] = "admin";
// Each simulated device answers LAN searches on its own address at the search port the device
// library probes by default.
constexpr uint16_t kDemoSearchPort = 37020;

// 15 random bytes are 20 characters of base64: as long as the login and device dialogs' password
// edits take, 120 bits strong.
constexpr int kPasswordBytes = kLoginFieldMaxChars * 3 / 4;

// The NVR's catalogue: on each channel a recording every half hour, 25 minutes long; every fifth one
// an alarm (motion) recording, at a different hour on each channel.
constexpr int kRecordPeriodSeconds = 30 * 60;
constexpr int kRecordLengthSeconds = 25 * 60;
constexpr int kAlarmEvery = 5;
constexpr int kDeviceNormalRecord = 0, kDeviceAlarmRecord = 1, kDeviceMotionEvent = 1, kDeviceNoEvent = 8;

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

// The system's random source, as base64.
QString MakePassword() {
    quint32 words[(kPasswordBytes + 3) / 4];
    QRandomGenerator::system()->generate(std::begin(words), std::end(words));
    const QByteArray bytes(reinterpret_cast<const char*>(words), kPasswordBytes);
    return QString::fromLatin1(bytes.toBase64());
}

bool FitsThePasswordEdits(const QString& password) {
    return password.size() <= kLoginFieldMaxChars;
}

// Written beside FILE with mode 0600 from the start, then renamed over it.
bool WriteSecretsFile(const QString& path, const Secrets& secrets) {
    const QByteArray text = QStringLiteral("[Demo]\nAccount=%1\nPassword=%2\nDevicePassword=%3\n")
                                .arg(secrets.account, secrets.password, secrets.devicePassword)
                                .toUtf8();
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() &&
                         ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written ||
        ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// The demo's stored devices that log in with the device password.
bool IsStoredDemoDevice(const DeviceInfoRecord& info) {
    return std::any_of(std::begin(kDevices), std::end(kDevices), [&](const DemoDevice& d) {
        return d.stored && info.address == QLatin1String(d.address) &&
               info.account == QLatin1String(kDeviceAccount);
    });
}

int Fail(const QString& what) {
    std::fprintf(stderr, "tessaron-demodata: %s\n%s\n", what.toLocal8Bit().constData(),
                 GetLastErrorText().toLocal8Bit().constData());
    return 1;
}

// Recordings of yesterday and of today until now. The simulator's catalogue is on the device's wall
// clock counted as UTC seconds, and the simulated device keeps this machine's local time. The size is
// left to the simulator (0), which lists what it sends for the recording.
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
            std::printf("recording=%d:%lld:%lld:0:%d:%d\n", channel, static_cast<long long>(start),
                        static_cast<long long>(stop), alarm ? kDeviceAlarmRecord : kDeviceNormalRecord,
                        alarm ? kDeviceMotionEvent : kDeviceNoEvent);
        }
    }
}

int PrintDevsimConfig(const Secrets& secrets) {
    for (const DemoDevice& d : kDevices) {
        std::printf("[device]\ntype=%d\nchannels=%d\nname=%s\nmodel=%s\naddress=%s\nport=%u\nstream-port=%u\n"
                    "search-port=%u\ncodepage=1252\naccount=%s:%s:0:all\n",
                    d.type, d.channels, d.name, d.model, d.address, d.messagePort, d.streamPort,
                    kDemoSearchPort, kDeviceAccount, secrets.devicePassword.toUtf8().constData());
        std::fputs(d.events, stdout);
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
        if (!d.stored)
            continue;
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

// Makes the secrets file, or renews the passwords of one that an older run.sh made longer than the
// program's password edits take: the demo account and the demo's devices change with them.
int MakeSecrets(const QString& path) {
    Secrets secrets;
    if (!QFileInfo(path).exists() || QFileInfo(path).size() == 0) {
        secrets = {QStringLiteral("demo"), MakePassword(), MakePassword()};
        return WriteSecretsFile(path, secrets) ? 0 : Fail(QStringLiteral("The secrets file cannot be written."));
    }
    if (!ReadSecrets(path, secrets))
        return 2;
    if (FitsThePasswordEdits(secrets.password) && FitsThePasswordEdits(secrets.devicePassword))
        return 0;
    Secrets renewed = secrets;
    if (!FitsThePasswordEdits(secrets.password))
        renewed.password = MakePassword();
    if (!FitsThePasswordEdits(secrets.devicePassword))
        renewed.devicePassword = MakePassword();
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    if (!db.Connect())
        return Fail(QStringLiteral("The database cannot be opened."));
    CUserManager& users = CUserManager::GetInstance();
    if (!users.LoadUsers())
        return Fail(QStringLiteral("The users cannot be read."));
    if (renewed.password != secrets.password && users.FindUser(secrets.account) != nullptr &&
        users.ChangePassword(secrets.account, secrets.password, renewed.password) != CUserManager::LOGIN_OK)
        return Fail(QStringLiteral("The demo account's password cannot be changed."));
    if (renewed.devicePassword != secrets.devicePassword) {
        std::vector<DeviceRecord> devices;
        if (!db.ReadAllDevices(devices))
            return Fail(QStringLiteral("The demo devices cannot be read."));
        for (DeviceRecord& device : devices) {
            if (!IsStoredDemoDevice(device.info) || device.info.password != secrets.devicePassword)
                continue;
            device.info.password = renewed.devicePassword;
            if (!db.UpdateDevice(device.info, device.deviceId))
                return Fail(QStringLiteral("The demo devices' password cannot be changed."));
        }
    }
    return WriteSecretsFile(path, renewed) ? 0 : Fail(QStringLiteral("The secrets file cannot be written."));
}

// The program searches the LAN at the demo devices' addresses, the one it does not hold too.
void EnsureLanSearchAddresses(const QString& configFile) {
    const QString section = QStringLiteral("System"), key = QStringLiteral("LanSearchAddresses");
    QString addresses;
    GetPrivateProfileString(section, key, QString(), addresses, 1024, configFile);
    if (!addresses.isEmpty())
        return;
    for (const DemoDevice& d : kDevices)
        addresses += (addresses.isEmpty() ? QString() : QStringLiteral(",")) + QLatin1String(d.address);
    WritePrivateProfileString(section, key, addresses, configFile);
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
    bool makeSecrets = false;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--secrets") && i + 1 < arguments.size())
            secretsPath = arguments[++i];
        else if (arguments[i] == QLatin1String("--login-account"))
            loginAccount = true;
        else if (arguments[i] == QLatin1String("--devsim-config"))
            devsimConfig = true;
        else if (arguments[i] == QLatin1String("--make-secrets"))
            makeSecrets = true;
        else {
            secretsPath.clear();
            break;
        }
    }
    const auto usage = [] {
        std::fprintf(stderr, "usage: tessaron-demodata --secrets FILE [--make-secrets | --login-account | "
                             "--devsim-config]\n"
                             "FILE holds [Demo] with Account, Password and DevicePassword.\n");
        return 2;
    };
    if (makeSecrets && !secretsPath.isEmpty()) {
        const int made = MakeSecrets(secretsPath);
        return made == 2 ? usage() : made;
    }
    Secrets secrets;
    if (secretsPath.isEmpty() || !ReadSecrets(secretsPath, secrets))
        return usage();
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
    EnsureLanSearchAddresses(dataDirectory + QStringLiteral("/Config.ini"));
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
