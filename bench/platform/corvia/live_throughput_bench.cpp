// 36 unpaced live streams of 4 Mbit/s frames from the simulator through libcorvia into a counting
// callback, against a plain loopback TCP transfer of the same frames in the same run.
#include "platform/corvia/corvia.h"
#include "tools/devsim/devsim_server.h"
#include "tools/devsim/sim_media.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStreams = 36;
constexpr int kWidth = 640, kHeight = 480, kFps = 25, kKbps = 4000;
constexpr auto kInterval = std::chrono::milliseconds(500);

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Bytes delivered and the CPU time of each delivering thread.
struct Counter {
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    std::vector<double> cpu = std::vector<double>(kStreams + 64, 0.0);
    static int Callback(int handle, int, uint8_t*, int length, int, int, int, void* user) {
        auto self = static_cast<Counter*>(user);
        self->bytes += static_cast<uint64_t>(length);
        double t = ThreadCpuSeconds();
        std::lock_guard g(self->lock);
        self->cpu[static_cast<size_t>(handle) % self->cpu.size()] = t;
        return 0;
    }
    double Cpu() {
        std::lock_guard g(lock);
        double sum = 0;
        for (double c : cpu)
            sum += c;
        return sum;
    }
};

void SessionCallback(int, void* user, int event, void* data) {
    auto login = static_cast<std::atomic<int>*>(user);
    if (event == CORVIA_EVENT_LOGIN)
        *login = static_cast<CORVIA_LOGIN_RECORD*>(data)->state == 0 ? 1 : -1;
    if (event == CORVIA_EVENT_NEED_ADDRESS)
        *login = 2;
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
    config.accounts = {{"bench", "bench", 0, devsim::kAllRights}};
    devsim::CDevSimServer server;
    std::string error;
    auto* device = server.AddDevice(config, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    CORVIA_Initialize();
    std::atomic<int> login{0};
    int session = CORVIA_CreateSession(1, nullptr, "bench", "bench", device->MessagePort(),
                                       device->StreamPort(), 0, &SessionCallback, &login, 0);
    while (login != 2)
        std::this_thread::yield();
    CORVIA_ADDRESS address{2, device->MessagePort(), device->Ipv4(), {}};
    CORVIA_UpdateDvsAddr(session, &address);
    while (login == 2)
        std::this_thread::yield();
    Counter counter;
    std::vector<int> streams;
    for (int i = 0; i < kStreams; ++i) {
        CORVIA_STREAM_REQUEST r{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, i, 0};
        streams.push_back(CORVIA_CreateRealTimeStream(session, &r, &Counter::Callback, &counter));
    }
    uint64_t total = 0;
    double seconds = 0;
    double cpuStart = counter.Cpu();
    for (auto _ : state) {
        uint64_t before = counter.bytes;
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kInterval);
        double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += counter.bytes - before;
        seconds += dt;
        state.SetIterationTime(dt);
    }
    double cpu = counter.Cpu() - cpuStart;
    for (int s : streams)
        CORVIA_StopStream(s);
    CORVIA_DestroySession(session);
    CORVIA_Uninitialize();
    server.Stop();
    state.SetBytesProcessed(static_cast<int64_t>(total));
    state.counters["MB/s"] = total / seconds / 1e6;
    state.counters["client_cpu_ms_per_MB"] = total ? cpu * 1000 / (total / 1e6) : 0;
}

// The same frames over plain loopback TCP: one sender and one receiver thread per stream.
void BM_PlainLoopbackTcp(benchmark::State& state) {
    auto loop = devsim::CSimMedia::Video(kWidth, kHeight, kFps, kKbps);
    if (!loop) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listener, kStreams);
    socklen_t len = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> bytes{0};
    std::vector<std::thread> threads;
    std::vector<int> fds;
    for (int i = 0; i < kStreams; ++i) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        int s = accept(listener, nullptr, nullptr);
        fds.push_back(c);
        fds.push_back(s);
        threads.emplace_back([&, s] {
            size_t index = 0;
            while (!stop) {
                const auto& f = loop->frames[index];
                index = (index + 1) % loop->frames.size();
                uint32_t n = static_cast<uint32_t>(f.size() + 16);
                std::vector<uint8_t> message(4 + n, 0);
                memcpy(message.data(), &n, 4);
                memcpy(message.data() + 20, f.data(), f.size());
                if (send(s, message.data(), message.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
        });
        threads.emplace_back([&, c] {
            std::vector<uint8_t> buffer(1 << 20);
            while (!stop) {
                ssize_t n = recv(c, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                bytes += static_cast<uint64_t>(n);
            }
        });
    }
    uint64_t total = 0;
    double seconds = 0;
    for (auto _ : state) {
        uint64_t before = bytes;
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kInterval);
        double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += bytes - before;
        seconds += dt;
        state.SetIterationTime(dt);
    }
    stop = true;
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

BENCHMARK(BM_PlainLoopbackTcp)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibcorviaLiveStreams)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
