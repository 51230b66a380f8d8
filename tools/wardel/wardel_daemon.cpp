#include "wardel_daemon.h"

#include "app/watchdog_block.h"
#include "platform/win/service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kKillWait = std::chrono::seconds(5);

void Report(int& readyFd, char result) {
    if (readyFd >= 0) {
        [[maybe_unused]] ssize_t written = ::write(readyFd, &result, 1);
        ::close(readyFd);
        readyFd = -1;
    }
}

void ShortPause() {
    timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

std::string CWardelDaemon::LockPath(const std::string& recordPath) {
    return recordPath + ".lock";
}

CWardelDaemon::CWardelDaemon(Options options) : m_options(std::move(options)) {}

int CWardelDaemon::Run(int readyFd) {
    // Stop requests and child exits are taken synchronously by the wait below.
    sigset_t signals;
    ::sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
        ::sigaddset(&signals, signal);
    }
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);

    if (!Start()) {
        Report(readyFd, '0');
        return 1;
    }
    Report(readyFd, '1');

    auto next = Clock::now();
    for (;;) {
        auto now = Clock::now();
        if (now >= next) {
            // A service whose record is gone (removed, or its data directory deleted) has no
            // business running on.
            if (::access(m_options.recordPath.c_str(), F_OK) != 0 || EndWithHasEnded()) {
                break;
            }
            Tick(now);
            next = now + m_options.heartbeatInterval;
            continue;
        }
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
        timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                         static_cast<long>(wait.count() % 1000000000)};
        siginfo_t info{};
        int signal = ::sigtimedwait(&signals, &info, &timeout);
        if (signal == SIGCHLD) {
            ReapChildren();
        } else if (signal > 0) {
            break;
        }
    }
    Finish();
    return 0;
}

bool CWardelDaemon::Start() {
    // One daemon per data directory: a second one would take over the first one's block. The lock
    // goes with this process, however it ends.
    std::string lockPath = LockPath(m_options.recordPath);
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    if (m_options.endWith != 0) {
        // A process that has gone already (or never was) leaves nothing to watch.
        m_endWithFd = static_cast<int>(::syscall(SYS_pidfd_open, m_options.endWith, 0));
        if (m_endWithFd < 0) {
            return false;
        }
    }
    std::string name = CSharedBlock::ObjectName(WatchdogBlock::kName, m_options.dataDirectory);
    if (!m_block.Create(name, WatchdogBlock::kSize)) {
        return false;
    }
    CServiceRecord record;
    if (record.Load(m_options.recordPath)) {
        record.SetInt(CServiceRecord::kPid, ::getpid());
        record.Set(CServiceRecord::kProgram, m_options.selfProgram);
        if (record.Save(m_options.recordPath)) {
            return true;
        }
    }
    m_block.Remove();
    m_block.Close();
    return false;
}

bool CWardelDaemon::EndWithHasEnded() const {
    if (m_endWithFd < 0) {
        return false;
    }
    pollfd ended{m_endWithFd, POLLIN, 0};
    return ::poll(&ended, 1, 0) == 1;
}

void CWardelDaemon::Finish() {
    if (m_endWithFd >= 0) {
        ::close(m_endWithFd);
        m_endWithFd = -1;
    }
    m_block.Remove();
    m_block.Close();
    CServiceRecord record;
    if (record.Load(m_options.recordPath) && record.GetInt(CServiceRecord::kPid, 0) == ::getpid()) {
        record.SetInt(CServiceRecord::kPid, 0);
        record.Save(m_options.recordPath);
    }
}

void CWardelDaemon::Tick(Clock::time_point now) {
    ReapChildren();
    if (m_block.ReadU32(WatchdogBlock::kRunning) != 1) {
        m_raisedAt.reset();
        return;
    }
    // Still linked but gone: the program ended without unlinking.
    if (!IsProcessAlive(static_cast<int>(m_block.ReadU32(WatchdogBlock::kProcessId)))) {
        Restart();
        return;
    }
    if (m_block.ReadU32(WatchdogBlock::kHeartbeat) == 0 || !m_raisedAt) {
        m_block.WriteU32(WatchdogBlock::kHeartbeat, 1);
        m_raisedAt = now;
        return;
    }
    if (now - *m_raisedAt >= m_options.heartbeatTimeout) {
        Restart();
    }
}

void CWardelDaemon::Restart() {
    int pid = static_cast<int>(m_block.ReadU32(WatchdogBlock::kProcessId));
    // Only our own program is ever stopped; a recycled pid belongs to someone else.
    if (IsServiceProcessRunning(pid, m_options.program)) {
        KillProgram(pid);
    }
    // The dead program's link is dropped so that it does not trigger another restart; the new
    // program links itself again.
    m_block.WriteU32(WatchdogBlock::kRunning, 0);
    m_block.WriteU32(WatchdogBlock::kProcessId, 0);
    m_block.WriteU32(WatchdogBlock::kThreadId, 0);
    m_block.WriteU32(WatchdogBlock::kHeartbeat, 0);
    m_raisedAt.reset();

    // The program beside this watchdog, never a path read from the block.
    const std::string& program = m_options.program;
    if (::access(program.c_str(), X_OK) != 0) {
        return;
    }
    const pid_t daemon = ::getpid();
    pid_t child = ::fork();
    if (child != 0) {
        return;
    }
    if (m_options.endWith != 0) {
        // The daemon has one thread, the one that forked: the signal comes when the daemon ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != daemon) {
            ::_exit(127);
        }
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    std::string directory = program.substr(0, program.rfind('/') + 1);
    if (::chdir(directory.c_str()) != 0) {
        ::_exit(127);
    }
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
}

void CWardelDaemon::KillProgram(int pid) {
    ::kill(pid, SIGKILL);
    auto deadline = Clock::now() + kKillWait;
    while (IsProcessAlive(pid) && Clock::now() < deadline) {
        ReapChildren();
        ShortPause();
    }
}

void CWardelDaemon::ReapChildren() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}
