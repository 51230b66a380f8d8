#include "platform/vidora/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vidora {

namespace {

// Calls visit(code byte, rest, rest length) for every 00 00 01 start code until it answers true.
template <typename Visit> void ForEachStartCode(const uint8_t* data, size_t length, Visit visit) {
    if (data == nullptr) {
        return;
    }
    for (size_t i = 0; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (visit(data[i + 3], data + i + 4, length - i - 4)) {
                return;
            }
            i += 2;
        }
    }
}

} // namespace

VideoCodec SniffVideoCodec(const uint8_t* data, size_t length) {
    VideoCodec found = VideoCodec::Unknown;
    ForEachStartCode(data, length, [&found](uint8_t code, const uint8_t*, size_t) {
        // MPEG-4 system codes sit at 0xB0 and above, where an H.264 NAL header would have its
        // forbidden bit set; 0x30 to 0x7F are reserved in MPEG-4 and NAL headers with a
        // reference level in H.264.
        if (code >= 0xB0) {
            found = VideoCodec::Mpeg4;
        } else if (code >= 0x30 && code <= 0x7F) {
            found = VideoCodec::H264;
        }
        return found != VideoCodec::Unknown;
    });
    return found;
}

bool IsKeyFrame(VideoCodec codec, const uint8_t* data, size_t length) {
    bool key = false;
    ForEachStartCode(data, length, [&](uint8_t code, const uint8_t* rest, size_t restLength) {
        if (codec == VideoCodec::H264) {
            const int type = code & 0x1F;
            key = (code & 0x80) == 0 && (type == 5 || type == 7);
        } else if (codec == VideoCodec::Mpeg4) {
            // Visual object sequence, or a VOP whose coding type (top two bits) is intra.
            key = code == 0xB0 || (code == 0xB6 && restLength > 0 && (rest[0] >> 6) == 0);
            if (code == 0xB6) {
                return true;
            }
        }
        return key;
    });
    return key;
}

VideoCodec VideoCodecFromId(int id) {
    switch (id) {
    case 1:
        return VideoCodec::Mpeg4;
    case 2:
        return VideoCodec::H264;
    default:
        return VideoCodec::Unknown;
    }
}

void ConfigureVideoDecoder(AVCodecContext* context) {
    // One decode thread per player already spreads many streams over the cores; frame threading
    // would add a frame of delay per thread to live video.
    context->thread_count = 1;
    context->thread_type = 0;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
}

CVideoDecoder::CVideoDecoder(VideoCodec announced) : m_codec(announced) {
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
}

CVideoDecoder::~CVideoDecoder() {
    Close();
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool CVideoDecoder::Open(VideoCodec codec) {
    Close();
    m_codec = codec;
    const AVCodec* decoder =
        avcodec_find_decoder(codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
    if (decoder == nullptr) {
        return false;
    }
    m_context = avcodec_alloc_context3(decoder);
    if (m_context == nullptr) {
        return false;
    }
    ConfigureVideoDecoder(m_context);
    if (avcodec_open2(m_context, decoder, nullptr) < 0) {
        avcodec_free_context(&m_context);
        return false;
    }
    return true;
}

void CVideoDecoder::Close() {
    avcodec_free_context(&m_context);
}

CVideoDecoder::Result CVideoDecoder::Prepare(const uint8_t* data, size_t length) {
    if (m_packet == nullptr || m_frame == nullptr || length == 0 || length > INT32_MAX) {
        return kError;
    }
    const VideoCodec carried = SniffVideoCodec(data, length);
    const VideoCodec wanted = carried != VideoCodec::Unknown ? carried : m_codec;
    if (wanted == VideoCodec::Unknown) {
        return kError;
    }
    if (m_context == nullptr || wanted != m_codec) {
        if (!Open(wanted)) {
            return kNoDecoder;
        }
    }
    return kPictures;
}

CVideoDecoder::Result CVideoDecoder::Decode(const uint8_t* data, size_t length, const PictureSink& sink) {
    if (const Result prepared = Prepare(data, length); prepared != kPictures) {
        return prepared;
    }
    // The packet borrows the caller's bytes; the decoder copies what it keeps (no padding is
    // guaranteed, so go through a padded copy).
    if (av_new_packet(m_packet, static_cast<int>(length)) < 0) {
        return kError;
    }
    std::copy(data, data + length, m_packet->data);
    return SendPacket(sink);
}

CVideoDecoder::Result CVideoDecoder::Decode(AVBufferRef* buffer, size_t length, const PictureSink& sink) {
    if (buffer == nullptr || length + AV_INPUT_BUFFER_PADDING_SIZE > buffer->size) {
        return kError;
    }
    if (const Result prepared = Prepare(buffer->data, length); prepared != kPictures) {
        return prepared;
    }
    m_packet->buf = av_buffer_ref(buffer);
    if (m_packet->buf == nullptr) {
        return kError;
    }
    m_packet->data = buffer->data;
    m_packet->size = static_cast<int>(length);
    return SendPacket(sink);
}

CVideoDecoder::Result CVideoDecoder::SendPacket(const PictureSink& sink) {
    int result = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (result < 0 && result != AVERROR(EAGAIN)) {
        return kError;
    }
    bool pictures = false;
    while ((result = avcodec_receive_frame(m_context, m_frame)) >= 0) {
        pictures = true;
        sink(m_frame);
        av_frame_unref(m_frame);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        return pictures ? kPictures : kError;
    }
    return pictures ? kPictures : kNoPicture;
}

} // namespace vidora
