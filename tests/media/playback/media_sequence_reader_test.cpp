/*
 * Reads recordings through CMediaSequenceReader and compares time, key flag and bytes with what
 * was written. The parameterised tests share three files, listed in a sequence given to one
 * reader, and run for both file versions; the others build special cases such as shared seconds
 * and an oversized frame. A read returns the frame's length when it succeeds, and a negative or
 * other non-positive code leaves nothing to compare. The reader keeps its position between calls,
 * so the tests check not only a seek but also the read that follows it.
 */
#include "media/playback/media_sequence_reader.h"
#include "media/playback/record_sequence_files.h"
#include "recfile/analyser/scrutel.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

struct Read {
    uint64_t time;
    bool key;
    std::vector<uint8_t> bytes;
};

// Copies the bytes out of the buffer, so the result stays as it is when the next read refills the
// buffer.
Read Frame(const MediaFrameBuffer& buffer) {
    return {buffer.time, buffer.key != 0, {buffer.Bytes(), buffer.Bytes() + buffer.length}};
}

// The frame as it was written, in the same form, so that both sides compare field by field.
Read Frame(const SegmentFile& file, size_t k) {
    return {file.times[k], file.keys[k], file.frames[k]};
}

// The buffer comes by reference, so a call may do the read in the second argument: arguments are
// evaluated before the body looks at the buffer. If the read failed, the assertion leaves this
// helper only and the test goes on.
void ExpectFrame(const MediaFrameBuffer& buffer, int result, const Read& expected) {
    ASSERT_GT(result, 0);
    EXPECT_EQ(result, buffer.length);
    const Read got = Frame(buffer);
    EXPECT_EQ(got.time, expected.time);
    EXPECT_EQ(got.key, expected.key);
    // Compared inside EXPECT_TRUE, which keeps the frame's bytes out of the failure message.
    EXPECT_TRUE(got.bytes == expected.bytes);
}

// Three files of three seconds at 10 frames a second with a key frame every second: a and b
// 4 seconds apart, c a minute later.
class SequenceReaderTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // Frames run to 10:00:02.9, 10:00:06.9 and 10:01:02.9, with key frames 0, 10 and 20 in each
    // file.
    void SetUp() override {
        const uint32_t version = GetParam();
        m_files.push_back(WriteSegmentFile(Path("a"), At(10, 0, 0), 30, 100, 10, version));
        m_files.push_back(WriteSegmentFile(Path("b"), At(10, 0, 4), 30, 100, 10, version));
        m_files.push_back(WriteSegmentFile(Path("c"), At(10, 1, 0), 30, 100, 10, version));
        for (const SegmentFile& file : m_files)
            InsertFile(m_root, file);
        m_reader.SetSequence(&m_root);
    }
    QString Path(const char* name) const { return m_dir.filePath(QString(name) + ".rcd"); }
    std::vector<Read> KeysOf(size_t file) const {
        std::vector<Read> keys;
        for (size_t k = 0; k < m_files[file].frames.size(); ++k)
            if (m_files[file].keys[k])
                keys.push_back(Frame(m_files[file], k));
        return keys;
    }

    QTemporaryDir m_dir;
    std::vector<SegmentFile> m_files;
    // Declared before the reader, so it is destroyed after the reader that was given its address.
    CMediaSequence m_root;
    CMediaSequenceReader m_reader;
    MediaFrameBuffer m_buffer;
};

TEST_P(SequenceReaderTest, ReadsEveryFrameAcrossTheFilesThenReportsTheEnd) {
    std::vector<CMediaSequence*> segments;
    m_reader.SetSegmentCallback([&](CMediaSequence* segment) { segments.push_back(segment); });
    int result = m_reader.ReadFirstFrame(&m_buffer);
    // Asked after the first read, when a file has been opened: version 32 gives 2, version 16
    // gives 1.
    EXPECT_EQ(m_reader.GetFrameFormat(), GetParam() == 32 ? 2 : 1);
    for (const SegmentFile& file : m_files) {
        for (size_t k = 0; k < file.frames.size(); ++k) {
            SCOPED_TRACE(testing::Message() << file.path.toStdString() << " frame " << k);
            ExpectFrame(m_buffer, result, Frame(file, k));
            // Reads ahead for the next round, so after the last frame of a file this call crosses
            // into the next one, and after the last file it holds the end code checked below.
            result = m_reader.ReadNextFrame(&m_buffer);
        }
    }
    EXPECT_EQ(result, CMediaSequenceReader::kNoSegment);
    EXPECT_EQ(m_buffer.length, 0);
    // The end is a lasting state: reading again gives the same code.
    EXPECT_EQ(m_reader.ReadNextFrame(&m_buffer), CMediaSequenceReader::kNoSegment);
    // The callback names a segment once on entering it, and the two reads past the end add no
    // call.
    ASSERT_EQ(segments.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(segments[i]->GetPath(), m_files[i].path);
}

TEST_P(SequenceReaderTest, WalksKeyFramesBothWaysAcrossFileBoundaries) {
    std::vector<Read> keys;
    for (size_t file = 0; file < 3; ++file)
        for (const Read& key : KeysOf(file))
            keys.push_back(key);

    int result = m_reader.ReadFirstFrame(&m_buffer);
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectFrame(m_buffer, result, keys[i]);
        result = m_reader.ReadNextIFrame(&m_buffer);
    }
    EXPECT_EQ(result, CMediaSequenceReader::kNoSegment);

    // From the last file's first key frame back: the final key frame of the file before it.
    result = m_reader.SeekToTime(DateAt(10, 1, 0), &m_buffer);
    // Starts at 9 - 3 + 1 = 7, and the condition lowers it before the first round, so the body
    // runs from 6 down to 0 without the unsigned index passing below zero.
    for (size_t i = keys.size() - 3 + 1; i-- > 0;) {
        SCOPED_TRACE(i);
        ExpectFrame(m_buffer, result, keys[i]);
        result = m_reader.ReadPrevIFrame(&m_buffer);
    }
    EXPECT_EQ(result, CMediaSequenceReader::kNoSegment);
    EXPECT_EQ(m_buffer.length, 0);
}

TEST_P(SequenceReaderTest, SkipsAFileThatDoesNotOpen) {
    ASSERT_TRUE(QFile::remove(m_files[1].path));
    int result = m_reader.ReadFirstFrame(&m_buffer);
    // Moves on from frame 0 to frame 29, the last of the first file.
    for (size_t k = 1; k < m_files[0].frames.size(); ++k)
        result = m_reader.ReadNextFrame(&m_buffer);
    ExpectFrame(m_buffer, result, Frame(m_files[0], 29));
    // The missing file is passed over in both directions: forward to frame 0 of the third file,
    // then back to key frame 20 of the first.
    ExpectFrame(m_buffer, m_reader.ReadNextFrame(&m_buffer), Frame(m_files[2], 0));
    ExpectFrame(m_buffer, m_reader.ReadPrevIFrame(&m_buffer), Frame(m_files[0], 20));

    // A first file that does not open fails the first read with the analyser's code.
    ASSERT_TRUE(QFile::remove(m_files[0].path));
    EXPECT_EQ(m_reader.ReadFirstFrame(&m_buffer), SCRUTEL_ERR_OPEN);
    EXPECT_EQ(m_buffer.length, 0);
}

TEST_P(SequenceReaderTest, SeeksToTheKeyFrameAtOrBeforeATime) {
    // The cases jump between files and into gaps on one reader, so a seek must not depend on where
    // the last one ended. 10:00:30 lies between the second and third file and gives no segment,
    // yet the seek to 10:00:01 after it works.
    struct Case {
        COleDateTime time;
        int file, frame; // file -1: no segment holds the time
    } cases[] = {
        {DateAt(10, 1, 1), 2, 10},  {DateAt(10, 0, 5), 1, 10}, {DateAt(10, 0, 0), 0, 0},
        {DateAt(10, 0, 30), -1, 0}, {DateAt(10, 0, 1), 0, 10}, {DateAt(9, 0, 0), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.Format("%H:%M:%S").toStdString());
        const int result = m_reader.SeekToTime(c.time, &m_buffer);
        if (c.file < 0) {
            EXPECT_EQ(result, CMediaSequenceReader::kNoSegment);
            EXPECT_EQ(m_buffer.length, 0);
        } else {
            ExpectFrame(m_buffer, result, Frame(m_files[size_t(c.file)], size_t(c.frame)));
            // Reading on continues from there.
            ExpectFrame(m_buffer, m_reader.ReadNextFrame(&m_buffer),
                        Frame(m_files[size_t(c.file)], size_t(c.frame) + 1));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, SequenceReaderTest, ::testing::Values(16u, 32u));

TEST(SequenceReader, ASegmentStartingAfterItsFileBeginsAtTheKeyFrameBeforeIt) {
    QTemporaryDir dir;
    const SegmentFile file = WriteSegmentFile(dir.filePath("a.rcd"), At(10, 0, 0), 40, 100, 10);
    CMediaSequence root;
    // A search clipped the file to its part from 10:00:02.
    root.Insert(At(10, 0, 2, 300), At(10, 0, 3), 3, 0, file.path, 1, StreamInfo{}, AudioFormat{});
    CMediaSequenceReader reader;
    reader.SetSequence(&root);
    MediaFrameBuffer buffer;
    ExpectFrame(buffer, reader.ReadFirstFrame(&buffer), Frame(file, 20));
}

// Segments as a device search or a sequence of whole-second files gives them: each reaches the
// whole second after its last frame, where the next file begins.
TEST(SequenceReader, SeeksInTheSecondTwoFilesShare) {
    QTemporaryDir dir;
    const SegmentFile a = WriteSegmentFile(dir.filePath("a.rcd"), At(10, 0, 0), 30, 100, 10);
    const SegmentFile b = WriteSegmentFile(dir.filePath("b.rcd"), At(10, 0, 3), 30, 100, 10);
    // c begins at 10:00:06 with key frames only from 10:00:06.5 on.
    std::vector<FramePlan> plans = FrameRun(30, uint32_t(At(10, 0, 6) / 1000), 100, 10, 300, 40);
    for (size_t k = 0; k < plans.size(); ++k) {
        std::fill(std::begin(plans[k].extra), std::end(plans[k].extra), 0);
        // Moves the key frames to 5, 15 and 25, that is to 6.5, 7.5 and 8.5 seconds, so that c has
        // none at its start.
        plans[k].key = k % 10 == 5;
    }
    const auto c = WriteRecordFile(dir.filePath("c.rcd"), 32, plans, {2013, 5, 1, 10, 0, 6, 0});
    CMediaSequence root;
    for (const auto& [path, start] :
         {std::pair{a.path, a.start}, {b.path, b.start}, {dir.filePath("c.rcd"), At(10, 0, 6)}})
        root.Insert(start, start + 3000000, 3, 0, path, 1, StreamInfo{}, AudioFormat{});
    struct Case {
        COleDateTime time;
        // Null stands for c, which was written frame by frame and has no SegmentFile; its bytes
        // are compared directly.
        const SegmentFile* file;
        size_t frame;
    } cases[] = {
        {DateAt(10, 0, 3), &b, 0}, // FindAt gives this second to a
        {DateAt(10, 0, 2), &a, 20},
        {DateAt(10, 0, 6), &b, 20},      // c has begun but has no key frame yet
        {DateAt(10, 0, 9), nullptr, 25}, // past c's last frame: its final key frame
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time.Format("%H:%M:%S").toStdString());
        // From a fresh reader and from one that stands in another file.
        for (bool fresh : {true, false}) {
            CMediaSequenceReader reader;
            reader.SetSequence(&root);
            MediaFrameBuffer buffer;
            if (!fresh)
                ASSERT_GT(reader.SeekToTime(DateAt(10, 0, 1), &buffer), 0);
            const int result = reader.SeekToTime(k.time, &buffer);
            if (k.file) {
                ExpectFrame(buffer, result, Frame(*k.file, k.frame));
                ExpectFrame(buffer, reader.ReadNextFrame(&buffer), Frame(*k.file, k.frame + 1));
            } else {
                ASSERT_GT(result, 0);
                EXPECT_TRUE(std::equal(c[k.frame].begin(), c[k.frame].end(), buffer.Bytes()));
                EXPECT_EQ(buffer.key, 1);
            }
        }
    }
}

TEST(SequenceReader, AKeyFrameLargerThanTheBufferIsReadWhole) {
    QTemporaryDir dir;
    const uint64_t start = At(10, 0, 0);
    std::vector<FramePlan> plans = FrameRun(6, uint32_t(start / 1000), 40, 3, 200, 0);
    for (FramePlan& plan : plans)
        std::fill(std::begin(plan.extra), std::end(plan.extra), 0);
    // With a key frame every 3 frames, this is the second key frame of the run.
    plans[3].video = 3u << 20; // a 3 MiB key frame
    const QString path = dir.filePath("big.rcd");
    const auto frames = WriteRecordFile(path, 32, plans, {2013, 5, 1, 10, 0, 0, 0});
    CMediaSequence root;
    // Start and end are equal, yet reading isn't limited by the segment's length and goes on
    // through the frames.
    root.Insert(start, start, 3, 0, path, 1, StreamInfo{}, AudioFormat{});
    CMediaSequenceReader reader;
    reader.SetSequence(&root);
    MediaFrameBuffer buffer;
    ASSERT_GT(reader.ReadFirstFrame(&buffer), 0);
    int result = 0;
    for (int k = 1; k <= 3; ++k)
        result = reader.ReadNextFrame(&buffer);
    ASSERT_EQ(result, int(frames[3].size()));
    EXPECT_TRUE(std::equal(frames[3].begin(), frames[3].end(), buffer.Bytes()));
    EXPECT_EQ(buffer.key, 1);
    // Three intervals of 40 ms, in microseconds.
    EXPECT_EQ(buffer.time, start + 120000);
    // After the large frame the reader still stands at the right place and gives the small one
    // that follows.
    ASSERT_EQ(reader.ReadNextFrame(&buffer), int(frames[4].size()));
}

} // namespace
