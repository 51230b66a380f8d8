// Hostile and malformed traffic on either side closes that connection and nothing else.
#include "corvia_fixture.h"

#include "platform/corvia/messages.h"
#include "platform/corvia/secure_channel.h"
#include "tests/support/sanitized_build.h"

#include <netinet/in.h>
#include <poll.h>
#include <span>
#include <sys/socket.h>

using namespace corvia_test;
using namespace corvia;

namespace {

// A listening socket on 127.0.0.1 at a free port.
int ListenOnLoopback(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd, 4);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Connects a plain socket to a loopback port.
int RawConnect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    return fd;
}

// True when the peer closes the connection (reads end) within the test bound.
bool ClosedByPeer(int fd) {
    char buffer[256];
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
    }
    return false;
}

TEST_F(CorviaTest, DeviceClosesMalformedConnectionsAndKeepsServing) {
    auto d = StartDevice(DefaultConfig());
    ASSERT_NE(d, nullptr);
    const std::vector<std::vector<uint8_t>> hostile = {
        {0xFF, 0xFF, 0xFF, 0xFF},                             // a length far beyond any message
        {0x00, 0x00, 0x00, 0x00},                             // an empty message
        {0x05, 0x00, 0x00, 0x00, 'H', 'E', 'L', 'L', 'O'},    // not a greeting
        {0x06, 0x00, 0x00, 0x00, 'C', 'R', 'V', '1', 0, 200}, // account length beyond the message
    };
    for (const auto& bytes : hostile) {
        int fd = RawConnect(d->MessagePort());
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(ClosedByPeer(fd));
        close(fd);
    }
    // After a real handshake: an unknown message type, then a forged ciphertext.
    for (int round = 0; round < 2; ++round) {
        CSocket socket;
        ASSERT_EQ(CSocket::Connect(d->Ipv4(), d->MessagePort(), 3000, socket), 0);
        CSecureChannel channel(std::move(socket));
        HandshakeStatus status;
        ASSERT_EQ(channel.HandshakeClient(ConnKind::Control, "admin", "s3cret", 3000, &status), 0);
        std::vector<uint8_t> welcome;
        ASSERT_EQ(channel.Receive(welcome, 3000), 1);
        if (round == 0) {
            auto w = BeginMessage(static_cast<MsgType>(0x7777), 1);
            channel.Send(w.Data());
        } else {
            uint8_t forged[4 + 40] = {40};
            send(channel.Fd(), forged, sizeof forged, MSG_NOSIGNAL);
        }
        std::vector<uint8_t> reply;
        EXPECT_LE(channel.Receive(reply, 20000), 0);
    }
    // Still serving.
    Open(*d, "admin", "s3cret");
    CEventLog::Event login;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, &login));
    EXPECT_EQ(CEventLog::LoginState(login), CORVIA_LOGIN_OK);
}

// Resident and peak resident memory of this process, in KiB.
long StatusKiB(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    const size_t n = strlen(field);
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0 && line[n] == ':')
            value = strtol(line + n + 1, nullptr, 10);
    if (f)
        fclose(f);
    return value;
}

// Starts a new peak of resident memory at what is resident now.
void ResetPeakMemory() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    ASSERT_NE(f, nullptr);
    fputs("5", f);
    fclose(f);
}

// What a batch of hostile connections may add to the peak. AddressSanitizer keeps freed memory
// in quarantine and adds shadow memory, and ThreadSanitizer adds shadow memory and state for every
// thread, so a build with either gets more room; a buffer sized to the announced length would still
// take hundreds of MiB.
constexpr long kBatchMemoryKiB = kSanitizedBuild ? 16 << 10 : 4 << 10;

// A length prefix announcing the largest message and a little more, and a few bytes of it.
std::vector<uint8_t> HugeAnnouncement(size_t bodyBytes) {
    std::vector<uint8_t> bytes(4 + bodyBytes, 0x5A);
    StoreU32(bytes.data(), kMaxMessage + 16);
    return bytes;
}

TEST_F(CorviaTest, PeersAnnouncingHugeMessagesCostTheDeviceNoMemory) {
    auto d = StartDevice(DefaultConfig());
    ASSERT_NE(d, nullptr);
    struct Batch {
        const char* what;
        int connections;
        bool loggedIn;
        size_t bodyBytes;
    };
    const Batch batches[] = {
        // After the handshake the buffer may grow, but only with what arrives.
        {"logged in", 4, true, 64u << 10},
        {"before the handshake", 255, false, 4},
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.what);
        ResetPeakMemory();
        const long before = StatusKiB("VmRSS");
        std::vector<std::unique_ptr<CSecureChannel>> peers;
        for (int i = 0; i < batch.connections; ++i) {
            CSocket socket;
            ASSERT_EQ(CSocket::Connect(d->Ipv4(), d->MessagePort(), 20000, socket), 0);
            auto channel = std::make_unique<CSecureChannel>(std::move(socket));
            if (batch.loggedIn) {
                HandshakeStatus status;
                ASSERT_EQ(channel->HandshakeClient(ConnKind::Control, "admin", "s3cret", 3000, &status), 0);
                std::vector<uint8_t> welcome;
                ASSERT_EQ(channel->Receive(welcome, 3000), 1);
            }
            auto bytes = HugeAnnouncement(batch.bodyBytes);
            ASSERT_EQ(send(channel->Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bytes.size()));
            // The rest never comes.
            shutdown(channel->Fd(), SHUT_WR);
            peers.push_back(std::move(channel));
        }
        for (auto& peer : peers)
            ASSERT_TRUE(ClosedByPeer(peer->Fd()));
        const long grown = StatusKiB("VmHWM") - before;
        EXPECT_LT(grown, kBatchMemoryKiB) << grown << " KiB";
    }
}

TEST_F(CorviaTest, ALoginSucceedsWhileIdleConnectionsAreHeld) {
    auto d = StartDevice(DefaultConfig());
    ASSERT_NE(d, nullptr);
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(RawConnect(d->MessagePort()));
    // The first login attempt succeeds: it is neither refused nor kept waiting for the idle ones.
    Open(*d, "admin", "s3cret");
    CEventLog::Event login;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, &login));
    EXPECT_EQ(CEventLog::LoginState(login), CORVIA_LOGIN_OK);
    for (int fd : idle)
        close(fd);
}

// A device of our own that answers the handshake and then sends what the test gives it.
class CHostileDevice {
public:
    explicit CHostileDevice(std::vector<std::vector<uint8_t>> messages) : m_messages(std::move(messages)) {
        m_listen = ListenOnLoopback(&m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CHostileDevice() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted; }

private:
    void Run() {
        while (!m_stop) {
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            ++m_accepted;
            CSecureChannel channel{CSocket(fd)};
            std::string account;
            ConnKind kind;
            auto lookup = [](const std::string&, std::string* password) {
                *password = "s3cret";
                return true;
            };
            if (channel.HandshakeServer(3000, lookup, &account, &kind) != 0)
                continue;
            auto w = BeginMessage(MsgType::Welcome, 0);
            w.I32(0);
            w.I32(2);
            w.I32(1);
            channel.Send(w.Data());
            // One hostile message per connection, in turn.
            size_t i = static_cast<size_t>(m_accepted - 1);
            if (i < m_messages.size())
                channel.Send(m_messages[i]);
            std::vector<uint8_t> ignored;
            channel.Receive(ignored, 2000);
        }
    }
    std::vector<std::vector<uint8_t>> m_messages;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

TEST_F(CorviaTest, LibraryDropsAHostileDeviceAndReconnects) {
    CWireWriter states;
    states.I32(1000000); // far more channels than any device has
    states.I32(0);
    const std::vector<std::vector<uint8_t>> hostile = {
        EncodeEvent(CORVIA_EVENT_ALARM, 0, std::vector<uint8_t>(10, 'x')), // short alarm record
        EncodeEvent(CORVIA_EVENT_CHANNEL_STATE, 0, states.Data()),
        EncodeEvent(CORVIA_EVENT_LOGIN, 0),           // only the library raises logins
        EncodeReply(99, 0, std::vector<uint8_t>(10)), // an answer to nothing: ignored
        {0x01, 0x04},                                 // truncated header
    };
    CHostileDevice device(hostile);
    m_session = CORVIA_CreateSession(1, nullptr, "admin", "s3cret", device.Port(), device.Port(), 0,
                                     &CEventLog::Callback, &m_events, 0);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_NEED_ADDRESS));
    CORVIA_ADDRESS a{2, device.Port(), htonl(INADDR_LOOPBACK), {}};
    CORVIA_UpdateDvsAddr(m_session, &a);
    // Each hostile message costs one connection; the stray reply does not.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_DISCONNECTED, nullptr, 3));
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_ALARM), 0);
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_CHANNEL_STATE), 0);
    EXPECT_GE(m_events.Count(CORVIA_EVENT_LOGIN), 4);
    CORVIA_DestroySession(m_session);
    m_session = 0;
}

TEST_F(CorviaTest, ADeviceThatCannotProveThePasswordIsRefused) {
    // The impostor accepts any proof but does not know the password.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listener, 4);
    socklen_t len = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    std::thread impostor([&] {
        int fd = accept(listener, nullptr, nullptr);
        CSecureChannel channel{CSocket(fd)};
        std::string account;
        ConnKind kind;
        channel.HandshakeServer(
            3000,
            [](const std::string&, std::string* p) {
                *p = "guess";
                return true;
            },
            &account, &kind);
    });
    CSocket socket;
    ASSERT_EQ(CSocket::Connect(htonl(INADDR_LOOPBACK), ntohs(sa.sin_port), 3000, socket), 0);
    CSecureChannel channel(std::move(socket));
    HandshakeStatus status;
    EXPECT_NE(channel.HandshakeClient(ConnKind::Control, "admin", "s3cret", 3000, &status), 0);
    EXPECT_EQ(status, HandshakeStatus::BadCredentials);
    impostor.join();
    close(listener);
}

// Two ends of a secured connection over a socket pair.
struct CChannelPair {
    std::unique_ptr<CSecureChannel> client, device;
    CChannelPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = std::make_unique<CSecureChannel>(CSocket(fds[0]));
        device = std::make_unique<CSecureChannel>(CSocket(fds[1]));
        std::thread server([&] {
            std::string account;
            ConnKind kind;
            device->HandshakeServer(
                3000,
                [](const std::string&, std::string* p) {
                    *p = "s3cret";
                    return true;
                },
                &account, &kind);
        });
        HandshakeStatus status;
        EXPECT_EQ(client->HandshakeClient(ConnKind::Stream, "admin", "s3cret", 3000, &status), 0);
        server.join();
    }
};

TEST(CorviaChannel, MessagesOfEverySizeArriveWholeWhateverTheReadsHold) {
    CChannelPair pair;
    // Small ones that share a read, ones that straddle reads, and ones larger than a read.
    const std::vector<size_t> sizes = {1, 15, 17, 20000, 98317, 300000, 3, 1u << 20, 2, kMaxMessage};
    std::vector<std::vector<uint8_t>> sent;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::vector<uint8_t> m(sizes[i]);
        for (size_t j = 0; j < m.size(); ++j)
            m[j] = static_cast<uint8_t>(j * 7 + i);
        sent.push_back(std::move(m));
    }
    std::thread sender([&] {
        for (const auto& m : sent) {
            // Sealed from uneven parts, as the simulator sends a frame after its header.
            const size_t cut = std::min<size_t>(m.size(), 5);
            EXPECT_EQ(pair.device->SendParts({std::span(m).first(cut), std::span(m).subspan(cut)}), 1);
        }
    });
    for (const auto& expected : sent) {
        std::span<uint8_t> got;
        ASSERT_EQ(pair.client->Receive(&got, 20000), 1);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    }
    sender.join();
    EXPECT_FALSE(pair.client->HasBuffered());
}

TEST(CorviaChannel, AMessageBegunButNotFinishedTimesOut) {
    CChannelPair pair;
    const uint8_t start[4 + 10] = {100}; // announces 100 bytes, sends 10
    ASSERT_EQ(send(pair.device->Fd(), start, sizeof start, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof start));
    std::span<uint8_t> got;
    EXPECT_EQ(pair.client->Receive(&got, 300), CORVIA_ERR_TIMEOUT);
}

TEST(CorviaMessages, DecoderChecksEveryLengthAndCount) {
    CDecodedMessage m;
    auto reply = EncodeReply(7, -214, std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(DecodeMessage(reply, m));
    EXPECT_EQ(m.type, MsgType::Reply);
    EXPECT_EQ(m.id, 7u);
    EXPECT_EQ(m.a, -214);
    EXPECT_EQ(m.data.size(), 3u);
    // Every shorter prefix and every longer message fails.
    for (size_t n = 0; n < reply.size(); ++n)
        EXPECT_FALSE(DecodeMessage(std::span(reply).first(n), m)) << n;
    reply.push_back(0);
    EXPECT_FALSE(DecodeMessage(reply, m));

    auto batch = BeginMessage(MsgType::Batch, 1);
    batch.U32(24);
    batch.U32(0x10000000); // a count whose records cannot be there
    EXPECT_FALSE(DecodeMessage(batch.Data(), m));
    auto zero = BeginMessage(MsgType::Batch, 1);
    zero.U32(0);
    zero.U32(0);
    EXPECT_FALSE(DecodeMessage(zero.Data(), m));
    auto get = BeginMessage(MsgType::GetState, 1);
    get.I32(96);
    get.U32(kMaxRequestBytes + 1);
    EXPECT_FALSE(DecodeMessage(get.Data(), m));
}

} // namespace

namespace {

// Relays one connection to the device and keeps every byte that passes.
class CTapRelay {
public:
    explicit CTapRelay(uint16_t target) : m_target(target) {
        m_listen = ListenOnLoopback(&m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CTapRelay() {
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    std::string Bytes() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

private:
    void Run() {
        int client = accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        int device = RawConnect(m_target);
        auto pump = [this](int from, int to) {
            char buffer[4096];
            for (;;) {
                ssize_t n = recv(from, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                {
                    std::lock_guard lock(m_mutex);
                    m_bytes.append(buffer, static_cast<size_t>(n));
                }
                send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            shutdown(to, SHUT_RDWR);
            shutdown(from, SHUT_RDWR);
        };
        std::thread back(pump, device, client);
        pump(client, device);
        back.join();
        close(client);
        close(device);
    }
    uint16_t m_target;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::string m_bytes;
    std::thread m_thread;
};

TEST_F(CorviaTest, NeitherThePasswordNorTheRecordsCrossTheWireInTheClear) {
    auto config = DefaultConfig();
    config.firmware = "V9.9.9 Build 991231";
    auto d = StartDevice(config);
    ASSERT_NE(d, nullptr);
    CTapRelay relay(d->MessagePort());
    Open(*d, "admin", "s3cret", relay.Port());
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN));
    char version[36];
    int length = sizeof version;
    ASSERT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, nullptr, 0, version, &length), CORVIA_OK);
    ASSERT_STREQ(version, "V9.9.9 Build 991231");
    CORVIA_DestroySession(m_session);
    m_session = 0;
    std::string wire = relay.Bytes();
    EXPECT_GT(wire.size(), 100u);
    EXPECT_EQ(wire.find("s3cret"), std::string::npos);
    EXPECT_EQ(wire.find("991231"), std::string::npos);
}

} // namespace
