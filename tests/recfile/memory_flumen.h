/*
 * Supplies a function table that reads and seeks within a byte range, with the position kept in a
 * small struct passed as the implementation pointer. No function here allocates or frees, so the
 * struct and its bytes must outlive the stream.
 */
#pragma once

// A Flumen stream over bytes in memory, for the fuzz targets.
#include "recfile/streams/flumen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

struct MemoryFlumen {
    const uint8_t* data;
    int64_t size;
    // May go past size after a seek; reads there return 0.
    int64_t pos;

    static MemoryFlumen* As(void* impl) { return static_cast<MemoryFlumen*>(impl); }

    static const FlumenOps* Ops() {
        static const FlumenOps ops = {
            nullptr,
            [](void*) { return 1; },
            nullptr,
            [](void* impl, void* buffer, int itemSize, int itemCount) {
                MemoryFlumen* m = As(impl);
                if (itemSize <= 0 || itemCount <= 0 || m->pos >= m->size)
                    return 0;
                // Rounds down to whole items: 10 bytes left with items of 4 gives 2, and pos moves
                // by 8.
                const int64_t n =
                    std::min<int64_t>(int64_t{itemSize} * itemCount, m->size - m->pos) / itemSize;
                memcpy(buffer, m->data + m->pos, static_cast<size_t>(n * itemSize));
                m->pos += n * itemSize;
                return static_cast<int>(n);
            },
            [](void* impl, int64_t offset, int origin) {
                MemoryFlumen* m = As(impl);
                const int64_t base = origin == FLUMEN_SEEK_SET   ? 0
                                     : origin == FLUMEN_SEEK_CUR ? m->pos
                                                                 : m->size;
                // Tested before adding, so the sum can neither go below 0 nor overflow. An unknown
                // origin is also refused here.
                if (origin < 0 || origin > 2 || offset < -base || offset > INT64_MAX - base)
                    return 0;
                m->pos = base + offset;
                return 1;
            },
            [](void* impl) { return As(impl)->pos; },
            [](void*) {},
            [](void*) {},
        };
        return &ops;
    }
};
