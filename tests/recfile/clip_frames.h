/*
 * Builds record frames from simulator media and feeds them to a Tapelo recorder. SimulatorClip
 * picks a picture and asks the caller for the audio, RecordFrame joins both behind a header, and
 * the separate parts stay in ClipSource so a test can compare them with what it reads back.
 * WriteClip then creates a recorder, sets name and formats, starts, sends the frames in order and
 * stops.
 */
#pragma once

#include "audio/codecs/g711.h"
#include "recfile/writer/tapelo.h"
#include "recfile/format/qor_frame_header.h"
#include "tools/devsim/sim_media.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Version-16 record frames of the simulator's media: its H.264 loop and its A-law, 40 ms per frame.
struct ClipSource {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::vector<uint8_t>> video; // as each frame carries it
    std::vector<std::vector<uint8_t>> audio;
    std::vector<uint32_t> timestamps;
};

inline std::vector<uint8_t> RecordFrame(uint32_t timestamp, bool key, const std::vector<uint8_t>& video,
                                        const std::vector<uint8_t>& audio) {
    // The header comes first, then video, then audio; the two lengths say where each part ends.
    // audioLength has 16 bits, so the audio must stay below 65536 bytes.
    std::vector<uint8_t> frame(QorFrameHeader::kSize);
    QorFrameHeader h;
    h.videoLength = static_cast<uint32_t>(video.size());
    h.timestamp = timestamp;
    h.audioLength = static_cast<uint16_t>(audio.size());
    h.keyFlag = key ? 1 : 0;
    h.Write(frame.data());
    frame.insert(frame.end(), video.begin(), video.end());
    frame.insert(frame.end(), audio.begin(), audio.end());
    return frame;
}

// count frames from timestamp firstTs; audioOf(i) gives frame i's audio bytes.
template <class AudioOf>
ClipSource SimulatorClip(int count, uint32_t firstTs, AudioOf audioOf, int width = 320, int height = 240) {
    ClipSource s;
    auto loop = devsim::CSimMedia::Video(width, height, 25, 256);
    // Without media the clip comes back empty, so a caller that needs frames has to check their
    // count.
    if (!loop)
        return s;
    for (int i = 0; i < count; ++i) {
        // The loop repeats once i passes its end. The key flag is read at the same index, so flag
        // and picture stay together.
        const size_t at = static_cast<size_t>(i) % loop->frames.size();
        s.video.push_back(loop->frames[at]);
        s.audio.push_back(audioOf(i));
        s.timestamps.push_back(firstTs + static_cast<uint32_t>(i) * 40);
        s.frames.push_back(RecordFrame(s.timestamps.back(), loop->key[at], s.video.back(), s.audio.back()));
    }
    return s;
}

inline std::vector<uint8_t> SimulatorAlaw(int i) {
    const auto& audio = devsim::CSimMedia::Audio();
    return audio[static_cast<size_t>(i) % audio.size()];
}

struct RecorderDeleter {
    void operator()(void* r) const { Tapelo_destroy(r); }
};
using Recorder = std::unique_ptr<void, RecorderDeleter>;

inline Recorder Create(const char* kind) {
    Tapelo_init();
    return Recorder(Tapelo_create(kind));
}

// Tests fill this by position, as in {video, audio, channels, rate}, so the field order must stay.
struct ClipFormat {
    int video = TAPELO_VIDEO_H264;      // -1: no video stream
    int audio = TAPELO_AUDIO_G711_ALAW; // 0: no audio stream
    int channels = 1;
    int rate = 8000;
    int fps = 25;
    int mask = 0;
};

// Writes frames into a clip; returns the first failing result, or 0.
inline int WriteClip(const char* kind, const std::string& path,
                     const std::vector<std::vector<uint8_t>>& frames, const ClipFormat& f = {}) {
    Recorder r = Create(kind);
    if (!r)
        return -9999;
    Tapelo_setRecordFileName(r.get(), path.c_str());
    if (f.video >= 0)
        Tapelo_setVideoFormat(r.get(), f.video, 320, 240, f.fps);
    if (f.audio)
        Tapelo_setAudioFormat(r.get(), f.audio, f.channels, f.rate, 16, f.rate * 16);
    if (const int s = Tapelo_start(r.get(), f.mask); s != 0)
        return s;
    for (const auto& frame : frames) {
        if (const int s = Tapelo_sendOneFrame(r.get(), frame.data(), static_cast<int>(frame.size())); s != 0)
            return s;
    }
    // A write error may surface as late as the stop, so its result counts too.
    return Tapelo_stop(r.get());
}
