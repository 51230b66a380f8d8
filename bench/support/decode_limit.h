#pragma once
// What a video benchmark compares its road with: threads that decode the same packets with libvidora's
// decoder settings and scale each picture as libvidora does (libswscale, bilinear, RGB32 at the output
// control's size), as fast as they go, nothing drawn. Include where vidora's video_decoder.cpp is built
// in (its settings are not exported by libvidora.so).
#include "bench/support/cpu_time.h"
#include "platform/vidora/video_decoder.h"
#include "tools/devsim/sim_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

struct DecodeLimit {
    double picturesPerSecond = 0; // over all threads
    double cpuPerPicture = 0;     // process seconds
};

// Each of `threads` threads decodes the loop over and over for `seconds` and scales every picture to
// outWidth x outHeight (with an outWidth of 0, decodes only).
inline DecodeLimit MeasureDecodeLimit(const devsim::CSimVideoLoop& loop, int threads, int outWidth,
                                      int outHeight, double seconds) {
    std::atomic<bool> stop{false};
    std::atomic<long> pictures{0};
    std::vector<std::thread> workers;
    const double cpuStart = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (int s = 0; s < threads; ++s) {
        workers.emplace_back([&] {
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
            AVCodecContext* context = avcodec_alloc_context3(codec);
            vidora::ConfigureVideoDecoder(context);
            avcodec_open2(context, codec, nullptr);
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            SwsContext* scaler = nullptr;
            std::vector<uint8_t> out(size_t(outWidth) * size_t(outHeight) * 4);
            for (size_t i = 0; !stop; i = (i + 1) % loop.frames.size()) {
                av_new_packet(packet, int(loop.frames[i].size()));
                std::copy(loop.frames[i].begin(), loop.frames[i].end(), packet->data);
                avcodec_send_packet(context, packet);
                av_packet_unref(packet);
                while (avcodec_receive_frame(context, frame) == 0) {
                    if (outWidth <= 0) {
                        // Decoding alone.
                        av_frame_unref(frame);
                        ++pictures;
                        continue;
                    }
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  AVPixelFormat(frame->format), outWidth, outHeight,
                                                  AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
                    int lines[4] = {outWidth * 4, 0, 0, 0};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, lines);
                    av_frame_unref(frame);
                    ++pictures;
                }
            }
            sws_freeContext(scaler);
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&context);
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& worker : workers)
        worker.join();
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    DecodeLimit limit;
    limit.picturesPerSecond = double(pictures) / elapsed;
    limit.cpuPerPicture = pictures > 0 ? (CpuSeconds() - cpuStart) / double(pictures) : 0;
    return limit;
}

} // namespace bench
