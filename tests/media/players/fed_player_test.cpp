// The stream player on sources the test feeds itself: own record frames read from a record file,
// device frames that cannot be decoded, a decoder library that refuses, a read error, and the
// threads a player leaves behind.
#include "player_fixture.h"

#include "app/last_error.h"
#include "media/device_fixture.h"
#include "media/recording/qor_file_reader.h"
#include "media/streams/trans_state_graph.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_frame_header.h"
#include "recfile/writer/tapelo.h"
#include "support/thread_count.h"
#include "tools/devsim/sim_media.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// Opens every stream at once, playing, and counts the key-frame requests.
class CFedDevice : public CTestDevice {
public:
    using CTestDevice::CTestDevice;
    // The stream counts as open and playing before this call returns, so a player's OpenStream can
    // succeed with no connection behind it. No frames are sent from here; the player sees only
    // what a test passes to DeliverFrame.
    bool OpenStream(CMediaStreamSource* source, int, float speed, const COleDateTime*) override {
        source->SetOpened(true);
        source->SetPlayState(CTransStateGraph::GetInstance().FindState(kStatePlaying), speed);
        return true;
    }
    int ForceIFrame(int) override { return ++m_keyRequests; }
    std::atomic<int> m_keyRequests{0};
};

using Frames = std::vector<std::vector<uint8_t>>;

// The simulator's loop in a record file, read back frame by frame as a local stream reads it.
Frames RecordFileFrames(const QString& path) {
    // EXPECT lets the function run on after a failed write or open. The result is then short or
    // empty, which the caller has to check before it uses the frames.
    EXPECT_TRUE(WriteSimRecordFile(path, 1700000000000ull));
    Frames frames;
    QorFileReader reader(QorFileAnalyse_create(0));
    EXPECT_EQ(reader.Open(path), 0);
    // One buffer serves every read. Each read returns the byte count, and zero or less ends the
    // loop. The frame is copied out before the next read overwrites it.
    std::vector<uint8_t> buffer(1 << 20);
    for (int n = reader.ReadFirstIFrame(buffer.data(), int(buffer.size())); n > 0;
         n = reader.ReadNextFrame(buffer.data(), int(buffer.size())))
        frames.emplace_back(buffer.begin(), buffer.begin() + n);
    reader.Release();
    return frames;
}

// Device frames of the given picture size whose video is noise.
std::vector<uint8_t> NoiseFrame(uint64_t timeMs) {
    // The bytes depend on the position and the time, so a run is repeatable while frames differ.
    // Byte 1 at time 0 is 7919 >> 3 = 989, stored as 221. A frame 40 ms later adds 1240 before the
    // shift, which moves every byte by 155, modulo 256.
    std::vector<uint8_t> noise(3000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 7919 + timeMs * 31) >> 3);
    // The picture size is fixed at 320 by 240 and the frame is marked as a key frame, so a single
    // one is enough to make the player try to create a decoder.
    return devsim::CSimMedia::BuildFrame(16, timeMs, true, devsim::CSimMedia::ResolutionCode(320, 240),
                                         &noise, nullptr);
}

// Lifetimes run in a fixed order: TearDown destroys the players, the destructor then drops the
// fixture's references to the sources, and the device goes last, as a member.
class FedPlayerTest : public PlayerFixture {
protected:
    FedPlayerTest() : m_device(MakeDeviceRecord(kDeviceDVR, "dvr", 1)) { m_device.SetOnline(true); }
    ~FedPlayerTest() override {
        for (CMediaStreamSource* source : m_sources)
            source->Release();
    }
    void TearDown() override {
        m_players.clear();
        PlayerFixture::TearDown();
    }

    // The fixture takes its own reference, so a source stays valid for the test after a player has
    // closed it. The destructor gives that reference back.
    CMediaStreamSource* Source(int type, int frameFormat) {
        auto* source = new CMediaStreamSource(type, frameFormat, m_device.GetChannel(0), nullptr);
        source->AddRef();
        m_sources.push_back(source);
        return source;
    }

    CFedDevice m_device;
    std::vector<CMediaStreamSource*> m_sources;
    // Stream time in microseconds. Tests add 40000 per frame, which is 40 ms or 25 frames a
    // second, and divide by 1000 where a frame builder wants milliseconds.
    uint64_t m_time = uint64_t(1700000000) * 1000000;
};

// Two threads meet here: one feeds frames without pause, the other makes the player replace its
// decoder twenty times. The test passes only if neither blocks the other and every decoder closed
// is followed by a new one.
TEST_F(FedPlayerTest, OwnRecordFramesAreFedDirectlyWhileResumesRecreateTheDecoder) {
    QTemporaryDir dir;
    const Frames frames = RecordFileFrames(dir.filePath("clip.rcd"));
    // The feeder takes its index modulo the frame count, so an empty list must end the test here.
    ASSERT_GE(frames.size(), 50u);
    // A playback source the test device opens: a local-record one would be read by its own stream.
    CMediaStreamSource* source = Source(kStreamDevicePlayback, kFrameFormatRecord);
    // The height goes in first and the width last. The size must be in the stream info before the
    // open, because the width is checked when no frame has been fed yet.
    SizeToResolution(240, &source->GetStreamInfo(), 320);
    source->GetStreamInfo().hasAudio = 0;
    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);
    ASSERT_TRUE(player->OpenStream(source, 1.0f)) << GetLastErrorText().toStdString();
    // Record frames take the direct feed: the decoder exists from the open.
    EXPECT_EQ(player->GetFeedMode(), CStreamMediaPlayer::kFeedDirect);
    EXPECT_TRUE(player->IsDecoderOpen());
    EXPECT_EQ(player->GetPictureWidth(), 320);

    // The delivering thread feeds as a local stream does, under the source's lock, while this
    // thread closes and recreates the decoder at every resume.
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread feeder([&] {
        // The thread counts on its own copy, so m_time is not shared. Time keeps rising when the
        // index wraps to the first frame, so the loop looks like one continuous stream.
        uint64_t time = m_time;
        for (size_t i = 0; !stop; i = (i + 1) % frames.size()) {
            QorFrameHeader header;
            header.Read(frames[i].data());
            time += 40000;
            source->DeliverFrame(frames[i].data(), int(frames[i].size()), time, header.IsKey() ? 1 : 0);
            ++delivered;
            if (i % 8 == 0)
                std::this_thread::yield();
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= 5; }));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Thirty more deliveries after each resume show that the feeder still gets through once
        // the decoder has been replaced.
        const int before = delivered;
        // The player handles the notice on this thread, so the new decoder must be open as soon as
        // the call returns, without waiting.
        source->NotifyReceivers(kSourceResumed);
        ASSERT_TRUE(player->IsDecoderOpen());
        ASSERT_TRUE(WaitUntil([&] { return delivered > before + 30; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= 5; })) << "the last decoder shows pictures";
    // The feeder uses the source, the frames and the counters by reference, so it has to be joined
    // before the stream is closed and these locals go away.
    stop = true;
    feeder.join();
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderCreated), 20) << "one per resume; the first came with the open";
    // Counted before CloseStream, so the decoder that is still open is not among the twenty.
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderClosed), 20);
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderFailed), 0);
    player->CloseStream();
}

TEST_F(FedPlayerTest, AStreamThatGivesNoPictureIsReportedWithItsReason) {
    CMediaStreamSource* source = Source(kStreamLive, kFrameFormatDevice);
    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);
    ASSERT_TRUE(player->OpenStream(source, 1.0f));
    // Each poll feeds one more noise frame, 40 ms after the last, until the player gives up. The
    // test therefore does not depend on how many bad frames that takes.
    ASSERT_TRUE(WaitUntil([&] {
        m_time += 40000;
        const std::vector<uint8_t> frame = NoiseFrame(m_time / 1000);
        source->DeliverFrame(frame.data(), int(frame.size()), m_time, 1);
        return log.Count(CNotifyLog::kDecoderFailed) == 1;
    }));
    EXPECT_TRUE(GetLastErrorText().contains("cannot be decoded")) << GetLastErrorText().toStdString();
    // The decoder was created once, so the failure comes from the pictures and not from creating
    // it.
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderCreated), 1);
    player->CloseStream();
}

TEST_F(FedPlayerTest, ADecoderThatCannotBeCreatedStopsTheQueueAndIsReported) {
    CMediaStreamSource* source = Source(kStreamLive, kFrameFormatDevice);
    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);
    ASSERT_TRUE(player->OpenStream(source, 1.0f));
    // Device frames get their decoder when the first frame arrives, not at the open. Shutting the
    // library down between the two lets the open succeed and makes the creation fail.
    UninitializeVidora();
    m_time += 40000;
    const std::vector<uint8_t> frame = NoiseFrame(m_time / 1000);
    source->DeliverFrame(frame.data(), int(frame.size()), m_time, 1);
    ASSERT_TRUE(WaitUntil([&] { return log.Count(CNotifyLog::kDecoderFailed) == 1; }));
    EXPECT_EQ(GetLastErrorText(),
              QStringLiteral("CreateRq52StreamPlayer return code:%1").arg(VIDORA_ERR_NOT_INITIALIZED));
    EXPECT_FALSE(player->IsDecoderOpen());
    // Frames that still come find the queue stopped: nothing is queued, nothing is asked of the device.
    source->DeliverFrame(frame.data(), int(frame.size()), m_time + 40000, 1);
    // Runs the events already posted, so a second failure notice would be counted before the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_device.m_keyRequests, 0);
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderFailed), 1);
    player->CloseStream();
    // Undoes the UninitializeVidora above before the fixture's teardown runs.
    ASSERT_EQ(InitializeVidora(), VIDORA_OK);
}

TEST_F(FedPlayerTest, AReadErrorStopsThePlayerAndKeepsItsText) {
    CMediaStreamSource* source = Source(kStreamDevicePlayback, kFrameFormatRecord);
    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);
    ASSERT_TRUE(player->OpenStream(source, 1.0f));
    EXPECT_EQ(player->GetPlayState(), kPlayerPlaying);
    log.Clear();
    // The text is set before the notice, as a failing reader would leave it. Stopping the player
    // must not replace it, or the user would lose the reason.
    GetLastErrorText() = QStringLiteral("read record file failed: input/output error");
    source->NotifyReceivers(kSourceReadError);
    EXPECT_EQ(player->GetPlayState(), kPlayerStopped);
    EXPECT_EQ(log.Count(CNotifyLog::kPlayStopped), 1);
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("read record file failed: input/output error"));
    player->CloseStream();
}

TEST_F(FedPlayerTest, ClosingAPlayerJoinsEveryThreadItStarted) {
    CMediaStreamSource* source = Source(kStreamLive, kFrameFormatDevice);
    const auto loop = devsim::CSimMedia::Video(320, 240, 25, 0);
    ASSERT_NE(loop, nullptr);
    // Taken after the video loop is built, so that work cannot shift the baseline.
    const int before = ThreadCount();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        CNotifyLog log;
        CStreamMediaPlayer* player = NewPlayer(&log);
        ASSERT_TRUE(player->OpenStream(source, 1.0f));
        ASSERT_TRUE(WaitUntil([&] {
            // The index follows the stream time: 1700000000000000 / 40000 = 42500000000, and each
            // frame adds one. The time carries over between rounds, so a new player may join in
            // the middle of the loop and first be given frames that are not key frames.
            const size_t i = size_t(m_time / 40000) % loop->frames.size();
            m_time += 40000;
            const std::vector<uint8_t> frame = devsim::CSimMedia::BuildFrame(
                16, m_time / 1000, loop->key[i], devsim::CSimMedia::ResolutionCode(320, 240),
                &loop->frames[i], nullptr);
            source->DeliverFrame(frame.data(), int(frame.size()), m_time, loop->key[i] ? 1 : 0);
            // Two decoded pictures show that the decoder is really at work before the player is
            // destroyed.
            return player->IsDecoderOpen() && Decoded(player) >= 2;
        }));
        player->DestroyVideoWindow();
        // Destroys the player without a CloseStream call, so its destructor has to end the
        // threads. It must happen inside the round, while the log the player reports to still
        // exists.
        m_players.clear();
        EXPECT_TRUE(WaitForThreadCount(before, 2000))
            << ThreadCount() << " threads, " << before << " before";
    }
}

} // namespace
