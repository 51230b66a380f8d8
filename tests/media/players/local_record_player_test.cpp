// The stream player on record files of this computer, played by the local record device.
#include "player_fixture.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/playback/local_record_file_device.h"
#include "media/playback/media_sequence.h"
#include "media/recording/qor_file_reader.h"
#include "media/streams/trans_state_graph.h"
#include "recfile/analyser/scrutel.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr uint64_t kStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time

// Sources join m_sources as soon as a test has them, so a failed ASSERT that leaves the test early
// still gets them released.
class LocalRecordPlayerTest : public PlayerFixture {
protected:
    void TearDown() override {
        // Players go first because they may still be reading from a source. The test's references
        // follow, then the device singleton, and the base comes last because it shuts down the
        // decoder library. Its own clearing of m_players then finds an empty list.
        m_players.clear();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        PlayerFixture::TearDown();
    }
    QTemporaryDir m_dir;
    std::vector<CMediaStreamSource*> m_sources;
};

TEST_F(LocalRecordPlayerTest, AnOpenedRecordFilePlaysPausesAndSeeks) {
    const QString path = m_dir.filePath("clip.rcd");
    ASSERT_TRUE(WriteSimRecordFile(path, kStartMs));
    CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
    ASSERT_NE(source, nullptr) << GetLastErrorText().toStdString();
    m_sources.push_back(source);
    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);
    ASSERT_TRUE(player->OpenStream(source, 1.0f)) << GetLastErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= 5; }));
    EXPECT_EQ(player->GetPictureWidth(), 320);

    ASSERT_TRUE(player->Pause());
    EXPECT_EQ(source->GetPlayStateId(), kStatePaused);
    // The picture count is cumulative, so the wait below needs four more than this value. That
    // shows the seek itself gets pictures decoded, while the play state stays paused.
    const unsigned before = Decoded(player);
    // A seek while paused shows the target at once.
    ASSERT_TRUE(player->Seek(COleDateTime(2013, 5, 1, 10, 0, 0)));
    EXPECT_EQ(log.Count(CNotifyLog::kSeekDone), 1);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) >= before + 4; }));
    EXPECT_EQ(source->GetPlayStateId(), kStatePaused);

    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(WaitUntil([&] { return log.Count(CNotifyLog::kEndReached) > 0; }));
    player->CloseStream();
    EXPECT_EQ(CLocalRecordFileDevice::GetInstance().FindLocalStream(source), nullptr);
}

TEST_F(LocalRecordPlayerTest, AFileThatCannotBeReadStopsThePlayerWithItsReason) {
    const QString first = m_dir.filePath("a.rcd");
    const QString second = m_dir.filePath("b.rcd");
    ASSERT_TRUE(WriteSimRecordFile(first, kStartMs));
    ASSERT_TRUE(WriteSimRecordFile(second, kStartMs + 60000));
    ChannelInfoRecord record;
    CChannel* channel = nullptr;
    CLocalRecordFileDevice& device = CLocalRecordFileDevice::GetInstance();
    // The source is built by hand here because its sequence has to span two files. The extra
    // reference below is the one TearDown releases.
    CMediaStreamSource* source = CreateLocalRecordSource(&channel, &device, record, kFrameFormatRecord);
    source->SetChannelAndDevice(channel, &device);
    source->AddRef();
    m_sources.push_back(source);
    SizeToResolution(240, &source->GetStreamInfo(), 320);
    for (const QString& path : {first, second}) {
        QorFileReader reader(QorFileAnalyse_create(0));
        ASSERT_EQ(reader.Open(path), 0);
        QorFileInfo info;
        reader.GetInfo(&info);
        // Each file's own creation time places it in the sequence, in microseconds. The first
        // covers start to start + 2 s, and the second begins 60 s after the first, which leaves a
        // gap of 58 s between them.
        const uint64_t start = SystemTimeToMicroseconds(info.createTime);
        source->GetSequence()->Insert(start, start + 2000000, 3, 0, path, 1, StreamInfo{}, AudioFormat{});
        reader.Release();
    }
    // The file goes only after its header was read and its entry inserted. The sequence therefore
    // still names it, and the failure comes during playback, not at OpenStream.
    ASSERT_TRUE(QFile::remove(second));

    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);
    ASSERT_TRUE(player->OpenStream(source, 4.0f)) << GetLastErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return log.Count(CNotifyLog::kInterrupted) > 0; }));
    // Only the fixed beginning of the message is compared, since the reason follows it.
    EXPECT_TRUE(GetLastErrorText().startsWith("Read data form media sequence failed: "))
        << GetLastErrorText().toStdString();
    EXPECT_EQ(player->GetPlayState(), kPlayerStopped);
    // A read failure must not look like a normal end, so the end notification has to be absent.
    EXPECT_EQ(log.Count(CNotifyLog::kEndReached), 0);
}

} // namespace
