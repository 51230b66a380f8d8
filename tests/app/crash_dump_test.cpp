/*
 * Checks crash dumps at two levels. Name formatting and time conversion are called directly with
 * fixed input, so their results are exact. The whole path is then run in a child process that
 * installs the filter and dies by a signal, after which the parent looks for the one dump in the
 * directory and searches its text. The signal number is the test parameter, and all runs share one
 * directory, which each must leave removed.
 */
#include "app/crash_dump.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Name(std::string_view directory, std::string_view program, const CrashDumpTime& time) {
    // One byte more than the longest name holds the terminating zero. The returned length excludes
    // it, and comparing with the string's size shows that the terminator stands exactly there.
    char name[CCrashDumpFilter::kMaxName + 1];
    std::size_t length = CCrashDumpFilter::FormatName(name, directory, program, time);
    EXPECT_EQ(length, std::string(name).size());
    return name;
}

TEST(CrashDumpName, FormedFromProgramAndLocalTime) {
    // Single-digit fields show the zero padding: month 3 becomes 03 and millisecond 7 becomes 007.
    const CrashDumpTime time{2026, 3, 7, 9, 5, 4, 7};
    struct Case {
        const char* directory;
        const char* program;
        const char* expected;
    };
    // A missing slash after the directory is supplied, and a leading dot does not start an
    // extension, so .hidden keeps its whole name.
    const Case cases[] = {
        {"/data/", "/opt/tessaron/tessaron", "/data/tessaron_20260307-090504-007.dmp"},
        {"/data", "/opt/tessaron/tessaron", "/data/tessaron_20260307-090504-007.dmp"},
        // The file name loses its extension, as a Windows program name would.
        {"/data/", "/opt/prog.exe", "/data/prog_20260307-090504-007.dmp"},
        {"/data/", "/opt/.hidden", "/data/.hidden_20260307-090504-007.dmp"},
        // No program path: a fixed name in the current directory.
        {"/data/", "", "crash_20260307-090504-007.dmp"},
        {"", "/opt/tessaron/tessaron", "tessaron_20260307-090504-007.dmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Name(c.directory, c.program, time), c.expected);
    }
}

TEST(CrashDumpName, CutAt259Characters) {
    // At 302 characters the directory alone exceeds the limit, so the result is just its first 259
    // characters.
    std::string directory = "/" + std::string(300, 'd') + "/";
    std::string name = Name(directory, "/opt/tessaron", CrashDumpTime{});
    EXPECT_EQ(name.size(), CCrashDumpFilter::kMaxName);
    EXPECT_EQ(name, directory.substr(0, CCrashDumpFilter::kMaxName));

    // With the added slash this takes 252 characters, leaving 7, so here the cut falls inside the
    // program name.
    std::string nearly = "/" + std::string(250, 'd');
    EXPECT_EQ(Name(nearly, "/opt/tessaron", CrashDumpTime{}).size(), CCrashDumpFilter::kMaxName);
}

TEST(CrashDumpName, LocalTimeByArithmetic) {
    struct Case {
        std::int64_t seconds;
        long nanoseconds;
        long offset;
        CrashDumpTime expected;
    };
    // The offset is added to the seconds before they are split into fields: 1709251199 is 23:59:59
    // UTC on 29 February 2024, and an offset of -3600 makes it 22:59:59. Nanoseconds are cut to
    // milliseconds, so 999999999 gives 999. Times before 1970 need division that rounds down: -1
    // is day -1 plus 86399 seconds, which is 23:59:59 on 31 December 1969.
    const Case cases[] = {
        {0, 0, 0, {1970, 1, 1, 0, 0, 0, 0}},
        {1797251696, 789000000, 0, {2026, 12, 14, 12, 34, 56, 789}},
        {1797251696, 0, 3600, {2026, 12, 14, 13, 34, 56, 0}},
        // Offsets carry across midnight both ways, leap days included.
        {1709251199, 999999999, -3600, {2024, 2, 29, 22, 59, 59, 999}},
        {1709164800, 0, -1, {2024, 2, 28, 23, 59, 59, 0}},
        {951782400, 0, 0, {2000, 2, 29, 0, 0, 0, 0}},
        {-1, 0, 0, {1969, 12, 31, 23, 59, 59, 0}},
    };
    for (const Case& c : cases) {
        CrashDumpTime t = CCrashDumpFilter::LocalTime(c.seconds, c.nanoseconds, c.offset);
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
        EXPECT_EQ(t.millisecond, c.expected.millisecond);
    }
}

class CrashDumpTest : public ::testing::TestWithParam<int> {};

// Directory iteration has no fixed order, so the result is only good for counting or for a single
// entry.
std::vector<std::filesystem::path> Dumps(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() == ".dmp") {
            dumps.push_back(entry.path());
        }
    }
    return dumps;
}

// SIGSEGV comes from a real invalid write and SIGABRT from abort(), as in a failing program; other
// signals are raised directly.
[[noreturn]] void Crash(int signal) {
    if (signal == SIGSEGV) {
        // Without volatile the compiler could drop or rearrange the write through a null pointer,
        // and no fault would occur.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (signal == SIGABRT) {
        std::abort();
    }
    ::raise(signal);
    // Keeps the promise not to return if the signal does not end the process. Exit code 0 is no
    // death by signal, so the test would then fail.
    std::_Exit(0);
}

// A child process crashes on purpose; the dump appears in the data directory under its name.
TEST_P(CrashDumpTest, CrashingChildWritesDump) {
    // In this style the child starts the test program anew and runs this test from its beginning,
    // so the lines before EXPECT_EXIT run in both processes. Creating a directory that already
    // exists is no error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signal = GetParam();
    std::filesystem::path directory = std::filesystem::path(std::getenv("TESSARON_HOME")) / "dumps";
    std::filesystem::create_directories(directory);

    // The process must still die by the original signal after the dump is written; a handler that
    // ended with an ordinary exit would fail here. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            CCrashDumpFilter::Install(directory.string());
            Crash(signal);
        },
        ::testing::KilledBySignal(signal), "");

    auto dumps = Dumps(directory);
    ASSERT_EQ(dumps.size(), 1u);
    // Parent and child run the same executable, so the parent's link gives the name used in the
    // dump. It must have no extension, since FormatName() drops one.
    std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    std::string name = dumps[0].filename().string();
    EXPECT_EQ(name.rfind(program + "_", 0), 0u) << name;
    // Only the length of the pattern counts: 24 characters after the program name.
    EXPECT_EQ(name.size(), program.size() + std::string("_YYYYMMDD-HHMMSS-mmm.dmp").size()) << name;

    std::ifstream file(dumps[0]);
    std::stringstream text;
    text << file.rdbuf();
    const std::string dump = text.str();
    // The trailing space ends the number, so signal 6 does not match a longer number that begins
    // with 6.
    const std::string expectedSignal = "signal: " + std::to_string(signal) + " ";
    EXPECT_NE(dump.find(expectedSignal), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("address: 0x"), std::string::npos);
    // rip is the x86-64 instruction pointer, so this check holds only on that architecture.
    EXPECT_NE(dump.find("rip 0x"), std::string::npos);
    // The backtrace names this test program's frames, and the memory map lets them be resolved.
    EXPECT_NE(dump.find("backtrace:\n/"), std::string::npos) << dump.substr(dump.find("backtrace:"), 300);
    EXPECT_NE(dump.find("memory map:\n"), std::string::npos);
    EXPECT_NE(dump.find(program), std::string::npos);
    // A dump left behind would make the next signal's run count two.
    std::filesystem::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashDumpTest, ::testing::Values(SIGSEGV, SIGABRT, SIGFPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names must be unique and the last branch takes whatever is not
                             // SIGSEGV or SIGABRT, so another signal in the list needs its own
                             // branch.
                             return std::string(info.param == SIGSEGV   ? "Segv"
                                                : info.param == SIGABRT ? "Abort"
                                                                        : "Fpe");
                         });

} // namespace
