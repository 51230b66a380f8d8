#pragma once

// A device without a session, for tests of what the device model does around a device (regions,
// alarms, the device manager), and a recorder of the device and region messages on the bus.

#include "app/message_receiver.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "params/device_param_cache.h"
#include "support/thread_context_fixture.h"

#include <vector>

class CTestDevice : public CDevice {
public:
    // With a parameter cache, the cache holds the device and its tree exists before the channels.
    explicit CTestDevice(const DeviceRecord& record, CDeviceParamCache* cache = nullptr)
        : CDevice(record.info.capabilityFlags, record, &m_session) {
        if (cache)
            cache->SetDevice(this);
        CreateChannels(cache, record);
    }

    static CDevice* Create(const DeviceRecord& record) { return new CTestDevice(record); }
    static void Destroy(CDevice* device) { delete device; }
    static void ChannelDefaults(const DeviceInfoRecord&, int, ChannelInfoRecord& channel) {
        channel.caps |= 1;
        channel.streamType = 1;
    }
    static const DeviceModelOps* Ops() {
        static const DeviceModelOps ops = {&Create, &Destroy, &ChannelDefaults};
        return &ops;
    }

    const DeviceModelOps* GetModelDescriptor() override { return Ops(); }
    void InitSourceFormat(CMediaStreamSource*) override {}
    CMediaStreamSource* GetTalkSource() override { return nullptr; }
    CMediaStreamSource* GetListenSource(int) override { return nullptr; }
    void EnumStreamTypes(IDeclareSupportStreamType*) override {}
    bool Login() override {
        ++m_logins;
        return true;
    }
    void Logout() override { ++m_logouts; }
    CMediaStreamSource* CreateChannelSource(CChannel*) override { return nullptr; }
    bool OpenStream(CMediaStreamSource*, int, float, const COleDateTime*) override { return false; }
    void CloseStream(CMediaStreamSource*) override {}
    bool SeekStream(CMediaStreamSource*, const COleDateTime&) override { return false; }
    bool SetStreamPlayMode(CMediaStreamSource*, int) override { return false; }
    bool SetStreamSpeed(CMediaStreamSource*, float) override { return false; }
    bool PtzControl(int, const PtzCommand*, int) override { return false; }
    bool RestoreImageDefaults(int) override { return false; }
    bool SetImageParam(int, int, int) override { return false; }
    bool GetImageParam(int, int, int*) override { return false; }
    void GetImageParamRange(int, int*, int*) override {}

    int m_logins = 0;
    int m_logouts = 0;

protected:
    // For a model whose channels and streams come from its own overrides: calls made in this
    // class's constructor would not reach them, so it creates its channels itself.
    struct DeferChannels {};
    CTestDevice(const DeviceRecord& record, DeferChannels)
        : CDevice(record.info.capabilityFlags, record, &m_session) {}

private:
    int m_session = 0;
};

// A device record of a type with channels named "c0", "c1", ...
inline DeviceRecord MakeDeviceRecord(int type, const QString& name, int channels,
                                     const QString& model = "IPC") {
    DeviceRecord record;
    record.info.model = model;
    record.info.deviceType = type;
    record.info.name = name;
    record.info.address = "127.0.0.1";
    record.info.account = "super";
    record.info.channelCount = channels;
    for (int i = 0; i < channels; ++i) {
        ChannelInfoRecord channel;
        channel.channelNo = i;
        channel.name = QString("c%1").arg(i);
        channel.operatePermit = -1;
        record.channels.push_back(channel);
    }
    return record;
}

struct RecordedMessage {
    int messageClass;
    int kind;
    void* sender;
    CDevice* device;
    CChannel* channel;
    CRegion* region;
    CRegion* region2;
    unsigned changeMask;
    const AlarmEventEntry* alarm;
};

class CBusRecorder : public CMonitorMessageReceiver {
public:
    CBusRecorder() {
        Subscribe(CDeviceMessage::GetList());
        Subscribe(CRegionMessage::GetList());
    }
    void OnDeviceMessage(const CDeviceMessage& m) override {
        m_messages.push_back({kDeviceMessageClass, m.m_kind, m.GetSender(), m.m_device, m.m_channel, nullptr,
                              nullptr, m.m_changeMask, m.m_alarm});
    }
    void OnRegionMessage(const CRegionMessage& m) override {
        m_messages.push_back({kRegionMessageClass, m.m_kind, nullptr, nullptr, m.m_channel, m.m_region,
                              m.m_region2, m.m_changeMask, nullptr});
    }
    // Kinds of one message class, in order.
    std::vector<int> Kinds(int messageClass) const {
        std::vector<int> kinds;
        for (const RecordedMessage& m : m_messages) {
            if (m.messageClass == messageClass)
                kinds.push_back(m.kind);
        }
        return kinds;
    }
    std::vector<RecordedMessage> m_messages;
};
