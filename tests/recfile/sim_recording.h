#pragma once

#include "recfile/format/qor_frame_header.h"
#include "tools/devsim/sim_media.h"

#include <cstdint>
#include <random>
#include <vector>

// The frames the program records from the demo camera's live stream: the simulator's encoded loop
// (320x240, 25 fps, a key frame every 25), video alone as that stream sends it, stamped by the
// device's clock as the frames go out, 21 to 59 ms apart and 40 on average, in a fixed sequence.
// Version 32 keeps the device's frames as they come; version 16 puts its own header around the same
// video. Empty without an H.264 encoder.
inline std::vector<std::vector<uint8_t>> SimRecordingFrames(uint32_t version, size_t count) {
    const auto loop = devsim::CSimMedia::Video(320, 240, 25, 0, 25);
    if (!loop)
        return {};
    const int resolution = devsim::CSimMedia::ResolutionCode(320, 240);
    std::minstd_rand jitter(20240506);
    uint32_t stamp = 1287337906; // the device's wall clock in ms, kept to 32 bits as frames carry it
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t>& video = loop->frames[i % loop->frames.size()];
        const bool key = loop->key[i % loop->key.size()];
        if (version == 32) {
            frames.push_back(devsim::CSimMedia::BuildFrame(16, stamp, key, resolution, &video, nullptr));
        } else {
            QorFrameHeader h;
            h.videoLength = static_cast<uint32_t>(video.size());
            h.timestamp = stamp;
            h.keyFlag = key ? 1 : 0;
            std::vector<uint8_t> frame(QorFrameHeader::kSize);
            h.Write(frame.data());
            frame.insert(frame.end(), video.begin(), video.end());
            frames.push_back(std::move(frame));
        }
        stamp += 21 + static_cast<uint32_t>(jitter() % 39);
    }
    return frames;
}
