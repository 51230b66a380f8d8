#pragma once

#include "recfile/streams/normal_flumen.h"

#include <cstdint>

// A file read as caller bytes in front of it, the file's bytes, then caller bytes behind it.
struct WrapFlumen : NormalFlumen {
    const uint8_t* head = nullptr;
    int64_t headLength = 0;
    const uint8_t* tail = nullptr;
    int64_t tailLength = 0;
    int64_t position = 0; // in the virtual stream
    int64_t fileLength = 0;

    int64_t Total() const { return headLength + fileLength + tailLength; }
};

extern const FlumenOps kWrapFlumenOps;
