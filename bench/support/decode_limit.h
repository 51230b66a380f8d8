#pragma once
// What a video benchmark compares its road with: threads that decode the same packets with libvidora's
// decoder settings and convert each picture as libvidora does (its picture converter, RGB32 at the
// output control's size), as fast as they go, nothing drawn. Include where vidora's video_decoder.cpp
// and picture_converter.cpp are built in (neither is exported by libvidora.so).
#include "bench/support/cpu_time.h"
#include "platform/vidora/picture_converter.h"
#include "platform/vidora/video_decoder.h"
#include "tools/devsim/sim_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace bench {

// A decoder with libvidora's settings, fed a loop's packets one at a time.
class LoopDecoder {
public:
    LoopDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_context = avcodec_alloc_context3(codec);
        vidora::ConfigureVideoDecoder(m_context);
        avcodec_open2(m_context, codec, nullptr);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~LoopDecoder() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    LoopDecoder(const LoopDecoder&) = delete;
    LoopDecoder& operator=(const LoopDecoder&) = delete;

    // Decodes one packet; onPicture(AVFrame*) gets each picture it gives.
    template <typename OnPicture> void Decode(const std::vector<uint8_t>& bytes, OnPicture&& onPicture) {
        av_new_packet(m_packet, int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), m_packet->data);
        avcodec_send_packet(m_context, m_packet);
        av_packet_unref(m_packet);
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            onPicture(m_frame);
            av_frame_unref(m_frame);
        }
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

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
            LoopDecoder decoder;
            vidora::CPictureConverter converter;
            std::vector<uint8_t> out(size_t(outWidth) * size_t(outHeight) * 4);
            for (size_t i = 0; !stop; i = (i + 1) % loop.frames.size()) {
                decoder.Decode(loop.frames[i], [&](AVFrame* frame) {
                    // With no size, decoding alone.
                    if (outWidth > 0)
                        converter.Convert(frame, out.data(), outWidth * 4, outWidth, outHeight);
                    ++pictures;
                });
            }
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
