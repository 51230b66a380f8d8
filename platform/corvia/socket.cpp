/*
 * Opens IPv4 TCP connections and moves bytes under time limits, turning errno values into CORVIA
 * codes. Connect builds the descriptor inside a local guard and hands it to the caller's object
 * once the link is up. Reads take an absolute deadline on the NowMs clock, so one limit can span
 * several reads, while writes depend on the socket's own send time-out.
 */
#include "platform/corvia/socket.h"

#include "platform/corvia/corvia.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvia {

// The steady clock does not jump when the system time is set, so a deadline computed from it keeps
// its length.
int64_t CSocket::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CSocket::~CSocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int CSocket::Connect(uint32_t ipv4, uint16_t port, int timeoutMs, CSocket& out) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return CORVIA_ERR_RESOURCE;
    // Closes the descriptor on each early return below.
    CSocket guard(fd);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = ipv4;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS)
            return CORVIA_ERR_NETWORK;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, timeoutMs);
        if (r == 0)
            return CORVIA_ERR_TIMEOUT;
        // poll also reports a failed connection as ready, so SO_ERROR has to tell whether it was
        // really made.
        int err = 0;
        socklen_t len = sizeof err;
        if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return CORVIA_ERR_NETWORK;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A peer that stops reading must not block a sender forever.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    out.m_fd = guard.m_fd;
    // Without this the guard's destructor would close the descriptor that out now owns.
    guard.m_fd = -1;
    return CORVIA_OK;
}

void CSocket::Shutdown() {
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

int CSocket::WriteAll(const void* data, size_t length) {
    auto p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::send(m_fd, p, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? CORVIA_ERR_TIMEOUT : CORVIA_ERR_NETWORK;
        }
        // send may take just part of the data; the loop goes on with the rest.
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

void CSocket::SetReceiveTimeout(int timeoutMs) {
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

int CSocket::ReadSome(void* data, size_t length, int64_t deadlineMs) {
    const bool blocking = deadlineMs < 0;
    for (;;) {
        // With a deadline, try first and wait only when nothing is there.
        ssize_t n = ::recv(m_fd, data, length, blocking ? 0 : MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return CORVIA_ERR_NETWORK;
        if (blocking)
            return CORVIA_ERR_TIMEOUT;
        // Worked out afresh on each pass, so an interrupted poll does not lengthen the total wait.
        int64_t left = deadlineMs - NowMs();
        if (left <= 0)
            return CORVIA_ERR_TIMEOUT;
        pollfd pfd{m_fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR)
            return CORVIA_ERR_NETWORK;
        if (r == 0)
            return CORVIA_ERR_TIMEOUT;
    }
}

} // namespace corvia
