/*
 * Translates between the numeric ids used for streams and the values behind them. One table links
 * resolution ids to picture sizes and is read both ways, by index and by search. Codec ids have
 * separate mappings for the record writer and for record files, and format records are compared as
 * bytes.
 */
#include "media/streams/stream_format.h"

#include <cstring>

namespace {

struct ResolutionRow {
    PictureSize pal;
    PictureSize ntsc;
};

// The row index is the resolution id, so rows must keep their places.
constexpr ResolutionRow kResolutions[] = {
    {{720, 576}, {720, 480}},   {{720, 288}, {720, 240}},     {{704, 576}, {704, 480}},
    {{704, 288}, {704, 240}},   {{352, 288}, {352, 240}},     {{176, 144}, {176, 120}},
    {{640, 480}, {640, 480}},   {{320, 240}, {320, 240}},     {{1280, 720}, {1280, 720}},
    {{1280, 960}, {1280, 960}}, {{1920, 1080}, {1920, 1080}}, {{1440, 1080}, {1440, 1080}},
    {{320, 176}, {320, 176}},   {{1600, 1200}, {1600, 1200}}, {{720, 576}, {720, 576}},
    {{720, 480}, {720, 480}},
};
constexpr int kResolutionCount = sizeof(kResolutions) / sizeof(kResolutions[0]);
// The first six rows differ between the standards; the later ones hold the same size twice.
constexpr int kStandardDependentIds = 6;

bool SameSize(PictureSize s, int width, int height) {
    return s.width == width && s.height == height;
}

} // namespace

// An id outside the table is treated as id 0, and a standard other than 1 picks the pal column.
PictureSize ResolutionToPictureSize(int resolutionId, int standard) {
    if (resolutionId < 0 || resolutionId >= kResolutionCount)
        resolutionId = 0;
    const ResolutionRow& row = kResolutions[resolutionId];
    return standard == 1 ? row.ntsc : row.pal;
}

uint64_t ResolutionToSize(int resolutionId, int standard) {
    PictureSize s = ResolutionToPictureSize(resolutionId, standard);
    // For 1920 x 1080 this gives 0x0000043800000780.
    return (uint64_t(uint32_t(s.height)) << 32) | uint32_t(s.width);
}

void SizeToResolution(int height, StreamInfo* out, int width) {
    if (!out)
        return;
    // Every size of the table maps back to an id that gives the same size again; the standard-
    // dependent ids come first, so 720 x 576 stays id 0 rather than its duplicate 14.
    for (int id = 0; id < kStandardDependentIds; ++id) {
        if (SameSize(kResolutions[id].pal, width, height)) {
            out->standard = 0;
            out->resolution = id;
            return;
        }
        if (SameSize(kResolutions[id].ntsc, width, height)) {
            out->standard = 1;
            out->resolution = id;
            return;
        }
    }
    for (int id = kStandardDependentIds; id < kResolutionCount; ++id) {
        if (SameSize(kResolutions[id].pal, width, height)) {
            // Both columns agree here, so the standard stays as the caller had it.
            out->resolution = id;
            return;
        }
    }

    // Sizes outside the table: the closest match by height, then by width.
    if (height == 1080) {
        out->resolution = 10;
        return;
    }
    if (height == 720) {
        out->resolution = 8;
        return;
    }
    int reference;
    // Heights that divide 480 count as standard 1: 352 x 480 gives standard 1 and id 4, while 352
    // x 576 gives standard 0 and the same id. A width not listed below leaves the resolution
    // unchanged.
    if (height <= 480 && height > 0 && 480 % height == 0) {
        out->standard = 1;
        reference = 480;
    } else {
        out->standard = 0;
        reference = 576;
    }
    const bool half = height * 2 == reference;
    switch (width) {
    case 176:
        out->resolution = 5;
        break;
    case 352:
        out->resolution = 4;
        break;
    case 704:
        out->resolution = half ? 3 : 2;
        break;
    case 720:
        out->resolution = half ? 1 : 0;
        break;
    default:
        break;
    }
}

uint16_t CodecToRecordCodec(int codecId) {
    switch (codecId) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 0x8002;
    case 5:
        return 0x8003;
    case 6:
        return 0x8008;
    case 7:
        return 0x8004;
    case 8:
        return 0x8005;
    case 9:
        return 0x8001;
    case 10:
        return 0x8006;
    case 11:
        return 0x8007;
    default:
        return 0;
    }
}

// File codes are numbered apart from the writer codes: codec 4 is file code 3 here but 0x8002
// there. Codes outside 1 to 8 give 0.
int RecordAudioCodecToCodec(int fileCode) {
    static constexpr int kCodecs[] = {0, 9, 7, 4, 5, 8, 10, 11, 6};
    if (fileCode < 1 || fileCode > 8)
        return 0;
    return kCodecs[fileCode];
}

// The result is 1 or 0 and gives no order between the records.
int CompareFormatRecords(const StreamInfo& a, const StreamInfo& b) {
    return std::memcmp(&a, &b, sizeof(StreamInfo)) != 0;
}

int CompareFormatRecords(const AudioFormat& a, const AudioFormat& b) {
    return std::memcmp(&a, &b, sizeof(AudioFormat)) != 0;
}
