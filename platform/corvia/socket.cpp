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

namespace {
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

CSocket::~CSocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int CSocket::Connect(uint32_t ipv4, uint16_t port, int timeoutMs, CSocket& out) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return CORVIA_ERR_RESOURCE;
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
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

int CSocket::ReadExact(void* data, size_t length, int timeoutMs) {
    auto p = static_cast<uint8_t*>(data);
    const int64_t deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
    while (length > 0) {
        if (timeoutMs < 0) {
            // No deadline: block in recv itself; Shutdown from another thread ends the wait.
            ssize_t n = ::recv(m_fd, p, length, MSG_WAITALL);
            if (n == 0)
                return 0;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return CORVIA_ERR_NETWORK;
            }
            p += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        int wait = -1;
        {
            int64_t left = deadline - NowMs();
            if (left <= 0)
                return CORVIA_ERR_TIMEOUT;
            wait = static_cast<int>(left);
        }
        pollfd pfd{m_fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, wait);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return CORVIA_ERR_NETWORK;
        }
        if (r == 0)
            return CORVIA_ERR_TIMEOUT;
        ssize_t n = ::recv(m_fd, p, length, 0);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return CORVIA_ERR_NETWORK;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

} // namespace corvia
