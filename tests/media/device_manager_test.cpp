/*
 * Drives the device manager through its model table, naming, adding, deleting, loading and
 * prototypes without a real device. Where a case adds a device itself, it passes a DeviceModelOps
 * table, so the manager builds a CTestDevice that only counts logins and logouts. Where a case
 * loads rows or asks for a prototype, the manager picks the model by name. Results are compared
 * across the manager's lookups, the messages caught on the bus and the database rows, and SQL
 * triggers make chosen statements fail. The manager is one object for the whole process, so each
 * case has to leave it empty for the next.
 */
#include "device_fixture.h"

#include "app/database_test_support.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/region.h"
#include "params/device_param_cache.h"

#include <QSqlQuery>

#include <cstdlib>

namespace {

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

// The destructor body runs before the members and the base fixture are destroyed, so the devices
// end while the bus recorder and the thread context still exist.
class DeviceManagerTest : public ThreadContextFixture {
protected:
    // A case ends its devices as a program does: the manager's static object leaves them alone.
    ~DeviceManagerTest() override { Manager().LogoutAllAndClear(); }

    CDeviceManager& Manager() { return CDeviceManager::GetInstance(); }
    CBusRecorder m_bus;
};

// Its end would be the process's last word.
class CEndReportingDevice : public CTestDevice {
public:
    using CTestDevice::CTestDevice;
    // _Exit stops the process at once, without the remaining static destructors or exit handlers,
    // so status 3 replaces the one std::exit was given.
    ~CEndReportingDevice() override { std::_Exit(3); }
    // The inherited Create would build a plain CTestDevice, whose end goes unnoticed, so the
    // operations table needs this one.
    static CDevice* Create(const DeviceRecord& record) { return new CEndReportingDevice(record); }
};

// Adds a device and ends the process with it loaded: 0 when nothing ends the device.
[[noreturn]] void ExitWithADeviceLoaded() {
    // Only the creation differs from CTestDevice::Ops(); if the manager did destroy the device,
    // the shared Destroy would run the reporting destructor.
    static const DeviceModelOps ops = {&CEndReportingDevice::Create, &CTestDevice::Destroy,
                                       &CTestDevice::ChannelDefaults};
    DeviceRecord record = MakeDeviceRecord(kDeviceIPCamera, "left", 1);
    // Reachable to the end, so the leak check does not count it.
    static CDevice* const left = CDeviceManager::GetInstance().AddDevice(record, &ops);
    // std::exit runs the destructors of static objects, the manager's among them, which is the
    // moment under test. Status 4 means the device was never loaded, so a failed setup cannot pass
    // for success, and 3 comes from the device's destructor.
    std::exit(left != nullptr && CDeviceManager::GetInstance().GetDeviceCount() == 1 ? 0 : 4);
}

TEST_F(DeviceManagerTest, DevicesLeftLoadedAfterMainAreNotEnded) {
    // A device's end logs out through libraries whose own static objects may have gone before the
    // manager's: a program ends its devices itself, and those it left stay with the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child starts the test binary afresh and runs this case up to
    // this statement. std::exit does not unwind the stack or delete the fixture, so the clearing
    // in the fixture's destructor cannot end the device first.
    EXPECT_EXIT(ExitWithADeviceLoaded(), ::testing::ExitedWithCode(0), "");
}

// The two lookups treat an unknown name differently: FindDeviceModel returns the IPC entry, while
// GetModelIndex returns an index that has no name. Both ignore case.
TEST_F(DeviceManagerTest, UnknownModelNamesFallBackToIPC) {
    const DeviceModelEntry* ipc = Manager().FindDeviceModel("IPC");
    ASSERT_NE(nullptr, ipc);
    EXPECT_EQ(ipc, Manager().FindDeviceModel("ipc"));
    EXPECT_EQ(ipc, Manager().FindDeviceModel("ZR700"));
    EXPECT_EQ(0, Manager().GetModelIndex("iPc"));
    // The built-in models have indexes 0 to 6, so 7 is one past the end, and GetModelName answers
    // it with null just as it does -1.
    EXPECT_EQ(7, Manager().GetModelIndex("ZR700"));
    ASSERT_NE(nullptr, Manager().GetModelName(0));
    EXPECT_EQ("IPC", *Manager().GetModelName(0));
    EXPECT_EQ(nullptr, Manager().GetModelName(7));
    EXPECT_EQ(nullptr, Manager().GetModelName(-1));

    // These values matter beyond the IPC model itself, because every name the table does not know
    // falls back to them.
    const DeviceInfoRecord& d = *ipc->defaults;
    EXPECT_EQ(kDeviceIPCamera, d.deviceType);
    EXPECT_EQ(8088, d.messagePort);
    EXPECT_EQ(8090, d.streamPort);
    EXPECT_EQ(1, d.alarmInputCount);
    EXPECT_EQ(1, d.alarmOutputCount);
    EXPECT_EQ("super", d.account);
    EXPECT_EQ(1, d.channelCount);
    EXPECT_EQ(2, d.modelWord);
    EXPECT_EQ(11u, d.featureMask);
    EXPECT_EQ(11, d.sdkModelCode);
    EXPECT_EQ(2u, d.capabilityFlags);
    EXPECT_EQ(65001, d.codePage);

    DeviceInfoRecord defaults;
    // An unknown model still counts as success here and yields the IPC defaults, so the return
    // value does not tell a caller that the name was unknown.
    ASSERT_TRUE(Manager().GetModelDefaults("unknown", defaults));
    EXPECT_EQ("IP Camera1", defaults.name);
}

TEST_F(DeviceManagerTest, BuiltInModelsCarryTheirOwnDefaults) {
    struct Case {
        const char* model;
        int index;
        int deviceType;
        int messagePort;
        int alarmInputs, alarmOutputs, channels, modelWord;
        uint32_t featureMask;
        int sdkModelCode;
        uint32_t capabilityFlags;
    };
    // One row for each built-in model after IPC, which is index 0 and is checked in the case
    // above. The rows are filled by position, so a new field in Case has to go in the same place
    // in each of them.
    const Case cases[] = {
        {"zr500", 1, kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 3, 2},
        {"ZR600", 2, kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 4, 2},
        {"QT500", 3, kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 5, 6},
        {"QT600", 4, kDeviceIPCamera, 5088, 1, 1, 1, 2, 11, 6, 6},
        {"KVX7731", 5, kDeviceNVR, 5088, 0, 0, 12, 5, 11, 10, 8},
        {"42*42", 6, kDeviceIPCamera, 5088, 1, 1, 1, 2, 27, 11, 2},
    };
    for (const Case& c : cases) {
        // Names the model in any failure message, since all rows share the same checks.
        SCOPED_TRACE(c.model);
        const DeviceModelEntry* entry = Manager().FindDeviceModel(c.model);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(c.index, entry->index);
        const DeviceInfoRecord& d = *entry->defaults;
        // The table writes one name in lower case to exercise the lookup, so both sides are
        // lowered before they are compared.
        EXPECT_EQ(QString::fromLatin1(c.model).toLower(), d.model.toLower());
        EXPECT_EQ(c.deviceType, d.deviceType);
        EXPECT_EQ(c.messagePort, d.messagePort);
        EXPECT_EQ(8090, d.streamPort);
        EXPECT_EQ(c.alarmInputs, d.alarmInputCount);
        EXPECT_EQ(c.alarmOutputs, d.alarmOutputCount);
        EXPECT_EQ(c.channels, d.channelCount);
        EXPECT_EQ(c.modelWord, d.modelWord);
        EXPECT_EQ(c.featureMask, d.featureMask);
        EXPECT_EQ(c.sdkModelCode, d.sdkModelCode);
        EXPECT_EQ(c.capabilityFlags, d.capabilityFlags);
        EXPECT_EQ("super", d.account);
        EXPECT_EQ(65001, d.codePage);
    }
}

// A cache that builds one channel directory per channel of the device it was given.
class CChannelTreeCache : public CDeviceParamCache {
public:
    // The tree has to exist before the device creates its channels, so the number of directories
    // comes from the info record and not from the channels. Without a device the loop condition
    // stops at once and nothing is built.
    void BuildParamDir() override {
        m_builtFor = GetDevice();
        for (int i = 0; m_builtFor && i < m_builtFor->GetInfo().channelCount; ++i)
            GetRoot()->AddChild(kParamDirChannel, i, QString());
    }
    CDevice* m_builtFor = nullptr;
};

TEST_F(DeviceManagerTest, ChannelsFindTheTreeBuiltBeforeThem) {
    CChannelTreeCache cache;
    // The cache is declared first and so destroyed last, which keeps it alive for as long as the
    // device points to it.
    CTestDevice device(MakeDeviceRecord(kDeviceNVR, "Recorder", 2), &cache);
    EXPECT_EQ(&device, cache.m_builtFor);
    EXPECT_EQ(&cache, device.GetParamCache());
    // Two channels are checked so that a lookup that ignored the channel number would give one of
    // them the wrong directory.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(cache.FindSubDir(kParamDirChannel, nullptr, i), device.GetChannel(i)->GetParamDir());
}

// The number follows the loaded devices of the same type: DVR1 with none, DVR2 once a DVR named
// DVR1 is loaded, while the first NVR still gets 1. Types without a default name give an empty
// string.
TEST_F(DeviceManagerTest, DefaultNamesCountPerType) {
    EXPECT_EQ("DVR1", Manager().MakeDefaultDeviceName(kDeviceDVR));
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "DVR1", 1);
    ASSERT_NE(nullptr, Manager().AddDevice(record, CTestDevice::Ops()));
    EXPECT_EQ("DVR2", Manager().MakeDefaultDeviceName(kDeviceDVR));
    EXPECT_EQ("NVR1", Manager().MakeDefaultDeviceName(kDeviceNVR));
    EXPECT_EQ("", Manager().MakeDefaultDeviceName(kDeviceLocalRecord));
    EXPECT_EQ("", Manager().MakeDefaultDeviceName(1));
}

TEST_F(DeviceManagerTest, AddedDevicesAreStoredAnnouncedAndLoggedIn) {
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "Gate", 2);
    CDevice* device = Manager().AddDevice(record, CTestDevice::Ops());
    ASSERT_NE(nullptr, device);
    EXPECT_GT(device->GetDeviceId(), 0);
    EXPECT_EQ(device, Manager().GetDevice(device->GetDeviceId()));
    EXPECT_EQ(device->GetChannel(1), Manager().GetChannel(device->GetDeviceId(), 1));
    EXPECT_EQ(device, Manager().FindDeviceByName("Gate"));
    // Device names are matched with case, unlike model names.
    EXPECT_EQ(nullptr, Manager().FindDeviceByName("gate"));
    EXPECT_EQ(device, Manager().FindDeviceByAddress(0, "127.0.0.1"));
    // The address kind is part of the key: the same text under kind 1 is not found.
    EXPECT_EQ(nullptr, Manager().FindDeviceByAddress(1, "127.0.0.1"));
    // The cast holds because CTestDevice::Ops() created the device. One login shows that adding a
    // device also logs it in, without a call to LoginEnabledDevices.
    EXPECT_EQ(1, static_cast<CTestDevice*>(device)->m_logins);
    // CTestDevice::Login only counts and sends nothing, so the single message is the manager's own
    // announcement, and the two channels get none of their own.
    ASSERT_EQ(1u, m_bus.m_messages.size());
    EXPECT_EQ(0, m_bus.m_messages[0].kind);
    EXPECT_EQ(&Manager(), m_bus.m_messages[0].sender);
    EXPECT_EQ(device, m_bus.m_messages[0].device);
    EXPECT_EQ(2, QueryInt("SELECT COUNT(*) FROM channel WHERE device_id = ?", {device->GetDeviceId()}));

    // A failed insert changes nothing and announces nothing.
    Exec("CREATE TRIGGER inject_failure BEFORE INSERT ON device BEGIN SELECT RAISE(ABORT, 'injected "
         "failure'); END");
    DeviceRecord refused = MakeDeviceRecord(kDeviceDVR, "Refused", 1);
    EXPECT_EQ(nullptr, Manager().AddDevice(refused, CTestDevice::Ops()));
    // The text raised by the trigger must come through to the last error, so a caller can show why
    // the insert failed.
    EXPECT_TRUE(GetLastErrorText().contains("injected failure"));
    // Both counts are still the one left by the first device, so the refused one is neither listed
    // nor announced.
    EXPECT_EQ(1u, Manager().GetDeviceCount());
    EXPECT_EQ(1u, m_bus.m_messages.size());
}

// Records, at the moment of the deletion message, whether the device had been logged out.
class DeleteWatcher : public CMonitorMessageReceiver {
public:
    // Subscribes like any other receiver, so it sees the device in the state the manager leaves it
    // in when it sends the message.
    DeleteWatcher() { Subscribe(CDeviceMessage::GetList()); }
    void OnDeviceMessage(const CDeviceMessage& m) override {
        // The count has to be read during the message, because the device is gone once
        // DeleteDevice returns. The cast requires that every device deleted while this watcher
        // lives is a CTestDevice.
        if (m.m_kind == CDeviceMessage::kDeviceDeleting)
            m_logoutsAtMessage = static_cast<CTestDevice*>(m.m_device)->m_logouts;
    }
    // Stays -1 if no deletion message came, which keeps that apart from 0, a message sent before
    // the logout.
    int m_logoutsAtMessage = -1;
};

// Also checks that a failed deletion changes nothing and that the channels left in the region are
// numbered again from 0.
TEST_F(DeviceManagerTest, DeletingADeviceAnnouncesItBeforeTheLogout) {
    RegionRecord rootRecord{0, "root", 0, 0};
    CRegion* root = Manager().AddRegion(rootRecord, nullptr);
    DeviceRecord first = MakeDeviceRecord(kDeviceDVR, "first", 2);
    DeviceRecord second = MakeDeviceRecord(kDeviceDVR, "second", 1);
    // The first device's channels take places 0 and 1 in the region and the second device's
    // channel takes place 2, so deleting the first leaves a gap at the front.
    for (ChannelInfoRecord& c : first.channels) {
        c.regionId = root->GetRegionId();
        c.orderInRegion = c.channelNo;
    }
    second.channels[0].regionId = root->GetRegionId();
    second.channels[0].orderInRegion = 2;
    CDevice* a = Manager().AddDevice(first, CTestDevice::Ops());
    CDevice* b = Manager().AddDevice(second, CTestDevice::Ops());
    ASSERT_NE(nullptr, b);
    // Kept apart because the pointer cannot be used to ask for the id after the deletion.
    const int id = a->GetDeviceId();

    Exec("CREATE TRIGGER inject_failure BEFORE DELETE ON device BEGIN SELECT RAISE(ABORT, 'injected "
         "failure'); END");
    EXPECT_FALSE(Manager().DeleteDevice(a));
    EXPECT_EQ(a, Manager().GetDevice(id));
    // Two channels of the first device and one of the second: the region must not lose any of them
    // when the database refuses.
    EXPECT_EQ(3u, root->GetChannels().size());
    Exec("DROP TRIGGER inject_failure");

    // Created after the refused deletion, so it hears only the one that succeeds.
    DeleteWatcher watcher;
    ASSERT_TRUE(Manager().DeleteDevice(a));
    EXPECT_EQ(0, watcher.m_logoutsAtMessage);
    EXPECT_EQ(nullptr, Manager().GetDevice(id));
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM device WHERE device_id = ?", {id}));
    ASSERT_EQ((std::vector<CChannel*>{b->GetChannel(0)}), root->GetChannels());
    // The remaining channel moves from place 2 to 0, both in memory here and in its database row
    // below.
    EXPECT_EQ(0, b->GetChannel(0)->GetInfo().orderInRegion);
    EXPECT_EQ(0, QueryInt("SELECT order_in_region FROM channel WHERE device_id = ?", {b->GetDeviceId()}));
}

// The rows are inserted with only a few columns, so the other values checked here have to come
// from the model table.
TEST_F(DeviceManagerTest, LoadingUsesTheModelDefaultsAndKeepsTheStoredModel) {
    Exec("INSERT INTO device (device_id, device_type, device_name, device_model) VALUES "
         "(3, 2, 'lower', 'ipc'), (5, 4, 'unknown', 'XYZ-1'), (7, 5, 'recorder', 'KVX7731')");
    Exec("INSERT INTO channel (device_id, channel_no) VALUES (3, 0), (5, 0), (5, 1), (7, 0)");
    ASSERT_TRUE(Manager().LoadAll()) << GetLastErrorText().toStdString();
    ASSERT_EQ(3u, Manager().GetDeviceCount());
    // A recorder keeps its model's configuration class and parameter model across restarts.
    EXPECT_EQ(5, Manager().GetDevice(7)->GetInfo().modelWord);
    // 8 belongs to the KVX7731 entry; a fallback to IPC would give 2.
    EXPECT_EQ(8u, Manager().GetDevice(7)->GetInfo().capabilityFlags);
    CDevice* unknown = Manager().GetDevice(5);
    ASSERT_NE(nullptr, unknown);
    // The unknown name is kept as stored, although the values 2, 11 and 2 below are those of the
    // IPC entry.
    EXPECT_EQ("XYZ-1", unknown->GetModelName());
    EXPECT_EQ(2, unknown->GetInfo().modelWord);
    EXPECT_EQ(11, unknown->GetInfo().sdkModelCode);
    EXPECT_EQ(2u, unknown->GetInfo().capabilityFlags);
    // Two channel rows were stored, so the count follows them and not the IPC default of 1.
    EXPECT_EQ(2, unknown->GetChannelCount());
    // The stored spelling is kept too, and is not replaced by the table's "IPC".
    EXPECT_EQ("ipc", Manager().GetDevice(3)->GetModelName());
    Manager().LogoutAllAndClear();
    EXPECT_EQ(0u, Manager().GetDeviceCount());
}

TEST_F(DeviceManagerTest, LoadFailuresNameTheListThatFailed) {
    // The table accepts a region without a name but the load does not, which makes the region list
    // the one that fails.
    Exec("INSERT INTO region (region_id, region_name) VALUES (1, NULL)");
    EXPECT_FALSE(Manager().LoadAll());
    // The key of the failed list comes first, on a line of its own; the detail after the line
    // break is left open.
    EXPECT_TRUE(GetLastErrorText().startsWith("ID_string_load_group_list_failed\r\n"))
        << GetLastErrorText().toStdString();
}

TEST_F(DeviceManagerTest, PrototypesNeverLogInNorAreListed) {
    CDevice* prototype = Manager().GetModelPrototype("IPC");
    ASSERT_NE(nullptr, prototype);
    // The second call returns the same object, so a prototype is created once and then shared by
    // its callers.
    EXPECT_EQ(prototype, Manager().GetModelPrototype("IPC"));
    EXPECT_EQ(0u, prototype->GetStateWord());
    EXPECT_EQ(1, prototype->GetChannelCount());
    EXPECT_EQ(0u, Manager().GetDeviceCount());
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM device"));
    // This call walks the manager's devices, and the prototype must not be among them even though
    // it is a full device object.
    Manager().LoginEnabledDevices();
    EXPECT_FALSE(prototype->IsOnline());
}

} // namespace
