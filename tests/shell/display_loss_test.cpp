// The program loses its display while it records: it runs on an X server of the test's own, records
// two live panes from simulated cameras on loopback, and the X server is killed under it. Qt's X
// plugin then calls exit(); the program must still end in order.

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/single_instance_guard.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/device_manager.h"
#include "platform/win/service.h"
#include "process_test_support.h"
#include "shell/orvik_app.h"
#include "support/finished_recordings.h"
#include "support/test_child.h"
#include "support/test_display.h"
#include "support/thread_sanitizer.h"
#include "support/wait_until.h"
#include "tools/devsim/devsim_server.h"
#include "views/live_view_layout_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Named: the unity build joins this file with the other start-up tests.
namespace display_loss {

using finished_recordings::RecordFiles;

const char kAccount[] = "admin";
const char kPassword[] = "Quartz-7-secret";
const char kDevicePassword[] = "Gneiss-3-secret";

int QueryCount(const QString& statement) {
    QSqlQuery rs;
    if (!CConfigDatabase::GetInstance().Execute(statement, rs) || !rs.next())
        return -1;
    return rs.value(0).toInt();
}

TEST(DisplayLossTest, ALostDisplayEndsTheProgramInOrderWithItsRecordingsFinished) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb: the program needs an X server to lose";
    const std::unique_ptr<QCoreApplication> app = EnsureApplication();

    // Two cameras on loopback, in the account's first live-view layout, so the main window plays
    // them at once.
    devsim::CDevSimServer server;
    std::vector<devsim::CSimDevice*> cameras;
    for (int i = 0; i < 2; ++i) {
        devsim::DevSimDeviceConfig config;
        config.searchPort = 0;
        config.accounts = {{"admin", kDevicePassword, 0, devsim::kAllRights}};
        std::string error;
        devsim::CSimDevice* camera = server.AddDevice(config, &error);
        ASSERT_NE(camera, nullptr) << error;
        cameras.push_back(camera);
    }
    CUserManager& users = CUserManager::GetInstance();
    ASSERT_TRUE(users.LoadUsers());
    ASSERT_TRUE(users.RegisterSuperAdmin(kAccount, kPassword)) << GetLastErrorText().toStdString();
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    RegionRecord site;
    site.name = QStringLiteral("site");
    ASSERT_TRUE(db.InsertRegion(site));
    LiveViewLayoutRecord layout;
    layout.name = QStringLiteral("yard");
    layout.displayNumber = 4;
    for (size_t i = 0; i < cameras.size(); ++i) {
        DeviceInfoRecord info;
        ASSERT_TRUE(CDeviceManager::GetInstance().GetModelDefaults(QStringLiteral("IPC"), info));
        info.model = QStringLiteral("IPC");
        info.deviceType = kDeviceIPCamera;
        info.name = QStringLiteral("Camera %1").arg(i + 1);
        info.address = QStringLiteral("127.0.0.1");
        info.messagePort = cameras[i]->MessagePort();
        info.streamPort = cameras[i]->StreamPort();
        info.account = QStringLiteral("admin");
        info.password = QString::fromLatin1(kDevicePassword);
        info.channelCount = 1;
        DeviceRecord device = DeviceRecord::DeviceRecordWithDefaultChannels(info);
        for (ChannelInfoRecord& channel : device.channels) {
            channel.name = info.name;
            channel.regionId = site.regionId;
            channel.streamType = 1;
        }
        ASSERT_TRUE(db.InsertDevice(device)) << GetLastErrorText().toStdString();
        layout.windows[static_cast<int32_t>(i)] = {device.deviceId, 0};
    }
    users.CurrentUserSlot() = users.FindUser(QString::fromLatin1(kAccount));
    {
        CLiveViewLayoutList layouts(0);
        const auto added = layouts.AddLayout(layout);
        ASSERT_TRUE(added != layouts.End());
        ASSERT_NE(0, (*added)->Save());
    }
    users.CurrentUserSlot() = nullptr;
    const QString recordRoot = QString::fromStdString(GetDataDirectory()) + QStringLiteral("/record/");
    CSystemSettings::GetInstance().SetLocalRecordDirectory(recordRoot);

    CTestDisplay display;
    ASSERT_TRUE(display.Start(QStringLiteral("1280x800x24"))) << "the X server did not start";

    QProcess program;
    PrepareTestChild(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    display.AddTo(environment);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaron.startup.info=true"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromStdString(GetProgramDirectory()) + QStringLiteral("/display_loss_probe"),
                  {QString::fromLatin1(kAccount), QString::fromLatin1(kPassword)});
    ASSERT_TRUE(program.waitForStarted(30000));
    QString output;
    const auto Output = [&] {
        output += QString::fromUtf8(program.readAll());
        return output;
    };
    const bool recording = WaitUntil(
        [&] {
            return Output().contains(QStringLiteral("recording\n")) ||
                   program.state() == QProcess::NotRunning;
        },
        120000);
    if (!recording || program.state() == QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(30000);
        FAIL() << "the panes never recorded:\n" << Output().toStdString();
    }
    // A few key-frame groups reach both files before the display goes.
    const auto Sizes = [&] {
        const QStringList files = RecordFiles(recordRoot);
        qint64 smallest = files.size() == 2 ? QFileInfo(files[0]).size() : 0;
        for (const QString& file : files)
            smallest = std::min(smallest, QFileInfo(file).size());
        return smallest;
    };
    EXPECT_TRUE(WaitUntil([&] { return Sizes() >= 64 * 1024; }, 60000))
        << RecordFiles(recordRoot).join(' ').toStdString();

    ASSERT_NO_FATAL_FAILURE(ExpectEndWithoutDisplay(display, program, COrvikApp::kExitForced, output));
    server.Stop();

    // Both recordings finished: under their final names, indexed, their digests matching.
    finished_recordings::ExpectFinished(recordRoot, 2);

    // The devices were logged out and the exit logged, as a stop signal's end does; the guard closed;
    // no crash dump.
    EXPECT_EQ(
        2, QueryCount(QStringLiteral("SELECT COUNT(*) FROM event_log WHERE Description = 'Device offline'")));
    EXPECT_EQ(1, QueryCount(QStringLiteral(
                     "SELECT COUNT(*) FROM operate_log WHERE Description = 'User admin exited'")));
    const QString guard = CSingleInstanceGuard::GuardPath(QString::fromStdString(GetDataDirectory()));
    EXPECT_FALSE(QFile::exists(guard + QStringLiteral(".lock"))) << "the single-instance guard is closed";
    const QStringList dumps =
        QDir(QString::fromStdString(GetDataDirectory())).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    EXPECT_TRUE(dumps.isEmpty()) << dumps.join(' ').toStdString();
}

} // namespace display_loss
