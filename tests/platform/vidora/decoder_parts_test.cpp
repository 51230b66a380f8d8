// The parts of the decoder that need no player: codec sniffing, key frames, the BMP layout.
#include "platform/vidora/bmp_file.h"
#include "platform/vidora/video_decoder.h"

#include "test_streams.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <filesystem>

using vidora::VideoCodec;

TEST(VideoCodecSniffing, TellsTheCodecFromStartCodes) {
    const TestStream h264 = SimulatorH264(320, 240);
    const TestStream mpeg4 = EncodeMpeg4(176, 144, 12, 6);
    for (size_t i = 0; i < h264.frames.size(); ++i) {
        EXPECT_EQ(vidora::SniffVideoCodec(h264.frames[i].data(), h264.frames[i].size()), VideoCodec::H264)
            << i;
        EXPECT_EQ(vidora::IsKeyFrame(VideoCodec::H264, h264.frames[i].data(), h264.frames[i].size()),
                  h264.key[i])
            << i;
    }
    for (size_t i = 0; i < mpeg4.frames.size(); ++i) {
        EXPECT_EQ(vidora::SniffVideoCodec(mpeg4.frames[i].data(), mpeg4.frames[i].size()), VideoCodec::Mpeg4)
            << i;
        EXPECT_EQ(vidora::IsKeyFrame(VideoCodec::Mpeg4, mpeg4.frames[i].data(), mpeg4.frames[i].size()),
                  mpeg4.key[i])
            << i;
    }

    struct Case {
        std::vector<uint8_t> bytes;
        VideoCodec expected;
    };
    const Case cases[] = {
        {{}, VideoCodec::Unknown},
        {{0, 0, 1}, VideoCodec::Unknown},                          // a start code cut off before its code
        {{1, 2, 3, 4, 5, 6, 7, 8}, VideoCodec::Unknown},           // no start code at all
        {{0, 0, 1, 0x20, 0, 0, 1}, VideoCodec::Unknown},           // a code both codecs use, then a cut one
        {{0, 0, 1, 0x09, 0, 0, 0, 1, 0x67}, VideoCodec::H264},     // delimiter, then a sequence set
        {{0, 0, 1, 0x25, 0, 0, 1, 0xB6, 0x40}, VideoCodec::Mpeg4}, // undecided code, then a VOP
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vidora::SniffVideoCodec(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(BmpFile, WritesHeadersAndBottomUpPaddedRows) {
    // 3 x 2 pixels: rows of 9 bytes padded to 12.
    const uint8_t bgr[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    const std::vector<uint8_t> file = vidora::EncodeBmp24(&bgr[0][0], 3, 2, 9);
    ASSERT_EQ(file.size(), 14u + 40u + 24u);
    auto u32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    auto u16 = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 24u);
    // The bottom row comes first.
    EXPECT_EQ(0, std::memcmp(file.data() + 54, bgr[1], 9));
    EXPECT_EQ(0, std::memcmp(file.data() + 66, bgr[0], 9));
    EXPECT_EQ(file[63], 0);

    // A folder of this run's own: test programs of other builds run beside this one.
    std::string pattern = (std::filesystem::temp_directory_path() / "vidora-bmp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string path = (folder / "picture.bmp").string();
    ASSERT_TRUE(vidora::WriteFileAtomically(path, file));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(3, 2, 1));
    EXPECT_EQ(image.pixel(2, 1), qRgb(18, 17, 16));
    // A folder that does not exist: nothing written, nothing left.
    EXPECT_FALSE(vidora::WriteFileAtomically((folder / "missing" / "picture.bmp").string(), file));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
}
