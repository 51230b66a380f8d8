// What a live pane's player does besides showing video, against the simulator: talk and listen,
// manual recording through the record manager, snapshots, and where the picture goes in its window.
#include "player_fixture.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/message.h"
#include "app/system_settings.h"
#include "audio/sonvex.h"
#include "media/devices/channel.h"
#include "media/recording/record_manager.h"
#include "ui/appearance_manager.h"

#include <QFile>
#include <QtEndian>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Channel capability bits: 0x2 allows listening and 0x4 allows talking, so both together are 6.
constexpr int kListenAndTalk = 0x2 | 0x4;

// Rows come oldest first, so the newest entry is at the back. Tests compare the end of the list,
// since opening a device or an earlier step may have written entries too.
QStringList OperateLog() {
    QStringList rows;
    QSqlQuery q;
    EXPECT_TRUE(
        CConfigDatabase::GetInstance().Execute("SELECT Description FROM operate_log ORDER BY rowid", q));
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

// Adds to the player fixture what sound, recording and the operation log need: the configuration
// database, the audio library and the record manager's cleanup.
class LivePlayerTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(CConfigDatabase::GetInstance().Connect()) << GetLastErrorText().toStdString();
        ASSERT_EQ(InitializeSonvex(), 0);
        Context().SetActive(true);
    }
    // Players go first, because one may still be talking or recording. The record manager follows,
    // then the audio library they used, and the base fixture last.
    void TearDown() override {
        m_players.clear();
        CRecordManager::DestroyInstance();
        UninitializeSonvex();
        PlayerFixture::TearDown();
    }

    // A player on the camera's main stream, with pictures coming.
    CStreamMediaPlayer* LivePlayer(CCorvia20Device* device, CMediaPlayerNotifyReceiver* listener) {
        // Checks with EXPECT because it returns a value, so a player comes back even when the open
        // fails. Waiting for a painted picture means the decoder is open and the picture size
        // known when a test starts its own steps.
        CStreamMediaPlayer* player = NewPlayer(listener);
        EXPECT_TRUE(player->OpenStream(device->FindStreamSource(0, 1), 1.0f));
        EXPECT_TRUE(WaitUntil([&] { return player->IsDecoderOpen() && Painted(player) >= 1; }));
        return player;
    }
};

TEST_F(LivePlayerTest, TalkMovesBetweenPanesAndTalkingEndsListeningWithOneWord) {
    // Set before the simulator starts, since the device learns its channel's capabilities from it.
    m_channelCaps = kListenAndTalk;
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CNotifyLog logA, logB;
    CStreamMediaPlayer* a = LivePlayer(device, &logA);
    CStreamMediaPlayer* b = LivePlayer(device, &logB);
    // Drops the notices from opening the stream, so the exact lists compared below hold only what
    // the sound calls cause.
    logA.Clear();

    // Listening goes through the channel's listen source, in the format of the pane's stream.
    ASSERT_TRUE(a->StartListen()) << GetLastErrorText().toStdString();
    CMediaStreamSource* listen = device->GetListenSource(0);
    EXPECT_EQ(a->GetAudioPlayer().GetSource(), listen);
    EXPECT_TRUE(a->GetAudioPlayer().IsOpen());
    EXPECT_EQ(CompareFormatRecords(listen->GetAudioFormatA(), a->GetAudioFormat()), 0);
    // Comparing the whole list, not a count of one code, also catches an unexpected notice of
    // another kind.
    EXPECT_EQ(logA.m_codes, (std::vector<int>{CNotifyLog::kAudioStateChanged}));
    EXPECT_TRUE(a->IsOperationEnabled(kPlayerOpVolume));
    EXPECT_FALSE(a->IsOperationEnabled(kPlayerOpCaptureVolume));

    // Talking on the same pane ends the listening first; the pane hears of it once.
    logA.Clear();
    ASSERT_TRUE(a->StartTalk()) << GetLastErrorText().toStdString();
    EXPECT_FALSE(a->IsListening());
    EXPECT_TRUE(a->IsTalking());
    EXPECT_EQ(a->GetAudioPlayer().GetSource(), device->GetTalkSource());
    EXPECT_TRUE(a->GetAudioPlayer().IsTalking());
    EXPECT_EQ(logA.m_codes, (std::vector<int>{CNotifyLog::kAudioStateChanged}));
    // The talking player is held once for all panes, which is how a second pane can find the first
    // and stop it.
    EXPECT_EQ(CMediaPlayer::GetTalkingPlayer(), a);
    EXPECT_TRUE(a->IsOperationEnabled(kPlayerOpCaptureVolume));

    // Pane B takes the talk over: A stops, with its log entry, before B starts.
    logA.Clear();
    ASSERT_TRUE(b->StartTalk()) << GetLastErrorText().toStdString();
    EXPECT_FALSE(a->IsTalking());
    EXPECT_FALSE(a->GetAudioPlayer().IsOpen());
    EXPECT_TRUE(b->IsTalking());
    EXPECT_EQ(CMediaPlayer::GetTalkingPlayer(), b);
    EXPECT_EQ(logA.m_codes, (std::vector<int>{CNotifyLog::kAudioStateChanged}));
    // Read before B stops, so the last three entries are A's start, A's stop and B's start. That
    // order proves A was ended before B began.
    const QStringList entries = OperateLog();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries.mid(entries.size() - 3),
              (QStringList{AppText("ID_string_log_start_talkback"), AppText("ID_string_log_stop_talkback"),
                           AppText("ID_string_log_start_talkback")}));

    // Stopping the current talker leaves no talking player behind, so the next pane has nobody to
    // take over from.
    b->StopTalk();
    EXPECT_EQ(CMediaPlayer::GetTalkingPlayer(), nullptr);
    EXPECT_FALSE(b->GetAudioPlayer().IsOpen());
}

// For each capability mask, what the pane offers and what the start calls return must agree.
TEST_F(LivePlayerTest, ListenAndTalkNeedTheChannelsCapabilities) {
    struct Case {
        int caps;
        bool listen, talk;
    };
    const Case cases[] = {
        {0, false, false}, {0x2, true, false}, {0x4, false, true}, {kListenAndTalk, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        // A changed mask takes effect only with a fresh simulator and device. The player goes
        // first because it uses a stream of the device, then the device, then the server it is
        // connected to.
        m_players.clear();
        m_device.reset();
        m_server.Stop();
        m_channelCaps = c.caps;
        CCorvia20Device* device = OnlineDevice(StartSimDevice());
        ASSERT_NE(device, nullptr);
        CStreamMediaPlayer* player = LivePlayer(device, nullptr);
        EXPECT_EQ(player->IsOperationEnabled(kPlayerOpListen), c.listen);
        EXPECT_EQ(player->IsOperationEnabled(kPlayerOpTalk), c.talk);
        // A live stream's video carries no sound of its own.
        EXPECT_FALSE(player->IsOperationEnabled(kPlayerOpSound));
        EXPECT_FALSE(player->IsOperationEnabled(kPlayerOpVolume));
        EXPECT_TRUE(player->IsOperationEnabled(kPlayerOpRecord));
        EXPECT_TRUE(player->IsOperationEnabled(kPlayerOpSnapshot));
        EXPECT_EQ(player->StartListen(), c.listen);
        // Called even where the start was refused, so stopping what never started must do no harm.
        // It also ends the listening, so the talk check stands on its own.
        player->StopListen();
        EXPECT_EQ(player->StartTalk(), c.talk);
        player->StopTalk();
    }
}

TEST_F(LivePlayerTest, ManualRecordingFollowsTheChannelsMarkWhenTheRecordManagerEndsIt) {
    QTemporaryDir dir;
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // The settings object is shared by the whole process, so the old directory is kept and put
    // back at the end, when the temporary one is about to vanish.
    const QString savedRoot = settings.m_localRecordDirectory;
    settings.m_localRecordDirectory = dir.filePath("record");
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CChannel* channel = device->GetChannel(0);
    CNotifyLog log;
    CStreamMediaPlayer* player = LivePlayer(device, &log);
    // From here the log counts record notices alone: start gives 1, the manager's stop 2, the
    // second start 3 and the user's stop 4.
    log.Clear();

    ASSERT_TRUE(player->StartRecord()) << GetLastErrorText().toStdString();
    EXPECT_TRUE(player->IsRecording());
    // The recording shows in three places that must agree: the player's flag, the manager's task
    // and the channel's state bit.
    EXPECT_TRUE(CRecordManager::GetInstance().IsRecording(channel));
    EXPECT_TRUE(channel->GetStateWord() & kChannelRecording);
    EXPECT_EQ(log.m_codes, (std::vector<int>{CNotifyLog::kRecordStateChanged}));
    EXPECT_TRUE(player->StartRecord()) << "a second start changes nothing";
    EXPECT_EQ(log.Count(CNotifyLog::kRecordStateChanged), 1);

    // The manager ends the task on its own (no space left): the pane's flag follows.
    CRecordManager::GetInstance().StopAllRecords(QStringLiteral("no space"));
    // Checked with no wait: the player's flag has to change within the manager's call.
    EXPECT_FALSE(player->IsRecording());
    EXPECT_EQ(log.Count(CNotifyLog::kRecordStateChanged), 2);

    // Started again and stopped by the user: the task ends with a stop entry.
    ASSERT_TRUE(player->StartRecord());
    player->StopRecord();
    EXPECT_FALSE(player->IsRecording());
    EXPECT_FALSE(CRecordManager::GetInstance().IsRecording(channel));
    EXPECT_EQ(log.Count(CNotifyLog::kRecordStateChanged), 4);
    const QStringList entries = OperateLog();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.back(), AppText("ID_String_log_stop_record"));
    settings.m_localRecordDirectory = savedRoot;
}

TEST_F(LivePlayerTest, SnapshotsLandInThePictureFolderAtTheDecodedSizeWithoutOverwriting) {
    QTemporaryDir dir;
    CSystemSettings& settings = CSystemSettings::GetInstance();
    const QString savedFolder = settings.m_pictureDirectory;
    settings.m_pictureDirectory = dir.filePath("pictures/today"); // made on the first snapshot
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    // LivePlayer would wait for a picture, so the player is opened by hand here. That leaves a
    // moment with a stream but no decoder, in which a snapshot must be refused.
    CStreamMediaPlayer* player = NewPlayer(nullptr);
    ASSERT_TRUE(player->OpenStream(device->FindStreamSource(0, 1), 1.0f));
    EXPECT_FALSE(player->TakeSnapshot()) << "no decoder yet";
    ASSERT_TRUE(WaitUntil([&] { return Painted(player) >= 1; }));

    // Three in a row, usually within one second of stream time: none overwrites another.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(player->TakeSnapshot()) << GetLastErrorText().toStdString();
    // The count of three proves that no snapshot replaced an earlier one, even when they share the
    // same second.
    const QStringList files = QDir(settings.m_pictureDirectory).entryList({"*.bmp"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3);
    // Only the date is compared, because the stream's clock has moved on since the first snapshot
    // and the seconds may differ.
    const COleDateTime time = player->GetPlayTime();
    EXPECT_TRUE(files.first().startsWith(QStringLiteral("camera-%1").arg(time.Format("%Y%m%d"))))
        << files.first().toStdString();
    QFile bmp(QDir(settings.m_pictureDirectory).filePath(files.first()));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // A BMP file starts with a 14-byte file header and a 40-byte info header, 54 in all. Width and
    // height are little-endian 32-bit values at offsets 18 and 22.
    const QByteArray header = bmp.read(54);
    ASSERT_EQ(header.size(), 54);
    auto le32 = [&](int at) { return qFromLittleEndian<int32_t>(header.constData() + at); };
    EXPECT_EQ(header.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(18), 320);
    EXPECT_EQ(le32(22), 240);
    const QStringList entries = OperateLog();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.back(), AppText("ID_string_log_snapshot"));
    settings.m_pictureDirectory = savedFolder;
}

// MakeSnapshotPath needs only a folder, a name and a time, so no device or player is set up.
TEST(SnapshotPathTest, NamesStayInsideThePictureFolderAndNeverCollide) {
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const COleDateTime time(2026, 3, 4, 5, 6, 7);
    struct Case {
        QString name;
        QString expected;
    };
    // Slashes, backslashes and control characters each become an underscore, as does a dot at the
    // front. So "../../etc/passwd" turns into ".._.._etc_passwd" and then "_._.._etc_passwd",
    // which can no longer leave the folder. Dots further in and letters outside ASCII stay.
    const Case cases[] = {
        {"Gate", "Gate-20260304050607.bmp"},
        {"../../etc/passwd", "_._.._etc_passwd-20260304050607.bmp"},
        {"a\\b", "a_b-20260304050607.bmp"},
        {".hidden", "_hidden-20260304050607.bmp"},
        {QString("tab\there\nline"), "tab_here_line-20260304050607.bmp"},
        {QString::fromUtf8("门口"), QString::fromUtf8("门口-20260304050607.bmp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(CMediaPlayer::MakeSnapshotPath(folder, c.name, time), folder + c.expected);
    }
    // A folder without its separator gets one; taken names get _1, _2 before the extension.
    const QString first = CMediaPlayer::MakeSnapshotPath(dir.path(), "Gate", time);
    EXPECT_EQ(first, folder + "Gate-20260304050607.bmp");
    for (const char* next : {"Gate-20260304050607_1.bmp", "Gate-20260304050607_2.bmp"}) {
        // Opening for writing creates an empty file under the name just offered, which makes it
        // taken. The first pass takes the plain name and is then offered _1; the second takes _1
        // and is offered _2.
        QFile(CMediaPlayer::MakeSnapshotPath(folder, "Gate", time)).open(QIODevice::WriteOnly);
        EXPECT_EQ(CMediaPlayer::MakeSnapshotPath(folder, "Gate", time), folder + next);
    }
}

// A player whose picture size the test sets.
class CSizedPlayer : public CStreamMediaPlayer {
public:
    // Needs no stream, window or listener, since the rectangle is worked out from the picture
    // size, the stretch flag and the client area.
    CSizedPlayer() : CStreamMediaPlayer(nullptr, nullptr) {}
    using CStreamMediaPlayer::SetPictureSize;
};

TEST_F(LivePlayerTest, VideoRectangleKeepsTheAspectCentredAndRounded) {
    struct Case {
        int width, height; // picture
        bool stretch;
        CRect client, expected;
    };
    // For 320 by 240 in 480 by 270 the height is the limit: 270 * 320 / 240 = 360 wide, and the
    // 120 left over is split into 60 on each side. Stretching, or a picture width of zero, gives
    // the whole client area, and an empty client area gives an empty rectangle.
    const Case cases[] = {
        {704, 576, false, CRect(0, 0, 480, 270), CRect(75, 0, 405, 270)}, // 329.99.. -> 330
        {320, 240, false, CRect(0, 0, 480, 270), CRect(60, 0, 420, 270)},
        {704, 576, false, CRect(0, 0, 400, 600), CRect(0, 137, 400, 464)}, // 327.77 -> 327, 137.0
        {704, 576, true, CRect(0, 0, 400, 600), CRect(0, 0, 400, 600)},
        {0, 576, false, CRect(0, 0, 400, 600), CRect(0, 0, 400, 600)},
        {704, 576, false, CRect(0, 0, 0, 0), CRect(0, 0, 0, 0)},
    };
    // One player serves all cases, so each case sets both the size and the stretch flag and
    // nothing carries over from the one before.
    CSizedPlayer player;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " in " << c.client.Width() << "x" << c.client.Height());
        player.SetPictureSize(c.width, c.height);
        player.SetStretch(c.stretch);
        CRect out;
        player.ComputeVideoRect(c.client, &out);
        // The edges are compared one by one, so a rounding error shows which edge is off and by
        // how much.
        EXPECT_EQ(out.left, c.expected.left);
        EXPECT_EQ(out.top, c.expected.top);
        EXPECT_EQ(out.right, c.expected.right);
        EXPECT_EQ(out.bottom, c.expected.bottom);
    }
}

} // namespace
