/*
 * Finds devices by sending one UDP probe to each configured loopback address and collecting the
 * records that come back before a time-out. Targets are parsed and stored first, a search then
 * works on its own copy of them, and its results replace the stored list that callers read by
 * index. One mutex guards both the targets and the results, and it is not held during network
 * waits. An index is therefore meaningful only after a search has finished and until the next one
 * begins.
 */
#include "platform/corvia/lan_search.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <set>
#include <utility>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvia {

CLanSearch& CLanSearch::Instance() {
    static CLanSearch instance;
    return instance;
}

CLanSearch::CLanSearch() {
    // By default the first few loopback addresses, where local simulated devices live.
    for (int i = 1; i <= 8; ++i)
        m_targets.push_back({htonl(0x7F000000u | static_cast<uint32_t>(i)), kSearchPort});
}

bool CLanSearch::ParseTarget(const std::string& text, Target* target) {
    std::string host = text;
    uint16_t port = kSearchPort;
    if (auto colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string p = text.substr(colon + 1);
        // At most five digits keeps std::stoi from overflowing; 99999 still gets through here and
        // is refused by the range check below.
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
            return false;
        int value = std::stoi(p);
        if (value <= 0 || value > 65535)
            return false;
        port = static_cast<uint16_t>(value);
    }
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1)
        return false;
    // Probes never leave the machine.
    if ((ntohl(addr.s_addr) >> 24) != 127)
        return false;
    *target = {addr.s_addr, port};
    return true;
}

// Parses the whole list before taking the lock, so one bad entry leaves the old targets in place.
// Empty items are skipped, and a list without entries leaves nothing to probe.
bool CLanSearch::SetTargets(const char* list) {
    if (!list)
        return false;
    std::vector<Target> targets;
    std::string all(list);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string item = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            Target t;
            if (!ParseTarget(item, &t))
                return false;
            targets.push_back(t);
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::lock_guard lock(m_mutex);
    m_targets = std::move(targets);
    return true;
}

// Returns the number of answers or an error code. The old results are dropped before the socket is
// opened, so a search that fails later leaves an empty list.
int CLanSearch::Search(int timeoutMs) {
    if (timeoutMs < 0)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::vector<Target> targets;
    {
        std::lock_guard lock(m_mutex);
        targets = m_targets;
        m_found.clear();
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return CORVIA_ERR_RESOURCE;
    // Answers arrive together; the default buffer holds only a hundred or so.
    const int receiveBuffer = kReceiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The port stays zero, so the kernel picks a free one, and binding to loopback keeps other
    // hosts from reaching the socket.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return CORVIA_ERR_NETWORK;
    }
    uint8_t probe[kProbeSize];
    memcpy(probe, kProbeMagic, 4);
    // Eight fresh random bytes mark this search; an answer must echo them, which rules out late
    // replies to an earlier probe.
    randombytes_buf(probe + 4, 8);
    for (const Target& t : targets) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = t.ipv4;
        to.sin_port = htons(t.port);
        ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One device answers per probed address and port: once each has answered there is nothing
    // left to wait for.
    std::set<std::pair<uint32_t, uint16_t>> waiting;
    // The set merges duplicate targets, which can still be probed twice but are waited for once.
    for (const Target& t : targets)
        waiting.insert({t.ipv4, t.port});
    std::vector<CORVIA_DEVICE_INFO> found;
    using clock = std::chrono::steady_clock;
    // Fixed once, so rejected datagrams use up the wait instead of extending it.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!waiting.empty()) {
        // Rounded up: an answer arriving in the time-out's last millisecond must not end the wait early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        // The spare byte exposes oversized datagrams: a longer one is cut to kAnswerSize + 1 and
        // fails the exact size test.
        uint8_t answer[kAnswerSize + 1];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Only well-formed answers to this probe, from a loopback sender.
        if (n != static_cast<ssize_t>(kAnswerSize) || memcmp(answer, kAnswerMagic, 4) != 0 ||
            memcmp(answer + 4, probe + 4, 8) != 0 || (ntohl(from.sin_addr.s_addr) >> 24) != 127)
            continue;
        CORVIA_DEVICE_INFO info;
        memcpy(&info, answer + 12, sizeof info);
        // The texts come from the network, so each is terminated before callers can read it as a
        // string.
        info.name[sizeof info.name - 1] = 0;
        info.model[sizeof info.model - 1] = 0;
        info.description[sizeof info.description - 1] = 0;
        found.push_back(info);
        // The key must match the inserted form: address in network order, port in host order,
        // hence ntohs on the port alone.
        waiting.erase({from.sin_addr.s_addr, ntohs(from.sin_port)});
        if (found.size() >= 1024)
            break;
    }
    ::close(fd);
    std::lock_guard lock(m_mutex);
    m_found = std::move(found);
    return static_cast<int>(m_found.size());
}

// Copies a full CORVIA_DEVICE_INFO, so the buffer must have room for one.
int CLanSearch::GetInfo(int index, void* buffer) {
    if (!buffer)
        return CORVIA_ERR_INVALID_ARGUMENT;
    std::lock_guard lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_found.size())
        return CORVIA_ERR_INVALID_ARGUMENT;
    memcpy(buffer, &m_found[index], sizeof(CORVIA_DEVICE_INFO));
    return CORVIA_OK;
}

} // namespace corvia
