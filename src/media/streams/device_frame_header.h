#pragma once

#include <cstddef>
#include <cstdint>

struct StreamInfo;
struct AudioFormat;

// The header in front of every frame a device sends. Two layouts, told apart by byte 14: with bit 6
// or 7 set it is the 24-byte layout, else the 16-byte one. All fields are little-endian. The frame is
// header + video bytes + audio bytes and is valid only when the lengths add up exactly.
//
// 16 bytes: u32 time ms (low 32 bits of local ms since 1970) | u32 video length | u16 audio length |
//           3 bytes unused | u8 flags (bit 0 key, bits 4-5 video codec, bits 6-7 audio codec) |
//           u8 resolution code | u8 audio byte
// 24 bytes: u64 time ms since 1970 | u32 video length | u16 audio length | u8 resolution code with the
//           layout mark in bits 6-7 | u8 flags (bit 0 key, bits 1-3 video codec, bits 4-7 audio
//           codec) | u8 audio byte | 7 bytes unused
namespace DeviceFrameHeader {

constexpr int kSize16 = 16;
constexpr int kSize24 = 24;
constexpr int kLayoutByte = 14;
constexpr uint8_t kLayoutMark = 0xC0;

inline uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ReadU64(const uint8_t* p) {
    return uint64_t(ReadU32(p)) | (uint64_t(ReadU32(p + 4)) << 32);
}
inline void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void WriteU64(uint8_t* p, uint64_t v) {
    WriteU32(p, uint32_t(v));
    WriteU32(p + 4, uint32_t(v >> 32));
}

// Layout of a frame of at least 15 bytes; 0 when the frame is too short to tell.
inline int HeaderSize(const uint8_t* frame, size_t length) {
    if (length <= size_t(kLayoutByte))
        return 0;
    return (frame[kLayoutByte] & kLayoutMark) ? kSize24 : kSize16;
}

// Field offsets of the two layouts.
constexpr int VideoLengthOffset(int headerSize) {
    return headerSize == kSize24 ? 8 : 4;
}
constexpr int AudioLengthOffset(int headerSize) {
    return headerSize == kSize24 ? 12 : 8;
}
constexpr int FlagsOffset(int headerSize) {
    return headerSize == kSize24 ? 15 : 13;
}
constexpr int AudioByteOffset(int headerSize) {
    return headerSize == kSize24 ? 16 : 15;
}

// Lengths of a frame whose header of the given layout lies wholly inside it; false when the header
// does not fit. The sum is made in 64 bits so no length can wrap.
struct Lengths {
    uint32_t video;
    uint16_t audio;
    uint64_t total; // header + video + audio
};
bool ReadLengths(const uint8_t* frame, size_t length, int headerSize, Lengths* out);

// The 16-byte header that a 24-byte one becomes (version-32 record files store only that layout): time
// (local ms, low 32 bits), the given lengths, no extra blocks, flags with the codec codes at their
// 16-byte places, the resolution code without the layout mark, the audio byte.
void WriteShortHeader(const uint8_t* header24, uint32_t video, uint16_t audio, uint8_t* out16);

// Program ids from the header's codes; an unknown code leaves the value as it was.
void ApplyVideoCodecCode(int code, int32_t* videoCodec);
void ApplyAudioCodecCode(int code, int32_t* audioCodec);
void ApplyResolutionCode(int code, int32_t* resolution);
void ApplyAudioByte(uint8_t audioByte, AudioFormat* format);

} // namespace DeviceFrameHeader
