// The record transfer with a small source that feeds device frames to it, against a real recorder
// and posted messages.
#include "media/playback/record_transfer.h"
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_cutter.h"
#include "recfile/analyser/scrutel.h"
#include "recorded_files.h"
#include "search_listener.h"
#include "transfer_window.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A transfer source that feeds frames it makes, one every 40 ms of stream time.
class CFrameSource : public IFlumenSource {
public:
    // The source may be asked before a transfer is attached, hence the null test; afterwards it
    // refuses as long as that transfer runs.
    bool CanStart() override { return !m_transfer || !m_transfer->IsRunning(); }
    // Opens the transfer's recorder, feeds the frames and returns. False together with m_errorText
    // reports a failure. A stop request only ends the loop and still returns true, so telling a
    // cancelled copy from a complete one is left to the transfer.
    bool Run() override {
        m_transfer->GetRecorder().SetVideoFormat(StreamInfo{0, 8, 0, 0, 2, 0});
        if (!m_transfer->GetRecorder().Open(m_transfer->GetPathProvider(), m_transfer, FALSE)) {
            m_errorText = QStringLiteral("open failed");
            return false;
        }
        for (int i = 0; i < frames && !m_transfer->ShouldStop(); ++i) {
            // Times are in microseconds, so frame 50 lies 2 s after firstTime. The cast comes
            // first so that the product is computed in 64 bits.
            const uint64_t time = firstTime + uint64_t(i) * 40000;
            // Every 25th frame is a key frame, one per second of stream time. Frame 0 is one too,
            // which lets ReadFrames start with the very first frame.
            const std::vector<uint8_t> frame = TestDeviceFrame(time, i % 25 == 0, frameBytes);
            CRawFrameParser parser(kFrameFormatDevice, int(frame.size()), frame.data(), kStreamLocalRecord);
            m_transfer->FeedFrame(parser, time);
            ++fed;
            // Keeps the copy running at a known frame; -1 turns this off. The wait also watches
            // ShouldStop, since otherwise a cancel could not get the worker out of it.
            if (holdAfter >= 0 && i == holdAfter) {
                held = true;
                while (!release && !m_transfer->ShouldStop())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // The failure comes after the frames have been fed, so it ends a copy that had already
        // begun.
        if (failRun) {
            m_errorText = QStringLiteral("Read source file data failed!");
            return false;
        }
        return true;
    }

    uint64_t firstTime = 0;
    int frames = 0;
    size_t frameBytes = 200;
    int holdAfter = -1;
    bool failRun = false;
    // These are atomic because the worker and the test thread share them during the run. The plain
    // fields above must be set before the transfer starts.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<int> fed{0};
};

class RecordTransferTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Tapelo_init();
        // The window needs its handle before StartTransfer passes it on as the target of the
        // notifications.
        m_window.AttachHandle();
    }
    void TearDown() override { m_window.DetachHandle(); }

    bool StartTransfer(CRecordTransfer& transfer, CFrameSource& source, const QString& name) {
        return transfer.Start(m_dir.path() + "/" + name, &source, m_window.GetSafeHwnd(),
                              CNotifyWindow::kMessage, 0);
    }
    // Reads a finished file back from its first key frame to its end. A file that cannot be opened
    // gives an empty list, so the size checks of the callers fail. The reader is released on both
    // paths.
    std::vector<std::vector<uint8_t>> ReadFrames(const QString& path) {
        std::vector<std::vector<uint8_t>> frames;
        QorFileReader reader(QorFileAnalyse_create(0));
        if (reader.Open(path) != 0) {
            reader.Release();
            return frames;
        }
        std::vector<uint8_t> buffer(1 << 20);
        for (int n = reader.ReadFirstIFrame(buffer.data(), int(buffer.size())); n > 0;
             n = reader.ReadNextFrame(buffer.data(), int(buffer.size())))
            frames.emplace_back(buffer.begin(), buffer.begin() + n);
        reader.Release();
        return frames;
    }

    QTemporaryDir m_dir;
    CNotifyWindow m_window;
};

TEST_F(RecordTransferTest, CopyPostsClampedPercentagesOnChangeThenCompletes) {
    CFrameSource source;
    // 200 seconds of frames starting 2 s before the range, which lasts 100 s.
    source.firstTime = StreamTime(2013, 5, 1, 10, 0, 0);
    source.frames = 5000;
    // The range only scales the progress. Frames 0 to 49 lie before it and count as 0 percent;
    // each further second, or 25 frames, adds one percent, and frames after 10:01:42 stay at 100.
    source.m_progress.rangeStart = At(2013, 5, 1, 10, 0, 2);
    source.m_progress.rangeEnd = At(2013, 5, 1, 10, 1, 42);
    CRecordTransfer transfer;
    ASSERT_TRUE(StartTransfer(transfer, source, "clip.rcd"));
    ASSERT_TRUE(WaitUntil([&] { return m_window.Ended(); }, 30000));
    EXPECT_EQ(m_window.Codes(CRecordTransfer::kNotifyProgress),
              std::vector<int>{CRecordTransfer::kNotifyCompleted});
    const std::vector<int> percent = m_window.Percentages();
    ASSERT_FALSE(percent.empty());
    EXPECT_EQ(percent.front(), 0);
    EXPECT_EQ(percent.back(), 100);
    // There are 101 whole percentages from 0 to 100. With the strict rise checked next, each was
    // posted exactly once.
    EXPECT_EQ(percent.size(), 101u);
    for (size_t i = 1; i < percent.size(); ++i)
        EXPECT_GT(percent[i], percent[i - 1]);
    // Frames outside the range are written as well.
    EXPECT_EQ(ReadFrames(m_dir.path() + "/clip.rcd").size(), 5000u);

    // Cancelling a finished transfer posts nothing.
    const size_t notes = m_window.notes.size();
    EXPECT_TRUE(transfer.Cancel());
    // Delivers anything still queued; without it the unchanged count would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window.notes.size(), notes);
}

TEST_F(RecordTransferTest, RangeUnderASecondCountsAsOne) {
    CFrameSource source;
    source.firstTime = StreamTime(2013, 5, 1, 10, 0, 0);
    source.frames = 30;
    source.m_progress.rangeStart = At(2013, 5, 1, 10, 0, 0);
    // Start and end are equal, so the length would be zero as a divisor. Counted as one second,
    // frame 25 at 1000 ms reaches 100. The expected list has no 4 for the frame at 40 ms, so
    // elapsed time counts in whole seconds.
    source.m_progress.rangeEnd = At(2013, 5, 1, 10, 0, 0);
    CRecordTransfer transfer;
    ASSERT_TRUE(StartTransfer(transfer, source, "short.rcd"));
    ASSERT_TRUE(WaitUntil([&] { return m_window.Ended(); }));
    EXPECT_EQ(m_window.Percentages(), (std::vector<int>{0, 100}));
    EXPECT_EQ(m_window.Codes(CRecordTransfer::kNotifyProgress),
              std::vector<int>{CRecordTransfer::kNotifyCompleted});
}

TEST_F(RecordTransferTest, CancelPostsCancelledOnlyAndRefusesNothingElse) {
    CFrameSource source;
    source.firstTime = StreamTime(2013, 5, 1, 10, 0, 0);
    source.frames = 1000;
    // The worker stops after frame 100, 4 s into a range of 40 s, so the copy is surely unfinished
    // when it is cancelled.
    source.holdAfter = 100;
    source.m_progress.rangeStart = At(2013, 5, 1, 10, 0, 0);
    source.m_progress.rangeEnd = At(2013, 5, 1, 10, 0, 40);
    CRecordTransfer transfer;
    ASSERT_TRUE(StartTransfer(transfer, source, "cancelled.rcd"));
    ASSERT_TRUE(WaitUntil([&] { return source.held.load(); }));
    // A second start while the copy runs is refused.
    EXPECT_FALSE(StartTransfer(transfer, source, "other.rcd"));
    EXPECT_TRUE(transfer.Cancel());
    // Checked without waiting: the run must be over by the time Cancel returns.
    EXPECT_FALSE(transfer.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return m_window.Ended(); }));
    // Lets a wrongly posted second code arrive before the codes are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window.Codes(CRecordTransfer::kNotifyProgress),
              std::vector<int>{CRecordTransfer::kNotifyCancelled});
}

TEST_F(RecordTransferTest, FailedSourceReportsItsText) {
    CFrameSource source;
    source.firstTime = StreamTime(2013, 5, 1, 10, 0, 0);
    source.frames = 10;
    source.failRun = true;
    source.m_progress.rangeStart = At(2013, 5, 1, 10, 0, 0);
    source.m_progress.rangeEnd = At(2013, 5, 1, 10, 0, 10);
    CRecordTransfer transfer;
    ASSERT_TRUE(StartTransfer(transfer, source, "failed.rcd"));
    ASSERT_TRUE(WaitUntil([&] { return m_window.Ended(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window.Codes(CRecordTransfer::kNotifyProgress),
              std::vector<int>{CRecordTransfer::kNotifyFailed});
    // The text set by the source must be readable from the transfer.
    EXPECT_EQ(transfer.GetErrorText(), QStringLiteral("Read source file data failed!"));
}

TEST_F(RecordTransferTest, RecorderErrorPostsFailedOnlyAndNeverCancelled) {
    CFrameSource source;
    source.firstTime = StreamTime(2013, 5, 1, 10, 0, 0);
    source.frames = 200;
    source.m_progress.rangeStart = At(2013, 5, 1, 10, 0, 0);
    source.m_progress.rangeEnd = At(2013, 5, 1, 10, 0, 8);
    CRecordTransfer transfer;
    // The target's folder is a file: the recorder cannot create the clip.
    QFile blocker(m_dir.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The start itself succeeds; the error appears only once the recorder tries to create the
    // file.
    ASSERT_TRUE(StartTransfer(transfer, source, "blocked/clip.rcd"));
    // Waits for the worker as well as the message, so that a code posted at the end of the run
    // would also be seen.
    ASSERT_TRUE(WaitUntil([&] { return m_window.Ended() && !transfer.IsRunning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window.Codes(CRecordTransfer::kNotifyProgress),
              std::vector<int>{CRecordTransfer::kNotifyFailed});
    // The wording comes from the recorder, so only its presence is checked.
    EXPECT_FALSE(transfer.GetErrorText().isEmpty());
}

TEST_F(RecordTransferTest, ShortCopiesWhileTheUiThreadIsBusyKeepEveryFrame) {
    // One transfer exports twice, as a player's clip saving does.
    CFrameSource sources[2];
    CRecordTransfer transfer;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The completion of the first round would otherwise satisfy Ended at once in the second.
        m_window.notes.clear();
        CFrameSource& source = sources[round];
        source.firstTime = StreamTime(2013, 5, 1, 10, 0, 0);
        // Three frames span only 80 ms of stream time, so the worker can finish feeding before
        // this thread handles any event.
        source.frames = 3;
        source.m_progress.rangeStart = At(2013, 5, 1, 10, 0, 0);
        source.m_progress.rangeEnd = At(2013, 5, 1, 10, 0, 1);
        const QString name = QStringLiteral("short%1.rcd").arg(round);
        ASSERT_TRUE(StartTransfer(transfer, source, name));
        // The UI thread handles no event until the worker has ended.
        while (transfer.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(WaitUntil([&] { return m_window.Ended(); }));
        EXPECT_EQ(m_window.Codes(CRecordTransfer::kNotifyProgress),
                  std::vector<int>{CRecordTransfer::kNotifyCompleted});
        // Frames that were still waiting when the worker ended must have reached the file.
        EXPECT_EQ(ReadFrames(m_dir.path() + "/" + name).size(), 3u);
    }
}

} // namespace
