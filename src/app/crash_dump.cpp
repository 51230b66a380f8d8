/*
 * Writes a text report when the process receives a fatal signal, then lets that signal end it.
 * Install does the work that is unsuitable for a signal handler and leaves the paths, the UTC
 * offset and an alternate stack in globals, before it registers OnFatalSignal. The handler builds
 * a file name with LocalTime and FormatName, opens the file and passes the descriptor to
 * WriteDump. Formatting uses fixed buffers and integer arithmetic, so that no step of it needs the
 * heap, which may be damaged at that point.
 */
#include "app/crash_dump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kPathMax = 4096;

// Prepared by Install for the handler.
char g_directory[kPathMax];
char g_programPath[kPathMax];
long g_utcOffset = 0;
alignas(16) char g_alternateStack[64 * 1024];

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

// Text output through a fixed buffer and write(2) only.
class DumpWriter {
public:
    // The writer borrows the descriptor and does not close it; the destructor only flushes what is
    // left in the buffer.
    explicit DumpWriter(int fd) : m_fd(fd) {}
    ~DumpWriter() { Flush(); }

    DumpWriter& Text(const char* text) {
        while (*text != '\0') {
            Char(*text++);
        }
        return *this;
    }
    DumpWriter& Decimal(long long value) {
        char digits[24];
        int count = 0;
        // Negating in unsigned arithmetic also handles the smallest long long, whose positive
        // value does not fit the signed type.
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
        // Digits are produced lowest first and written in reverse below. The loop body runs at
        // least once, so 0 prints as "0".
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            Char('-');
        }
        while (count > 0) {
            Char(digits[--count]);
        }
        return *this;
    }
    DumpWriter& Hex(unsigned long long value) {
        Text("0x");
        // All 16 digits are written, leading zeros included: 255 becomes 0x00000000000000ff.
        for (int shift = 60; shift >= 0; shift -= 4) {
            Char("0123456789abcdef"[(value >> shift) & 0xF]);
        }
        return *this;
    }
    void Flush() {
        std::size_t done = 0;
        while (done < m_used) {
            ssize_t written = ::write(m_fd, m_buffer + done, m_used - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        // The buffer is emptied even after a failed write. The unwritten text is lost, but Char
        // can rely on having room after a flush.
        m_used = 0;
    }

private:
    void Char(char c) {
        if (m_used == sizeof m_buffer) {
            Flush();
        }
        m_buffer[m_used++] = c;
    }

    int m_fd;
    char m_buffer[512];
    std::size_t m_used = 0;
};

void WriteRegisters(DumpWriter& out, const void* context) {
#if defined(__x86_64__)
    const auto* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    struct Named {
        const char* name;
        int index;
    };
    static constexpr Named kRegisters[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},    {"rax", REG_RAX}, {"rbx", REG_RBX},
        {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},    {"rdi", REG_RDI}, {"r8", REG_R8},
        {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},    {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
    };
    for (const Named& reg : kRegisters) {
        out.Text(reg.name).Text(" ").Hex(static_cast<unsigned long long>(registers[reg.index])).Text("\n");
    }
#else
    (void)context;
    out.Text("(not recorded on this processor)\n");
#endif
}

void CopyFile(DumpWriter& out, int fd, const char* path) {
    // The copy goes straight to the descriptor, so buffered text must be written first to keep the
    // sections in order.
    out.Flush();
    int source = ::open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return;
    }
    char buffer[1024];
    ssize_t length;
    while ((length = ::read(source, buffer, sizeof buffer)) > 0) {
        if (::write(fd, buffer, static_cast<std::size_t>(length)) != length) {
            break;
        }
    }
    ::close(source);
}

void WriteDump(int fd, int signal, const siginfo_t* info, const void* context) {
    DumpWriter out(fd);
    out.Text("Tessaron crash dump\n");
    out.Text("program: ").Text(g_programPath).Text("\n");
    out.Text("process: ").Decimal(::getpid()).Text(" thread: ").Decimal(::syscall(SYS_gettid)).Text("\n");
    out.Text("signal: ").Decimal(signal).Text(" ").Text(SignalName(signal));
    out.Text(" code: ").Decimal(info != nullptr ? info->si_code : 0).Text("\n");
    out.Text("address: ")
        .Hex(reinterpret_cast<unsigned long long>(info != nullptr ? info->si_addr : nullptr));
    out.Text("\n\nregisters:\n");
    WriteRegisters(out, context);
    out.Text("\nbacktrace:\n");
    // backtrace_symbols_fd bypasses the writer's buffer, so the heading has to be out before it.
    // This also puts the signal and registers in the file before the stack is walked, a step that
    // can itself fault on a damaged stack.
    out.Flush();
    void* frames[64];
    int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    out.Text("\nmemory map:\n");
    CopyFile(out, fd, "/proc/self/maps");
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    CrashDumpTime time = CCrashDumpFilter::LocalTime(now.tv_sec, now.tv_nsec, g_utcOffset);
    char name[CCrashDumpFilter::kMaxName + 1];
    CCrashDumpFilter::FormatName(name, g_directory, g_programPath, time);
    // Only the owner may read the dump, since it shows register contents and the memory layout. If
    // the open fails, the dump is skipped and the process still ends by the signal.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteDump(fd, signal, info, context);
        ::close(fd);
    }
    // The handler was reset on entry: the signal, pending until we return, now ends the process.
    ::raise(signal);
}

void CopyText(char (&target)[kPathMax], std::string_view text) {
    // Text longer than 4095 characters is cut to leave room for the terminator.
    std::size_t length = text.size() < kPathMax - 1 ? text.size() : kPathMax - 1;
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Appends text to a bounded name; returns the new length.
std::size_t Append(char (&name)[CCrashDumpFilter::kMaxName + 1], std::size_t length, std::string_view text) {
    for (char c : text) {
        if (length == CCrashDumpFilter::kMaxName) {
            break;
        }
        name[length++] = c;
    }
    name[length] = '\0';
    return length;
}

// Writes exactly width digits, zero-padded and keeping the lowest ones: 7 with width 2 gives "07".
// The value must not be negative and width must not exceed the 12-character buffer.
std::size_t AppendNumber(char (&name)[CCrashDumpFilter::kMaxName + 1], std::size_t length, int value,
                         int width) {
    char digits[12];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return Append(name, length, std::string_view(digits, static_cast<std::size_t>(width)));
}

} // namespace

std::size_t CCrashDumpFilter::FormatName(char (&name)[kMaxName + 1], std::string_view directory,
                                         std::string_view programPath, const CrashDumpTime& time) {
    std::size_t length = 0;
    name[0] = '\0';
    // Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole path is taken as
    // the file name.
    std::string_view base = programPath.substr(programPath.rfind('/') + 1);
    // A dot in first place does not start an extension: "app.bin" becomes "app", while ".tool"
    // stays whole.
    if (auto dot = base.rfind('.'); dot != std::string_view::npos && dot != 0) {
        base = base.substr(0, dot);
    }
    if (base.empty()) {
        length = Append(name, length, "crash");
    } else {
        length = Append(name, length, directory);
        if (!directory.empty() && directory.back() != '/') {
            length = Append(name, length, "/");
        }
        length = Append(name, length, base);
    }
    // Append stops at kMaxName, so a very long directory costs the end of the name, meaning the
    // time stamp and the extension.
    length = Append(name, length, "_");
    length = AppendNumber(name, length, time.year, 4);
    length = AppendNumber(name, length, time.month, 2);
    length = AppendNumber(name, length, time.day, 2);
    length = Append(name, length, "-");
    length = AppendNumber(name, length, time.hour, 2);
    length = AppendNumber(name, length, time.minute, 2);
    length = AppendNumber(name, length, time.second, 2);
    length = Append(name, length, "-");
    length = AppendNumber(name, length, time.millisecond, 3);
    return Append(name, length, ".dmp");
}

CrashDumpTime CCrashDumpFilter::LocalTime(std::int64_t seconds, long nanoseconds, long utcOffsetSeconds) {
    std::int64_t local = seconds + utcOffsetSeconds;
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    // Division truncates toward zero, so times before 1970 need correcting. A local value of -1
    // gives day 0 and rest -1, which becomes day -1 and rest 86399, or 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from a day count since 1970-01-01, in 400-year eras of the Gregorian calendar.
    std::int64_t z = days + 719468;
    // Day 0 of z is 1 March of year 0, and subtracting 146096 makes the division round down for
    // negative z. For 2000-02-29, days is 11016 and z is 730484, giving era 4 and dayOfEra 146096,
    // the last day of that era.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. In the same example this is
    // (146096 - 100 + 4 - 1) / 365 = 399, and dayOfYear is 365.
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Years here begin in March, which puts the leap day last and lets one formula cover the
    // uneven month lengths. Day 365 gives index 11, which is February, and then day 365 - 337 + 1
    // = 29.
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CrashDumpTime time;
    time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the March-based year before, hence the added 1: 399 + 1600 +
    // 1 = 2000.
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    time.hour = static_cast<int>(rest / 3600);
    time.minute = static_cast<int>(rest / 60 % 60);
    time.second = static_cast<int>(rest % 60);
    time.millisecond = static_cast<int>(nanoseconds / 1000000);
    return time;
}

void CCrashDumpFilter::Install(std::string_view directory) {
    CopyText(g_directory, directory);
    char program[kPathMax];
    // readlink adds no terminator and returns -1 on failure. CopyText terminates the text, and a
    // failure leaves an empty path, for which FormatName falls back to "crash".
    ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    CopyText(g_programPath, std::string_view(program, length > 0 ? static_cast<std::size_t>(length) : 0));

    // The offset in force now serves the whole run; a daylight-saving change later shifts dump names.
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;

    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* frame[1];
    ::backtrace(frame, 1);

    // A stack overflow leaves no stack for the handler on the overflowing thread.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO supplies the info and context arguments, SA_ONSTACK selects the stack set above,
    // and SA_RESETHAND restores the default action on entry, without which the raise in the
    // handler would call it again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

// Sets the default action, not whatever handlers were in place before Install. The alternate stack
// and the prepared globals stay as they are.
void CCrashDumpFilter::Uninstall() {
    for (int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
}
