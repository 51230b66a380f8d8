#pragma once

#include <csignal>
#include <sys/resource.h>

// A file size limit on the process stands in for a full disk (tests run as root, so folder modes stop
// no write): writes past it fail with EFBIG, until Release or the end of the scope. Only in a process
// that ignores SIGXFSZ, as the program does (IgnoreFileSizeSignal); otherwise the limit is not set
// (IsSet is false). The limit leaves the signal alone: ignoring it here once hid a program that let it
// end the process.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        struct sigaction current {};
        if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_IGN)
            return;
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() { Release(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool IsSet() const { return m_set; }
    void Release() {
        if (!m_set)
            return;
        m_set = false;
        setrlimit(RLIMIT_FSIZE, &m_saved);
    }

private:
    rlimit m_saved{};
    bool m_set = false;
};
