// AVI files read as record frames by an analyser of type 1 or 2.
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "clip_frames.h"
#include "analyser_handle.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/adpcm_block_header.h"
#include "recfile/format/byte_order.h"
#include "recfile/format/qor_file_header.h"
#include "temp_dir.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

constexpr int kBuffer = 1 << 20;

// One frame as the analyser returned it: a frame header of kSize bytes, then the video, then the
// audio. Video and Audio point into bytes, so their results hold only while this object lives
// unchanged.
struct ServedFrame {
    QorFrameView view;
    std::vector<uint8_t> bytes;
    const uint8_t* Video() const { return bytes.data() + QorFrameHeader::kSize; }
    const uint8_t* Audio() const { return Video() + view.header.videoLength; }
};

// Every frame an analyser of this type serves, and the result that ended the walk.
struct Served {
    // When start is not 0 the file was refused, and the other members keep their defaults.
    int start = 0;
    int end = 0;
    QorFileHeader header;
    std::vector<ServedFrame> frames;
};

// Opens the file with a new analyser, reads the file header and then takes frames until a call
// returns 0 or an error. The header has to come first, because its version tells QorFrameView how
// to read a frame.
Served ReadAll(const std::string& path, int type) {
    Served s;
    Analyser a(QorFileAnalyse_create(type));
    s.start = QorFileAnalyse_start(a.get(), path.c_str());
    if (s.start != 0)
        return s;
    uint8_t raw[QorFileHeader::kSize];
    QorFileAnalyse_getFileHeaderInfo(a.get(), raw);
    s.header.Read(raw);
    std::vector<uint8_t> buf(kBuffer);
    int r = QorFileAnalyse_getFirstIFrame(a.get(), buf.data(), kBuffer);
    // The cap stops a walk that never ends; end is then left positive.
    while (r > 0 && s.frames.size() < 100000) {
        ServedFrame f;
        f.view = QorFrameView::Read(buf.data(), s.header.version);
        // The next call overwrites buf, so the r bytes of this frame are copied.
        f.bytes.assign(buf.begin(), buf.begin() + r);
        EXPECT_EQ(f.view.TotalLength(), static_cast<uint64_t>(r));
        s.frames.push_back(std::move(f));
        r = QorFileAnalyse_getNextFrame(a.get(), buf.data(), kBuffer);
    }
    s.end = r;
    return s;
}

// An AVI written by libavformat's muxer straight to a file: video packets and 16-bit PCM.
void WriteWithLibavformat(const std::string& path, const ClipSource& src, const std::vector<int16_t>& pcm,
                          int pcmPerFrame, int channels = 1) {
    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&fmt, nullptr, "avi", path.c_str()), 0);
    AVStream* v = avformat_new_stream(fmt, nullptr);
    v->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    v->codecpar->codec_id = AV_CODEC_ID_H264;
    v->codecpar->width = 320;
    v->codecpar->height = 240;
    // Only a wish: avformat_write_header may choose another time base, so the packets below are
    // rescaled to the one the stream has by then.
    v->time_base = {1, 25};
    AVStream* au = avformat_new_stream(fmt, nullptr);
    au->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    au->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    au->codecpar->sample_rate = 8000;
    av_channel_layout_default(&au->codecpar->ch_layout, channels);
    au->codecpar->block_align = 2 * channels;
    au->codecpar->bits_per_coded_sample = 16;
    au->time_base = {1, 8000};
    ASSERT_GE(avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(fmt, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    for (size_t i = 0; i < src.video.size(); ++i) {
        // av_interleaved_write_frame takes over the packet's data and leaves the packet blank, so
        // the same AVPacket can be filled again.
        av_new_packet(pkt, static_cast<int>(src.video[i].size()));
        memcpy(pkt->data, src.video[i].data(), src.video[i].size());
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = av_rescale_q(static_cast<int64_t>(i), {1, 25}, v->time_base);
        // Byte 14 of a record frame is nonzero for a key frame; the test further down compares
        // IsKey with the same byte.
        pkt->flags = src.frames[i][14] ? AV_PKT_FLAG_KEY : 0;
        av_interleaved_write_frame(fmt, pkt);
        const size_t at = i * static_cast<size_t>(pcmPerFrame * channels);
        // A last piece shorter than a full packet is left out, so no read passes the end of pcm.
        if (at + static_cast<size_t>(pcmPerFrame * channels) <= pcm.size()) {
            av_new_packet(pkt, pcmPerFrame * channels * 2);
            memcpy(pkt->data, pcm.data() + at, static_cast<size_t>(pcmPerFrame * channels) * 2);
            pkt->stream_index = 1;
            // Audio time is counted in samples: with 320 per frame, packet 3 starts at 960 / 8000
            // = 0.12 s, the same moment as video frame 3 at 25 per second.
            pkt->pts = pkt->dts =
                av_rescale_q(static_cast<int64_t>(i) * pcmPerFrame, {1, 8000}, au->time_base);
            pkt->flags = AV_PKT_FLAG_KEY;
            av_interleaved_write_frame(fmt, pkt);
        }
    }
    av_packet_free(&pkt);
    // The trailer writes the idx1 table and fills in sizes, so it has to come before the file is
    // closed.
    av_write_trailer(fmt);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
}

// Decodes the ADPCM blocks the frames carry, each from the state its header gives.
std::vector<int16_t> DecodeServedAudio(const Served& s, size_t* blocks) {
    std::vector<int16_t> pcm;
    *blocks = 0;
    for (const ServedFrame& f : s.frames) {
        const size_t len = f.view.header.audioLength;
        if (len == 0)
            continue;
        AdpcmBlockHeader h;
        const size_t skip = h.Read(f.Audio(), len);
        // The 32 and 16 in these names are record versions, not byte counts: the headers are 8 and
        // 16 bytes long.
        EXPECT_EQ(skip, s.header.version == 32 ? AdpcmBlockHeader::kSize32 : AdpcmBlockHeader::kSize16);
        if (skip == AdpcmBlockHeader::kSize16) {
            EXPECT_EQ(h.dataLength, len - skip);
        }
        // Starting from the header and not from the end of the previous block means that a wrong
        // state in a header shows up as a decoding error.
        AdpcmState state{h.predicted, h.stepIndex};
        // Each byte holds two 4-bit samples, so 800 bytes give 1600.
        std::vector<int16_t> out((len - skip) * 2);
        AdpcmDecode(f.Audio() + skip, static_cast<int>(out.size()), out.data(), state);
        pcm.insert(pcm.end(), out.begin(), out.end());
        ++*blocks;
    }
    return pcm;
}

class AviParserTest : public ::testing::Test {
protected:
    TempDir dir_;
};

// Where an AVI's idx1 table and 'movi' code lie.
struct AviLayout {
    size_t movi = 0; // offset of the 'movi' code
    size_t idx1 = 0; // offset of the idx1 data
    uint32_t idx1Size = 0;
};

// Searches byte by byte instead of walking the chunks. An offset of 0 means not found, which works
// because both offsets are at least 8 when found. The first 'movi' list counts, but the last idx1,
// as that match is not guarded; its data lies 8 bytes on, past the code and the size.
AviLayout FindLayout(const std::vector<uint8_t>& f) {
    AviLayout l;
    for (size_t i = 0; i + 8 <= f.size(); ++i) {
        if (!l.movi && memcmp(&f[i], "LIST", 4) == 0 && i + 12 <= f.size() &&
            memcmp(&f[i + 8], "movi", 4) == 0)
            l.movi = i + 8;
        if (memcmp(&f[i], "idx1", 4) == 0) {
            l.idx1 = i + 8;
            l.idx1Size = recfile::GetU32(&f[i + 4]);
        }
    }
    return l;
}

TEST_F(AviParserTest, ClipsOfBothWritersReadBackFrameByFrameInBothLayouts) {
    const ClipSource src = SimulatorClip(75, 9000, SimulatorAlaw);
    std::vector<int16_t> pcm;
    // The A-law audio is decoded once: libavformat's file gets it as PCM, and the ADPCM served
    // from both files is measured against it.
    for (const auto& a : src.audio)
        for (uint8_t c : a)
            pcm.push_back(static_cast<int16_t>(G711::ALawDecode(c)));

    const std::string ours = dir_.File("ours.avi");
    ASSERT_EQ(WriteClip("avi", ours, src.frames), 0);
    const std::string theirs = dir_.File("theirs.avi");
    WriteWithLibavformat(theirs, src, pcm, 320);

    for (const std::string& path : {ours, theirs}) {
        for (int type : {1, 2}) {
            SCOPED_TRACE(path + " type " + std::to_string(type));
            const Served s = ReadAll(path, type);
            ASSERT_EQ(s.start, 0);
            EXPECT_EQ(s.end, 0);
            // Type 2 serves frames of version 32 and type 1 of version 16.
            const uint32_t version = type == 2 ? 32 : 16;
            EXPECT_TRUE(s.header.IsValid());
            EXPECT_EQ(s.header.version, version);
            EXPECT_EQ(s.header.videoWidth, 320u);
            EXPECT_EQ(s.header.videoHeight, 240u);
            EXPECT_EQ(s.header.videoCodec, 1u);
            EXPECT_EQ(s.header.audioCodec, 3u);
            EXPECT_EQ(s.header.audioSampleRate, 8000u);
            // The duration runs from the first frame's time to the last's, so 75 frames give 74
            // steps of 40 ms, 2960 ms.
            EXPECT_EQ(s.header.duration, 74u * 40);
            EXPECT_EQ(s.header.lastTimestamp - s.header.firstTimestamp, 74u * 40);

            ASSERT_EQ(s.frames.size(), src.frames.size());
            for (size_t i = 0; i < s.frames.size(); ++i) {
                const ServedFrame& f = s.frames[i];
                ASSERT_EQ(f.view.header.videoLength, src.video[i].size()) << i;
                EXPECT_EQ(memcmp(f.Video(), src.video[i].data(), src.video[i].size()), 0) << i;
                EXPECT_EQ(f.view.header.IsKey(), src.frames[i][14] != 0) << i;
                // Served timestamps start at a value of the handle's own, so only the distance
                // from the first is fixed.
                EXPECT_EQ(f.view.header.timestamp - s.header.firstTimestamp, i * 40) << i;
            }
            // 1600-sample blocks (800 ADPCM bytes) every 200 ms, the state carried from block to block.
            size_t blocks = 0;
            const std::vector<int16_t> decoded = DecodeServedAudio(s, &blocks);
            EXPECT_EQ(blocks, 14u); // the blocks that end by the last frame's time, 2.96 s
            // Frame 5 is at 200 ms, when the first full block of 1600 samples has ended.
            EXPECT_EQ(s.frames[5].view.header.audioLength, 800u + (version == 32 ? 8 : 16));
            ASSERT_EQ(decoded.size(), blocks * 1600);
            double error = 0, signal = 0;
            for (size_t i = 0; i < decoded.size(); ++i) {
                error += std::pow(decoded[i] - pcm[i], 2);
                signal += std::pow(pcm[i], 2);
            }
            EXPECT_LT(error, signal * 0.01); // within the coder's error: 20 dB below the signal at worst

            if (type == 2) {
                // The record file the AVI would make: its index after the frames and the ADPCM.
                uint64_t video = 0;
                for (const auto& v : src.video)
                    video += 16 + v.size();
                const uint64_t audioBytes = pcm.size() * 2;
                // Rounded up, so that a last partial block would count too. 75 frames of 320
                // samples are 24000, which makes 15 blocks; all are counted here though the last
                // is not served, as it ends at 3.0 s.
                const uint64_t blockCount = (pcm.size() + 1599) / 1600;
                EXPECT_EQ(s.header.dataOffset, 128u);
                // 16-bit samples shrink to 4 bits, hence the division by 4, and each block adds
                // its 8-byte header.
                EXPECT_EQ(s.header.indexOffset, 128 + video + audioBytes / 4 + blockCount * 8);
                EXPECT_EQ(s.header.fileLength, s.header.indexOffset + 16 + 8 * 3);
                QorFrameHeader32 h;
                h.Read(s.frames[0].bytes.data());
                EXPECT_EQ(h.flags & 0x0E, 0x08); // 240 lines, at most 704 wide
            } else {
                EXPECT_EQ(s.header.indexOffset, 0u);
            }
        }
    }
}

TEST_F(AviParserTest, AbsoluteIdx1OffsetsReadTheSameFrames) {
    const ClipSource src = SimulatorClip(30, 0, SimulatorAlaw);
    const std::string relative = dir_.File("relative.avi");
    ASSERT_EQ(WriteClip("avi", relative, src.frames), 0);
    std::vector<uint8_t> file = ReadBytes(relative);
    const AviLayout l = FindLayout(file);
    ASSERT_GT(l.movi, 0u);
    ASSERT_GT(l.idx1, 0u);
    // An idx1 entry has 16 bytes, with the chunk offset at byte 8. It is counted from the 'movi'
    // code, so adding the code's position makes it absolute: with the code at 2000, offset 4
    // becomes 2004.
    for (size_t e = l.idx1; e + 16 <= l.idx1 + l.idx1Size; e += 16)
        recfile::PutU32(&file[e + 8], static_cast<uint32_t>(recfile::GetU32(&file[e + 8]) + l.movi));
    const std::string absolute = dir_.File("absolute.avi");
    WriteBytes(absolute, file);

    const Served a = ReadAll(relative, 1);
    const Served b = ReadAll(absolute, 1);
    ASSERT_EQ(a.frames.size(), 30u);
    ASSERT_EQ(b.frames.size(), a.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        // Identical but for the timestamps, which start at each handle's own tick.
        EXPECT_EQ(std::vector<uint8_t>(a.frames[i].bytes.begin() + 16, a.frames[i].bytes.end()),
                  std::vector<uint8_t>(b.frames[i].bytes.begin() + 16, b.frames[i].bytes.end()))
            << i;
    }
}

TEST_F(AviParserTest, HandleAnswersLikeARecordFileWithoutIndex) {
    const ClipSource src = SimulatorClip(10, 0, SimulatorAlaw);
    const std::string path = dir_.File("clip.avi");
    ASSERT_EQ(WriteClip("avi", path, src.frames), 0);
    Analyser a(QorFileAnalyse_create(1));
    ASSERT_EQ(QorFileAnalyse_start(a.get(), path.c_str()), 0);
    std::vector<uint8_t> buf(kBuffer);
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 1);
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), buf.data(), 100), SCRUTEL_ERR_READ); // buffer too small
    // The same call works after the failure, so a short buffer does not spoil the handle.
    EXPECT_GT(QorFileAnalyse_getFirstIFrame(a.get(), buf.data(), kBuffer), 0);
    for (auto lookup :
         {QorFileAnalyse_getNextIFrame, QorFileAnalyse_getLastIFrame, QorFileAnalyse_getFinalIFrame})
        EXPECT_EQ(lookup(a.get(), buf.data(), kBuffer), SCRUTEL_ERR_NO_INDEX);
    EXPECT_EQ(QorFileAnalyse_getIFrameByTime(a.get(), buf.data(), kBuffer, 0), SCRUTEL_ERR_NO_INDEX);

    // Without idx1 the file is still AVI, but has nothing to serve.
    std::vector<uint8_t> file = ReadBytes(path);
    const AviLayout l = FindLayout(file);
    // The chunk's code lies eight bytes before its data. Renaming it leaves the size field right,
    // so the rest of the file still parses.
    memcpy(&file[l.idx1 - 8], "JUNK", 4);
    const std::string noIndex = dir_.File("noindex.avi");
    WriteBytes(noIndex, file);
    // The handle is started again on another file without a stop in between.
    ASSERT_EQ(QorFileAnalyse_start(a.get(), noIndex.c_str()), 0);
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 0);
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), buf.data(), kBuffer), SCRUTEL_ERR_END_OF_DATA);

    // An analyser without a parser refuses an AVI as it does any other file that is not a record file.
    Analyser plain(QorFileAnalyse_create(0));
    EXPECT_EQ(QorFileAnalyse_start(plain.get(), path.c_str()), SCRUTEL_ERR_NOT_RECORD_FILE);
}

TEST_F(AviParserTest, FilesItCannotServeEndWithAnError) {
    // A 300000-byte video chunk as the third frame.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 5; ++i)
        frames.push_back(RecordFrame(static_cast<uint32_t>(i) * 40, i == 0,
                                     std::vector<uint8_t>(i == 2 ? 300000 : 500, 7), {}));
    const std::string big = dir_.File("big.avi");
    ASSERT_EQ(WriteClip("avi", big, frames, {TAPELO_VIDEO_MPEG4, 0}), 0);
    const Served s = ReadAll(big, 1);
    ASSERT_EQ(s.start, 0);
    // The frames are 500, 500 and then 300000 bytes: the walk delivers two and stops at the third
    // with an error instead of skipping it. The buffer of 1 MB had room, so the limit is the
    // parser's own.
    EXPECT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(s.end, SCRUTEL_ERR_READ);

    // Audio without video: nothing to serve, and nothing held up.
    const ClipSource audioOnly = SimulatorClip(50, 0, SimulatorAlaw);
    const std::string sound = dir_.File("sound.avi");
    ASSERT_EQ(WriteClip("avi", sound, audioOnly.frames,
                        {TAPELO_VIDEO_H264, TAPELO_AUDIO_G711_ALAW, 1, 8000, 25, 1}),
              0);
    const Served quiet = ReadAll(sound, 1);
    ASSERT_EQ(quiet.start, 0);
    EXPECT_TRUE(quiet.frames.empty());
    EXPECT_EQ(quiet.end, SCRUTEL_ERR_END_OF_DATA);

    // Stereo PCM cannot become the frames' mono ADPCM: the video is served without audio.
    const ClipSource stereo = SimulatorClip(20, 0, [](int) { return std::vector<uint8_t>(640, 0xD5); });
    const std::string wide = dir_.File("stereo.avi");
    // 640 A-law bytes a frame are 320 samples for each of two channels, the 2 in the parameters.
    ASSERT_EQ(WriteClip("avi", wide, stereo.frames, {TAPELO_VIDEO_H264, TAPELO_AUDIO_G711_ALAW, 2}), 0);
    const Served twoChannels = ReadAll(wide, 1);
    EXPECT_EQ(twoChannels.header.audioCodec, 0u);
    ASSERT_EQ(twoChannels.frames.size(), 20u);
    for (const ServedFrame& f : twoChannels.frames)
        EXPECT_EQ(f.view.header.audioLength, 0u);
}

// Files that are not AVI at all, or damaged ones, taken from the fuzz corpus.
TEST_F(AviParserTest, ForeignAndDamagedFilesEndWithAnErrorCode) {
    // A complete WAV header with no samples: it begins with RIFF like an AVI, so the form type
    // after the size has to be checked too.
    const std::vector<uint8_t> wave = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                       'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                       1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,   2,
                                       0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    const std::string wavePath = dir_.File("sound.wav");
    WriteBytes(wavePath, wave);
    EXPECT_EQ(ReadAll(wavePath, 1).start, SCRUTEL_ERR_NOT_RECORD_FILE);
    EXPECT_EQ(ReadAll(wavePath, 2).start, SCRUTEL_ERR_NOT_RECORD_FILE);

    const std::filesystem::path corpus =
        std::filesystem::path(TESSARON_SOURCE_DIR) / "tests/fixtures/recfile/avi_corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        for (int type : {1, 2}) {
            const Served s = ReadAll(entry.path().string(), type);
            if (s.start == 0) {
                // A damaged file may serve some frames, but the walk has to finish with 0 or a
                // negative code; a positive end means the cap in ReadAll was hit.
                EXPECT_LE(s.end, 0);
            } else {
                EXPECT_EQ(s.start, SCRUTEL_ERR_NOT_RECORD_FILE);
            }
        }
    }
    // An empty corpus directory would otherwise pass without testing anything.
    EXPECT_GT(files, 0);
}

} // namespace
