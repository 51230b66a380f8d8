/*
 * Decodes the length fields of both device header layouts, rewrites a 24-byte header as a 16-byte
 * one and maps header codes to program ids. The mapping functions write only for codes they know,
 * so callers can preset defaults.
 */
#include "media/streams/device_frame_header.h"

#include "media/streams/stream_format.h"

namespace DeviceFrameHeader {

bool ReadLengths(const uint8_t* frame, size_t length, int headerSize, Lengths* out) {
    // Success proves only that the header fits; comparing total with the real frame size is left
    // to the caller.
    if (!frame || (headerSize != kSize16 && headerSize != kSize24) || length < size_t(headerSize))
        return false;
    out->video = ReadU32(frame + VideoLengthOffset(headerSize));
    out->audio = ReadU16(frame + AudioLengthOffset(headerSize));
    out->total = uint64_t(headerSize) + out->video + out->audio;
    return true;
}

namespace {

// Codes the 16-byte layout cannot carry become 3, which no reader takes for a known codec.
uint8_t ShortCode(unsigned code) {
    // The short layout has two bits per codec; an unclamped video code of 4 would spill into the
    // audio bits.
    return static_cast<uint8_t>(code < 3 ? code : 3);
}

} // namespace

void WriteShortHeader(const uint8_t* src, uint32_t video, uint16_t audio, uint8_t* out) {
    WriteU32(out, static_cast<uint32_t>(ReadU64(src)));
    WriteU32(out + 4, video);
    WriteU16(out + 8, audio);
    out[10] = out[11] = out[12] = 0;
    const uint8_t flags = src[FlagsOffset(kSize24)];
    // For example, flags 0x25 hold key 1, video 2 and audio 2, and become 0x01 | 0x20 | 0x80 =
    // 0xA1.
    out[13] =
        static_cast<uint8_t>((flags & 1) | (ShortCode((flags >> 1) & 7) << 4) | (ShortCode(flags >> 4) << 6));
    // With the mark left in, HeaderSize would take the result for a 24-byte header.
    out[14] = static_cast<uint8_t>(src[kLayoutByte] & ~kLayoutMark);
    out[15] = src[AudioByteOffset(kSize24)];
}

void ApplyVideoCodecCode(int code, int32_t* videoCodec) {
    static constexpr int32_t kIds[] = {2, 1, 3};
    if (code >= 0 && code < 3)
        *videoCodec = kIds[code];
}

void ApplyAudioCodecCode(int code, int32_t* audioCodec) {
    static constexpr int32_t kIds[] = {kCodecImaAdpcm, kCodecAmr, kCodecG711A};
    if (code >= 0 && code < 3)
        *audioCodec = kIds[code];
}

void ApplyResolutionCode(int code, int32_t* resolution) {
    static constexpr int32_t kIds[] = {10, 8, 6, 7, 2, 4, 9, 11, 12, 13, 15, 14};
    // Resolution codes start at 1, unlike the codec codes: 1 gives 10, 12 gives 14, and 0 changes
    // nothing.
    if (code >= 1 && code <= 12)
        *resolution = kIds[code - 1];
}

void ApplyAudioByte(uint8_t audioByte, AudioFormat* format) {
    static constexpr int32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    format->channels = (audioByte & 1) ? 2 : 1;
    const int rateIndex = (audioByte >> 1) & 7;
    // Three bits reach 7 but the table ends at 6. Audio byte 0x05 gives two channels, index 2 and
    // so 16000 Hz, with 16 bits per sample.
    if (rateIndex < 7)
        format->sampleRate = kRates[rateIndex];
    if ((audioByte >> 4) == 0)
        format->bitsPerSample = 16;
}

} // namespace DeviceFrameHeader
