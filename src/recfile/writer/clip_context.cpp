/*
 * Setters store the formats under the mutex, PrepareStart turns them into a stream mask and a
 * ready audio converter, and TakeFrame then judges each frame before ConvertAudio fills pcm_. The
 * last two rely on state that PrepareStart set up. PrepareStart, TakeFrame and ConvertAudio take
 * no lock themselves.
 */
#include "recfile/writer/clip_context.h"

#include "recfile/writer/clip_kind.h"

#include <algorithm>

int CClipContext::SetRecordFileName(const char* path) {
    if (!clipkind::PathFits(path))
        return -1;
    std::lock_guard lock(mutex_);
    name_ = path;
    return TAPELO_OK;
}

int CClipContext::SetAudioFormat(int codec, int channels, int sampleRate, int, int) {
    std::lock_guard lock(mutex_);
    audioCode_ = codec;
    audioChannels_ = channels;
    audioRate_ = sampleRate;
    mask_ |= TAPELO_STREAM_AUDIO;
    return TAPELO_OK;
}

void CClipContext::StoreVideoFormat(int codec, int width, int height, int frameRate) {
    videoCodec_ = codec;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    frameRate_ = frameRate > 0 ? frameRate : kDefaultFrameRate;
    mask_ |= TAPELO_STREAM_VIDEO;
}

int CClipContext::PrepareStart(int streamMask) {
    // A mask of 0 or less keeps the one the format calls collected; with no format call either,
    // mask_ is 0 and the start is refused.
    if (streamMask > 0)
        mask_ = streamMask;
    if (mask_ < 1 || mask_ > 3)
        return TAPELO_ERR_MUXER;
    if ((mask_ & TAPELO_STREAM_AUDIO) && !audio_.Setup(audioCode_, audioChannels_, audioRate_))
        return TAPELO_ERR_MUXER;
    keySeen_ = false;
    return TAPELO_OK;
}

int CClipContext::TakeFrame(const void* frame, int length, bool failed, ClipFrame& f) {
    if (!started_)
        return TAPELO_ERR_NOT_STARTED;
    if (failed)
        return TAPELO_ERR_IO;
    if (!f.Read(frame, length))
        return TAPELO_ERR_LENGTH;
    // The key frame that ends the wait is itself written.
    if (!keySeen_) {
        if (!f.header.IsKey())
            return kFrameSkip;
        keySeen_ = true;
    }
    return kFrameWrite;
}

size_t CClipContext::ConvertAudio(const ClipFrame& f) {
    if (!(mask_ & TAPELO_STREAM_AUDIO) || f.header.audioLength == 0)
        return 0;
    return audio_.Convert(f.audio, f.header.audioLength, pcm_.data());
}
