#pragma once

#include <cstdint>

// How the codes that callers give Tapelo become the codes a record file header carries.
namespace recfile {

// Tapelo audio codes 0x8001..0x8008 to the file's audio codes 1..8; anything else is 0 (none).
inline uint32_t FileAudioCodecFromTapelo(int tapeloCode) {
    switch (tapeloCode) {
    case 0x8001:
        return 1;
    case 0x8004:
        return 2;
    case 0x8002:
        return 3;
    case 0x8003:
        return 4;
    case 0x8005:
        return 5;
    case 0x8006: // G.711 A-law
        return 6;
    case 0x8007:
        return 7;
    case 0x8008:
        return 8;
    default:
        return 0;
    }
}

// Tapelo video codes (1 MPEG-4, 2 H.264) are the reverse of the file's (1 H.264, 2 MPEG-4).
inline uint32_t FileVideoCodecFromTapelo(int tapeloCode) {
    switch (tapeloCode) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

} // namespace recfile
