// Downloads of a simulated device's recordings into local record files, read back through the
// program's reader, under a zone east of UTC.
#include "app/last_error.h"
#include "media/corvia_device_fixture.h"
#include "media/devices/channel.h"
#include "media/playback/record_searcher.h"
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_file_path.h"
#include "media/streams/device_frame_header.h"
#include "media/streams/stream_source.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/writer/tapelo.h"
#include "search_listener.h"
#include "tools/devsim/sim_media.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// What the download reports, from whichever thread it comes.
class CProgressLog {
public:
    static void Callback(int code, int value, void* user) {
        auto* log = static_cast<CProgressLog*>(user);
        {
            // The lock ends before the sleep below, so a test thread that polls the log is not
            // held up by the delay.
            std::lock_guard lock(log->m_mutex);
            log->m_events.emplace_back(code, value);
        }
        // Sleeping inside the callback holds up the thread that reports the bytes, which stretches
        // a download long enough to act while it runs.
        if (code == kDownloadBytes && log->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(log->delayMs));
    }
    // Returns a copy made under the lock. The methods below loop over such a snapshot without
    // holding the mutex, so the callback can go on adding events meanwhile.
    std::vector<std::pair<int, int>> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Codes other than progress and bytes, in order.
    std::vector<int> Ends() {
        std::vector<int> codes;
        for (const auto& [code, value] : Events())
            if (code != kDownloadPercent && code != kDownloadBytes)
                codes.push_back(code);
        return codes;
    }
    std::vector<int> Percentages() {
        std::vector<int> values;
        for (const auto& [code, value] : Events())
            if (code == kDownloadPercent)
                values.push_back(value);
        return values;
    }
    int Count(int wanted) {
        int n = 0;
        for (const auto& [code, value] : Events())
            n += code == wanted;
        return n;
    }
    // Adds up in 64 bits because the single values are ints and their sum is compared with a file
    // size.
    int64_t Sum(int wanted) {
        int64_t sum = 0;
        for (const auto& [code, value] : Events())
            sum += code == wanted ? value : 0;
        return sum;
    }
    // Atomic because the test sets it while the callback may read it on another thread, outside
    // the mutex.
    std::atomic<int> delayMs{0};

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_events;
};

struct ReadBack {
    std::vector<Bytes> frames;
    COleDateTime created;
};

// Reads from the first key frame to the first result that is zero or negative, so the end of the
// file and a read error look the same here. A file that does not open gives an empty result
// without a test failure of its own; callers notice it by the frame count or the creation time.
ReadBack ReadRecordFile(const QString& path) {
    ReadBack back;
    QorFileReader reader(QorFileAnalyse_create(0));
    if (reader.Open(path) != 0) {
        reader.Release();
        return back;
    }
    back.created = reader.GetCreateTime();
    Bytes buffer(1 << 20);
    for (int n = reader.ReadFirstIFrame(buffer.data(), int(buffer.size())); n > 0;
         n = reader.ReadNextFrame(buffer.data(), int(buffer.size())))
        back.frames.emplace_back(buffer.begin(), buffer.begin() + n);
    reader.Release();
    return back;
}

// A test calls Prepare first, then Start, then WaitForEnd, and only then compares the log and the
// file. The download gets plain pointers to the target and the log; both are members, so they
// still exist while TearDown runs.
class RecordDownloadTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        Tapelo_init();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override {
        // Still null when Prepare stopped before the search. Otherwise it is released ahead of the
        // base fixture's teardown.
        if (m_source)
            m_source->Release();
        CorviaDeviceFixture::TearDown();
    }

    // A simulated device with one recording from 10:00:00 of the given seconds, the program's device
    // online, and the playback source a device search made of it.
    CCorvia20Device* Prepare(devsim::DevSimDeviceConfig config, uint32_t seconds) {
        devsim::DevSimRecording recording = SimRecording(seconds);
        // Read here once, so a test that wants a silent recording must clear m_recordingAudio
        // before it calls Prepare.
        recording.audio = m_recordingAudio;
        // Replaces whatever recordings the caller had put into the config; the search below relies
        // on finding exactly one.
        config.recordings = {recording};
        // Kept for SimFrames, which needs the same picture size, rate and key interval to rebuild
        // what the device sends.
        m_config = config;
        CCorvia20Device* device = OnlineDevice(StartSimDevice(config));
        if (!device)
            return nullptr;
        CSearchLog log;
        CRecordSearcher* searcher = device->GetChannel(0)->GetRemoteRecordSearcher();
        searcher->Search(&log, -1, 0, At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 11, 0, 0));
        EXPECT_EQ(log.hits.size(), 1u);
        // The fixture keeps this pointer and gives it back with Release in TearDown.
        m_source = searcher->GetResultSequence();
        EXPECT_NE(m_source, nullptr);
        return m_source ? device : nullptr;
    }

    bool Start(const COleDateTime& from, const COleDateTime& to, bool audioOnly = false) {
        // Destroys the target of an earlier Start, so that download must have ended by now. The
        // path is the same each time, so a test reads the file back before it starts another
        // download.
        m_target = std::make_unique<CRecordFilePath>(Path());
        return m_device->StartRecordDownload(m_source, from, to, m_target.get(), audioOnly,
                                             &CProgressLog::Callback, &m_log);
    }
    // Returns on the first end code of whatever kind, so the tests compare Ends() afterwards. The
    // log is not cleared between downloads: once one has ended this returns at once, and a second
    // download has to be awaited by the number of ends.
    bool WaitForEnd() {
        return WaitUntil([&] { return !m_log.Ends().empty(); }, 30000);
    }
    QString Path() const { return m_dir.path() + "/download.rcd"; }

    // The frames the simulator sends for the recording between two device times (ms), as it builds them.
    std::vector<Bytes> SimFrames(int64_t fromMs, int64_t toMs) {
        auto loop = devsim::CSimMedia::Video(m_config.width, m_config.height, m_config.fps,
                                             m_config.bitrateKbps, m_config.keyInterval);
        const auto& audio = devsim::CSimMedia::Audio();
        const int64_t recordStart = int64_t(SimRecording(0).start) * 1000;
        const int res = devsim::CSimMedia::ResolutionCode(m_config.width, m_config.height);
        std::vector<Bytes> frames;
        // Both ends are included: at 25 frames a second the step is 40 ms, and four seconds give
        // 4000 / 40 + 1 = 101 frames.
        for (int64_t t = fromMs; t <= toMs; t += 1000 / m_config.fps) {
            // Counted from the start of the recording, not from fromMs, so a range from the middle
            // gets the pictures the device has there. At 25 frames a second a range from 2 s
            // begins with picture 50, wrapped to the loop's length.
            const size_t index = size_t((t - recordStart) / (1000 / m_config.fps)) % loop->frames.size();
            // Built with the 16-byte header whatever header the device uses, since that is the
            // form expected in the file.
            frames.push_back(devsim::CSimMedia::BuildFrame(
                16, uint64_t(t), loop->key[index], res, &loop->frames[index], &audio[index % audio.size()]));
        }
        return frames;
    }

    // Audio-only: every written frame is a 16-byte key frame without video holding the audio bytes.
    void CheckAudioOnly(int header) {
        // The header size applies to the simulated device only; the frames checked below must have
        // 16 bytes of header in both cases.
        ASSERT_NE(Prepare(SimConfig(kDeviceIPCamera, 1, header), 10), nullptr);
        ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 2), true));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFinished});
        const ReadBack back = ReadRecordFile(Path());
        // A loose lower bound: two seconds at 25 frames a second make 51 frames with both ends
        // included. It also keeps the loop below from passing on an empty file.
        ASSERT_GT(back.frames.size(), 40u);
        EXPECT_EQ(back.created, At(2013, 5, 1, 10, 0, 0));
        const auto& audio = devsim::CSimMedia::Audio();
        for (const Bytes& frame : back.frames) {
            // Takes the first audio block's size as the size of them all.
            ASSERT_EQ(frame.size(), 16 + audio[0].size());
            DeviceFrameHeader::Lengths lengths{};
            ASSERT_EQ(DeviceFrameHeader::HeaderSize(frame.data(), frame.size()), 16);
            ASSERT_TRUE(DeviceFrameHeader::ReadLengths(frame.data(), frame.size(), 16, &lengths));
            EXPECT_EQ(lengths.video, 0u);
            EXPECT_EQ(lengths.total, frame.size());
            EXPECT_EQ(frame[DeviceFrameHeader::FlagsOffset(16)] & 1, 1);
        }
    }

    QTemporaryDir m_dir;
    devsim::DevSimDeviceConfig m_config;
    bool m_recordingAudio = true;
    CMediaStreamSource* m_source = nullptr;
    std::unique_ptr<CRecordFilePath> m_target;
    CProgressLog m_log;
    // Constructed with the fixture, before SetUp runs, so the simulated device, the search and the
    // download all work under this zone.
    CScopedEastZone m_zone;
};

// Device time in milliseconds of a whole second counted from the recording's start: DeviceMs(2) is
// the start plus 2000 ms.
int64_t DeviceMs(int second) {
    return (int64_t(SimRecording(0).start) + second) * 1000;
}

TEST_F(RecordDownloadTest, FileHoldsTheFramesTheDeviceSentWithProgressToTheEnd) {
    ASSERT_NE(Prepare(SimConfig(), 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 4)))
        << GetLastErrorText().toStdString();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFinished});
    const std::vector<int> percent = m_log.Percentages();
    ASSERT_FALSE(percent.empty());
    // Percentages must rise strictly from 0 to 100, so the same value reported twice in a row
    // fails as well.
    EXPECT_EQ(percent.front(), 0);
    EXPECT_EQ(percent.back(), 100);
    for (size_t i = 1; i < percent.size(); ++i)
        EXPECT_GT(percent[i], percent[i - 1]);

    const ReadBack back = ReadRecordFile(Path());
    EXPECT_EQ(back.created, At(2013, 5, 1, 10, 0, 0));
    const std::vector<Bytes> sent = SimFrames(DeviceMs(0), DeviceMs(4));
    ASSERT_EQ(back.frames.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(back.frames[i], sent[i]) << i;
    // One count per frame, and a last one that makes the sum the bytes of the file.
    EXPECT_EQ(m_log.Count(kDownloadBytes), int(sent.size()) + 1);
    // The frames alone do not add up to the file size; the extra count covers what the file holds
    // besides them.
    EXPECT_EQ(m_log.Sum(kDownloadBytes), QFileInfo(Path()).size());
    // The device is free for the next download.
    EXPECT_TRUE(Start(At(2013, 5, 1, 10, 0, 5), At(2013, 5, 1, 10, 0, 6)));
    // The first download's end is still in the log, so the second one shows as a second entry.
    EXPECT_TRUE(WaitUntil([&] { return m_log.Ends().size() == 2; }, 30000));
}

TEST_F(RecordDownloadTest, FramesBeforeTheFirstKeyFrameAreSkipped) {
    devsim::DevSimDeviceConfig config = SimConfig();
    config.keyInterval = 50; // a key frame every 2 seconds
    ASSERT_NE(Prepare(config, 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 1), At(2013, 5, 1, 10, 0, 5)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFinished});
    const ReadBack back = ReadRecordFile(Path());
    // Key frames lie at 0, 2 and 4 s, so a start at 1 s drops the frames up to the one at 2 s. The
    // creation time must follow that first written frame, not the requested start.
    const std::vector<Bytes> sent = SimFrames(DeviceMs(2), DeviceMs(5));
    ASSERT_EQ(back.frames.size(), sent.size());
    EXPECT_EQ(back.frames.front(), sent.front());
    EXPECT_EQ(back.created, At(2013, 5, 1, 10, 0, 2));
}

TEST_F(RecordDownloadTest, AudioOnlyOfARecordingWithoutAudioFailsWithItsOwnCode) {
    m_recordingAudio = false;
    ASSERT_NE(Prepare(SimConfig(), 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 5), true));
    ASSERT_TRUE(WaitForEnd());
    // Distinct from kDownloadFailed, so the caller can tell a recording without sound from a
    // broken download.
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadNoAudio});
}

TEST_F(RecordDownloadTest, AudioOnlyFramesOfA16ByteDeviceCarryTheAudioInFramesTheParsersRead) {
    CheckAudioOnly(16);
}

// The written frames must not depend on the device's longer header, so the checks are the same as
// for the 16-byte device.
TEST_F(RecordDownloadTest, AudioOnlyFramesOfA24ByteDeviceCarryTheAudioInFramesTheParsersRead) {
    CheckAudioOnly(24);
}

TEST_F(RecordDownloadTest, OverrunningDownloadEndsAtTheRequestedEnd) {
    devsim::DevSimDeviceConfig config = SimConfig();
    // Lets the device send on for three seconds after the requested end at 10:00:03.
    config.downloadOverrunMs = 3000;
    ASSERT_NE(Prepare(config, 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 3)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFinished});
    EXPECT_EQ(m_log.Percentages().back(), 100);
    const ReadBack back = ReadRecordFile(Path());
    // Nothing of the overrun's later seconds is written.
    EXPECT_LE(back.frames.size(), SimFrames(DeviceMs(0), DeviceMs(4)).size());
    // With 25 frames a second this allows 76 to 101 frames: everything up to the requested end
    // must be there, and up to one second more is tolerated.
    EXPECT_GE(back.frames.size(), SimFrames(DeviceMs(0), DeviceMs(3)).size());
}

TEST_F(RecordDownloadTest, EndEventWithoutTheEndFrameFinishes) {
    devsim::DevSimDeviceConfig config = SimConfig();
    // Takes away the marker in the stream, so the end event alone has to finish the download, with
    // no frame lost and the normal end code.
    config.downloadWithoutEndFrame = true;
    ASSERT_NE(Prepare(config, 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 2)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFinished});
    EXPECT_EQ(ReadRecordFile(Path()).frames.size(), SimFrames(DeviceMs(0), DeviceMs(2)).size());
}

TEST_F(RecordDownloadTest, CancelReportsCancelledAndASecondStartIsRefused) {
    ASSERT_NE(Prepare(SimConfig(), 10), nullptr);
    // Set before Start so that the first frames are slowed too. Nine seconds are 226 frames, which
    // at 5 ms each take over a second, so the download is still running when ten have been
    // counted.
    m_log.delayMs = 5;
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 9)));
    ASSERT_TRUE(WaitUntil([&] { return m_log.Count(kDownloadBytes) >= 10; }));
    // A path of its own keeps the refused start away from the running download's file, while the
    // shared log would show an end code if the refused one reported any.
    CRecordFilePath other(m_dir.path() + "/other.rcd");
    EXPECT_FALSE(m_device->StartRecordDownload(m_source, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 1),
                                               &other, false, &CProgressLog::Callback, &m_log));
    EXPECT_FALSE(GetLastErrorText().isEmpty());
    m_device->StopRecordDownload();
    // Checked without waiting, so the cancel must have been reported by the time
    // StopRecordDownload returns.
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadCancelled});
    // Nothing follows the cancel, and what was written reads back.
    const size_t events = m_log.Events().size();
    // Delivers what is still queued for this thread, so that a late report would show up in the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.Events().size(), events);
    // There is one byte count per frame and ten were awaited, so at least ten frames must be
    // readable.
    EXPECT_GE(ReadRecordFile(Path()).frames.size(), 10u);
}

TEST_F(RecordDownloadTest, LostConnectionFails) {
    devsim::DevSimDeviceConfig config = SimConfig();
    config.downloadDropAfter = 20;
    ASSERT_NE(Prepare(config, 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 9)));
    ASSERT_TRUE(WaitForEnd());
    // The whole list is compared, so the loss must give exactly one end code, with no finish or
    // cancel beside it.
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFailed});
}

TEST_F(RecordDownloadTest, LostLinkOfTheDownloadAloneFailsWhileTheDeviceStaysOnline) {
    devsim::DevSimDeviceConfig config = SimConfig();
    config.downloadDropAfter = 20;
    // Only the download's own link breaks here, so the failure has to be noticed without the
    // device going offline.
    config.downloadDropStreamOnly = true;
    ASSERT_NE(Prepare(config, 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 9)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFailed});
    EXPECT_TRUE(m_device->IsOnline());
}

TEST_F(RecordDownloadTest, LongHeaderDeviceGivesLocalTimesAndTheFramesOfTheRecording) {
    ASSERT_NE(Prepare(SimConfig(kDeviceIPCamera, 1, 24), 10), nullptr);
    ASSERT_TRUE(Start(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 0, 2)));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_log.Ends(), std::vector<int>{kDownloadFinished});
    EXPECT_EQ(m_log.Percentages().back(), 100);
    const ReadBack back = ReadRecordFile(Path());
    // A header time taken over without conversion to the local clock would shift this by the
    // zone's offset.
    EXPECT_EQ(back.created, At(2013, 5, 1, 10, 0, 0));
    const std::vector<Bytes> sent = SimFrames(DeviceMs(0), DeviceMs(2));
    ASSERT_EQ(back.frames.size(), sent.size());
    // Stored with the 16-byte header on the local clock: the same frames the 16-byte device sends.
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(back.frames[i], sent[i]) << i;
}

} // namespace
