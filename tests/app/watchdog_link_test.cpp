#include "app/watchdog_block.h"
#include "app/user_manager.h"
#include "app/watchdog_link.h"
#include "platform/win/service.h"
#include "platform/win/shared_block.h"
#include "process_test_support.h"
#include "support/wait_until.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace WatchdogBlock;

std::string BlockName() {
    return CSharedBlock::ObjectName(kName, GetDataDirectory());
}

std::string RecordPath() {
    return CServiceRecord::PathIn(GetDataDirectory(), kServiceName);
}

class WatchdogTest : public ::testing::Test {
protected:
    // Every case runs wardel through QProcess.
    void SetUp() override {
        SKIP_IF_QPROCESS_UNSUPPORTED();
        m_app = EnsureApplication();
        m_wardel = GetProgramDirectory() + "/wardel";
    }

    void TearDown() override {
        if (IsSkipped())
            return;
        // No daemon may outlive the test, whatever failed.
        Wardel("-p");
        Wardel("-r");
        CSharedBlock::Remove(BlockName());
    }

    int Wardel(const char* option) {
        return RunProgram(QString::fromStdString(m_wardel), {QString::fromLatin1(option)});
    }

    // Tightens the daemon's timing so that a test sees several heartbeats in well under a second.
    void SetTiming(long intervalMs, long timeoutMs) {
        CServiceRecord record;
        ASSERT_TRUE(record.Load(RecordPath()));
        record.SetInt("HeartbeatInterval", intervalMs);
        record.SetInt("HeartbeatTimeout", timeoutMs);
        ASSERT_TRUE(record.Save(RecordPath()));
    }

    // Copies of wardel and of a probe named "tessaron" in a folder of their own play the installed
    // pair: the daemon restarts the program that sits beside it.
    void CopyInstalledPair() {
        fs::path bin = GetProgramDirectory();
        m_folder = fs::path(GetDataDirectory()) / "install";
        fs::create_directories(m_folder);
        fs::copy_file(bin / "wardel", m_folder / "wardel");
        fs::copy_file(bin / "watchdog_probe", m_folder / "tessaron");
        m_wardel = (m_folder / "wardel").string();
        m_program = (m_folder / "tessaron").string();
        // Copies find the build's shared libraries, if they use any.
        setenv("LD_LIBRARY_PATH", bin.c_str(), 1);
    }

    static DWORD ServiceState() {
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenService(manager, "Wardel Service", SERVICE_ALL_ACCESS);
        SERVICE_STATUS status;
        DWORD state = 0;
        if (service != nullptr && QueryServiceStatus(service, &status)) {
            state = status.dwCurrentState;
        }
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return state;
    }

    std::unique_ptr<QCoreApplication> m_app;
    std::string m_wardel;
    fs::path m_folder;
    std::string m_program;
};

TEST_F(WatchdogTest, ServiceInstallStartStopRemove) {
    EXPECT_EQ(ServiceState(), 0u) << "not installed";
    EXPECT_EQ(Wardel("-s"), 1) << "cannot start what is not installed";
    ASSERT_EQ(Wardel("-i"), 0);
    EXPECT_EQ(Wardel("-i"), 1) << "installed once";
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED);

    ASSERT_EQ(Wardel("-s"), 0);
    EXPECT_EQ(ServiceState(), SERVICE_RUNNING);
    EXPECT_EQ(Wardel("-s"), 1) << "already running";

    // The daemon's block exists, owner-only.
    int fd = shm_open(BlockName().c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), kSize);

    ASSERT_EQ(Wardel("-p"), 0);
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
    EXPECT_EQ(shm_open(BlockName().c_str(), O_RDONLY, 0), -1) << "the daemon removed its block";
    EXPECT_EQ(Wardel("-p"), 1) << "not running";

    ASSERT_EQ(Wardel("-s"), 0);
    ASSERT_EQ(Wardel("-r"), 0) << "removing stops the daemon first";
    EXPECT_EQ(ServiceState(), 0u);
    EXPECT_EQ(shm_open(BlockName().c_str(), O_RDONLY, 0), -1);
    EXPECT_FALSE(fs::exists(RecordPath()));
}

TEST_F(WatchdogTest, OneDaemonPerDataDirectory) {
    ASSERT_EQ(Wardel("-i"), 0);
    ASSERT_EQ(Wardel("-s"), 0);
    CServiceRecord record;
    ASSERT_TRUE(record.Load(RecordPath()));
    const long daemon = record.GetInt(CServiceRecord::kPid, 0);
    CSharedBlock view;
    ASSERT_TRUE(view.Open(BlockName(), kSize));
    view.WriteU32(kThreadId, 77);

    // A record that lost the daemon's pid does not let a second daemon take over the block.
    record.SetInt(CServiceRecord::kPid, 0);
    ASSERT_TRUE(record.Save(RecordPath()));
    EXPECT_EQ(Wardel("-s"), 1);
    CSharedBlock again;
    ASSERT_TRUE(again.Open(BlockName(), kSize));
    EXPECT_EQ(again.ReadU32(kThreadId), 77u) << "still the first daemon's block";

    record.SetInt(CServiceRecord::kPid, daemon);
    ASSERT_TRUE(record.Save(RecordPath()));
    EXPECT_EQ(Wardel("-r"), 0);
    EXPECT_FALSE(fs::exists(RecordPath() + ".lock"));
}

TEST_F(WatchdogTest, DaemonEndsWhenItsRecordIsGone) {
    ASSERT_EQ(Wardel("-i"), 0);
    SetTiming(50, 30000);
    ASSERT_EQ(Wardel("-s"), 0);
    CServiceRecord record;
    ASSERT_TRUE(record.Load(RecordPath()));
    const int daemon = static_cast<int>(record.GetInt(CServiceRecord::kPid, 0));
    ASSERT_TRUE(IsProcessAlive(daemon));

    // As when the data directory is deleted under a daemon nobody stopped.
    fs::remove(RecordPath());
    EXPECT_TRUE(WaitUntil([&] { return !IsProcessAlive(daemon); }));
    EXPECT_EQ(shm_open(BlockName().c_str(), O_RDONLY, 0), -1) << "the block went with it";
}

TEST_F(WatchdogTest, LinkFillsBlockAndAnswersHeartbeat) {
    ASSERT_EQ(Wardel("-i"), 0);
    SetTiming(50, 30000);
    ASSERT_EQ(Wardel("-s"), 0);

    CWatchdogLink link;
    ASSERT_EQ(link.Open(QStringLiteral("operator")), 1);
    CSharedBlock view;
    ASSERT_TRUE(view.Open(BlockName(), kSize));
    EXPECT_EQ(view.ReadText(kProgramPath, kProgramPathUnits),
              (QString::fromStdString(GetProgramDirectory()) + "/tessaron").toStdU16String());
    EXPECT_EQ(view.ReadU32(kRunning), 1u);
    EXPECT_EQ(view.ReadU32(kProcessId), static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(view.ReadU32(kThreadId), static_cast<std::uint32_t>(gettid()));
    EXPECT_EQ(view.ReadText(kAccount, kAccountUnits), u"operator");

    // The daemon raises the heartbeat again each time the link has answered it.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(WaitUntil([&] { return view.ReadU32(kHeartbeat) == 1; })) << round;
        link.AnswerHeartbeat();
        EXPECT_EQ(view.ReadU32(kRunning), 1u);
    }
    EXPECT_EQ(view.ReadU32(kProcessId), static_cast<std::uint32_t>(getpid())) << "no restart happened";

    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(view.ReadU32(kRunning), 0u);
    EXPECT_EQ(view.ReadU32(kHeartbeat), 0u);
    ASSERT_EQ(Wardel("-p"), 0);
}

// Without a daemon the test creates the block itself.
TEST_F(WatchdogTest, LinkWithoutDaemonAndOnOwnBlock) {
    CWatchdogLink link;
    EXPECT_EQ(link.Open(QStringLiteral("operator")), 0) << "no watchdog";
    EXPECT_FALSE(link.IsOpen());
    link.AnswerHeartbeat();
    link.Close();

    CSharedBlock block;
    ASSERT_TRUE(block.Create(BlockName(), kSize));

    // Without an account the link takes the logged-in user's.
    UserRecord record;
    record.account = QStringLiteral("admin");
    CUserInfo user(record);
    CUserManager::GetInstance().CurrentUserSlot() = &user;
    EXPECT_EQ(link.Open(), 1);
    CUserManager::GetInstance().CurrentUserSlot() = nullptr;
    EXPECT_EQ(block.ReadText(kAccount, kAccountUnits), u"admin");
    // Whatever sits in the password field is wiped; a long account is cut at 63 units.
    block.WriteText(kPassword, kPasswordUnits, u"secret");
    std::u16string longAccount(70, u'a');
    ASSERT_EQ(link.Open(QString::fromStdU16String(longAccount)), 1);
    EXPECT_EQ(block.ReadText(kAccount, kAccountUnits), longAccount.substr(0, 63));
    for (std::size_t offset = kPassword; offset < kPassword + kPasswordUnits * 2; offset += 4) {
        EXPECT_EQ(block.ReadU32(offset), 0u) << offset;
    }

    block.WriteU32(kHeartbeat, 1);
    link.AnswerHeartbeat();
    EXPECT_EQ(block.ReadU32(kHeartbeat), 0u);

    // The open link answers by itself while its thread's event loop runs.
    block.WriteU32(kHeartbeat, 1);
    EXPECT_TRUE(WaitUntil([&] { return block.ReadU32(kHeartbeat) == 0; }));

    block.WriteU32(kHeartbeat, 1);
    link.Close();
    link.Close();
    EXPECT_EQ(block.ReadU32(kRunning), 0u);
    EXPECT_EQ(block.ReadU32(kHeartbeat), 0u);
    block.WriteU32(kHeartbeat, 1);
    link.AnswerHeartbeat();
    EXPECT_EQ(block.ReadU32(kHeartbeat), 1u) << "a closed link answers nothing";

    // A block others may write is not trusted.
    int fd = shm_open(BlockName().c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    EXPECT_EQ(link.Open(QStringLiteral("operator")), 0);
    block.Remove();
}

// The daemon restarts the program that sits beside it.
class WatchdogRestartTest : public WatchdogTest {
protected:
    void SetUp() override {
        WatchdogTest::SetUp();
        if (IsSkipped())
            return;
        CopyInstalledPair();
        ASSERT_EQ(Wardel("-i"), 0);
        SetTiming(50, 1000);
        ASSERT_EQ(Wardel("-s"), 0);
    }

    void TearDown() override {
        if (int pid = RestartedPid(); IsServiceProcessRunning(pid, m_program)) {
            kill(pid, SIGKILL);
        }
        WatchdogTest::TearDown();
    }

    int RestartedPid() const {
        std::ifstream file(fs::path(GetDataDirectory()) / "restarted.pid");
        int pid = 0;
        file >> pid;
        return pid;
    }

    // Waits for the restarted program, checks that it linked itself and ends it.
    void ExpectRestart() {
        ASSERT_TRUE(WaitUntil([&] { return RestartedPid() > 0; }, 30000)) << "no restart";
        int pid = RestartedPid();
        EXPECT_TRUE(IsServiceProcessRunning(pid, m_program)) << "restarted the program beside wardel";
        CSharedBlock view;
        ASSERT_TRUE(view.Open(BlockName(), kSize));
        EXPECT_TRUE(WaitUntil([&] { return view.ReadU32(kProcessId) == static_cast<std::uint32_t>(pid); }));
        EXPECT_EQ(view.ReadU32(kRunning), 1u);
        kill(pid, SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return !IsProcessAlive(pid); }));
        EXPECT_EQ(view.ReadU32(kRunning), 0u) << "the probe unlinked on its way out";
    }

    QProcess* StartProbe(const char* role) {
        auto* probe = new QProcess(m_app.get());
        PrepareTestChild(*probe);
        probe->start(QString::fromStdString(m_program), {QString::fromLatin1(role)});
        EXPECT_TRUE(probe->waitForStarted());
        return probe;
    }
};

TEST_F(WatchdogRestartTest, ProgramThatDiesLinkedIsRestarted) {
    std::unique_ptr<QProcess> probe(StartProbe("crash"));
    ASSERT_TRUE(probe->waitForFinished(30000));
    EXPECT_EQ(probe->exitCode(), 1) << "the probe linked before it died";
    ExpectRestart();
}

TEST_F(WatchdogRestartTest, ProgramThatStopsAnsweringIsReplaced) {
    std::unique_ptr<QProcess> probe(StartProbe("hang"));
    // The daemon ends the silent program itself once the time-out has passed.
    ASSERT_TRUE(probe->waitForFinished(30000));
    EXPECT_EQ(probe->exitStatus(), QProcess::CrashExit);
    ExpectRestart();
}

// A test killed with SIGKILL together with its launcher leaves neither the daemon it started nor
// the program the daemon restarted. The killed test is a shell under the tests' launcher: it starts
// the daemon and a program that links and dies, which the daemon restarts, and waits.
TEST_F(WatchdogTest, DaemonAndRestartedProgramEndWithAKilledTest) {
    CopyInstalledPair();
    const char* script = R"(
        "$1" -i >/dev/null && "$1" -s >/dev/null || exit 1
        "$2" crash
        echo "$$ $TESSARON_HOME"
        read -r line
    )";
    QProcess test;
    PrepareTestChild(test);
    // The killed test's data directory lies inside this one's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(GetDataDirectory()));
    test.setProcessEnvironment(environment);
    test.start(QStringLiteral(TESSARON_SOURCE_DIR "/tests/support/with-home.sh"),
               {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(script),
                QStringLiteral("sh"), QString::fromStdString(m_wardel), QString::fromStdString(m_program)});
    ASSERT_TRUE(test.waitForStarted());
    QByteArray line;
    while (!line.contains('\n') && test.waitForReadyRead(30000))
        line += test.readAllStandardOutput();
    long long shell = 0;
    char home[4096] = {};
    ASSERT_EQ(2, std::sscanf(line.constData(), "%lld %4095s", &shell, home)) << line.toStdString();

    // The daemon runs and has restarted the program.
    const fs::path restartedPath = fs::path(home) / "restarted.pid";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(restartedPath); }, 30000)) << "no restart";
    int restarted = 0;
    std::ifstream(restartedPath) >> restarted;
    CServiceRecord record;
    ASSERT_TRUE(record.Load(CServiceRecord::PathIn(home, kServiceName)));
    const int daemon = static_cast<int>(record.GetInt(CServiceRecord::kPid, 0));
    ASSERT_TRUE(IsServiceProcessRunning(daemon, m_wardel));
    ASSERT_TRUE(IsServiceProcessRunning(restarted, m_program));

    ::kill(static_cast<pid_t>(shell), SIGKILL);
    ::kill(static_cast<pid_t>(test.processId()), SIGKILL);
    ASSERT_TRUE(test.waitForFinished(30000));
    const struct {
        int pid;
        std::string program;
        const char* what;
    } left[] = {{daemon, m_wardel, "the daemon"}, {restarted, m_program, "the restarted program"}};
    for (const auto& process : left) {
        EXPECT_TRUE(WaitUntil([&] { return !IsServiceProcessRunning(process.pid, process.program); }, 30000))
            << process.what << " still runs";
        // A failure leaves nothing behind either.
        if (IsServiceProcessRunning(process.pid, process.program))
            ::kill(process.pid, SIGKILL);
    }
}

} // namespace
