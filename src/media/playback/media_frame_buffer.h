#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// One frame read from a record file and its facts. Reused for every frame; it grows only for a
// frame larger than any before it.
struct MediaFrameBuffer {
    static constexpr int kDefaultCapacity = 1 << 20;
    // The largest frame the device protocol carries, so the largest a recorder can have written.
    static constexpr int kMaxCapacity = 8 << 20;

    explicit MediaFrameBuffer(int capacity = kDefaultCapacity) : data(size_t(capacity)) {}

    int Capacity() const { return int(data.size()); }
    uint8_t* Bytes() { return data.data(); }
    const uint8_t* Bytes() const { return data.data(); }
    // Doubles the room, up to the largest frame; false when it is already that large.
    bool Grow() {
        if (Capacity() >= kMaxCapacity)
            return false;
        data.resize(size_t(std::min(Capacity() * 2, kMaxCapacity)));
        return true;
    }

    uint64_t time = 0; // stream time, µs
    int key = 0;
    int length = 0; // 0: no frame
    std::vector<uint8_t> data;
};
