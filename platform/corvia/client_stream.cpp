/*
 * Runs one device stream over its own connection: it connects, logs in with the session's account,
 * sends the open request, then hands each non-empty frame to the data callback. Start may do the
 * opening on the caller's thread; after that Run opens, reads and reopens. m_mutex guards the
 * connection pointer and the reply slot, through which ReadLoop passes the device's answer to a
 * waiting PlayControl. Live and duplex streams reopen after a loss unless stopped or finally
 * refused, while a recorded file ends with its connection.
 */
#include "platform/corvia/client_stream.h"

namespace corvia {

namespace {
// Results after which a retry cannot help.
bool IsFinal(int rc) {
    return rc == CORVIA_ERR_NO_PERMISSION || rc == CORVIA_ERR_UNSUPPORTED ||
           rc == CORVIA_ERR_INVALID_ARGUMENT;
}
} // namespace

// The channel number is read from m_request, since request has already been moved from; this
// relies on m_request being declared before m_channel. It lies at byte 8 of a live request and
// byte 4 otherwise, and a request under 8 bytes gives channel 0.
CClientStream::CClientStream(int handle, std::shared_ptr<CClientSession> session, Kind kind,
                             std::vector<uint8_t> request, bool play, CORVIA_DataCallback callback,
                             void* user)
    : m_handle(handle), m_session(std::move(session)), m_kind(kind), m_request(std::move(request)),
      m_play(play), m_callback(callback), m_user(user),
      m_channel(m_request.size() >= 8
                    ? static_cast<int32_t>(LoadU32(m_request.data() + (kind == Kind::Live ? 8 : 4)))
                    : 0) {}

// Destroying a joinable std::thread would terminate the process.
CClientStream::~CClientStream() {
    if (m_thread.joinable())
        m_thread.detach(); // only when stopped from its own callback
}

int CClientStream::CallbackKind() const {
    switch (m_kind) {
    case Kind::Live:
        return CORVIA_DATA_LIVE;
    case Kind::Duplex:
        return CORVIA_DATA_DUPLEX;
    case Kind::PlayFile:
        break;
    }
    return m_play ? CORVIA_DATA_PLAYBACK : CORVIA_DATA_DOWNLOAD;
}

int CClientStream::Start(bool openNow) {
    if (openNow) {
        // On success m_connection stays set, so Run goes straight to reading instead of opening
        // again.
        int rc = Open();
        if (rc != 0)
            return rc;
    }
    // The thread holds its own reference, so the stream outlives its last outside owner until Run
    // returns.
    auto self = shared_from_this();
    m_thread = std::thread([self] { self->Run(); });
    return CORVIA_OK;
}

void CClientStream::Stop() {
    // The flag is set before the lock is taken: either Open sees it and gives up, or its channel
    // is already published and gets shut down here. This order also keeps the back-off wait in Run
    // from missing the wake-up.
    m_stopping = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_connection)
            m_connection->Shutdown();
    }
    m_cv.notify_all();
    m_session->WakeWaiters();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

int CClientStream::Open() {
    uint32_t ip;
    uint16_t port;
    m_session->StreamEndpoint(&ip, &port);
    const int timeout = NetworkTimeoutMs();
    CSocket socket;
    int rc = CSocket::Connect(ip, port, timeout, socket);
    if (rc != 0)
        return rc;
    auto channel = std::make_shared<CSecureChannel>(std::move(socket));
    {
        // The channel is published before the handshake so that Stop can shut it down during the
        // blocking steps below.
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return CORVIA_ERR_NETWORK;
        m_connection = channel;
    }
    // Clears the published channel, so that Run opens a new one instead of reading from a failed
    // one.
    auto fail = [&](int code) {
        std::lock_guard lock(m_mutex);
        m_connection.reset();
        return code;
    };
    HandshakeStatus status;
    rc = channel->HandshakeClient(ConnKind::Stream, m_session->Account(), m_session->Password(), timeout,
                                  &status);
    // Wrong credentials become -214, which IsFinal accepts, so Run does not keep retrying a bad
    // password.
    if (rc != 0)
        return fail(status == HandshakeStatus::BadCredentials ? CORVIA_ERR_NO_PERMISSION : rc);
    const uint32_t id = m_session->NextId();
    MsgType type = m_kind == Kind::Live     ? MsgType::OpenLive
                   : m_kind == Kind::Duplex ? MsgType::OpenDuplex
                                            : MsgType::OpenPlayFile;
    auto w = BeginMessage(type, id);
    w.Raw(m_request);
    if (m_kind == Kind::PlayFile)
        w.U8(m_play ? 1 : 0);
    if (channel->Send(w.Data()) < 0)
        return fail(CORVIA_ERR_NETWORK);
    std::vector<uint8_t> buffer;
    int r = channel->Receive(buffer, timeout);
    CDecodedMessage m;
    if (r != 1)
        return fail(r < 0 ? r : CORVIA_ERR_NETWORK);
    // Nothing else reads this channel yet, so the first message has to be the reply to this
    // request.
    if (!DecodeMessage(buffer, m) || m.type != MsgType::Reply || m.id != id)
        return fail(CORVIA_ERR_PROTOCOL);
    if (m.a < 0)
        return fail(m.a);
    return CORVIA_OK;
}

void CClientStream::Run() {
    int delay = 100;
    for (;;) {
        std::shared_ptr<CSecureChannel> channel;
        {
            std::lock_guard lock(m_mutex);
            channel = m_connection;
        }
        if (!channel) {
            if (!m_session->WaitLoggedIn(m_stopping))
                return;
            int rc = Open();
            if (rc != 0) {
                if (IsFinal(rc) || m_kind == Kind::PlayFile)
                    return;
                std::unique_lock lock(m_mutex);
                m_cv.wait_for(lock, std::chrono::milliseconds(delay), [&] { return m_stopping.load(); });
                // Failed attempts wait 100, 200, 400, 800, 1600, then 2000 ms each; a successful
                // open resets the delay to 100.
                delay = std::min(delay * 2, 2000);
                continue;
            }
            delay = 100;
            continue;
        }
        bool more = ReadLoop(channel);
        {
            // Dropping the channel and failing the reply slot under one lock leaves no gap: a
            // PlayControl that already has the channel wakes with -207, and a later one finds none
            // and returns -204.
            std::lock_guard lock(m_mutex);
            m_connection.reset();
            m_replyDone = true;
            m_replyResult = CORVIA_ERR_NETWORK;
        }
        m_cv.notify_all();
        // Live and talk streams survive a reconnect of their session; recorded files end with the link,
        // and whoever waits for their end hears that it will not come.
        if (more && !m_stopping && m_kind == Kind::PlayFile)
            m_session->RaiseEvent(CORVIA_EVENT_STREAM_LOST,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(m_handle)));
        if (!more || m_stopping || m_kind == Kind::PlayFile)
            return;
    }
}

bool CClientStream::ReadLoop(const std::shared_ptr<CSecureChannel>& channel) {
    std::span<uint8_t> message;
    CDecodedMessage m;
    const int kind = CallbackKind();
    for (;;) {
        // The message is decrypted in place in the channel's buffer and stays there until the next read.
        if (channel->Receive(&message, -1) != 1 || m_stopping)
            return true;
        if (!DecodeMessage(message, m))
            return true;
        switch (m.type) {
        case MsgType::Frame: {
            if (m.data.empty())
                continue;
            // The frame lies in the channel's own buffer, so the callback may rewrite it in place.
            uint8_t* frame = message.data() + (m.data.data() - message.data());
            // No lock is held here, so the callback may call Stop or SendAudio. It must not call
            // PlayControl, whose reply only this thread can read.
            m_callback(m_handle, kind, frame, static_cast<int>(m.data.size()), m_channel, 0, 0, m_user);
            break;
        }
        case MsgType::StreamEnd:
            m_session->RaiseEvent(CORVIA_EVENT_STREAM_END,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(m_handle)));
            return false;
        case MsgType::Reply: {
            std::lock_guard lock(m_mutex);
            // A late reply to an earlier, timed-out request has another id and is ignored.
            if (m.id == m_replyId && !m_replyDone) {
                m_replyDone = true;
                m_replyResult = m.a;
                m_cv.notify_all();
            }
            break;
        }
        default:
            return true; // not a stream message: drop the connection
        }
    }
}

int CClientStream::SendAudio(const void* data, int length) {
    if (m_kind != Kind::Duplex)
        return CORVIA_ERR_INVALID_HANDLE;
    if (!data || length <= 0 || static_cast<uint32_t>(length) > kMaxAudioBytes)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::shared_ptr<CSecureChannel> channel;
    {
        // Copying the pointer keeps the channel alive during the send without holding the lock.
        std::lock_guard lock(m_mutex);
        channel = m_connection;
    }
    if (!channel)
        return CORVIA_ERR_NOT_CONNECTED;
    auto w = BeginMessage(MsgType::Audio, 0);
    w.Blob({static_cast<const uint8_t*>(data), static_cast<size_t>(length)});
    return channel->Send(w.Data()) < 0 ? CORVIA_ERR_NETWORK : CORVIA_OK;
}

int CClientStream::PlayControl(const uint8_t* control12, const uint8_t* param12) {
    if (m_kind != Kind::PlayFile)
        return CORVIA_ERR_INVALID_HANDLE;
    std::shared_ptr<CSecureChannel> channel;
    const uint32_t id = m_session->NextId();
    {
        std::lock_guard lock(m_mutex);
        channel = m_connection;
        // The slot is armed before sending, since the reply may arrive before Send returns.
        m_replyId = id;
        m_replyDone = false;
    }
    if (!channel)
        return CORVIA_ERR_NOT_CONNECTED;
    auto w = BeginMessage(MsgType::PlayControl, id);
    w.Raw(control12, 12);
    // A flag byte tells whether a parameter follows; zeros fill its 12 bytes when there is none,
    // so the layout stays the same.
    w.U8(param12 ? 1 : 0);
    uint8_t zero[12] = {};
    w.Raw(param12 ? param12 : zero, 12);
    if (channel->Send(w.Data()) < 0)
        return CORVIA_ERR_NETWORK;
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(NetworkTimeoutMs()), [&] { return m_replyDone; }))
        return CORVIA_ERR_TIMEOUT;
    return m_replyResult;
}

} // namespace corvia
