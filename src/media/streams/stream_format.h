#pragma once

#include <cstdint>

// What a stream carries, as the parsers and receivers see it. Both records are compared bytewise
// (CompareFormatRecords), so they stay plain six-int layouts without padding.
struct StreamInfo {
    int32_t standard = 0;   // 1 means 480-line pictures, anything else 576-line
    int32_t resolution = 0; // resolution id, see ResolutionToSize
    int32_t reserved1 = 0;  // passed on to the record writer, never set by a parser
    int32_t reserved2 = 0;
    int32_t videoCodec = 2; // 1, 2 or 3
    int32_t hasAudio = 1;
};

struct AudioFormat {
    int32_t channels = 1;
    int32_t sampleRate = 8000;
    int32_t bitsPerSample = 16;
    int32_t bitRate = 0; // AMR only
    int32_t codec = 4;   // 4 IMA ADPCM, 6 AMR, 10 G.711 A-law, anything else PCM
    int32_t amrWideBand = 0;
};

static_assert(sizeof(StreamInfo) == 24 && sizeof(AudioFormat) == 24);

// Stream types of a source.
enum : int {
    kStreamLive = 0,
    kStreamTalk = 1,
    kStreamListen = 2,
    kStreamLocalRecord = 4,
    kStreamDevicePlayback = 5,
};

// Frame formats of a source.
enum : int {
    kFrameFormatRaw = 0,
    kFrameFormatRecord = 1,
    kFrameFormatDevice = 2,
};

// Audio codec ids.
enum : int {
    kCodecImaAdpcm = 4,
    kCodecAmr = 6,
    kCodecG711A = 10,
};

// A-law codes one 16-bit sample per byte, whatever sample width a device's format names (an NVR's
// talk format says 32 bits): its capture and playback sessions run at 16 bits.
constexpr int32_t kALawSampleBits = 16;

struct PictureSize {
    int width;
    int height;
};

// Width in the low half, height in the high half.
uint64_t ResolutionToSize(int resolutionId, int standard);
PictureSize ResolutionToPictureSize(int resolutionId, int standard);

// Sets the resolution id (and for the standard-dependent ids the standard) that gives back this
// picture size; sizes outside the table fall back to the nearest rule by height and width.
void SizeToResolution(int height, StreamInfo* out, int width);

// Codec id <-> record writer code <-> record file audio code.
uint16_t CodecToRecordCodec(int codecId);
int RecordAudioCodecToCodec(int fileCode);

// Non-zero when the two 24-byte records differ.
int CompareFormatRecords(const StreamInfo& a, const StreamInfo& b);
int CompareFormatRecords(const AudioFormat& a, const AudioFormat& b);
