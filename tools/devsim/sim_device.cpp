/*
 * Runs one simulated device on a loopback address. An accept thread polls the two listeners, the
 * search socket and a wake descriptor, and gives each connection a thread that does the handshake
 * and then answers control requests in a loop or serves one stream, live or recorded. m_mutex
 * guards the connection list, the accounts, the injected results and the logs a test reads.
 * Reports to control clients also take m_channelStateMutex and the connection's eventMutex; where
 * they nest, the order is channel states, events, device. Stop wakes and joins the threads before
 * it closes the descriptors they use.
 */
#include "tools/devsim/sim_device.h"

#include "platform/corvia/corvia.h"
#include "platform/corvia/lan_search.h"
#include "tools/devsim/sim_files.h"
#include "tools/devsim/sim_media.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvia;

namespace devsim {

namespace {

// Windows time-zone biases (UTC minus local, minutes) by zone index.
constexpr int kZoneBias[40] = {0,    -60,  -120, -180, -240, -300, -360, -420, -480, -540,
                               -600, -660, -720, -780, -210, -270, -330, -345, -390, -570,
                               60,   120,  180,  210,  240,  270,  300,  360,  420,  480,
                               540,  600,  660,  720,  150,  570,  -450, -630, -690, -765};
// Also the longest wait for a stream connection's opening request and, in Pump, for the rest of a
// message that has begun to arrive.
constexpr int kHandshakeTimeoutMs = 5000;
// An audio message that would take the collected talk past 16 MiB is left out whole; the stream
// stays open, and a shorter one may still fit.
constexpr size_t kMaxTalkBytes = 16u << 20;
// Records in one Batch message, not bytes: 40 records go out as 16, 16 and 8.
constexpr int kBatchSize = 16;
// Logged-in connections, each with its thread.
constexpr size_t kMaxConnections = 256;
// Connections still in their handshake have a small pool of their own: when it is full the one
// waiting longest gives way, so idle or hostile connections never keep a real login out.
constexpr size_t kMaxHandshakes = 16;

// The inverse of the table: -480 gives index 8. A bias the table lacks, such as -525, gives -1,
// which is how a host in an unlisted zone shows up in ZoneIndex.
int ZoneOfBias(int bias) {
    for (int i = 0; i < 40; ++i)
        if (kZoneBias[i] == bias)
            return i;
    return -1;
}

// timezone counts the seconds west of UTC in standard time, so the sign agrees with the table:
// UTC+8 has -28800 and gives -480. Daylight saving is not included.
int HostBiasMinutes() {
    tzset();
    return static_cast<int>(timezone / 60);
}

int64_t SystemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Opens a bound IPv4 socket, for SOCK_STREAM one that listens as well. The address comes in
// network byte order, the port in host order. Port 0 lets the system choose, which is why
// getsockname reads the real port back for the caller. On failure the result is -1, nothing stays
// open and bound keeps its old value.
int Listen(uint32_t ipv4, uint16_t port, int type, uint16_t* bound) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    // Lets a fixed TCP port be bound again while connections of an earlier run are still in
    // TIME_WAIT. Datagram sockets go without it, since on Linux it would let two of them share one
    // address and port, and a second device there must fail to start instead.
    if (type == SOCK_STREAM)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = ipv4;
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 64) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *bound = ntohs(sa.sin_port);
    return fd;
}

// Play-control speed steps of the device.
float FasterStep(float s) {
    // Exact comparison works since speeds are set from constants that a float holds exactly. The
    // steps run 1, 2, 4, 8, 64 and then turn to slow motion, 0.25 and 0.5; from a backward speed
    // the next step is 2.
    if (s == 1.0f)
        return 2;
    if (s == 2.0f)
        return 4;
    if (s == 4.0f)
        return 8;
    if (s == 8.0f)
        return 64;
    if (s == 64.0f)
        return 0.25f;
    if (s == 0.25f)
        return 0.5f;
    if (s == -8.0f || s == -64.0f)
        return 2;
    return 0; // no step from 1/2
}

// A channel-state report: the count, a reserved word and one state per channel.
std::vector<uint8_t> EncodeChannelStates(const std::vector<int>& states) {
    CWireWriter w;
    w.I32(static_cast<int32_t>(states.size()));
    w.I32(0);
    for (int s : states)
        w.I32(s);
    return EncodeEvent(CORVIA_EVENT_CHANNEL_STATE, 0, w.Data());
}

} // namespace

// One accepted client, held both by m_connections and by the function its thread runs. The list,
// or Stop's copy of it, keeps the object until that thread is joined.
struct CSimDevice::CConnection {
    // Other threads shut it down to end this connection: when the handshake pool is full, when a
    // deadline has passed, and in DropConnections.
    std::shared_ptr<CSecureChannel> channel;
    std::thread thread;
    // Set once Serve has finished with the device mutex. From then on broadcasts and session
    // counts pass the connection over, and the accept loop may join its thread.
    std::atomic<bool> done{false};
    // Guarded by the device mutex: the handshake's deadline (0 once it is over or given up), and
    // whether it let the peer in.
    int64_t handshakeDeadlineMs = 0;
    bool loggedIn = false;
    // Marks a receiver of broadcast events. Written under the device mutex and not taken back when
    // the session ends; done takes over from there.
    bool control = false;
    // Held while the welcome goes out and while a broadcast event does: no event reaches a client
    // before it has heard of its login (it would take the event for a refused login).
    std::mutex eventMutex;
    // Name, group and rights are copied at login, so a later change of the account does not reach
    // a session already open.
    std::string account;
    int group = 2;
    uint32_t rights = 0;
    DevSimPlayback* playback = nullptr; // guarded by the device mutex
};

// Where a playback or download stands. Its times are milliseconds on the device's wall clock, like
// the catalogue and unlike the times in requests, which are shifted by the zone bias first. The
// info part is published to Playbacks, so once registered it is changed under the device mutex.
struct CSimDevice::CPlayState {
    DevSimPlayback info;
    int64_t startMs = 0, endMs = 0, recordStartMs = 0;
    // One frame is owed to a step command. Modes 1 and 2 send nothing while this is false, which
    // is what holds the picture between steps.
    bool stepPending = false;
    // Set when the position leaves the range from startMs to endMs. The connection stays open, and
    // a seek clears it.
    bool ended = false;
    // Points into the device's configuration and owns nothing; the device must outlive the
    // stream's thread, which Stop ensures by joining it.
    const std::vector<DevSimRecording>* recordings = nullptr;
    // Each recording's frames lie frameMs apart from its start, its key frames keyMs apart (every
    // key interval's frames). Fast and backward play step by fastStepMs, the whole number of key
    // intervals nearest a second, and at least one.
    int64_t frameMs = 40, keyMs = 1000, fastStepMs = 1000;

    // Needs an fps from 1 to 1000 and a key interval above 0, or the divisions here and later meet
    // a zero. Integer steps are meant: 30 fps gives 33 ms. With 25 fps and a key frame every 10
    // frames, frameMs is 40 and keyMs 400; 1000 / 400 is 2.5, rounded to 3, so fastStepMs is 1200.
    void SetGrid(const std::vector<DevSimRecording>& all, int channel, int fps, int keyInterval) {
        recordings = &all;
        info.channel = channel;
        frameMs = 1000 / fps;
        keyMs = frameMs * keyInterval;
        fastStepMs = keyMs * std::max<int64_t>(1, std::llround(1000.0 / double(keyMs)));
    }
    // The channel's recording that holds t, the latest begun where two do; null in a gap.
    const DevSimRecording* RecordingAt(int64_t t) const {
        // Both ends count as inside, so at a second where one recording ends and the next begins
        // both match; taking the later start makes the new recording's grid apply from its first
        // instant.
        const DevSimRecording* found = nullptr;
        for (const auto& r : *recordings)
            if (r.channel == info.channel && int64_t{r.start} * 1000 <= t && t <= int64_t{r.end} * 1000 &&
                (!found || r.start > found->start))
                found = &r;
        return found;
    }
    // Where the frame grid of the time's recording begins.
    int64_t GridStart(int64_t t) const {
        const DevSimRecording* r = RecordingAt(t);
        // Outside the recordings, as in a download's overrun, frames keep counting from the start
        // of the first recording found.
        return r ? int64_t{r->start} * 1000 : recordStartMs;
    }
    // The last time at or before t on a grid of this spacing from the start of the recording that
    // holds t (a time outside the recordings stays): its frame, or with keyMs its key frame.
    int64_t OnGridAtOrBefore(int64_t t, int64_t spacing) const {
        if (!RecordingAt(t))
            return t;
        const int64_t base = GridStart(t);
        // The integer division drops the remainder: with a start at 10000 and a spacing of 400,
        // 10990 becomes 10800. It cannot round up, because t is not before base here.
        return base + (t - base) / spacing * spacing;
    }
    // The key frame at or before t, and the one at or after it.
    int64_t KeyAtOrBefore(int64_t t) const { return OnGridAtOrBefore(t, keyMs); }
    int64_t KeyAtOrAfter(int64_t t) const {
        const int64_t before = KeyAtOrBefore(t);
        // With key frames each 1000 ms from 0, 2300 becomes 3000 and 3000 stays. The result may
        // lie past the recording's end, so the play loop runs it through SkipGap and the range
        // check.
        return before < t ? before + keyMs : before;
    }
    // The frame after the one at t: the next on the grid, or the first of a recording begun
    // meanwhile, so that each recording's frames come from its own start.
    int64_t NextFrame(int64_t t) const {
        const int64_t next = t + frameMs;
        const DevSimRecording* now = RecordingAt(t);
        const DevSimRecording* then = RecordingAt(next);
        // With 33 ms frames, one recording from 0 to 10 s and another from 10 s on, the frame
        // after 9999 is 10000, not 10032. A recording that began before t is no reason to jump, as
        // that would go back in time.
        if (then && then != now && int64_t{then->start} * 1000 > t)
            return int64_t{then->start} * 1000;
        return next;
    }
    // Frames exist only inside the channel's recordings: a time in a gap between two of them moves on
    // to the next one's start (backward: to the previous one's end). Before the first and after the
    // last recording the time stays, for the range checks and the download's overrun.
    int64_t SkipGap(int64_t t, bool forward) const {
        // -1 stands for nothing found and is below each candidate, as starts and ends are
        // unsigned. With recordings from 0 to 10 s and from 20 to 30 s, 15000 becomes 20000
        // forward and 10000 backward, while 35000 has nothing ahead and stays.
        int64_t to = -1;
        for (const auto& r : *recordings) {
            if (r.channel != info.channel)
                continue;
            const int64_t s = int64_t{r.start} * 1000, e = int64_t{r.end} * 1000;
            if (s <= t && t <= e)
                return t;
            if (forward && s > t && (to < 0 || s < to))
                to = s;
            if (!forward && e < t && e > to)
                to = e;
        }
        return to < 0 ? t : to;
    }
};

// The parameter has been moved from, so everything after the initialisers reads m_config. No
// method here changes m_config later, which lets the device's threads read it without a lock; what
// does change gets its own member, such as m_accounts.
CSimDevice::CSimDevice(DevSimDeviceConfig config) : m_config(std::move(config)), m_store(m_config) {
    int bias = HostBiasMinutes();
    // An index outside the table, the default -2 among them, leaves the host's bias in place.
    if (m_config.zoneIndex >= 0 && m_config.zoneIndex < 40)
        bias = kZoneBias[m_config.zoneIndex];
    m_biasMinutes = bias;
    // Atomics can be neither copied nor moved, so each vector is built at its final size and must
    // not grow. At least one slot exists even without channels, because a duplex stream uses that
    // of channel 0.
    m_keyRequests = std::vector<std::atomic<int>>(static_cast<size_t>(std::max(1, m_config.channels)));
    m_liveSize = std::vector<std::atomic<uint32_t>>(static_cast<size_t>(std::max(1, m_config.channels)));
    m_liveFrames = std::vector<std::atomic<int>>(static_cast<size_t>(std::max(1, m_config.channels)));
    m_accounts = m_config.accounts;
    m_channelStates.assign(static_cast<size_t>(std::max(0, m_config.channels)), 1);
    // The flash log: entries up to now, evenly spaced, in the device's text code page.
    const uint32_t now = static_cast<uint32_t>(LocalNowMs() / 1000);
    const auto entries = static_cast<uint32_t>(m_config.flashLogEntries);
    const auto spacing = static_cast<uint32_t>(m_config.flashLogSpacingS);
    const char* text = m_config.textCodePage == 936 ? "\xCF\xB5\xCD\xB3\xBC\xEC\xB2\xE9 " : "System check ";
    // Entry i lies entries - i spacings back: 144 entries 600 s apart begin 86400 s ago and end
    // 600 s ago.
    for (uint32_t i = 0; i < entries; ++i)
        m_log.emplace_back(now - (entries - i) * spacing, text + std::to_string(i + 1));
}

CSimDevice::~CSimDevice() {
    Stop();
}

// Opens the sockets, prepares the media and checks the scheduled events before it starts a thread,
// so that each failure can be undone by Stop with no thread yet running. The error pointer must
// not be null: a failure writes the reason through it.
bool CSimDevice::Start(std::string* error) {
    in_addr addr{};
    if (inet_pton(AF_INET, m_config.address.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) {
        *error = "address must be a loopback address (127.0.0.0/8): " + m_config.address;
        return false;
    }
    m_ipv4 = addr.s_addr;
    m_listenMessage = Listen(m_ipv4, m_config.messagePort, SOCK_STREAM, &m_messagePort);
    m_listenStream = Listen(m_ipv4, m_config.streamPort, SOCK_STREAM, &m_streamPort);
    if (m_config.searchPort != 0)
        m_udp = Listen(m_ipv4, m_config.searchPort, SOCK_DGRAM, &m_searchPort);
    // Ends the accept loop's poll early. Stop writes to it, and so does each connection's thread
    // as it finishes.
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_listenMessage < 0 || m_listenStream < 0 || (m_config.searchPort != 0 && m_udp < 0) || m_wake < 0) {
        *error = "cannot bind " + m_config.address + ": " + strerror(errno);
        Stop();
        return false;
    }
    // Encode before the first client asks, so that start-up cost is paid once.
    CSimMedia::Video(m_config.width, m_config.height, m_config.fps, m_config.bitrateKbps,
                     m_config.keyInterval);
    CSimMedia::Video(m_config.subWidth, m_config.subHeight, m_config.fps, m_config.bitrateKbps,
                     m_config.keyInterval);
    CSimMedia::Audio();
    for (const DevSimScheduledEvent& e : m_config.scheduledEvents) {
        const bool input = e.kind == DevSimScheduledEvent::kAlarmInput;
        // Indexes count from 0, so with one alarm input 0 passes and 1 is refused. Motion and
        // video loss name a channel and are held against the channel count.
        if (e.index >= (input ? m_config.alarmInputs : m_config.channels)) {
            *error = std::string(input ? "alarm input " : "channel ") + std::to_string(e.index) +
                     " of a scheduled event is beyond the device's " +
                     std::to_string(input ? m_config.alarmInputs : m_config.channels) +
                     (input ? " alarm inputs (they count from 0)" : " channels (they count from 0)");
            Stop();
            return false;
        }
    }
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    if (!m_config.scheduledEvents.empty())
        m_scheduleThread = std::thread([this] { RunEventSchedule(); });
    return true;
}

// The order matters. The schedule goes first, as it raises events; then the accept thread, so that
// no connection is added; then the channels are shut down, which lets the connections' threads end
// and be joined. The descriptors close last, because those threads still write to m_wake on their
// way out. A second call finds nothing to join or close. Never call it from one of the device's
// own threads, which would have to join itself.
void CSimDevice::Stop() {
    {
        // Under the schedule's lock, so that the schedule cannot miss the wake-up.
        std::lock_guard lock(m_scheduleMutex);
        m_stopping = true;
    }
    m_scheduleWake.notify_all();
    if (m_scheduleThread.joinable())
        m_scheduleThread.join();
    if (m_wake >= 0) {
        // An eventfd takes an eight-byte number, hence the uint64_t.
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    DropConnections();
    // The list is taken out under the lock and the threads are joined without it: Serve needs
    // m_mutex to finish, and a join that held it would wait for ever.
    std::vector<std::shared_ptr<CConnection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (auto& c : connections)
        if (c->thread.joinable())
            c->thread.join();
    for (int* fd : {&m_listenMessage, &m_listenStream, &m_udp, &m_wake}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Until Stop takes the list, connections are added here and removed in ReapConnections, both on
// this thread. Each round also looks after finished connections and handshake deadlines, since
// ReapConnections supplies the timeout for poll.
void CSimDevice::AcceptLoop() {
    while (!m_stopping) {
        pollfd fds[4] = {{m_listenMessage, POLLIN, 0},
                         {m_listenStream, POLLIN, 0},
                         {m_wake, POLLIN, 0},
                         {m_udp, POLLIN, 0}};
        // The search socket stands last in the array, so a device without one simply polls three
        // entries.
        int n = ::poll(fds, m_udp >= 0 ? 4 : 3, ReapConnections());
        if (n <= 0 || m_stopping)
            continue;
        // Reading sets the counter back to zero. Left unread, the descriptor would stay readable
        // and poll would return at once each time.
        if (fds[2].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] auto r = ::read(m_wake, &count, sizeof count);
        }
        if (m_udp >= 0 && (fds[3].revents & POLLIN))
            AnswerSearch();
        // One connection per listener and round; others that wait keep the listener readable, so
        // the next poll returns at once for them.
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (IsRestarting()) { // nobody answers while the device restarts
                ::close(fd);
                continue;
            }
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // A blocked send gives up after ten seconds. Broadcast serves its clients one after
            // another, and without this limit one that stopped reading could hold up the rest for
            // good.
            timeval tv{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            auto c = std::make_shared<CConnection>();
            c->channel = std::make_shared<CSecureChannel>(CSocket(fd));
            std::lock_guard lock(m_mutex);
            std::shared_ptr<CConnection> oldest;
            size_t handshaking = 0;
            for (auto& other : m_connections) {
                if (other->handshakeDeadlineMs == 0)
                    continue;
                ++handshaking;
                if (!oldest || other->handshakeDeadlineMs < oldest->handshakeDeadlineMs)
                    oldest = other;
            }
            // The deadlines all use the same timeout, so the earliest belongs to the one waiting
            // longest. When 16 are under way and another arrives, that one is set to 0, which
            // takes it out of the count at once, though its thread may need a moment to end.
            if (handshaking >= kMaxHandshakes) {
                oldest->handshakeDeadlineMs = 0;
                oldest->channel->Shutdown();
            }
            // Must be set before the thread starts: Serve reads a deadline of 0 as a handshake
            // given up and would turn the login away. The lock is held until the connection is in
            // the list, so Serve's own count finds it there.
            c->handshakeDeadlineMs = CSocket::NowMs() + kHandshakeTimeoutMs;
            c->thread = std::thread([this, c] { Serve(c); });
            m_connections.push_back(c);
        }
    }
}

// Joins finished connections, ends handshakes that have run out of time and returns how long poll
// may sleep: 1000 ms, or less when a deadline comes sooner, so 300 when the nearest is 300 ms
// away. It is at least 1, as deadlines already reached are dealt with here.
int CSimDevice::ReapConnections() {
    std::lock_guard lock(m_mutex);
    const int64_t now = CSocket::NowMs();
    int64_t next = now + 1000;
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        auto& c = **it;
        if (c.done) {
            // Join before erase: destroying a std::thread that is still joinable ends the program.
            c.thread.join();
            it = m_connections.erase(it);
            continue;
        }
        // A handshake has this long in all, however slowly its bytes trickle in.
        if (c.handshakeDeadlineMs != 0 && c.handshakeDeadlineMs <= now) {
            c.handshakeDeadlineMs = 0;
            c.channel->Shutdown();
        } else if (c.handshakeDeadlineMs != 0) {
            next = std::min(next, c.handshakeDeadlineMs);
        }
        ++it;
    }
    return static_cast<int>(next - now);
}

void CSimDevice::AnswerSearch() {
    uint8_t probe[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(m_udp, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n != static_cast<ssize_t>(kProbeSize) || memcmp(probe, kProbeMagic, 4) != 0 ||
        (ntohl(from.sin_addr.s_addr) >> 24) != 127)
        return;
    CORVIA_DEVICE_INFO info{};
    info.type = static_cast<uint16_t>(m_config.type);
    info.ipv4 = m_ipv4;
    info.messagePort = m_messagePort;
    info.streamPort = m_streamPort;
    // snprintf cuts a text that is too long for its field and still ends it with a zero.
    snprintf(info.name, sizeof info.name, "%s", m_config.name.c_str());
    snprintf(info.model, sizeof info.model, "%s", m_config.model.c_str());
    snprintf(info.description, sizeof info.description, "%s", m_config.firmware.c_str());
    info.channels = m_config.channels;
    info.alarmInputs = m_config.alarmInputs;
    info.alarmOutputs = m_config.alarmOutputs;
    info.capabilityA = m_config.capabilityA;
    info.capabilityB = m_config.capabilityB;
    uint8_t answer[kAnswerSize];
    memcpy(answer, kAnswerMagic, 4);
    // The eight bytes after the magic go back as they came, which ties the answer to its probe.
    // The device record follows at byte 12.
    memcpy(answer + 4, probe + 4, 8);
    memcpy(answer + 12, &info, sizeof info);
    ::sendto(m_udp, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), len);
}

// One connection from handshake to end, on its own thread. Admission is decided under the device
// mutex, after which ServeControl or ServeStream runs until the session is over. The steps after
// that are common to all outcomes, a refused login included.
void CSimDevice::Serve(const std::shared_ptr<CConnection>& c) {
    std::string account;
    ConnKind kind;
    // The handshake calls this to find a password by account name. It locks for the lookup alone,
    // so a slow handshake does not hold the device mutex.
    auto lookup = [this](const std::string& name, std::string* password) {
        std::lock_guard lock(m_mutex);
        for (const auto& a : m_accounts) {
            if (a.name == name) {
                *password = a.password;
                return true;
            }
        }
        return false;
    };
    bool admitted = false;
    if (c->channel->HandshakeServer(kHandshakeTimeoutMs, lookup, &account, &kind) == 0 && !m_stopping) {
        std::lock_guard lock(m_mutex);
        // A connection dropped from the handshake pool meanwhile stays dropped.
        size_t loggedIn = 0;
        for (const auto& other : m_connections)
            loggedIn += other->loggedIn && !other->done;
        // The connection is in the list but not yet marked as logged in, so the 256th login counts
        // 255 others and is let in, and the next one is refused.
        admitted = c->handshakeDeadlineMs != 0 && loggedIn < kMaxConnections;
        c->handshakeDeadlineMs = 0;
        c->loggedIn = admitted;
        // Should the account have been deleted since the handshake looked it up, nothing matches
        // and the session keeps the defaults: group 2 and no rights.
        for (const auto& a : m_accounts) {
            if (a.name == account) {
                c->account = a.name;
                c->group = a.group;
                c->rights = a.rights;
            }
        }
    }
    if (admitted) {
        if (kind == ConnKind::Control)
            ServeControl(*c);
        else
            ServeStream(*c);
    }
    {
        std::lock_guard lock(m_mutex);
        // A failed handshake gets here with its deadline still set. Cleared, it no longer takes a
        // place in the handshake pool.
        c->handshakeDeadlineMs = 0;
    }
    c->channel->Shutdown();
    // From here on the accept loop may join this thread, and it does so with m_mutex held, so
    // nothing below may take that mutex.
    c->done = true;
    // The accept loop joins this thread and lets the connection go now, not at the next accept.
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
}

// Looks for a result set for exactly this command, then for one set for the whole message type
// under command -1. Finding it does not use it up: it answers each matching request until
// ClearInjections. Without a match the result is left untouched.
bool CSimDevice::Injected(MsgType type, int command, int* result) {
    std::lock_guard lock(m_mutex);
    auto it = m_injections.find({static_cast<int>(type), command});
    if (it == m_injections.end())
        it = m_injections.find({static_cast<int>(type), -1});
    if (it == m_injections.end())
        return false;
    *result = it->second;
    return true;
}

int CSimDevice::Reply(CConnection& c, uint32_t id, int result, std::span<const uint8_t> data) {
    return c.channel->Send(EncodeReply(id, result, data));
}

// Greets the client, then handles one request at a time. In the switch, break leads to the common
// reply at the bottom, continue means that the request has had its answer, and return ends the
// session. A long request such as a format keeps the client's later ones waiting.
void CSimDevice::ServeControl(CConnection& c) {
    auto welcome = BeginMessage(MsgType::Welcome, 0);
    welcome.I32(c.group);
    welcome.I32(m_config.type);
    welcome.I32(m_config.channels);
    {
        // The login and the channels' states as they are now reach the client before any later report.
        std::lock_guard report(m_channelStateMutex);
        std::lock_guard events(c.eventMutex);
        {
            // Registered before the client hears of its login, so that no event after it is missed.
            std::lock_guard lock(m_mutex);
            c.control = true;
        }
        if (c.channel->Send(welcome.Data()) < 0 || !ReportChannelStates(&c))
            return;
    }
    std::vector<uint8_t> buffer;
    CDecodedMessage m;
    // The file a client is sending: its kind, its announced size and what has arrived.
    int uploadKind = -1;
    uint32_t uploadTotal = 0;
    std::vector<uint8_t> upload;
    while (!m_stopping) {
        if (c.channel->Receive(buffer, -1) != 1)
            return;
        if (!DecodeMessage(buffer, m) || IsDeviceToClient(m.type))
            return; // hostile or broken peer: drop it
        if (m.type == MsgType::TransferChunk) {
            // More than announced, or a kind not started, is a broken peer.
            if (m.flag != uploadKind || upload.size() + m.data.size() > uploadTotal)
                return;
            upload.insert(upload.end(), m.data.begin(), m.data.end());
            // b marks the last chunk. Kind 0 is a firmware image, other kinds are read as a
            // configuration file.
            if (m.b) {
                if (upload.size() != uploadTotal)
                    return;
                // The device checks what it got: a whole image or configuration file of its format.
                std::string version;
                SimRecords records;
                const bool valid =
                    uploadKind == 0 ? ReadFirmwareImage(upload, &version) : ReadConfigFile(upload, &records);
                {
                    // Kept whether it was valid or not, so that Firmware and ConfigFile return
                    // what arrived. The check above had to come first, as the move empties the
                    // upload.
                    std::lock_guard lock(m_mutex);
                    (uploadKind == 0 ? m_firmware : m_configFile) = std::move(upload);
                }
                upload.clear();
                const int event = uploadKind == 0 ? CORVIA_EVENT_UPGRADE_RESULT : CORVIA_EVENT_CONFIG_UPDATE;
                // 0 for a good file and 1 for a bad one, unless a test has set the event's result.
                // The steps below follow this value, so an injected failure also prevents the
                // restore or the restart.
                const int result = EventResult(event, valid ? 0 : 1);
                if (uploadKind == 0)
                    Pause(m_config.upgradeResultDelayMs);
                else if (result == 0)
                    m_store.Restore(std::move(records));
                // Restored records are in the store before this event goes out, so a client that
                // reads them on hearing it gets the new ones.
                c.channel->Send(EncodeEvent(event, result));
                if (uploadKind == 0 && result == 0) {
                    m_store.SetSoftwareVersion(version);
                    Restart();
                }
                uploadKind = -1;
            } else if (m_config.uploadRateKBps > 0) {
                // Slows the sender by not reading on: 32768 bytes at 64 KB/s make 1000 * 32768 /
                // 65536 = 500 ms. The last chunk is not delayed this way.
                Pause(
                    int(int64_t{1000} * int64_t(m.data.size()) / (int64_t{m_config.uploadRateKBps} * 1024)));
            }
            continue;
        }
        // Forgets the open transfer. There is no reply to a cancel, nor to a chunk.
        if (m.type == MsgType::TransferCancel) {
            uploadKind = -1;
            upload.clear();
            continue;
        }
        // Injections name a state command, or a parameter function for the record calls.
        int command = m.type == MsgType::GetState || m.type == MsgType::SetState ? m.a
                      : m.type == MsgType::Record                                ? m.b
                                                                                 : -1;
        // Comes before the injections, so that a request answered by an injected result is in the
        // log as well.
        if (command >= 0)
            LogParamRequest(m);
        int injected = 0;
        // An injected value has three outcomes: kInjectDrop ends the session without a word,
        // CORVIA_ERR_TIMEOUT leaves the request unanswered while the session goes on, and another
        // value is sent as the result. The real handler does not run in either case.
        if (Injected(m.type, command, &injected)) {
            if (injected == kInjectDrop)
                return;
            if (injected != CORVIA_ERR_TIMEOUT && Reply(c, m.id, injected) < 0)
                return;
            continue;
        }
        int rc = CORVIA_OK;
        std::vector<uint8_t> data;
        switch (m.type) {
        case MsgType::GetState:
            // Storage queries alone need a right here; other states can be read by each logged-in
            // account.
            if (CSimStateStore::IsStorageQuery(m.a) && !(c.rights & kRightStorage))
                rc = CORVIA_ERR_NO_PERMISSION;
            else
                rc = m_store.Get(m.a, m.data, m.data2, data);
            break;
        case MsgType::SetState:
            if (!(c.rights & kRightConfig)) {
                rc = CORVIA_ERR_NO_PERMISSION;
                break;
            }
            rc = m_store.Set(m.a, m.data);
            // The reply goes out before Restart, which shuts down this connection with the others;
            // after it the answer could no longer reach the client. Factory settings are put back
            // before the reply, so they hold by the time the client hears of success.
            if (rc == CORVIA_OK && (m.a == CMD_RESTART || m.a == CMD_SET_DEFAULT)) {
                if (m.a == CMD_SET_DEFAULT)
                    m_store.Reset();
                Reply(c, m.id, CORVIA_OK);
                Restart();
                return;
            }
            // The request is answered when the format begins, and its progress and result follow
            // as events. Hence continue: a break would reply a second time.
            if (rc == CORVIA_OK && m.a == CMD_FORMAT_STORAGE) {
                if (Reply(c, m.id, CORVIA_OK) < 0 || !RunFormat(c, true))
                    return;
                continue;
            }
            break;
        case MsgType::Ptz: {
            // Byte 0 of the request holds the channel, bytes 4 to 7 the command.
            int32_t cmd = static_cast<int32_t>(LoadU32(m.data.data() + 4));
            bool known = (cmd >= 0 && cmd <= 41 && cmd != 8 && cmd != 13 && cmd != 33 && cmd != 36);
            if (!(c.rights & kRightPtz))
                rc = CORVIA_ERR_NO_PERMISSION;
            else if (!known || m.data[0] >= m_config.channels)
                rc = CORVIA_ERR_INVALID_ARGUMENT;
            else {
                std::lock_guard lock(m_mutex);
                m_ptz.emplace_back(m.data.begin(), m.data.end());
                // Keeps the latest 1000 commands by dropping the oldest.
                if (m_ptz.size() > 1000)
                    m_ptz.erase(m_ptz.begin());
            }
            break;
        }
        case MsgType::Record:
            // The flag tells a write from a read; reading a record needs no right.
            if (m.flag && !(c.rights & kRightConfig))
                rc = CORVIA_ERR_NO_PERMISSION;
            else if (m.flag)
                rc = m_store.SetRecord(static_cast<uint16_t>(m.b), m.data);
            else
                rc = m_store.GetRecord(static_cast<uint16_t>(m.b), m.a, data);
            break;
        case MsgType::UserList: {
            if (c.group > CORVIA_GROUP_ADMIN) {
                rc = CORVIA_ERR_NO_PERMISSION;
                break;
            }
            std::vector<uint8_t> records;
            {
                std::lock_guard lock(m_mutex);
                for (const auto& a : m_accounts) {
                    CORVIA_USER_RECORD r{};
                    snprintf(r.name, sizeof r.name, "%s", a.name.c_str());
                    // Passwords never leave the device: the field stays zeroed.
                    r.group = a.group;
                    auto p = reinterpret_cast<const uint8_t*>(&r);
                    records.insert(records.end(), p, p + sizeof r);
                }
            }
            if (!SendBatches(c, m.id, sizeof(CORVIA_USER_RECORD), records))
                return;
            break;
        }
        case MsgType::UserChange:
            rc = ChangeUser(c, m.flag, m.data);
            break;
        // A configured list shorter than four is filled up by the channel count: the one code 3 on
        // a device with two channels gives 3, 1, 4, 4.
        case MsgType::RecStatus:
            // The configured codes, else recording normally on the channels the device has and "no
            // device" on the others.
            for (int i = 0; i < 4; ++i)
                data.push_back(i < int(m_config.recordStates.size())
                                   ? uint8_t(m_config.recordStates[size_t(i)])
                               : i < m_config.channels ? 1
                                                       : 4);
            break;
        case MsgType::FormatDisk:
            if (!(c.rights & kRightConfig)) {
                rc = CORVIA_ERR_NO_PERMISSION;
                break;
            }
            if (Reply(c, m.id, CORVIA_OK) < 0 || !RunFormat(c, false))
                return;
            continue;
        case MsgType::List: {
            if (m.a != CORVIA_LIST_WIFI || m_config.type != CORVIA_DEVICE_IPC) {
                rc = CORVIA_ERR_UNSUPPORTED;
                break;
            }
            std::vector<uint8_t> records;
            for (const DevSimWifiNetwork& n : m_config.wifiNetworks) {
                uint8_t r[CORVIA_WIFI_RECORD_SIZE] = {};
                // The record starts out zeroed, so a short name is padded, while a long one is cut
                // at 32 bytes. Security and quality follow at bytes 34 and 35.
                memcpy(r, n.name.data(), std::min<size_t>(n.name.size(), 32));
                r[34] = static_cast<uint8_t>(n.security);
                r[35] = static_cast<uint8_t>(n.quality);
                records.insert(records.end(), r, r + sizeof r);
            }
            if (!SendBatches(c, m.id, CORVIA_WIFI_RECORD_SIZE, records))
                return;
            break;
        }
        case MsgType::FlashLog: {
            // The request carries the first entry wanted at byte 0, how many at byte 4 and the
            // time span at bytes 8 and 12. The count is a single byte, so one request brings at
            // most 255 entries.
            const int32_t first = static_cast<int32_t>(LoadU32(m.data.data()));
            const uint8_t wanted = m.data[4];
            const uint32_t from = LoadU32(m.data.data() + 8), to = LoadU32(m.data.data() + 12);
            if (first < 0 || from > to) {
                rc = CORVIA_ERR_INVALID_ARGUMENT;
                break;
            }
            std::vector<uint8_t> records;
            // Counts each entry in the time span, sent or not, since first is an index within the
            // span. With 144 entries there, first 100 and 50 wanted, entries 100 to 143 are sent,
            // 44 in all.
            int inSpan = 0;
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [time, text] : m_log) {
                    if (time < from || time > to)
                        continue;
                    if (inSpan >= first && inSpan < first + wanted) {
                        // Time in the first four bytes, text from byte 16 on, cut to 31 bytes and
                        // a zero.
                        uint8_t r[CORVIA_LOG_RECORD_SIZE] = {};
                        StoreU32(r, time);
                        snprintf(reinterpret_cast<char*>(r + 16), 32, "%s", text.c_str());
                        records.insert(records.end(), r, r + sizeof r);
                    }
                    ++inSpan;
                }
            }
            if (m.flag) {
                // The flag asks for the number alone, and it travels as the reply's result, where
                // other requests carry an error code.
                rc = inSpan;
                break;
            }
            if (!SendBatches(c, m.id, CORVIA_LOG_RECORD_SIZE, records))
                return;
            break;
        }
        case MsgType::TransferStart:
            if (!(c.rights & kRightConfig)) {
                rc = CORVIA_ERR_NO_PERMISSION;
            } else if (m.a <= 0 ||
                       m.a > (m.flag == 0 ? CORVIA_MAX_TRANSFER_BYTES : int32_t{kMaxRecordBytes})) {
                rc = CORVIA_ERR_INVALID_ARGUMENT;
            } else {
                // Opens the transfer that the chunks must match in kind and size. A second start
                // replaces the first and discards what had been collected for it.
                uploadKind = m.flag;
                uploadTotal = static_cast<uint32_t>(m.a);
                upload.clear(); // grows only with what arrives
            }
            break;
        case MsgType::ConfigDownload:
            if (!(c.rights & kRightConfig)) {
                rc = CORVIA_ERR_NO_PERMISSION;
            } else {
                data = MakeConfigFile(m_store.Records());
            }
            break;
        case MsgType::ForceIFrame:
            if (m.a < 0 || m.a >= m_config.channels) {
                rc = CORVIA_ERR_INVALID_ARGUMENT;
            } else {
                // Merely counts. Each live video stream of the channel compares the number before
                // a frame and goes back to the start of its loop when it has changed.
                ++m_keyRequests[m.a];
            }
            break;
        case MsgType::SetTime: {
            CORVIA_TIME_RECORD t;
            // The checks below admit day 31 in each month, as timegm carries 31 April over to 1
            // May. 2105 is the last whole year that unsigned 32-bit seconds can express.
            memcpy(&t, m.data.data(), sizeof t);
            if (!(c.rights & kRightConfig)) {
                rc = CORVIA_ERR_NO_PERMISSION;
            } else if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
                       t.minute > 59 || t.second > 59 || t.zone < -1 || t.zone > 39 || t.year < 1970 ||
                       t.year > 2105) {
                rc = CORVIA_ERR_INVALID_ARGUMENT;
            } else {
                {
                    std::lock_guard lock(m_mutex);
                    m_lastTime.assign(m.data.begin(), m.data.begin() + sizeof t);
                }
                // Zone -1 keeps the current one. The new bias has to be in place before the offset
                // below is worked out with it.
                if (t.zone >= 0)
                    m_biasMinutes = kZoneBias[t.zone];
                tm fields{};
                fields.tm_year = t.year - 1900;
                fields.tm_mon = t.month - 1;
                fields.tm_mday = t.day;
                fields.tm_hour = t.hour;
                fields.tm_min = t.minute;
                fields.tm_sec = t.second;
                // timegm reads the fields without applying the host's zone. Adding the bias then
                // gives UTC: 08:00 with bias -480 is 00:00 UTC. What is stored is the distance
                // from the host's clock, so the device's time runs on by itself.
                int64_t localMs = int64_t{timegm(&fields)} * 1000;
                m_clockOffsetMs = localMs + int64_t{m_biasMinutes} * 60000 - SystemNowMs();
            }
            break;
        }
        case MsgType::GetTime: {
            // The wall clock is already shifted to the device's zone, so gmtime_r splits it
            // without shifting it again.
            time_t local = static_cast<time_t>(LocalNowMs() / 1000);
            tm f{};
            gmtime_r(&local, &f);
            CORVIA_TIME_RECORD t{};
            t.year = static_cast<uint16_t>(f.tm_year + 1900);
            t.month = static_cast<uint8_t>(f.tm_mon + 1);
            t.day = static_cast<uint8_t>(f.tm_mday);
            t.weekday = static_cast<uint8_t>(f.tm_wday);
            t.hour = static_cast<uint8_t>(f.tm_hour);
            t.minute = static_cast<uint8_t>(f.tm_min);
            t.second = static_cast<uint8_t>(f.tm_sec);
            t.zone = ZoneIndex();
            auto p = reinterpret_cast<const uint8_t*>(&t);
            data.assign(p, p + sizeof t);
            break;
        }
        case MsgType::SearchRecord: {
            CORVIA_RECORD_SEARCH q;
            memcpy(&q, m.data.data(), sizeof q);
            {
                // Logged before the rights check, so refused searches are recorded too. Unlike the
                // PTZ log, this one keeps the first 1000 and ignores the rest.
                std::lock_guard lock(m_mutex);
                if (m_recordSearches.size() < 1000)
                    m_recordSearches.push_back(q);
            }
            if (!(c.rights & kRightPlayback)) {
                rc = CORVIA_ERR_NO_PERMISSION;
                break;
            }
            // Request times are the client's standard-time seconds; the catalogue is on the device's
            // wall clock.
            const int64_t shift = int64_t{m_biasMinutes} * 60;
            // With bias -480 the shift is -28800, so a request for 00:00 looks at 08:00 in the
            // catalogue. The 64-bit arithmetic keeps a start near 0 from wrapping around.
            const int64_t from = int64_t{q.start} - shift, to = int64_t{q.end} - shift;
            std::vector<CORVIA_RECORD_ENTRY> hits;
            for (const auto& r : m_config.recordings) {
                // Type 2 matches each recording, and type 5 both locked ones, 3 and 4. A recording
                // that merely touches the span at either end is a hit as well.
                bool typeMatch = q.recordType == 2 || r.recordType == q.recordType ||
                                 (q.recordType == 5 && (r.recordType == 3 || r.recordType == 4));
                // Event type 0 asks for any event.
                const bool eventMatch = q.eventType == 0 || r.eventCode == q.eventType;
                if (r.channel != q.channel || !typeMatch || !eventMatch || int64_t{r.end} < from ||
                    int64_t{r.start} > to)
                    continue;
                hits.push_back({r.start, r.end, r.sizeKiB != 0 ? r.sizeKiB : StreamSizeKiB(r), r.recordType,
                                r.eventCode, 0});
            }
            std::vector<uint8_t> records;
            for (const auto& e : hits) {
                // Six 32-bit words, 24 bytes, which must equal sizeof(CORVIA_RECORD_ENTRY), the
                // record size that SendBatches announces.
                CWireWriter w;
                w.U32(e.start);
                w.U32(e.end);
                w.U32(e.sizeKiB);
                w.I32(e.recordType);
                w.I32(e.eventCode);
                w.I32(0);
                records.insert(records.end(), w.Data().begin(), w.Data().end());
            }
            if (!SendBatches(c, m.id, sizeof(CORVIA_RECORD_ENTRY), records))
                return;
            break;
        }
        default:
            return; // stream messages do not belong here
        }
        if (Reply(c, m.id, rc, data) < 0)
            return;
    }
}

bool CSimDevice::SendFrame(CConnection& c, const std::vector<uint8_t>& frame) {
    auto w = BeginMessage(MsgType::Frame, 0);
    w.Blob(frame);
    return c.channel->Send(w.Data()) >= 0;
}

// Waits up to waitMs for one message and gives it to onMessage. True means that the stream may go
// on, also when nothing arrived; false means that it must end, because the device stops, the link
// failed, the message was bad or onMessage refused it. At most one message is handled per call, so
// callers call it again and again.
bool CSimDevice::Pump(CConnection& c, int waitMs,
                      const std::function<bool(const CDecodedMessage&)>& onMessage) {
    // A message already read into the channel's buffer shows no more on the descriptor.
    pollfd p{c.channel->Fd(), POLLIN, 0};
    int n = c.channel->HasBuffered() ? 1 : ::poll(&p, 1, std::max(0, waitMs));
    if (m_stopping)
        return false;
    if (n > 0) {
        std::vector<uint8_t> buffer;
        CDecodedMessage m;
        if (c.channel->Receive(buffer, kHandshakeTimeoutMs) != 1 || !DecodeMessage(buffer, m) ||
            IsDeviceToClient(m.type))
            return false;
        return onMessage(m);
    }
    return true;
}

// A stream connection makes one opening request, and the stream it opens lasts until the
// connection ends. Later messages go to Pump's callbacks, not through here.
void CSimDevice::ServeStream(CConnection& c) {
    std::vector<uint8_t> buffer;
    CDecodedMessage m;
    if (c.channel->Receive(buffer, kHandshakeTimeoutMs) != 1 || !DecodeMessage(buffer, m))
        return;
    int injected = 0;
    if (Injected(m.type, -1, &injected)) {
        if (injected != kInjectDrop && injected != CORVIA_ERR_TIMEOUT)
            Reply(c, m.id, injected);
        // Stays silent for up to ten seconds, or until the client sends something or goes away.
        // Returning at once would close the connection, and the client would see a lost link in
        // place of a missing answer.
        if (injected == CORVIA_ERR_TIMEOUT)
            Pump(c, kHandshakeTimeoutMs * 2, [](const CDecodedMessage&) { return false; });
        return;
    }
    switch (m.type) {
    case MsgType::OpenLive: {
        int32_t kind = static_cast<int32_t>(LoadU32(m.data.data()));
        int32_t stream = static_cast<int32_t>(LoadU32(m.data.data() + 4));
        int32_t channel = static_cast<int32_t>(LoadU32(m.data.data() + 8));
        {
            std::lock_guard lock(m_mutex);
            if (m_streamRequests.size() < 1000)
                m_streamRequests.push_back({kind, stream, channel});
        }
        int rc = CORVIA_OK;
        // Video takes channels 0 and 1 even where the device has one channel, because a camera's
        // sub stream is asked for as channel 1. Audio is checked for its kind alone.
        if (!(c.rights & kRightLive))
            rc = CORVIA_ERR_NO_PERMISSION;
        else if ((kind == CORVIA_STREAM_VIDEO &&
                  (channel < 0 || channel >= std::max(m_config.channels, 2) ||
                   (stream != CORVIA_STREAM_MAIN && stream != CORVIA_STREAM_SUB))) ||
                 (kind != CORVIA_STREAM_VIDEO && kind != CORVIA_STREAM_AUDIO))
            rc = CORVIA_ERR_INVALID_ARGUMENT;
        if (Reply(c, m.id, rc) < 0 || rc != 0)
            return;
        // A camera's sub stream arrives as channel 1; it is the camera's only channel.
        if (m_config.type == CORVIA_DEVICE_IPC)
            channel = 0;
        // Brings a channel accepted above but not present back to the last one: on a one-channel
        // DVR, channel 1 becomes 0.
        if (channel >= m_config.channels)
            channel = m_config.channels - 1;
        ServeLive(c, kind, stream, channel);
        return;
    }
    case MsgType::OpenDuplex: {
        int rc = (c.rights & kRightTalk) ? CORVIA_OK : CORVIA_ERR_NO_PERMISSION;
        if (Reply(c, m.id, rc) < 0 || rc != 0)
            return;
        // Kind 0 is what ServeLive takes for duplex: it sends audio as for a live audio stream and
        // also accepts the client's.
        ServeLive(c, 0, 0, 0);
        return;
    }
    case MsgType::OpenPlayFile:
        if (!(c.rights & kRightPlayback)) {
            Reply(c, m.id, CORVIA_ERR_NO_PERMISSION);
            return;
        }
        c.playback = nullptr;
        {
            // The request id is needed for the reply; keep it with the request.
            std::vector<uint8_t> request(m.data.begin(), m.data.end());
            // Cut or padded to 24 bytes, so that the request id has its place at bytes 20 to 23,
            // where ServePlayFile reads it.
            request.resize(24);
            StoreU32(request.data() + 20, m.id);
            ServePlayFile(c, request, m.flag != 0);
        }
        return;
    default:
        return;
    }
}

// Sends prepared media in an endless loop until the client leaves or the device stops. While
// paced, each round waits in Pump until the next frame is due, so the client is heard during the
// wait. The channel must be within the per-channel counters, which are indexed here without a
// check.
void CSimDevice::ServeLive(CConnection& c, int kind, int stream, int channel) {
    const bool video = kind == CORVIA_STREAM_VIDEO;
    const bool duplex = kind == 0;
    const bool sub = stream == CORVIA_STREAM_SUB;
    int width = sub ? m_config.subWidth : m_config.width;
    int height = sub ? m_config.subHeight : m_config.height;
    // The main stream follows SetLivePictureSize; 0 keeps the configured size.
    uint32_t sizeSeen = 0;
    auto loop = CSimMedia::Video(width, height, m_config.fps, m_config.bitrateKbps, m_config.keyInterval);
    const auto& audio = CSimMedia::Audio();
    if ((video && !loop) || (!video && audio.empty()))
        return;
    int res = CSimMedia::ResolutionCode(width, height);
    // 25 fps give 40 ms, and a replaySpeed of 2 halves that to 20. The division is done in double,
    // so 33 ms at double speed becomes 16.5 and is not rounded to whole milliseconds. Both
    // divisors must be above zero.
    const int intervalMs = video ? 1000 / m_config.fps : CSimMedia::kAudioFrameMs;
    const auto frameInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(intervalMs / m_config.replaySpeed));
    // Requests from before this stream do not count; its loop begins with a key frame anyway.
    int keySeen = m_keyRequests[channel];
    size_t index = 0;
    CWireWriter message;
    auto next = std::chrono::steady_clock::now();
    // Talk audio on a duplex stream is the one message allowed here. Anything else makes Pump
    // return false and so ends the stream.
    auto onMessage = [&](const CDecodedMessage& m) {
        if (!duplex || m.type != MsgType::Audio)
            return false;
        std::lock_guard lock(m_mutex);
        if (m_talk.size() + m.data.size() <= kMaxTalkBytes)
            m_talk.insert(m_talk.end(), m.data.begin(), m.data.end());
        return true;
    };
    // Unpaced, the client is heard every few frames rather than with a wait before each.
    constexpr int kFramesPerLook = 8;
    int sinceLook = 0;
    if (m_config.liveIdle) {
        // Open, heard, and silent: whoever tests with it feeds the client's sources itself.
        while (!m_stopping) {
            if (!Pump(c, 100, onMessage))
                return;
        }
        return;
    }
    while (!m_stopping) {
        int waitMs = 0;
        if (m_config.paced) {
            // Rounded up: a wait cut short would only turn round idly until the frame is due.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            waitMs = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (m_config.paced || ++sinceLook >= kFramesPerLook) {
            sinceLook = 0;
            if (!Pump(c, waitMs, onMessage))
                return;
        }
        // Pump returns early when a message came in, so the frame may not be due yet.
        if (m_config.paced && std::chrono::steady_clock::now() < next)
            continue;
        // Counted from the time the frame was due, not from now, so that small delays do not add
        // up and the average rate holds. After a stall the missed frames follow without a pause
        // until the stream has caught up.
        next += frameInterval;
        // The message head and the frame header are written here; the media bytes are encrypted
        // straight from the loop.
        message.Data().clear();
        message.U16(static_cast<uint16_t>(MsgType::Frame));
        message.U32(0);
        const uint64_t time = FrameTime(LocalNowMs());
        const std::vector<uint8_t>* media;
        if (video) {
            // Read without the device lock, which every stream would otherwise take for every frame.
            if (int requests = m_keyRequests[channel]; requests != keySeen) {
                // However many requests came since the last frame, the loop restarts once.
                keySeen = requests;
                index = 0; // the loop starts with a key frame
            }
            if (uint32_t size = m_liveSize[channel]; !sub && size != sizeSeen) {
                // Noted even if no loop exists for the size, so that the same size is not tried
                // again with each frame; the old loop and its resolution code then stay in use.
                sizeSeen = size;
                if (size != 0) {
                    width = static_cast<int>(size >> 16);
                    height = static_cast<int>(size & 0xFFFF);
                } else {
                    width = m_config.width;
                    height = m_config.height;
                }
                if (auto changed = CSimMedia::Video(width, height, m_config.fps, m_config.bitrateKbps,
                                                    m_config.keyInterval)) {
                    loop = changed;
                    res = CSimMedia::ResolutionCode(width, height);
                    index = 0; // a new picture size starts with a key frame
                }
            }
            media = &loop->frames[index];
            CSimMedia::AppendFrameHeader(message, m_config.headerSize, time, loop->key[index], res,
                                         media->size(), 0);
            index = (index + 1) % loop->frames.size();
        } else {
            media = &audio[index];
            CSimMedia::AppendFrameHeader(message, m_config.headerSize, time, false, 0, 0, media->size());
            index = (index + 1) % audio.size();
        }
        if (c.channel->SendParts({message.Data(), *media}) < 0)
            return;
        // Counted after the send has succeeded, and for main and sub streams together.
        if (video)
            ++m_liveFrames[channel];
    }
}

// Works out the catalogue size without building the stream: headers, video and audio are summed by
// arithmetic. It has to count as ServePlayFile sends, or the size and a real download would
// differ. 0 comes back when there is no media.
uint32_t CSimDevice::StreamSizeKiB(const DevSimRecording& r) const {
    auto loop = CSimMedia::Video(m_config.width, m_config.height, m_config.fps, m_config.bitrateKbps,
                                 m_config.keyInterval);
    const auto& audio = CSimMedia::Audio();
    if (!loop || loop->frames.empty() || audio.empty())
        return 0;
    // The frames of a whole download: one every frame time from the start to the end inclusive, the
    // loop's video and, where the recording has sound, the tone's audio, each with its header.
    const int64_t frames = (int64_t{r.end} - int64_t{r.start}) * 1000 / (1000 / m_config.fps) + 1;
    // Total size of that many frames taken from the parts in turn. With 251 frames and 25 parts it
    // is ten full rounds plus the first part. Video and audio loops differ in length, so each is
    // reckoned by itself.
    auto cycled = [frames](const std::vector<std::vector<uint8_t>>& parts) {
        uint64_t whole = 0, head = 0;
        const auto rest = static_cast<size_t>(frames % static_cast<int64_t>(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i) {
            whole += parts[i].size();
            if (i < rest)
                head += parts[i].size();
        }
        return whole * static_cast<uint64_t>(frames / static_cast<int64_t>(parts.size())) + head;
    };
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(m_config.headerSize) +
                           cycled(loop->frames) + (r.audio ? cycled(audio) : 0);
    // Adding 512 rounds to the nearest KiB: 1535 bytes give 1, 1536 give 2. A size beyond 32 bits
    // is held at the largest value.
    return static_cast<uint32_t>(std::min<uint64_t>((bytes + 512) / 1024, UINT32_MAX));
}

// The bias is UTC minus local time, so adding it leads to UTC: a bias of -480 takes 28800000 ms
// off.
uint64_t CSimDevice::FrameTime(int64_t localMs) const {
    // 16-byte headers carry the device's wall clock, 24-byte headers UTC.
    return m_config.headerSize == 24 ? static_cast<uint64_t>(localMs + int64_t{m_biasMinutes} * 60000)
                                     : static_cast<uint64_t>(localMs);
}

// Applies one command to the play state; the caller holds m_mutex, as Playbacks may be reading it.
// Mode 0 plays at the set speed, 1 steps forward, 2 steps back and 3 is paused. The state is
// changed only when the result is CORVIA_OK, and the play loop acts on it in its next round.
int CSimDevice::HandlePlayControl(CPlayState& p, int command, uint32_t seekTime) {
    DevSimPlayback& s = p.info;
    switch (command) {
    case CORVIA_PLAY_TOGGLE:
        // Pauses only from normal play. From another speed or mode it goes to normal play first,
        // so at speed 4 it takes two toggles to pause.
        if (s.mode == 0 && s.speed == 1.0f) {
            s.mode = 3;
        } else {
            s.mode = 0;
            s.speed = 1.0f;
        }
        return CORVIA_OK;
    case CORVIA_PLAY_FASTER: {
        // Speeds can be changed in play mode alone. 0 is FasterStep's sign for no further step, as
        // from 0.5.
        float next = s.mode == 0 ? FasterStep(s.speed) : 0;
        if (next == 0)
            return CORVIA_ERR_UNSUPPORTED;
        s.speed = next;
        return CORVIA_OK;
    }
    case CORVIA_PLAY_BACKWARD:
        if (s.mode != 0)
            return CORVIA_ERR_UNSUPPORTED;
        // The first command gives -8, a second -64 and a third -8 again; a forward speed also
        // turns to -8.
        s.speed = s.speed == -8.0f ? -64.0f : -8.0f;
        return CORVIA_OK;
    case CORVIA_PLAY_NEXT_FRAME:
        s.mode = 1;
        p.stepPending = true;
        return CORVIA_OK;
    // The position is that of the next frame, one past the frame shown, so it goes two frames back
    // and then to a key frame. With 40 ms frames and key frames each second, 3040 becomes 2960 and
    // then 2000. A step back leaves the position on the frame it sent, so the next one goes from
    // 2000 over 1920 to 1000.
    case CORVIA_PLAY_PREV_FRAME:
        s.mode = 2;
        p.stepPending = true;
        // No further back than the range's first key frame (its start may lie between two).
        s.positionMs = std::max(p.KeyAtOrAfter(p.startMs), p.KeyAtOrBefore(s.positionMs - 2 * p.frameMs));
        return CORVIA_OK;
    case CORVIA_PLAY_SEEK: {
        // The seek time is in the client's seconds and is shifted like the times of a search
        // before it is compared with the range.
        int64_t t = (int64_t{seekTime} - int64_t{m_biasMinutes} * 60) * 1000;
        if (t < p.startMs || t > p.endMs)
            return CORVIA_ERR_INVALID_ARGUMENT;
        s.positionMs = p.KeyAtOrBefore(t);
        s.mode = 0;
        s.speed = 1.0f;
        // Lets a play that had reached its end go on from the new position.
        p.ended = false;
        return CORVIA_OK;
    }
    default:
        return CORVIA_ERR_UNSUPPORTED;
    }
}

// Serves one playback or download over the channel's recordings that overlap the span asked for.
// After the reply, a download sends its frames as fast as it can and then signals the end, while a
// play paces them and follows the client's commands. Request bytes 4, 12, 16 and 20 hold the
// channel, the start, the end and the request id.
void CSimDevice::ServePlayFile(CConnection& c, std::span<const uint8_t> request, bool play) {
    const uint32_t id = LoadU32(request.data() + 20);
    const int channel = static_cast<int32_t>(LoadU32(request.data() + 4));
    const int64_t shift = int64_t{m_biasMinutes} * 60;
    const int64_t from = int64_t{LoadU32(request.data() + 12)} - shift;
    const int64_t to = int64_t{LoadU32(request.data() + 16)} - shift;
    CPlayState p;
    bool found = false;
    int64_t first = 0, last = 0;
    for (const auto& r : m_config.recordings) {
        if (r.channel != channel || int64_t{r.end} < from || int64_t{r.start} > to)
            continue;
        // The span runs from the earliest start to the latest end of the matches. Gaps between
        // them are left to SkipGap.
        first = found ? std::min<int64_t>(first, r.start) : r.start;
        last = found ? std::max<int64_t>(last, r.end) : r.end;
        found = true;
    }
    auto loop = CSimMedia::Video(m_config.width, m_config.height, m_config.fps, m_config.bitrateKbps,
                                 m_config.keyInterval);
    const auto& audio = CSimMedia::Audio();
    if (!found || !loop || audio.empty()) {
        Reply(c, id, found ? CORVIA_ERR_UNSUPPORTED : CORVIA_ERR_NO_RECORDING);
        return;
    }
    // The key interval comes from the loop and not from the configuration, where 0 merely stands
    // for the default.
    p.SetGrid(m_config.recordings, channel, m_config.fps, loop->keyInterval);
    p.recordStartMs = first * 1000;
    // From the frame at or before the requested start, which may lie between two key frames.
    p.startMs = p.OnGridAtOrBefore(std::max(from, first) * 1000, p.frameMs);
    // The range is cut to what is recorded: 0 to 500 s asked of a recording from 100 to 200 s
    // plays 100 to 200.
    p.endMs = std::min(to, last) * 1000;
    p.info.play = play;
    p.info.positionMs = p.startMs;
    if (Reply(c, id, CORVIA_OK) < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        c.playback = &p.info;
    }
    // The play state lives on this function's stack, so the pointer other threads read must be
    // gone before it is. Being declared after p, this object is destroyed first, on each way out.
    // It takes m_mutex, so no return below may happen with that mutex held.
    struct Unregister {
        CSimDevice* d;
        CConnection& c;
        ~Unregister() {
            std::lock_guard lock(d->m_mutex);
            c.playback = nullptr;
        }
    } unregister{this, c};

    const int64_t frameMs = p.frameMs;
    const int res = CSimMedia::ResolutionCode(m_config.width, m_config.height);
    // Each recording's frames count from its start; audio comes with those of recordings that have it.
    auto frameAt = [&](int64_t t) {
        // Null past the last recording, in a download's overrun; such frames carry audio.
        const DevSimRecording* r = p.RecordingAt(t);
        // With 40 ms frames, 1080 ms into a recording is frame 27, and in a loop of 25 that is
        // index 2. A recording's first frame is index 0.
        size_t index = static_cast<size_t>((t - p.GridStart(t)) / frameMs) % loop->frames.size();
        return CSimMedia::BuildFrame(m_config.headerSize, FrameTime(t), loop->key[index], res,
                                     &loop->frames[index],
                                     !r || r->audio ? &audio[index % audio.size()] : nullptr);
    };
    auto onMessage = [&](const CDecodedMessage& m) {
        if (m.type != MsgType::PlayControl)
            return false;
        int command = static_cast<int32_t>(LoadU32(m.data.data() + 8));
        int rc;
        int injected = 0;
        if (Injected(MsgType::PlayControl, command, &injected)) {
            if (injected == kInjectDrop)
                return false;
            // No answer and no effect: the play goes on as if the command had not arrived.
            if (injected == CORVIA_ERR_TIMEOUT)
                return true;
            rc = injected;
        } else {
            // The lock covers the state change alone. Injected takes the same mutex itself, and
            // Reply may block on a slow client.
            std::lock_guard lock(m_mutex);
            rc = HandlePlayControl(p, command, LoadU32(m.data2.data() + 4));
        }
        return Reply(c, m.id, rc) >= 0;
    };

    if (!play) {
        // Downloads go as fast as the link takes them, then a header-only frame marks the end.
        const int64_t last = p.endMs + m_config.downloadOverrunMs;
        // last is in milliseconds here and hides the variable of that name above, which is in
        // seconds. With an end at 10000, an overrun of 100 and 40 ms frames, 10000, 10040 and
        // 10080 still go out.
        for (int64_t t = p.SkipGap(p.info.positionMs, true); t <= last && !m_stopping;
             t = p.SkipGap(p.NextFrame(t), true)) {
            // framesSent is read without the lock, since this thread alone writes it.
            if (m_config.downloadDropAfter > 0 && p.info.framesSent >= m_config.downloadDropAfter) {
                // The session goes with the stream, as when the link fails, unless only the stream's
                // own connection is to fail.
                if (m_config.downloadDropStreamOnly)
                    c.channel->Shutdown();
                else
                    DropConnections();
                return;
            }
            // A wait of 0 just looks for a message, so that a client that leaves is noticed
            // between frames. Play commands get their answer, but the download goes by t and keeps
            // its course.
            if (!Pump(c, 0, onMessage) || !SendFrame(c, frameAt(t)))
                return;
            std::lock_guard lock(m_mutex);
            p.info.positionMs = t;
            ++p.info.framesSent;
        }
        if (!m_config.downloadWithoutEndFrame &&
            !SendFrame(
                c, CSimMedia::BuildFrame(m_config.headerSize, FrameTime(last), false, res, nullptr, nullptr)))
            return;
        if (c.channel->Send(BeginMessage(MsgType::StreamEnd, 0).Data()) < 0)
            return;
        // Stays until the client closes: returning would shut the channel down from this side.
        while (Pump(c, 1000, onMessage)) {
        }
        return;
    }

    auto next = std::chrono::steady_clock::now();
    while (!m_stopping) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        if (!Pump(c, static_cast<int>(std::max<int64_t>(0, left.count())), onMessage))
            return;
        if (std::chrono::steady_clock::now() < next)
            continue;
        std::vector<uint8_t> frame;
        // Keep this different from the idle 20 below: the two values tell the round that reaches
        // the end from the idle ones after it.
        int intervalMs = 40;
        {
            std::lock_guard lock(m_mutex);
            DevSimPlayback& s = p.info;
            const bool idle = p.ended || s.mode == 3 || ((s.mode == 1 || s.mode == 2) && !p.stepPending);
            // Fast and backward play and a step back send key frames only, on the recording's grid:
            // from the key frame nearest the position in the play's direction.
            const bool forward = s.mode == 1 || (s.mode == 0 && s.speed > 0);
            // Speeds up to 4 and slow motion send each frame, just closer together or further
            // apart; 8, 64 and the backward speeds send key frames.
            const bool keysOnly = s.mode == 2 || (s.mode == 0 && (s.speed < 0 || s.speed > 4));
            if (!idle)
                s.positionMs = p.SkipGap(s.positionMs, forward);
            if (!idle && keysOnly)
                s.positionMs =
                    forward ? p.SkipGap(p.KeyAtOrAfter(s.positionMs), true) : p.KeyAtOrBefore(s.positionMs);
            if (idle) {
                intervalMs = 20; // idle: just listen for commands
            } else if (s.positionMs > p.endMs || s.positionMs < p.startMs) {
                // Reached at either end, as backward play runs below startMs. The position is left
                // where it is.
                p.ended = true;
            } else if (s.mode == 1 || s.mode == 2) {
                // A step forward moves on to the following frame, while a step back keeps its
                // place for the next one to count from.
                frame = frameAt(s.positionMs);
                if (s.mode == 1)
                    s.positionMs = p.NextFrame(s.positionMs);
                p.stepPending = false;
            } else if (!keysOnly) {
                frame = frameAt(s.positionMs);
                s.positionMs = p.NextFrame(s.positionMs);
                // 40 ms frames become 20 ms apart at speed 2 and 160 ms apart at 0.25.
                intervalMs = static_cast<int>(double(frameMs) / s.speed);
            } else {
                // About one key frame per second of recording, paced to the speed.
                frame = frameAt(s.positionMs);
                // With a step of 1000 ms, speed 8 sends a key frame each 125 ms and speed 64 each
                // 15 ms, cut down from 15.625. The interval needs the speed without its sign.
                s.positionMs += forward ? p.fastStepMs : -p.fastStepMs;
                intervalMs = static_cast<int>(double(p.fastStepMs) / std::fabs(s.speed));
            }
            if (!frame.empty())
                ++s.framesSent;
        }
        // Counted from now, unlike a live stream, so that a pause or a slow link is not followed
        // by a burst.
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, intervalMs));
        // Sent after the lock is released, since a client that reads slowly would otherwise hold
        // up the whole device.
        if (!frame.empty() && !SendFrame(c, frame))
            return;
        // Holds just in the round that set ended, which keeps the interval of 40; later rounds are
        // idle with 20. So the end is announced once, and again only after a seek has cleared
        // ended and the play has run out anew.
        if (frame.empty() && p.ended && intervalMs != 20) {
            if (c.channel->Send(BeginMessage(MsgType::StreamEnd, 0).Data()) < 0)
                return;
        }
    }
}

// Collects the control sessions under m_mutex and sends without it, the shared pointers keeping
// each connection alive meanwhile. Callers must not hold m_mutex or a connection's eventMutex. A
// failed send is passed over, so the other clients still get the event.
void CSimDevice::Broadcast(const std::vector<uint8_t>& message) {
    std::vector<std::shared_ptr<CConnection>> controls;
    {
        std::lock_guard lock(m_mutex);
        for (auto& c : m_connections)
            if (c->control && !c->done)
                controls.push_back(c);
    }
    for (auto& c : controls) {
        std::lock_guard events(c->eventMutex);
        c->channel->Send(message);
    }
}

void CSimDevice::InjectResult(MsgType type, int command, int result) {
    std::lock_guard lock(m_mutex);
    m_injections[{static_cast<int>(type), command}] = result;
}

// Also drops the event results set with InjectEventResult.
void CSimDevice::ClearInjections() {
    std::lock_guard lock(m_mutex);
    m_injections.clear();
    m_eventResults.clear();
}

// Shuts the channels of each connection, those in their handshake included, and leaves the ending
// to their own threads. It returns before they are gone and needs m_mutex free.
void CSimDevice::DropConnections() {
    std::lock_guard lock(m_mutex);
    for (auto& c : m_connections)
        c->channel->Shutdown();
}

void CSimDevice::RaiseAlarm(int code, int index, const std::string& text) {
    CORVIA_ALARM_RECORD a{};
    a.code = static_cast<uint16_t>(code);
    a.index = static_cast<uint16_t>(index);
    snprintf(a.text, sizeof a.text, "%s", text.c_str());
    Broadcast(EncodeEvent(CORVIA_EVENT_ALARM, 0, {reinterpret_cast<const uint8_t*>(&a), sizeof a}));
}

// The alarm goes out on each device type; the channel-state report follows only on an NVR and only
// when the state really changes.
void CSimDevice::SetVideoLost(int channel, bool lost) {
    RaiseAlarm(lost ? 3 : 4, channel, "");
    SetChannelVideo(channel, !lost);
}

// Raises the configured events on their own thread until Stop. There must be at least one event,
// as entry 0 is read unasked; Start sees to that. An event with firstS 5, everyS 60 and lengthS 10
// begins at 5, 65 and 125 s and ends at 15, 75 and 135 s.
void CSimDevice::RunEventSchedule() {
    // Each event's next beginning and, while it lasts, its end, on the steady clock from the start.
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const Clock::time_point start = Clock::now();
    const std::vector<DevSimScheduledEvent>& events = m_config.scheduledEvents;
    std::vector<Clock::time_point> nextBegin, end;
    std::vector<int64_t> rounds(events.size(), 0);
    for (const DevSimScheduledEvent& e : events) {
        nextBegin.push_back(start + seconds(e.firstS));
        // The largest time point means that the event is not running, so its next beginning is
        // always the earlier of the two.
        end.push_back(Clock::time_point::max());
    }
    const auto raise = [this](const DevSimScheduledEvent& e, bool begins) {
        switch (e.kind) {
        case DevSimScheduledEvent::kMotion:
            RaiseAlarm(begins ? 1 : 2, e.index, "");
            break;
        case DevSimScheduledEvent::kAlarmInput:
            RaiseAlarm(begins ? 7 : 8, e.index, "");
            break;
        case DevSimScheduledEvent::kVideoLoss:
            SetVideoLost(e.index, begins);
            break;
        }
    };
    std::unique_lock lock(m_scheduleMutex);
    while (!m_stopping) {
        // The earliest due change; an end comes before the next beginning (LENGTH is below EVERY).
        size_t next = 0;
        for (size_t i = 1; i < events.size(); ++i)
            if (std::min(nextBegin[i], end[i]) < std::min(nextBegin[next], end[next]))
                next = i;
        const bool begins = nextBegin[next] < end[next];
        const Clock::time_point due = begins ? nextBegin[next] : end[next];
        // True means that the device stops; false that the time has come.
        if (m_scheduleWake.wait_until(lock, due, [this] { return m_stopping.load(); }))
            break;
        // Released while the event goes out: sending can block, and Stop needs this mutex to set
        // m_stopping.
        lock.unlock();
        const DevSimScheduledEvent& e = events[next];
        if (begins) {
            raise(e, true);
            // Taken from the beginning just raised, so it must come before the line that moves
            // nextBegin on.
            end[next] = nextBegin[next] + seconds(e.lengthS);
            // Counted from the start, so that waking late does not shift the later beginnings.
            nextBegin[next] = start + seconds(e.firstS + e.everyS * double(++rounds[next]));
        } else {
            raise(e, false);
            end[next] = Clock::time_point::max();
        }
        lock.lock();
    }
}

// Sends the given states as they are, on any device type, and does not store them: the next report
// from SetChannelVideo again carries the device's own. The lock keeps it from falling between a
// new client's welcome and its first states.
void CSimDevice::SendChannelStates(const std::vector<int>& states) {
    std::lock_guard report(m_channelStateMutex);
    Broadcast(EncodeChannelStates(states));
}

// State 1 is a channel with video, 0 one without. A channel the device lacks, or a state it
// already has, sends nothing.
void CSimDevice::SetChannelVideo(int channel, bool present) {
    std::lock_guard report(m_channelStateMutex);
    if (channel < 0 || channel >= static_cast<int>(m_channelStates.size()))
        return;
    const int state = present ? 1 : 0;
    if (m_channelStates[static_cast<size_t>(channel)] == state)
        return;
    m_channelStates[static_cast<size_t>(channel)] = state;
    ReportChannelStates(nullptr);
}

// The caller holds m_channelStateMutex. With a connection given, it sends to that one alone:
// ServeControl already holds its eventMutex, which Broadcast would try to take again. Having
// nothing to report, as on other types than an NVR, counts as success.
bool CSimDevice::ReportChannelStates(CConnection* c) {
    if (m_config.type != CORVIA_DEVICE_NVR)
        return true;
    const std::vector<uint8_t> message = EncodeChannelStates(m_channelStates);
    if (c == nullptr) {
        Broadcast(message);
        return true;
    }
    return c->channel->Send(message) >= 0;
}

void CSimDevice::SendEvent(int event, int value) {
    Broadcast(EncodeEvent(event, value));
}

void CSimDevice::InjectEventResult(int event, int value) {
    std::lock_guard lock(m_mutex);
    m_eventResults[event] = value;
}

// The result a test has set for this event, or else the device's own. It stays in force until
// ClearInjections.
int CSimDevice::EventResult(int event, int own) {
    std::lock_guard lock(m_mutex);
    auto it = m_eventResults.find(event);
    return it != m_eventResults.end() ? it->second : own;
}

// Sleeps in slices of at most 20 ms, so that Stop need not wait for the whole pause. 0 returns at
// once. A session that pauses does not read its client's messages meanwhile.
void CSimDevice::Pause(int ms) {
    const int64_t end = SystemNowMs() + ms;
    for (int64_t now = SystemNowMs(); now < end && !m_stopping; now = SystemNowMs())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(end - now, 20)));
}

void CSimDevice::Restart() {
    // Set before the connections are dropped, so that a client that comes back at once is already
    // turned away by the accept loop.
    m_restartUntilMs = SystemNowMs() + m_config.restartMs;
    DropConnections();
}

bool CSimDevice::IsRestarting() const {
    return SystemNowMs() < m_restartUntilMs;
}

// The session that asked is busy here until the format is over. percentEvents adds an event with
// the whole percentage to each step, which the state command gets and FormatDisk does not. False
// means that the link failed.
bool CSimDevice::RunFormat(CConnection& c, bool percentEvents) {
    // Progress in four steps over the configured time, then the result, to the session that asked.
    for (int step = 1; step <= 4; ++step) {
        // A formatMs of 2000 waits 500 ms before each of 25, 50, 75 and 100 percent. The division
        // drops up to 3 ms in all.
        Pause(m_config.formatMs / 4);
        const float progress = 25.0f * float(step);
        // The float travels as its bit pattern in a 32-bit word: 25.0 is 0x41C80000.
        uint32_t bits;
        memcpy(&bits, &progress, 4);
        uint8_t b[4];
        StoreU32(b, bits);
        if (c.channel->Send(EncodeEvent(CORVIA_EVENT_PROGRESS, 0, b)) < 0)
            return false;
        if (percentEvents && c.channel->Send(EncodeEvent(CORVIA_EVENT_PROGRESS_PERCENT, 25 * step)) < 0)
            return false;
    }
    return c.channel->Send(
               EncodeEvent(CORVIA_EVENT_FORMAT_RESULT, EventResult(CORVIA_EVENT_FORMAT_RESULT, 0))) >= 0;
}

void CSimDevice::SendProgress(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    uint8_t b[4];
    StoreU32(b, bits);
    Broadcast(EncodeEvent(CORVIA_EVENT_PROGRESS, 0, b));
}

// The audio of all duplex streams since the device was created, in order of arrival. Reading it
// does not clear it.
std::vector<uint8_t> CSimDevice::TalkAudio() {
    std::lock_guard lock(m_mutex);
    return m_talk;
}

std::vector<std::vector<uint8_t>> CSimDevice::PtzLog() {
    std::lock_guard lock(m_mutex);
    return m_ptz;
}

// Copies of the states as they are now. The pointers are valid under this lock because
// ServePlayFile clears its own under the same lock before the state goes away.
std::vector<DevSimPlayback> CSimDevice::Playbacks() {
    std::lock_guard lock(m_mutex);
    std::vector<DevSimPlayback> out;
    for (auto& c : m_connections)
        if (c->playback && !c->done)
            out.push_back(*c->playback);
    return out;
}

// Width and height share one atomic word, so a stream never sees one without the other: 704 by 576
// is 0x02C00240. Each must fit into 16 bits. A width or height of 0 or less brings the configured
// size back. Main streams already running pick it up before their next frame.
void CSimDevice::SetLivePictureSize(int channel, int width, int height) {
    if (channel >= 0 && channel < static_cast<int>(m_liveSize.size()))
        m_liveSize[channel] =
            width > 0 && height > 0 ? (uint32_t(width) << 16) | uint32_t(height & 0xFFFF) : 0;
}

int CSimDevice::LiveFramesSent(int channel) {
    return channel >= 0 && channel < static_cast<int>(m_liveFrames.size()) ? m_liveFrames[channel].load() : 0;
}

int CSimDevice::KeyFrameRequests(int channel) {
    return channel >= 0 && channel < static_cast<int>(m_keyRequests.size()) ? m_keyRequests[channel].load()
                                                                            : 0;
}

std::vector<CORVIA_RECORD_SEARCH> CSimDevice::RecordSearches() {
    std::lock_guard lock(m_mutex);
    return m_recordSearches;
}

// Switching on starts with an empty log; switching off keeps the entries for reading.
void CSimDevice::LogParamRequests(bool on) {
    std::lock_guard lock(m_mutex);
    m_logParams = on;
    if (on)
        m_paramRequests.clear();
}

std::vector<DevSimParamRequest> CSimDevice::ParamRequests() {
    std::lock_guard lock(m_mutex);
    return m_paramRequests;
}

// Called for state and record requests, and does nothing while logging is off. For a record call
// the command is the function in b and the selector is a; for a state call a is the command.
void CSimDevice::LogParamRequest(const corvia::CDecodedMessage& m) {
    std::lock_guard lock(m_mutex);
    if (!m_logParams)
        return;
    DevSimParamRequest r;
    r.type = m.type;
    if (m.type == MsgType::Record) {
        r.command = m.b;
        r.set = m.flag != 0;
        r.selector = m.a;
        r.record.assign(m.data.begin(), m.data.end());
    } else {
        r.command = m.a;
        if (m.type == MsgType::GetState) {
            // A read carries two blocks, and both are kept: the first as input, the second as
            // record. A write has its record in the first.
            r.input.assign(m.data.begin(), m.data.end());
            r.record.assign(m.data2.begin(), m.data2.end());
        } else {
            r.record.assign(m.data.begin(), m.data.end());
        }
    }
    m_paramRequests.push_back(std::move(r));
}

std::vector<DevSimStreamRequest> CSimDevice::StreamRequests() {
    std::lock_guard lock(m_mutex);
    return m_streamRequests;
}

int CSimDevice::ControlSessions() {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (auto& c : m_connections)
        n += c->control && !c->done;
    return n;
}

// Op 0 adds an account, 1 changes one, and another value deletes. The record is checked in full
// for each of them, a deletion included. The caller's group is the one copied at login, and
// sessions already open keep theirs whatever is changed here.
int CSimDevice::ChangeUser(const CConnection& c, int op, std::span<const uint8_t> record) {
    CORVIA_USER_RECORD r;
    memcpy(&r, record.data(), sizeof r);
    // The client's fields may lack a terminating zero, so the lengths are bounded. A name or
    // password that fills its whole field is refused.
    size_t nameLength = strnlen(r.name, sizeof r.name);
    size_t passwordLength = strnlen(r.password, sizeof r.password);
    if (nameLength == 0 || nameLength == sizeof r.name || passwordLength == sizeof r.password ||
        r.group < CORVIA_GROUP_SUPER || r.group > CORVIA_GROUP_GENERAL)
        return CORVIA_ERR_INVALID_ARGUMENT;
    const std::string name(r.name, nameLength);
    const std::string password(r.password, passwordLength);
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_accounts.begin(), m_accounts.end(),
                           [&](const DevSimAccount& a) { return a.name == name; });
    // An account manages only the groups below its own; anyone may change their own password.
    switch (op) {
    case 0:
        // A lower number ranks higher: group 0 can add accounts of groups 1 and 2, group 1 those
        // of group 2, and nobody one of group 0.
        if (c.group >= r.group)
            return CORVIA_ERR_NO_PERMISSION;
        if (it != m_accounts.end() || m_accounts.size() >= 32)
            return CORVIA_ERR_INVALID_ARGUMENT;
        m_accounts.push_back({name, password, r.group,
                              r.group == CORVIA_GROUP_GENERAL ? kRightLive | kRightPlayback : kAllRights});
        return CORVIA_OK;
    case 1: {
        if (it == m_accounts.end())
            return CORVIA_ERR_INVALID_ARGUMENT;
        // The group must stay the same, so that the exception for one's own account covers the
        // password and not a promotion.
        bool self = it->name == c.account && r.group == it->group;
        // Both the old and the new group must be below the caller's, so group 1 can neither alter
        // an equal nor lift an account of group 2 to its own level.
        if (!self && (c.group >= it->group || c.group >= r.group))
            return CORVIA_ERR_NO_PERMISSION;
        // An empty password keeps the current one: the list never tells the client what it is.
        if (!password.empty())
            it->password = password;
        it->group = r.group;
        return CORVIA_OK;
    }
    default:
        if (it == m_accounts.end())
            return CORVIA_ERR_INVALID_ARGUMENT;
        if (c.group >= it->group)
            return CORVIA_ERR_NO_PERMISSION;
        m_accounts.erase(it);
        return CORVIA_OK;
    }
}

// Sends the records under the request's id, and the caller's reply with the same id closes the
// list. Their total size must be a multiple of recordSize. An empty list sends no batch, so the
// reply alone tells the client that there is nothing.
bool CSimDevice::SendBatches(CConnection& c, uint32_t id, uint32_t recordSize,
                             const std::vector<uint8_t>& records) {
    const size_t batchBytes = size_t{kBatchSize} * recordSize;
    for (size_t offset = 0; offset < records.size(); offset += batchBytes) {
        size_t n = std::min(batchBytes, records.size() - offset);
        auto w = BeginMessage(MsgType::Batch, id);
        w.U32(recordSize);
        w.U32(static_cast<uint32_t>(n / recordSize));
        w.Raw(records.data() + offset, n);
        if (c.channel->Send(w.Data()) < 0)
            return false;
    }
    return true;
}

std::vector<uint8_t> CSimDevice::Firmware() {
    std::lock_guard lock(m_mutex);
    return m_firmware;
}

std::vector<uint8_t> CSimDevice::ConfigFile() {
    std::lock_guard lock(m_mutex);
    return m_configFile;
}

std::vector<DevSimAccount> CSimDevice::Accounts() {
    std::lock_guard lock(m_mutex);
    return m_accounts;
}

// The bytes of the last accepted SetTime as the client sent them; a refused one leaves them alone.
std::vector<uint8_t> CSimDevice::LastTimeRecord() {
    std::lock_guard lock(m_mutex);
    return m_lastTime;
}

int CSimDevice::ZoneIndex() const {
    return ZoneOfBias(m_biasMinutes);
}

// SetTime changes only the offset, so the host's clock is untouched and devices in one process can
// each have their own time.
int64_t CSimDevice::UtcNowMs() const {
    return SystemNowMs() + m_clockOffsetMs;
}

} // namespace devsim
