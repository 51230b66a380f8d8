#include "media/devices/corvia20_device.h"

#include "app/last_error.h"
#include "media/devices/alarm_event_table.h"
#include "media/devices/channel.h"
#include "media/streams/device_frame_header.h"
#include "media/devices/device_manager.h"
#include "media/streams/play_state_graph.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "media/streams/trans_state_graph.h"
#include "params/corvia20_param_cache.h"
#include "params/ipc_param_cache.h"
#include "params/nvr_param_cache.h"
#include "platform/corvia/corvia.h"
#include "ui/appearance_manager.h"
#include "ui/text_format.h"

#include <cmath>
#include <cstring>

using namespace DeviceFrameHeader;

namespace {

constexpr uint32_t kCapabilityIPC = 0x2;
constexpr uint32_t kCapabilityNVR = 0x8;
constexpr int kAlarmTextMax = 511;
constexpr int kAlarmRepeatMs = 15000;

QString Text(const char* key) {
    return CAppearanceManager::GetInstance().GetString(QLatin1String(key));
}

void SetSdkError(const char* format, int code) {
    GetLastErrorText() = QString::asprintf(format, code);
}

const CTransState* TransState(int id) {
    return CTransStateGraph::GetInstance().FindState(id);
}

void ChannelDefaults(const DeviceInfoRecord&, int, ChannelInfoRecord& channel) {
    channel.caps |= 1;
    channel.streamType = 1;
}

} // namespace

const DeviceModelOps* CCorvia20Device::GetModelOps() {
    static const DeviceModelOps ops = {&CCorvia20Device::Create, &CCorvia20Device::Destroy, &ChannelDefaults};
    return &ops;
}

CDevice* CCorvia20Device::Create(const DeviceRecord& record) {
    return new CCorvia20Device(record);
}

void CCorvia20Device::Destroy(CDevice* device) {
    delete device;
}

CCorvia20Device::CCorvia20Device(const DeviceRecord& record)
    : CDevice(record.info.capabilityFlags, record, &m_session), CAsyncEventCallerProxy<CCorvia20Device>(this),
      m_corviaCache(std::make_unique<CCorvia20ParamCache>()), m_ipcCache(std::make_unique<CIPCParamCache>()),
      m_nvrCache(std::make_unique<CNvrParamCache>()) {
    Register();
    CDeviceParamCache* cache = m_corviaCache.get();
    if (record.info.capabilityFlags & kCapabilityIPC)
        cache = m_ipcCache.get();
    else if (record.info.capabilityFlags & kCapabilityNVR)
        cache = m_nvrCache.get();
    cache->SetDevice(this);
    CreateChannels(cache, record);
    m_talkSource = CMediaStreamSource::ConstructTalkSource(this, &CCorvia20Device::SendTalkAudio);
    m_talkSource->AddRef();
    for (int i = 0; i < record.info.channelCount; ++i) {
        CChannel* channel = GetChannel(i);
        if (!channel)
            break;
        auto* listen =
            new CMediaStreamSource(kStreamListen, kFrameFormatRaw, channel, &CCorvia20Device::SendTalkAudio);
        listen->AddRef();
        m_listenSources.push_back(listen);
    }
    GetAlarmTable()->SetRepeatInterval(kAlarmRepeatMs);
}

CCorvia20Device::~CCorvia20Device() {
    // The session goes first, so that no SDK thread reaches a source or this device any more.
    Logout();
    SetStateWord((GetStateWord() & kDeviceHasChannel) ? kDeviceHasChannel : 0);
    Unregister();
    for (CMediaStreamSource* listen : m_listenSources)
        listen->Release();
    if (m_talkSource)
        m_talkSource->Release();
}

CMediaStreamSource* CCorvia20Device::GetListenSource(int channel) {
    if (channel < 0 || channel >= int(m_listenSources.size()))
        return nullptr;
    return m_listenSources[size_t(channel)];
}

CMediaStreamSource* CCorvia20Device::CreateChannelSource(CChannel* channel) {
    return new CMediaStreamSource(kStreamLive, kFrameFormatDevice, channel, nullptr);
}

void CCorvia20Device::EnumStreamTypes(IDeclareSupportStreamType* declare) {
    declare->Declare(0, 1, "ID_string_normalstream");
    declare->Declare(1, 2, "ID_string_dualstream");
}

void CCorvia20Device::InitSourceFormat(CMediaStreamSource* source) {
    AudioFormat& a = source->GetAudioFormatA();
    const int type = source->GetStreamType();
    const bool audioSource = type == kStreamTalk || type == kStreamListen;
    if (GetCapabilityFlags() & kCapabilityIPC) {
        a.codec = kCodecG711A;
        a.channels = 2;
        a.bitsPerSample = 16;
    } else if (GetCapabilityFlags() & kCapabilityNVR) {
        a.codec = kCodecG711A;
        a.channels = 2;
        a.bitsPerSample = type == kStreamTalk ? 32 : 16;
    } else if (audioSource) {
        a.codec = kCodecAmr;
        a.bitRate = 4750;
    }
    if (audioSource)
        source->GetAudioFormatB() = a;
}

bool CCorvia20Device::Login() {
    if (m_session > 0)
        return true;
    const DeviceInfoRecord& info = GetInfo();
    uint8_t out[16] = {};
    const int session = CORVIA_CreateSession(
        1, out, info.account.toUtf8().constData(), info.password.toUtf8().constData(), info.messagePort,
        info.streamPort, info.auxPort, &CCorvia20Device::OnSessionCallback, this, info.sdkModelCode);
    m_session = session > 0 ? session : 0;
    if (session <= 0)
        SetSdkError("CORVIA_CreateSession() return code:%d", session);
    return m_session != 0;
}

void CCorvia20Device::Logout() {
    if (m_session <= 0)
        return;
    CORVIA_DestroySession(m_session);
    m_session = 0;
    SetOnline(false);
}

void CCorvia20Device::ForceIFrame(int channel) {
    if (m_session > 0)
        CORVIA_ForceIFrame(m_session, channel);
}

void CCorvia20Device::OnSessionCallback(int, void* user, int event, void* data) {
    auto* device = static_cast<CCorvia20Device*>(user);
    if (!device)
        return;
    int value = int(reinterpret_cast<intptr_t>(data));
    std::vector<uint8_t> copy;
    switch (event) {
    case CORVIA_EVENT_LOGIN:
        if (!data)
            return;
        copy.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + sizeof(CORVIA_LOGIN_RECORD));
        break;
    case CORVIA_EVENT_ALARM:
        if (!data)
            return;
        copy.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + sizeof(CORVIA_ALARM_RECORD));
        copy.back() = 0; // the text stays inside the record
        break;
    case CORVIA_EVENT_PROGRESS:
        value = data ? int(*static_cast<float*>(data) + 0.5f) : 0;
        break;
    case CORVIA_EVENT_CHANNEL_STATE: {
        if (!data)
            return;
        int32_t count = 0;
        std::memcpy(&count, data, sizeof(count));
        // The count comes from the device: bounded before anything is copied.
        if (count < 0)
            count = 0;
        if (count > CORVIA_MAX_CHANNELS)
            count = CORVIA_MAX_CHANNELS;
        copy.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 8 + 4 * size_t(count));
        std::memcpy(copy.data(), &count, sizeof(count));
        break;
    }
    default:
        break;
    }
    device->PostEvent(&CCorvia20Device::OnSessionEvent, event, value, copy.empty() ? nullptr : copy.data(),
                      unsigned(copy.size()));
}

void CCorvia20Device::OnSessionEvent(int event, int value, const void* payload, unsigned length) {
    const auto* bytes = static_cast<const uint8_t*>(payload);
    switch (event) {
    case CORVIA_EVENT_NEED_ADDRESS: {
        CORVIA_ADDRESS address{};
        address.family = 2;
        address.port = GetInfo().messagePort;
        address.ipv4 = ResolveIPv4();
        if (m_session > 0)
            CORVIA_UpdateDvsAddr(m_session, &address);
        break;
    }
    case CORVIA_EVENT_LOGIN:
        if (bytes && length >= sizeof(CORVIA_LOGIN_RECORD))
            OnLoginState(bytes);
        break;
    case CORVIA_EVENT_DISCONNECTED:
        SetOnline(false);
        break;
    case CORVIA_EVENT_ALARM:
        if (bytes && length >= sizeof(CORVIA_ALARM_RECORD))
            HandleAlarm(bytes);
        break;
    case CORVIA_EVENT_STREAM_END: {
        auto it = m_playbackMap.find(value);
        if (it != m_playbackMap.end()) {
            CMediaStreamSource* source = it->second;
            const bool reverse = source->GetPlayStateId() == kStatePlaying && source->GetSpeed() < 0;
            source->NotifyReceivers(reverse ? kSourceBeginning : kSourceEnd);
        }
        break;
    }
    case CORVIA_EVENT_CHANNEL_STATE:
        if (bytes && length >= 8) {
            int32_t count = 0;
            std::memcpy(&count, bytes, sizeof(count));
            for (int i = 0; i < count && 8 + 4 * size_t(i) + 4 <= length; ++i) {
                CChannel* channel = GetChannel(i);
                if (!channel)
                    break;
                int32_t state = 0;
                std::memcpy(&state, bytes + 8 + 4 * i, sizeof(state));
                channel->SetStateBits(state == 1 ? 0 : kChannelVideoPresent,
                                      state == 1 ? kChannelVideoPresent : 0);
            }
        }
        break;
    default:
        break;
    }
    const bool withPayload =
        event == CORVIA_EVENT_LOGIN || event == CORVIA_EVENT_ALARM || event == CORVIA_EVENT_CHANNEL_STATE;
    NotifyListener(event,
                   withPayload ? const_cast<void*>(payload) : reinterpret_cast<void*>(intptr_t(value)));
}

void CCorvia20Device::OnLoginState(const uint8_t* record) {
    int32_t state = 0;
    int32_t privilege = 0;
    std::memcpy(&state, record + offsetof(CORVIA_LOGIN_RECORD, state), sizeof(state));
    std::memcpy(&privilege, record + offsetof(CORVIA_LOGIN_RECORD, privilege), sizeof(privilege));
    if (state == kLoginOk) {
        m_privilege = privilege;
        SetOnline(true);
        // Talk and listen run on the session itself; open ones start again on the new connection.
        ReopenAudioSource(m_talkSource);
        for (CMediaStreamSource* listen : m_listenSources)
            ReopenAudioSource(listen);
    } else if (state >= 1 && state <= 3) {
        SetStatusCode(state);
    }
}

void CCorvia20Device::ReopenAudioSource(CMediaStreamSource* source) {
    if (!source || !source->IsOpened())
        return;
    CloseStream(source);
    OpenStream(source, 0, 1.0f, nullptr);
}

void CCorvia20Device::ResumeSource(CMediaStreamSource* source) {
    // A live stream that stopped while the device was away opens again on the new connection.
    if (!source || !source->IsOpened() || !source->IsInterrupted() || !source->HasResumeMark() || !IsOnline())
        return;
    CloseStream(source);
    OpenStream(source, 0, 1.0f, nullptr);
}

void CCorvia20Device::HandleAlarm(const uint8_t* record) {
    uint16_t code = 0;
    uint16_t index = 0;
    std::memcpy(&code, record + offsetof(CORVIA_ALARM_RECORD, code), sizeof(code));
    std::memcpy(&index, record + offsetof(CORVIA_ALARM_RECORD, index), sizeof(index));
    const char* raw = reinterpret_cast<const char*>(record + offsetof(CORVIA_ALARM_RECORD, text));
    const QString alarmText = QString::fromUtf8(raw, int(strnlen(raw, sizeof(CORVIA_ALARM_RECORD::text))));

    int kind = 0;
    int state = 0;
    int eventIndex = index;
    switch (code) {
    case 1:
    case 2:
        kind = 3;
        state = code - 1;
        break;
    case 3:
    case 4:
        kind = 2;
        state = code - 3;
        break;
    case 5:
    case 6:
        kind = 4;
        state = code - 5;
        break;
    case 7:
    case 8:
        state = code - 7;
        if (index >= 11) {
            kind = 5;
            eventIndex = index - 11;
        } else {
            kind = 1;
        }
        break;
    case 18:
    case 19:
        kind = 6;
        state = code - 18;
        break;
    case 41:
    case 42:
        kind = 7;
        state = code - 41;
        break;
    default:
        kind = alarmText.isEmpty() ? 0 : 8;
        break;
    }

    QString text;
    if (!alarmText.isEmpty() && (kind == 1 || kind == 8)) {
        const char* key = (kind == 1 && code == 8) ? "ID_string_event_over" : "ID_string_event_happen";
        const CFormatArg args[] = {CFormatArg(alarmText)};
        text = FormatSlotText(Text(key), args);
        if (kind == 1 && index < 9)
            text += FormatTextV(QStringLiteral("(%s%d)"), Text("ID_string_input_port"), int(index) + 1);
        text.truncate(kAlarmTextMax);
    }
    GetAlarmTable()->PostEvent(eventIndex, kind, code, CAlarmEventTable::kKinds[kind].category, state, text);
}

bool CCorvia20Device::OpenStream(CMediaStreamSource* source, int, float speed, const COleDateTime* start) {
    if (!source)
        return false;
    const int type = source->GetStreamType();
    const int channelNo = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
    int handle = 0;
    const char* failure = nullptr;
    if ((type == kStreamLive || type == kStreamTalk || type == kStreamListen) && !IsOnline()) {
        // Opened while the device is away: the stream starts when the device comes back.
        source->SetHandle(0);
        source->SetOpened(true);
        source->SetPlayState(TransState(kStatePlaying), speed);
        return true;
    }
    switch (type) {
    case kStreamLive: {
        source->GetStreamInfo().hasAudio = 0;
        CORVIA_STREAM_REQUEST request{};
        request.kind = CORVIA_STREAM_VIDEO;
        request.stream = source->GetStreamValue();
        request.channel =
            (GetDeviceType() == kDeviceIPCamera && source->GetStreamValue() != 1) ? 1 : channelNo;
        handle = CORVIA_CreateRealTimeStream(m_session, &request, &CCorvia20Device::OnStreamData, source);
        failure = "CORVIA_CreateRealTimeStream return code:%d";
        break;
    }
    case kStreamTalk:
        handle = CORVIA_OpenDuplexAudio(m_session, &CCorvia20Device::OnStreamData, source);
        failure = "CORVIA_OpenDuplexAudio() return code:%d";
        break;
    case kStreamListen: {
        CORVIA_STREAM_REQUEST request{};
        request.kind = CORVIA_STREAM_AUDIO;
        handle = CORVIA_CreateRealTimeStream(m_session, &request, &CCorvia20Device::OnStreamData, source);
        failure = "CORVIA_CreateRealTimeStream return code:%d";
        break;
    }
    case kStreamDevicePlayback: {
        CORVIA_PLAYFILE_REQUEST request{};
        request.channel = channelNo;
        const COleDateTime from =
            start ? *start : MicrosecondsToOleDateTime(source->GetPlayCursor().GetCurrentTime());
        request.start = uint32_t(OleDateTimeToTime64NoDst(from));
        request.end = uint32_t(OleDateTimeToTime64NoDst(source->GetPlayCursor().GetRangeEnd()));
        handle = CORVIA_StartPlayFile(m_session, &request, &CCorvia20Device::OnStreamData, source, 1);
        failure = "CORVIA_StartPlayFile() return code:%d";
        speed = 1.0f;
        break;
    }
    default:
        return false;
    }
    if (handle <= 0) {
        SetSdkError(failure, handle);
        return false;
    }
    if (type == kStreamDevicePlayback)
        m_playbackMap[handle] = source;
    source->SetHandle(handle);
    source->SetOpened(true);
    source->SetPlayState(TransState(kStatePlaying), speed);
    return true;
}

void CCorvia20Device::CloseStream(CMediaStreamSource* source) {
    if (!source || source->GetHandle() <= 0)
        return;
    const int handle = source->GetHandle();
    switch (source->GetStreamType()) {
    case kStreamLive:
    case kStreamListen:
        CORVIA_StopStream(handle);
        break;
    case kStreamTalk:
        CORVIA_CloseDuplexAudio(handle);
        break;
    case kStreamDevicePlayback: {
        CORVIA_PLAY_CONTROL control{};
        control.channel = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
        control.command = CORVIA_PLAY_STOP;
        CORVIA_PlayFileControl(handle, &control, nullptr);
        m_playbackMap.erase(handle);
        break;
    }
    default:
        break;
    }
    source->SetHandle(0);
}

bool CCorvia20Device::SeekStream(CMediaStreamSource* source, const COleDateTime& time) {
    CORVIA_PLAY_CONTROL control{};
    control.channel = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
    control.command = CORVIA_PLAY_SEEK;
    CORVIA_SEEK_PARAM param{};
    param.time = uint32_t(OleDateTimeToTime64NoDst(time));
    const int result = CORVIA_PlayFileControl(source->GetHandle(), &control, &param);
    if (result != 0) {
        SetSdkError("CORVIA_PlayFileControl() return code %d", result);
        return false;
    }
    source->SetPlayState(TransState(kStatePlaying), 1.0f);
    return true;
}

bool CCorvia20Device::WalkPlaySpeed(CMediaStreamSource* source, int targetMode, float targetSpeed) {
    const CPlayStateGraph& graph = CPlayStateGraph::GetPlaySpeedGraph();
    const CPlayState* current = graph.FindState(source->GetPlayStateId(), source->GetSpeed());
    const CPlayState* target = graph.FindState(targetMode, targetSpeed);
    if (!current || !target) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    const int channelNo = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
    const int handle = source->GetHandle();
    const CPlayState* reached = graph.Walk(current, target, [&](int command, const CPlayState*) {
        CORVIA_PLAY_CONTROL control{};
        control.channel = channelNo;
        control.command = command;
        const int result = CORVIA_PlayFileControl(handle, &control, nullptr);
        if (result < 0) {
            SetSdkError("CORVIA_PlayFileControl() return code %d", result);
            return false;
        }
        return true;
    });
    if (reached)
        source->SetPlayState(TransState(reached->GetMode()), reached->GetSpeed());
    return reached == target;
}

bool CCorvia20Device::SetStreamPlayMode(CMediaStreamSource* source, int mode) {
    const CTransState* state = source->GetPlayState();
    const CTransState* next = state ? state->Next(mode) : nullptr;
    if (!next) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    return WalkPlaySpeed(source, next->GetId(), source->GetSpeed());
}

bool CCorvia20Device::SetStreamSpeed(CMediaStreamSource* source, float speed) {
    return WalkPlaySpeed(source, source->GetPlayStateId(), speed);
}

void CCorvia20Device::SendTalkAudio(CDevice*, CMediaStreamSource* source, const void* data, int length) {
    if (source && source->GetStreamType() == kStreamTalk && source->GetHandle() > 0)
        CORVIA_SendAudioData(source->GetHandle(), data, length);
}

size_t CCorvia20Device::GetPendingAudioCount() {
    kvt::CScopedLock lock(&m_pendingLock);
    return m_pendingAudio.size();
}

int CCorvia20Device::OnStreamData(int, int, uint8_t* frame, int length, int, int, int, void* user) {
    auto* source = static_cast<CMediaStreamSource*>(user);
    if (!frame || !source || length <= 0)
        return 0;
    auto* device = static_cast<CCorvia20Device*>(source->GetDevice());
    if (device)
        device->HandleStreamData(source, frame, length);
    return 0;
}

void CCorvia20Device::HandleStreamData(CMediaStreamSource* source, uint8_t* frame, int length) {
    const int type = source->GetStreamType();
    const bool audioSource = type == kStreamTalk || type == kStreamListen;
    // A raw audio chunk of 1024 bytes carries no header: it goes on as it is.
    if (audioSource && length == 1024) {
        source->DeliverFrame(frame, length, CurrentStreamTime(), 0);
        return;
    }
    const int headerSize = DeviceFrameHeader::HeaderSize(frame, size_t(length));
    Lengths lengths{};
    if (headerSize == 0 || !ReadLengths(frame, size_t(length), headerSize, &lengths) ||
        lengths.total != uint64_t(length))
        return; // never read past a frame whose lengths do not add up

    uint64_t time = 0;
    if (headerSize == kSize24) {
        // The device sends UTC milliseconds; the header keeps local milliseconds from here on.
        const uint64_t localMs = DeviceUtcToLocalMilliseconds(ReadU64(frame));
        WriteU64(frame, localMs);
        time = localMs * 1000;
    }

    const uint8_t* deliver = frame;
    int deliverLength = length;
    std::vector<uint8_t> joined;
    if (audioSource) {
        {
            kvt::CScopedLock lock(&m_pendingLock);
            m_pendingAudio.emplace_back(frame, frame + length);
            while (m_pendingAudio.size() > kMaxPendingAudio)
                m_pendingAudio.pop_front();
        }
        if (lengths.audio != 0) {
            deliver = frame + headerSize;
            deliverLength = length - headerSize;
        }
    } else if (type == kStreamLive && lengths.audio == 0) {
        std::vector<uint8_t> entry;
        {
            kvt::CScopedLock lock(&m_pendingLock);
            if (!m_pendingAudio.empty()) {
                entry = std::move(m_pendingAudio.front());
                m_pendingAudio.pop_front();
            }
        }
        // Only an entry of the same header layout whose lengths add up gives its audio bytes.
        Lengths entryLengths{};
        if (!entry.empty() && DeviceFrameHeader::HeaderSize(entry.data(), entry.size()) == headerSize &&
            ReadLengths(entry.data(), entry.size(), headerSize, &entryLengths) &&
            entryLengths.total == entry.size() && entryLengths.audio > 0) {
            joined.reserve(size_t(length) + entryLengths.audio);
            joined.assign(frame, frame + length);
            const uint8_t* audio = entry.data() + headerSize + entryLengths.video;
            joined.insert(joined.end(), audio, audio + entryLengths.audio);
            WriteU16(joined.data() + AudioLengthOffset(headerSize), entryLengths.audio);
            deliver = joined.data();
            deliverLength = int(joined.size());
        }
    }

    if (headerSize == kSize16) {
        source->OnDeviceFrame(deliver, deliverLength, ReadU32(frame), frame[FlagsOffset(kSize16)] & 1);
    } else {
        {
            kvt::CScopedLock lock(&source->GetLock());
            source->GetPlayCursor().SetTime(time);
        }
        source->DeliverFrame(deliver, deliverLength, time, frame[FlagsOffset(kSize24)] & 1);
    }
}
