/*
 * Checks the conversions between resolution ids, picture sizes and audio codec numbers, and the
 * comparison of format records, against literal values. An id and a standard give a size, and a
 * size fills in a StreamInfo that must lead back to it. The tests share no state.
 */
#include "media/streams/stream_format.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamFormat, ResolutionToSizePacksWidthLowHeightHigh) {
    EXPECT_EQ(ResolutionToSize(3, 1), (uint64_t(240) << 32) | 704);
    // An id outside the table falls back to 720 wide at the height of its standard: 576 for 0, 480
    // for 1.
    EXPECT_EQ(ResolutionToSize(99, 0), (uint64_t(576) << 32) | 720);
    EXPECT_EQ(ResolutionToSize(-1, 1), (uint64_t(480) << 32) | 720);
    EXPECT_EQ(ResolutionToSize(13, 1), (uint64_t(1200) << 32) | 1600);
}

// Every size of the table must come back from its reverse lookup, in both standards.
TEST(StreamFormat, EverySizeOfTheTableRoundTrips) {
    for (int standard : {0, 1}) {
        for (int id = 0; id < 16; ++id) {
            const PictureSize size = ResolutionToPictureSize(id, standard);
            StreamInfo info;
            info.standard = 7;
            info.resolution = -1;
            SizeToResolution(size.height, &info, size.width);
            const PictureSize back = ResolutionToPictureSize(info.resolution, info.standard);
            // Sizes are compared, not ids, so ids that share a size may stand in for one another.
            // Where the lookup leaves standard at 7, that value must still give the right size.
            EXPECT_EQ(back.width, size.width) << "id " << id << " standard " << standard;
            EXPECT_EQ(back.height, size.height) << "id " << id << " standard " << standard;
        }
    }
}

TEST(StreamFormat, SizeToResolutionCases) {
    struct Case {
        int height, width;
        int standard, resolution;
    };
    // Standard 5 in a row means the caller's value is left alone, as for 1080x1440. 240x999 sets
    // standard 1 although its resolution stays -1.
    const Case cases[] = {
        {240, 352, 1, 4},
        {480, 704, 1, 2},
        {1080, 1440, 5, 11},
        {1080, 1920, 5, 10},
        {960, 1280, 5, 9},
        {1200, 1600, 5, 13},
        {176, 320, 5, 12},
        {288, 704, 0, 3},
        {576, 720, 0, 0},
        {120, 176, 1, 5},
        {144, 176, 0, 5},
        // Outside the table: the height and width rules.
        {1080, 1000, 5, 10},
        {720, 1000, 5, 8},
        {500, 352, 0, 4},
        {240, 999, 1, -1},
    };
    for (const Case& c : cases) {
        StreamInfo info;
        info.standard = 5;
        info.resolution = -1;
        SizeToResolution(c.height, &info, c.width);
        EXPECT_EQ(info.resolution, c.resolution) << c.width << "x" << c.height;
        EXPECT_EQ(info.standard, c.standard) << c.width << "x" << c.height;
    }
}

TEST(StreamFormat, CodecMapsAgree) {
    // Program codec -> record writer code, and the file code the writer stores for it -> codec.
    struct Case {
        int codec;
        uint16_t writer;
        int file;
    };
    // The file code is not the low byte of the writer code: codec 4 is written as 0x8002 but read
    // back from 3.
    for (Case c : {Case{9, 0x8001, 1}, Case{4, 0x8002, 3}, Case{5, 0x8003, 4}, Case{7, 0x8004, 2},
                   Case{8, 0x8005, 5}, Case{10, 0x8006, 6}, Case{11, 0x8007, 7}, Case{6, 0x8008, 8}}) {
        EXPECT_EQ(CodecToRecordCodec(c.codec), c.writer) << c.codec;
        EXPECT_EQ(RecordAudioCodecToCodec(c.file), c.codec) << c.codec;
    }
    EXPECT_EQ(CodecToRecordCodec(10), 0x8006);
    EXPECT_EQ(CodecToRecordCodec(1), 1);
    EXPECT_EQ(CodecToRecordCodec(3), 0);
    // File codes run from 1 to 8; their neighbours 0 and 9 both give 0.
    EXPECT_EQ(RecordAudioCodecToCodec(0), 0);
    EXPECT_EQ(RecordAudioCodecToCodec(9), 0);
}

TEST(StreamFormat, RecordsCompareBytewise) {
    StreamInfo a, b;
    EXPECT_EQ(CompareFormatRecords(a, b), 0);
    // The change shows only because a new StreamInfo starts with hasAudio nonzero.
    b.hasAudio = 0;
    EXPECT_NE(CompareFormatRecords(a, b), 0);
    AudioFormat x, y;
    y.amrWideBand = 1;
    EXPECT_NE(CompareFormatRecords(x, y), 0);
}

} // namespace
