/*
 * Answers Win32 service-manager calls on Linux from small text records and from /proc. Opening the
 * manager fixes a directory, opening a service turns its name into a record path there, and each
 * status query loads that record again and compares the recorded process with the running one.
 * Handles hold just paths and a flag, so no status is cached between calls. The path helpers
 * choose the directory when the caller gives none.
 */
#include "platform/win/service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>

namespace {

// readlink adds no terminator, so the string is built from the returned length. A link that cannot
// be read gives an empty string.
std::string ReadLink(const std::string& path) {
    char buffer[4096];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string target(buffer, static_cast<std::size_t>(length));
    // A program replaced on disk while it runs still is that program.
    constexpr std::string_view deleted = " (deleted)";
    // "/opt/app/run (deleted)" becomes "/opt/app/run", so it still equals the path stored in a
    // record.
    if (target.size() > deleted.size() && target.ends_with(deleted)) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

// The length test must come first, because the loop indexes b with positions of a. The casts
// matter: tolower is undefined for negative char values.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

// "My App" in /data gives /data/my_app.service. Distinct names can share a path, as "My App" and
// "my_app" do, so OpenService also compares the name stored in the record.
std::string CServiceRecord::PathIn(std::string_view directory, std::string_view serviceName) {
    std::string path(directory);
    path += '/';
    for (char c : serviceName) {
        path += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    path += ".service";
    return path;
}

// A file that cannot be opened leaves the old values in place; otherwise they are replaced.
bool CServiceRecord::Load(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    m_values.clear();
    std::string line;
    while (std::getline(file, line)) {
        // The first '=' splits the line, so "Program=/opt/a=b" keeps "/opt/a=b" as its value.
        // Going through Set means a repeated key ends with its last value.
        auto equal = line.find('=');
        if (equal == std::string::npos) {
            continue;
        }
        Set(std::string_view(line).substr(0, equal), std::string_view(line).substr(equal + 1));
    }
    return true;
}

bool CServiceRecord::Save(const std::string& path) const {
    std::string text;
    for (const auto& [key, value] : m_values) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    std::string temporary = path + ".tmp";
    // O_TRUNC discards what an interrupted save may have left under the temporary name.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands before the && so that the descriptor is released even after a short write, and
    // its own failure also counts.
    written = ::close(fd) == 0 && written;
    // The rename comes last: until it succeeds, a reader finds the previous record untouched.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The default stands in for an absent key, not for a key whose value is empty.
std::string CServiceRecord::Get(std::string_view key, std::string_view defaultValue) const {
    for (const auto& [k, v] : m_values) {
        if (k == key) {
            return v;
        }
    }
    return std::string(defaultValue);
}

// The whole value must be a number: "12x", " 12" and a number too large for long all give the
// default.
long CServiceRecord::GetInt(std::string_view key, long defaultValue) const {
    std::string text = Get(key);
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return defaultValue;
    }
    return value;
}

void CServiceRecord::Set(std::string_view key, std::string_view value) {
    // A line break in a value would split the record into other keys.
    std::string clean;
    for (char c : value) {
        if (c != '\n' && c != '\r') {
            clean += c;
        }
    }
    // An existing key is changed in place, so its position in the saved file stays the same.
    for (auto& [k, v] : m_values) {
        if (k == key) {
            v = std::move(clean);
            return;
        }
    }
    m_values.emplace_back(std::string(key), std::move(clean));
}

void CServiceRecord::SetInt(std::string_view key, long value) {
    Set(key, std::to_string(value));
}

std::string GetProgramPath() {
    return ReadLink("/proc/self/exe");
}

std::string GetProgramDirectory() {
    std::string program = GetProgramPath();
    auto slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// An empty TESSARON_HOME counts as unset, and XDG_CONFIG_HOME is taken only as an absolute path.
std::string GetDataDirectory() {
    if (const char* home = std::getenv("TESSARON_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::string program = GetProgramDirectory();
    if (!program.empty() && ::access(program.c_str(), W_OK) == 0) {
        return program;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + "/tessaron";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/tessaron";
}

bool IsProcessAlive(int pid) {
    if (pid <= 0) {
        return false;
    }
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat)) {
        return false;
    }
    // The state letter follows the command name, which itself may hold ')'.
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return false;
    }
    char state = stat[close + 2];
    // A zombie keeps its /proc entry until its parent collects it, so the entry alone does not
    // prove life.
    return state != 'Z' && state != 'X';
}

bool IsServiceProcessRunning(int pid, std::string_view program) {
    // The executable tells a recycled process id from the recorded process.
    return IsProcessAlive(pid) && ReadLink("/proc/" + std::to_string(pid) + "/exe") == program;
}

// Serves both handle kinds: a manager uses the directory, a service the record path. The flag lets
// each call refuse the wrong kind.
struct ServiceHandle {
    bool manager = false;
    std::string directory;
    std::string recordPath;
};

SC_HANDLE OpenSCManager(const char* machineName, const char* databaseName, DWORD) {
    if (machineName != nullptr && *machineName != '\0') {
        return nullptr;
    }
    auto* handle = new ServiceHandle;
    handle->manager = true;
    handle->directory = databaseName != nullptr && *databaseName != '\0' ? databaseName : GetDataDirectory();
    return handle;
}

// The requested access is ignored. The new handle copies its strings, so it stays usable after the
// manager handle is closed.
SC_HANDLE OpenService(SC_HANDLE manager, const char* serviceName, DWORD) {
    if (manager == nullptr || !manager->manager || serviceName == nullptr) {
        return nullptr;
    }
    std::string path = CServiceRecord::PathIn(manager->directory, serviceName);
    CServiceRecord record;
    if (!record.Load(path) || !EqualNoCase(record.Get(CServiceRecord::kName), serviceName)) {
        return nullptr;
    }
    auto* handle = new ServiceHandle;
    handle->directory = manager->directory;
    handle->recordPath = std::move(path);
    return handle;
}

// A record without a process id reads as 0, which IsProcessAlive rejects, so the service counts as
// stopped. On FALSE the caller's status is left unchanged.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
    if (service == nullptr || service->manager || status == nullptr) {
        return FALSE;
    }
    CServiceRecord record;
    if (!record.Load(service->recordPath)) {
        return FALSE;
    }
    bool running = IsServiceProcessRunning(static_cast<int>(record.GetInt(CServiceRecord::kPid, 0)),
                                           record.Get(CServiceRecord::kProgram));
    *status = SERVICE_STATUS{};
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
    status->dwControlsAccepted = running ? SERVICE_ACCEPT_STOP : 0;
    return TRUE;
}

// Frees either kind of handle; the caller must not use or close it again.
BOOL CloseServiceHandle(SC_HANDLE handle) {
    if (handle == nullptr) {
        return FALSE;
    }
    delete handle;
    return TRUE;
}
