// tessaron-demodata, run as run.sh runs it: the data directory it writes and the simulator
// configuration it prints must describe the same devices with the same accounts; the passwords it
// makes go through the program's own login and device dialogs; the program's LAN search finds the
// simulated camera the demo leaves out.

#include "app/appearance_test_support.h"
#include "support/search_port.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"

#include "app/config_database.h"
#include "app/device_record.h"
#include "app/last_error.h"
#include "app/region_record.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "device_tree/device_property_dlg.h"
#include "device_tree/search_device_dlg.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "platform/corvia/corvia.h"
#include "platform/win/message_box.h"
#include "platform/win/profile.h"
#include "platform/win/service.h"
#include "shell/user_login_dlg.h"
#include "tools/devsim/devsim_config.h"
#include "tools/devsim/devsim_server.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"
#include "ui/text_format.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

// SetUp writes this value into the secrets file, so one constant serves for three checks: the
// password the simulator expects, the password read back from the database, and the bytes searched
// for in the raw database file.
const char kDevicePassword[] = "dev-Secret-42";

// Runs the tool as run.sh does, on the test's data directory.
class DemoTool {
public:
    // The secrets file sits in the same data directory that the cases read the database and
    // Config.ini from. Building the tool object creates no file; a case gets one from WriteSecrets
    // or from a --make-secrets run.
    DemoTool() : m_secrets(QString::fromStdString(GetDataDirectory()) + "/demo-secrets.ini") {}

    // Replaces the whole file, so keys from an earlier call are gone. The ASSERT leaves only this
    // helper when the open fails; the calling case carries on with a recorded failure. The local
    // QFile closes on return, which puts the text on disk before the tool is started.
    void WriteSecrets(const QByteArray& text) {
        QFile file(m_secrets);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Runs the tool; its exit code, with what it printed in output.
    int RunTool(const QStringList& arguments, QByteArray* output = nullptr) {
        // The process object is local, so a child still running when this returns is killed by its
        // destructor and cannot outlast the call.
        QProcess process;
        PrepareTestChild(process);
        process.start(QString::fromStdString(GetProgramDirectory()) + "/tessaron-demodata", arguments);
        // False covers both a program that could not be started and one still running after 60
        // seconds. Both give -1, which cannot be confused with the codes 0 and 2 that the cases
        // expect.
        if (!process.waitForFinished(60000))
            return -1;
        // Standard output alone is handed back, because SimulatedDevices parses it as a
        // configuration file and messages on standard error would spoil it.
        if (output != nullptr)
            *output = process.readAllStandardOutput();
        // exitCode means something only after a normal exit, so a crashed tool is reported as -1
        // too.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // A value of the secrets file's [Demo] section.
    QString Secret(const char* key) const {
        QString value;
        // Reads the file anew at each call, so a case can copy a value, run the tool again and
        // compare the copy with what the file holds then.
        GetPrivateProfileString("Demo", QLatin1String(key), QString(), value, 256, m_secrets);
        return value;
    }

    // The simulator's devices as the tool prints them.
    std::vector<devsim::DevSimDeviceConfig> SimulatedDevices() {
        // The checks here are EXPECTs because gtest's ASSERT macros need a function returning
        // void. After a failure the caller gets whatever was parsed, possibly nothing, so a case
        // that indexes the result checks its size first.
        std::vector<devsim::DevSimDeviceConfig> simulated;
        QByteArray printed;
        EXPECT_EQ(0, RunTool({"--secrets", m_secrets, "--devsim-config"}, &printed));
        QTemporaryDir folder;
        QFile config(folder.filePath("devsim.conf"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(printed);
        // ParseConfigFile opens the file by name, so the buffered bytes have to be on disk by now.
        // The folder disappears on return, while the parsed devices are values and stay usable.
        config.close();
        std::string error;
        EXPECT_TRUE(devsim::ParseConfigFile(config.fileName().toStdString(), simulated, &error)) << error;
        return simulated;
    }

    QString m_secrets;
};

// Every case runs the tool through QProcess.
class DemoDataTest : public ::testing::Test, public DemoTool {
protected:
    void SetUp() override {
        // The skip returns from SetUp here, and gtest then leaves out the test body, so no case
        // runs with m_app unset.
        SKIP_IF_QPROCESS_UNSUPPORTED();
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
        // static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "tools_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
        WriteSecrets("[Demo]\nAccount=demo\nPassword=login-Secret-7\nDevicePassword=" +
                     QByteArray(kDevicePassword) + "\n");
    }

    // Destroyed with the fixture, so each case has its own application object.
    std::unique_ptr<QCoreApplication> m_app;
};

TEST_F(DemoDataTest, TheDatabaseAndTheSimulatorDescribeTheSameDevices) {
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--login-account"}));
    // A second run (every later start of run.sh) changes nothing.
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--login-account"}));

    // Read through the program's own database class and not from the tool's output, so this also
    // shows that the program can open what the tool wrote.
    std::vector<DeviceRecord> devices;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllDevices(devices)) << GetLastErrorText().toStdString();
    ASSERT_EQ(3u, devices.size());
    std::vector<RegionRecord> regions;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllRegions(regions));
    ASSERT_EQ(1u, regions.size());

    // The simulator serves the stored devices in their order, and one more camera for the LAN search.
    const std::vector<devsim::DevSimDeviceConfig> simulated = SimulatedDevices();
    // Three stored devices make four simulated ones. It is an ASSERT because the loop further down
    // uses an index into devices on simulated as well.
    ASSERT_EQ(devices.size() + 1, simulated.size());
    EXPECT_EQ(kDeviceIPCamera, simulated.back().type);

    // Every simulated device answers LAN searches where the program's search looks.
    QString searched;
    GetPrivateProfileString("System", "LanSearchAddresses", QString(), searched, 1024,
                            QString::fromStdString(GetDataDirectory()) + "/Config.ini");
    QStringList addresses;
    // The addresses are collected in the simulator's order and joined with commas. Config.ini must
    // hold that exact string, so a different order or an added blank fails even if the same
    // addresses are there.
    for (const devsim::DevSimDeviceConfig& device : simulated) {
        EXPECT_NE(0, device.searchPort) << device.name;
        addresses << QString::fromStdString(device.address);
    }
    EXPECT_EQ(addresses.join(','), searched);

    // Every device raises an event within its first minute, and repeats each one no sooner than the
    // program shows a repeat (15 seconds), so that the event list gets a line for each.
    for (const devsim::DevSimDeviceConfig& device : simulated) {
        SCOPED_TRACE(device.name);
        // 60 is the limit as well as the start value. Events first due at 20 and 75 seconds give
        // 20, which passes; a device with no events, or with none before the minute is over, stays
        // at 60 and fails the check after the loop.
        double first = 60;
        for (const devsim::DevSimScheduledEvent& event : device.scheduledEvents) {
            first = std::min(first, event.firstS);
            EXPECT_GE(event.everyS, 15);
        }
        EXPECT_LT(first, 60);
    }

    std::map<std::string, int> types;
    int channels = 0;
    // Pairs the two lists by position. It runs over the stored devices, so the extra camera at the
    // end of simulated is not compared.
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
        // An ASSERT, since the next lines read accounts[0].
        ASSERT_EQ(1u, served.accounts.size());
        EXPECT_EQ(served.accounts[0].name, stored.account.toStdString());
        EXPECT_EQ(served.accounts[0].password, stored.password.toStdString());
        EXPECT_EQ(kDevicePassword, stored.password.toStdString());
        for (const ChannelInfoRecord& channel : devices[i].channels) {
            // The demo has one region, so each channel must point at it; another id would leave
            // the channel outside the regions that were read.
            EXPECT_EQ(regions[0].regionId, channel.regionId);
            ++channels;
        }
        // The key is the device type, an x and the channel count: a device of type 5 with four
        // channels counts under "5x4".
        ++types[std::to_string(stored.deviceType) + "x" + std::to_string(devices[i].channels.size())];
    }
    // Two devices with one channel and one with four give the 2 * 1 + 4 = 6 channels checked next,
    // the same six that the saved layout has to show.
    EXPECT_EQ((std::map<std::string, int>{{"2x1", 2}, {"5x4", 1}}), types);
    EXPECT_EQ(6, channels);

    // The database never holds a device password in the clear.
    QFile database(CConfigDatabase::GetInstance().GetFilePath());
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    // Looks for the password's bytes anywhere in the raw file, past the database class, which
    // returned the readable password above.
    EXPECT_FALSE(database.readAll().contains(kDevicePassword));

    ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
    CUserInfo* user = nullptr;
    // Login hands the account back through user. The layouts are read by that user's id, so the
    // pointer is asserted before it is used.
    EXPECT_EQ(CUserManager::LOGIN_OK, CUserManager::GetInstance().Login("demo", "login-Secret-7", user));

    // The demo account's one saved layout shows the six channels in the six-pane layout.
    std::vector<LiveViewLayoutRecord> layouts;
    ASSERT_NE(nullptr, user);
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadLayouts(user->m_userId, 0, layouts));
    ASSERT_EQ(1u, layouts.size());
    EXPECT_EQ(6, layouts[0].displayNumber);
    // Pairs of device id and channel number, because a channel number alone repeats between
    // devices. Comparing the two sets shows that no stored channel is left out and no unknown one
    // is shown.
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
    // The super administrator has to exist before the tool runs. The tool must then add demo
    // behind it with the ordinary administrator role, and leave the owner's role as it was.
    ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("owner", "owner-pw"));
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--login-account"}));
    std::vector<UserRecord> users;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllUsers(users));
    ASSERT_EQ(2u, users.size());
    EXPECT_EQ(USER_ROLE_SUPER_ADMIN, users[0].role);
    EXPECT_EQ("demo", users[1].account);
    EXPECT_EQ(USER_ROLE_ADMIN, users[1].role);
}

TEST_F(DemoDataTest, IncompleteSecretsAreRefusedAndNothingIsWritten) {
    // DevicePassword is the missing key. Both modes must refuse the file with exit code 2, even
    // though the login account itself is complete.
    WriteSecrets("[Demo]\nAccount=demo\nPassword=login-Secret-7\n");
    EXPECT_EQ(2, RunTool({"--secrets", m_secrets, "--login-account"}));
    EXPECT_EQ(2, RunTool({"--secrets", m_secrets, "--devsim-config"}));
    // The case makes no CConfigDatabase call of its own before this check, so that it does not
    // bring the file into being itself.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(GetDataDirectory()) + "/TSRDB.db"));
}

TEST_F(DemoDataTest, MadeSecretsFitThePasswordFieldsAndAreKept) {
    // Removes the file that SetUp wrote; otherwise the tool would find a complete set of secrets
    // and have nothing to make.
    QFile::remove(m_secrets);
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--make-secrets"}));
    // Qt gives owner, user, group and others four bits each, with read 4 and write 2. Read and
    // write for owner and user make 0x6600, and the mask 0x7777 keeps the other classes in view,
    // so one readable bit for group or others fails.
    EXPECT_EQ(QFile::permissions(m_secrets) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                          QFile::WriteUser);
    const QString password = Secret("Password"), devicePassword = Secret("DevicePassword");
    EXPECT_EQ("demo", Secret("Account"));
    for (const QString& made : {password, devicePassword}) {
        EXPECT_EQ(20, made.size()) << made.toStdString();
        // A blank at either end would be lost wherever a value is trimmed, and the stored password
        // would then differ from the typed one.
        EXPECT_EQ(made, made.trimmed());
    }
    EXPECT_NE(password, devicePassword);
    // A later start keeps them.
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--make-secrets"}));
    // The left side was copied before the second run and the right side is read from the file now,
    // so this compares the secrets across the two runs.
    EXPECT_EQ(password, Secret("Password"));
    EXPECT_EQ(devicePassword, Secret("DevicePassword"));
}

TEST_F(DemoDataTest, PasswordsTooLongForTheFieldsAreRenewedInTheDemoDataToo) {
    // As an older run.sh made them: 24 characters.
    const QByteArray oldPassword = "abcdefghijklmnopqrstuvwx", oldDevicePassword = "ABCDEFGHIJKLMNOPQRSTUVWX";
    WriteSecrets("[Demo]\nAccount=demo\nPassword=" + oldPassword + "\nDevicePassword=" + oldDevicePassword + "\n");
    // The order matters: this run builds the demo data with the old passwords, so that the next
    // one, which renews the secrets, meets data that already exist and have to change with them.
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--login-account"}));
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--make-secrets"}));
    const QString password = Secret("Password"), devicePassword = Secret("DevicePassword");
    EXPECT_EQ(20, password.size());
    EXPECT_EQ(20, devicePassword.size());
    // The next start of run.sh finds its data in step.
    ASSERT_EQ(0, RunTool({"--secrets", m_secrets, "--login-account"}));

    ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
    CUserInfo* user = nullptr;
    // The new password must open the existing account; a renewal of the secrets file alone would
    // leave the old one in the database.
    EXPECT_EQ(CUserManager::LOGIN_OK, CUserManager::GetInstance().Login("demo", password, user));
    std::vector<DeviceRecord> devices;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllDevices(devices));
    ASSERT_EQ(3u, devices.size());
    for (const DeviceRecord& device : devices)
        EXPECT_EQ(devicePassword, device.info.password) << device.info.name.toStdString();
    for (const devsim::DevSimDeviceConfig& served : SimulatedDevices())
        EXPECT_EQ(devicePassword.toStdString(), served.accounts.at(0).password) << served.name;
}

// The demo as the program meets it: its dialogs, its device manager and the simulated devices.
class DemoInTheProgramTest : public ThreadContextFixture, public DemoTool {
protected:
    // The base fixture is built first, so the QApplication and the thread context exist when the
    // appearance is loaded and the library is initialised.
    DemoInTheProgramTest() {
        LoadShippedAppearance();
        EXPECT_EQ(CORVIA_OK, CORVIA_Initialize());
        CORVIA_SetNetworkTimeout(3000);
    }
    // The demo data come from the tool, run through QProcess.
    void SetUp() override {
        SKIP_IF_QPROCESS_UNSUPPORTED();
        // Starts from no secrets file, so --make-secrets chooses the passwords. It has to run
        // before --login-account, which refuses an incomplete file.
        QFile::remove(m_secrets);
        EXPECT_EQ(0, RunTool({"--secrets", m_secrets, "--make-secrets"}));
        EXPECT_EQ(0, RunTool({"--secrets", m_secrets, "--login-account"}));
        // Loaded after the tool has ended, because the demo account is written by another process.
        EXPECT_TRUE(CUserManager::GetInstance().LoadUsers());
    }
    // Undoes the set-up from the user inwards: devices log out while the library is up and the
    // simulator still answers, then the library closes, then the server stops. The base destructor
    // removes the thread context after that. It also runs after a skipped SetUp.
    ~DemoInTheProgramTest() override {
        CDeviceManager::GetInstance().LogoutAllAndClear();
        // The user manager is a singleton that outlives the case, so the logged-in user must not
        // stay behind for the next one.
        CUserManager::GetInstance().CurrentUserSlot() = nullptr;
        CORVIA_Uninitialize();
        m_server.Stop();
    }

    // Serves the printed devices where the test may: their own addresses, free ports.
    void ServeDemoDevices(uint16_t searchPort) {
        // Each device is taken by value, as its ports are changed. Port 0 lets the simulator take
        // a free one, which LoadDemoDevices asks for afterwards. The name is the key that links a
        // simulated device to its stored record.
        for (devsim::DevSimDeviceConfig device : SimulatedDevices()) {
            device.messagePort = 0;
            device.streamPort = 0;
            device.searchPort = searchPort;
            std::string error;
            devsim::CSimDevice* sim = m_server.AddDevice(device, &error);
            ASSERT_NE(sim, nullptr) << error;
            m_sims[device.name] = sim;
        }
    }
    // The stored devices at the ports the simulator took, then loaded as the program loads them.
    void LoadDemoDevices() {
        // Call ServeDemoDevices first: at() throws for a device name without a simulator. The real
        // ports go into the database before LoadAll, which would otherwise load the ports the tool
        // had stored.
        CConfigDatabase& db = CConfigDatabase::GetInstance();
        std::vector<DeviceRecord> devices;
        ASSERT_TRUE(db.ReadAllDevices(devices));
        for (DeviceRecord& device : devices) {
            devsim::CSimDevice* sim = m_sims.at(device.info.name.toStdString());
            device.info.messagePort = sim->MessagePort();
            device.info.streamPort = sim->StreamPort();
            ASSERT_TRUE(db.UpdateDevice(device.info, device.deviceId));
        }
        // A reference to the current-user slot itself, so the Login below makes demo the current
        // user as well as checking the password.
        CUserInfo*& current = CUserManager::GetInstance().CurrentUserSlot();
        ASSERT_EQ(CUserManager::LOGIN_OK, CUserManager::GetInstance().Login("demo", Secret("Password"), current));
        ASSERT_TRUE(CDeviceManager::GetInstance().LoadAll()) << GetLastErrorText().toStdString();
    }

    devsim::CDevSimServer m_server;
    std::map<std::string, devsim::CSimDevice*> m_sims;
};

TEST_F(DemoInTheProgramTest, TheDemoAccountLogsInThroughTheLoginDialog) {
    // In place before the click, so a box raised by a refused login is recorded and can be
    // checked.
    ScriptedMessageBoxes boxes;
    CUserLoginDlg dialog;
    dialog.Create();
    dialog.show();
    // The field may already hold an account, and typed keys would be added to it.
    dialog.m_accountEdit->clear();
    QTest::keyClicks(dialog.m_accountEdit, Secret("Account"));
    QTest::keyClicks(dialog.m_passwordEdit, Secret("Password"));
    // Shows that the field took all the characters; one with a shorter limit would cut the
    // password, and the login would fail for a less obvious reason.
    EXPECT_EQ(Secret("Password"), dialog.m_passwordEdit->text());
    QTest::mouseClick(GetDlgItem(&dialog, IDOK), Qt::LeftButton);
    // gtest evaluates the streamed text only when the check fails, and then there is a first box
    // to read.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(IDOK, dialog.result());
    ASSERT_NE(nullptr, CUserManager::GetInstance().GetCurrentUser());
    EXPECT_EQ("demo", CUserManager::GetInstance().GetCurrentUser()->m_account);
}

TEST_F(DemoInTheProgramTest, ADemoDeviceSavedFromItsPropertyDialogStillLogsIn) {
    // This case makes no LAN search, so it needs no search port.
    ServeDemoDevices(0);
    LoadDemoDevices();
    CDevice* camera = CDeviceManager::GetInstance().FindDeviceByName("Front door");
    ASSERT_NE(camera, nullptr);
    camera->Login();
    // The login finishes asynchronously. WaitUntil processes this thread's events meanwhile, which
    // lets the posting window pass the library's packets on to the event registry.
    ASSERT_TRUE(WaitUntil([&] { return camera->IsOnline(); }, 30000));

    // Opened and saved unchanged, as Modify in the device list does.
    CDevicePropertyDlg dialog;
    // Set before Create, so the dialog opens on this camera.
    dialog.m_device = camera;
    dialog.Create();
    dialog.show();
    ScriptedMessageBoxes boxes;
    QTest::mouseClick(GetDlgItem(&dialog, IDOK), Qt::LeftButton);
    ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text.toStdString();
    ASSERT_EQ(IDOK, dialog.result());
    // The dialog leaves its edited values in m_info and the case applies them, playing the part of
    // the device list. A password cut or changed by the dialog's field would show in the next
    // check.
    ASSERT_TRUE(camera->UpdateInfo(dialog.m_info)) << GetLastErrorText().toStdString();
    EXPECT_EQ(Secret("DevicePassword"), camera->GetInfo().password);

    // The stored password logs in, now and at the next start.
    camera->Logout();
    camera->Login();
    EXPECT_TRUE(WaitUntil([&] { return camera->IsOnline(); }, 30000));
    // The database is what the next start loads, so it is checked apart from the device in memory.
    // All the devices are read, which also shows that saving one left the others' passwords alone.
    std::vector<DeviceRecord> stored;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadAllDevices(stored));
    for (const DeviceRecord& device : stored)
        EXPECT_EQ(Secret("DevicePassword"), device.info.password);
}

TEST_F(DemoInTheProgramTest, TheLanSearchFindsTheCameraTheDemoLeftOut) {
    // The demo's addresses at a port free here: a running demo may hold the usual one.
    const uint16_t port = FreeLanSearchPort();
    ServeDemoDevices(port);
    // The three stored devices must be known to the device manager before the search, since the
    // dialog is expected to leave known devices out of its list.
    LoadDemoDevices();
    QString addresses;
    GetPrivateProfileString("System", "LanSearchAddresses", QString(), addresses, 1024,
                            QString::fromStdString(GetDataDirectory()) + "/Config.ini");
    // Adds the test's port to each address from Config.ini, as in 127.0.0.x:port. The whole list
    // goes to the library before the dialog starts its search.
    QStringList targets;
    for (const QString& address : addresses.split(','))
        targets << address + ':' + QString::number(port);
    ASSERT_EQ(CORVIA_OK, CORVIA_SetSearchAddresses(targets.join(',').toUtf8().constData()));

    CSearchDeviceDlg dialog;
    dialog.Create();
    dialog.show();
    QTest::mouseClick(dialog.m_searchButton, Qt::LeftButton);
    const CFormatArg one[] = {CFormatArg(1)};
    // No wait follows the click, so the search has to be complete when mouseClick returns. Of the
    // four devices that answer, three are already stored, so the status and the list name one
    // while GetFoundCount gives four.
    EXPECT_EQ(FormatSlotText(AppText("ID_string_prompt_search_result"), one), dialog.m_status->text());
    EXPECT_EQ(static_cast<int>(m_sims.size()), dialog.GetFoundCount());
    ASSERT_EQ(1, dialog.m_list->GetItemCount());
    ASSERT_EQ(1u, dialog.m_results.size());
    EXPECT_EQ("Back gate", dialog.m_results[0]->info.name);
    EXPECT_TRUE(dialog.m_addAllButton->isEnabled());
}

} // namespace
