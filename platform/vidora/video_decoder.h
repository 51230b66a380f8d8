#pragma once
// Video decoding with libavcodec: which codec a bitstream carries, the decoder settings every
// player uses, and one decoder that follows the bitstream's codec.

#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" {
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
}

namespace vidora {

enum class VideoCodec { Unknown, H264, Mpeg4 };

// The codec that the start codes of an elementary stream show, or Unknown when none of them
// decides (codes 0x00 to 0x2F mean something in both).
VideoCodec SniffVideoCodec(const uint8_t* data, size_t length);
// True when the bitstream starts a group of pictures: an H.264 IDR slice or sequence set, an
// MPEG-4 intra VOP or sequence header.
bool IsKeyFrame(VideoCodec codec, const uint8_t* data, size_t length);
// The program's codec id (1 MPEG-4, 2 H.264) or Unknown.
VideoCodec VideoCodecFromId(int id);

// Thread count and type, flags: the same for every player, and for anything that measures against
// the players.
void ConfigureVideoDecoder(AVCodecContext* context);

class CVideoDecoder {
public:
    // Gets each picture the decoder gives; the frame is valid during the call.
    using PictureSink = std::function<void(AVFrame* picture)>;

    explicit CVideoDecoder(VideoCodec announced);
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    enum Result { kPictures, kNoPicture, kError, kNoDecoder };
    // Decodes one access unit; the codec follows the bitstream. Pictures go to sink.
    Result Decode(const uint8_t* data, size_t length, const PictureSink& sink);
    // The same for an access unit at the start of buffer, followed there by
    // AV_INPUT_BUFFER_PADDING_SIZE zero bytes: the decoder takes a reference instead of a copy.
    Result Decode(AVBufferRef* buffer, size_t length, const PictureSink& sink);
    VideoCodec Codec() const { return m_codec; }

private:
    bool Open(VideoCodec codec);
    // The codec of these bytes opened; false when there is none.
    Result Prepare(const uint8_t* data, size_t length);
    // Sends m_packet (and lets go of it) and hands every picture to sink.
    Result SendPacket(const PictureSink& sink);
    void Close();

    VideoCodec m_codec = VideoCodec::Unknown;
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

} // namespace vidora
