// Setup benchmarks, in one process with a data directory of its own.
// LAN search: 200 simulated IP cameras in this process on 127.0.0.30 to 127.0.0.229; the search
// dialog, offscreen, from its Search command until all 200 rows are listed, against one UDP socket
// that sends the same 200 probes and receives the 200 answers.
#include "bench/support/ui_thread.h"

#include "app/config_database.h"
#include "platform/corvia/corvia.h"
#include "platform/corvia/lan_search.h"
#include "setup/devices/search_device_dlg.h"
#include "tools/devsim/devsim_server.h"
#include "ui/appearance_manager.h"
#include "ui/controls/list_ctrl_ex.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

QTemporaryDir& SetupBenchFolder() {
    static QTemporaryDir folder(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/tessaron-bench-XXXXXX")
                                                          : QDir::tempPath() + "/tessaron-bench-XXXXXX");
    return folder;
}

constexpr int kSearchedCameras = 200;
constexpr uint32_t kFirstCameraAddress = 0x7F00001E; // 127.0.0.30

std::string CameraAddress(int i) {
    return "127.0.0." + std::to_string((kFirstCameraAddress & 0xFF) + uint32_t(i));
}

// The simulated cameras, started once for every LAN search benchmark.
struct SearchedCameras {
    SearchedCameras() {
        // Each camera holds a few sockets.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
        setrlimit(RLIMIT_NOFILE, &files);
        CORVIA_Initialize();
        std::string targets;
        for (int i = 0; i < kSearchedCameras; ++i) {
            devsim::DevSimDeviceConfig config;
            config.address = CameraAddress(i);
            config.name = "Camera " + std::to_string(i + 1);
            config.searchPort = corvia::kSearchPort;
            std::string error;
            if (server.AddDevice(config, &error) == nullptr) {
                failure = error;
                return;
            }
            targets += (targets.empty() ? "" : ",") + config.address;
        }
        if (CORVIA_SetSearchAddresses(targets.c_str()) != CORVIA_OK)
            failure = "search addresses refused";
    }
    devsim::CDevSimServer server;
    std::string failure;
};

SearchedCameras& Cameras() {
    static SearchedCameras cameras;
    return cameras;
}

void BM_LanSearchDialog(benchmark::State& state) {
    if (!Cameras().failure.empty()) {
        state.SkipWithError(Cameras().failure.c_str());
        return;
    }
    CSearchDeviceDlg dialog;
    dialog.Create();
    dialog.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dialog.OnSearch();
        if (dialog.m_list->GetItemCount() != kSearchedCameras) {
            state.SkipWithError("not every camera was listed");
            return;
        }
    }
    // Seconds per device.
    state.counters["per_device"] = benchmark::Counter(
        kSearchedCameras, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LanSearchRawSocket(benchmark::State& state) {
    if (!Cameras().failure.empty()) {
        state.SkipWithError(Cameras().failure.c_str());
        return;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int receiveBuffer = corvia::kReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    std::vector<CORVIA_DEVICE_INFO> answers;
    for (auto _ : state) {
        uint8_t probe[corvia::kProbeSize];
        std::memcpy(probe, corvia::kProbeMagic, 4);
        randombytes_buf(probe + 4, 8);
        for (int i = 0; i < kSearchedCameras; ++i) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(kFirstCameraAddress + uint32_t(i));
            to.sin_port = htons(corvia::kSearchPort);
            sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        answers.clear();
        while (static_cast<int>(answers.size()) < kSearchedCameras) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0)
                break;
            uint8_t answer[corvia::kAnswerSize];
            if (recv(fd, answer, sizeof answer, 0) != static_cast<ssize_t>(sizeof answer) ||
                std::memcmp(answer + 4, probe + 4, 8) != 0)
                continue;
            CORVIA_DEVICE_INFO& info = answers.emplace_back();
            std::memcpy(&info, answer + 12, sizeof info);
        }
        if (static_cast<int>(answers.size()) != kSearchedCameras) {
            state.SkipWithError("not every camera answered");
            break;
        }
    }
    close(fd);
    // Seconds per device.
    state.counters["per_device"] = benchmark::Counter(
        kSearchedCameras, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LanSearchDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LanSearchRawSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // The database keeps its file in the data directory, which the settings read before main: start
    // again with the benchmark's own folder as the data directory.
    if (!qEnvironmentVariableIsSet("TESSARON_BENCH_HOME") ||
        qEnvironmentVariable("TESSARON_BENCH_HOME") != qEnvironmentVariable("TESSARON_HOME")) {
        if (!SetupBenchFolder().isValid())
            return 1;
        SetupBenchFolder().setAutoRemove(false);
        const QByteArray home = QFile::encodeName(SetupBenchFolder().path());
        setenv("TESSARON_HOME", home.constData(), 1);
        setenv("TESSARON_BENCH_HOME", home.constData(), 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    int qtArgc = 1;
    bench::UiThread ui(qtArgc, argv);
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    appearance.LoadLanguages(QStringLiteral("Language.so"));
    appearance.ApplyLanguage();
    appearance.LoadSkin(QStringLiteral("Skin.so"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CConfigDatabase::GetInstance().Close();
    QDir(qEnvironmentVariable("TESSARON_HOME")).removeRecursively();
    return 0;
}
