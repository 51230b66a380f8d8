#pragma once
// The program recording two live panes, run as the test's child (recording_probe): two simulated
// cameras on loopback fill the account's first live-view layout, the program starts on them and
// presses record on both panes. The checks of an ordered end follow whatever ended it: every record
// file finished under its final name, indexed, its digest matching; the devices logged out; the exit
// logged once; the single-instance guard closed; no crash dump.

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/single_instance_guard.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/device_manager.h"
#include "platform/win/service.h"
#include "process_test_support.h"
#include "support/finished_recordings.h"
#include "support/test_child.h"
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

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordingProbeTest : public ::testing::Test {
protected:
    static constexpr char kAccount[] = "admin";
    static constexpr char kPassword[] = "Quartz-7-secret";
    static constexpr char kDevicePassword[] = "Gneiss-3-secret";
    static constexpr int kPanes = 2;

    // The cameras, the account with its layout, and the record root, in the test's data directory.
    void SetUp() override {
        SKIP_IF_QPROCESS_UNSUPPORTED();
        m_app = EnsureApplication();
        std::vector<devsim::CSimDevice*> cameras;
        for (int i = 0; i < kPanes; ++i) {
            devsim::DevSimDeviceConfig config;
            config.searchPort = 0;
            config.accounts = {{"admin", kDevicePassword, 0, devsim::kAllRights}};
            std::string error;
            devsim::CSimDevice* camera = m_server.AddDevice(config, &error);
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
        m_recordRoot = QString::fromStdString(GetDataDirectory()) + QStringLiteral("/record/");
        CSystemSettings::GetInstance().SetLocalRecordDirectory(m_recordRoot);
    }

    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(30000);
        }
    }

    // Starts the program with these changes to the test's environment; inChild runs in the child
    // before the program does (async-signal-safe calls only).
    void StartProgram(const QProcessEnvironment& changes, std::function<void()> inChild = {}) {
        PrepareTestChild(m_program, std::move(inChild));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaron.startup.info=true"));
        for (const QString& name : changes.keys())
            environment.insert(name, changes.value(name));
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QString::fromStdString(GetProgramDirectory()) + QStringLiteral("/recording_probe"),
                        {QString::fromLatin1(kAccount), QString::fromLatin1(kPassword)});
        ASSERT_TRUE(m_program.waitForStarted(30000));
    }

    // Everything the program printed so far.
    QString Output() {
        m_output += QString::fromUtf8(m_program.readAll());
        return m_output;
    }

    // Both panes record; the program is killed when they never do.
    void WaitForRecording() {
        const bool recording = WaitUntil(
            [&] {
                return Output().contains(QStringLiteral("recording\n")) ||
                       m_program.state() == QProcess::NotRunning;
            },
            120000);
        if (!recording || m_program.state() == QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(30000);
            FAIL() << "the panes never recorded:\n" << Output().toStdString();
        }
    }

    QStringList RecordFiles() const { return finished_recordings::RecordFiles(m_recordRoot); }

    // Every pane's file holds at least that many bytes (a few key-frame groups).
    bool WaitForRecordedBytes(qint64 bytes) {
        return WaitUntil(
            [&] {
                const QStringList files = RecordFiles();
                return files.size() == kPanes &&
                       std::all_of(files.begin(), files.end(),
                                   [&](const QString& f) { return QFileInfo(f).size() >= bytes; });
            },
            60000);
    }

    // The program has ended, by itself or killed after a minute; false in the second case.
    bool WaitForEnd() {
        const bool ended = m_program.waitForFinished(60000);
        if (!ended) {
            m_program.kill();
            m_program.waitForFinished(30000);
        }
        Output();
        return ended;
    }

    // The program ended with this exit code, not by a signal.
    void ExpectExitCode(int code) {
        if (m_program.exitStatus() == QProcess::NormalExit)
            EXPECT_EQ(code, m_program.exitCode()) << m_output.toStdString();
        else
            ADD_FAILURE() << "ended by signal " << m_program.exitCode() << ":\n" << m_output.toStdString();
    }

    // One file per pane, each finished: under its final name, indexed, its digest matching.
    void ExpectRecordingsFinished() { finished_recordings::ExpectFinished(m_recordRoot, kPanes); }

    static int QueryCount(const QString& statement) {
        QSqlQuery rs;
        if (!CConfigDatabase::GetInstance().Execute(statement, rs) || !rs.next())
            return -1;
        return rs.value(0).toInt();
    }

    // The devices were logged out and the exit logged; the guard closed; no crash dump.
    void ExpectEndedInOrder() {
        EXPECT_EQ(kPanes, QueryCount(QStringLiteral(
                              "SELECT COUNT(*) FROM event_log WHERE Description = 'Device offline'")));
        EXPECT_EQ(1, QueryCount(QStringLiteral(
                         "SELECT COUNT(*) FROM operate_log WHERE Description = 'User admin exited'")));
        const QString guard = CSingleInstanceGuard::GuardPath(QString::fromStdString(GetDataDirectory()));
        EXPECT_FALSE(QFile::exists(guard + QStringLiteral(".lock"))) << "the single-instance guard is closed";
        const QStringList dumps = QDir(QString::fromStdString(GetDataDirectory()))
                                      .entryList({QStringLiteral("*.dmp")}, QDir::Files);
        EXPECT_TRUE(dumps.isEmpty()) << dumps.join(' ').toStdString();
    }

    std::unique_ptr<QCoreApplication> m_app;
    devsim::CDevSimServer m_server;
    QString m_recordRoot;
    QProcess m_program;
    QString m_output;
};
