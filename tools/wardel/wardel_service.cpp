/*
 * Carries out the install, start, stop and remove commands of the watchdog service, each returning
 * a process exit code. The service record on disk is what they share: it marks the service as
 * installed and holds the daemon's pid, program and heartbeat settings. Starting forks a detached
 * process that runs CWardelDaemon and waits on a pipe for its verdict. Stopping signals the
 * recorded pid, waits for the process to go, then clears what it may have left behind.
 */
#include "wardel_service.h"

#include "wardel_daemon.h"

#include "app/watchdog_block.h"
#include "platform/win/service.h"
#include "platform/win/shared_block.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// Keys in the service record; both values are in milliseconds.
constexpr char kHeartbeatInterval[] = "HeartbeatInterval";
constexpr char kHeartbeatTimeout[] = "HeartbeatTimeout";
constexpr long kDefaultInterval = 2000;
constexpr long kDefaultTimeout = 30000;
constexpr int kStartWaitMs = 10000;
// Set only by the tests' launcher (tests/support/with-home.sh) to its own pid: a daemon a test starts
// ends with the test, however the test ends.
constexpr char kEndWithVariable[] = "WARDEL_END_WITH_PID";

// Checks pid and program together every 20 ms, so a pid reused by another program counts as gone.
// Returns false once the limit passes with the daemon still running.
bool WaitUntilGone(int pid, const std::string& program, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (IsServiceProcessRunning(pid, program)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

// Puts the daemon beside no terminal and holds no descriptor of the caller but `keep`.
void Detach(int keep) {
    ::umask(077);
    // Leaving the caller's directory keeps the daemon from pinning its file system.
    if (::chdir("/") != 0) {
        ::_exit(1);
    }
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep) {
            ::close(fd);
        }
    }
}

} // namespace

// Members are initialised in declaration order, so m_dataDirectory must be declared before
// m_recordPath, which is built from it.
CWardelService::CWardelService()
    : m_dataDirectory(GetDataDirectory()),
      m_recordPath(CServiceRecord::PathIn(m_dataDirectory, WatchdogBlock::kServiceName)),
      m_selfProgram(GetProgramPath()) {}

int CWardelService::Install() {
    CServiceRecord record;
    if (record.Load(m_recordPath)) {
        std::fprintf(stderr, "%s is already installed.\n", WatchdogBlock::kServiceName);
        return 1;
    }
    // Taking the error code keeps this call from throwing on a file system error; the save below
    // decides whether installing worked.
    std::error_code error;
    std::filesystem::create_directories(m_dataDirectory, error);
    record.Set(CServiceRecord::kName, WatchdogBlock::kServiceName);
    record.Set(CServiceRecord::kProgram, m_selfProgram);
    record.SetInt(CServiceRecord::kPid, 0);
    record.SetInt(kHeartbeatInterval, kDefaultInterval);
    record.SetInt(kHeartbeatTimeout, kDefaultTimeout);
    if (!record.Save(m_recordPath)) {
        std::fprintf(stderr, "Cannot write %s.\n", m_recordPath.c_str());
        return 1;
    }
    std::printf("%s installed.\n", WatchdogBlock::kServiceName);
    return 0;
}

bool CWardelService::LoadInstalled(CServiceRecord& record) const {
    if (record.Load(m_recordPath)) {
        return true;
    }
    std::fprintf(stderr, "%s is not installed.\n", WatchdogBlock::kServiceName);
    return false;
}

bool CWardelService::IsRunning(const CServiceRecord& record) {
    return IsServiceProcessRunning(static_cast<int>(record.GetInt(CServiceRecord::kPid, 0)),
                                   record.Get(CServiceRecord::kProgram));
}

int CWardelService::Start() {
    CServiceRecord record;
    if (!LoadInstalled(record)) {
        return 1;
    }
    // This is only an early answer: two starts at once can both pass it, and the daemon's file
    // lock then turns one of them away.
    if (IsRunning(record)) {
        std::fprintf(stderr, "%s is already running.\n", WatchdogBlock::kServiceName);
        return 1;
    }
    CWardelDaemon::Options options;
    options.recordPath = m_recordPath;
    options.dataDirectory = m_dataDirectory;
    options.program = GetProgramDirectory() + "/tessaron";
    options.selfProgram = m_selfProgram;
    // The interval is at least 100 ms and the timeout at least one interval: recorded values of 50
    // and 60 both become 100.
    long interval = std::max(100L, record.GetInt(kHeartbeatInterval, kDefaultInterval));
    long timeout = std::max(interval, record.GetInt(kHeartbeatTimeout, kDefaultTimeout));
    options.heartbeatInterval = std::chrono::milliseconds(interval);
    options.heartbeatTimeout = std::chrono::milliseconds(timeout);
    // Text that is not a number, or a negative one, becomes 0, which means the daemon is tied to
    // no process.
    if (const char* endWith = std::getenv(kEndWithVariable); endWith != nullptr) {
        options.endWith = std::max(0, std::atoi(endWith));
    }

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return 1;
    }
    // Pending output is flushed so that the child does not inherit a copy of it.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        // Twice forked, so the daemon belongs to no session and is nobody's child to wait for.
        ::close(ready[0]);
        ::setsid();
        // The middle process exits at once, which lets the caller's waitpid return without waiting
        // for the daemon.
        if (::fork() != 0) {
            ::_exit(0);
        }
        Detach(ready[1]);
        CWardelDaemon daemon(std::move(options));
        ::_exit(daemon.Run(ready[1]));
    }
    ::close(ready[1]);
    ::waitpid(child, nullptr, 0);
    // A daemon that dies before reporting closes the last write end, so read returns 0 bytes and
    // the start counts as failed without the full wait. This relies on the caller having closed
    // its own write end.
    pollfd wait{ready[0], POLLIN, 0};
    char result = '0';
    if (::poll(&wait, 1, kStartWaitMs) != 1 || ::read(ready[0], &result, 1) != 1) {
        result = '0';
    }
    ::close(ready[0]);
    if (result != '1') {
        std::fprintf(stderr, "%s could not start.\n", WatchdogBlock::kServiceName);
        return 1;
    }
    std::printf("%s started.\n", WatchdogBlock::kServiceName);
    return 0;
}

// Callers check IsRunning first, because kill with pid 0 would signal the caller's own process
// group.
bool CWardelService::StopDaemon(const CServiceRecord& daemon) {
    int pid = static_cast<int>(daemon.GetInt(CServiceRecord::kPid, 0));
    std::string program = daemon.Get(CServiceRecord::kProgram);
    ::kill(pid, SIGTERM);
    if (!WaitUntilGone(pid, program, std::chrono::seconds(10))) {
        ::kill(pid, SIGKILL);
        if (!WaitUntilGone(pid, program, std::chrono::seconds(5))) {
            return false;
        }
    }
    // A daemon that had to be killed could not remove its block.
    CSharedBlock::Remove(CSharedBlock::ObjectName(WatchdogBlock::kName, m_dataDirectory));
    // The record is loaded afresh because a daemon that ends normally rewrites it.
    CServiceRecord record;
    if (record.Load(m_recordPath)) {
        record.SetInt(CServiceRecord::kPid, 0);
        record.Save(m_recordPath);
    }
    return true;
}

int CWardelService::Stop() {
    CServiceRecord record;
    if (!LoadInstalled(record)) {
        return 1;
    }
    if (!IsRunning(record)) {
        std::fprintf(stderr, "%s is not running.\n", WatchdogBlock::kServiceName);
        return 1;
    }
    if (!StopDaemon(record)) {
        std::fprintf(stderr, "%s does not stop.\n", WatchdogBlock::kServiceName);
        return 1;
    }
    std::printf("%s stopped.\n", WatchdogBlock::kServiceName);
    return 0;
}

// The daemon is stopped before its record is deleted; if it does not stop, the record stays and
// the command can be repeated.
int CWardelService::Remove() {
    CServiceRecord record;
    if (!LoadInstalled(record)) {
        return 1;
    }
    if (IsRunning(record) && !StopDaemon(record)) {
        std::fprintf(stderr, "%s does not stop.\n", WatchdogBlock::kServiceName);
        return 1;
    }
    if (::unlink(m_recordPath.c_str()) != 0) {
        std::perror(m_recordPath.c_str());
        return 1;
    }
    ::unlink(CWardelDaemon::LockPath(m_recordPath).c_str());
    std::printf("%s removed.\n", WatchdogBlock::kServiceName);
    return 0;
}
