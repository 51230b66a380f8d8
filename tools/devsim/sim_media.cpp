/*
 * Produces the synthetic media of a simulated device: short H.264 loops from libx264, a second of
 * A-law tone, and the frame headers in front of them. Video looks in a cache under a lock and on a
 * miss runs Encode, which calls EncodeLoop once or, when the bit rate misses its target, twice.
 * EncodeLoop draws the pictures, feeds them to the encoder and lets Drain collect the packets.
 * BuildFrame goes through AppendFrame and that through AppendFrameHeader, so the layout is written
 * in one place.
 */
#include "tools/devsim/sim_media.h"

#include "platform/corvia/wire.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace devsim {

namespace {

// Owns the libav objects, so the early returns of EncodeLoop and EncodeAudio release them, members
// still null included. Pass it by reference: a copy would free the same objects twice.
struct CodecContext {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~CodecContext() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
};

// Any nonzero result ends the loop, be it more input needed, end of stream or an error. frames and
// key grow together, so one index names the same picture in both. The bytes are copied out before
// the packet is released for reuse.
void Drain(CodecContext& c, CSimVideoLoop& loop) {
    while (avcodec_receive_packet(c.ctx, c.packet) == 0) {
        loop.frames.emplace_back(c.packet->data, c.packet->data + c.packet->size);
        loop.key.push_back((c.packet->flags & AV_PKT_FLAG_KEY) != 0);
        av_packet_unref(c.packet);
    }
}

// One encoding of the loop. encoderBps is what the rate control is asked for (0: its default quality).
std::shared_ptr<CSimVideoLoop> EncodeLoop(int width, int height, int fps, int keyInterval,
                                          int64_t encoderBps) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return nullptr;
    CodecContext c;
    c.ctx = avcodec_alloc_context3(codec);
    auto loop = std::make_shared<CSimVideoLoop>();
    loop->width = width;
    loop->height = height;
    loop->fps = fps;
    loop->keyInterval = keyInterval;
    c.ctx->width = width;
    c.ctx->height = height;
    c.ctx->time_base = {1, fps};
    c.ctx->framerate = {fps, 1};
    c.ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    c.ctx->gop_size = keyInterval;
    c.ctx->keyint_min = keyInterval;
    // Without B-frames the packets come out in input order, which lets the warm-up be cut off by
    // frame count below.
    c.ctx->max_b_frames = 0;
    c.ctx->thread_count = 1;
    const bool rated = encoderBps > 0;
    if (rated) {
        c.ctx->bit_rate = encoderBps;
        c.ctx->rc_max_rate = c.ctx->bit_rate;
        c.ctx->rc_buffer_size = static_cast<int>(c.ctx->bit_rate);
    }
    av_opt_set(c.ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c.ctx->priv_data, "tune", "zerolatency", 0);
    // Every key frame carries its parameter sets, so any loop start decodes on its own.
    av_opt_set(c.ctx->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
    if (avcodec_open2(c.ctx, codec, nullptr) < 0)
        return nullptr;
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    c.frame->format = AV_PIX_FMT_YUV420P;
    c.frame->width = width;
    c.frame->height = height;
    if (av_frame_get_buffer(c.frame, 0) < 0)
        return nullptr;
    // With a bit rate asked for, the picture is a grainy texture panning across the frame with fresh
    // grain on top: a key frame codes the whole texture, a predicted frame mostly moves it, so key and
    // predicted frames compare in size as a camera's do. The first second (whole key-frame groups) lets
    // the rate control settle and is not kept.
    const int warmUp = rated ? (fps + keyInterval - 1) / keyInterval * keyInterval : 0;
    // At least two seconds and two key frames kept, in whole groups.
    const int kept = (std::max(2 * fps, 2 * keyInterval) + keyInterval - 1) / keyInterval * keyInterval;
    // At 25 fps and a key interval of 50, warmUp is 74 / 50 * 50 = 50 and kept is 149 / 50 * 50 =
    // 100, so 150 pictures are encoded.
    const int count = warmUp + kept;
    constexpr int kPan = 4;
    // The view moves 4 pixels per picture, so the last one starts at 4 * (count - 1) and still
    // ends inside the row.
    const size_t textureWidth = static_cast<size_t>(width) + kPan * count;
    std::vector<uint8_t> texture;
    // The fixed seed makes the grain the same on each run. Users of next() take the top bits, as
    // the low bits of such a generator repeat quickly.
    uint32_t noise = 12345;
    auto next = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return noise;
    };
    if (rated) {
        texture.resize(textureWidth * height);
        for (int y = 0; y < height; ++y)
            for (size_t x = 0; x < textureWidth; ++x)
                texture[y * textureWidth + x] = static_cast<uint8_t>(((x + y) & 0xFF) / 2 + (next() >> 29));
    }
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        av_frame_make_writable(c.frame);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = c.frame->data[0] + y * c.frame->linesize[0];
            if (rated) {
                // Texture values reach at most 127 + 7 and the fresh grain adds at most 3, so no
                // byte wraps.
                memcpy(row, texture.data() + y * textureWidth + kPan * i, width);
                for (int x = 0; x < width; ++x)
                    row[x] = static_cast<uint8_t>(row[x] + (next() >> 30));
            } else {
                for (int x = 0; x < width; ++x)
                    row[x] = static_cast<uint8_t>((x + y + 4 * i) & 0xFF); // a moving gradient
            }
        }
        // Chroma planes have half the width and height in YUV420P. One drifts up from 128 and the
        // other down, by 1 per picture.
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                memset(c.frame->data[p] + y * c.frame->linesize[p], 128 + (p == 1 ? i : -i), width / 2);
        c.frame->pts = i;
        // warmUp is a multiple of keyInterval, so the first kept picture is one of those asked for
        // as I.
        c.frame->pict_type = i % keyInterval == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(c.ctx, c.frame) < 0)
            return nullptr;
        Drain(c, *loop);
    }
    // A null frame puts the encoder into draining, so packets it still holds come out.
    avcodec_send_frame(c.ctx, nullptr);
    Drain(c, *loop);
    if (loop->frames.size() <= static_cast<size_t>(warmUp))
        return nullptr;
    loop->frames.erase(loop->frames.begin(), loop->frames.begin() + warmUp);
    loop->key.erase(loop->key.begin(), loop->key.begin() + warmUp);
    if (!loop->key[0])
        return nullptr;
    return loop;
}

// 50 frames of 500,000 bytes in all at 25 fps give 500,000 * 8 * 25 / 50 = 2,000,000 bits per
// second. The loop must not be empty; EncodeLoop returns null instead of an empty one.
int64_t LoopBitsPerSecond(const CSimVideoLoop& loop) {
    int64_t bytes = 0;
    for (const auto& f : loop.frames)
        bytes += static_cast<int64_t>(f.size());
    return bytes * 8 * loop.fps / static_cast<int64_t>(loop.frames.size());
}

std::shared_ptr<CSimVideoLoop> Encode(int width, int height, int fps, int keyInterval, int bitrateKbps) {
    const int64_t target = int64_t{bitrateKbps} * 1000;
    auto loop = EncodeLoop(width, height, fps, keyInterval, target);
    if (!loop || target <= 0)
        return loop;
    // The fastest preset's rate control misses by several percent; one corrected pass lands close.
    const int64_t got = LoopBitsPerSecond(*loop);
    // The request is scaled by the miss: a target of 2,000,000 that came out as 2,200,000 is off
    // by 10 percent, over the 3 allowed, so the second pass asks for 1,818,181. It replaces the
    // first only when it is closer.
    if (got > 0 && std::abs(got - target) * 100 > target * 3) {
        auto again = EncodeLoop(width, height, fps, keyInterval, target * target / got);
        if (again && std::abs(LoopBitsPerSecond(*again) - target) < std::abs(got - target))
            loop = again;
    }
    return loop;
}

std::vector<std::vector<uint8_t>> EncodeAudio() {
    std::vector<std::vector<uint8_t>> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_ALAW);
    if (!codec)
        return out;
    CodecContext c;
    c.ctx = avcodec_alloc_context3(codec);
    c.ctx->sample_rate = 8000;
    c.ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c.ctx->ch_layout, 1);
    if (avcodec_open2(c.ctx, codec, nullptr) < 0)
        return out;
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    const int samples = 8000 * CSimMedia::kAudioFrameMs / 1000;
    c.frame->format = AV_SAMPLE_FMT_S16;
    c.frame->nb_samples = samples;
    av_channel_layout_default(&c.frame->ch_layout, 1);
    c.frame->sample_rate = 8000;
    if (av_frame_get_buffer(c.frame, 0) < 0)
        return out;
    for (int f = 0; f < 1000 / CSimMedia::kAudioFrameMs; ++f) {
        av_frame_make_writable(c.frame);
        auto pcm = reinterpret_cast<int16_t*>(c.frame->data[0]);
        // The phase runs on across frame borders, and 440 Hz makes whole cycles in a second, so
        // the list can repeat without a jump.
        for (int i = 0; i < samples; ++i)
            pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * (f * samples + i) / 8000.0));
        c.frame->pts = f * samples;
        if (avcodec_send_frame(c.ctx, c.frame) < 0)
            break;
        while (avcodec_receive_packet(c.ctx, c.packet) == 0) {
            out.emplace_back(c.packet->data, c.packet->data + c.packet->size);
            av_packet_unref(c.packet);
        }
    }
    return out;
}

} // namespace

std::shared_ptr<const CSimVideoLoop> CSimMedia::Video(int width, int height, int fps, int bitrateKbps,
                                                      int keyInterval) {
    static std::mutex lock;
    static std::map<std::tuple<int, int, int, int, int>, std::shared_ptr<CSimVideoLoop>> cache;
    // Held while encoding, so two callers asking for the same loop encode it once; callers for
    // other sizes wait meanwhile.
    std::lock_guard guard(lock);
    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are noise here
    // Done before the cache key is made, so 0 and an interval equal to fps share one entry. fps
    // must be positive, as EncodeLoop divides by the interval.
    if (keyInterval <= 0)
        keyInterval = fps;
    auto key = std::make_tuple(width, height, fps, bitrateKbps, keyInterval);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    auto loop = Encode(width, height, fps, keyInterval, bitrateKbps);
    // A null result is stored too, and later calls return it without another try.
    cache[key] = loop;
    return loop;
}

const std::vector<std::vector<uint8_t>>& CSimMedia::Audio() {
    static const std::vector<std::vector<uint8_t>> audio = EncodeAudio();
    return audio;
}

int CSimMedia::ResolutionCode(int width, int height) {
    struct Size {
        int w, h, code;
    };
    static constexpr Size kSizes[] = {{1920, 1080, 1}, {1280, 720, 2},   {640, 480, 3},  {320, 240, 4},
                                      {704, 576, 5},   {352, 288, 6},    {1280, 960, 7}, {1440, 1080, 8},
                                      {320, 176, 9},   {1600, 1200, 10}, {720, 480, 11}, {720, 576, 12}};
    for (const auto& s : kSizes)
        if (s.w == width && s.h == height)
            return s.code;
    return 0;
}

// headerSize must be 24 or 16: other values take the 16-byte layout while the length counts them
// as given. The length leaves out its own 4 bytes: 24 + 1000 of video + 320 of audio gives 1344.
// audioBytes has to fit 16 bits.
void CSimMedia::AppendFrameHeader(corvia::CWireWriter& out, int headerSize, uint64_t timeMs, bool key,
                                  int resolutionCode, size_t videoBytes, size_t audioBytes) {
    const size_t v = videoBytes;
    const size_t a = audioBytes;
    out.U32(static_cast<uint32_t>(headerSize + v + a));
    // Every frame names both codecs: the client attaches audio to video by the video frame's bits.
    if (headerSize == 24) {
        out.U64(timeMs);
        out.U32(static_cast<uint32_t>(v));
        out.U16(static_cast<uint16_t>(a));
        out.U8(static_cast<uint8_t>(0x40 | (resolutionCode & 0x3F)));
        // A key frame gives 1 | 0 << 1 | 2 << 4 = 0x21 here, and 0x81 in the 16-byte layout, where
        // the audio codec starts at bit 6.
        out.U8(static_cast<uint8_t>((key ? 1 : 0) | (kVideoCodecH264 << 1) | (kAudioCodecAlaw << 4)));
        out.U8(0x00); // mono, 8000 Hz, 16 bits
        const uint8_t unused[7] = {};
        out.Raw(unused, sizeof unused);
    } else {
        out.U32(static_cast<uint32_t>(timeMs));
        out.U32(static_cast<uint32_t>(v));
        out.U16(static_cast<uint16_t>(a));
        const uint8_t unused[3] = {};
        out.Raw(unused, sizeof unused);
        out.U8(static_cast<uint8_t>((key ? 1 : 0) | (kVideoCodecH264 << 4) | (kAudioCodecAlaw << 6)));
        out.U8(static_cast<uint8_t>(resolutionCode & 0x3F));
        out.U8(0x00);
    }
}

void CSimMedia::AppendFrame(corvia::CWireWriter& out, int headerSize, uint64_t timeMs, bool key,
                            int resolutionCode, const std::vector<uint8_t>* video,
                            const std::vector<uint8_t>* audio) {
    // A null pointer counts as 0 bytes, so a frame may carry video alone or audio alone.
    AppendFrameHeader(out, headerSize, timeMs, key, resolutionCode, video ? video->size() : 0,
                      audio ? audio->size() : 0);
    if (video)
        out.Raw(*video);
    if (audio)
        out.Raw(*audio);
}

std::vector<uint8_t> CSimMedia::BuildFrame(int headerSize, uint64_t timeMs, bool key, int resolutionCode,
                                           const std::vector<uint8_t>* video,
                                           const std::vector<uint8_t>* audio) {
    corvia::CWireWriter w;
    AppendFrame(w, headerSize, timeMs, key, resolutionCode, video, audio);
    // Drops the u32 length that AppendFrame wrote first, as this form starts at the header.
    w.Data().erase(w.Data().begin(), w.Data().begin() + 4);
    return std::move(w.Data());
}

} // namespace devsim
