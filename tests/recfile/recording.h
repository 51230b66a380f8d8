#pragma once

#include "recfile/format/qor_file_header.h"
#include "recfile/writer/tapelo.h"
#include "record_frames.h"

#include <algorithm>
#include <string>
#include <vector>

// Writes frames, built already for the version's layout, to a record file through Tapelo.
inline void WriteFrames(const std::string& path, uint32_t version,
                        const std::vector<std::vector<uint8_t>>& frames) {
    Tapelo_init();
    void* r = Tapelo_create(version == 32 ? "qor2" : "qor");
    Tapelo_setRecordFileName(r, path.c_str());
    Tapelo_setRecordDateTime(r, 2024, 5, 6, 7, 8, 9, 10);
    Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 1280, 720, 25);
    Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
    Tapelo_start(r, 3);
    for (const std::vector<uint8_t>& f : frames)
        Tapelo_sendOneFrame(r, f.data(), static_cast<int>(f.size()));
    Tapelo_stop(r);
    Tapelo_SetMd5toHead(r);
    Tapelo_destroy(r);
}

// Writes a record file through Tapelo; returns the frames as they were given.
inline std::vector<std::vector<uint8_t>> WriteRecording(const std::string& path, uint32_t version,
                                                        const std::vector<FramePlan>& plans) {
    std::vector<std::vector<uint8_t>> frames;
    for (const FramePlan& s : plans)
        frames.push_back(MakeFrame(version, s));
    WriteFrames(path, version, frames);
    return frames;
}

// count frames every stepMs from firstTs, a key frame every keyEvery.
inline std::vector<FramePlan> FrameRun(size_t count, uint32_t firstTs, uint32_t stepMs, size_t keyEvery,
                                       uint32_t video, uint16_t audio) {
    std::vector<FramePlan> plans;
    for (size_t i = 0; i < count; ++i) {
        FramePlan s;
        s.timestamp = firstTs + static_cast<uint32_t>(i) * stepMs;
        s.key = i % keyEvery == 0;
        s.video = video ? video + static_cast<uint32_t>(i % 7) : 0;
        s.audio = audio ? static_cast<uint16_t>(audio + i % 3) : 0;
        s.extra[0] = static_cast<uint8_t>(i % 4);
        s.extra[2] = 2;
        plans.push_back(s);
    }
    return plans;
}

inline QorFileHeader HeaderAt(const std::vector<uint8_t>& file, size_t at) {
    QorFileHeader h;
    h.Read(file.data() + at);
    return h;
}

// The file as a kill leaves it: the header as written at start (no lengths, index or digest), then
// the frames up to the cut.
inline std::vector<uint8_t> CutAsKillLeavesIt(std::vector<uint8_t> finished, size_t cut) {
    QorFileHeader h = HeaderAt(finished, 0);
    finished.resize(std::min<size_t>(cut, h.indexOffset));
    h.fileLength = h.duration = h.indexOffset = h.firstTimestamp = h.lastTimestamp = 0;
    h.digest = {};
    h.Write(finished.data());
    return finished;
}

// Where each frame of a recording starts, then where the last one ends.
inline std::vector<size_t> FrameStarts(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<size_t> at{QorFileHeader::kSize};
    for (const auto& f : frames)
        at.push_back(at.back() + f.size());
    return at;
}
