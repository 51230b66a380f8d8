/*
 * Makes encoded video in memory, one buffer per frame with a key frame flag at the same index, for
 * tests that feed a decoder. One function copies a ready loop from the simulator, the other draws
 * a moving pattern and encodes it on the spot. Both throw when there is no encoder, so a test
 * stops there instead of waiting for pictures.
 */
#include "test_streams.h"

#include "tools/devsim/sim_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <stdexcept>

TestStream SimulatorH264(int width, int height, int bitrateKbps) {
    auto loop = devsim::CSimMedia::Video(width, height, 25, bitrateKbps);
    if (!loop) {
        throw std::runtime_error("no H.264 encoder");
    }
    TestStream stream;
    stream.width = loop->width;
    stream.height = loop->height;
    stream.frames = loop->frames;
    stream.key = loop->key;
    return stream;
}

TestStream EncodeMpeg4(int width, int height, int count, int keyInterval) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) {
        throw std::runtime_error("no MPEG-4 encoder");
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->gop_size = keyInterval;
    // Without B frames the packets leave in the order the pictures went in, so entry i of the
    // stream is picture i.
    context->max_b_frames = 0;
    context->bit_rate = 800000;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        throw std::runtime_error("MPEG-4 encoder does not open");
    }
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    TestStream stream;
    stream.width = width;
    stream.height = height;
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            stream.frames.emplace_back(packet->data, packet->data + packet->size);
            stream.key.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the buffer sent last; this gives the frame one
        // of its own before the pixels are overwritten.
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
            }
        }
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + y + i);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + x + i * 2);
            }
        }
        frame->pts = i;
        avcodec_send_frame(context, frame);
        drain();
    }
    // A null frame tells the encoder that the input has ended, and the last drain collects the
    // packets it still held back.
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return stream;
}
