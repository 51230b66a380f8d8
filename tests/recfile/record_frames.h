#pragma once

#include "recfile/format/qor_frame_header.h"

#include <cstdint>
#include <vector>

// Record frames built in memory for the tests, with payload bytes derived from the timestamp so a
// frame read back can be told from its neighbours.
struct FramePlan {
    uint32_t timestamp = 0;
    bool key = false;
    uint32_t video = 0;
    uint16_t audio = 0;
    uint8_t extra[3] = {0, 0, 0}; // version 32 only
};

inline std::vector<uint8_t> MakeFrame(uint32_t version, const FramePlan& f) {
    const size_t extra = version == 32 ? size_t{f.extra[0]} + f.extra[1] + f.extra[2] : 0;
    std::vector<uint8_t> bytes(QorFrameHeader::kSize + f.video + f.audio + extra);
    if (version == 32) {
        QorFrameHeader32 h;
        h.timestamp = f.timestamp;
        h.videoLength = f.video;
        h.audioLength = f.audio;
        for (int i = 0; i < 3; ++i)
            h.extraLength[i] = f.extra[i];
        h.flags = f.key ? 0x11 : 0x10;
        h.resolution = 3;
        h.audioFormat = 0;
        h.Write(bytes.data());
    } else {
        QorFrameHeader h;
        h.videoLength = f.video;
        h.timestamp = f.timestamp;
        h.audioLength = f.audio;
        h.keyFlag = f.key ? 1 : 0;
        h.Write(bytes.data());
    }
    for (size_t i = QorFrameHeader::kSize; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(f.timestamp * 31 + i);
    return bytes;
}
