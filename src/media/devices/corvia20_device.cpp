/*
 * Drives one device through the CORVIA SDK: session, streams, alarms, PTZ, clock and storage
 * queries. Session events are copied and posted to OnSessionEvent, while stream frames go to their
 * source directly from the SDK callback. Login only creates the session; the device goes online
 * when a login event reports success. Live, talk and listen streams opened before that are marked
 * open with handle 0 and need opening again afterwards. A positive handle in the source means a
 * running stream, and playback handles are also mapped back to their sources. Talk and listen
 * frames fill a locked queue from which live frames take audio.
 */
#include "media/devices/corvia20_device.h"

#include "app/last_error.h"
#include "app/operate_log.h"
#include "media/devices/alarm_event_table.h"
#include "media/devices/channel.h"
#include "media/streams/device_frame_header.h"
#include "media/devices/device_manager.h"
#include "media/playback/corvia20_record_download.h"
#include "media/playback/corvia20_record_searcher.h"
#include "media/streams/play_state_graph.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "media/streams/trans_state_graph.h"
#include "params/corvia20_param_cache.h"
#include "params/ipc_param_cache.h"
#include "params/nvr_param_cache.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "ui/appearance_manager.h"
#include "ui/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>

using namespace DeviceFrameHeader;

namespace {

// These flags choose the parameter cache, the audio format and the storage query. Where both are
// tested, IPC comes first and wins.
constexpr uint32_t kCapabilityIPC = 0x2;
constexpr uint32_t kCapabilityNVR = 0x8;
constexpr int kAlarmTextMax = 511;
constexpr int kAlarmRepeatMs = 15000;

// The format must hold exactly one integer conversion, since the code is the only argument passed.
void SetSdkError(const char* format, int code) {
    GetLastErrorText() = QString::asprintf(format, code);
}

const CTransState* TransState(int id) {
    return CTransStateGraph::GetInstance().FindState(id);
}

// Capability bits already in the record survive, while its stream type is overwritten.
void ChannelDefaults(const DeviceInfoRecord&, int, ChannelInfoRecord& channel) {
    channel.caps |= 1;
    channel.streamType = 1;
}

} // namespace

const DeviceModelOps* CCorvia20Device::GetModelOps() {
    // Static, so the returned pointer stays valid after the call.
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
      m_nvrCache(std::make_unique<CNvrParamCache>()),
      m_download(std::make_unique<CCorvia20RecordDownload>()) {
    Register();
    // All three caches are built, but the channels get just one: the plain one unless a capability
    // flag picks another.
    CDeviceParamCache* cache = m_corviaCache.get();
    if (record.info.capabilityFlags & kCapabilityIPC)
        cache = m_ipcCache.get();
    else if (record.info.capabilityFlags & kCapabilityNVR)
        cache = m_nvrCache.get();
    // Has to come before the listen sources, which are built on the channels found by GetChannel.
    CreateChannels(cache, record);
    m_talkSource = CMediaStreamSource::ConstructTalkSource(this, &CCorvia20Device::SendTalkAudio);
    // This reference belongs to the device and is given back in the destructor, as are those of
    // the listen sources.
    m_talkSource->AddRef();
    for (int i = 0; i < record.info.channelCount; ++i) {
        CChannel* channel = GetChannel(i);
        // Stopping at the first gap keeps a source's position in m_listenSources equal to its
        // channel index, which GetListenSource relies on.
        if (!channel)
            break;
        // Listen sources get the same send function as talk, but SendTalkAudio passes on data of
        // talk sources only.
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
    // Drops every state bit except kDeviceHasChannel, which stays if it was set.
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
    // Live sources get no send function, since audio goes out through the talk source.
    return new CMediaStreamSource(kStreamLive, kFrameFormatDevice, channel, nullptr);
}

void CCorvia20Device::EnumStreamTypes(IDeclareSupportStreamType* declare) {
    declare->Declare(0, 1, "ID_string_normalstream");
    declare->Declare(1, 2, "ID_string_dualstream");
}

// Fills format A by device kind and stream type. A source that is neither talk nor listen, on a
// device with neither capability flag, keeps the format it came with.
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
        // On a recorder the talk source gets 32 here, and other sources, listen included, get 16.
        a.bitsPerSample = type == kStreamTalk ? 32 : 16;
    } else if (audioSource) {
        a.codec = kCodecAmr;
        a.bitRate = 4750;
    }
    // Talk and listen use one format for both descriptions, so B is copied once A is complete.
    if (audioSource)
        source->GetAudioFormatB() = a;
}

// An existing session counts as success. True means only that a session exists; OnLoginState
// brings the device online later.
bool CCorvia20Device::Login() {
    if (m_session > 0)
        return true;
    const DeviceInfoRecord& info = GetInfo();
    uint8_t out[16] = {};
    // The UTF-8 temporaries live until the end of this statement, so their pointers hold for the
    // length of the call. The device itself is passed as user data and comes back in
    // OnSessionCallback.
    const int session = CORVIA_CreateSession(
        1, out, info.account.toUtf8().constData(), info.password.toUtf8().constData(), info.messagePort,
        info.streamPort, info.auxPort, &CCorvia20Device::OnSessionCallback, this, info.sdkModelCode);
    // Failure codes are stored as 0, so the rest of the class can take any positive value as a
    // session.
    m_session = session > 0 ? session : 0;
    if (session <= 0)
        SetSdkError("CORVIA_CreateSession() return code:%d", session);
    return m_session != 0;
}

void CCorvia20Device::Logout() {
    // Makes a second call harmless, as when the destructor follows an explicit logout.
    if (m_session <= 0)
        return;
    CORVIA_DestroySession(m_session);
    m_session = 0;
    SetOnline(false);
}

int CCorvia20Device::ForceIFrame(int channel) {
    return CORVIA_ForceIFrame(m_session, channel);
}

// Reduces each SDK event to a number and, for record events, a byte copy, then posts both to
// OnSessionEvent. What data means depends on the event: a pointer to a record or a float, or the
// number itself.
void CCorvia20Device::OnSessionCallback(int, void* user, int event, void* data) {
    auto* device = static_cast<CCorvia20Device*>(user);
    if (!device)
        return;
    // For events without a record the pointer value is the number, such as a stream handle. For
    // record events it is meaningless, and OnSessionEvent uses the bytes instead.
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
        // Adding 0.5 rounds to the nearest whole number: 41.6 becomes 42, and 41.4 becomes 41.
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
        // The record is 8 bytes of head, starting with the count, then 4 bytes per channel: 4
        // channels make 24 bytes.
        copy.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 8 + 4 * size_t(count));
        // Puts the bounded count into the copy, so that the reader's count matches the bytes that
        // were copied.
        std::memcpy(copy.data(), &count, sizeof(count));
        break;
    }
    default:
        break;
    }
    device->PostEvent(&CCorvia20Device::OnSessionEvent, event, value, copy.empty() ? nullptr : copy.data(),
                      unsigned(copy.size()));
}

// Takes the events posted by OnSessionCallback, updates device, download and sources, and then
// passes the event on to the listener.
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
        // OnLoginState reads at fixed offsets without checks of its own, so the full record must
        // be present.
        if (bytes && length >= sizeof(CORVIA_LOGIN_RECORD))
            OnLoginState(bytes);
        break;
    case CORVIA_EVENT_DISCONNECTED:
        // The session is kept on a disconnect, so a later login event can bring the device online
        // again without a call to Login.
        m_download->OnConnectionLost();
        SetOnline(false);
        break;
    case CORVIA_EVENT_ALARM:
        if (bytes && length >= sizeof(CORVIA_ALARM_RECORD))
            HandleAlarm(bytes);
        break;
    case CORVIA_EVENT_STREAM_LOST:
        m_download->OnStreamLost(value);
        break;
    case CORVIA_EVENT_STREAM_END: {
        m_download->OnStreamEnd(value);
        // The value is the playback handle. CloseStream erases its entry, so an end event that
        // comes after closing finds nothing.
        auto it = m_playbackMap.find(value);
        if (it != m_playbackMap.end()) {
            CMediaStreamSource* source = it->second;
            // Playing backwards ends at the start of the recording: a speed of -2 reports
            // kSourceBeginning, a speed of 2 reports kSourceEnd.
            const bool reverse = source->GetPlayStateId() == kStatePlaying && source->GetSpeed() < 0;
            source->NotifyReceivers(reverse ? kSourceBeginning : kSourceEnd);
        }
        break;
    }
    case CORVIA_EVENT_CHANNEL_STATE:
        if (bytes && length >= 8) {
            int32_t count = 0;
            std::memcpy(&count, bytes, sizeof(count));
            // Bounded by the payload as well as by the count: with 16 bytes, entries 0 and 1 end
            // at 12 and 16, and entry 2 would end at 20 and is not read.
            for (int i = 0; i < count && 8 + 4 * size_t(i) + 4 <= length; ++i) {
                CChannel* channel = GetChannel(i);
                if (!channel)
                    break;
                int32_t state = 0;
                std::memcpy(&state, bytes + 8 + 4 * i, sizeof(state));
                // State 1 sets the video bit and any other value clears it. SetStateBits sends a
                // message only if the word changes, so repeated reports stay quiet.
                channel->SetStateBits(state == 1 ? 0 : kChannelVideoPresent,
                                      state == 1 ? kChannelVideoPresent : 0);
            }
        }
        break;
    default:
        break;
    }
    // The listener gets the record bytes for these three events and the number cast to a pointer
    // for the rest, so it must look at the event before using the pointer.
    const bool withPayload =
        event == CORVIA_EVENT_LOGIN || event == CORVIA_EVENT_ALARM || event == CORVIA_EVENT_CHANNEL_STATE;
    NotifyListener(event,
                   withPayload ? const_cast<void*>(payload) : reinterpret_cast<void*>(intptr_t(value)));
}

void CCorvia20Device::OnLoginState(const uint8_t* record) {
    int32_t state = 0;
    int32_t privilege = 0;
    // Copied with memcpy because the byte buffer gives no promise of alignment for an int32_t.
    std::memcpy(&state, record + offsetof(CORVIA_LOGIN_RECORD, state), sizeof(state));
    std::memcpy(&privilege, record + offsetof(CORVIA_LOGIN_RECORD, privilege), sizeof(privilege));
    if (state == kLoginOk) {
        m_privilege = privilege;
        // Must come before the reopening below: while the device is offline, OpenStream only marks
        // a source open and creates no SDK stream.
        SetOnline(true);
        // Talk and listen run on the session itself; open ones start again on the new connection.
        ReopenAudioSource(m_talkSource);
        for (CMediaStreamSource* listen : m_listenSources)
            ReopenAudioSource(listen);
    } else if (state >= 1 && state <= 3) {
        // These three codes are kept as the status; other values apart from kLoginOk change
        // nothing.
        SetStatusCode(state);
    }
}

// CloseStream leaves the opened flag alone and does nothing for handle 0, so this serves both a
// source with a stale handle and one that was only marked open.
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
    // The old handle is stopped first, because OpenStream overwrites it without closing it. The
    // online test above makes sure a real stream is created.
    CloseStream(source);
    OpenStream(source, 0, 1.0f, nullptr);
}

// Translates the device's alarm code into an event kind, a state and an index, builds a text for
// input and text alarms, and posts the result to the alarm table.
void CCorvia20Device::HandleAlarm(const uint8_t* record) {
    uint16_t code = 0;
    uint16_t index = 0;
    std::memcpy(&code, record + offsetof(CORVIA_ALARM_RECORD, code), sizeof(code));
    std::memcpy(&index, record + offsetof(CORVIA_ALARM_RECORD, index), sizeof(index));
    const char* raw = reinterpret_cast<const char*>(record + offsetof(CORVIA_ALARM_RECORD, text));
    // strnlen stops at the end of the field, so a text without a terminator is not read past it.
    const QString alarmText = QString::fromUtf8(raw, int(strnlen(raw, sizeof(CORVIA_ALARM_RECORD::text))));

    int kind = 0;
    int state = 0;
    int eventIndex = index;
    // Codes come in pairs, the first giving state 0 and the second state 1: code 5 is kind 4 with
    // state 0, code 6 is kind 4 with state 1.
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
        // One index range serves two kinds: index 10 stays kind 1 with index 10, while index 13
        // becomes kind 5 with index 2.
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
        // A code outside the table is still posted, as kind 8 when it carries text and as kind 0
        // when it does not.
        kind = alarmText.isEmpty() ? 0 : 8;
        break;
    }

    QString text;
    if (!alarmText.isEmpty() && (kind == 1 || kind == 8)) {
        // Only code 8 of kind 1 reads as an event that is over; kind 8 has no ending and uses the
        // other wording.
        const char* key = (kind == 1 && code == 8) ? "ID_string_event_over" : "ID_string_event_happen";
        const CFormatArg args[] = {CFormatArg(alarmText)};
        text = FormatSlotText(AppText(key), args);
        // Indexes 0 to 8 get a port suffix counted from 1, so index 0 shows port 1. Higher indexes
        // get none.
        if (kind == 1 && index < 9)
            text += FormatTextV(QStringLiteral("(%s%d)"), AppText("ID_string_input_port"), int(index) + 1);
        // The cut comes after the suffix, so the limit holds for the whole text.
        text.truncate(kAlarmTextMax);
    }
    // The kind also indexes kKinds, so that table needs an entry for each kind from 0 to 8.
    GetAlarmTable()->PostEvent(eventIndex, kind, code, CAlarmEventTable::kKinds[kind].category, state, text);
}

// Starts the SDK stream that fits the source's type and records handle, opened flag and play state
// in the source. These three are set only on success, so a failed call leaves them as they were.
bool CCorvia20Device::OpenStream(CMediaStreamSource* source, int, float speed, const COleDateTime* start) {
    if (!source)
        return false;
    const int type = source->GetStreamType();
    const int channelNo = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
    int handle = 0;
    const char* failure = nullptr;
    // Playback is not in this list, so a playback source is never marked open without a handle.
    if ((type == kStreamLive || type == kStreamTalk || type == kStreamListen) && !IsOnline()) {
        // Opened while the device is away: the stream starts when the device comes back.
        source->SetHandle(0);
        source->SetOpened(true);
        source->SetPlayState(TransState(kStatePlaying), speed);
        return true;
    }
    switch (type) {
    case kStreamLive: {
        // Cleared before the stream starts, so that a value from an earlier opening does not
        // linger.
        source->GetStreamInfo().hasAudio = 0;
        CORVIA_STREAM_REQUEST request{};
        request.kind = CORVIA_STREAM_VIDEO;
        request.stream = source->GetStreamValue();
        // An IP camera asked for a stream value other than 1 always gets channel 1; other cases
        // use the channel's own number.
        request.channel =
            (GetDeviceType() == kDeviceIPCamera && source->GetStreamValue() != 1) ? 1 : channelNo;
        handle = CORVIA_CreateRealTimeStream(m_session, &request, &CCorvia20Device::OnStreamData, source);
        failure = "CORVIA_CreateRealTimeStream return code:%d";
        break;
    }
    case kStreamTalk:
        // The source is handed over as user data and cast back in OnStreamData, so it must stay
        // alive until its stream is closed.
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
        // Without a start time, playback begins where the source's cursor stands, and in both
        // cases it runs to the end of the cursor's range.
        const COleDateTime from =
            start ? *start : MicrosecondsToOleDateTime(source->GetPlayCursor().GetCurrentTime());
        request.start = uint32_t(OleDateTimeToTime64NoDst(from));
        request.end = uint32_t(OleDateTimeToTime64NoDst(source->GetPlayCursor().GetRangeEnd()));
        handle = CORVIA_StartPlayFile(m_session, &request, &CCorvia20Device::OnStreamData, source, 1);
        failure = "CORVIA_StartPlayFile() return code:%d";
        // A new playback is recorded at normal speed whatever the caller asked for. Another speed
        // has to be reached afterwards through SetStreamSpeed.
        speed = 1.0f;
        break;
    }
    default:
        return false;
    }
    // Zero counts as failure too, because CloseStream and SendTalkAudio take only positive handles
    // as running streams. Each case that gets here has set the failure text.
    if (handle <= 0) {
        SetSdkError(failure, handle);
        return false;
    }
    // End events carry only the handle, and OnSessionEvent uses this map to get back to the
    // source.
    if (type == kStreamDevicePlayback)
        m_playbackMap[handle] = source;
    source->SetHandle(handle);
    source->SetOpened(true);
    source->SetPlayState(TransState(kStatePlaying), speed);
    return true;
}

// Stops the SDK stream and resets the handle, but leaves the opened flag and play state. A source
// with no running stream is left alone.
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
        // Without this a late end event would still lead to a source that may already be gone.
        m_playbackMap.erase(handle);
        break;
    }
    default:
        break;
    }
    // From here on SendTalkAudio drops data for this source, and another close does nothing.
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
    // A seek ends in normal forward play, so an earlier pause or fast speed is no longer recorded.
    source->SetPlayState(TransState(kStatePlaying), 1.0f);
    return true;
}

// Moves a playback from its present mode and speed to the target along the speed graph, sending
// one SDK command per step. SetStreamPlayMode and SetStreamSpeed both end up here.
bool CCorvia20Device::WalkPlaySpeed(CMediaStreamSource* source, int targetMode, float targetSpeed) {
    const CPlayStateGraph& graph = CPlayStateGraph::GetPlaySpeedGraph();
    const CPlayState* current = graph.FindState(source->GetPlayStateId(), source->GetSpeed());
    const CPlayState* target = graph.FindState(targetMode, targetSpeed);
    // A mode and speed the graph does not know is refused before anything is sent to the device.
    if (!current || !target) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    const int channelNo = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
    const int handle = source->GetHandle();
    // Returning false from the step ends the walk, so no command follows one that failed.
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
    // Records the state actually reached, even if it is short of the target, so that the next walk
    // starts from where the device is.
    if (reached)
        source->SetPlayState(TransState(reached->GetMode()), reached->GetSpeed());
    return reached == target;
}

bool CCorvia20Device::SetStreamPlayMode(CMediaStreamSource* source, int mode) {
    const CTransState* state = source->GetPlayState();
    // The transition graph decides whether the mode may follow the present one. The speed is kept,
    // so the graph must also hold the new mode at that speed.
    const CTransState* next = state ? state->Next(mode) : nullptr;
    if (!next) {
        GetLastErrorText() = QStringLiteral("Illegal operation!");
        return false;
    }
    return WalkPlaySpeed(source, next->GetId(), source->GetSpeed());
}

bool CCorvia20Device::SetStreamSpeed(CMediaStreamSource* source, float speed) {
    // Keeps the mode and changes only the speed.
    return WalkPlaySpeed(source, source->GetPlayStateId(), speed);
}

int CCorvia20Device::ToDeviceRecordType(int type) {
    return Corvia20RecordTypeToDevice(type);
}

int CCorvia20Device::FromDeviceRecordType(int type) {
    return Corvia20RecordTypeFromDevice(type);
}

int CCorvia20Device::ToDeviceEventType(int type) {
    return Corvia20EventTypeToDevice(type);
}

CRecordSearcher* CCorvia20Device::CreateRecordSearcher(CChannel* channel) {
    return new CCorvia20RecordSearcher(channel, GetInfo().recordTypes, GetInfo().eventTypes);
}

bool CCorvia20Device::StartRecordDownload(CMediaStreamSource* source, const COleDateTime& from,
                                          const COleDateTime& to, ITapeloFilePath* target, bool audioOnly,
                                          RecordDownloadCallback callback, void* user) {
    // Uses the session as it is at this moment. Stream loss, stream end and disconnection reach
    // the download later through OnSessionEvent.
    return m_download->Start(m_session, source, from, to, target, audioOnly, callback, user);
}

void CCorvia20Device::StopRecordDownload() {
    m_download->Stop();
}

void CCorvia20Device::SendTalkAudio(CDevice*, CMediaStreamSource* source, const void* data, int length) {
    // A talk source opened while the device was away has handle 0, so its audio is dropped until
    // the stream is really open.
    if (source && source->GetStreamType() == kStreamTalk && source->GetHandle() > 0)
        CORVIA_SendAudioData(source->GetHandle(), data, length);
}

size_t CCorvia20Device::GetPendingAudioCount() {
    // The queue is changed from stream callbacks, so even its size is read under the lock.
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

// Checks the frame's header, converts its time, pairs live video with queued talk or listen audio,
// and delivers the result. It works inside the SDK's callback, hence the locks around the queue
// and the play cursor.
void CCorvia20Device::HandleStreamData(CMediaStreamSource* source, uint8_t* frame, int length) {
    const int type = source->GetStreamType();
    const bool audioSource = type == kStreamTalk || type == kStreamListen;
    // A raw audio chunk of 1024 bytes carries no header: it goes on as it is.
    if (audioSource && length == 1024) {
        // With no header there is no device time, so the chunk is stamped with the current one.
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
        // Written back into the SDK's buffer before any copy is made, so queued and joined frames
        // carry local time too.
        WriteU64(frame, localMs);
        // Stream times are in microseconds: 5 ms becomes 5000.
        time = localMs * 1000;
    }

    const uint8_t* deliver = frame;
    int deliverLength = length;
    std::vector<uint8_t> joined;
    if (audioSource) {
        {
            kvt::CScopedLock lock(&m_pendingLock);
            // The whole frame is queued, header included, because the live branch needs the header
            // to check the layout and find the audio.
            m_pendingAudio.emplace_back(frame, frame + length);
            // With no live stream to drain the queue it would grow without end, so the oldest
            // entries go first.
            while (m_pendingAudio.size() > kMaxPendingAudio)
                m_pendingAudio.pop_front();
        }
        // A frame that declares audio is delivered without its header; one that declares none goes
        // on whole.
        if (lengths.audio != 0) {
            deliver = frame + headerSize;
            deliverLength = length - headerSize;
        }
    } else if (type == kStreamLive && lengths.audio == 0) {
        std::vector<uint8_t> entry;
        {
            kvt::CScopedLock lock(&m_pendingLock);
            if (!m_pendingAudio.empty()) {
                // The entry is moved out so that the lock is not held during the checks and
                // copying. An entry that then turns out not to fit is dropped, not put back.
                entry = std::move(m_pendingAudio.front());
                m_pendingAudio.pop_front();
            }
        }
        // Only an entry of the same header layout whose lengths add up gives its audio bytes.
        Lengths entryLengths{};
        if (!entry.empty() && DeviceFrameHeader::HeaderSize(entry.data(), entry.size()) == headerSize &&
            ReadLengths(entry.data(), entry.size(), headerSize, &entryLengths) &&
            entryLengths.total == entry.size() && entryLengths.audio > 0) {
            // The audio is appended behind the live frame: a frame of 1000 bytes and 160 bytes of
            // audio give 1160. In the entry, the audio starts after its header and video bytes.
            joined.reserve(size_t(length) + entryLengths.audio);
            joined.assign(frame, frame + length);
            const uint8_t* audio = entry.data() + headerSize + entryLengths.video;
            joined.insert(joined.end(), audio, audio + entryLengths.audio);
            // The copied header still declares no audio; without this its lengths would not add up
            // to the joined size.
            WriteU16(joined.data() + AudioLengthOffset(headerSize), entryLengths.audio);
            deliver = joined.data();
            deliverLength = int(joined.size());
        }
    }

    if (headerSize == kSize16) {
        // Time and flag are read from frame, not from deliver, which may already point past the
        // header.
        source->OnDeviceFrame(deliver, deliverLength, ReadU32(frame), frame[FlagsOffset(kSize16)] & 1);
    } else {
        {
            // The cursor is set under the source's lock, which is released before DeliverFrame is
            // called. OpenStream takes a playback's default start from this cursor.
            kvt::CScopedLock lock(&source->GetLock());
            source->GetPlayCursor().SetTime(time);
        }
        source->DeliverFrame(deliver, deliverLength, time, frame[FlagsOffset(kSize24)] & 1);
    }
}

namespace {

// SDK PTZ command of each program code; a start and its stop are neighbours up to code 27.
constexpr int kPtzSdkCommands[] = {22, 23, 14, 15, 24, 25, 20, 21, 28, 29, 16, 17, 26,
                                   27, 18, 19, 11, 12, 9,  10, 6,  7,  4,  5,  0,  1,
                                   2,  3,  37, 38, 39, 40, 32, 30, 31, 34, 35, 41};
// Up to this code an even number starts a movement and the next odd one stops it: code 0 sends 22
// and code 1 sends 23.
constexpr int kPtzLastStopCode = 27;
constexpr int kPtzCodeFirstPreset = 32;
constexpr int kPtzCodeLastPreset = 34;
// This is the last position in the command table, which sends 41 for it.
constexpr int kPtzCodeClickPosition = 37;

// Standard-time biases (minutes west of UTC) the devices know, by their index.
constexpr int kTimeZoneBiases[] = {0,    -60,  -120, -180, -240, -300, -360, -420, -480, -540,
                                   -600, -660, -720, -780, -210, -270, -330, -345, -390, -570,
                                   60,   120,  180,  210,  240,  270,  300,  360,  420,  480,
                                   540,  600,  660,  720,  150,  570,  -450, -630, -690, -765};

// Request 74's reply: a count, then {free, capacity} per disk. Room for this many disks.
constexpr int kMaxHardDisks = 32;
constexpr int kHardDiskEntrySize = 8;
// The USB reply has room for four disks.
constexpr int kMaxUsbDisks = 4;
constexpr int kVersionTextSize = 36;

} // namespace

// Looks up the SDK command for a program code, fills the SDK's record byte by byte and sends it,
// with a log entry for commands other than stops.
bool CCorvia20Device::PtzControl(int channel, const PtzCommand* command, int flag) {
    if (!command)
        return false;
    const int code = command->code;
    // Oddness marks a stop only up to the last paired code: 27 is a stop, 29 is not.
    const bool stop = code >= 0 && code <= kPtzLastStopCode && (code & 1);
    const bool preset = code >= kPtzCodeFirstPreset && code <= kPtzCodeLastPreset;
    // Stops follow every start: only the starts and the other commands are worth a log line.
    COperateLogGuard log(preset ? "ID_string_log_preset_operate" : "ID_string_log_ptz_operate",
                         GetChannel(channel));
    // The stop still goes to the device; only its log entry is suppressed.
    log.m_disabled = stop;
    log.m_appendLastError = 1;
    // Guards the table lookup below, which uses the code as its index.
    if (code < 0 || code >= int(std::size(kPtzSdkCommands))) {
        GetLastErrorText() = QStringLiteral("Unknown ptz command");
        return false;
    }
    uint8_t record[sizeof(CORVIA_PTZ_RECORD)] = {};
    record[offsetof(CORVIA_PTZ_RECORD, channel)] = uint8_t(channel);
    record[offsetof(CORVIA_PTZ_RECORD, param)] = command->parameter;
    // Speeds 0 to 4 are sent as 1 to 5, so 3 goes out as 4. Anything outside that range, such as
    // 7, is sent as 0.
    record[offsetof(CORVIA_PTZ_RECORD, speed)] =
        command->speed >= 0 && command->speed <= 4 ? uint8_t(command->speed + 1) : 0;
    // For a click position the parameter is sent in this byte as well, and the caller's flag is
    // ignored.
    record[offsetof(CORVIA_PTZ_RECORD, flag)] =
        code == kPtzCodeClickPosition ? command->parameter : uint8_t(flag);
    WriteU32(record + offsetof(CORVIA_PTZ_RECORD, command), uint32_t(kPtzSdkCommands[code]));
    const int result = CORVIA_PtzControl(m_session, record);
    if (result != 0) {
        SetSdkError("CORVIA_PtzControl() return code: %d", result);
        return false;
    }
    // Set only here, so each early return above leaves the entry without success.
    log.m_succeeded = 1;
    return true;
}

bool CCorvia20Device::RestoreImageDefaults(int) {
    const int result = CORVIA_SetStateInfo(m_session, CMD_ZR500_SET_IMAGE_RESTORE, nullptr, 0);
    if (result != 0) {
        SetSdkError("CORVIA_SetStateInfo(CMD_ZR500_SET_IMAGE_RESTORE) return code: %d", result);
        return false;
    }
    return true;
}

// The request is four 32-bit words: start, end, channel and the lock switch. The times are
// converted the same way as for playback.
bool CCorvia20Device::LockRecord(int channel, const COleDateTime& from, const COleDateTime& to, bool lock) {
    uint8_t request[16];
    WriteU32(request, uint32_t(OleDateTimeToTime64NoDst(from)));
    WriteU32(request + 4, uint32_t(OleDateTimeToTime64NoDst(to)));
    WriteU32(request + 8, uint32_t(channel));
    WriteU32(request + 12, lock ? 1 : 0);
    const int result = CORVIA_SetStateInfo(m_session, CMD_SET_RECORD_LOCK, request, int(sizeof(request)));
    if (result != 0) {
        SetSdkError("CORVIA_SetStateInfo(CMD_SET_RECORD_LOCK) return code %d.", result);
        return false;
    }
    return true;
}

// Compares the last word of the device's version text with the minimum, strictly: for "131225" a
// last word of "140102" is later, while "131225" itself is not. This is a text comparison, so both
// sides need the same number of digits to sort like numbers. A version query that fails counts as
// later, which lets the caller go on.
bool CCorvia20Device::IsFirmwareLaterThan(const QString& minimum) {
    uint8_t request[4] = {};
    char reply[kVersionTextSize] = {};
    int length = int(sizeof(reply));
    if (CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, request, int(sizeof(request)), reply, &length) !=
        0)
        return true;
    // The device's text need not end inside the record.
    const size_t size = strnlen(reply, size_t(std::clamp(length, 0, kVersionTextSize)));
    const QString version = CodePageToUnicode(g_codePage, std::string_view(reply, size));
    const qsizetype blank = version.lastIndexOf(QLatin1Char(' '));
    // A text without a blank has no last word to compare and counts as not later.
    if (blank < 0)
        return false;
    return QStringView(version).mid(blank + 1).trimmed().compare(minimum) > 0;
}

bool CCorvia20Device::ManualSnapshot(int channel) {
    if (!IsFirmwareLaterThan(QStringLiteral("131225"))) {
        // A stale text from an earlier failure would be shown as the reason otherwise.
        GetLastErrorText() = QStringLiteral("The device firmware does not offer manual snapshots");
        return false;
    }
    uint8_t request[64] = {};
    request[0] = uint8_t(channel);
    const int result =
        CORVIA_SetStateInfo(m_session, NET_MSG_MANUAL_SCREENSHOT_REQ, request, int(sizeof(request)));
    if (result != 0) {
        SetSdkError("CORVIA_SetStateInfo(NET_MSG_MANUAL_SCREENSHOT_REQ) return code: %d", result);
        return false;
    }
    return true;
}

// The result is the position in the table, so the table's order matters: a bias of -480 gives 8,
// and 60 gives 20. A bias not listed gives -1.
int CCorvia20Device::TimeZoneIndex(int biasMinutes) {
    const auto* found = std::find(std::begin(kTimeZoneBiases), std::end(kTimeZoneBiases), biasMinutes);
    return found == std::end(kTimeZoneBiases) ? -1 : int(found - std::begin(kTimeZoneBiases));
}

int CCorvia20Device::SyncTimeWithLocal() {
    const time_t now = time(nullptr);
    tm fields{};
    localtime_r(&now, &fields);
    uint8_t record[sizeof(CORVIA_TIME_RECORD)] = {};
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    WriteU16(record + offsetof(CORVIA_TIME_RECORD, year), uint16_t(fields.tm_year + 1900));
    record[offsetof(CORVIA_TIME_RECORD, month)] = uint8_t(fields.tm_mon + 1);
    record[offsetof(CORVIA_TIME_RECORD, day)] = uint8_t(fields.tm_mday);
    record[offsetof(CORVIA_TIME_RECORD, weekday)] = uint8_t(fields.tm_wday);
    record[offsetof(CORVIA_TIME_RECORD, hour)] = uint8_t(fields.tm_hour);
    record[offsetof(CORVIA_TIME_RECORD, minute)] = uint8_t(fields.tm_min);
    record[offsetof(CORVIA_TIME_RECORD, second)] = uint8_t(fields.tm_sec);
    WriteU32(record + offsetof(CORVIA_TIME_RECORD, zone), uint32_t(TimeZoneIndex(TimeZoneBiasMinutes())));
    const int result = CORVIA_SetDeviceTime(m_session, record);
    // Only a negative code sets the error text, and the code itself is returned, so the caller has
    // to check its sign.
    if (result < 0)
        SetSdkError("CORVIA_SetDeviceTime return code: %d\n", result);
    return result;
}

// The caller must supply 12 writable bytes. The SDK code is returned as it is, and no error text
// is set.
int CCorvia20Device::GetDayNightSwitchConfig(void* reply12, int filterMode) {
    uint8_t request[12] = {};
    request[8] = uint8_t(filterMode);
    int length = 12;
    return CORVIA_GetStateInfo(m_session, NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, request,
                               int(sizeof(request)), reply12, &length);
}

// Reads one 32-bit reply and takes 16 bits of it: for 0x00120034, shift 0 gives 52 and shift 16
// gives 18. A reading lies between 0 and 65535, so a negative result can only be an SDK error.
int CCorvia20Device::GetSensorReading(int command, const char* failure, int shift) {
    uint8_t request[4] = {};
    uint8_t reply[4] = {};
    int length = int(sizeof(reply));
    const int result = CORVIA_GetStateInfo(m_session, command, request, int(sizeof(request)), reply, &length);
    if (result < 0) {
        SetSdkError(failure, result);
        return result;
    }
    return int((ReadU32(reply) >> shift) & 0xFFFF);
}

int CCorvia20Device::GetAdcValue() {
    return GetSensorReading(NET_MSG_GET_ADC_VALUE_REQ,
                            "SDK_GetStateInfo(NET_MSG_GET_ADC_VALUE_REQ) return code: %d\n", 0);
}

int CCorvia20Device::GetLuminance() {
    return GetSensorReading(NET_MSG_GET_LUMINANCE_REQ,
                            "SDK_GetStateInfo(NET_MSG_GET_LUMINANCE_REQ) return code: %d\n", 16);
}

bool CCorvia20Device::GetStorageInfo(unsigned wanted, unsigned present, StorageInfoCallback callback,
                                     void* user) {
    // The camera's query ignores both masks and reports each card it finds.
    if (GetCapabilityFlags() & kCapabilityIPC)
        return GetStorageOfIPCamera(callback, user);
    return GetStorageOfRecorder(wanted, present, callback, user);
}

namespace {

// Hands records to the storage callback with a running index.
class CStorageReport {
public:
    CStorageReport(StorageInfoCallback callback, void* user) : m_callback(callback), m_user(user) {}
    // The index the next record will get, which callers can use in its name before adding it.
    int Next() const { return m_index; }
    void Add(int kind, int id, const QString& name, int abnormal, uint32_t capacity, uint32_t free) {
        // The record lives on the stack for the length of the callback, so a receiver that needs
        // it later must copy it.
        const StorageInfo info{kind, id, name, abnormal, capacity, free};
        if (m_callback)
            m_callback(m_index, &info, m_user);
        // Counts on even without a callback, so the numbering does not depend on one.
        ++m_index;
    }

private:
    StorageInfoCallback m_callback;
    void* m_user;
    int m_index = 0;
};

// The last-error text of a failed storage request: the refused right in words, else the code.
bool StorageFailure(const char* format, int result) {
    if (result == CORVIA_ERR_NO_PERMISSION)
        GetLastErrorText() = AppText("ID_string_dev_user_no_permit");
    else
        SetSdkError(format, result);
    // Always false, so a failed query can set the text and return in a single statement.
    return false;
}

} // namespace

// The reply is a state word followed by three pairs, one word per slot: presence at 4, free space
// at 12 and capacity at 20. Slot 1 therefore uses offsets 8, 16 and 24.
bool CCorvia20Device::GetStorageOfIPCamera(StorageInfoCallback callback, void* user) {
    uint8_t reply[28] = {};
    int length = int(sizeof(reply));
    const int result = CORVIA_GetStateInfo(m_session, CMD_GET_SD_STATE, nullptr, 0, reply, &length);
    if (result != 0)
        return StorageFailure("SDK_GetStateInfo(CMD_GET_SD_STATE) return code %d!", result);
    // Having no card is not an error: the call succeeds and reports nothing.
    if (int32_t(ReadU32(reply)) <= 0)
        return true;
    CStorageReport report(callback, user);
    for (int slot = 0; slot < 2; ++slot) {
        if (ReadU32(reply + 4 + 4 * slot) == 0)
            continue;
        // The number in the name counts reported cards, while the id is the slot: with only slot 1
        // filled the name ends in #0 and the id is 1.
        report.Add(kStorageSdCard, slot,
                   FormatTextV(QStringLiteral("%s#%d"), AppText("ID_string_SD_card"), report.Next()), 0,
                   ReadU32(reply + 20 + 4 * slot), ReadU32(reply + 12 + 4 * slot));
    }
    return true;
}

// Queries the main storage first, because its type decides whether hard disks are asked for and
// whether an SD card is reported. USB disks come last. A failed query ends the call, but records
// already handed to the callback stand.
bool CCorvia20Device::GetStorageOfRecorder(unsigned wanted, unsigned present, StorageInfoCallback callback,
                                           void* user) {
    static const char* const kFailure = "CORVIA_GetStateInfo(CMD_GET_STORAGE_INFO) return code %d!";
    CStorageReport report(callback, user);

    // The main storage: an SD card or a hard disk.
    uint8_t main[20] = {};
    // If the query below is skipped, main stays all zero and this stays false, so no SD card is
    // reported.
    bool mainIsSd = false;
    if ((wanted | present) & kStorageSdCard) {
        uint8_t request[4];
        WriteU32(request, 1);
        int length = int(sizeof(main));
        const int result = CORVIA_GetStateInfo(m_session, CMD_GET_STORAGE_INFO, request, int(sizeof(request)),
                                               main, &length);
        if (result != 0)
            return StorageFailure(kFailure, result);
        // The word at 8 must be non-zero and the type word at 4 must be 1.
        mainIsSd = ReadU32(main + 8) != 0 && ReadU32(main + 4) == 1;
    }

    // The SD bit in present covers the main storage whichever kind it is, so it is tested here
    // although hard disks are wanted.
    if ((present & kStorageSdCard) && (wanted & kStorageHardDisk) && !mainIsSd) {
        uint8_t request[4];
        WriteU32(request, 0);
        uint8_t disks[4 + kMaxHardDisks * kHardDiskEntrySize] = {};
        int length = int(sizeof(disks));
        const int result = CORVIA_GetStateInfo(m_session, CMD_GET_HARDDISK_INFO, request,
                                               int(sizeof(request)), disks, &length);
        if (result != 0)
            return StorageFailure(kFailure, result);
        const int count = int32_t(ReadU32(disks));
        // Entries only as far as both the count and the reply reach.
        const int inReply = (std::clamp(length, 4, int(sizeof(disks))) - 4) / kHardDiskEntrySize;
        const int entries = std::clamp(count, 0, inReply);
        const QString name = AppText("ID_string_harddisk");
        // Two entries need 20 bytes, so a reply of up to 16 holds at most one. That one is
        // reported below with id -1 instead of a position.
        if (length > 16) {
            for (int i = 0; i < entries; ++i) {
                const uint8_t* entry = disks + 4 + i * kHardDiskEntrySize;
                report.Add(kStorageHardDisk, i, name, 0, ReadU32(entry + 4), ReadU32(entry));
            }
        } else if (count != 0 && inReply > 0) {
            // The offsets match those of entry 0 in the loop: free space at 4 and capacity at 8.
            report.Add(kStorageHardDisk, -1, name, 0, ReadU32(disks + 8), ReadU32(disks + 4));
        }
    }

    // There are two ways in: the main storage is present and is an SD card, or USB storage is
    // present and the main reply is of another type with a non-zero word at 8.
    if ((wanted & kStorageSdCard) && (((present & kStorageSdCard) && mainIsSd) ||
                                      ((present & kStorageUsbDisk) && !mainIsSd && ReadU32(main + 8) != 0)))
        report.Add(kStorageSdCard, -1, AppText("ID_string_SD_card"), 0, ReadU32(main + 16),
                   ReadU32(main + 12));

    if ((wanted & kStorageUsbDisk) && (present & kStorageUsbDisk)) {
        uint8_t request[4];
        WriteU32(request, 2);
        uint8_t usb[60] = {};
        int length = int(sizeof(usb));
        const int result =
            CORVIA_GetStateInfo(m_session, CMD_GET_STORAGE_INFO, request, int(sizeof(request)), usb, &length);
        if (result != 0)
            return StorageFailure(kFailure, result);
        // Any other type word means there are no USB disks to list, which still counts as success.
        if (ReadU32(usb + 4) != 1)
            return true;
        // The device's count, bounded by the four slots of the record.
        const int count = std::clamp(int(int32_t(ReadU32(usb + 8))), 0, kMaxUsbDisks);
        // The reply keeps three groups of four words: state at 12, free space at 28 and capacity
        // at 44, which ends at byte 60. A state of 0 is reported as abnormal. Ids count from 0 but
        // names from 1.
        for (int i = 0; i < count; ++i)
            report.Add(
                kStorageUsbDisk, i, FormatTextV(QStringLiteral("%s%d"), AppText("ID_string_usb_disk"), i + 1),
                ReadU32(usb + 12 + 4 * i) == 0 ? 1 : 0, ReadU32(usb + 44 + 4 * i), ReadU32(usb + 28 + 4 * i));
    }
    return true;
}
