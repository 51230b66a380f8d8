// Entry points of libcorvia: handle tables and argument checks in front of sessions and streams.
#include "platform/corvia/corvia.h"

#include "platform/corvia/client_session.h"
#include "platform/corvia/client_stream.h"
#include "platform/corvia/lan_search.h"

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sodium.h>

using namespace corvia;

namespace {

// Longest account or password in bytes, not counting the terminator.
constexpr size_t kMaxCredential = 63;

// Maps the integer handles given to callers to shared objects. Lookups return a shared_ptr copy,
// so an object stays alive for a call in progress even when another thread removes its handle. The
// mutex is not recursive: code that already holds it must use the maps directly and not call
// Session, Stream or TakeStream.
struct CRegistry {
    std::mutex lock;
    bool initialized = false;
    // Last number handed out. Handles start at 1, and a released number comes back only after the
    // counter has wrapped.
    int lastHandle = 0;
    std::map<int, std::shared_ptr<CClientSession>> sessions;
    std::map<int, std::shared_ptr<CClientStream>> streams;

    // Caller holds the lock. Session and stream handles share one space.
    int NewHandle() {
        for (;;) {
            // Wrapping from INT_MAX to 1 avoids signed overflow and keeps handles positive, apart
            // from zero and from negative values. After a wrap, numbers still in use are skipped
            // by the test below.
            lastHandle = lastHandle == INT_MAX ? 1 : lastHandle + 1;
            if (!sessions.count(lastHandle) && !streams.count(lastHandle))
                return lastHandle;
        }
    }
    std::shared_ptr<CClientSession> Session(int handle) {
        std::lock_guard g(lock);
        auto it = sessions.find(handle);
        return it == sessions.end() ? nullptr : it->second;
    }
    std::shared_ptr<CClientStream> Stream(int handle) {
        std::lock_guard g(lock);
        auto it = streams.find(handle);
        return it == streams.end() ? nullptr : it->second;
    }
    // Finds and removes under one lock, so when two threads close the same handle only one gets
    // the stream and stops it. A handle of another kind is treated as unknown and stays
    // registered. The caller runs Stop after the lock has been released.
    std::shared_ptr<CClientStream> TakeStream(int handle, CClientStream::Kind kind) {
        std::lock_guard g(lock);
        auto it = streams.find(handle);
        if (it == streams.end() || it->second->GetKind() != kind)
            return nullptr;
        auto s = it->second;
        streams.erase(it);
        return s;
    }
};

CRegistry& Registry() {
    // Built on first use; C++ guarantees that concurrent first calls construct it once.
    static CRegistry registry;
    return registry;
}

// One value for the whole process, not per session; being atomic, it is read and set without the
// registry lock.
std::atomic<int> g_sendMode{1};

bool ValidText(const char* s) {
    // Looks at no more than 64 bytes, so an unterminated buffer is not scanned further. A text of
    // 63 bytes passes, one of 64 fails, null fails, and an empty text is accepted.
    return s && strnlen(s, kMaxCredential + 1) <= kMaxCredential;
}

// Shared path for live, talk and recorded-file streams: resolve the session, register a new
// stream, then start it. Returns the positive stream handle, or an error code after the entry has
// been taken out of the table again.
int OpenStream(int session, CClientStream::Kind kind, std::vector<uint8_t> request, bool play,
               CORVIA_DataCallback callback, void* user) {
    if (!callback)
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    std::shared_ptr<CClientStream> stream;
    {
        std::lock_guard g(Registry().lock);
        // The constructor runs with the registry lock held, so it must not look up handles itself.
        stream = std::make_shared<CClientStream>(Registry().NewHandle(), s, kind, std::move(request), play,
                                                 callback, user);
        // Registered before Start, so the handle already resolves while the stream is starting.
        Registry().streams[stream->Handle()] = stream;
    }
    // Live and talk streams asked for while offline start once the session logs in; a recorded file
    // needs the device now.
    bool online = s->IsLoggedIn();
    // The login state was read once above, so this test and Start act on the same answer even if
    // the session changes meanwhile.
    if (kind == CClientStream::Kind::PlayFile && !online) {
        Registry().TakeStream(stream->Handle(), kind);
        return CORVIA_ERR_NOT_CONNECTED;
    }
    int rc = stream->Start(online);
    if (rc != 0) {
        // If another thread has already closed the handle, this finds nothing and does no harm.
        Registry().TakeStream(stream->Handle(), kind);
        return rc;
    }
    return stream->Handle();
}

// Copies the record's raw bytes, so the stream does not depend on the caller's buffer after the
// call returns. The pointer must be non-null and cover sizeof(Record) bytes.
template <typename Record> std::vector<uint8_t> Bytes(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + sizeof(Record));
}

// Sends one message with an optional raw body and waits for the outcome through the session's
// Call. The same id goes to BeginMessage and to Call, so both refer to one request. When out is
// given it is filled on failure too, so callers must check the return code before using it.
int SimpleCall(int session, MsgType type, const void* body, size_t length, CCallResult* out = nullptr) {
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    uint32_t id = s->NextId();
    auto w = BeginMessage(type, id);
    if (body)
        w.Raw(body, length);
    CCallResult result;
    int rc = s->Call(w, id, result);
    if (out)
        *out = std::move(result);
    return rc;
}

// Common path for reading and writing parameter records. The record length comes from the function
// table, not from the caller, so the buffer behind record must hold at least that many bytes. An
// unknown function or a null record is refused before anything is sent.
int RecordCall(int session, RecordFunction fn, bool set, int selector, void* record) {
    const RecordFunctionSpec* function = FindRecordFunction(static_cast<uint16_t>(fn));
    if (!record || !function)
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    uint32_t id = s->NextId();
    auto w = BeginMessage(MsgType::Record, id);
    // The field order is fixed: function, set flag, selector, then a blob. A read sends an empty
    // blob so that the message keeps the same shape as a write.
    w.U16(static_cast<uint16_t>(fn));
    w.U8(set ? 1 : 0);
    w.I32(selector);
    if (set)
        w.Blob({static_cast<const uint8_t*>(record), function->size});
    else
        w.Blob({});
    CCallResult result;
    int rc = s->Call(w, id, result);
    // Only a success carries the record; positive codes are the device's own failures.
    if (rc != 0 || set)
        return rc;
    // The size must match exactly, because the copy below uses the table's size for both source
    // and destination. On a mismatch the caller's record is left untouched.
    if (result.data.size() != function->size)
        return CORVIA_ERR_PROTOCOL;
    memcpy(record, result.data.data(), function->size);
    return rc;
}

int GetRecord(int session, RecordFunction fn, int selector, void* record) {
    return RecordCall(session, fn, false, selector, record);
}

int SetRecord(int session, RecordFunction fn, const void* record) {
    // Casting away const is sound because RecordCall only reads the record when set is true.
    // Writes go out with selector 0.
    return RecordCall(session, fn, true, 0, const_cast<void*>(record));
}

} // namespace

// Get and set of one parameter record, with and without a selector.
#define CORVIA_RECORD_PAIR(Name)                                                                             \
    int CORVIA_Get##Name(int session, void* record) {                                                        \
        return GetRecord(session, RecordFunction::Name, 0, record);                                          \
    }                                                                                                        \
    int CORVIA_Set##Name(int session, const void* record) {                                                  \
        return SetRecord(session, RecordFunction::Name, record);                                             \
    }
// Only the getter takes a selector; the setter sends the record alone. Name is pasted into the
// function names and also used as a RecordFunction enumerator, so it must be spelled as in the
// enum.
#define CORVIA_SELECTED_RECORD_PAIR(Name)                                                                    \
    int CORVIA_Get##Name(int session, int selector, void* record) {                                          \
        return GetRecord(session, RecordFunction::Name, selector, record);                                   \
    }                                                                                                        \
    int CORVIA_Set##Name(int session, const void* record) {                                                  \
        return SetRecord(session, RecordFunction::Name, record);                                             \
    }

extern "C" {

// Each line defines two exported functions, here CORVIA_GetImageQuality(session, selector, record)
// and CORVIA_SetImageQuality(session, record). Null records and bad handles are refused in
// RecordCall.
CORVIA_SELECTED_RECORD_PAIR(ImageQuality)
CORVIA_SELECTED_RECORD_PAIR(EncodeType)
CORVIA_SELECTED_RECORD_PAIR(StreamControl)
CORVIA_RECORD_PAIR(DevRecConfig)
CORVIA_SELECTED_RECORD_PAIR(RecPolicy)
CORVIA_RECORD_PAIR(OSD)
CORVIA_RECORD_PAIR(NetworkParam)
CORVIA_RECORD_PAIR(DayNightMode)
CORVIA_SELECTED_RECORD_PAIR(MotionDetect)
CORVIA_SELECTED_RECORD_PAIR(VMDAlarm)
CORVIA_RECORD_PAIR(DDNS)
CORVIA_RECORD_PAIR(VideoOut)
CORVIA_RECORD_PAIR(WIFIParam)
CORVIA_RECORD_PAIR(DeNoise)
CORVIA_RECORD_PAIR(Flip)
CORVIA_RECORD_PAIR(ExposureControl)
CORVIA_RECORD_PAIR(AWB)
CORVIA_SELECTED_RECORD_PAIR(IFrameInterval)
CORVIA_SELECTED_RECORD_PAIR(InputAlarm)
CORVIA_SELECTED_RECORD_PAIR(AlarmOutput)
CORVIA_RECORD_PAIR(ServicePort)
CORVIA_SELECTED_RECORD_PAIR(AudioSwitch)

int CORVIA_GetWDR(int session, uint32_t* value) {
    // RecordCall writes as many bytes as the function table states, so the table's size for this
    // function must not exceed this array.
    uint8_t r[4];
    int rc = value ? GetRecord(session, RecordFunction::WDR, 0, r) : CORVIA_ERR_INVALID_ARGUMENT;
    // The output changes only on success; after a failure the caller's value is as it was.
    if (rc == CORVIA_OK)
        *value = LoadU32(r);
    return rc;
}

int CORVIA_SetWDR(int session, uint32_t value) {
    uint8_t r[4];
    // Must use the same byte order as LoadU32 in the getter, since the record travels as plain
    // bytes.
    StoreU32(r, value);
    return SetRecord(session, RecordFunction::WDR, r);
}

int CORVIA_GetHttpPort(int session, uint16_t* port) {
    // Same pattern as the WDR getter with a two-byte record; the table size has to fit here as
    // well.
    uint8_t r[2];
    int rc = port ? GetRecord(session, RecordFunction::HttpPort, 0, r) : CORVIA_ERR_INVALID_ARGUMENT;
    if (rc == CORVIA_OK)
        *port = LoadU16(r);
    return rc;
}

int CORVIA_SetHttpPort(int session, uint16_t port) {
    uint8_t r[2];
    StoreU16(r, port);
    return SetRecord(session, RecordFunction::HttpPort, r);
}

int CORVIA_GetDeviceID(int session, char* text) {
    char r[CORVIA_DEVICE_ID_SIZE];
    int rc = text ? GetRecord(session, RecordFunction::DeviceID, 0, r) : CORVIA_ERR_INVALID_ARGUMENT;
    if (rc == CORVIA_OK) {
        // The device may fill the whole field, so the last byte is forced to zero before the text
        // is handed out. The copy always covers CORVIA_DEVICE_ID_SIZE bytes, and the caller's
        // buffer must be that large.
        r[CORVIA_DEVICE_ID_SIZE - 1] = 0;
        memcpy(text, r, CORVIA_DEVICE_ID_SIZE);
    }
    return rc;
}

int CORVIA_SetDeviceID(int session, const char* text) {
    if (!text)
        return CORVIA_ERR_INVALID_ARGUMENT;
    // Zero-filled so that the bytes after a short text are defined when the full record is sent.
    // Longer texts are cut to CORVIA_DEVICE_ID_SIZE - 1 bytes, which keeps a terminator.
    char r[CORVIA_DEVICE_ID_SIZE] = {};
    memcpy(r, text, strnlen(text, CORVIA_DEVICE_ID_SIZE - 1));
    return SetRecord(session, RecordFunction::DeviceID, r);
}

int CORVIA_Initialize(void) {
    // sodium_init returns 1 when the library is already set up, so testing for a negative value
    // lets repeated calls succeed.
    if (sodium_init() < 0)
        return CORVIA_ERR_RESOURCE;
    std::lock_guard g(Registry().lock);
    Registry().initialized = true;
    return CORVIA_OK;
}

// Empties both tables under the lock and stops the objects afterwards. Clearing the flag in the
// same locked block matters: CORVIA_CreateSession tests it under this lock, so no session can slip
// in after the swap.
int CORVIA_Uninitialize(void) {
    std::map<int, std::shared_ptr<CClientSession>> sessions;
    std::map<int, std::shared_ptr<CClientStream>> streams;
    {
        std::lock_guard g(Registry().lock);
        Registry().initialized = false;
        sessions.swap(Registry().sessions);
        streams.swap(Registry().streams);
    }
    // Streams stop before sessions because each was built on a session. The registry lock is not
    // held here, so a callback that calls back into the library does not block on it.
    for (auto& [h, s] : streams)
        s->Stop();
    for (auto& [h, s] : sessions)
        s->Stop();
    return CORVIA_OK;
}

int CORVIA_SetNetworkTimeout(int milliseconds) {
    // Zero and negative values are refused. The setting is not tied to a session handle.
    if (milliseconds <= 0)
        return CORVIA_ERR_INVALID_ARGUMENT;
    SetNetworkTimeoutMs(milliseconds);
    return CORVIA_OK;
}

int CORVIA_SetSearchAddresses(const char* list) {
    return CLanSearch::Instance().SetTargets(list) ? CORVIA_OK : CORVIA_ERR_INVALID_ARGUMENT;
}

int GetSendMode(void) {
    return g_sendMode;
}

int SetSendMode(int mode) {
    g_sendMode = mode;
    return CORVIA_OK;
}

// Registers a session and starts it, returning its handle at once. The device address is not a
// parameter; it is supplied through CORVIA_UpdateDvsAddr. The version, auxiliary port and model
// code are accepted but have no effect.
int CORVIA_CreateSession(int /*version*/, void* outBuffer16, const char* account, const char* password,
                         uint16_t messagePort, uint16_t streamPort, uint16_t /*auxPort*/,
                         CORVIA_SessionCallback callback, void* user, int /*modelCode*/) {
    if (!ValidText(account) || !ValidText(password) || !callback)
        return CORVIA_ERR_INVALID_ARGUMENT;
    // Optional output: if given, it receives 16 zero bytes and nothing else.
    if (outBuffer16)
        memset(outBuffer16, 0, 16);
    std::shared_ptr<CClientSession> session;
    {
        std::lock_guard g(Registry().lock);
        // Checked under the lock that also covers the insertion, so CORVIA_Uninitialize runs
        // either wholly before or wholly after this block.
        if (!Registry().initialized)
            return CORVIA_ERR_NOT_INITIALIZED;
        session = std::make_shared<CClientSession>(Registry().NewHandle(), account, password, messagePort,
                                                   streamPort, callback, user);
        Registry().sessions[session->Handle()] = session;
    }
    // Started after registration and outside the lock, so a session callback can already use the
    // handle.
    session->Start();
    return session->Handle();
}

int CORVIA_UpdateDvsAddr(int session, const void* address16) {
    if (!address16)
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    CORVIA_ADDRESS a;
    // Copied into a local structure because the caller's pointer may not be aligned for its
    // fields. Only family 2 is accepted.
    memcpy(&a, address16, sizeof a);
    if (a.family != 2)
        return CORVIA_ERR_INVALID_ARGUMENT;
    s->SetAddress(a.ipv4, a.port);
    return CORVIA_OK;
}

// Removes the session and all of its streams from the tables in one locked step, so their handles
// stop resolving together. The local shared pointers keep the objects alive until they have been
// stopped, streams first.
int CORVIA_DestroySession(int session) {
    std::shared_ptr<CClientSession> s;
    std::vector<std::shared_ptr<CClientStream>> streams;
    {
        std::lock_guard g(Registry().lock);
        auto it = Registry().sessions.find(session);
        if (it == Registry().sessions.end())
            return CORVIA_ERR_INVALID_HANDLE;
        s = it->second;
        Registry().sessions.erase(it);
        for (auto si = Registry().streams.begin(); si != Registry().streams.end();) {
            // Streams are matched by session object, not by handle number. erase returns the next
            // iterator, so the loop advances by itself only when nothing was removed.
            if (si->second->Session() == s) {
                streams.push_back(si->second);
                si = Registry().streams.erase(si);
            } else {
                ++si;
            }
        }
    }
    for (auto& st : streams)
        st->Stop();
    s->Stop();
    return CORVIA_OK;
}

int CORVIA_CreateRealTimeStream(int session, const void* request16, CORVIA_DataCallback callback,
                                void* user) {
    if (!request16)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CORVIA_STREAM_REQUEST r;
    // The local copy is only for checking the fields; the stream is given the caller's original
    // bytes. Valid channels run from 0 to CORVIA_MAX_CHANNELS - 1.
    memcpy(&r, request16, sizeof r);
    if ((r.kind != CORVIA_STREAM_VIDEO && r.kind != CORVIA_STREAM_AUDIO) || r.channel < 0 ||
        r.channel >= CORVIA_MAX_CHANNELS)
        return CORVIA_ERR_INVALID_ARGUMENT;
    return OpenStream(session, CClientStream::Kind::Live, Bytes<CORVIA_STREAM_REQUEST>(request16), false,
                      callback, user);
}

// The handle is gone from the table before Stop runs, so a second call with the same handle
// reports an invalid handle.
int CORVIA_StopStream(int handle) {
    auto s = Registry().TakeStream(handle, CClientStream::Kind::Live);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    s->Stop();
    return CORVIA_OK;
}

int CORVIA_OpenDuplexAudio(int session, CORVIA_DataCallback callback, void* user) {
    // Talk streams carry no request record, so an empty one is passed. They may be opened before
    // login, as OpenStream allows for this kind.
    return OpenStream(session, CClientStream::Kind::Duplex, {}, false, callback, user);
}

int CORVIA_SendAudioData(int handle, const void* data, int length) {
    auto s = Registry().Stream(handle);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    // The lookup does not look at the stream's kind; judging that, along with data and length, is
    // left to SendAudio.
    return s->SendAudio(data, length);
}

int CORVIA_CloseDuplexAudio(int handle) {
    auto s = Registry().TakeStream(handle, CClientStream::Kind::Duplex);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    s->Stop();
    return CORVIA_OK;
}

int CORVIA_StartPlayFile(int session, const void* request20, CORVIA_DataCallback callback, void* user,
                         int play) {
    if (!request20)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CORVIA_PLAYFILE_REQUEST r;
    memcpy(&r, request20, sizeof r);
    // Equal start and end times are accepted; only an end before the start is refused.
    if (r.channel < 0 || r.channel >= CORVIA_MAX_CHANNELS || r.end < r.start)
        return CORVIA_ERR_INVALID_ARGUMENT;
    return OpenStream(session, CClientStream::Kind::PlayFile, Bytes<CORVIA_PLAYFILE_REQUEST>(request20),
                      play != 0, callback, user);
}

int CORVIA_PlayFileControl(int handle, const void* control12, const void* param12) {
    if (!control12)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CORVIA_PLAY_CONTROL c;
    memcpy(&c, control12, sizeof c);
    // Stop is handled apart from the other commands because it also retires the handle. After it,
    // further commands for the same handle report an invalid handle.
    if (c.command == CORVIA_PLAY_STOP) {
        auto s = Registry().TakeStream(handle, CClientStream::Kind::PlayFile);
        if (!s)
            return CORVIA_ERR_INVALID_HANDLE;
        s->Stop();
        return CORVIA_OK;
    }
    // The range test relies on the command constants being consecutive from CORVIA_PLAY_TOGGLE to
    // CORVIA_PLAY_SEEK. Seek is the one command that must bring a parameter; for the others
    // param12 may reach PlayControl as null.
    if (c.command < CORVIA_PLAY_TOGGLE || c.command > CORVIA_PLAY_SEEK ||
        (c.command == CORVIA_PLAY_SEEK && !param12))
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Stream(handle);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    return s->PlayControl(static_cast<const uint8_t*>(control12), static_cast<const uint8_t*>(param12));
}

int CORVIA_PtzControl(int session, const void* record8) {
    if (!record8)
        return CORVIA_ERR_INVALID_ARGUMENT;
    // The record is sent byte for byte without a look at its contents, so
    // sizeof(CORVIA_PTZ_RECORD) bytes must be readable.
    return SimpleCall(session, MsgType::Ptz, record8, sizeof(CORVIA_PTZ_RECORD));
}

int CORVIA_ForceIFrame(int session, int channel) {
    uint8_t body[4];
    // The cast keeps the bit pattern, and the channel is not range-checked here, so -1 would go
    // out as 0xFFFFFFFF.
    StoreU32(body, static_cast<uint32_t>(channel));
    return SimpleCall(session, MsgType::ForceIFrame, body, 4);
}

// replyLength works both ways: on entry it gives the size of the reply buffer, on return the
// number of bytes written. With 64 on entry and a 40-byte answer, 40 bytes are copied and it
// becomes 40; an 80-byte answer changes neither and returns CORVIA_ERR_BUFFER_TOO_SMALL.
int CORVIA_GetStateInfo(int session, int command, const void* request, int requestLength, void* reply,
                        int* replyLength) {
    // The order of the tests matters: pointers are checked before they are read, and negative
    // lengths are rejected before the casts to unsigned, where they would turn into huge values.
    if (!reply || !replyLength || *replyLength <= 0 ||
        static_cast<uint32_t>(*replyLength) > kMaxRecordBytes || requestLength < 0 ||
        static_cast<uint32_t>(requestLength) > kMaxRequestBytes || (requestLength > 0 && !request))
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    uint32_t id = s->NextId();
    auto w = BeginMessage(MsgType::GetState, id);
    w.I32(command);
    w.Blob({static_cast<const uint8_t*>(request), static_cast<size_t>(requestLength)});
    // Callers preset fields of the reply record; the device reads them.
    w.Blob({static_cast<const uint8_t*>(reply), static_cast<size_t>(*replyLength)});
    CCallResult result;
    int rc = s->Call(w, id, result);
    // Only negative codes end the call here. A positive code from the device may come with a
    // record, which is still copied out below.
    if (rc < 0)
        return rc;
    if (result.data.size() > static_cast<size_t>(*replyLength))
        return CORVIA_ERR_BUFFER_TOO_SMALL;
    // A device may answer with a code and no record; the caller's buffer then stays as it was.
    if (!result.data.empty())
        memcpy(reply, result.data.data(), result.data.size());
    *replyLength = static_cast<int>(result.data.size());
    return rc;
}

int CORVIA_SetStateInfo(int session, int command, const void* data, int length) {
    // A null pointer is fine as long as the length is zero; the command then goes out with an
    // empty blob.
    if (length < 0 || static_cast<uint32_t>(length) > kMaxRecordBytes || (length > 0 && !data))
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    uint32_t id = s->NextId();
    auto w = BeginMessage(MsgType::SetState, id);
    w.I32(command);
    w.Blob({static_cast<const uint8_t*>(data), static_cast<size_t>(length)});
    CCallResult result;
    return s->Call(w, id, result);
}

int CORVIA_SetDeviceTime(int session, const void* record12) {
    if (!record12)
        return CORVIA_ERR_INVALID_ARGUMENT;
    return SimpleCall(session, MsgType::SetTime, record12, sizeof(CORVIA_TIME_RECORD));
}

int CORVIA_GetDeviceTime(int session, void* record12) {
    if (!record12)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CCallResult result;
    int rc = SimpleCall(session, MsgType::GetTime, nullptr, 0, &result);
    if (rc < 0)
        return rc;
    // The exact size is required before copying, so record12 is written either completely or not
    // at all.
    if (result.data.size() != sizeof(CORVIA_TIME_RECORD))
        return CORVIA_ERR_PROTOCOL;
    memcpy(record12, result.data.data(), sizeof(CORVIA_TIME_RECORD));
    return rc;
}

// Gathers the complete answer first and then passes it on batch by batch. The batches belong to a
// local result, so the callback must copy whatever it wants to keep.
int CORVIA_SearchRecordFile(int session, const void* request24, CORVIA_ResultCallback callback, void* user) {
    if (!request24 || !callback)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CCallResult result;
    int rc = SimpleCall(session, MsgType::SearchRecord, request24, sizeof(CORVIA_RECORD_SEARCH), &result);
    if (rc < 0)
        return rc;
    // The record size is checked only when there are batches; a search without matches makes no
    // callback and is not an error.
    if (!result.batches.empty() && result.recordSize != sizeof(CORVIA_RECORD_ENTRY))
        return CORVIA_ERR_PROTOCOL;
    // Delivered on the calling thread, before the call returns.
    for (const auto& batch : result.batches) {
        // Integer division leaves out an incomplete record at the end of a batch.
        int count = static_cast<int>(batch.size() / sizeof(CORVIA_RECORD_ENTRY));
        if (count > 0)
            callback(session, batch.data(), count, sizeof(CORVIA_RECORD_ENTRY), user);
    }
    return rc;
}

int CORVIA_GetUserList(int session, CORVIA_ResultCallback callback, void* user) {
    if (!callback)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CCallResult result;
    int rc = SimpleCall(session, MsgType::UserList, nullptr, 0, &result);
    if (rc < 0)
        return rc;
    if (!result.batches.empty() && result.recordSize != sizeof(CORVIA_USER_RECORD))
        return CORVIA_ERR_PROTOCOL;
    // Taken by non-const reference because the records are terminated in place and wiped
    // afterwards.
    for (auto& batch : result.batches) {
        int count = static_cast<int>(batch.size() / sizeof(CORVIA_USER_RECORD));
        // Texts end inside their fields, whatever the device sent.
        for (int i = 0; i < count; ++i) {
            uint8_t* r = batch.data() + i * sizeof(CORVIA_USER_RECORD);
            // The terminators go on the last byte of the 16-byte name and of the 8-byte password.
            r[offsetof(CORVIA_USER_RECORD, name) + 15] = 0;
            r[offsetof(CORVIA_USER_RECORD, password) + 7] = 0;
        }
        if (count > 0)
            callback(session, batch.data(), count, sizeof(CORVIA_USER_RECORD), user);
        // The list contains passwords, so each batch is cleared as soon as the callback returns.
        // Pointers into it are useless from then on.
        sodium_memzero(batch.data(), batch.size());
    }
    return rc;
}

// The message body is one operation byte followed by the 32-byte user record, 33 bytes in all. The
// operations are 0 for add, 1 for modify and 2 for delete, as passed by the three functions below.
static int ChangeUser(int session, int op, const void* record32) {
    if (!record32)
        return CORVIA_ERR_INVALID_ARGUMENT;
    uint8_t body[33];
    body[0] = static_cast<uint8_t>(op);
    memcpy(body + 1, record32, 32);
    int rc = SimpleCall(session, MsgType::UserChange, body, sizeof body);
    // sodium_memzero is used because a plain memset on a buffer about to go out of scope may be
    // optimised away. Only this copy is cleared, not the caller's record.
    sodium_memzero(body, sizeof body);
    return rc;
}

int CORVIA_AddUser(int session, const void* record32) {
    return ChangeUser(session, 0, record32);
}
int CORVIA_ModifyUser(int session, const void* record32) {
    return ChangeUser(session, 1, record32);
}
int CORVIA_DelUser(int session, const void* record32) {
    return ChangeUser(session, 2, record32);
}

int CORVIA_GetRecStatus(int session, void* buffer4) {
    if (!buffer4)
        return CORVIA_ERR_INVALID_ARGUMENT;
    CCallResult result;
    int rc = SimpleCall(session, MsgType::RecStatus, nullptr, 0, &result);
    // Any nonzero code ends the call, positive ones included, so buffer4 is filled only on full
    // success.
    if (rc != 0)
        return rc;
    if (result.data.size() != 4)
        return CORVIA_ERR_PROTOCOL;
    memcpy(buffer4, result.data.data(), 4);
    return rc;
}

int CORVIA_FormatDisk(int session, const int32_t* storageId) {
    if (!storageId)
        return CORVIA_ERR_INVALID_ARGUMENT;
    uint8_t body[4];
    StoreU32(body, static_cast<uint32_t>(*storageId));
    return SimpleCall(session, MsgType::FormatDisk, body, sizeof body);
}

// Unlike the other list calls, this one joins all batches into a single buffer and makes exactly
// one callback, even for an empty list, which arrives as the 12-byte header with count 0.
int CORVIA_GetList(int session, int kind, int /*reserved*/, CORVIA_ResultCallback callback, void* user) {
    if (!callback)
        return CORVIA_ERR_INVALID_ARGUMENT;
    uint8_t body[4];
    StoreU32(body, static_cast<uint32_t>(kind));
    CCallResult result;
    int rc = SimpleCall(session, MsgType::List, body, sizeof body, &result);
    if (rc < 0)
        return rc;
    if (!result.batches.empty() && result.recordSize != CORVIA_WIFI_RECORD_SIZE)
        return CORVIA_ERR_PROTOCOL;
    // One buffer: the count at +8, the records from +12.
    std::vector<uint8_t> list(12);
    for (const auto& batch : result.batches)
        list.insert(list.end(), batch.begin(), batch.end());
    // Counts whole records after the header: with two records the buffer holds 12 + 2 *
    // CORVIA_WIFI_RECORD_SIZE bytes and the count is 2. The first 8 header bytes stay zero.
    const uint32_t count = static_cast<uint32_t>((list.size() - 12) / CORVIA_WIFI_RECORD_SIZE);
    StoreU32(list.data() + 8, count);
    for (uint32_t i = 0; i < count; ++i)
        list[12 + i * CORVIA_WIFI_RECORD_SIZE + 31] = 0; // the name ends inside its field
    callback(session, list.data(), static_cast<int>(count), CORVIA_WIFI_RECORD_SIZE, user);
    return rc;
}

int CORVIA_SearchFlashLogInfoEx(int session, const void* query16, CORVIA_ResultCallback callback, void* user,
                                int countOnly) {
    // The callback may be null only when countOnly is set, because that mode returns before any
    // record is delivered.
    if (!query16 || (!countOnly && !callback))
        return CORVIA_ERR_INVALID_ARGUMENT;
    uint8_t body[17];
    // The body is the 16 query bytes followed by the count-only flag at offset 16.
    memcpy(body, query16, 16);
    body[16] = countOnly ? 1 : 0;
    CCallResult result;
    int rc = SimpleCall(session, MsgType::FlashLog, body, sizeof body, &result);
    if (rc < 0 || countOnly)
        return rc;
    if (!result.batches.empty() && result.recordSize != CORVIA_LOG_RECORD_SIZE)
        return CORVIA_ERR_PROTOCOL;
    // Each batch is delivered separately, after byte 47 of every whole record has been zeroed so
    // that the text can be read as a string.
    for (auto& batch : result.batches) {
        int count = static_cast<int>(batch.size() / CORVIA_LOG_RECORD_SIZE);
        for (int i = 0; i < count; ++i)
            batch[i * CORVIA_LOG_RECORD_SIZE + 47] = 0; // the description ends inside the record
        if (count > 0)
            callback(session, batch.data(), count, CORVIA_LOG_RECORD_SIZE, user);
    }
    return rc;
}

// Reads a whole file into memory for an upload. A null path, an unreadable file, an empty one and
// one over the limit all give CORVIA_ERR_INVALID_ARGUMENT. Data is appended, so callers pass in an
// empty vector.
static int ReadTransferFile(const char* path, std::vector<uint8_t>& data) {
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return CORVIA_ERR_INVALID_ARGUMENT;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Tested before appending, so the vector never grows past the limit; a file of exactly
        // CORVIA_MAX_TRANSFER_BYTES is accepted.
        if (data.size() + n > static_cast<size_t>(CORVIA_MAX_TRANSFER_BYTES)) {
            fclose(f);
            return CORVIA_ERR_INVALID_ARGUMENT;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before fclose.
    bool failed = ferror(f) != 0;
    fclose(f);
    return failed || data.empty() ? CORVIA_ERR_INVALID_ARGUMENT : CORVIA_OK;
}

int CORVIA_UpgradeDev(int session, int /*reserved*/, const char* path, int pathLength) {
    // pathLength must equal the text's true length. For "fw.bin", 6 passes; 5 fails because
    // strnlen may look one byte further and finds 6, and 7 fails because the terminator comes
    // early.
    if (!path || pathLength <= 0 || pathLength > 4096 || strnlen(path, pathLength + 1) != size_t(pathLength))
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    std::vector<uint8_t> file;
    int rc = ReadTransferFile(path, file);
    // The file is read on the calling thread and then moved into the session, so no second copy is
    // made. Upload kind 0 is the upgrade; the configuration upload below uses 1.
    return rc != 0 ? rc : s->StartUpload(0, std::move(file));
}

int CORVIA_CancelUpgradeDev(int session) {
    auto s = Registry().Session(session);
    return s ? s->CancelUpload() : CORVIA_ERR_INVALID_HANDLE;
}

int CORVIA_DownloadConfigFile(int session, const char* path, int fileType) {
    if (!path || fileType != CORVIA_CONFIG_FILE)
        return CORVIA_ERR_INVALID_ARGUMENT;
    auto s = Registry().Session(session);
    // The path is handed to the session as given; this function neither opens nor creates the
    // file.
    return s ? s->StartConfigDownload(path) : CORVIA_ERR_INVALID_HANDLE;
}

int CORVIA_UploadConfigFile(int session, int fileType, const char* path, const char* /*reserved*/) {
    if (fileType != CORVIA_CONFIG_FILE)
        return CORVIA_ERR_INVALID_ARGUMENT;
    // The handle is resolved before the file is read, so a bad session costs no disk access. A
    // null path is caught by ReadTransferFile.
    auto s = Registry().Session(session);
    if (!s)
        return CORVIA_ERR_INVALID_HANDLE;
    std::vector<uint8_t> file;
    int rc = ReadTransferFile(path, file);
    return rc != 0 ? rc : s->StartUpload(1, std::move(file));
}

// Blocks the caller until all probed addresses have answered or the time has run out, and needs no
// session. A result of 3 means indexes 0 to 2 can be passed to CORVIA_GetDeviceInfo until another
// search starts.
int CORVIA_SearchDevice(int timeoutMs) {
    return CLanSearch::Instance().Search(timeoutMs);
}

int CORVIA_GetDeviceInfo(int index, void* buffer) {
    return CLanSearch::Instance().GetInfo(index, buffer);
}

} // extern "C"
