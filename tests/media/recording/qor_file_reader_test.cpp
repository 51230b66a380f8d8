/*
 * Checks QorFileReader against small recordings that the tests write into a temporary folder.
 * WriteRecordFile returns the frames it stored, so a read is checked by comparing bytes with the
 * frame at the expected index. The reader keeps state between calls: reads are refused until an
 * Open succeeds, and the key-frame calls move on from where the previous one stopped. The last two
 * tests cut a file short and show that Open then depends on the calling thread and on the file's
 * lock.
 */
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_recovery.h"
#include "record_test_files.h"
#include "recfile/analyser/scrutel.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

class QorFileReaderTest : public ::testing::Test {
protected:
    QorFileReaderTest() : m_reader(QorFileAnalyse_create(0)) {}
    ~QorFileReaderTest() override { m_reader.Release(); }

    QString File(const char* name) const { return m_dir.path() + "/" + name; }

    QTemporaryDir m_dir;
    QorFileReader m_reader;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(1 << 20);
    int Cap() const { return static_cast<int>(m_buffer.size()); }
};

// A failed Open must leave the reader not started, whether the file is missing or of the wrong
// kind; the last read confirms it.
TEST_F(QorFileReaderTest, EveryCallBeforeOpenAnswersNotStarted) {
    QorFileInfo info;
    StreamInfo video;
    EXPECT_EQ(m_reader.GetInfo(&info), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(m_reader.GetVideoInfo(&video), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(m_reader.ReadFirstIFrame(m_buffer.data(), Cap()), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(m_reader.ReadNextFrame(m_buffer.data(), Cap()), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(m_reader.ReadIFrameAtTime(COleDateTime::GetCurrentTime(), m_buffer.data(), Cap()),
              SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(m_reader.Open(File("missing.rcd")), SCRUTEL_ERR_OPEN);
    WriteFileBytes(File("notes.txt"), std::vector<uint8_t>(300, 'n'));
    EXPECT_EQ(m_reader.Open(File("notes.txt")), SCRUTEL_ERR_NOT_RECORD_FILE);
    EXPECT_EQ(m_reader.ReadFirstIFrame(m_buffer.data(), Cap()), SCRUTEL_ERR_NOT_STARTED);
}

TEST_F(QorFileReaderTest, InfoAndTimesOfBothVersions) {
    // Both versions go through one reader without a Release between them, so the second pass also
    // shows that Open replaces a file already open.
    for (uint32_t version : {16u, 32u}) {
        const QString path = File(version == 16 ? "v16.rcd" : "v32.rcd");
        // 2 January, stored as month 0; key frames every second.
        auto sent = WriteRecordFile(path, version, FrameRun(100, 5000, 40, 25, 800, 60),
                                    {2024, 1, 2, 10, 20, 30, 250});
        ASSERT_EQ(m_reader.Open(path), 0);
        QorFileInfo info;
        ASSERT_EQ(m_reader.GetInfo(&info), 0);
        EXPECT_EQ(info.createTime.wYear, 2024);
        EXPECT_EQ(info.createTime.wMonth, 1);
        EXPECT_EQ(info.createTime.wDay, 2);
        EXPECT_EQ(info.createTime.wMilliseconds, 250);
        // The duration runs from the first timestamp to the last, 99 steps of 40 ms = 3960 ms,
        // without the last frame's own 40 ms. In whole seconds that is cut to 3, not rounded to 4.
        EXPECT_EQ(info.durationMs, 99u * 40);
        EXPECT_EQ(info.durationSeconds, 3u);
        EXPECT_EQ(info.seekable, 1);
        EXPECT_EQ(info.version, version);
        EXPECT_EQ(info.frameFormat, version == 32 ? 2 : 1);
        EXPECT_EQ(info.firstTimestamp, 5000u);
        EXPECT_EQ(info.lastTimestamp, 5000u + 99 * 40);
        EXPECT_EQ(m_reader.GetCreateTime().Format("%Y-%m-%d %H:%M:%S").toStdString(), "2024-01-02 10:20:30");

        StreamInfo video;
        ASSERT_EQ(m_reader.GetVideoInfo(&video), 0);
        EXPECT_EQ(video.resolution, 8) << "1280 x 720";
        EXPECT_EQ(video.videoCodec, 2) << "H.264";
        EXPECT_EQ(video.hasAudio, 1);

        // Whole seconds from the file start, rounded: 0 and 0.4 s ask for 0, 1.6 s for 2 s.
        const COleDateTime start = m_reader.GetCreateTime();
        const COleDateTimeSpan ms(1.0 / 86400000.0);
        struct Case {
            double offsetMs;
            int expected; // index of the frame, or an error
        } cases[] = {{0, 0}, {400, 0}, {1600, 50}, {2499, 50}, {-1000, SCRUTEL_ERR_NO_SUCH_TIME}};
        // Frames are 40 ms apart with a key frame every 25, so second 2 is frame 50: 1600 ms
        // rounds up to it and 2499 ms down to it. A time before the start is refused, not moved to
        // frame 0.
        for (const Case& c : cases) {
            const int n = m_reader.ReadIFrameAtTime(start + COleDateTimeSpan(c.offsetMs * ms.m_span),
                                                    m_buffer.data(), Cap());
            if (c.expected < 0) {
                EXPECT_EQ(n, c.expected) << c.offsetMs;
            } else {
                ASSERT_GT(n, 0) << c.offsetMs;
                EXPECT_EQ(std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + n), sent[c.expected])
                    << c.offsetMs;
            }
        }
        // The key frames are 0, 25, 50 and 75. The three calls share one position: the final is
        // 75, the previous from there 50, the next from there 75 again.
        int n = m_reader.ReadFinalIFrame(m_buffer.data(), Cap());
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + n), sent[75]);
        n = m_reader.ReadPrevIFrame(m_buffer.data(), Cap());
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + n), sent[50]);
        n = m_reader.ReadNextIFrame(m_buffer.data(), Cap());
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::vector<uint8_t>(m_buffer.begin(), m_buffer.begin() + n), sent[75]);
    }
}

// A cut file opened off the UI thread is repaired first, unless its writer still holds it.
TEST_F(QorFileReaderTest, CutFileOpensRepairedOffTheUiThread) {
    const QString path = File("cut.rcd");
    auto sent = WriteRecordFile(path, 32, FrameRun(60, 0, 40, 25, 500, 0), {2024, 3, 4, 5, 6, 7, 0});
    // The cut falls 20 bytes into frame 41, so frames 0 to 40 are whole and the index is gone.
    // Repaired, the file lasts 40 steps of 40 ms = 1600 ms.
    CutRecordFile(path, FrameOffset(sent, 41) + 20);

    // flock belongs to the open file description, so this descriptor conflicts with any other one
    // even inside one process. It plays the recorder still writing.
    const int held = open(path.toUtf8().constData(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    int result = 1;
    QorFileInfo info;
    std::thread([&] { result = m_reader.Open(path); }).join();
    ASSERT_EQ(result, 0);
    ASSERT_EQ(m_reader.GetInfo(&info), 0);
    EXPECT_EQ(info.seekable, 0) << "a file its writer holds is read as it stands";
    close(held);

    std::thread([&] { result = m_reader.Open(path); }).join();
    ASSERT_EQ(result, 0);
    ASSERT_EQ(m_reader.GetInfo(&info), 0);
    EXPECT_EQ(info.seekable, 1);
    EXPECT_EQ(info.durationMs, 40u * 40);
    EXPECT_GT(m_reader.ReadFinalIFrame(m_buffer.data(), Cap()), 0);
}

// The QCoreApplication makes this thread the UI thread. Open then does not repair in place: it
// answers kBeingRepaired, leaves the work to the running CRecordRecovery, and the caller opens
// again later.
TEST_F(QorFileReaderTest, CutFileOnTheUiThreadGoesToTheRecoveryWorker) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    const QString path = File("cut.rcd");
    auto sent = WriteRecordFile(path, 16, FrameRun(60, 0, 40, 25, 500, 0), {2024, 3, 4, 5, 6, 7, 0});
    // Frames 0 to 29 survive the cut, which gives 29 steps of 40 ms = 1160 ms after the repair.
    CutRecordFile(path, FrameOffset(sent, 30) + 100);

    CRecordRecovery recovery(m_dir.path());
    ASSERT_TRUE(recovery.Start());
    ASSERT_TRUE(WaitUntil([&] { return recovery.IsIdle(); }));
    EXPECT_EQ(m_reader.Open(path), QorFileReader::kBeingRepaired);
    ASSERT_TRUE(WaitUntil([&] { return recovery.IsIdle(); }));
    recovery.Stop();
    ASSERT_EQ(m_reader.Open(path), 0);
    QorFileInfo info;
    ASSERT_EQ(m_reader.GetInfo(&info), 0);
    EXPECT_EQ(info.seekable, 1);
    EXPECT_EQ(info.durationMs, 29u * 40);
}

} // namespace
