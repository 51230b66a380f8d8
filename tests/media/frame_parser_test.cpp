/*
 * Checks how frames are classified, taken apart and rebuilt, using byte buffers made by hand. A
 * test fills a header and payload, wraps the buffer in a CRawFrameParser and asks Active() for
 * type, pointers, lengths and format. The pointers returned lie inside the test's own buffer, so
 * that buffer must outlive the parser. For record frames a builder first works out the length from
 * a parsed frame, then Build writes into a buffer of that length, which a second parser reads
 * back.
 */
#include "media/streams/device_frame_header.h"
#include "media/streams/frame_builder.h"
#include "media/streams/qor_frame.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace DeviceFrameHeader;

// The case tables fill this by position, so the field order matters: {true, 5, 300, 20, 1, 2, 0}
// is the 24-byte layout at time 5 with 300 video bytes, 20 audio bytes, flags 1, resolution 2 and
// audio byte 0.
struct FramePlan {
    bool layout24 = false;
    uint64_t time = 0;
    uint32_t video = 0;
    uint16_t audio = 0;
    uint8_t flags = 0;
    uint8_t resolution = 0;
    uint8_t audioByte = 0;
};

// A device frame with the given header and payload bytes counting up; `extra` changes the total
// length against the header to make damaged frames.
Bytes MakeFrame(const FramePlan& s, int extra = 0) {
    const int header = s.layout24 ? kSize24 : kSize16;
    Bytes f(header + s.video + s.audio, 0);
    // The value is the offset in the whole frame cut to 8 bits, so the first payload byte is 16 or
    // 24, and the pattern repeats after 256 bytes.
    for (size_t i = header; i < f.size(); ++i)
        f[i] = uint8_t(i);
    if (s.layout24) {
        WriteU64(f.data(), s.time);
        WriteU32(f.data() + 8, s.video);
        WriteU16(f.data() + 12, s.audio);
        // Bit 6 marks the long layout and leaves six bits for the resolution. The short layout
        // keeps its resolution unmasked in this same byte, so a plan for it must stay below 0x40.
        f[14] = uint8_t(0x40 | (s.resolution & 0x3F));
        f[15] = s.flags;
        f[16] = s.audioByte;
    } else {
        // Only the low 32 bits of the time fit here, which is why both lengths sit four bytes
        // earlier than in the long layout.
        WriteU32(f.data(), uint32_t(s.time));
        WriteU32(f.data() + 4, s.video);
        WriteU16(f.data() + 8, s.audio);
        f[13] = s.flags;
        f[14] = s.resolution;
        f[15] = s.audioByte;
    }
    // Adding as int lets a negative extra shorten the frame; a positive one appends zeros. The
    // header keeps its lengths: 16 + 1000 + 160 makes 1176 bytes, and with extra -1 the 1175 left
    // still claim 1176.
    f.resize(size_t(int(f.size()) + extra));
    return f;
}

TEST(DeviceFrameParser, LengthsMustAddUpExactly) {
    struct Case {
        const char* name;
        FramePlan framePlan;
        int extra;
        int type;
    };
    // Bit 0 of the flags marks a key frame and wins over an empty payload: with both lengths 0,
    // flags 1 gives kFrameKey and flags 0 gives kFrameNoPayload. A wrong total wins over the
    // flags, as in the truncated 24-byte case.
    const Case cases[] = {
        {"16 video+audio", {false, 5, 1000, 160, 0, 1, 0}, 0, kFrameOther},
        {"16 one byte short", {false, 5, 1000, 160, 0, 1, 0}, -1, kFrameNone},
        {"16 one byte long", {false, 5, 1000, 160, 0, 1, 0}, 1, kFrameNone},
        {"16 header only", {false, 5, 0, 0, 0, 1, 0}, 0, kFrameNoPayload},
        {"16 key without payload", {false, 5, 0, 0, 1, 1, 0}, 0, kFrameKey},
        {"24 key frame", {true, 5, 300, 20, 1, 2, 0}, 0, kFrameKey},
        {"24 truncated", {true, 5, 300, 20, 1, 2, 0}, -5, kFrameNone},
        {"24 header only", {true, 5, 0, 0, 0, 2, 0}, 0, kFrameNoPayload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = MakeFrame(c.framePlan, c.extra);
        CRawFrameParser p(kFrameFormatDevice, int(f.size()), f.data(), kStreamLive);
        EXPECT_EQ(p.Active().GetFrameType(), c.type);
        int length = -1;
        const void* video = p.Active().GetVideoData(&length);
        // A key frame without payload has a valid type but no video, so the type alone does not
        // tell whether the pointer is null.
        if (c.type == kFrameNone || c.framePlan.video == 0) {
            EXPECT_EQ(video, nullptr);
        } else {
            EXPECT_EQ(video, f.data() + (c.framePlan.layout24 ? 24 : 16));
            EXPECT_EQ(length, int(c.framePlan.video));
        }
    }
}

TEST(DeviceFrameParser, RejectsShortAndOverflowingHeaders) {
    // Too short to hold a header at all, and lengths whose 32-bit sum would wrap to the frame size.
    for (int n : {0, 1, 14, 15}) {
        Bytes f(size_t(n), 0);
        CRawFrameParser p(kFrameFormatDevice, n, f.data(), kStreamLive);
        EXPECT_EQ(p.Active().GetFrameType(), kFrameNone) << n;
    }
    Bytes f(16 + 16, 0);
    WriteU32(f.data() + 4, 0xFFFFFFF0u + 16); // 16 + this + 16 wraps to 32 in 32 bits
    WriteU16(f.data() + 8, 0);
    CRawFrameParser p(kFrameFormatDevice, int(f.size()), f.data(), kStreamLive);
    EXPECT_EQ(p.Active().GetFrameType(), kFrameNone);
    // Starts at a wrong value to show that a rejected frame sets the length to 0 instead of
    // leaving it alone.
    int length = 7;
    EXPECT_EQ(p.Active().GetAudioData(&length), nullptr);
    EXPECT_EQ(length, 0);

    // A 15-byte frame that looks like the 24-byte layout.
    Bytes g(20, 0);
    g[14] = 0x80;
    CRawFrameParser q(kFrameFormatDevice, int(g.size()), g.data(), kStreamLive);
    EXPECT_EQ(q.Active().GetFrameType(), kFrameNone);
}

TEST(DeviceFrameParser, HeaderFieldsOfBothLayouts) {
    struct Case {
        const char* name;
        FramePlan framePlan;
        int resolution;
        int videoCodec;
        int audioCodec;
        int channels, rate, bits;
    };
    // In the audio byte, bit 0 selects stereo, bits 1-3 the sample rate, and a set bit 4 leaves
    // the sample size unchanged. 0x03 is stereo with rate code 1, 11025 Hz; 0x1E is mono with rate
    // code 7, which has no mapping, so rate and size both stay at 99.
    const Case cases[] = {
        // 16-byte flags: bits 4-5 video code, 6-7 audio code.
        {"16 h264 alaw", {false, 0, 10, 4, (0 << 4) | (2 << 6), 1, 0x00}, 10, 2, 10, 1, 8000, 16},
        {"16 mpeg4 amr stereo 11k", {false, 0, 10, 4, (1 << 4) | (1 << 6), 4, 0x03}, 7, 1, 6, 2, 11025, 16},
        {"16 code 3 keeps ids", {false, 0, 10, 4, (3 << 4) | (3 << 6), 0, 0x1E}, 99, 99, 99, 1, 99, 99},
        {"16 res 12", {false, 0, 10, 4, 0, 12, 0x0C}, 14, 2, 4, 1, 48000, 16},
        // 24-byte flags: bits 1-3 video code, 4-7 audio code; resolution in bits 0-5 of byte 14.
        {"24 res 5", {true, 0, 10, 4, (2 << 1) | (2 << 4), 5, 0x10}, 2, 3, 10, 1, 8000, 99},
        {"24 res 8 codec 4", {true, 0, 10, 4, (4 << 1) | (4 << 4), 8, 0x04}, 11, 99, 99, 1, 16000, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = MakeFrame(c.framePlan);
        CRawFrameParser p(kFrameFormatDevice, int(f.size()), f.data(), kStreamLive);
        // 99 marks fields the parser may leave untouched. A code it cannot map must keep the
        // caller's value while the call still returns true, so callers need to fill these
        // structures beforehand.
        StreamInfo info{0, 99, 0, 0, 99, 0};
        AudioFormat audio{99, 99, 99, 0, 99, 0};
        ASSERT_TRUE(p.Active().GetVideoInfo(&info));
        ASSERT_TRUE(p.Active().GetAudioInfo(&audio));
        EXPECT_EQ(info.resolution, c.resolution);
        EXPECT_EQ(info.videoCodec, c.videoCodec);
        EXPECT_EQ(info.hasAudio, 1);
        EXPECT_EQ(audio.codec, c.audioCodec);
        EXPECT_EQ(audio.channels, c.channels);
        EXPECT_EQ(audio.sampleRate, c.rate);
        EXPECT_EQ(audio.bitsPerSample, c.bits);
        EXPECT_TRUE(p.Active().IsDeviceStream());
    }
}

TEST(DeviceFrameParser, Byte14Of0x45SelectsTheLongLayout) {
    Bytes f = MakeFrame({true, 0, 8, 0, 0, 5, 0});
    // 0x40 from the layout mark plus resolution code 5. Read as a short header, the same byte
    // would be a resolution of 0x45 and the payload would start at 16.
    ASSERT_EQ(f[14], 0x45);
    CRawFrameParser p(kFrameFormatDevice, int(f.size()), f.data(), kStreamLive);
    StreamInfo info;
    ASSERT_TRUE(p.Active().GetVideoInfo(&info));
    EXPECT_EQ(info.resolution, 2);
    int length = 0;
    EXPECT_EQ(p.Active().GetPayload(&length), f.data() + 24);
    EXPECT_EQ(length, 8);
}

TEST(DeviceFrameParser, AudioDataFollowsVideoAndTimestampIsWrittenInPlace) {
    for (bool layout24 : {false, true}) {
        SCOPED_TRACE(layout24);
        // The two halves of the time differ, so the checks show which one is used. The short
        // header stores just 0x55667788; the long one stores both, yet GetTimestamp returns the
        // low half.
        Bytes f = MakeFrame({layout24, 0x1122334455667788ull, 30, 12, 0, 1, 0});
        CRawFrameParser p(kFrameFormatDevice, int(f.size()), f.data(), kStreamLive);
        int length = 0;
        const auto* audio = static_cast<const uint8_t*>(p.Active().GetAudioData(&length));
        EXPECT_EQ(length, 12);
        EXPECT_EQ(audio, f.data() + (layout24 ? 24 : 16) + 30);
        EXPECT_TRUE(p.Active().HasAudio());
        EXPECT_EQ(p.Active().GetTimestamp(), 0x55667788u);
        // Writes through to the test's buffer, so anyone else holding that buffer sees the new
        // time too.
        p.Active().SetTimestamp(0xCAFEBABE);
        EXPECT_EQ(ReadU32(f.data()), 0xCAFEBABEu);
        if (layout24)
            EXPECT_EQ(ReadU32(f.data() + 4), 0x11223344u); // the high half stays
    }
}

TEST(RawFrameParser, StreamTypeDecidesVideoOrAudio) {
    const uint8_t data[40] = {1, 2, 3};
    struct Case {
        int streamType;
        bool audio;
    };
    for (Case c : {Case{kStreamLive, false}, Case{kStreamTalk, true}, Case{kStreamListen, true},
                   Case{kStreamLocalRecord, false}, Case{kStreamDevicePlayback, false}}) {
        SCOPED_TRACE(c.streamType);
        CRawFrameParser p(kFrameFormatRaw, 40, data, c.streamType);
        // Raw bytes have no header to interpret, so the outer parser answers for itself.
        EXPECT_EQ(&p.Active(), &p);
        EXPECT_EQ(p.Active().GetFrameType(), kFrameOther);
        // Both lengths start at -1 to show that the getter for the absent kind writes 0 as well as
        // returning null.
        int v = -1, a = -1;
        EXPECT_EQ(p.Active().GetVideoData(&v), c.audio ? nullptr : data);
        EXPECT_EQ(p.Active().GetAudioData(&a), c.audio ? data : nullptr);
        EXPECT_EQ(v, c.audio ? 0 : 40);
        EXPECT_EQ(a, c.audio ? 40 : 0);
        EXPECT_EQ(p.Active().HasAudio(), c.audio);
        EXPECT_FALSE(p.Active().IsDeviceStream());
    }
    // A valid pointer does not help when the size is 0, and an unknown format is refused whatever
    // its size.
    CRawFrameParser empty(kFrameFormatRaw, 0, data, kStreamListen);
    EXPECT_EQ(empty.Active().GetFrameType(), kFrameNone);
    CRawFrameParser unknown(7, 40, data, kStreamListen);
    EXPECT_EQ(unknown.Active().GetFrameType(), kFrameNone);
}

TEST(RecordFrame, BuiltFromDeviceFrameAndParsedBack) {
    Bytes f = MakeFrame({false, 123456, 50, 20, 1, 1, 0});
    CRawFrameParser device(kFrameFormatDevice, int(f.size()), f.data(), kStreamLive);

    // Asking for the format the frame already has passes the source buffer through without a copy,
    // so there is no builder to run and the data lives only as long as that buffer.
    CFrameBuilder same(kFrameFormatDevice, device);
    EXPECT_EQ(same.GetData(), f.data());
    EXPECT_EQ(same.GetLength(), int(f.size()));
    EXPECT_EQ(same.GetBuilder(), nullptr);

    CFrameBuilder builder(kFrameFormatRecord, device);
    ASSERT_NE(builder.GetBuilder(), nullptr);
    // The record header takes 16 bytes, so the result is 86 bytes long. Build gets no size
    // argument, so the caller must allocate GetLength() bytes first.
    ASSERT_EQ(builder.GetLength(), 16 + 50 + 20);
    Bytes out(size_t(builder.GetLength()));
    ASSERT_TRUE(builder.GetBuilder()->Build(out.data()));

    CRawFrameParser record(kFrameFormatRecord, int(out.size()), out.data(), kStreamLocalRecord);
    EXPECT_EQ(record.Active().GetFrameType(), kFrameKey);
    EXPECT_EQ(record.Active().GetTimestamp(), 123456u);
    int v = 0, a = 0;
    const auto* video = static_cast<const uint8_t*>(record.Active().GetVideoData(&v));
    const auto* audio = static_cast<const uint8_t*>(record.Active().GetAudioData(&a));
    ASSERT_EQ(v, 50);
    ASSERT_EQ(a, 20);
    EXPECT_TRUE(std::equal(video, video + 50, f.data() + 16));
    // Audio starts at 16 + 50 = 66 in the source frame.
    EXPECT_TRUE(std::equal(audio, audio + 20, f.data() + 66));
    EXPECT_FALSE(record.Active().GetVideoInfo(nullptr));

    CFrameBuilder other(5, device);
    EXPECT_EQ(other.GetLength(), 0);
    EXPECT_EQ(other.GetBuilder(), nullptr);
}

TEST(RecordFrame, EmptyFrameParsesButIsNotBuilt) {
    Bytes empty(16, 0);
    CRawFrameParser p(kFrameFormatRecord, 16, empty.data(), kStreamLocalRecord);
    EXPECT_EQ(p.Active().GetFrameType(), kFrameNoPayload);
    CQorFrameBuilder builder;
    // A positive length from Prepare does not promise a frame: with no payload it still returns
    // the 16 header bytes, and Build then refuses. Callers have to check both results.
    EXPECT_EQ(builder.Prepare(p), 16);
    Bytes out(16);
    EXPECT_FALSE(builder.Build(out.data()));

    Bytes bad(20, 0);
    // Four bytes follow the 16-byte header, which does not match the 5 stored here, so the frame
    // is rejected. Prepare then returns 0 although the same builder accepted a frame before.
    WriteU32(bad.data() + 4, 5);
    CRawFrameParser q(kFrameFormatRecord, 20, bad.data(), kStreamLocalRecord);
    EXPECT_EQ(q.Active().GetFrameType(), kFrameNone);
    EXPECT_EQ(builder.Prepare(q), 0);
}

} // namespace
