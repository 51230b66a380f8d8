// tessaron-demodata, run as run.sh runs it: the data directory it writes and the simulator
// configuration it prints must describe the same devices with the same accounts.

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/user_manager.h"
#include "media/devices/device_record.h"
#include "media/devices/region_record.h"
#include "platform/win/service.h"
#include "tools/devsim/devsim_config.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kDevicePassword[] = "dev-Secret-42";

class DemoDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "tools_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        m_secrets = QString::fromStdString(GetDataDirectory()) + "/demo-secrets.ini";
        WriteSecrets("[Demo]\nAccount=demo\nPassword=login-Secret-7\nDevicePassword=" +
                     QByteArray(kDevicePassword) + "\n");
    }

    void WriteSecrets(const QByteArray& text) {
        QFile file(m_secrets);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Runs the tool; its exit code, with what it printed in output.
    int Run(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(QString::fromStdString(GetProgramDirectory()) + "/tessaron-demodata", arguments);
        if (!process.waitForFinished(60000))
            return -1;
        if (output != nullptr)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    std::unique_ptr<QCoreApplication> m_app;
    QString m_secrets;
};

TEST_F(DemoDataTest, TheDatabaseAndTheSimulatorDescribeTheSameDevices) {
    ASSERT_EQ(0, Run({"--secrets", m_secrets, "--login-account"}));
    // A second run (every later start of run.sh) changes nothing.
    ASSERT_EQ(0, Run({"--secrets", m_secrets, "--login-account"}));

    std::vector<DeviceRecord> devices;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllDevices(devices)) << GetLastErrorText().toStdString();
    ASSERT_EQ(3u, devices.size());
    std::vector<RegionRecord> regions;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllRegions(regions));
    ASSERT_EQ(1u, regions.size());

    QByteArray printed;
    ASSERT_EQ(0, Run({"--secrets", m_secrets, "--devsim-config"}, &printed));
    QTemporaryDir folder;
    QFile config(folder.filePath("devsim.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(printed);
    config.close();
    std::vector<devsim::DevSimDeviceConfig> simulated;
    std::string error;
    ASSERT_TRUE(devsim::ParseConfigFile(config.fileName().toStdString(), simulated, &error)) << error;
    ASSERT_EQ(devices.size(), simulated.size());

    std::map<std::string, int> types;
    int channels = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceInfoRecord& stored = devices[i].info;
        const devsim::DevSimDeviceConfig& served = simulated[i];
        SCOPED_TRACE(stored.name.toStdString());
        EXPECT_EQ(served.address, stored.address.toStdString());
        EXPECT_TRUE(stored.address.startsWith("127.0.0."));
        EXPECT_EQ(served.messagePort, stored.messagePort);
        EXPECT_EQ(served.streamPort, stored.streamPort);
        EXPECT_EQ(served.type, stored.deviceType);
        EXPECT_EQ(served.channels, static_cast<int>(devices[i].channels.size()));
        ASSERT_EQ(1u, served.accounts.size());
        EXPECT_EQ(served.accounts[0].name, stored.account.toStdString());
        EXPECT_EQ(served.accounts[0].password, stored.password.toStdString());
        EXPECT_EQ(kDevicePassword, stored.password.toStdString());
        for (const ChannelInfoRecord& channel : devices[i].channels) {
            EXPECT_EQ(regions[0].regionId, channel.regionId);
            ++channels;
        }
        ++types[std::to_string(stored.deviceType) + "x" + std::to_string(devices[i].channels.size())];
    }
    EXPECT_EQ((std::map<std::string, int>{{"2x1", 2}, {"5x4", 1}}), types);
    EXPECT_EQ(6, channels);

    // The database never holds a device password in the clear.
    QFile database(CConfigDatabase::GetInstance().GetFilePath());
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    EXPECT_FALSE(database.readAll().contains(kDevicePassword));

    ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
    CUserInfo* user = nullptr;
    EXPECT_EQ(CUserManager::LOGIN_OK, CUserManager::GetInstance().Login("demo", "login-Secret-7", user));

    // The demo account's one saved layout shows the six channels in the six-pane layout.
    std::vector<LiveViewLayoutRecord> layouts;
    ASSERT_NE(nullptr, user);
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadLayouts(user->m_userId, 0, layouts));
    ASSERT_EQ(1u, layouts.size());
    EXPECT_EQ(6, layouts[0].displayNumber);
    std::set<std::pair<int32_t, int32_t>> shown;
    for (const auto& [window, channel] : layouts[0].windows) {
        EXPECT_LT(window, 6);
        shown.insert(channel);
    }
    std::set<std::pair<int32_t, int32_t>> all;
    for (const DeviceRecord& device : devices)
        for (const ChannelInfoRecord& channel : device.channels)
            all.insert({device.deviceId, channel.channelNo});
    EXPECT_EQ(all, shown);
}

TEST_F(DemoDataTest, TheDemoAccountJoinsAccountsRegisteredBefore) {
    ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
    ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("owner", "owner-pw"));
    ASSERT_EQ(0, Run({"--secrets", m_secrets, "--login-account"}));
    std::vector<UserRecord> users;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllUsers(users));
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ(USER_ROLE_SUPER_ADMIN, users[0].role);
    EXPECT_EQ("demo", users[1].account);
    EXPECT_EQ(USER_ROLE_ADMIN, users[1].role);
}

TEST_F(DemoDataTest, IncompleteSecretsAreRefusedAndNothingIsWritten) {
    WriteSecrets("[Demo]\nAccount=demo\nPassword=login-Secret-7\n");
    EXPECT_EQ(2, Run({"--secrets", m_secrets, "--login-account"}));
    EXPECT_EQ(2, Run({"--secrets", m_secrets, "--devsim-config"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(GetDataDirectory()) + "/TSRDB.db"));
}

} // namespace
