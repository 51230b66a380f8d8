#pragma once

#include "recfile/writer/clip_audio.h"
#include "recfile/writer/clip_frame.h"
#include "recfile/writer/record_file.h"
#include "recfile/writer/tapelo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the clip kinds "asf" and "avi" share: the formats they are given, the conversion of the audio to
// PCM, and the wait for the first key frame. The mutex guards start, frames and stop.
class CClipContext {
public:
    static constexpr int kDefaultFrameRate = 25;

    int SetRecordFileName(const char* path);
    int SetAudioFormat(int codec, int channels, int sampleRate, int bitsPerSample, int bitRate);

protected:
    enum { kFrameSkip = 1, kFrameWrite = 2 };

    explicit CClipContext(uint32_t magic) : magic_(magic) {}
    ~CClipContext() { magic_ = 0; }
    bool HasMagic(uint32_t magic) const { return magic_ == magic; }

    void StoreVideoFormat(int codec, int width, int height, int frameRate);
    // Takes the start's stream mask (above 0 replaces the one the format calls built) and sets up the
    // audio conversion; 0 or TAPELO_ERR_MUXER. Clears the frame state.
    int PrepareStart(int streamMask);
    // Checks a frame handed in while started: kFrameWrite, kFrameSkip while waiting for the first key
    // frame, or an error.
    int TakeFrame(const void* frame, int length, bool failed, ClipFrame& f);
    // The frame's audio as PCM in pcm_; its bytes, 0 when there is none to write.
    size_t ConvertAudio(const ClipFrame& f);
    const uint8_t* PcmBytes() const { return reinterpret_cast<const uint8_t*>(pcm_.data()); }

    std::mutex mutex_;
    std::string name_;
    CRecordFile file_;
    int mask_ = 0;
    int videoCodec_ = 0;
    int width_ = 0;
    int height_ = 0;
    int frameRate_ = kDefaultFrameRate;
    CClipAudio audio_;
    bool started_ = false;
    bool keySeen_ = false;

private:
    uint32_t magic_;
    int audioCode_ = 0;
    int audioChannels_ = 1;
    int audioRate_ = 8000;
    std::vector<int16_t> pcm_ = std::vector<int16_t>(CClipAudio::kMaxPcmBytes / 2);
};
