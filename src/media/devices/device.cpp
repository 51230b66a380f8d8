/*
 * Holds the device state shared by every device model: settings, channels, stream sources, and the
 * online and status bits. A subclass constructor finishes the object through CreateChannels, which
 * fills the channel list, the searchers and a map of sources keyed by channel number and stream
 * value. Opening and closing go through wrappers that send local recordings to a singleton and
 * everything else to the subclass, and keep a list of the open device playbacks. SetOnline drives
 * the rest: it changes the state word, suspends or resumes sources, and then reports on the
 * message bus. Sources are reference counted, and both the map and the playback list hold one
 * reference per entry.
 */
#include "media/devices/device.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/message.h"
#include "app/message_receiver.h"
#include "app/operate_log.h"
#include "app/utilities.h"
#include "media/devices/alarm_event_table.h"
#include "media/devices/channel.h"
#include "media/playback/local_record_file_device.h"
#include "media/playback/local_record_searcher.h"
#include "media/streams/stream_source.h"
#include "params/device_param_cache.h"
#include "params/device_param_cache.h"
#include "params/param_dir.h"
#include "ui/appearance_manager.h"

#include <arpa/inet.h>
#include <functional>

namespace {

// Event-log type of the online and offline entries.
constexpr int kEventLogDevice = 1;

// Collects the declared stream types into the device's stream map.
class CStreamDeclaration : public IDeclareSupportStreamType {
public:
    explicit CStreamDeclaration(std::function<void(int)> onValue) : m_onValue(std::move(onValue)) {}
    // Only the stream value is passed on; the stream type and the name key play no part in the
    // map.
    void Declare(int, int streamValue, const char*) override { m_onValue(streamValue); }

private:
    std::function<void(int)> m_onValue;
};

} // namespace

QString GetDeviceTypeName(int type) {
    switch (type) {
    case kDeviceIPCamera:
        return AppText("ID_string_dev_type_IP_Camera");
    case kDeviceDVS:
        return AppText("ID_string_dev_type_DVS");
    case kDeviceDVR:
        return AppText("ID_string_dev_type_DVR");
    case kDeviceNVR:
        return AppText("ID_string_dev_type_NVR");
    default:
        return QStringLiteral("???");
    }
}

// Makes no channels, because that needs virtual methods of the subclass, which cannot be reached
// while the base is being constructed. The session slot is only stored here, not read, since the
// subclass member it may point to is not initialised yet.
CDevice::CDevice(uint32_t capabilityFlags, const DeviceRecord& record, int* sessionSlot)
    : m_deviceId(record.deviceId), m_capabilityFlags(capabilityFlags), m_info(record.info),
      m_alarmTable(std::make_unique<CAlarmEventTable>(this)), m_sessionSlot(sessionSlot),
      m_displayAddress(record.info.address) {}

bool CDevice::LockRecord(int, const COleDateTime&, const COleDateTime&, bool) {
    GetLastErrorText() = QStringLiteral("Not implemented!");
    return false;
}

// The subclass part is already destroyed here, so its CloseStream cannot be reached; this only
// unlinks the listener, so that it keeps no dangling device pointer, and gives back the counted
// references.
CDevice::~CDevice() {
    SetEventListener(nullptr);
    for (auto& [key, source] : m_streamMap)
        source->Release();
    m_streamMap.clear();
    for (CMediaStreamSource* source : m_playbackSources)
        source->Release();
    m_playbackSources.clear();
    // Searchers hold their channels and result sources: they go before the channels.
    m_remoteSearchers.clear();
    m_localSearchers.clear();
    m_channels.clear();
}

void CDevice::CreateChannels(CDeviceParamCache* cache, const DeviceRecord& record) {
    // The cache is borrowed: null is accepted, and the destructor does not free it.
    m_paramCache = cache;
    // Channels look up their directory when they are made: the tree comes first.
    if (cache) {
        cache->SetDevice(this);
        cache->BuildParamDir();
    }
    for (const ChannelInfoRecord& info : record.channels) {
        m_channels.push_back(std::make_unique<CChannel>(info, this));
        if (info.operatePermit != 0)
            m_stateWord |= kDeviceHasChannel;
        CChannel* channel = m_channels.back().get();
        // A null searcher is stored too, which keeps this list in step with the channel list,
        // index for index.
        m_remoteSearchers.emplace_back(CreateRecordSearcher(channel));
        m_localSearchers.push_back(std::make_unique<CLocalRecordSearcher>(channel));
    }
    // Runs once per declared stream value and makes one source per channel: 4 channels and 2
    // values give up to 8 map entries, fewer where the subclass returns null.
    CStreamDeclaration declaration([this](int value) {
        for (auto& channel : m_channels) {
            CMediaStreamSource* source = CreateChannelSource(channel.get());
            if (!source)
                continue;
            source->SetStreamValue(value);
            // The new reference is taken before the old entry is released, so a value declared
            // twice stays sound even if both calls yield the same source.
            source->AddRef();
            CMediaStreamSource*& slot = m_streamMap[{channel->GetChannelNo(), value}];
            if (slot)
                slot->Release();
            slot = source;
        }
    });
    EnumStreamTypes(&declaration);
}

CChannel* CDevice::GetChannel(int index) const {
    if (index < 0 || index >= int(m_channels.size()))
        return nullptr;
    return m_channels[size_t(index)].get();
}

QString CDevice::GetAddress(int* kind) const {
    if (kind)
        *kind = m_info.addressKind;
    return m_info.address;
}

uint32_t CDevice::ResolveIPv4() const {
    switch (m_info.addressKind) {
    case kAddressIPv4: {
        // Text that is not an address gives 0, which the SDK refuses, rather than 255.255.255.255.
        in_addr address{};
        if (inet_pton(AF_INET, m_info.address.trimmed().toUtf8().constData(), &address) != 1)
            return 0;
        return address.s_addr;
    }
    case kAddressDomain:
        return ResolveHostIPv4(m_info.address);
    default:
        return 0;
    }
}

// Each lookup also resumes the source through the subclass. The caller gets no reference of its
// own; the one in the map keeps the source alive.
CMediaStreamSource* CDevice::FindStreamSource(int channelNo, int streamValue) {
    auto it = m_streamMap.find({channelNo, streamValue});
    if (it == m_streamMap.end())
        return nullptr;
    ResumeSource(it->second);
    return it->second;
}

CMediaStreamSource* CDevice::GetFirstChannelStream() {
    CChannel* channel = GetChannel(0);
    return channel ? FindStreamSource(0, channel->GetInfo().streamType) : nullptr;
}

bool CDevice::OpenSourceStream(CMediaStreamSource* source, int playMode, float speed,
                               const COleDateTime* start) {
    if (source && source->GetStreamType() == kStreamLocalRecord)
        return CLocalRecordFileDevice::GetInstance().OpenLocalStream(source, playMode, speed, start);
    if (!source || !OpenStream(source, playMode, speed, start))
        return false;
    if (source->GetStreamType() == kStreamDevicePlayback) {
        // The extra reference keeps an open playback alive for SuspendAllSources, which finds it
        // through this list. It is taken only after a successful open, and CloseSourceStream gives
        // it back.
        source->AddRef();
        m_playbackSources.push_back(source);
    }
    return true;
}

void CDevice::CloseSourceStream(CMediaStreamSource* source) {
    if (!source)
        return;
    if (source->GetStreamType() == kStreamLocalRecord) {
        CLocalRecordFileDevice::GetInstance().CloseLocalStream(source);
        return;
    }
    CloseStream(source);
    if (source->GetStreamType() == kStreamDevicePlayback) {
        for (auto it = m_playbackSources.begin(); it != m_playbackSources.end(); ++it) {
            if (*it == source) {
                // Only one entry is removed per close, matching the one added per open. The loop
                // has to end here, because the erased iterator can no longer be advanced.
                m_playbackSources.erase(it);
                source->Release();
                break;
            }
        }
    }
}

// Calls CloseStream directly: CloseSourceStream would erase entries from the playback list while
// the second loop walks it. The playback references therefore stay held after an interruption.
void CDevice::SuspendAllSources() {
    for (auto& [key, source] : m_streamMap) {
        if (!source->IsOpened() || source->IsInterrupted())
            continue;
        CloseStream(source);
        source->MarkInterrupted(true);
        source->NotifyReceivers(kSourceInterrupted);
    }
    for (CMediaStreamSource* source : m_playbackSources) {
        if (!source->IsOpened() || (source->IsInterrupted() && !source->HasResumeMark()))
            continue;
        CloseStream(source);
        source->MarkInterrupted(false);
        source->NotifyReceivers(kSourceInterrupted);
    }
}

// Covers the channel sources only, not playbacks. A source needs both the interrupted state and a
// resume mark; the others are left as they are.
void CDevice::ResumeAllSources() {
    for (auto& [key, source] : m_streamMap) {
        if (!source->IsInterrupted() || !source->HasResumeMark())
            continue;
        ResumeSource(source);
        source->ClearInterrupted();
        source->NotifyReceivers(kSourceResumed);
        source->ClearEnded();
    }
}

void CDevice::SetOnline(bool online) {
    if (IsOnline() == online)
        return;
    // Cleared in both directions, so the same failure code counts as new in SetStatusCode after
    // the device has gone on or off line.
    m_statusCode = 0;
    // A device that comes back has no failure left to report: the reported status goes with its code,
    // so that its channels read as they are.
    const bool statusCleared = online && (m_stateWord & kDeviceStatusReported);
    if (statusCleared)
        m_stateWord &= ~kDeviceStatusReported;
    if (online) {
        // The bit changes before sources are resumed, so code called from there already sees the
        // device online. Example: 0x5 (channel, status reported) became 0x1 above and is 0x3 now.
        m_stateWord |= kDeviceOnline;
        COperateLogWriter::GetInstance().WriteEventLog(nullptr, this, kEventLogDevice,
                                                       AppText("ID_String_log_dev_online"));
        m_alarmTable->Clear();
        ResumeAllSources();
        if (m_info.addressKind == kAddressDomain) {
            in_addr address{};
            address.s_addr = ResolveIPv4();
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address, text, sizeof(text));
            m_displayAddress = QStringLiteral("%1(%2)").arg(m_info.address, QString::fromLatin1(text));
        }
    } else {
        m_stateWord &= ~kDeviceOnline;
        COperateLogWriter::GetInstance().WriteEventLog(nullptr, this, kEventLogDevice,
                                                       AppText("ID_String_log_dev_offline"));
        SuspendAllSources();
        OnOffline1();
        OnOffline2();
        if (m_paramCache)
            m_paramCache->GetRoot()->InvalidateParams(false);
        if (m_info.addressKind != kAddressIPv4)
            m_displayAddress = m_info.address;
    }
    // An NVR's channels take their video bit from the device's channel-state report.
    if (!(online && m_info.deviceType == kDeviceNVR)) {
        // Going offline clears the bit for every device type, recorders included; only the online
        // case leaves them out.
        for (auto& channel : m_channels)
            channel->SetStateBits(online ? 0 : kChannelVideoPresent, online ? kChannelVideoPresent : 0);
    }
    if (statusCleared) {
        for (auto& channel : m_channels)
            SendDeviceMessage(kDeviceMsgChannelState, channel.get(), 0, kChannelDeviceStatus);
    }
    SendDeviceMessage(kDeviceMsgOnline, nullptr, 0,
                      kDeviceOnline | (statusCleared ? kDeviceStatusReported : 0));
}

void CDevice::SetStatusCode(int code) {
    // A repeated code sends nothing. The code starts at 0, so a first report of 0 is ignored as
    // well.
    if (code == m_statusCode)
        return;
    m_stateWord |= kDeviceStatusReported;
    m_statusCode = code;
    for (auto& channel : m_channels)
        SendDeviceMessage(kDeviceMsgChannelState, channel.get(), 0, kChannelDeviceStatus);
    SendDeviceMessage(kDeviceMsgOnline, nullptr, 0, kDeviceStatusReported);
}

bool CDevice::UpdateInfo(const DeviceInfoRecord& info) {
    // With no state bit set, meaning no usable channel and nothing reported, the settings are just
    // replaced: no database write, no login, no message.
    if (m_stateWord == 0) {
        m_info = info;
        return true;
    }
    uint32_t mask = 0;
    if (info.name != m_info.name)
        mask |= kChangeName;
    if (info.addressKind != m_info.addressKind || info.address != m_info.address ||
        info.messagePort != m_info.messagePort || info.streamPort != m_info.streamPort ||
        info.auxPort != m_info.auxPort || info.account != m_info.account || info.password != m_info.password)
        mask |= kChangeConnection;
    if (mask == 0)
        return true;
    // The database is written first, so a failed write leaves the settings in memory and the
    // running session unchanged.
    if (!CConfigDatabase::GetInstance().UpdateDevice(info, m_deviceId))
        return false;
    m_info = info;
    if (mask & kChangeConnection) {
        m_displayAddress = m_info.address;
        Logout();
        // Keeps only the channel bit, for example 0x7 becomes 0x1, so the new login starts without
        // the online and status bits of the old connection. m_info already holds the new settings
        // when Logout and Login run.
        m_stateWord = (m_stateWord & kDeviceHasChannel) ? kDeviceHasChannel : 0;
        m_statusCode = 0;
        Login();
    }
    SendDeviceMessage(kDeviceMsgSettings, nullptr, mask, 0);
    if (m_info.deviceType == kDeviceIPCamera && (mask & kChangeName))
        SendDeviceMessage(kDeviceMsgChannel, GetChannel(0), kChangeName, 0);
    return true;
}

// Keeps both pointers of the link consistent. If a listener moves from device A to device B, B's
// former listener loses its device, A forgets the moved listener, and then the two are joined.
// Null just unlinks.
void CDevice::SetEventListener(DeviceEventListener* listener) {
    if (m_listener == listener)
        return;
    if (m_listener)
        m_listener->device = nullptr;
    if (listener && listener->device && listener->device != this)
        listener->device->m_listener = nullptr;
    m_listener = listener;
    if (listener)
        listener->device = this;
}

void CDevice::NotifyListener(int event, void* data) {
    if (m_listener && m_listener->callback)
        m_listener->callback(this, event, data, m_listener->user);
}

void CDevice::SendDeviceMessage(int kind, CChannel* channel, uint32_t changeMask, uint32_t stateMask) {
    CDeviceMessage message(nullptr, kind, channel, this, changeMask, stateMask);
    SendBusMessage(message);
}
