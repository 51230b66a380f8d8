#pragma once

#include <csignal>

// Ignores a signal for its scope, as the program does for some (SIGXFSZ: a write past the file-size
// limit then fails with EFBIG instead of ending the process); the former action comes back after.
class ScopedIgnoredSignal {
public:
    explicit ScopedIgnoredSignal(int signal) : m_signal(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(m_signal, &ignore, &m_oldAction);
    }
    ~ScopedIgnoredSignal() { sigaction(m_signal, &m_oldAction, nullptr); }
    ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
    ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

private:
    int m_signal;
    struct sigaction m_oldAction {};
};
