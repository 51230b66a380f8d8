#pragma once

#include "recfile/format/qor_frame_header.h"

#include <cstdint>

// A version-16 record frame as the clip kinds take it. Its lengths must add up to what the caller
// handed over, so a frame of the other layout is refused rather than misread.
struct ClipFrame {
    QorFrameHeader header;
    const uint8_t* video = nullptr;
    const uint8_t* audio = nullptr;

    bool Read(const void* frame, int length) {
        if (!frame || length < static_cast<int>(QorFrameHeader::kSize))
            return false;
        const auto* bytes = static_cast<const uint8_t*>(frame);
        header.Read(bytes);
        if (QorFrameHeader::kSize + uint64_t{header.videoLength} + header.audioLength !=
            static_cast<uint64_t>(length))
            return false;
        video = bytes + QorFrameHeader::kSize;
        audio = video + header.videoLength;
        return true;
    }
};
