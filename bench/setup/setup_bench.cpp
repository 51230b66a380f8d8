// Setup benchmarks, in one process with a data directory of its own.
// LAN search: 200 simulated IP cameras in this process on 127.0.0.30 to 127.0.0.229; the search
// dialog, offscreen, from its Search command until all 200 rows are listed, against one UDP socket
// that sends the same 200 probes and receives the 200 answers.
// Operation log: a database of 100,000 entries within one day (several accounts, devices, channels
// and regions, names with non-ASCII characters); the page's query until its list holds every row and
// has painted its first screen, against the same SELECT on the same view with the same bound values
// stepped through the sqlite3 C API, every column read as text.
#include "bench/support/ui_thread.h"

#include "app/config_database.h"
#include "app/device_record.h"
#include "app/region_record.h"
#include "app/user_manager.h"
#include "device_tree/search_device_dlg.h"
#include "media/devices/device_manager.h"
#include "platform/corvia/corvia.h"
#include "platform/corvia/lan_search.h"
#include "platform/win/ole_datetime.h"
#include "setup/preferences/operate_log_dlg.h"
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
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// The function-local static creates the folder at the first call, so only the process that calls
// this gets one. The restarted process never does: it takes the path from the environment instead.
QTemporaryDir& SetupBenchFolder() {
    static QTemporaryDir folder(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/tessaron-bench-XXXXXX")
                                                          : QDir::tempPath() + "/tessaron-bench-XXXXXX");
    return folder;
}

constexpr int kSearchedCameras = 200;
constexpr uint32_t kFirstCameraAddress = 0x7F00001E; // 127.0.0.30

// Only the last octet is computed, so the result is a valid address for i up to 225. Camera 0 gets
// 30 and camera 199 gets 229.
std::string CameraAddress(int i) {
    return "127.0.0." + std::to_string((kFirstCameraAddress & 0xFF) + uint32_t(i));
}

// The simulated cameras, started once for every LAN search benchmark.
struct SearchedCameras {
    // Stops at the first camera that cannot be added and leaves the reason in failure, where both
    // LAN benchmarks look before they measure.
    SearchedCameras() {
        // Each camera holds a few sockets.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        // Raises the soft limit to 8192 or to the hard limit if that is lower, and never lowers
        // it. With soft 1024 and hard 4096 the result is 4096; a soft limit already at 65536
        // stays.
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
    // Held by value, so the cameras stay up as long as the static object in Cameras().
    devsim::CDevSimServer server;
    std::string failure;
};

// Built on first use, so a run filtered to the operation log benchmarks starts no cameras.
SearchedCameras& Cameras() {
    static SearchedCameras cameras;
    return cameras;
}

// The row count is read as soon as OnSearch returns, with no event loop in between. The benchmark
// therefore relies on OnSearch waiting for the answers and filling the list itself.
void BM_LanSearchDialog(benchmark::State& state) {
    if (!Cameras().failure.empty()) {
        state.SkipWithError(Cameras().failure.c_str());
        return;
    }
    CSearchDeviceDlg dialog;
    dialog.Create();
    dialog.show();
    // Handles the events left over from showing the dialog, so that the first timed search does
    // not pay for them.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dialog.OnSearch();
        // The count must match exactly, so each search has to start from an empty list: rows
        // appended to those of the previous iteration would give 400 and end the benchmark.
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
    // Answers can arrive while probes are still being sent and nobody is reading. They wait in
    // this buffer, and the kernel drops datagrams that do not fit.
    const int receiveBuffer = corvia::kReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the kernel picks a free one.
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    std::vector<CORVIA_DEVICE_INFO> answers;
    for (auto _ : state) {
        uint8_t probe[corvia::kProbeSize];
        std::memcpy(probe, corvia::kProbeMagic, 4);
        // A new random token in bytes 4 to 11 of each iteration's probe. Answers carry it at the
        // same offset, which lets the receive loop tell them from late answers to an earlier
        // iteration.
        randombytes_buf(probe + 4, 8);
        for (int i = 0; i < kSearchedCameras; ++i) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(kFirstCameraAddress + uint32_t(i));
            to.sin_port = htons(corvia::kSearchPort);
            sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        // Clearing keeps the capacity, so later iterations do not pay for growing the vector.
        answers.clear();
        while (static_cast<int>(answers.size()) < kSearchedCameras) {
            pollfd p{fd, POLLIN, 0};
            // The three seconds start again for each datagram, so they limit the silence between
            // answers and not the whole search. A timeout leaves the count short, which the check
            // after the loop reports.
            if (poll(&p, 1, 3000) <= 0)
                break;
            uint8_t answer[corvia::kAnswerSize];
            // A failed or short receive, or an answer with another token, is passed over without
            // being counted.
            if (recv(fd, answer, sizeof answer, 0) != static_cast<ssize_t>(sizeof answer) ||
                std::memcmp(answer + 4, probe + 4, 8) != 0)
                continue;
            CORVIA_DEVICE_INFO& info = answers.emplace_back();
            // The device information starts at byte 12, after the header and the token. Copying it
            // avoids reading a struct from a byte buffer that may not be aligned for it.
            std::memcpy(&info, answer + 12, sizeof info);
        }
        // Leaves the loop with break instead of return, so that the socket is still closed below.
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

// Real time is used because a search mostly waits for work done on other threads, which the CPU
// time of the benchmark thread would not show.
BENCHMARK(BM_LanSearchDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LanSearchRawSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

constexpr int kLogRows = 100000;
// Used both for the entries and for the bounds of both queries, so the range always covers the
// whole log.
const QDate kLogDay(2026, 3, 14);

// The second number in statm is the resident set in pages, hence the multiplication by the page
// size. Gives 0 when the file cannot be read.
long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Four regions, eight cameras, six accounts; 100,000 entries spread over the day. Once per process.
bool FillLogDatabase() {
    // -1 means not tried yet, 0 failed, 1 filled.
    static int result = -1;
    if (result >= 0)
        return result == 1;
    // Marked as failed until the commit succeeds. Every early return below then makes later calls
    // fail at once, instead of adding a second set of regions and devices to a half-filled
    // database.
    result = 0;
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    if (!db.Connect())
        return false;
    const char* regionNames[] = {"北门 North gate", "Entrée", "Lager Süd", "停车场"};
    std::vector<int> regions;
    for (const char* name : regionNames) {
        RegionRecord region;
        region.name = QString::fromUtf8(name);
        if (!db.InsertRegion(region))
            return false;
        regions.push_back(region.regionId);
    }
    CDeviceManager& manager = CDeviceManager::GetInstance();
    std::vector<int> devices;
    for (int i = 0; i < 8; ++i) {
        DeviceInfoRecord info;
        // The model's defaults are loaded first, so that the values set below replace them and not
        // the other way round.
        if (!manager.GetModelDefaults(QStringLiteral("IPC"), info))
            return false;
        info.model = QStringLiteral("IPC");
        info.name = QString::fromUtf8("摄像机 Kamera %1").arg(i + 1);
        info.address = QStringLiteral("127.0.0.%1").arg(i + 1);
        info.channelCount = 1;
        DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
        manager.ApplyChannelDefaults(record, nullptr);
        record.channels[0].name = QString::fromUtf8("通道 Kanal %1").arg(i + 1);
        // Eight cameras over four regions: cameras 0 and 4 share the first region, 1 and 5 the
        // second, and so on.
        record.channels[0].regionId = regions[static_cast<size_t>(i) % regions.size()];
        if (!db.InsertDevice(record))
            return false;
        devices.push_back(record.deviceId);
    }
    const QString accounts[] = {"root", "admin", "操作员", "opérateur", "nightshift", "guard"};
    // One transaction around all the inserts; otherwise SQLite would commit each of the 100,000
    // rows on its own.
    CConfigDatabase::CTransaction transaction(db);
    const QDateTime start(kLogDay, QTime(0, 0, 0));
    for (int i = 0; i < kLogRows; ++i) {
        // Entries are about 864 ms apart: the first at 00:00:00, the last at 23:59:58.136, inside
        // the queried range. The product exceeds 32 bits, hence the cast before multiplying.
        const QDateTime time = start.addMSecs(static_cast<qint64>(i) * 86399000 / kLogRows);
        // Every third entry belongs to no device and gets channel -1; the others go round the
        // cameras with channel 0. Entry 3 has no device, entry 4 has the fifth camera. As accounts
        // repeat every six entries, "root" and "opérateur" appear only on entries without a
        // device.
        const int device = i % 3 == 0 ? 0 : devices[static_cast<size_t>(i) % devices.size()];
        if (!db.InsertOperateLog(time, accounts[i % 6],
                                 QString::fromUtf8("抓图 snapshot %1 réussi").arg(i % 97), device,
                                 device != 0 ? 0 : -1))
            return false;
    }
    if (!transaction.Commit())
        return false;
    result = 1;
    return true;
}

void BM_OperateLogPageQuery(benchmark::State& state) {
    if (!FillLogDatabase()) {
        state.SkipWithError("cannot fill the log database");
        return;
    }
    CUserManager& users = CUserManager::GetInstance();
    // The users are loaded before the super admin is registered. If the function runs again in
    // this process and the account is there, both steps are skipped.
    if (users.GetSuperAdmin() == nullptr &&
        (!users.LoadUsers() || !users.RegisterSuperAdmin("root", "bench"))) {
        state.SkipWithError("cannot register the user");
        return;
    }
    COperateLogDlg page;
    page.Create(nullptr);
    page.resize(1200, 800);
    page.show();
    page.SetRange(QDateTime(kLogDay, QTime(0, 0, 0)), QDateTime(kLogDay, QTime(23, 59, 59)));
    long kept = 0;
    for (auto _ : state) {
        const long before = ResidentBytes();
        if (!page.OnQuery() || page.m_list.GetItemCount() != kLogRows) {
            state.SkipWithError("the query did not list every row");
            return;
        }
        // Paints at once, inside the timed part, where update() would only queue a paint event. It
        // needs the page to be visible, so show() has to come first.
        page.m_list.viewport()->repaint();
        // Keeps the largest growth of any iteration, since later ones may reuse memory that the
        // process already holds.
        kept = std::max(kept, ResidentBytes() - before);
        // Emptying the list is not part of the query, so it is left out of the time.
        state.PauseTiming();
        page.m_list.DeleteAllItems();
        state.ResumeTiming();
    }
    state.counters["rows"] = kLogRows;
    // The inverted rate is the time of one iteration divided by the rows, in seconds: 50 ms for
    // 100,000 rows gives 5e-7, or 500 ns.
    state.counters["ns_per_row"] = benchmark::Counter(
        kLogRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["page_bytes"] = static_cast<double>(kept);
}

void BindUtf8(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is necessary because utf8 is destroyed
    // when this function returns. Parameter indexes start at 1.
    sqlite3_bind_text(statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void BM_OperateLogSqlite3Baseline(benchmark::State& state) {
    if (!FillLogDatabase()) {
        state.SkipWithError("cannot fill the log database");
        return;
    }
    // A second connection to the file that FillLogDatabase filled; it sees the rows because they
    // are committed.
    const QByteArray path = QFile::encodeName(CConfigDatabase::GetInstance().GetFilePath());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        // SQLite may hand out a handle even when opening fails, and it must still be closed;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return;
    }
    int found = 0;
    for (auto _ : state) {
        sqlite3_stmt* query = nullptr;
        // Prepared anew in each iteration, so compiling the statement counts towards the measured
        // time.
        sqlite3_prepare_v2(
            db,
            "SELECT Log_time, User_Account, Description, Device_Name, Channel_Name, Region_name "
            "FROM operate_log_query WHERE Log_time >= ? AND Log_time <= ? ORDER BY Log_time",
            -1, &query, nullptr);
        BindUtf8(query, 1, CConfigDatabase::ToDbTime(QDateTime(kLogDay, QTime(0, 0, 0))));
        BindUtf8(query, 2, CConfigDatabase::ToDbTime(QDateTime(kLogDay, QTime(23, 59, 59))));
        // Reset for each iteration, so the counters below describe one query and not the sum of
        // them all.
        found = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            for (int column = 0; column < 6; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(query, column));
            ++found;
        }
        // Must happen before sqlite3_close, which refuses to close a connection that still has
        // statements.
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    state.counters["rows"] = found;
    state.counters["ns_per_row"] = benchmark::Counter(found, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

BENCHMARK(BM_OperateLogPageQuery)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OperateLogSqlite3Baseline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Runs in two passes. The first creates the folder, puts its path in both variables and restarts
// the program; the second finds them equal and runs the benchmarks. A TESSARON_HOME set on its own
// fails the comparison, so that directory is neither filled nor removed at the end.
int main(int argc, char** argv) {
    // The database keeps its file in the data directory, which the settings read before main: start
    // again with the benchmark's own folder as the data directory.
    if (!qEnvironmentVariableIsSet("TESSARON_BENCH_HOME") ||
        qEnvironmentVariable("TESSARON_BENCH_HOME") != qEnvironmentVariable("TESSARON_HOME")) {
        if (!SetupBenchFolder().isValid())
            return 1;
        // The folder has to outlast this pass; the restarted program removes it.
        SetupBenchFolder().setAutoRemove(false);
        const QByteArray home = QFile::encodeName(SetupBenchFolder().path());
        setenv("TESSARON_HOME", home.constData(), 1);
        setenv("TESSARON_BENCH_HOME", home.constData(), 1);
        // Passes the arguments on unchanged, so benchmark flags survive the restart. execv returns
        // only on failure, which makes the next line the error exit.
        execv("/proc/self/exe", argv);
        return 1;
    }
    PinLocalTimeZone();
    // A separate count of 1 shows Qt only the program name and leaves argc intact for
    // benchmark::Initialize. It must live as long as the application object, which keeps a
    // reference to it.
    int qtArgc = 1;
    bench::UiThread ui(qtArgc, argv);
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    appearance.LoadLanguages(QStringLiteral("Language.so"));
    appearance.ApplyLanguage();
    appearance.LoadSkin(QStringLiteral("Skin.so"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The database is closed before the folder holding its file is deleted.
    CConfigDatabase::GetInstance().Close();
    QDir(qEnvironmentVariable("TESSARON_HOME")).removeRecursively();
    return 0;
}
