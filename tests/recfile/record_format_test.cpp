/*
 * Pins the on-disk byte layout of the record format's headers, key-frame index and audio block
 * headers, along with the codec code mapping. Most tests write a struct into a raw buffer, compare
 * bytes at fixed offsets, then read the buffer back, so a mistake made alike in writing and
 * reading still shows. The frame test goes the other way and parses hand-written bytes. Each test
 * builds its own data, so they can run in any order.
 */
#include "recfile/format/adpcm_block_header.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/format/qor_frame_header.h"
#include "recfile/format/record_codec_codes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RecordFormatTest, HeaderFieldsLandAtTheirOffsetsLittleEndian) {
    QorFileHeader h;
    h.magic = QorFileHeader::kMagic;
    h.version = 32;
    // Four different bytes, so a wrong byte order shows: they must land as 04 03 02 01.
    h.fileLength = 0x01020304;
    h.date.year = 2024;
    h.date.month = 0;
    h.date.day = 2;
    h.date.weekday = 2;
    h.audioCodec = 6;
    h.videoWidth = 704;
    h.dataOffset = 128;
    h.indexOffset = 0xA0B0C0D0;
    h.lastTimestamp = 0xFFFFFFFF;
    memset(h.digest.data(), 'a', h.digest.size());

    uint8_t raw[QorFileHeader::kSize];
    memset(raw, 0xEE, sizeof raw);
    h.Write(raw);
    EXPECT_EQ(0, memcmp(raw, "FROQ", 4));
    EXPECT_EQ(raw[4], 32);
    EXPECT_EQ(0, memcmp(raw + 8, "\x04\x03\x02\x01", 4));
    // 2024 is 0x07E8, stored as E8 07; the shift binds tighter than the OR, so the two bytes
    // rejoin as 0xE8 | 0x0700.
    EXPECT_EQ(raw[16] | raw[17] << 8, 2024);
    EXPECT_EQ(raw[18], 0) << "January is month 0";
    EXPECT_EQ(raw[20], 2) << "day before weekday";
    EXPECT_EQ(raw[32], 6);
    EXPECT_EQ(raw[64] | raw[65] << 8, 704);
    EXPECT_EQ(raw[80], 128);
    EXPECT_EQ(0, memcmp(raw + 84, "\xD0\xC0\xB0\xA0", 4));
    EXPECT_EQ(raw[96], 'a');
    EXPECT_EQ(raw[127], 'a');

    QorFileHeader back;
    back.Read(raw);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.indexOffset, 0xA0B0C0D0u);
    EXPECT_EQ(back.date.day, 2);
    EXPECT_EQ(back.digest, h.digest);

    // The magic is still good here, so only the unknown version can make the header invalid.
    back.version = 17;
    EXPECT_FALSE(back.IsValid());
}

TEST(RecordFormatTest, FrameViewCountsTheLayoutsPayload) {
    // Version 32: timestamp first, three extra blocks, key in bit 0 of byte 13.
    const uint8_t v32[16] = {0x10, 0x27, 0, 0, 100, 0, 0, 0, 20, 0, 1, 2, 3, 0x31, 5, 6};
    QorFrameView view = QorFrameView::Read(v32, 32);
    EXPECT_EQ(view.header.timestamp, 10000u);
    EXPECT_EQ(view.header.videoLength, 100u);
    EXPECT_EQ(view.header.audioLength, 20);
    EXPECT_TRUE(view.header.IsKey());
    // 16 header bytes + 100 video + 20 audio + extra blocks of 1 + 2 + 3 = 142.
    EXPECT_EQ(view.TotalLength(), 142u);

    // Version 16: zero word, then video length, timestamp, audio length, key flag.
    const uint8_t v16[16] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    view = QorFrameView::Read(v16, 16);
    EXPECT_FALSE(view.header.IsKey());
    // The ull suffix keeps the expected sum in 64 bits; a total held in 32 bits would wrap to a
    // small length.
    EXPECT_EQ(view.TotalLength(), 16u + 0xFFFFFFFFull + 0xFFFF) << "no 32-bit wrap";
}

TEST(RecordFormatTest, AdpcmBlockHeaderIsFoundByItsMagic) {
    uint8_t block[32] = {};
    AdpcmBlockHeader h;
    h.dataLength = 800;
    // Negative, so the sign has to survive the round trip.
    h.predicted = -1234;
    h.stepIndex = 42;
    h.Write16(block);
    AdpcmBlockHeader r;
    // Read returns the size of the header it recognised, 16 or 8 bytes, and 0 when it finds none.
    EXPECT_EQ(r.Read(block, sizeof block), 16u);
    EXPECT_EQ(r.dataLength, 800u);
    EXPECT_EQ(r.predicted, -1234);
    EXPECT_EQ(r.stepIndex, 42);
    EXPECT_EQ(r.Read(block, 15), 0u) << "too short for the header it starts with";

    h.Write32(block);
    EXPECT_EQ(0, memcmp(block, "\x6F\x4C\xCD\xAB", 4));
    EXPECT_EQ(r.Read(block, 8), 8u);
    EXPECT_EQ(r.predicted, -1234);
    EXPECT_EQ(r.stepIndex, 42);

    memset(block, 0x77, sizeof block);
    // r still holds -1234 and 42 from the read before, so the zeros below show that a failed Read
    // clears these fields.
    EXPECT_EQ(r.Read(block, sizeof block), 0u);
    EXPECT_EQ(r.predicted, 0);
    EXPECT_EQ(r.stepIndex, 0);
}

TEST(RecordFormatTest, CodecCodesMapToTheFilesCodes) {
    // The file codes don't follow the input order (0x8002 gives 3, 0x8004 gives 2), so no fixed
    // offset can replace the mapping; 0x8009 and 4 give 0.
    const std::pair<int, uint32_t> audio[] = {{0x8001, 1}, {0x8002, 3}, {0x8003, 4}, {0x8004, 2}, {0x8005, 5},
                                              {0x8006, 6}, {0x8007, 7}, {0x8008, 8}, {0x8009, 0}, {4, 0}};
    for (auto [tapelo, file] : audio)
        EXPECT_EQ(recfile::FileAudioCodecFromTapelo(tapelo), file) << std::hex << tapelo;
    EXPECT_EQ(recfile::FileVideoCodecFromTapelo(1), 2u);
    EXPECT_EQ(recfile::FileVideoCodecFromTapelo(2), 1u);
    EXPECT_EQ(recfile::FileVideoCodecFromTapelo(3), 0u);
}

TEST(RecordFormatTest, IndexHeadAndEntriesRoundTrip) {
    uint8_t raw[24];
    memset(raw, 0xEE, sizeof raw);
    QorKeyFrameIndexHead head{32, 3};
    head.Write(raw);
    QorKeyFrameEntry{0x11223344, 0x55667788}.Write(raw + 16);
    // The explicit length makes the comparison run past the zero bytes, and the 0xEE fill proves
    // that Write sets the head's unused bytes to zero.
    EXPECT_EQ(0, memcmp(raw, "\x20\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\x44\x33\x22\x11\x88\x77\x66\x55", 24));
    QorKeyFrameIndexHead h;
    h.Read(raw);
    EXPECT_TRUE(h.HasKnownVersion());
    EXPECT_EQ(h.count, 3u);
}

} // namespace
