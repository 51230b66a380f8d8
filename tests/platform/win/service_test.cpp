/*
 * Checks service manager calls for which an installed service is a record file in a data
 * directory, naming the program and its pid. The tests write records directly, then ask through
 * OpenSCManager, OpenService and QueryServiceStatus. The state follows from the record and the
 * process table at the time of the query: running needs a live process with the recorded pid that
 * runs the recorded program. TESSARON_HOME has to be set beforehand, as that directory holds the
 * record.
 */
#include "platform/win/service.h"
#include "support/test_child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_directory = std::getenv("TESSARON_HOME");
        m_path = CServiceRecord::PathIn(m_directory, "Wardel Service");
        std::remove(m_path.c_str()); // every case starts with nothing installed
    }

    void Install(int pid, const std::string& program) {
        CServiceRecord record;
        record.Set(CServiceRecord::kName, "Wardel Service");
        record.Set(CServiceRecord::kProgram, program);
        record.SetInt(CServiceRecord::kPid, pid);
        ASSERT_TRUE(record.Save(m_path));
    }

    // 0 when not installed, else the queried state.
    DWORD State(const char* name = "Wardel Service") {
        SC_HANDLE manager = OpenSCManager(nullptr, m_directory.c_str(), SC_MANAGER_ALL_ACCESS);
        EXPECT_NE(manager, nullptr);
        SC_HANDLE service = OpenService(manager, name, SERVICE_ALL_ACCESS);
        SERVICE_STATUS status;
        // No Win32 service state has the value 0, so it can mean not installed here.
        DWORD state = service != nullptr && QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return state;
    }

    std::string m_directory;
    std::string m_path;
};

TEST_F(ServiceTest, RecordRoundTripKeepsKeysAndRefusesLineBreaks) {
    EXPECT_EQ(m_path, m_directory + "/wardel_service.service");
    CServiceRecord record;
    record.Set("Name", "Wardel Service");
    record.Set("Program", "/opt/bin/wardel\nPid=1");
    record.SetInt("Pid", 42);
    record.Set("Extra", "a=b");
    ASSERT_TRUE(record.Save(m_path));

    CServiceRecord loaded;
    ASSERT_TRUE(loaded.Load(m_path));
    EXPECT_EQ(loaded.Get("Program"), "/opt/bin/wardelPid=1") << "a value cannot smuggle in a key";
    EXPECT_EQ(loaded.GetInt("Pid", 0), 42);
    EXPECT_EQ(loaded.Get("Extra"), "a=b");
    EXPECT_EQ(loaded.GetInt("Missing", 7), 7);
    // Trailing text makes the whole value unusable, and the default is returned instead of the
    // leading 12.
    loaded.Set("Pid", "12x");
    EXPECT_EQ(loaded.GetInt("Pid", -1), -1) << "not a number";
    EXPECT_FALSE(CServiceRecord().Load(m_path + ".missing"));
}

TEST_F(ServiceTest, StateFollowsTheRecordedProcess) {
    EXPECT_EQ(State(), 0u) << "not installed";
    std::string self = GetProgramPath();

    Install(getpid(), self);
    EXPECT_EQ(State(), SERVICE_RUNNING);
    EXPECT_EQ(State("wardel service"), SERVICE_RUNNING) << "names compare without case";
    EXPECT_EQ(State("Other Service"), 0u);

    // A live process that runs another program is a recycled pid, not the service.
    Install(getpid(), self + ".other");
    EXPECT_EQ(State(), SERVICE_STOPPED);
    Install(0, self);
    EXPECT_EQ(State(), SERVICE_STOPPED);

    // A dead daemon that nobody reaped yet is stopped too.
    const pid_t parent = getpid();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EndWithParent(parent);
        // _exit skips the exit handlers and stream buffers copied from the test process.
        _exit(0);
    }
    ASSERT_TRUE(IsProcessAlive(getpid()));
    int status = 0;
    siginfo_t info{};
    // WNOWAIT waits for the child to end but leaves it a zombie; a plain waitpid would reap it,
    // and the zombie case would never be seen.
    ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(IsProcessAlive(child)) << "zombie";
    // The child ran this same program, so pid and path both match and only its death can make the
    // service stopped.
    Install(child, self);
    EXPECT_EQ(State(), SERVICE_STOPPED);
    waitpid(child, &status, 0);
    EXPECT_FALSE(IsProcessAlive(child));

    // Removed between opening and querying.
    SC_HANDLE manager = OpenSCManager(nullptr, m_directory.c_str(), SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenService(manager, "Wardel Service", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    // The handle was opened while the record existed and the query still has to fail, so an open
    // handle must not answer from what it read earlier.
    std::remove(m_path.c_str());
    SERVICE_STATUS unused;
    EXPECT_FALSE(QueryServiceStatus(service, &unused));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_EQ(OpenSCManager("remote", nullptr, SC_MANAGER_CONNECT), nullptr);
}

TEST_F(ServiceTest, DataDirectoryComesFromTheEnvironmentFirst) {
    EXPECT_EQ(GetDataDirectory(), m_directory);
    std::string program = GetProgramPath();
    EXPECT_EQ(program.substr(0, program.rfind('/')), GetProgramDirectory());
}

} // namespace
