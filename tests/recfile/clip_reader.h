/*
 * Opens a media file, sums up its streams, collects their packets and decodes the first pictures.
 * ReadClip first copies what the container states about each stream, then reads packets to the end
 * of the file, and finally hands the kept video packets to DecodePictures. A video stream fills
 * one ClipStreamInfo and a stream of another type fills the other, so the result fits clips with
 * at most one of each.
 */
#pragma once

// Reads a clip back with libavformat and libavcodec: the independent reader of what Tapelo writes.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

struct ClipStreamInfo {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int64_t packets = 0;
    // Stays negative until a packet with a time stamp has been seen.
    double firstPts = -1; // seconds
    double lastPts = -1;
    double duration = 0; // the stream's own duration, seconds, 0 when it states none
    int64_t frames = 0;  // the stream's own frame count, 0 when it states none
    AVRational frameRate{0, 1};
    int sampleRate = 0;
    int channels = 0;
    std::vector<uint8_t> bytes; // every packet's data, in order
    // Filled for video only, because decoding needs the packet borders that bytes loses.
    std::vector<std::vector<uint8_t>> frameData;
};

struct ClipInfo {
    bool opened = false;
    int streams = 0;
    double duration = 0; // the file's, seconds
    ClipStreamInfo video;
    ClipStreamInfo audio;
    int decodedPictures = 0; // of the first few video packets

    // Joins byte pairs low byte first, so 0x34 0x12 gives 0x1234; an odd last byte is dropped. The
    // result has meaning only when the codec is 16-bit little-endian PCM.
    std::vector<int16_t> Pcm() const {
        std::vector<int16_t> pcm(audio.bytes.size() / 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(audio.bytes[2 * i] | (audio.bytes[2 * i + 1] << 8));
        return pcm;
    }
    // Counts samples per channel: 8 bytes of stereo are 4 values, so 2 samples.
    int64_t AudioSamples() const {
        return audio.channels ? static_cast<int64_t>(audio.bytes.size()) / 2 / audio.channels : 0;
    }
};

// Decodes up to maxPackets video packets from the start and counts the pictures that come out.
inline int DecodePictures(const AVCodecParameters* par, const std::vector<std::vector<uint8_t>>& packets,
                          size_t maxPackets) {
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return 0;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
    int pictures = 0;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (size_t i = 0; i < packets.size() && i < maxPackets; ++i) {
            // The packet gets its own buffer because libavcodec needs padding behind the data,
            // which the vector does not have.
            av_new_packet(pkt, static_cast<int>(packets[i].size()));
            memcpy(pkt->data, packets[i].data(), packets[i].size());
            if (avcodec_send_packet(ctx, pkt) == 0) {
                // One packet may yield no picture or several, so the decoder is emptied before the
                // next one goes in.
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    if (frame->width > 0)
                        ++pictures;
                }
            }
            av_packet_unref(pkt);
        }
        // The null packet flushes pictures the decoder still holds back for reordering.
        avcodec_send_packet(ctx, nullptr);
        while (avcodec_receive_frame(ctx, frame) == 0)
            ++pictures;
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return pictures;
}

inline ClipInfo ReadClip(const std::string& path, size_t decodeFirst = 30) {
    ClipInfo info;
    AVFormatContext* fmt = nullptr;
    // A failed open leaves nothing to close; a later failure has to close the context.
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return info;
    }
    info.opened = true;
    info.streams = static_cast<int>(fmt->nb_streams);
    info.duration = fmt->duration == AV_NOPTS_VALUE ? 0 : fmt->duration / double(AV_TIME_BASE);
    // Points into the format context, so decoding has to come before avformat_close_input.
    const AVCodecParameters* videoPar = nullptr;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        ClipStreamInfo& s = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? info.video : info.audio;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            videoPar = st->codecpar;
        s.codec = st->codecpar->codec_id;
        s.duration = st->duration == AV_NOPTS_VALUE ? 0 : st->duration * av_q2d(st->time_base);
        s.frames = st->nb_frames;
        s.frameRate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        const AVStream* st = fmt->streams[pkt->stream_index];
        ClipStreamInfo& s = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? info.video : info.audio;
        ++s.packets;
        // ASF packets carry only a decoding time.
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE) {
            const double t = ts * av_q2d(st->time_base);
            if (s.firstPts < 0)
                s.firstPts = t;
            // The time of the packet read last, which need not be the largest.
            s.lastPts = t;
        }
        s.bytes.insert(s.bytes.end(), pkt->data, pkt->data + pkt->size);
        if (&s == &info.video)
            s.frameData.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (videoPar)
        info.decodedPictures = DecodePictures(videoPar, info.video.frameData, decodeFirst);
    avformat_close_input(&fmt);
    return info;
}
