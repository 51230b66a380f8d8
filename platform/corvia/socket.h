// Blocking TCP socket with deadlines, used by both ends of the device protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvia {

// Results of reads: positive success, 0 closed by the peer, negative error codes of corvia.h.
class CSocket {
public:
    explicit CSocket(int fd = -1) : m_fd(fd) {}
    ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Connects to ipv4 (network order):port; -209 when it does not succeed within timeoutMs.
    static int Connect(uint32_t ipv4, uint16_t port, int timeoutMs, CSocket& out);

    int Fd() const { return m_fd; }
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    bool IsOpen() const { return m_fd >= 0; }
    // Wakes a reader blocked in another thread; the descriptor stays owned until destruction.
    void Shutdown();
    int WriteAll(const void* data, size_t length);
    // Reads what has arrived, at least one byte: the count, 0 when the peer closed, or an error code.
    // deadlineMs (on NowMs) < 0 blocks in recv itself until data arrives, the socket is shut down or
    // the receive time-out passes (-209).
    int ReadSome(void* data, size_t length, int64_t deadlineMs);
    void SetReceiveTimeout(int timeoutMs);
    static int64_t NowMs();

private:
    int m_fd;
};

} // namespace corvia
