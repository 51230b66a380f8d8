/*
 * Reads and writes record frames, a small header followed by video bytes and then audio bytes. The
 * parser checks the lengths once and then answers from pointers into the caller's buffer, so that
 * buffer must outlive it. The builder needs two calls in order: Prepare collects the parts and
 * returns the size, then Build copies them out. In between it holds only borrowed pointers, so the
 * source frame must stay in place.
 */
#include "media/streams/qor_frame.h"

#include "media/streams/device_frame_header.h"
#include "media/streams/raw_frame_parser.h"

#include <cstring>

using DeviceFrameHeader::ReadU16;
using DeviceFrameHeader::ReadU32;
using DeviceFrameHeader::WriteU16;
using DeviceFrameHeader::WriteU32;

namespace {
// The version-16 record frame: u32 0 | u32 video length | u32 timestamp ms | u16 audio length |
// u8 key flag | u8 0, then video bytes and audio bytes. Little-endian.
constexpr int kHeaderSize = int(QorFrameHeader::kSize);
constexpr int kVideoLengthOffset = 4;
constexpr int kTimestampOffset = 8;
constexpr int kAudioLengthOffset = 12;
constexpr int kKeyFlagOffset = 14;
} // namespace

// Accepts a frame only if the header and both lengths add up to exactly the given length: 1000
// video and 160 audio bytes need 1176.
bool CQorFrameParser::Parse(int, const void* frame, int length) {
    const auto* bytes = static_cast<const uint8_t*>(frame);
    if (!bytes || length < kHeaderSize)
        return false;
    // Summed in 64 bits, because a video length of 0xFFFFFFF0 plus the header would wrap to 0 in
    // 32 bits. The match with length also keeps the later casts to int in range.
    const uint64_t total = uint64_t(kHeaderSize) + ReadU32(bytes + kVideoLengthOffset) +
                           ReadU16(bytes + kAudioLengthOffset);
    if (total != uint64_t(length))
        return false;
    m_frame = const_cast<uint8_t*>(bytes);
    m_payload = bytes + kHeaderSize;
    m_payloadLength = length - kHeaderSize;
    return true;
}

int CQorFrameParser::GetFrameType() {
    if (!m_frame)
        return kFrameNone;
    // Tested before the payload, so a key frame without payload still counts as a key frame.
    if (m_frame[kKeyFlagOffset] == 1)
        return kFrameKey;
    return m_payloadLength == 0 ? kFrameNoPayload : kFrameOther;
}

const void* CQorFrameParser::GetPayload(int* length) {
    if (length)
        *length = m_frame ? m_payloadLength : 0;
    return m_frame ? m_payload : nullptr;
}

uint32_t CQorFrameParser::GetTimestamp() {
    return m_frame ? ReadU32(m_frame + kTimestampOffset) : 0;
}

const void* CQorFrameParser::GetVideoData(int* length) {
    const int video = m_frame ? int(ReadU32(m_frame + kVideoLengthOffset)) : 0;
    if (length)
        *length = video;
    return video > 0 ? m_payload : nullptr;
}

const void* CQorFrameParser::GetAudioData(int* length) {
    const int audio = m_frame ? ReadU16(m_frame + kAudioLengthOffset) : 0;
    if (length)
        *length = audio;
    return audio > 0 ? m_payload + ReadU32(m_frame + kVideoLengthOffset) : nullptr;
}

bool CQorFrameParser::HasAudio() {
    return m_frame && ReadU16(m_frame + kAudioLengthOffset) != 0;
}

// Writes into the caller's own buffer, which must therefore be writable.
void CQorFrameParser::SetTimestamp(uint32_t ms) {
    if (m_frame)
        WriteU32(m_frame + kTimestampOffset, ms);
}

int CQorFrameBuilder::Prepare(const CRawFrameParser& frame) {
    IFrameParser& parser = frame.Active();
    // Cleared first, so that after a return of 0 Build finds zero lengths and refuses.
    m_header = QorFrameHeader{};
    m_video = m_audio = nullptr;
    const int type = parser.GetFrameType();
    if (type == kFrameNone)
        return 0;
    int videoLength = 0;
    int audioLength = 0;
    m_video = parser.GetVideoData(&videoLength);
    m_audio = parser.GetAudioData(&audioLength);
    if (!m_video || videoLength < 0)
        videoLength = 0;
    // The record header keeps 16 bits of audio length.
    if (!m_audio || audioLength < 0 || audioLength > 0xFFFF)
        audioLength = 0;
    m_header.keyFlag = type == kFrameKey ? 1 : 0;
    m_header.audioLength = uint16_t(audioLength);
    m_header.timestamp = parser.GetTimestamp();
    m_header.videoLength = uint32_t(videoLength);
    return kHeaderSize + videoLength + audioLength;
}

bool CQorFrameBuilder::Build(void* output) {
    if (!output || (m_header.videoLength == 0 && m_header.audioLength == 0))
        return false;
    auto* out = static_cast<uint8_t*>(output);
    // Also zeroes the leading word and the last header byte, which no line below writes.
    std::memset(out, 0, kHeaderSize);
    WriteU32(out + kVideoLengthOffset, m_header.videoLength);
    WriteU32(out + kTimestampOffset, m_header.timestamp);
    WriteU16(out + kAudioLengthOffset, m_header.audioLength);
    out[kKeyFlagOffset] = m_header.keyFlag;
    out += kHeaderSize;
    // A part of length zero may have a null pointer, which memcpy must not be given.
    if (m_header.videoLength > 0) {
        std::memcpy(out, m_video, m_header.videoLength);
        out += m_header.videoLength;
    }
    if (m_header.audioLength > 0)
        std::memcpy(out, m_audio, m_header.audioLength);
    return true;
}
