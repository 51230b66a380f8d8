// 36 unpaced live streams of 4 Mbit/s frames from the simulator through libcorvia into a counting
// callback, against a plain loopback TCP transfer of the same frames in the same run.
#include "platform/corvia/corvia.h"
#include "platform/corvia/wire.h"
#include "tools/devsim/devsim_server.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Compares the library's delivery rate with a plain TCP baseline by giving both cases the same
// counters and the same clock. Whoever delivers data, a library thread or a receiver thread, adds
// to its own StreamCounter, and Measure reads the sum before and after each sleep. Setup and
// teardown stay outside the timed intervals. In both cases the counters are handed out by address,
// so delivery has to be stopped before they go out of scope.
constexpr int kStreams = 36;
constexpr int kWidth = 640, kHeight = 480, kFps = 25, kKbps = 4000, kHeaderSize = 16;
constexpr auto kInterval = std::chrono::milliseconds(500);

// One stream's delivered bytes and the thread that delivers them. Each stream owns its slot, so the
// counting shares nothing between streams.
struct alignas(64) StreamCounter {
    std::atomic<uint64_t> bytes{0};
    // Guards thread: the release store in Callback pairs with the acquire load in
    // DeliveryCpuSeconds, so a reader that sees true also sees the thread id written before it.
    std::atomic<bool> known{false};
    pthread_t thread{};
    // The first call records the calling thread and later calls only add, so the CPU figures rely
    // on one thread serving a slot for the whole run. length must not be negative, because the
    // cast to unsigned would turn it into a huge count.
    static int Callback(int, int, uint8_t*, int length, int, int, int, void* user) {
        auto self = static_cast<StreamCounter*>(user);
        if (!self->known.load(std::memory_order_relaxed)) {
            self->thread = pthread_self();
            self->known.store(true, std::memory_order_release);
        }
        self->bytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
        return 0;
    }
};

// The slots are read one after another while delivery goes on, so the sum is no exact snapshot.
// Each counter only grows, so the difference of two sums is still a sound byte count.
uint64_t TotalBytes(const std::vector<StreamCounter>& counters) {
    uint64_t sum = 0;
    for (const auto& c : counters)
        sum += c.bytes.load(std::memory_order_relaxed);
    return sum;
}

// CPU time of the delivering threads, read while they run.
double DeliveryCpuSeconds(const std::vector<StreamCounter>& counters) {
    double sum = 0;
    for (const auto& c : counters) {
        clockid_t clock;
        timespec ts;
        // A thread's CPU clock can be read only while the thread exists, so this has to run before
        // the streams are stopped. A slot without a first delivery adds nothing.
        if (c.known.load(std::memory_order_acquire) && pthread_getcpuclockid(c.thread, &clock) == 0 &&
            clock_gettime(clock, &ts) == 0)
            sum += ts.tv_sec + ts.tv_nsec / 1e9;
    }
    return sum;
}

// What the simulator sends: the loop's frames with their device headers.
std::vector<std::vector<uint8_t>> Frames(const devsim::CSimVideoLoop& loop) {
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < loop.frames.size(); ++i)
        frames.push_back(
            devsim::CSimMedia::BuildFrame(kHeaderSize, 0, loop.key[i], 3, &loop.frames[i], nullptr));
    return frames;
}

// The stream the frames make up: its bit rate and its key and predicted frame sizes.
void ReportStream(benchmark::State& state) {
    auto loop = devsim::CSimMedia::Video(kWidth, kHeight, kFps, kKbps);
    if (!loop)
        return;
    double all = 0, key = 0, predicted = 0;
    int keys = 0;
    for (size_t i = 0; i < loop->frames.size(); ++i) {
        double n = static_cast<double>(loop->frames[i].size());
        all += n;
        (loop->key[i] ? key : predicted) += n;
        keys += loop->key[i] ? 1 : 0;
    }
    const auto frames = static_cast<double>(loop->frames.size());
    // Average frame size times frame rate: frames averaging 20,000 bytes at 25 a second give
    // 20,000 * 8 * 25 / 1e6 = 4 Mbit/s. The sizes are those of the loop's frames, before Frames
    // adds device headers.
    state.counters["stream_Mbit_s"] = all * 8 * kFps / frames / 1e6;
    state.counters["key_frame_KB"] = keys ? key / keys / 1e3 : 0;
    state.counters["p_frame_KB"] = frames > keys ? predicted / (frames - keys) / 1e3 : 0;
    state.counters["key_interval"] = loop->keyInterval;
}

// Turns session events into the value the benchmark thread waits on: 0 nothing yet, 2 address
// wanted, 1 logged in, -1 login refused. data is read as a login record for the login event only.
void SessionCallback(int, void* user, int event, void* data) {
    auto login = static_cast<std::atomic<int>*>(user);
    if (event == CORVIA_EVENT_LOGIN)
        *login = static_cast<CORVIA_LOGIN_RECORD*>(data)->state == 0 ? 1 : -1;
    if (event == CORVIA_EVENT_NEED_ADDRESS)
        *login = 2;
}

// Measures intervals of kInterval while the streams run; returns bytes and seconds.
template <typename Bytes>
void Measure(benchmark::State& state, Bytes bytes, uint64_t* total, double* seconds) {
    for (auto _ : state) {
        uint64_t before = bytes();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kInterval);
        // The sleep may overrun, so the time really spent is used and not kInterval. 40 MB in a
        // sleep that took 0.52 s counts as 77 MB/s, not 80.
        double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        *total += bytes() - before;
        *seconds += dt;
        state.SetIterationTime(dt);
    }
}

void BM_LibcorviaLiveStreams(benchmark::State& state) {
    devsim::DevSimDeviceConfig config;
    config.type = CORVIA_DEVICE_NVR;
    config.channels = kStreams;
    config.searchPort = 0;
    config.paced = false;
    config.width = kWidth;
    config.height = kHeight;
    config.fps = kFps;
    config.bitrateKbps = kKbps;
    // The same constant goes to BuildFrame in Frames, so both cases carry headers of equal size.
    config.headerSize = kHeaderSize;
    config.accounts = {{"bench", "bench", 0, devsim::kAllRights}};
    devsim::CDevSimServer server;
    std::string error;
    auto* device = server.AddDevice(config, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    CORVIA_Initialize();
    // The session keeps this address for its callback, so login has to outlive
    // CORVIA_DestroySession.
    std::atomic<int> login{0};
    int session = CORVIA_CreateSession(1, nullptr, "bench", "bench", device->MessagePort(),
                                       device->StreamPort(), 0, &SessionCallback, &login, 0);
    // The address may be supplied only once the session has asked for it. Login then leaves state
    // 2 when the login event arrives.
    while (login != 2)
        std::this_thread::yield();
    CORVIA_ADDRESS address{2, device->MessagePort(), device->Ipv4(), {}};
    CORVIA_UpdateDvsAddr(session, &address);
    while (login == 2)
        std::this_thread::yield();
    // Sized once and never resized, since each stream holds a pointer to its element.
    std::vector<StreamCounter> counters(kStreams);
    std::vector<int> streams;
    for (int i = 0; i < kStreams; ++i) {
        CORVIA_STREAM_REQUEST r{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, i, 0};
        streams.push_back(CORVIA_CreateRealTimeStream(session, &r, &StreamCounter::Callback, &counters[i]));
    }
    // Every stream delivers before the clock starts, so each thread's CPU is counted from the start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // One deadline covers all streams together, so the wait ends after 30 s however many are still
    // silent.
    for (const auto& c : counters)
        while (!c.known.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    uint64_t total = 0;
    double seconds = 0;
    const double cpuStart = DeliveryCpuSeconds(counters);
    Measure(
        state, [&] { return TotalBytes(counters); }, &total, &seconds);
    // Taken before the streams stop, while the delivering threads and their CPU clocks still
    // exist. Subtracting cpuStart removes what login and start-up cost.
    const double cpu = DeliveryCpuSeconds(counters) - cpuStart;
    for (int s : streams)
        CORVIA_StopStream(s);
    CORVIA_DestroySession(session);
    CORVIA_Uninitialize();
    server.Stop();
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = total / seconds / 1e6;
    // CPU milliseconds per 1e6 delivered bytes: 0.3 s of CPU for 600 MB gives 300 / 600 = 0.5.
    // With nothing delivered it reports 0 and avoids the division.
    state.counters["client_cpu_ms_per_MB"] = total ? cpu * 1000 / (total / 1e6) : 0;
    ReportStream(state);
}

// The limit: the same frames over plain loopback TCP, as many connections as streams, one sender and
// one receiver thread each, each frame one length-prefixed message written by one send. The receiver
// counts frame bytes as the streams' callback does.
void BM_PlainLoopbackTcp(benchmark::State& state) {
    auto loop = devsim::CSimMedia::Video(kWidth, kHeight, kFps, kKbps);
    if (!loop) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    // Built before the threads start and only read afterwards, so all senders share them without a
    // lock. A 20,000-byte frame becomes a 20,004-byte message.
    std::vector<std::vector<uint8_t>> messages;
    for (auto& frame : Frames(*loop)) {
        std::vector<uint8_t> m(4 + frame.size());
        corvia::StoreU32(m.data(), static_cast<uint32_t>(frame.size()));
        memcpy(m.data() + 4, frame.data(), frame.size());
        messages.push_back(std::move(m));
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one; getsockname writes it back into sa, which
    // the connects below use.
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(listener, kStreams) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::atomic<bool> stop{false};
    std::vector<StreamCounter> counters(kStreams);
    std::vector<std::thread> threads;
    std::vector<int> fds;
    for (int i = 0; i < kStreams; ++i) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        // The listen backlog completes the connection before accept is called, so one thread can
        // do both. Connecting and accepting one at a time makes c and s the two ends of the same
        // connection.
        connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        int s = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fds.push_back(c);
        fds.push_back(s);
        threads.emplace_back([&, s] {
            // stop is looked at only between sends, so a sender blocked on a full socket is
            // released by the shutdown below. MSG_NOSIGNAL makes that send fail with an error
            // where SIGPIPE would end the process.
            for (size_t index = 0; !stop; index = (index + 1) % messages.size())
                if (send(s, messages[index].data(), messages[index].size(), MSG_NOSIGNAL) < 0)
                    return;
        });
        threads.emplace_back([&, c, i] {
            std::vector<uint8_t> buffer(1 << 20);
            uint8_t head[4];
            // Kept across recv calls because TCP preserves no message boundaries: a prefix or a
            // frame may be split anywhere.
            size_t headFill = 0, left = 0; // of the current length prefix, of the current frame
            while (!stop) {
                ssize_t n = recv(c, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                uint64_t frameBytes = 0;
                // Walks the received bytes, switching between prefix and frame. For a 6-byte frame
                // and a recv of 7 bytes, 4 fill the prefix, 3 are counted and left is 3; the next
                // recv continues with those 3. A zero length leaves left at 0, so the next byte
                // starts a new prefix.
                for (size_t p = 0; p < static_cast<size_t>(n);) {
                    if (left == 0) {
                        head[headFill++] = buffer[p++];
                        if (headFill == 4) {
                            left = corvia::LoadU32(head);
                            headFill = 0;
                        }
                        continue;
                    }
                    size_t take = std::min(left, static_cast<size_t>(n) - p);
                    frameBytes += take;
                    left -= take;
                    p += take;
                }
                // The count is at most the 1 MiB buffer, so it fits an int. It is 0 when only
                // prefix bytes arrived.
                StreamCounter::Callback(0, 0, nullptr, static_cast<int>(frameBytes), 0, 0, 0, &counters[i]);
            }
        });
    }
    uint64_t total = 0;
    double seconds = 0;
    Measure(
        state, [&] { return TotalBytes(counters); }, &total, &seconds);
    stop = true;
    // Wakes threads blocked in send or recv, which would not notice stop by themselves. The
    // descriptors are closed only after the joins, so no thread can use a number that has been
    // reused.
    for (int fd : fds)
        shutdown(fd, SHUT_RDWR);
    for (auto& t : threads)
        t.join();
    for (int fd : fds)
        close(fd);
    close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = total / seconds / 1e6;
}

// Manual time makes the rate rest on the intervals Measure reports, leaving out setup. Six
// iterations of at least 500 ms give about 3 s of measurement on one set of connections.
BENCHMARK(BM_PlainLoopbackTcp)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcorviaLiveStreams)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
