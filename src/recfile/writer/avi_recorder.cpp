/*
 * Records camera frames into an AVI file through FFmpeg's muxer, whose output is routed back into
 * this context. Start builds the muxer and its streams, opens the output and writes the header;
 * SendOneFrame passes video and PCM audio on as packets timed by running counts; Stop writes the
 * trailer, closes the output and frees the muxer. The muxer reaches the output through WritePacket
 * and SeekPacket, which record a failure in ioFailed_ for the calls around them to report. mutex_
 * guards one recorder, while g_allocLock is shared by all of them and is taken second.
 */
#include "recfile/writer/avi_recorder.h"

#include "recfile/writer/clip_frame.h"
#include "recfile/writer/clip_kind.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <new>

namespace {

// Serialises the heap work of every "avi" recorder: contexts, muxers and their streams.
std::mutex g_allocLock;

constexpr int kIoBufferSize = 64 * 1024;

AVCodecID VideoCodecId(int tapeloCode) {
    switch (tapeloCode) {
    case TAPELO_VIDEO_MPEG4:
        return AV_CODEC_ID_MPEG4;
    case TAPELO_VIDEO_H264:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

} // namespace

// Gives null for a null handle or one with a foreign magic, so callers can test a handle before
// using it.
AviRecorderContext* AviRecorderContext::Checked(void* context) {
    auto* c = static_cast<AviRecorderContext*>(context);
    return c && c->HasMagic(kMagic) ? c : nullptr;
}

AviRecorderContext* AviRecorderContext::New() {
    std::lock_guard lock(g_allocLock);
    try {
        return new AviRecorderContext;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void AviRecorderContext::Delete(AviRecorderContext* c) {
    // Stop must come before the lock: it ends in FreeMuxer, which takes g_allocLock itself, and a
    // std::mutex locked twice by one thread would deadlock. The context must not be null.
    c->Stop();
    std::lock_guard lock(g_allocLock);
    delete c;
}

int AviRecorderContext::SetVideoFormat(int codec, int width, int height, int frameRate) {
    std::lock_guard lock(mutex_);
    // The format is stored even when the codec is refused.
    StoreVideoFormat(codec, width, height, frameRate);
    // The muxer takes MPEG-4 Part 2 and H.264 only; start refuses anything else as well.
    return VideoCodecId(codec) == AV_CODEC_ID_NONE ? TAPELO_ERR_MUXER : TAPELO_OK;
}

int AviRecorderContext::SetCallBackFun(TapeloIoCallback callback, void* owner, int user) {
    std::lock_guard lock(mutex_);
    callerCallback_ = callback;
    callerOwner_ = owner;
    user_ = callback ? static_cast<uint16_t>(user) : 0;
    return TAPELO_OK;
}

bool AviRecorderContext::Io(int op, void* data, int length) {
    // A caller's callback replaces the file completely: open, write, seek and close all go to it,
    // and file_ stays unused.
    if (callerCallback_)
        return callerCallback_(callerOwner_, user_, data, length, op) >= 0;
    return CRecordFile::IoCallback(&file_, 0, data, length, op) >= 0;
}

int AviRecorderContext::WritePacket(void* opaque, uint8_t* buf, int size) {
    auto* c = static_cast<AviRecorderContext*>(opaque);
    if (!c->Io(TAPELO_IO_WRITE, buf, size)) {
        // The flag stays set until the next Start. It lets the recorder tell a failed output from
        // a muxer error, since the library's own return codes blur the two.
        c->ioFailed_ = true;
        return AVERROR(EIO);
    }
    return size;
}

int64_t AviRecorderContext::SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* c = static_cast<AviRecorderContext*>(opaque);
    // The force flag is only a hint and would upset the comparisons below. A size query is
    // answered as unsupported without counting as an output failure.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return -1;
    if (whence < SEEK_SET || whence > SEEK_END)
        return AVERROR(EINVAL);
    // A callback that does not store the position still serves seeks from the start.
    TapeloSeekRec rec{offset, whence, 0, whence == SEEK_SET ? offset : -1};
    if (!c->Io(TAPELO_IO_SEEK, &rec, sizeof rec) || rec.result < 0) {
        c->ioFailed_ = true;
        return AVERROR(EIO);
    }
    return rec.result;
}

// Also clears up after an OpenMuxer that stopped halfway, as the FFmpeg calls used here accept
// null. The buffer is freed through io_ because the library may have replaced the one first handed
// in, and avio_context_free does not release it.
void AviRecorderContext::FreeMuxer() {
    std::lock_guard lock(g_allocLock);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    avformat_free_context(muxer_);
    muxer_ = nullptr;
    av_packet_free(&packet_);
    videoStream_ = audioStream_ = -1;
}

// The muxer with its streams, before anything is opened: a stream it cannot take leaves no file.
int AviRecorderContext::OpenMuxer() {
    std::lock_guard lock(g_allocLock);
    if (avformat_alloc_output_context2(&muxer_, nullptr, "avi", nullptr) < 0 || !muxer_)
        return TAPELO_ERR_MUXER;
    packet_ = av_packet_alloc();
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer)
        io_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, WritePacket, SeekPacket);
    // Without an I/O context nobody else owns the buffer, so it is freed here. Whatever else was
    // made is left to the caller's FreeMuxer.
    if (!io_)
        av_free(buffer);
    if (!packet_ || !io_)
        return TAPELO_ERR_NO_MEMORY;
    muxer_->pb = io_;
    // Tells the library that the I/O context belongs to the caller.
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;

    if (mask_ & TAPELO_STREAM_VIDEO) {
        const AVCodecID id = VideoCodecId(videoCodec_);
        AVStream* st = id == AV_CODEC_ID_NONE ? nullptr : avformat_new_stream(muxer_, nullptr);
        if (!st)
            return TAPELO_ERR_MUXER;
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = id;
        st->codecpar->width = width_;
        st->codecpar->height = height_;
        st->codecpar->bit_rate = kVideoBitRate;
        // One tick per frame is a request: the muxer may choose another time base when the header
        // is written, so WritePacketOf converts to the one in force.
        st->time_base = AVRational{1, frameRate_};
        st->avg_frame_rate = AVRational{frameRate_, 1};
        videoStream_ = st->index;
    }
    if (mask_ & TAPELO_STREAM_AUDIO) {
        AVStream* st = avformat_new_stream(muxer_, nullptr);
        if (!st)
            return TAPELO_ERR_MUXER;
        const int channels = audio_.PcmChannels();
        const int rate = audio_.PcmSampleRate();
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        av_channel_layout_default(&st->codecpar->ch_layout, channels);
        st->codecpar->sample_rate = rate;
        st->codecpar->bits_per_coded_sample = 16;
        // Bytes per sample across all channels: 2 for mono, 4 for stereo.
        st->codecpar->block_align = channels * 2;
        st->codecpar->bit_rate = int64_t{rate} * 16 * channels;
        st->time_base = AVRational{1, rate};
        audioStream_ = st->index;
    }
    return TAPELO_OK;
}

int AviRecorderContext::Start(int streamMask) {
    std::lock_guard lock(mutex_);
    if (started_)
        StopLocked();
    if (const int r = PrepareStart(streamMask); r != TAPELO_OK)
        return r;
    if (const int r = OpenMuxer(); r != TAPELO_OK) {
        FreeMuxer();
        return r;
    }
    file_.SetPath(name_);
    ioFailed_ = false;
    if (!Io(TAPELO_IO_OPEN, nullptr, 0)) {
        FreeMuxer();
        return TAPELO_ERR_OPEN;
    }
    int r = avformat_write_header(muxer_, nullptr) < 0 ? TAPELO_ERR_MUXER : TAPELO_OK;
    // The header may still sit in the I/O buffer, where a write error would stay unseen, so it is
    // flushed before ioFailed_ is tested.
    if (r == TAPELO_OK)
        avio_flush(io_); // a full disk shows at the start, not only at the first frames
    if (r == TAPELO_OK && ioFailed_)
        r = TAPELO_ERR_IO;
    if (r != TAPELO_OK) {
        // The output was opened above, and StopLocked will not close it because started_ is still
        // false.
        Io(TAPELO_IO_CLOSE, nullptr, 0);
        FreeMuxer();
        return r;
    }
    videoFrames_ = 0;
    audioSamples_ = 0;
    started_ = true;
    return TAPELO_OK;
}

int AviRecorderContext::WritePacketOf(int stream, const uint8_t* data, int size, int64_t pts,
                                      int64_t duration, bool key) {
    AVStream* st = muxer_->streams[stream];
    // Video is counted in frames and audio in samples. At 25 frames per second video frame 50
    // stands at 2 seconds, as does audio sample 16,000 at 8000 Hz.
    const AVRational from =
        stream == videoStream_ ? AVRational{1, frameRate_} : AVRational{1, audio_.PcmSampleRate()};
    av_packet_unref(packet_);
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = size;
    packet_->stream_index = stream;
    packet_->pts = packet_->dts = av_rescale_q(pts, from, st->time_base);
    packet_->duration = av_rescale_q(duration, from, st->time_base);
    packet_->flags = key ? AV_PKT_FLAG_KEY : 0;
    const int r = av_write_frame(muxer_, packet_);
    // The packet only borrowed the caller's bytes, so the pointer is dropped before they can go
    // away.
    packet_->data = nullptr;
    packet_->size = 0;
    // Tested first, so a failed output is reported as such whatever the muxer returned.
    if (ioFailed_)
        return TAPELO_ERR_IO;
    return r < 0 ? TAPELO_ERR_MUXER : TAPELO_OK;
}

int AviRecorderContext::SendOneFrame(const void* frame, int length) {
    std::lock_guard lock(mutex_);
    ClipFrame f;
    if (const int r = TakeFrame(frame, length, ioFailed_, f); r != kFrameWrite)
        return r == kFrameSkip ? TAPELO_OK : r;
    const bool key = f.header.IsKey();
    if (videoStream_ >= 0 && f.header.videoLength > 0) {
        // Packet sizes are int, so a longer frame is refused before the cast could change its
        // value.
        if (f.header.videoLength > INT32_MAX)
            return TAPELO_ERR_LENGTH;
        const int r = WritePacketOf(videoStream_, f.video, static_cast<int>(f.header.videoLength),
                                    videoFrames_, 1, key);
        if (r != TAPELO_OK)
            return r;
        ++videoFrames_;
    }
    if (audioStream_ >= 0) {
        const size_t bytes = ConvertAudio(f);
        // Samples per channel: 1280 bytes of stereo are 1280 / 4 = 320. The count moves on only
        // after a successful write, so audio time follows the samples written and not the camera's
        // time stamps.
        const int64_t samples = static_cast<int64_t>(bytes) / (2 * audio_.PcmChannels());
        if (samples > 0) {
            const int r = WritePacketOf(audioStream_, PcmBytes(), static_cast<int>(bytes), audioSamples_,
                                        samples, true);
            if (r != TAPELO_OK)
                return r;
            audioSamples_ += samples;
        }
    }
    return TAPELO_OK;
}

int AviRecorderContext::Stop() {
    std::lock_guard lock(mutex_);
    return StopLocked();
}

int AviRecorderContext::StopLocked() {
    if (!started_)
        return TAPELO_OK;
    started_ = false;
    int r = ioFailed_ ? TAPELO_ERR_IO : TAPELO_OK;
    // No trailer is attempted on an output that has already failed. Writing it can fail too, so
    // ioFailed_ is tested again and outranks the muxer's error.
    if (r == TAPELO_OK && av_write_trailer(muxer_) < 0)
        r = TAPELO_ERR_MUXER;
    if (ioFailed_)
        r = TAPELO_ERR_IO;
    // The close runs in any case, but its failure is reported only when nothing went wrong
    // earlier.
    if (!Io(TAPELO_IO_CLOSE, nullptr, 0) && r == TAPELO_OK)
        r = TAPELO_ERR_IO;
    FreeMuxer();
    return r;
}

TapeloRecorderDesc g_aviRecorderDesc = clipkind::Descriptor<AviRecorderContext>("avi");
