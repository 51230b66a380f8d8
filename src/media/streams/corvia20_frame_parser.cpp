/*
 * Reads device frames in place: Parse picks the header layout, checks that the lengths fill the
 * frame exactly and keeps pointers into the caller's buffer. The getters then decode fields from
 * that header on demand, at offsets chosen by the layout. Nothing is copied, so the buffer must
 * outlive the use of the parser's results, and Parse has to succeed before they mean anything.
 */
#include "media/streams/corvia20_frame_parser.h"

#include "media/streams/device_frame_header.h"
#include "media/streams/stream_format.h"

using namespace DeviceFrameHeader;

bool CCorvia20FrameParser::Parse(int, const void* frame, int length) {
    const auto* bytes = static_cast<const uint8_t*>(frame);
    if (!bytes || length <= 0)
        return false;
    const int size = DeviceFrameHeader::HeaderSize(bytes, size_t(length));
    if (size == 0)
        return false;
    // The layout counts even when the lengths do not add up, so that later queries find no header.
    m_is24 = size == kSize24;
    Lengths lengths;
    // The match is exact: a 16-byte header with 1000 video and 200 audio bytes needs a length of
    // 1216, and 1217 is refused. The getters rely on this and do no bounds checks of their own.
    if (!ReadLengths(bytes, size_t(length), size, &lengths) || lengths.total != uint64_t(length))
        return false;
    // The timestamp setter writes into the frame in place; the caller owns a writable frame then.
    auto* header = const_cast<uint8_t*>(bytes);
    if (m_is24)
        m_header24 = header;
    else
        m_header16 = header;
    m_payload = bytes + size;
    m_payloadLength = length - size;
    return true;
}

int CCorvia20FrameParser::HeaderSize() const {
    return m_is24 ? kSize24 : kSize16;
}

int CCorvia20FrameParser::GetFrameType() {
    const uint8_t* h = Header();
    if (!h)
        return kFrameNone;
    // The key flag is tested first, so a key frame without payload still counts as key.
    if (h[FlagsOffset(HeaderSize())] & 1)
        return kFrameKey;
    return m_payloadLength == 0 ? kFrameNoPayload : kFrameOther;
}

const void* CCorvia20FrameParser::GetPayload(int* length) {
    if (length)
        *length = Header() ? m_payloadLength : 0;
    return Header() ? m_payload : nullptr;
}

bool CCorvia20FrameParser::GetVideoInfo(StreamInfo* info) {
    const uint8_t* h = Header();
    if (!h || !info)
        return false;
    const uint8_t flags = h[FlagsOffset(HeaderSize())];
    // The mask strips the layout mark, which shares this byte with the resolution code in the
    // 24-byte layout.
    ApplyResolutionCode(h[kLayoutByte] & 0x3F, &info->resolution);
    // The layouts pack the flags differently: 0x21 gives video code 2 in the 16-byte layout but 0
    // in the 24-byte one. Unknown codes leave the caller's value, so info should hold defaults
    // beforehand.
    ApplyVideoCodecCode(m_is24 ? (flags >> 1) & 7 : (flags >> 4) & 3, &info->videoCodec);
    info->hasAudio = 1;
    return true;
}

bool CCorvia20FrameParser::GetAudioInfo(AudioFormat* format) {
    const uint8_t* h = Header();
    if (!h || !format)
        return false;
    const uint8_t flags = h[FlagsOffset(HeaderSize())];
    ApplyAudioCodecCode(m_is24 ? flags >> 4 : flags >> 6, &format->codec);
    ApplyAudioByte(h[AudioByteOffset(HeaderSize())], format);
    return true;
}

uint32_t CCorvia20FrameParser::GetTimestamp() {
    const uint8_t* h = Header();
    // Little-endian order puts the low half of the 24-byte layout's 64-bit time first, so one read
    // serves both layouts.
    return h ? ReadU32(h) : 0;
}

const void* CCorvia20FrameParser::GetVideoData(int* length) {
    const uint8_t* h = Header();
    const int video = h ? int(ReadU32(h + VideoLengthOffset(HeaderSize()))) : 0;
    if (length)
        *length = video;
    return video > 0 ? m_payload : nullptr;
}

const void* CCorvia20FrameParser::GetAudioData(int* length) {
    const uint8_t* h = Header();
    if (!h) {
        if (length)
            *length = 0;
        return nullptr;
    }
    const int audio = ReadU16(h + AudioLengthOffset(HeaderSize()));
    const uint32_t video = ReadU32(h + VideoLengthOffset(HeaderSize()));
    if (length)
        *length = audio;
    // Audio follows the video bytes directly, so the video length is its offset into the payload.
    return audio > 0 ? m_payload + video : nullptr;
}

bool CCorvia20FrameParser::HasAudio() {
    const uint8_t* h = Header();
    return h && ReadU16(h + AudioLengthOffset(HeaderSize())) > 0;
}

void CCorvia20FrameParser::SetTimestamp(uint32_t ms) {
    // Changes the caller's buffer itself, in the same four bytes GetTimestamp reads.
    if (uint8_t* h = Header())
        WriteU32(h, ms);
}
