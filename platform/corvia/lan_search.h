// LAN search on loopback: a unicast UDP probe to each configured 127.0.0.x address, answered by every
// device bound there with its device information record.
#pragma once

#include "platform/corvia/corvia.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace corvia {

constexpr uint16_t kSearchPort = 37020;
constexpr uint8_t kProbeMagic[4] = {'C', 'R', 'V', 'Q'};
constexpr uint8_t kAnswerMagic[4] = {'C', 'R', 'V', 'A'};
constexpr size_t kProbeSize = 4 + 8;
constexpr size_t kAnswerSize = 4 + 8 + sizeof(CORVIA_DEVICE_INFO);
// The search socket's receive buffer: room for the answers of a thousand devices at once.
constexpr int kReceiveBufferBytes = 2 << 20;

class CLanSearch {
public:
    struct Target {
        uint32_t ipv4; // network order
        uint16_t port;
    };
    static CLanSearch& Instance();

    // "127.0.0.2,127.0.0.3:40000"; false (and no change) when an entry is not a loopback address.
    bool SetTargets(const char* list);
    int Search(int timeoutMs);
    int GetInfo(int index, void* buffer);

    static bool ParseTarget(const std::string& text, Target* target);

private:
    CLanSearch();
    std::mutex m_mutex;
    std::vector<Target> m_targets;
    std::vector<CORVIA_DEVICE_INFO> m_found;
};

} // namespace corvia
