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
    // timeoutMs < 0 waits until data arrives or the socket is shut down.
    int ReadExact(void* data, size_t length, int timeoutMs);

private:
    int m_fd;
};

} // namespace corvia
