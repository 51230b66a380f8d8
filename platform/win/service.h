#pragma once
// Services and their control manager. A service program keeps its record in the data directory
// while it is installed: its name, its program and, while it runs, the process id of its daemon.
// The manager calls read that record and check that the recorded process still lives.

#include "platform/win/types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The record of one installed service: "key=value" lines, kept in their order.
class CServiceRecord {
public:
    // Keys every record has.
    static constexpr std::string_view kName = "Name";
    static constexpr std::string_view kProgram = "Program";
    static constexpr std::string_view kPid = "Pid";

    // The record file of a service in a directory: its name in lower case, blanks as '_', ".service".
    static std::string PathIn(std::string_view directory, std::string_view serviceName);

    // False when the file is missing or unreadable; lines without '=' are skipped.
    bool Load(const std::string& path);
    // Written whole to a temporary file and renamed over the old one, mode 0600.
    bool Save(const std::string& path) const;

    std::string Get(std::string_view key, std::string_view defaultValue = {}) const;
    long GetInt(std::string_view key, long defaultValue) const;
    void Set(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, long value);

private:
    std::vector<std::pair<std::string, std::string>> m_values;
};

// The data directory: $TESSARON_HOME when set, else the program's directory when writable, else
// $XDG_CONFIG_HOME/tessaron (~/.config/tessaron). No trailing slash.
std::string GetDataDirectory();
// The running executable's path, and its directory without trailing slash.
std::string GetProgramPath();
std::string GetProgramDirectory();

// True while `pid` names a live process, not a zombie.
bool IsProcessAlive(int pid);
// True while `pid` names a live process whose executable is `program` (a recycled pid is not).
bool IsServiceProcessRunning(int pid, std::string_view program);

// Service control manager calls with their Win32 meanings, over the records above.
struct ServiceHandle;
using SC_HANDLE = ServiceHandle*;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_ACCEPT_STOP = 1;

struct SERVICE_STATUS {
    DWORD dwServiceType = 0;
    DWORD dwCurrentState = 0;
    DWORD dwControlsAccepted = 0;
    DWORD dwWin32ExitCode = 0;
    DWORD dwServiceSpecificExitCode = 0;
    DWORD dwCheckPoint = 0;
    DWORD dwWaitHint = 0;
};

// The local manager; `databaseName` may name the directory that holds the records (else the data
// directory). Null for a remote machine, which is not supported.
SC_HANDLE OpenSCManager(const char* machineName, const char* databaseName, DWORD desiredAccess);
// Null when no service of that name (compared without case) is installed.
SC_HANDLE OpenService(SC_HANDLE manager, const char* serviceName, DWORD desiredAccess);
// SERVICE_RUNNING while the recorded daemon lives, else SERVICE_STOPPED. FALSE when the service has
// been removed meanwhile.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
BOOL CloseServiceHandle(SC_HANDLE handle);
