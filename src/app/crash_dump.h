#pragma once
// The crash-dump filter: on a fatal signal the crashing thread writes a dump file (signal, faulting
// address, registers, backtrace and memory map) and the process ends by that signal.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Local time of a crash, to the millisecond.
struct CrashDumpTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class CCrashDumpFilter {
public:
    static constexpr std::size_t kMaxName = 259;

    // Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS; dumps go
    // into `directory`, named after the running program. Everything the handler needs is prepared
    // here, since the handler may only make async-signal-safe calls.
    static void Install(std::string_view directory);
    // Restores the default handling of those signals.
    static void Uninstall();

    // The dump file name: `directory`/<program file name without extension>_YYYYMMDD-HHMMSS-mmm.dmp,
    // or crash_YYYYMMDD-HHMMSS-mmm.dmp (in the current directory) when the program path is empty; cut
    // at kMaxName characters. Async-signal-safe. Returns the length.
    static std::size_t FormatName(char (&name)[kMaxName + 1], std::string_view directory,
                                  std::string_view programPath, const CrashDumpTime& time);
    // Splits a wall-clock reading into local date and time fields with a fixed offset from UTC, by
    // arithmetic only (the C library's local time functions are not safe in a signal handler).
    static CrashDumpTime LocalTime(std::int64_t seconds, long nanoseconds, long utcOffsetSeconds);
};
