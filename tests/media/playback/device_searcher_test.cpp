// The LAN device search against simulated devices on their own loopback addresses.
#include "app/last_error.h"
#include "media/devices/device_manager.h"
#include "media/playback/device_searcher.h"
#include "platform/corvia/corvia.h"
#include "support/search_port.h"
#include "support/thread_context_fixture.h"
#include "tools/devsim/devsim_server.h"

#include <string>

namespace {

// The LAN search against three simulated devices on their own loopback addresses.
class DeviceSearcherTest : public ThreadContextFixture {
protected:
    // Collects what the searcher reports. The records are copied, so the test can look at them
    // after Search has returned.
    class CFoundList : public CDeviceSearcher {
    public:
        void OnDeviceFound(int index, DeviceRecord& record) override {
            indexes.push_back(index);
            records.push_back(record);
        }
        std::vector<int> indexes;
        std::vector<DeviceRecord> records;
    };

    void SetUp() override {
        ASSERT_EQ(CORVIA_Initialize(), CORVIA_OK);
        CORVIA_SetNetworkTimeout(3000);
    }
    void TearDown() override {
        // Devices are logged out and dropped while the SDK is still initialised, and the
        // simulators stop last so that they are still there for the logouts.
        CDeviceManager::GetInstance().LogoutAllAndClear();
        CORVIA_Uninitialize();
        m_server.Stop();
    }

    // A stored camera at 127.0.0.3 that nobody can log in to.
    static DeviceRecord MakeManagedRecord() {
        DeviceRecord record;
        record.info.model = QStringLiteral("IPC");
        record.info.deviceType = kDeviceIPCamera;
        record.info.name = QStringLiteral("managed");
        record.info.addressKind = kAddressIPv4;
        record.info.address = QStringLiteral("127.0.0.3");
        record.info.messagePort = 1;
        record.info.streamPort = 1;
        record.info.channelCount = 1;
        ChannelInfoRecord channel;
        channel.name = QStringLiteral("managed");
        channel.streamType = 1;
        record.channels.push_back(channel);
        return record;
    }

    devsim::CDevSimServer m_server;
};

TEST_F(DeviceSearcherTest, ReportsEachNewDeviceOnceWithItsModelDefaults) {
    // The simulators can share one search port because each has its own address; 0 means that no
    // port was found.
    const uint16_t port = FreeLanSearchPort();
    ASSERT_NE(port, 0);
    struct Sim {
        const char* address;
        const char* model;
        int type;
        int channels;
        int capabilityA;
        int capabilityB;
    };
    // The models are written in mixed case because the search reports them in capitals: ipc
    // becomes IPC and nvr-x becomes NVR-X. The reported devices have opposite capability pairs, so
    // swapping A and B would show in the channel caps.
    const Sim sims[] = {{"127.0.0.2", "ipc", kDeviceIPCamera, 1, 1, 0},
                        {"127.0.0.3", "IPC", kDeviceIPCamera, 1, 1, 1},
                        {"127.0.0.4", "nvr-x", kDeviceNVR, 4, 0, 1}};
    for (const Sim& s : sims) {
        devsim::DevSimDeviceConfig config;
        config.address = s.address;
        config.searchPort = port;
        config.model = s.model;
        config.type = s.type;
        config.channels = s.channels;
        config.capabilityA = s.capabilityA;
        config.capabilityB = s.capabilityB;
        config.name = std::string("dev ") + s.address;
        config.alarmInputs = 2;
        config.alarmOutputs = 3;
        std::string error;
        ASSERT_NE(m_server.AddDevice(config, &error), nullptr) << error;
    }
    // 127.0.0.3 is managed already; 127.0.0.2 is probed twice and answers twice.
    DeviceRecord managed = MakeManagedRecord();
    // The managed device shares only its address with a simulator and is never online, so the
    // search has to recognise it without a session.
    ASSERT_NE(CDeviceManager::GetInstance().AddDevice(managed, nullptr), nullptr)
        << GetLastErrorText().toStdString();
    const std::string p = ":" + std::to_string(port);
    const std::string targets = "127.0.0.2" + p + ",127.0.0.2" + p + ",127.0.0.3" + p + ",127.0.0.4" + p;
    ASSERT_EQ(CORVIA_SetSearchAddresses(targets.c_str()), CORVIA_OK);

    CFoundList found;
    EXPECT_EQ(found.Search(), 2);
    EXPECT_EQ(found.GetFoundCount(), 3);
    ASSERT_EQ(found.records.size(), 2u);
    // Indexes number the reported devices alone, so the managed one leaves no gap even if its
    // reply comes in between.
    EXPECT_EQ(found.indexes, (std::vector<int>{0, 1}));

    // Replies come in the order they arrive.
    const bool cameraFirst = found.records[0].info.address == QStringLiteral("127.0.0.2");
    const DeviceRecord& camera = found.records[cameraFirst ? 0 : 1];
    EXPECT_EQ(camera.info.model, QStringLiteral("IPC"));
    EXPECT_EQ(camera.info.address, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(camera.info.addressKind, kAddressIPv4);
    EXPECT_EQ(camera.info.name, QStringLiteral("dev 127.0.0.2"));
    EXPECT_EQ(camera.info.description, QStringLiteral("V1.0.0 Build 140301"));
    EXPECT_EQ(camera.info.deviceType, kDeviceIPCamera);
    EXPECT_EQ(camera.info.alarmInputCount, 2);
    EXPECT_EQ(camera.info.alarmOutputCount, 3);
    EXPECT_EQ(camera.info.account, QStringLiteral("super"));
    // The configuration sets no ports, so the test can only require that the reply brought some.
    EXPECT_NE(camera.info.messagePort, 0);
    EXPECT_NE(camera.info.streamPort, 0);
    ASSERT_EQ(camera.channels.size(), 1u);
    // Capability B 0 on a model whose feature mask lacks bit 2 clears bit 0 that the defaults set.
    EXPECT_EQ(camera.channels[0].caps & 3, 2);
    EXPECT_EQ(camera.channels[0].streamType, 1);

    // Just two records were reported, so the recorder is the one that is not the camera.
    const DeviceRecord& recorder = found.records[cameraFirst ? 1 : 0];
    EXPECT_EQ(recorder.info.address, QStringLiteral("127.0.0.4"));
    EXPECT_EQ(recorder.info.model, QStringLiteral("NVR-X"));
    EXPECT_EQ(recorder.info.deviceType, kDeviceNVR);
    EXPECT_EQ(recorder.info.channelCount, 4);
    ASSERT_EQ(recorder.channels.size(), 4u);
    // With capability A 0 and B 1, bit 0 is set and bit 1 clear, the reverse of the camera, and
    // this holds for all four channels.
    for (const ChannelInfoRecord& channel : recorder.channels)
        EXPECT_EQ(channel.caps & 3, 1);
}

} // namespace
