// Clips cut from local recordings by the record cutter inside a real record transfer: own record
// files read back through Scrutel, AVI and ASF clips through libavformat and libavcodec.
#include "media/playback/local_record_file_device.h"
#include "media/playback/record_sequence_files.h"
#include "media/playback/record_transfer.h"
#include "media/recording/record_cutter.h"
#include "recfile/clip_reader.h"
#include "recfile/writer/tapelo.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"
#include "tools/devsim/sim_media.h"
#include "transfer_window.h"
#include "ui/appearance_manager.h"

#include <QFile>

#include <algorithm>

namespace {

// The frames a clip must hold: from the frame at time `from` (a key frame) to the last one not after
// `to`, each later file from its first key frame on.
std::vector<Bytes> ClipFrames(const std::vector<SegmentFile>& files, uint64_t from, uint64_t to) {
    std::vector<Bytes> frames;
    bool started = false;
    for (const SegmentFile& file : files) {
        bool keySeen = false;
        for (size_t k = 0; k < file.frames.size(); ++k) {
            if (!started && file.times[k] != from)
                continue;
            started = true;
            keySeen = keySeen || file.keys[k];
            if (!keySeen)
                continue;
            if (file.times[k] > to)
                return frames;
            frames.push_back(file.frames[k]);
        }
    }
    return frames;
}

// A version-32 record file of the simulator's H.264 pictures, 40 ms apart, a key frame every 25.
SegmentFile WriteSimulatorFile(const QString& path, uint64_t start, size_t count) {
    SegmentFile file;
    file.path = path;
    file.start = start;
    const auto loop = devsim::CSimMedia::Video(320, 240, 25, 0);
    if (!loop)
        return file;
    SYSTEMTIME t;
    MicrosecondsToSystemTime(start, &t);
    Tapelo_init();
    void* r = Tapelo_create("qor2");
    Tapelo_setRecordFileName(r, path.toUtf8().constData());
    Tapelo_setRecordDateTime(r, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    Tapelo_setVideoFormat(r, TAPELO_VIDEO_H264, 320, 240, 25);
    Tapelo_setAudioFormat(r, TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 64000);
    Tapelo_start(r, 3);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i % loop->frames.size();
        const uint64_t time = start + i * 40000;
        const auto& audio = devsim::CSimMedia::Audio()[i % devsim::CSimMedia::Audio().size()];
        file.frames.push_back(
            devsim::CSimMedia::BuildFrame(16, time / 1000, loop->key[at], 8, &loop->frames[at], &audio));
        file.times.push_back(time);
        file.keys.push_back(loop->key[at]);
        Tapelo_sendOneFrame(r, file.frames.back().data(), int(file.frames.back().size()));
    }
    Tapelo_stop(r);
    Tapelo_SetMd5toHead(r);
    Tapelo_destroy(r);
    return file;
}

class RecordCutterTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Tapelo_init();
        m_window.AttachHandle();
    }
    void TearDown() override {
        m_cutter.SetSource(nullptr);
        CLocalRecordFileDevice::DestroyInstance();
        m_window.DetachHandle();
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // A local-record source over the files, as a local record search gives one, set on the cutter.
    void CutFrom(const std::vector<SegmentFile>& files, int frameFormat = kFrameFormatDevice) {
        ChannelInfoRecord record;
        record.name = QStringLiteral("search");
        CChannel* channel = nullptr;
        CLocalRecordFileDevice& device = CLocalRecordFileDevice::GetInstance();
        CMediaStreamSource* source = CreateLocalRecordSource(&channel, &device, record, frameFormat);
        source->SetChannelAndDevice(channel, &device);
        for (const SegmentFile& file : files)
            InsertFile(*source->GetSequence(), file);
        m_cutter.SetSource(source);
    }

    // Cuts the range into the file and waits for the transfer's end; the codes it posted, progress
    // left out.
    std::vector<int> Cut(const QString& name, const COleDateTime& start, const COleDateTime& end) {
        m_window.notes.clear();
        EXPECT_TRUE(m_cutter.SetRangeStart(start));
        EXPECT_TRUE(m_cutter.SetRangeEnd(end));
        if (!m_transfer.Start(Path(name), &m_cutter, m_window.GetSafeHwnd(), CNotifyWindow::kMessage, 0)) {
            ADD_FAILURE() << "the transfer did not start";
            return {};
        }
        EXPECT_TRUE(WaitUntil([&] { return m_window.Ended() && !m_transfer.IsRunning(); }, 30000));
        QCoreApplication::processEvents();
        return m_window.Codes(CRecordTransfer::kNotifyProgress);
    }

    QTemporaryDir m_dir;
    CNotifyWindow m_window;
    CRecordCutter m_cutter;
    CRecordTransfer m_transfer;
};

const std::vector<int> kCompleted{CRecordTransfer::kNotifyCompleted};
const std::vector<int> kFailed{CRecordTransfer::kNotifyFailed};

class RecordCutterVersionTest : public RecordCutterTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RecordCutterVersionTest, ClipRunsFromTheKeyFrameAtOrBeforeTheStartAcrossFiles) {
    const uint32_t version = GetParam();
    // Three seconds each at ten frames a second: a with key frames at 0 and 2 s, then b four seconds
    // later and c a minute later with a key frame every second.
    const std::vector<SegmentFile> files = {
        WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 30, 100, 20, version),
        WriteSegmentFile(Path("b.rcd"), At(10, 0, 4), 30, 100, 10, version),
        WriteSegmentFile(Path("c.rcd"), At(10, 1, 0), 30, 100, 10, version),
    };
    CutFrom(files, version == 32 ? kFrameFormatDevice : kFrameFormatRecord);
    const struct {
        const char* name;
        COleDateTime start, end;
        uint64_t firstFrame;
        int lastPercent; // of the last frame's time in the range
    } cases[] = {
        {"between key frames", DateAt(10, 0, 1), DateAt(10, 0, 2), At(10, 0, 0), 100},
        {"on a key frame", DateAt(10, 0, 2), DateAt(10, 0, 2), At(10, 0, 2), 0},
        {"into the next file", DateAt(10, 0, 1), DateAt(10, 0, 5), At(10, 0, 0), 100},
        {"across three files", DateAt(10, 0, 0), DateAt(10, 2, 0), At(10, 0, 0), 63 * 100 / 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString clip = QString::fromLatin1(c.name).replace(' ', '_') + ".rcd";
        EXPECT_EQ(Cut(clip, c.start, c.end), kCompleted) << m_transfer.GetErrorText().toStdString();
        const std::vector<Bytes> expected = ClipFrames(files, c.firstFrame, OleDateTimeToMicroseconds(c.end));
        ASSERT_FALSE(expected.empty());
        const std::vector<Bytes> got = ReadRecordFrames(Path(clip));
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(ReadHeader(Path(clip)).version, version);
        EXPECT_TRUE(DigestVerifies(Path(clip)));
        // The progress read by the transfer belongs to this run.
        EXPECT_EQ(m_cutter.m_progress.rangeStart, c.start);
        EXPECT_EQ(m_cutter.m_progress.rangeEnd, c.end);
        const std::vector<int> percent = m_window.Percentages();
        ASSERT_FALSE(percent.empty());
        EXPECT_TRUE(std::is_sorted(percent.begin(), percent.end()));
        EXPECT_EQ(percent.front(), 0);
        EXPECT_EQ(percent.back(), c.lastPercent);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RecordCutterVersionTest, ::testing::Values(16u, 32u));

TEST_F(RecordCutterTest, FailuresLeaveNoFileAndSayWhy) {
    // a begins half a second into its first second, with a key frame every second from there; the
    // seek counts whole seconds from a file's first frame, so a range of 10:00:00 alone meets the
    // key frame of 10:00:00.5 first.
    const std::vector<SegmentFile> files = {
        WriteSegmentFile(Path("a.rcd"), At(10, 0, 0, 500), 25, 100, 10),
        WriteSegmentFile(Path("b.rcd"), At(10, 0, 4), 30, 100, 10),
    };
    const struct {
        const char* name;
        COleDateTime start, end;
        QString error;
    } cases[] = {
        {"ends before the key frame", DateAt(10, 0, 0), DateAt(10, 0, 0), AppText("ID_String_no_IFRAME")},
        {"starts in a gap", DateAt(10, 0, 3), DateAt(10, 0, 5),
         QStringLiteral("Read source file data failed!")},
    };
    CutFrom(files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cut("clip.rcd", c.start, c.end), kFailed);
        EXPECT_EQ(m_transfer.GetErrorText(), c.error);
        EXPECT_FALSE(QFile::exists(Path("clip.rcd")));
    }

    // The first file of the sequence is gone.
    QFile::remove(files[0].path);
    EXPECT_EQ(Cut("clip.rcd", DateAt(10, 0, 4), DateAt(10, 0, 5)), kFailed);
    EXPECT_EQ(m_transfer.GetErrorText(), QStringLiteral("open source file failed!"));
    EXPECT_FALSE(QFile::exists(Path("clip.rcd")));
}

TEST_F(RecordCutterTest, StartsOnlyWithALocalRecordSourceAndBothEnds) {
    const COleDateTime start = DateAt(10, 0, 0), end = DateAt(10, 0, 1);
    // No source: no range either.
    EXPECT_FALSE(m_cutter.SetRangeStart(start));
    EXPECT_FALSE(m_cutter.CanStart());

    CMediaStreamSource* device =
        new CMediaStreamSource(kStreamDevicePlayback, kFrameFormatDevice, nullptr, nullptr);
    m_cutter.SetSource(device);
    EXPECT_FALSE(m_cutter.SetRangeStart(start));
    EXPECT_FALSE(m_cutter.SetRangeEnd(end));
    EXPECT_FALSE(m_cutter.CanStart());

    CutFrom({WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 30, 100, 10)});
    EXPECT_FALSE(m_cutter.CanStart());
    EXPECT_TRUE(m_cutter.SetRangeStart(start));
    EXPECT_FALSE(m_cutter.CanStart());
    EXPECT_TRUE(m_cutter.SetRangeEnd(end));
    EXPECT_TRUE(m_cutter.CanStart());
    // A new source comes without a range.
    CutFrom({WriteSegmentFile(Path("b.rcd"), At(10, 0, 0), 30, 100, 10)});
    EXPECT_FALSE(m_cutter.CanStart());
    EXPECT_FALSE(
        m_transfer.Start(Path("clip.rcd"), &m_cutter, m_window.GetSafeHwnd(), CNotifyWindow::kMessage, 0));
}

TEST_F(RecordCutterTest, AviAndAsfClipsHoldTheRangesPictures) {
    // Four seconds of pictures, key frames at 0, 1, 2 and 3 s.
    const SegmentFile file = WriteSimulatorFile(Path("sim.rcd"), At(10, 0, 0), 100);
    ASSERT_FALSE(file.frames.empty()) << "no H.264 encoder";
    CutFrom({file});
    // From the key frame at 1 s to the picture at 2 s.
    const std::vector<Bytes> expected = ClipFrames({file}, At(10, 0, 1), At(10, 0, 2));
    ASSERT_EQ(expected.size(), 26u);
    Bytes video;
    for (const Bytes& frame : expected)
        video.insert(video.end(), frame.begin() + 16, frame.end() - 320);
    for (const char* name : {"clip.avi", "clip.asf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Cut(name, DateAt(10, 0, 1), DateAt(10, 0, 2)), kCompleted)
            << m_transfer.GetErrorText().toStdString();
        const ClipInfo clip = ReadClip(Path(name).toStdString());
        ASSERT_TRUE(clip.opened);
        EXPECT_EQ(clip.video.codec, AV_CODEC_ID_H264);
        EXPECT_EQ(clip.video.packets, 26);
        EXPECT_TRUE(clip.video.bytes == video);
        EXPECT_GT(clip.decodedPictures, 20);
        EXPECT_GT(clip.audio.packets, 0);
    }
}

} // namespace
