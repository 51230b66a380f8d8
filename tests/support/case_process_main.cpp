// The main of test programs whose cases each need a fresh process (settings read at start, singletons,
// databases under the data directory). The program forks once per case from a parent that runs no
// test itself, so every case starts from the state the program had before its first case, in a data
// directory emptied of what the cases before it left, without paying for a new program start (loading Qt and,
// in a sanitized tree, the sanitizer's start-up) each time. A case that leaks or crashes fails alone, with
// its own output.
//
// GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX pick every n-th case, --gtest_filter selects as usual, and
// TESSARON_CASE_TIMEOUT (seconds, 120 by default) ends a case that hangs. TESSARON_CASE_IN_PROCESS=1
// runs the selected cases in this process instead, for a debugger.
#include "test_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// gtest's own pattern rules: '*' any run, '?' any one character.
bool MatchesPattern(const char* pattern, const char* name) {
    for (;; ++pattern, ++name) {
        switch (*pattern) {
        case '\0':
        case ':':
            return *name == '\0';
        case '?':
            if (*name == '\0')
                return false;
            break;
        case '*':
            return (*name != '\0' && MatchesPattern(pattern, name + 1)) || MatchesPattern(pattern + 1, name);
        default:
            if (*pattern != *name)
                return false;
        }
    }
}

bool MatchesAny(std::string_view patterns, const std::string& name) {
    std::string list(patterns);
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start && MatchesPattern(list.c_str() + start, name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

// "POSITIVE[-NEGATIVE]", each a ':'-separated list of patterns.
bool Selected(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
    return MatchesAny(positive.empty() ? "*" : positive, name) && !MatchesAny(negative, name);
}

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::vector<std::string> SelectedCases() {
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool disabledToo = GTEST_FLAG_GET(also_run_disabled_tests);
    const int shards = std::max(1, EnvInt("GTEST_TOTAL_SHARDS", 1));
    const int shard = EnvInt("GTEST_SHARD_INDEX", 0);
    std::vector<std::string> cases;
    int index = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            const bool disabled = name.find("DISABLED_") != std::string::npos;
            if ((disabled && !disabledToo) || !Selected(filter, name))
                continue;
            if (index++ % shards == shard)
                cases.push_back(name);
        }
    }
    return cases;
}

// Empties the data directory of what a case left, keeping what was there before the first case (what
// static initialisation wrote). Settings find their file during static initialisation, so every case
// uses the directory the program started with, and leaves nothing in it for the next one.
class CDataDirectory {
public:
    CDataDirectory() {
        const char* home = std::getenv("TESSARON_HOME");
        if (home == nullptr || *home == '\0')
            return;
        m_path = home;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
            m_before.push_back(entry.path().filename().string());
    }
    void RemoveWhatACaseLeft() const {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
            if (std::find(m_before.begin(), m_before.end(), entry.path().filename().string()) ==
                m_before.end())
                left.push_back(entry.path());
        for (const auto& path : left)
            std::filesystem::remove_all(path, ignored);
    }

private:
    std::filesystem::path m_path;
    std::vector<std::string> m_before;
};

// Runs one case in a child; true when it passed.
bool RunCase(const std::string& name, int timeoutSeconds, const CDataDirectory& home) {
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        EndWithParent(parent);
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        GTEST_FLAG_SET(filter, name);
        // exit, not _exit: the sanitizers' leak check and the output's flush run at exit.
        std::exit(RUN_ALL_TESTS());
    }
    const time_t deadline = std::time(nullptr) + timeoutSeconds;
    int status = 0;
    bool timedOut = false;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (!timedOut && std::time(nullptr) >= deadline) {
            std::fprintf(stderr, "%s did not end within %d s; stopped\n", name.c_str(), timeoutSeconds);
            ::kill(child, SIGKILL);
            timedOut = true;
        }
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
    home.RemoveWhatACaseLeft();
    if (timedOut)
        return false;
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "%s ended by signal %d\n", name.c_str(), WTERMSIG(status));
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A death test's child is this program again, started for that one case.
    if (GTEST_FLAG_GET(list_tests) || !GTEST_FLAG_GET(internal_run_death_test).empty() ||
        EnvInt("TESSARON_CASE_IN_PROCESS", 0) != 0)
        return RUN_ALL_TESTS();
    const CDataDirectory home;
    const int timeoutSeconds = EnvInt("TESSARON_CASE_TIMEOUT", 120);
    std::vector<std::string> failed;
    const std::vector<std::string> cases = SelectedCases();
    for (const std::string& name : cases)
        if (!RunCase(name, timeoutSeconds, home))
            failed.push_back(name);
    std::printf("\n%zu cases, each in a process of its own: %zu passed, %zu failed\n", cases.size(),
                cases.size() - failed.size(), failed.size());
    for (const std::string& name : failed)
        std::printf("FAILED CASE %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}
