#pragma once

#include "recfile/format/byte_order.h"

#include <cstddef>
#include <cstdint>

// Head of the key-frame index that follows the last frame of a record file.
struct QorKeyFrameIndexHead {
    static constexpr size_t kSize = 16;
    // A rebuilt index notes at most this many key frames.
    static constexpr uint32_t kRebuildMaxEntries = 655360;

    uint32_t version = 0; // 32 in a version-32 file, else 16
    uint32_t count = 0;

    bool HasKnownVersion() const { return version == 16 || version == 32; }

    void Read(const uint8_t* p) {
        version = recfile::GetU32(p);
        count = recfile::GetU32(p + 4);
    }

    void Write(uint8_t* p) const {
        recfile::PutU32(p, version);
        recfile::PutU32(p + 4, count);
        for (size_t i = 8; i < kSize; ++i)
            p[i] = 0;
    }
};

// One index entry: where a key frame's header starts and that frame's timestamp.
struct QorKeyFrameEntry {
    static constexpr size_t kSize = 8;

    uint32_t offset = 0;
    uint32_t timestamp = 0;

    void Read(const uint8_t* p) {
        offset = recfile::GetU32(p);
        timestamp = recfile::GetU32(p + 4);
    }

    void Write(uint8_t* p) const {
        recfile::PutU32(p, offset);
        recfile::PutU32(p + 4, timestamp);
    }
};
