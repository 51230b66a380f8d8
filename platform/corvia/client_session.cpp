/*
 * Keeps one login session to a device alive and runs requests and file transfers over it. The
 * session thread waits for an address, connects, logs in and reads messages until the connection
 * ends, then tries again. Other threads send over the shared channel; Call parks an entry in
 * m_pending that the session thread completes, and one transfer worker at a time uploads a file or
 * saves a configuration. m_mutex guards the connection state and the pending calls, while
 * m_callbackLock puts callbacks in sequence. Both threads hold the session through a shared
 * pointer, so the owner has to call Stop before letting go.
 */
#include "platform/corvia/client_session.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace corvia {

namespace {
std::atomic<int> g_timeoutMs{30000};
constexpr size_t kMaxCallBytes = 64u << 20; // bound of one search's results
constexpr int kMaxRetryMs = 2000;

// A configuration file holds the device's secrets: written owner-only beside the target and renamed
// into place when whole, so a failed download leaves neither a half file nor a clobbered old one.
bool WriteOwnerOnly(const std::string& path, const std::vector<uint8_t>& data) {
    // The temporary file sits in the target's directory because rename can replace a file in one
    // step only within one file system; mkstemp writes the chosen name into temp itself.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Flushed before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when writing
    // failed; a failure at any step removes the temporary file.
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
} // namespace

int NetworkTimeoutMs() {
    return g_timeoutMs;
}
void SetNetworkTimeoutMs(int ms) {
    g_timeoutMs = ms;
}

CClientSession::CClientSession(int handle, std::string account, std::string password, uint16_t messagePort,
                               uint16_t streamPort, CORVIA_SessionCallback callback, void* user)
    : m_handle(handle), m_account(std::move(account)), m_password(std::move(password)),
      m_streamPort(streamPort), m_callback(callback), m_user(user), m_messagePort(messagePort) {}

CClientSession::~CClientSession() {
    sodium_memzero(m_password.data(), m_password.size());
    // Only when the last owner let go on one of these threads.
    if (m_thread.joinable())
        m_thread.detach();
    if (m_transfer.joinable())
        m_transfer.detach();
}

// Waits for the worker to end, unless the worker itself is calling from an event callback: a
// thread cannot join itself, so it returns at once.
void CClientSession::JoinTransfer() {
    std::lock_guard lock(m_transferLock);
    if (m_transfer.joinable() && m_transfer.get_id() != std::this_thread::get_id())
        m_transfer.join();
}

bool CClientSession::TransferRunning() {
    return m_transferActive;
}

// The channel is copied under the lock and used outside it, so a slow send does not hold up
// IsLoggedIn or Stop, and the copy keeps the channel alive if Run drops it meanwhile.
int CClientSession::SendOnly(CWireWriter& message) {
    std::shared_ptr<CSecureChannel> channel;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loggedIn)
            return CORVIA_ERR_NOT_CONNECTED;
        channel = m_channel;
    }
    return channel->Send(message.Data()) < 0 ? CORVIA_ERR_NETWORK : CORVIA_OK;
}

int CClientSession::StartUpload(uint8_t kind, std::vector<uint8_t> file) {
    // Claims the single transfer slot in one atomic step. From here on a failing path has to clear
    // the flag, or no transfer could start again.
    if (m_transferActive.exchange(true))
        return CORVIA_ERR_RESOURCE; // one transfer at a time
    // The last worker clears the flag before its thread has ended. It is joined here because
    // assigning to a joinable std::thread would terminate the process.
    JoinTransfer();
    uint32_t id = NextId();
    auto start = BeginMessage(MsgType::TransferStart, id);
    start.U8(kind);
    start.U32(static_cast<uint32_t>(file.size()));
    CCallResult result;
    int rc = Call(start, id, result);
    if (rc != 0) {
        m_transferActive = false;
        return rc;
    }
    m_cancelTransfer = false;
    auto self = shared_from_this();
    std::lock_guard lock(m_transferLock);
    if (m_transfer.joinable())
        m_transfer.detach(); // started from the old worker's own callback; it is ending
    m_transfer = std::thread([self, kind, file = std::move(file)] {
        size_t sent = 0;
        while (sent < file.size()) {
            if (self->m_cancelTransfer) {
                auto cancel = BeginMessage(MsgType::TransferCancel, 0);
                cancel.U8(kind);
                self->SendOnly(cancel);
                break;
            }
            size_t n = std::min<size_t>(kTransferChunk, file.size() - sent);
            const bool last = sent + n == file.size();
            auto chunk = BeginMessage(MsgType::TransferChunk, 0);
            chunk.U8(kind);
            chunk.U8(last ? 1 : 0);
            chunk.Blob({file.data() + sent, n});
            // The device answers the last piece with its result event; holding the callback lock until
            // "sent" is raised keeps the two in that order, and the transfer is over before the result.
            std::unique_lock<std::recursive_mutex> order;
            if (last)
                order = std::unique_lock(self->m_callbackLock);
            if (self->SendOnly(chunk) != 0)
                break; // the connection is gone; the session reports that itself
            sent += n;
            if (kind == 0)
                self->RaiseEvent(CORVIA_EVENT_UPLOAD_PROGRESS,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(sent)));
            if (last) {
                // Cleared before the event so that the callback can already start another
                // transfer.
                self->m_transferActive = false;
                self->RaiseEvent(CORVIA_EVENT_FILE_SENT,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(sent)));
                return;
            }
        }
        self->m_transferActive = false;
    });
    return CORVIA_OK;
}

// Sets a flag that the upload loop reads between pieces; a configuration download does not look at
// it and is just waited for. Called from the upload's own callback, this returns before the loop
// has seen the flag.
int CClientSession::CancelUpload() {
    if (!m_transferActive)
        return CORVIA_ERR_INVALID_ARGUMENT;
    m_cancelTransfer = true;
    JoinTransfer();
    return CORVIA_OK;
}

// The reply brings the whole file into memory before this returns; the worker then writes it out,
// and the outcome of that arrives as an event.
int CClientSession::StartConfigDownload(std::string path) {
    if (m_transferActive.exchange(true))
        return CORVIA_ERR_RESOURCE;
    JoinTransfer();
    uint32_t id = NextId();
    auto request = BeginMessage(MsgType::ConfigDownload, id);
    CCallResult result;
    int rc = Call(request, id, result);
    if (rc != 0) {
        m_transferActive = false;
        return rc;
    }
    auto self = shared_from_this();
    std::lock_guard lock(m_transferLock);
    if (m_transfer.joinable())
        m_transfer.detach(); // started from the old worker's own callback; it is ending
    m_transfer = std::thread([self, path = std::move(path), data = std::move(result.data)]() mutable {
        const int outcome = WriteOwnerOnly(path, data) ? CORVIA_OK : CORVIA_ERR_RESOURCE;
        sodium_memzero(data.data(), data.size());
        self->m_transferActive = false;
        self->RaiseEvent(CORVIA_EVENT_CONFIG_DOWNLOAD,
                         reinterpret_cast<void*>(static_cast<intptr_t>(outcome)));
    });
    return CORVIA_OK;
}

// The session must already be owned by a shared_ptr, or shared_from_this throws. The thread's copy
// keeps the object alive until Run returns.
void CClientSession::Start() {
    auto self = shared_from_this();
    m_thread = std::thread([self] { self->Run(); });
}

// The order matters: the flag and Shutdown come first so that waits and reads end; then the
// transfer worker is joined while m_callbackLock is free, as it may need that lock for a last
// event; callbacks are shut off after that. When called from a callback on the session thread, the
// final join is skipped.
void CClientSession::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_channel)
            m_channel->Shutdown();
    }
    m_cv.notify_all();
    m_cancelTransfer = true;
    JoinTransfer();
    {
        // Waits for a running callback; none runs after this.
        std::lock_guard cb(m_callbackLock);
        m_dead = true;
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

// A port of 0 keeps the present one. Run reads the address at each attempt, so a change leaves an
// open connection alone and counts from the next.
void CClientSession::SetAddress(uint32_t ipv4, uint16_t port) {
    {
        std::lock_guard lock(m_mutex);
        m_ipv4 = ipv4;
        if (port != 0)
            m_messagePort = port;
        m_haveAddress = true;
    }
    m_cv.notify_all();
}

bool CClientSession::IsLoggedIn() {
    std::lock_guard lock(m_mutex);
    return m_loggedIn;
}

void CClientSession::StreamEndpoint(uint32_t* ipv4, uint16_t* port) {
    std::lock_guard lock(m_mutex);
    *ipv4 = m_ipv4;
    *port = m_streamPort;
}

bool CClientSession::WaitLoggedIn(const std::atomic<bool>& stop) {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return m_loggedIn || m_stopping || stop; });
    return m_loggedIn && !m_stopping && !stop;
}

// The callback runs with m_callbackLock held, so callbacks from the session and transfer threads
// do not overlap. Call this without m_mutex: a callback that leads back to IsLoggedIn needs that
// lock and could hang. Records passed by pointer live only until the callback returns.
void CClientSession::RaiseEvent(int event, void* data) {
    std::lock_guard cb(m_callbackLock);
    if (m_dead || !m_callback)
        return;
    m_callback(m_handle, m_user, event, data);
}

void CClientSession::RaiseLogin(int state, int privilege) {
    CORVIA_LOGIN_RECORD record{};
    record.state = state;
    record.privilege = privilege;
    RaiseEvent(CORVIA_EVENT_LOGIN, &record);
}

void CClientSession::WaitRetry(int ms) {
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopping; });
}

// Sends a request and blocks until HandleMessage completes the entry for id, the connection is
// lost, Stop is called or time runs out. Not for use on the session thread, which is the one that
// reads the reply.
int CClientSession::Call(CWireWriter& message, uint32_t id, CCallResult& result) {
    std::shared_ptr<CSecureChannel> channel;
    {
        std::lock_guard lock(m_mutex);
        if (!m_loggedIn)
            return CORVIA_ERR_NOT_CONNECTED;
        channel = m_channel;
        // Entered before sending, as the reply may arrive before Send returns.
        m_pending[id] = CPending{};
    }
    if (channel->Send(message.Data()) < 0) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(id);
        return CORVIA_ERR_NETWORK;
    }
    std::unique_lock lock(m_mutex);
    bool done = m_cv.wait_for(lock, std::chrono::milliseconds(NetworkTimeoutMs()),
                              [&] { return m_pending[id].done || m_stopping; });
    CPending pending = std::move(m_pending[id]);
    m_pending.erase(id);
    // A Stop during the wait ends here too, as a timeout; after a lost connection Run has marked
    // the entry done with the network error.
    if (!done || !pending.done)
        return CORVIA_ERR_TIMEOUT;
    result = std::move(pending.result);
    return result.result;
}

void CClientSession::Run() {
    RaiseEvent(CORVIA_EVENT_NEED_ADDRESS, nullptr);
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_haveAddress || m_stopping; });
    }
    int delay = 100;
    bool reported = false;
    for (;;) {
        uint32_t ip;
        uint16_t port;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            ip = m_ipv4;
            port = m_messagePort;
        }
        const int timeout = NetworkTimeoutMs();
        CSocket socket;
        int rc = CSocket::Connect(ip, port, timeout, socket);
        HandshakeStatus status = HandshakeStatus::Refused;
        std::shared_ptr<CSecureChannel> channel;
        CDecodedMessage welcome;
        std::vector<uint8_t> buffer;
        if (rc == 0) {
            channel = std::make_shared<CSecureChannel>(std::move(socket));
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                m_channel = channel; // so that Stop can interrupt the handshake
            }
            rc = channel->HandshakeClient(ConnKind::Control, m_account, m_password, timeout, &status);
            if (rc == 0) {
                int r = channel->Receive(buffer, timeout);
                if (r != 1 || !DecodeMessage(buffer, welcome) || welcome.type != MsgType::Welcome)
                    rc = r < 0 ? r : CORVIA_ERR_PROTOCOL;
            }
        }
        if (rc != 0) {
            {
                std::lock_guard lock(m_mutex);
                m_channel.reset();
                if (m_stopping)
                    return;
            }
            if (status == HandshakeStatus::BadCredentials) {
                // Retrying a rejected password would only lock the account on real devices.
                RaiseLogin(CORVIA_LOGIN_BAD_CREDENTIALS, 0);
                return;
            }
            if (!reported)
                RaiseLogin(rc == CORVIA_ERR_PROTOCOL ? CORVIA_LOGIN_REFUSED : CORVIA_LOGIN_UNREACHABLE, 0);
            reported = true;
            WaitRetry(delay);
            // The pauses grow from 100 to 200, 400, 800 and 1600 and then stay at 2000 ms.
            delay = std::min(delay * 2, kMaxRetryMs);
            continue;
        }
        {
            // m_channel has been set since before the handshake; this flag is what lets Call and
            // SendOnly use it.
            std::lock_guard lock(m_mutex);
            m_loggedIn = true;
        }
        m_cv.notify_all();
        RaiseLogin(CORVIA_LOGIN_OK, welcome.a);
        reported = false;
        delay = 100;
        ReadLoop(channel);
        bool stopping;
        {
            // The flag falls and the open calls fail under one lock, so no call can slip in
            // between and wait out its timeout on a dead connection.
            std::lock_guard lock(m_mutex);
            m_loggedIn = false;
            m_channel.reset();
            for (auto& [id, p] : m_pending) {
                if (!p.done) {
                    p.done = true;
                    p.result = CCallResult{};
                    p.result.result = CORVIA_ERR_NETWORK;
                }
            }
            stopping = m_stopping;
        }
        m_cv.notify_all();
        if (stopping)
            return;
        RaiseEvent(CORVIA_EVENT_DISCONNECTED, nullptr);
        WaitRetry(delay);
    }
}

void CClientSession::ReadLoop(const std::shared_ptr<CSecureChannel>& channel) {
    std::vector<uint8_t> buffer;
    CDecodedMessage m;
    for (;;) {
        if (channel->Receive(buffer, -1) != 1)
            return;
        // A malformed or unexpected message ends the connection; the session reconnects.
        if (!DecodeMessage(buffer, m) || !IsDeviceToClient(m.type) || !HandleMessage(m))
            return;
    }
}

bool CClientSession::HandleMessage(const CDecodedMessage& m) {
    switch (m.type) {
    case MsgType::Reply:
    case MsgType::Batch: {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(m.id);
        if (it == m_pending.end() || it->second.done)
            return true; // a late answer to a call that timed out
        CPending& p = it->second;
        // Batches just collect results; the Reply marks the call done and wakes the caller.
        if (m.type == MsgType::Reply) {
            p.result.result = m.a;
            p.result.data.assign(m.data.begin(), m.data.end());
            p.done = true;
            m_cv.notify_all();
            return true;
        }
        // A record size of 0 means no batch yet, and later ones must match the first. Sizes add
        // up: two batches of 40 MiB make 80 MiB, over the 64 MiB bound, and end the connection.
        p.bytes += m.data.size();
        if (p.bytes > kMaxCallBytes || (p.result.recordSize != 0 && p.result.recordSize != m.recordSize))
            return false;
        p.result.recordSize = m.recordSize;
        p.result.batches.emplace_back(m.data.begin(), m.data.end());
        return true;
    }
    case MsgType::Event:
        switch (m.a) {
        case CORVIA_EVENT_ALARM: {
            if (m.data.size() != sizeof(CORVIA_ALARM_RECORD))
                return false;
            CORVIA_ALARM_RECORD record;
            memcpy(&record, m.data.data(), sizeof record);
            // The text comes from the device and may fill the whole field, so a terminator is
            // forced.
            record.text[sizeof record.text - 1] = 0;
            RaiseEvent(m.a, &record);
            return true;
        }
        case CORVIA_EVENT_CHANNEL_STATE: {
            CWireReader r(m.data);
            int32_t count = r.I32();
            r.I32();
            // The length is checked before the loop reads: a count of 3 needs 12 more bytes and
            // becomes {3, 0, a, b, c}. A count of 0 still gives the callback one zeroed entry.
            if (!r.Ok() || count < 0 || count > CORVIA_MAX_CHANNELS || r.Remaining() != size_t(count) * 4)
                return false;
            std::vector<int32_t> record(2 + std::max(count, 1), 0);
            record[0] = count;
            for (int i = 0; i < count; ++i)
                record[2 + i] = r.I32();
            RaiseEvent(m.a, record.data());
            return true;
        }
        case CORVIA_EVENT_PROGRESS: {
            if (m.data.size() != 4)
                return false;
            float value;
            uint32_t bits = LoadU32(m.data.data());
            memcpy(&value, &bits, 4);
            RaiseEvent(m.a, &value);
            return true;
        }
        case CORVIA_EVENT_NEED_ADDRESS:
        case CORVIA_EVENT_LOGIN:
        case CORVIA_EVENT_DISCONNECTED:
        case CORVIA_EVENT_STREAM_END:
            return false; // the library raises these itself
        default:
            if (!m.data.empty())
                return false;
            // The remaining events carry just a number, passed in the pointer itself.
            RaiseEvent(m.a, reinterpret_cast<void*>(static_cast<intptr_t>(m.b)));
            return true;
        }
    default:
        return false;
    }
}

} // namespace corvia
