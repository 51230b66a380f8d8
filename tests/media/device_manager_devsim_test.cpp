// The device manager against simulated devices on loopback: devices stored in the database load,
// log in, and report alarms into their event tables.

#include "device_fixture.h"

#include "app/database_test_support.h"
#include "media/devices/alarm_event_table.h"
#include "media/devices/channel.h"
#include "platform/corvia/corvia.h"
#include "support/wait_until.h"
#include "tools/devsim/devsim_server.h"

using dbtest::Db;
using dbtest::QueryInt;

namespace {

// Each case gets its own initialised Corvia library and simulator server, while the device manager
// is the process-wide singleton. The bus recorder is a member, so it is subscribed before a case
// loads its first device.
class DeviceManagerDevSimTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(CORVIA_OK, CORVIA_Initialize());
        CORVIA_SetNetworkTimeout(3000);
    }
    void TearDown() override {
        // The order matters: devices log out while the library is still initialised and the
        // simulated device still answers, then the library closes, and the server stops last.
        CDeviceManager::GetInstance().LogoutAllAndClear();
        CORVIA_Uninitialize();
        m_server.Stop();
    }

    devsim::CSimDevice* StartCamera(const std::string& password) {
        devsim::DevSimDeviceConfig config;
        config.type = kDeviceIPCamera;
        config.channels = 1;
        config.address = "127.0.0.1";
        config.searchPort = 0;
        // The account name must match the one StoreCamera writes. The password is a parameter, so
        // a case can make a login fail by storing a different one.
        config.accounts.push_back({"super", password, 0, devsim::kAllRights});
        std::string error;
        devsim::CSimDevice* device = m_server.AddDevice(config, &error);
        EXPECT_NE(nullptr, device) << error;
        return device;
    }

    // Stores an IP camera pointing at the simulated device.
    int StoreCamera(const devsim::CSimDevice& sim, const QString& name, const QString& password) {
        DeviceRecord record;
        record.info.model = "IPC";
        record.info.deviceType = kDeviceIPCamera;
        record.info.name = name;
        record.info.address = "127.0.0.1";
        // Both ports are read back from the running simulated device, so the stored camera points
        // at whatever it listens on.
        record.info.messagePort = sim.MessagePort();
        record.info.streamPort = sim.StreamPort();
        record.info.account = "super";
        record.info.password = password;
        ChannelInfoRecord channel;
        channel.name = name;
        channel.streamType = 1;
        record.channels.push_back(channel);
        EXPECT_TRUE(Db().InsertDevice(record)) << GetLastErrorText().toStdString();
        // The id is read after the insert, which fills it in through the reference.
        return record.deviceId;
    }

    int EventRows(const QString& description) {
        return QueryInt("SELECT COUNT(*) FROM event_log WHERE Description = ?", {description});
    }

    devsim::CDevSimServer m_server;
    CBusRecorder m_bus;
};

TEST_F(DeviceManagerDevSimTest, StoredDevicesLogInAndAlarmsReachTheEventTableOnce) {
    devsim::CSimDevice* sim = StartCamera("135791");
    ASSERT_NE(nullptr, sim);
    const int good = StoreCamera(*sim, "Gate", "135791");
    // Both stored cameras point at the same simulated device and differ only in name and password,
    // so the password alone decides which one comes online.
    const int wrong = StoreCamera(*sim, "Wrong", "000000");

    CDeviceManager& manager = CDeviceManager::GetInstance();
    ASSERT_TRUE(manager.LoadAll()) << GetLastErrorText().toStdString();
    CDevice* gate = manager.GetDevice(good);
    CDevice* refused = manager.GetDevice(wrong);
    ASSERT_NE(nullptr, gate);
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ("135791", gate->GetInfo().password);
    manager.LoginEnabledDevices();
    // Login finishes in the background, so the case polls for up to 20000 ms instead of checking
    // straight after the call.
    ASSERT_TRUE(WaitUntil([&] { return gate->IsOnline(); }, 20000));
    EXPECT_FALSE(refused->IsOnline());
    // Two cameras tried to log in but one row is expected, so the refused login must not write an
    // online event.
    EXPECT_EQ(1, EventRows("ID_String_log_dev_online"));

    // Motion starts twice within the camera's repeat interval, then ends.
    sim->RaiseAlarm(1, 0, "");
    sim->RaiseAlarm(1, 0, "");
    sim->RaiseAlarm(2, 0, "");
    // The end was raised last, so once its row is in the table the rows for the starts can be
    // counted.
    ASSERT_TRUE(WaitUntil([&] { return EventRows("Gate,ID_string_motion_over") == 1; }, 20000));
    EXPECT_EQ(1, EventRows("Gate,ID_string_motion_happen"));
    int alarms = 0;
    for (const RecordedMessage& m : m_bus.m_messages) {
        if (m.messageClass == kDeviceMessageClass && m.kind == CDeviceMessage::kAlarm) {
            ++alarms;
            EXPECT_EQ(gate, m.device);
            EXPECT_EQ(gate->GetChannel(0), m.channel);
        }
    }
    // Three alarms were raised and the repeated start is dropped, which leaves one start and one
    // end: two messages on the bus and two entries in the device's own table.
    EXPECT_EQ(2, alarms);
    EXPECT_EQ(2u, gate->GetAlarmTable()->GetEntryCount());

    manager.LogoutAllAndClear();
    EXPECT_EQ(0u, manager.GetDeviceCount());
}

} // namespace
