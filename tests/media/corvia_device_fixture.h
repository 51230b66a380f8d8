#pragma once
// A simulated device run in the test process, and the program's device logged in to it over
// loopback, for tests of what the device model and the recorders do with real streams.

#include "media/devices/corvia20_device.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/stream_time.h"
#include "platform/corvia/corvia.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"
#include "tools/devsim/devsim_config.h"
#include "tools/devsim/devsim_server.h"

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <mutex>
#include <vector>

// Remembers the device frames it was given, for checks of their headers and times.
class CFrameKeeper : public CMediaStreamReceiver {
public:
    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override {
        std::lock_guard lock(m_mutex);
        const auto* bytes = static_cast<const uint8_t*>(frame);
        m_frames.push_back(
            {std::vector<uint8_t>(bytes, bytes + length), (uint64_t(timeHigh) << 32) | timeLow});
    }
    struct Frame {
        std::vector<uint8_t> bytes;
        uint64_t time;
    };
    std::vector<Frame> Frames() {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }

private:
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

class CorviaDeviceFixture : public ThreadContextFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(CORVIA_Initialize(), CORVIA_OK);
        CORVIA_SetNetworkTimeout(3000);
    }
    void TearDown() override {
        m_device.reset();
        CORVIA_Uninitialize();
        m_server.Stop();
    }

    static devsim::DevSimDeviceConfig SimConfig(int type = kDeviceIPCamera, int channels = 1,
                                                int headerSize = 16) {
        devsim::DevSimDeviceConfig config;
        config.headerSize = headerSize;
        config.type = type;
        config.channels = channels;
        config.searchPort = 0;
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
        return config;
    }

    devsim::CSimDevice* StartSimDevice(const devsim::DevSimDeviceConfig& config) {
        std::string error;
        devsim::CSimDevice* device = m_server.AddDevice(config, &error);
        EXPECT_NE(device, nullptr) << error;
        return device;
    }

    devsim::CSimDevice* StartSimDevice(int type = kDeviceIPCamera, int channels = 1, int headerSize = 16,
                                       std::vector<devsim::DevSimRecording> recordings = {}) {
        devsim::DevSimDeviceConfig config = SimConfig(type, channels, headerSize);
        config.recordings = std::move(recordings);
        return StartSimDevice(config);
    }

    CCorvia20Device* MakeDevice(devsim::CSimDevice& sim, const char* password = "s3cret") {
        DeviceRecord record;
        record.deviceId = 1;
        record.info.deviceType = sim.Config().type;
        record.info.name = QStringLiteral("camera");
        record.info.addressKind = kAddressIPv4;
        record.info.address = QStringLiteral("127.0.0.1");
        record.info.messagePort = sim.MessagePort();
        record.info.streamPort = sim.StreamPort();
        record.info.account = QStringLiteral("admin");
        record.info.password = QString::fromLatin1(password);
        record.info.channelCount = sim.Config().channels;
        record.info.capabilityFlags =
            m_capabilityFlags >= 0 ? uint32_t(m_capabilityFlags) : sim.Config().type == kDeviceIPCamera ? 2 : 0;
        record.info.featureMask = m_featureMask;
        for (int i = 0; i < sim.Config().channels; ++i) {
            ChannelInfoRecord channel;
            channel.channelNo = i;
            channel.name = QStringLiteral("ch%1").arg(i + 1);
            channel.streamType = 1;
            channel.presetCount = 16;
            channel.caps = m_channelCaps;
            channel.operatePermit = m_channelPermit;
            record.channels.push_back(channel);
        }
        m_device = std::make_unique<CCorvia20Device>(record);
        return m_device.get();
    }

    // A device made for the simulated one, logged in and online; null (with a failure) otherwise.
    CCorvia20Device* OnlineDevice(devsim::CSimDevice* sim) {
        if (!sim)
            return nullptr;
        CCorvia20Device* device = MakeDevice(*sim);
        EXPECT_TRUE(device->Login());
        const bool online = WaitUntil([&] { return device->IsOnline(); });
        EXPECT_TRUE(online);
        return online ? device : nullptr;
    }

    // An IP camera of the simulator's firmware profile ("old", "mid" or "new").
    static devsim::DevSimDeviceConfig Camera(const char* profile = "new", int inputs = 1, int outputs = 1) {
        devsim::DevSimDeviceConfig config = SimConfig(kDeviceIPCamera, 1);
        std::string error;
        EXPECT_TRUE(devsim::ParseDeviceSpec(std::string("profile=") + profile, config, &error)) << error;
        config.alarmInputs = inputs;
        config.alarmOutputs = outputs;
        return config;
    }

    // The program's device for the simulated one as the parameter pages meet it (its kind, model,
    // ports, alarm counts and default channels; adjust changes the record first), logged in; null
    // (with a failure) unless it comes online.
    CCorvia20Device* OnlineWithDefaultChannels(devsim::CSimDevice* sim,
                                               const std::function<void(DeviceRecord&)>& adjust = {}) {
        if (!sim)
            return nullptr;
        const devsim::DevSimDeviceConfig& config = sim->Config();
        DeviceRecord record;
        record.deviceId = 1;
        record.info.deviceType = config.type;
        record.info.model = QString::fromStdString(config.model);
        record.info.addressKind = kAddressIPv4;
        record.info.address = QStringLiteral("127.0.0.1");
        record.info.messagePort = sim->MessagePort();
        record.info.streamPort = sim->StreamPort();
        record.info.account = QStringLiteral("admin");
        record.info.password = QStringLiteral("s3cret");
        record.info.channelCount = config.channels;
        record.info.alarmInputCount = config.alarmInputs;
        record.info.alarmOutputCount = config.alarmOutputs;
        record.info.capabilityFlags = config.type == kDeviceIPCamera ? 2 : 8;
        for (int i = 0; i < config.channels; ++i)
            record.channels.push_back(ChannelInfoRecord::Default(i));
        if (adjust)
            adjust(record);
        m_device = std::make_unique<CCorvia20Device>(record);
        EXPECT_TRUE(m_device->Login());
        if (!WaitUntil([&] { return m_device->IsOnline(); }))
            return nullptr;
        return m_device.get();
    }

    devsim::CDevSimServer m_server;
    std::unique_ptr<CCorvia20Device> m_device;
    // What MakeDevice gives every channel: capabilities and the user's permits on it.
    int m_channelCaps = 0;
    int m_channelPermit = -1;
    // The model's feature flags in the device record.
    uint32_t m_featureMask = 0;
    // The model's capability flags in the device record; below 0: 2 for a camera, else 0.
    int64_t m_capabilityFlags = -1;
};

// A recording of the simulator on 2013-05-01 from 10:00:00 for the given seconds, on the device's
// wall clock counted as UTC.
inline devsim::DevSimRecording SimRecording(uint32_t seconds) {
    SYSTEMTIME t{};
    t.wYear = 2013;
    t.wMonth = 5;
    t.wDay = 1;
    t.wHour = 10;
    devsim::DevSimRecording r;
    r.start = uint32_t(SystemTimeToMicroseconds(t) / 1000000);
    r.end = r.start + seconds;
    return r;
}
