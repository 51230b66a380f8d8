#pragma once

#include "recfile/format/byte_order.h"

#include <cstddef>
#include <cstdint>

// Optional header in front of an IMA ADPCM audio block: the coder state at the block's start, so the
// block decodes on its own. The data behind it holds two samples per byte, the first in the high nibble.
struct AdpcmBlockHeader {
    static constexpr uint32_t kMagic16 = 0x12345678;
    static constexpr uint32_t kMagic32 = 0xABCD4C6F;
    static constexpr size_t kSize16 = 16;
    static constexpr size_t kSize32 = 8;

    uint32_t dataLength = 0; // ADPCM bytes that follow; carried by the version-16 layout only
    int16_t predicted = 0;
    uint8_t stepIndex = 0;

    // Reads a header at the start of an audio block of len bytes. Returns its size (16 or 8), or 0 when
    // neither magic is there; then the whole block is data and the state is {0, 0}.
    size_t Read(const uint8_t* p, size_t len) {
        *this = AdpcmBlockHeader{};
        if (len >= kSize16 && recfile::GetU32(p) == kMagic16) {
            dataLength = recfile::GetU32(p + 4);
            predicted = static_cast<int16_t>(recfile::GetU16(p + 10));
            stepIndex = p[12];
            return kSize16;
        }
        if (len >= kSize32 && recfile::GetU32(p) == kMagic32) {
            predicted = static_cast<int16_t>(recfile::GetU16(p + 4));
            stepIndex = p[6];
            return kSize32;
        }
        return 0;
    }

    void Write16(uint8_t* p) const {
        recfile::PutU32(p, kMagic16);
        recfile::PutU32(p + 4, dataLength);
        p[8] = 0;
        p[9] = 0;
        recfile::PutU16(p + 10, static_cast<uint16_t>(predicted));
        p[12] = stepIndex;
        p[13] = p[14] = p[15] = 0;
    }

    void Write32(uint8_t* p) const {
        recfile::PutU32(p, kMagic32);
        recfile::PutU16(p + 4, static_cast<uint16_t>(predicted));
        p[6] = stepIndex;
        p[7] = 0;
    }
};
