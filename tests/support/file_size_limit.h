#pragma once

#include <csignal>
#include <sys/resource.h>

// A file size limit on the process stands in for a full disk (tests run as root, so folder modes stop
// no write): writes past it fail with EFBIG, SIGXFSZ ignored, until Release or the end of the scope.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_oldAction);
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
        if (m_released)
            return;
        m_released = true;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }

private:
    struct sigaction m_oldAction {};
    rlimit m_saved{};
    bool m_set = false;
    bool m_released = false;
};
