// Media recorders on the live streams of a simulated camera over loopback, read back through Scrutel.
#include "app/system_settings.h"
#include "media/corvia_device_fixture.h"
#include "media/recording/media_recorder.h"
#include "media/streams/device_frame_header.h"
#include "media/streams/stream_source.h"
#include "record_readback.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One entry per call of the closed-file callback that the fixture's Start installs, with the
// values exactly as the recorder passed them. The live recording test rebuilds the expected path
// from start, so path and start have to agree.
struct ClosedFile {
    QString path;
    COleDateTime start;
    COleDateTime end;
};

// Points the application's record settings at a temporary directory for one test and collects what
// the recorder reports in m_closed and m_errors. Recorders are locals of the test bodies, so they
// are gone before these vectors, which their callbacks write to.
class MediaRecorderTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        Tapelo_init();
        ASSERT_TRUE(m_root.isValid());
        CSystemSettings& settings = CSystemSettings::GetInstance();
        // The settings object is shared by the whole process, so both values are kept here and put
        // back in TearDown; otherwise later tests would record into a deleted directory or with an
        // odd size limit.
        m_savedRoot = settings.m_localRecordDirectory;
        m_savedSize = settings.m_recFileSize;
        settings.m_localRecordDirectory = m_root.path(); // no trailing '/': paths are joined anyway
    }
    void TearDown() override {
        CSystemSettings& settings = CSystemSettings::GetInstance();
        settings.m_localRecordDirectory = m_savedRoot;
        settings.m_recFileSize = m_savedSize;
        CorviaDeviceFixture::TearDown();
    }

    // Both callbacks capture the fixture, so a recorder started here must not outlive it. The
    // recorder's own result is passed through, because one test expects a refusal.
    bool Start(CQorFileRecorder& recorder, BOOL splitByDay) {
        return recorder.Start(
            splitByDay,
            [this](CMediaRecorder*, const QString& path, const COleDateTime& start, const COleDateTime& end) {
                m_closed.push_back({path, start, end});
            },
            [this](CMediaRecorder*, const QString& text) { m_errors.push_back(text); });
    }

    // The recorded frames are a run of what the stream delivered, in order and without a hole.
    static void ExpectRunOf(const std::vector<Bytes>& recorded,
                            const std::vector<CFrameKeeper::Frame>& seen) {
        // The search below reads recorded[0], so an empty recording has to end the check here.
        ASSERT_FALSE(recorded.empty());
        auto first =
            std::find_if(seen.begin(), seen.end(), [&](const auto& f) { return f.bytes == recorded[0]; });
        ASSERT_NE(first, seen.end()) << "the first recorded frame was delivered";
        const size_t at = size_t(first - seen.begin());
        // Keeps seen[at + i] in range below. With 75 delivered frames, a first match at index 3
        // and 70 recorded frames, 73 <= 75 holds and recorded[i] is compared with seen[3 + i]; a
        // dropped or swapped frame fails at its own index.
        ASSERT_LE(at + recorded.size(), seen.size());
        for (size_t i = 0; i < recorded.size(); ++i)
            ASSERT_EQ(recorded[i], seen[at + i].bytes) << "frame " << i;
    }

    static bool IsKey(const Bytes& frame) {
        const int size = DeviceFrameHeader::HeaderSize(frame.data(), frame.size());
        // A header size of 0 makes the answer false before the flags byte is read. The flag's
        // offset depends on the header size, so the same check serves the 16-byte and the 24-byte
        // layout; bit 0 marks a key frame.
        return size && (frame[DeviceFrameHeader::FlagsOffset(size)] & 1);
    }

    QTemporaryDir m_root;
    QString m_savedRoot;
    int m_savedSize = 0;
    std::vector<ClosedFile> m_closed;
    std::vector<QString> m_errors;
};

TEST_F(MediaRecorderTest, FileSizeSettingIsRoundedToWhole32KiBAndCapped) {
    const struct {
        uint32_t setting;
        // Rounding goes down to a multiple of 32768: 100000 holds three whole units, giving 98304,
        // while 32767 holds none and gives 0. 0xFFFFFFFF would round to 0xFFFF8000 and is cut to
        // 2147483648, which 0x80000000 reaches exactly.
        uint64_t maximum;
    } cases[] = {
        {100000, 98304},
        {32767, 0},
        {0, 0},
        {0x7FFFFFFF, 0x7FFF8000},
        {0x80000000u, 2147483648ull},
        {0xFFFFFFFFu, 2147483648ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The setting is a signed int, so the last two cases are stored as negative numbers; their
        // expected maximum is that of the unsigned reading. It is set before the recorder is
        // built, so the recorder cannot pick up the previous case's value.
        CSystemSettings::GetInstance().m_recFileSize = int(c.setting);
        CQorFileRecorder recorder;
        EXPECT_FALSE(recorder.StartRecording(TRUE)) << "no source";
        EXPECT_FALSE(recorder.IsRecording());
        // The limit is expected to be in place even though the start was refused for want of a
        // source.
        EXPECT_EQ(recorder.GetRecorder().GetMaxFileSize(), c.maximum);
    }
}

TEST_F(MediaRecorderTest, LiveRecordingIsNamedForItsFirstKeyFrameAndHoldsEveryFrame) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    ASSERT_NE(source, nullptr);
    CFrameKeeper keeper;
    // The keeper listens before the recorder starts and until after it stops, so the frames it
    // holds can serve as the reference for whatever the recorder wrote.
    ASSERT_TRUE(keeper.SetSource(source));
    ASSERT_TRUE(keeper.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return keeper.Count() >= 5; }));

    CQorFileRecorder recorder;
    ASSERT_TRUE(recorder.SetSecondSource(device->GetListenSource(0)));
    ASSERT_TRUE(recorder.SetSource(source));
    ASSERT_TRUE(Start(recorder, TRUE));
    EXPECT_TRUE(recorder.IsRecording());
    const size_t from = keeper.Count();
    // Counts 70 frames from after the start, yet only 25 are demanded of the file below, because
    // frames ahead of the first key frame are not recorded.
    ASSERT_TRUE(WaitUntil([&] { return keeper.Count() >= from + 70; }));
    recorder.StopRecording();
    EXPECT_FALSE(recorder.IsRecording());

    // The streamed text is evaluated only when the assertion fails, so front() is never called on
    // an empty vector.
    ASSERT_TRUE(m_errors.empty()) << m_errors.front().toStdString();
    // There is no wait here: the closed-file callback must have run by the time StopRecording
    // returns.
    ASSERT_EQ(m_closed.size(), 1u);
    const ClosedFile& file = m_closed[0];
    // The day is a directory and the full time is part of the file name, both taken from the
    // reported start. The root was set without a trailing slash, so exactly one is added here.
    const QString expected = m_root.path() + "/" + file.start.Format("%Y%m%d") + "/camera/0_" +
                             file.start.Format("%Y%m%d%H%M%S") + ".rcd";
    EXPECT_EQ(file.path, expected);
    const std::vector<Bytes> recorded = ReadRecordFrames(file.path);
    ASSERT_GE(recorded.size(), 25u);
    EXPECT_TRUE(IsKey(recorded[0]));
    ExpectRunOf(recorded, keeper.Frames());
    EXPECT_TRUE(DigestVerifies(file.path));
    const QorFileHeader header = ReadHeader(file.path);
    EXPECT_EQ(header.version, 32u);
    EXPECT_EQ(header.videoWidth, 320u);
    EXPECT_EQ(header.videoHeight, 240u);
    EXPECT_EQ(header.date.year, file.start.GetYear());
    // The header counts months from 0 and COleDateTime from 1, so January is 0 in the file and 1
    // here.
    EXPECT_EQ(header.date.month + 1, file.start.GetMonth());
    EXPECT_EQ(header.date.second, file.start.GetSecond());
    keeper.Close();
}

TEST_F(MediaRecorderTest, FixedPathNumbersTheFilesThatFollowARequest) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CQorFileRecorder recorder;
    EXPECT_TRUE(recorder.RequestNewFile()) << "an idle recorder answers true";
    const QString base = m_root.path() + "/clips/door";
    // The test creates no "clips" directory, so the recorder has to make it when it opens the
    // first file.
    recorder.SetPath(base + ".rcd");
    recorder.SetFixedPath(true);
    ASSERT_TRUE(recorder.SetSecondSource(device->GetListenSource(0)));
    ASSERT_TRUE(recorder.SetSource(device->FindStreamSource(0, 1)));
    ASSERT_TRUE(Start(recorder, FALSE));
    for (size_t n = 1; n <= 2; ++n) {
        // Once the file holds a group, the request switches at the next key frame.
        const uint64_t written = recorder.GetRecorder().GetBytesWritten();
        // Compares with the count taken at the top of this pass, so data must have arrived since
        // then before a new file is requested.
        ASSERT_TRUE(WaitUntil([&] { return recorder.GetRecorder().GetBytesWritten() > written; }));
        recorder.RequestNewFile();
        // Each request must close exactly one file: the first pass waits for one entry and the
        // second for two. The stop after the loop closes the third.
        ASSERT_TRUE(WaitUntil([&] { return m_closed.size() == n; }));
    }
    recorder.StopRecording();
    ASSERT_EQ(m_closed.size(), 3u);
    // The first file keeps the plain name and numbering begins at 2.
    const QString names[] = {base + ".rcd", base + "(2).rcd", base + "(3).rcd"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_closed[i].path, names[i]);
        const std::vector<Bytes> frames = ReadRecordFrames(names[i]);
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(IsKey(frames[0]));
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(MediaRecorderTest, SecondSourceIsNeededWithoutAMasterButNotBesideAPlayer) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    {
        // The inner scope destroys this recorder before the second half begins. As it left no
        // entry in m_closed, the later count of one belongs to the attached recorder alone.
        CQorFileRecorder alone;
        ASSERT_TRUE(alone.SetSource(source));
        EXPECT_FALSE(Start(alone, TRUE));
        EXPECT_FALSE(alone.IsRecording());
        EXPECT_FALSE(alone.IsOpen());
        EXPECT_TRUE(m_closed.empty()) << "a failed start leaves no file";
    }

    // A player already playing: the recorder follows it, asks for a key frame and starts alone.
    CFrameKeeper player;
    ASSERT_TRUE(player.SetSource(source));
    ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return player.Count() >= 10; }));
    CQorFileRecorder recorder;
    // Attaching takes the place of both SetSource and SetSecondSource; the same start without a
    // master was refused above.
    ASSERT_TRUE(recorder.AttachToMaster(&player));
    // Read before the start, so that key frame requests made earlier, such as while the player
    // opened, are not credited to the recorder.
    const int requests = sim->KeyFrameRequests(0);
    ASSERT_TRUE(Start(recorder, FALSE));
    ASSERT_TRUE(WaitUntil([&] { return sim->KeyFrameRequests(0) == requests + 1; }));
    ASSERT_TRUE(WaitUntil([&] { return recorder.GetRecorder().GetBytesWritten() > 0; }));
    recorder.StopRecording();
    EXPECT_TRUE(player.IsOpen()) << "the player plays on";
    ASSERT_EQ(m_closed.size(), 1u);
    const std::vector<Bytes> recorded = ReadRecordFrames(m_closed[0].path);
    ASSERT_FALSE(recorded.empty());
    EXPECT_TRUE(IsKey(recorded[0])) << "frames before the first key frame reach no file";
    // The master is itself a CFrameKeeper, so its own frames are the reference.
    ExpectRunOf(recorded, player.Frames());
    player.Close();
}

TEST_F(MediaRecorderTest, PictureSizeChangeStaysInTheDeviceFrameFile) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    CFrameKeeper keeper;
    ASSERT_TRUE(keeper.SetSource(source));
    ASSERT_TRUE(keeper.Open(0, 1.0f, nullptr));
    CQorFileRecorder recorder;
    ASSERT_TRUE(recorder.SetSecondSource(device->GetListenSource(0)));
    ASSERT_TRUE(recorder.SetSource(source));
    ASSERT_TRUE(Start(recorder, TRUE));
    // Something must be in the file before the size changes; otherwise the file could begin with
    // the large picture and the checks on its first frame and header would fail.
    ASSERT_TRUE(WaitUntil([&] { return recorder.GetRecorder().GetBytesWritten() > 0; }));
    sim->SetLivePictureSize(0, 640, 480);
    const int small = devsim::CSimMedia::ResolutionCode(320, 240);
    const int large = devsim::CSimMedia::ResolutionCode(640, 480);
    // Frames of the new size delivered to the source have reached the recorder too (the source hands
    // each frame to all its receivers before a receiver can leave), and stopping writes them all.
    ASSERT_TRUE(WaitUntil([&] {
        const auto seen = keeper.Frames();
        // Byte 14 of a frame carries the resolution code, which tells the two sizes apart without
        // decoding.
        return std::count_if(seen.begin(), seen.end(), [&](const auto& f) { return f.bytes[14] == large; }) >=
               5;
    }));
    recorder.StopRecording();
    keeper.Close();
    ASSERT_EQ(m_closed.size(), 1u) << "a device-frame file keeps every format";
    const std::vector<Bytes> recorded = ReadRecordFrames(m_closed[0].path);
    const auto change =
        std::find_if(recorded.begin(), recorded.end(), [&](const Bytes& f) { return f[14] == large; });
    ASSERT_NE(change, recorded.end());
    EXPECT_EQ(recorded.front()[14], small);
    EXPECT_TRUE(IsKey(*change));
    // From the first large frame to the end no small one may return, so the file holds a single
    // switch.
    EXPECT_TRUE(std::all_of(change, recorded.end(), [&](const Bytes& f) { return f[14] == large; }));
    EXPECT_EQ(ReadHeader(m_closed[0].path).videoWidth, 320u) << "the header tells how the file began";
}

TEST_F(MediaRecorderTest, LongHeaderDeviceRecordsReadableFramesWithTheirTimes) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1, 24);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    CFrameKeeper keeper;
    ASSERT_TRUE(keeper.SetSource(source));
    ASSERT_TRUE(keeper.Open(0, 1.0f, nullptr));
    CQorFileRecorder recorder;
    ASSERT_TRUE(recorder.SetSecondSource(device->GetListenSource(0)));
    ASSERT_TRUE(recorder.SetSource(source));
    ASSERT_TRUE(Start(recorder, TRUE));
    const size_t from = keeper.Count();
    ASSERT_TRUE(WaitUntil([&] { return keeper.Count() >= from + 60; }));
    recorder.StopRecording();
    ASSERT_EQ(m_closed.size(), 1u);
    const std::vector<Bytes> recorded = ReadRecordFrames(m_closed[0].path);
    ASSERT_GE(recorded.size(), 25u);
    EXPECT_EQ(ReadHeader(m_closed[0].path).version, 32u);

    // Each stored frame is its delivered 24-byte frame in the 16-byte layout, times in local ms.
    const auto seen = keeper.Frames();
    // Drops the 24-byte header and leaves the payload, which must be stored unchanged.
    auto Stored = [](const Bytes& delivered) { return Bytes(delivered.begin() + 24, delivered.end()); };
    // ExpectRunOf cannot be used here because it compares whole frames and the headers differ. The
    // match is on payload alone: 1000 payload bytes are 1024 delivered and 1016 stored, hence the
    // 8. Testing the size first also keeps std::equal from reading past the delivered frame.
    auto first = std::find_if(seen.begin(), seen.end(), [&](const auto& f) {
        return f.bytes.size() == recorded[0].size() + 8 &&
               std::equal(recorded[0].begin() + 16, recorded[0].end(), f.bytes.begin() + 24);
    });
    ASSERT_NE(first, seen.end());
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& delivered = (first + long(i))->bytes;
        ASSERT_EQ(DeviceFrameHeader::HeaderSize(delivered.data(), delivered.size()), 24);
        ASSERT_EQ(DeviceFrameHeader::HeaderSize(recorded[i].data(), recorded[i].size()), 16);
        EXPECT_EQ(Bytes(recorded[i].begin() + 16, recorded[i].end()), Stored(delivered));
        // The long header starts with a 64-bit time and the short one with 32 bits, so the stored
        // value is the low half: 0x0000000512345678 becomes 0x12345678.
        EXPECT_EQ(DeviceFrameHeader::ReadU32(recorded[i].data()),
                  uint32_t(DeviceFrameHeader::ReadU64(delivered.data())));
        // The key flag has to survive the change of layout; IsKey locates it by each frame's own
        // header size.
        EXPECT_EQ(IsKey(recorded[i]), IsKey(delivered));
    }
    keeper.Close();
}

} // namespace
