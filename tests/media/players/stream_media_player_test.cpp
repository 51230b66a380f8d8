// The stream player on a simulated device's streams: decoder creation and recreation, pictures in
// the output control, the play state and its notifications.
#include "player_fixture.h"

#include "app/last_error.h"
#include "app/system_settings.h"
#include "media/devices/channel.h"
#include "media/devices/drag_drop_record.h"
#include "media/streams/stream_source.h"
#include "ui/dialog_item.h"

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <functional>

namespace {

class StreamMediaPlayerTest : public PlayerFixture {};

// Renders the output control itself, without the bars that the surrounding video window leaves
// beside it, so two grabs differ when the picture does.
QImage Grab(CStreamMediaPlayer* player) {
    return player->GetVideoWindow()->GetOutputCtrl()->grab().toImage();
}

// One stream goes through two decoders here. The log is never cleared, so its counts cover the
// whole life of the player, from the first open to the close.
TEST_F(StreamMediaPlayerTest, LiveChannelCreatesTheDecoderAtItsFirstFrameAndAgainAtANewPictureSize) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CNotifyLog log;
    CStreamMediaPlayer* player = NewPlayer(&log);

    ASSERT_TRUE(player->OpenStream(device->FindStreamSource(0, 1), 1.0f)) << GetLastErrorText().toStdString();
    // The decoder waits for a frame that tells the format; frames arrive on other threads and the
    // creation runs on this one, so nothing can have been created yet.
    EXPECT_FALSE(player->IsDecoderOpen());
    // The worker flag is missing until the decoder exists; the same check after the first pictures
    // expects both flags. The play state, in contrast, already says playing before there is a
    // decoder.
    EXPECT_EQ(player->GetFeedMode(), CStreamMediaPlayer::kFeedQueued);
    EXPECT_EQ(player->GetPlayState(), kPlayerPlaying);
    // The listener is held back while the stream opens, then hears of the new source.
    EXPECT_EQ(log.States(), (std::vector<int>{CNotifyLog::kSourceChanged}));

    ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen() && Painted(player) >= 3; }));
    EXPECT_EQ(player->GetFeedMode(), CStreamMediaPlayer::kFeedQueued | CStreamMediaPlayer::kFeedQueueWorker);
    EXPECT_EQ(player->GetPictureWidth(), 320);
    EXPECT_EQ(player->GetPictureHeight(), 240);
    // Kept to the picture's aspect in the 480 x 270 window: 360 x 270, centred.
    EXPECT_EQ(player->GetVideoWindow()->GetOutputCtrl()->geometry(), QRect(60, 0, 360, 270));
    // The picture is grabbed before the paint count is read, so at least ten paints separate it
    // from the second grab.
    const QImage first = Grab(player);
    const unsigned painted = Painted(player);
    ASSERT_TRUE(WaitUntil([&] { return Painted(player) >= painted + 10; }));
    EXPECT_NE(Grab(player), first) << "the picture moves";
    // The status line's figures, and the owner's decoded pictures at their decoded size.
    ASSERT_TRUE(WaitUntil([&] { return player->GetActualFps() > 0 && player->GetBitrate() > 0; }));
    // The callback gets its state through the user pointer. The members are atomic so that it may
    // run on another thread while the test polls them.
    struct Counts {
        std::atomic<int> pictures{0};
        std::atomic<int> width{0};
    } counts;
    ASSERT_TRUE(player->SetDecodeCallback(
        [](CMediaPlayer*, const unsigned char*, int length, int w, int h, unsigned, void* user) {
            auto* c = static_cast<Counts*>(user);
            // A picture with full-size luma and two quarter-size chroma planes takes 320 * 240 * 3
            // / 2 = 115200 bytes. The width is stored just when the length fits, so the later
            // check for 320 covers the buffer size as well; on a mismatch it would stay 0.
            if (length == w * h * 3 / 2)
                c->width = w;
            ++c->pictures;
        },
        &counts));
    ASSERT_TRUE(WaitUntil([&] { return counts.pictures >= 3; }));
    EXPECT_EQ(counts.width, 320);
    // The callback writes into a local of this test, so it has to be gone before that local is.
    player->ClearDecodeCallback();
    const int firstHandle = player->GetDecoderHandle();

    sim->SetLivePictureSize(0, 704, 576);
    // The first decoder is already in the log, so the count to wait for is 2. Waiting for decoded
    // pictures too shows that the new decoder is being fed and not merely created.
    ASSERT_TRUE(WaitUntil([&] { return log.Count(CNotifyLog::kDecoderCreated) == 2 && Decoded(player) >= 3; },
                          20000));
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderClosed), 1);
    // A new handle tells a recreated decoder from one that was merely resized.
    EXPECT_NE(player->GetDecoderHandle(), firstHandle);
    EXPECT_EQ(player->GetPictureWidth(), 704);
    EXPECT_EQ(player->GetPictureHeight(), 576);
    // The height of 270 limits the picture: 270 * 704 / 576 = 330 wide, which leaves (480 - 330) /
    // 2 = 75 on the left.
    EXPECT_EQ(player->GetVideoWindow()->GetOutputCtrl()->geometry(), QRect(75, 0, 330, 270));

    player->CloseStream();
    EXPECT_FALSE(player->IsDecoderOpen());
    EXPECT_EQ(player->GetPlayState(), kPlayerClosed);
    // Losing the source is told with the same code as gaining one; a listener has to ask the
    // player which of the two happened.
    EXPECT_EQ(log.States().back(), CNotifyLog::kSourceChanged);
}

// What the overlay of a player saw.
struct OverlaySeen {
    int draws = 0;
    // Accumulated with a logical and, so a single draw with a missing or inactive painter keeps it
    // false to the end.
    bool painterValid = true;
    std::vector<OverlayMessage> messages;
    int handled = 0; // the answer to window messages
};

// The kind decides what arg points to: a QPainter for kinds 0 and 1, an OverlayMessage for the
// rest. Casting before looking at the kind would read the wrong type.
int OnOverlay(CMediaPlayer*, int kind, void* arg, void* user) {
    auto* seen = static_cast<OverlaySeen*>(user);
    if (kind == 0 || kind == 1) {
        ++seen->draws;
        seen->painterValid = seen->painterValid && arg && static_cast<QPainter*>(arg)->isActive();
        return 0;
    }
    // Stored as a copy, so the test can look at the message after the callback has returned.
    seen->messages.push_back(*static_cast<OverlayMessage*>(arg));
    return seen->handled;
}

// The callback may be registered before there is a stream, but switching the overlay on needs a
// decoder. The test therefore goes in that order: register, open, see the refusal, wait for the
// decoder, enable.
TEST_F(StreamMediaPlayerTest, TheOverlayDrawsOnThePictureAndSeesTheOutputsMouse) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CStreamMediaPlayer* player = NewPlayer(nullptr);
    OverlaySeen seen;
    player->SetOverlayCallback(&OnOverlay, &seen);
    ASSERT_TRUE(player->OpenStream(device->FindStreamSource(0, 1), 1.0f));
    EXPECT_FALSE(player->EnableOverlay(true)) << "no decoder yet";
    ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen(); }));
    ASSERT_TRUE(player->EnableOverlay(true));
    ASSERT_TRUE(WaitUntil([&] { return seen.draws >= 3; }));
    EXPECT_TRUE(seen.painterValid);

    QWidget* output = player->GetVideoWindow()->GetOutputCtrl();
    // The output window's handle leads back to its player while the decoder lives. After the close
    // the same handle must give null, although the widget itself still exists.
    EXPECT_EQ(CStreamMediaPlayer::FromOutputWindow(GetWidgetHwnd(output)), player);
    QTest::mousePress(output, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    QTest::mouseRelease(output, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    ASSERT_GE(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen.messages[0].wParam, WPARAM(MK_LBUTTON));
    // The position is in the output control's own coordinates, x in the low word and y in the high
    // word: 20 * 65536 + 10 = 1310730.
    EXPECT_EQ(seen.messages[0].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(seen.messages[0].window, GetWidgetHwnd(output));
    EXPECT_EQ(seen.messages[1].message, WM_LBUTTONUP);

    // The decoder's end takes the overlay with it.
    player->CloseStream();
    EXPECT_EQ(CStreamMediaPlayer::FromOutputWindow(GetWidgetHwnd(output)), nullptr);
    // The count is taken after the close, so a message that the close itself might cause does not
    // disturb the comparison.
    const size_t before = seen.messages.size();
    QTest::mouseClick(output, Qt::LeftButton);
    EXPECT_EQ(seen.messages.size(), before);
}

// Playback tests convert between local calendar times and the times in a recording, so they run in
// a fixed time zone. The audio setting belongs to a singleton that outlives a test, which is why
// it is saved and put back.
class PlaybackPlayerTest : public PlayerFixture {
protected:
    void SetUp() override {
        // The zone is set before the base set-up so that whatever is built there already sees it;
        // tzset makes the C library read the variable again.
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        PlayerFixture::SetUp();
        m_savedWithAudio = CSystemSettings::GetInstance().m_playRecordWithAudio;
    }
    void TearDown() override {
        CSystemSettings::GetInstance().m_playRecordWithAudio = m_savedWithAudio;
        PlayerFixture::TearDown();
    }
    // Counts the sound outputs open on the in-memory audio device. This tells an output that is
    // really open from the player's sound flag, which stays on while the output is closed.
    static int Renders() { return audiodev::MemoryDevice().OpenRenderCount(); }

    int m_savedWithAudio = 0;
};

// The steps run on one player and build on each other: the step forward starts from the pause, and
// play leaves the stepping. The log is emptied after every step so that its counts belong to that
// step alone.
TEST_F(PlaybackPlayerTest, DevicePlaybackPausesStepsChangesSpeedAndSeeksWithSoundOnlyAtNormalPlay) {
    CSystemSettings::GetInstance().m_playRecordWithAudio = 1;
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CNotifyLog log;
    CStreamMediaPlayer* player = OpenPlayback(device, &log);
    ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen() && Decoded(player) >= 3; }));
    EXPECT_EQ(player->GetPlayState(), kPlayerPlaying);
    EXPECT_TRUE(player->IsSoundOn()) << "PlayRecordWithAudio 1 opens the sound with the decoder";
    EXPECT_EQ(Renders(), 1);
    // The playback counts as started before its decoder exists, so a listener that needs the
    // decoder has to wait for the third notification.
    EXPECT_EQ(log.States(), (std::vector<int>{CNotifyLog::kSourceChanged, CNotifyLog::kPlayStarted,
                                              CNotifyLog::kDecoderCreated}));
    log.Clear();

    struct Step {
        const char* name;
        std::function<bool()> action;
        int state;
        float speed;
        int renders; // sound outputs open afterwards
    };
    // The output is open just while playing at speed 1. Pausing and stepping report speed 0, and
    // play brings back 1. The return from 1/4x to 1x shows that the output reopens without a new
    // call to start the sound.
    const Step steps[] = {
        {"pause", [&] { return player->Pause(); }, kPlayerPaused, 0.0f, 0},
        {"step", [&] { return player->StepForward(); }, kPlayerStepping, 0.0f, 0},
        {"play", [&] { return player->Play(); }, kPlayerPlaying, 1.0f, 1},
        {"2x", [&] { return player->SetSpeed(2.0f); }, kPlayerPlaying, 2.0f, 0},
        {"1/4x", [&] { return player->SetSpeed(0.25f); }, kPlayerPlaying, 0.25f, 0},
        {"back to 1x", [&] { return player->SetSpeed(1.0f); }, kPlayerPlaying, 1.0f, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.action()) << GetLastErrorText().toStdString();
        // The speeds compared here, 0, 0.25, 1 and 2, are exact as floats, so plain equality
        // works.
        ASSERT_TRUE(WaitUntil(
            [&] { return player->GetPlayState() == step.state && player->GetSpeed() == step.speed; }));
        EXPECT_TRUE(player->IsSoundOn()) << "the sound flag stays while the output follows the speed";
        EXPECT_EQ(Renders(), step.renders);
        // Pausing, resuming and changing speed stay within one playback: they are told as state
        // changes, never as a start or a stop.
        EXPECT_EQ(log.Count(CNotifyLog::kPlayStarted) + log.Count(CNotifyLog::kPlayStopped), 0);
        EXPECT_GE(log.Count(CNotifyLog::kPlayStateChanged), 1);
        log.Clear();
    }
    EXPECT_FALSE(player->SetSpeed(-3.0f)) << "a speed off the graph";

    // The order of the checks matters: the output has to be closed right after the call and may
    // come back later, so the first check does not wait and the second does.
    ASSERT_TRUE(player->Seek(COleDateTime(2013, 5, 1, 10, 5, 0))) << GetLastErrorText().toStdString();
    EXPECT_EQ(log.States(), (std::vector<int>{CNotifyLog::kSeekDone}));
    // The sound pauses around the jump and comes back by itself.
    EXPECT_EQ(Renders(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Renders() == 1; }));
    // 300000 milliseconds are five minutes. Reading the simulator's position shows that the device
    // itself jumped and not just the player's clock, and a single playback in its list shows that
    // the seek did not open a second one.
    ASSERT_TRUE(WaitUntil(
        [&] { return sim->Playbacks().size() == 1 && sim->Playbacks().front().positionMs >= 300000; }));
}

// A recording of 2 seconds reaches its end without any call from the test. The stop is told first,
// so a listener that reacts to the end, for example by opening something else, finds the player
// already stopped and its decoder closed.
TEST_F(PlaybackPlayerTest, TheEndStopsThePlayerBeforeItIsReported) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(2)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CNotifyLog log;
    CStreamMediaPlayer* player = OpenPlayback(device, &log);
    ASSERT_TRUE(WaitUntil([&] { return log.Count(CNotifyLog::kEndReached) == 1; }));
    const std::vector<int> states = log.States();
    // Guards the iterator arithmetic below, which needs at least two entries.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(std::vector<int>(states.end() - 2, states.end()),
              (std::vector<int>{CNotifyLog::kPlayStopped, CNotifyLog::kEndReached}));
    EXPECT_EQ(player->GetPlayState(), kPlayerStopped);
    EXPECT_FALSE(player->IsDecoderOpen());
    EXPECT_GE(log.Count(CNotifyLog::kTimeChanged), 1) << "a stopped playback tells its last time";
}

TEST_F(PlaybackPlayerTest, PlayRecordWithAudioDecidesTheSoundAtCreation) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    for (int withAudio : {0, 1}) {
        SCOPED_TRACE(withAudio);
        // Set before the playback opens, since the value is applied when the decoder is created.
        CSystemSettings::GetInstance().m_playRecordWithAudio = withAudio;
        CNotifyLog log;
        CStreamMediaPlayer* player = OpenPlayback(device, &log);
        ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen(); }));
        EXPECT_EQ(player->IsSoundOn(), withAudio == 1);
        EXPECT_EQ(Renders(), withAudio);
        // The user switches it on, and hears of it once.
        ASSERT_TRUE(player->StartSound());
        EXPECT_TRUE(player->IsSoundOn());
        EXPECT_EQ(Renders(), 1);
        // The stream's own volume: a value the decoder refuses leaves the stored one.
        ASSERT_TRUE(player->SetVolume(40));
        EXPECT_EQ(player->GetVolume(), 40);
        // The volume is changed before the refused value is tried, so 40 afterwards cannot be a
        // default. Both the stream's stored volume and the one in force have to keep it.
        EXPECT_FALSE(player->SetVolume(140));
        EXPECT_EQ(GetLastErrorText(),
                  QStringLiteral("SetSoundPlayVolume return code: %1").arg(VIDORA_ERR_ARGUMENT));
        EXPECT_EQ(player->GetStreamVolume(), 40);
        EXPECT_EQ(player->GetVolume(), 40);
        // Sound that comes on with the decoder is not announced, so the count is 0 with the
        // setting on and 1 with it off. The stop then adds one in either round, giving 1 and 2.
        EXPECT_EQ(log.Count(CNotifyLog::kAudioStateChanged), withAudio == 1 ? 0 : 1);
        // Stopping ends the sound with one more word.
        ASSERT_TRUE(player->Stop());
        EXPECT_FALSE(player->IsSoundOn());
        EXPECT_EQ(Renders(), 0);
        EXPECT_EQ(log.Count(CNotifyLog::kAudioStateChanged), withAudio == 1 ? 1 : 2);
        player->CloseStream();
    }
}

TEST_F(PlaybackPlayerTest, WhatAPlaybackPaneShowsIsSavedIntoAChosenFileWithTheChannelsSound) {
    QTemporaryDir dir;
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CNotifyLog log;
    CStreamMediaPlayer* player = OpenPlayback(device, &log);
    ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen(); }));
    // The temporary directory is new and has no folder "saved", so the recording has to create it.
    const QString path = dir.filePath("saved/clip.rcd");
    ASSERT_TRUE(player->StartRecordToFile(path)) << GetLastErrorText().toStdString();
    EXPECT_TRUE(player->IsRecording());
    EXPECT_EQ(log.Count(CNotifyLog::kRecordStateChanged), 1);
    // The channel's listen stream is the recorder's second source.
    EXPECT_EQ(player->GetRecorder()->GetSecondSource(), device->GetListenSource(0));
    EXPECT_TRUE(device->GetListenSource(0)->IsOpened());
    // The file information is built anew at every poll, because QFileInfo keeps the size it has
    // once read.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(path).size() > 128; }));
    player->StopRecord();
    EXPECT_FALSE(player->IsRecording());
    EXPECT_FALSE(device->GetListenSource(0)->IsOpened());
    EXPECT_EQ(log.Count(CNotifyLog::kRecordStateChanged), 2);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The rows are a sequence, not independent cases: each one enters its state from the one before.
// Listen, talk and capture volume are off in all six, and id 16 is on in all six.
TEST_F(PlaybackPlayerTest, OperationsOfferedFollowStateSpeedAndRecording) {
    QTemporaryDir downloads;
    CSystemSettings& settings = CSystemSettings::GetInstance();
    const QString savedDownloads = settings.m_downloadRecordDirectory;
    // Redirected before the recording starts, so the copy lands in a directory that vanishes with
    // the test.
    settings.m_downloadRecordDirectory = downloads.path();
    settings.m_playRecordWithAudio = 1;
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CNotifyLog log;
    CStreamMediaPlayer* player = OpenPlayback(device, &log);
    ASSERT_TRUE(WaitUntil([&] { return player->IsDecoderOpen(); }));

    // Columns: play pause stop speed frame+ frame- seek snapshot record listen talk sound volume
    // capture-volume, and 16 (any other id).
    struct Row {
        const char* name;
        std::function<void()> enter;
        std::array<int, 15> enabled;
    };
    // An assertion inside a lambda leaves just the lambda. When the state is not reached the
    // failure is recorded, and the row's checks still run.
    auto reach = [&](int state, float speed) {
        ASSERT_TRUE(
            WaitUntil([&] { return player->GetPlayState() == state && player->GetSpeed() == speed; }));
    };
    // At 2x, recording, sound and volume go together. Paused and stepping differ in one column:
    // recording is offered while stepping but not while paused. During a recording, speed, step
    // back and seek are withdrawn, while pause and step forward stay.
    const Row rows[] = {
        {"playing", [&] {}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1}},
        {"2x",
         [&] {
             player->SetSpeed(2.0f);
             reach(kPlayerPlaying, 2.0f);
         },
         {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"paused",
         [&] {
             player->Pause();
             reach(kPlayerPaused, 0.0f);
         },
         {1, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"stepping",
         [&] {
             player->StepForward();
             reach(kPlayerStepping, 0.0f);
         },
         {1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1}},
        {"recording",
         [&] {
             // Brings the stepping player back to normal play first, the state that the row's
             // remaining columns describe.
             player->Play();
             reach(kPlayerPlaying, 1.0f);
             ASSERT_TRUE(player->StartRecord()) << GetLastErrorText().toStdString();
             QString path;
             player->GetRecorder()->GetCurrentPath(&path);
             // Waits for data in the file, since the copy is looked up and measured after the last
             // row.
             ASSERT_TRUE(WaitUntil([&] { return QFileInfo(path).size() > 128; })) << path.toStdString();
         },
         {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1}},
        {"stopped", [&] { player->Stop(); }, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.enter();
        for (int op = 0; op < 15; ++op) {
            // The table has 15 columns, but its last one stands for id 16, so index 14 is
            // translated and id 14 itself is not tested.
            const int id = op == 14 ? 16 : op;
            EXPECT_EQ(player->IsOperationEnabled(id), row.enabled[size_t(op)] != 0) << "operation " << id;
        }
        if (std::string(row.name) == "recording") {
            // The refusals are tried for real, not just read from the table, and speed and state
            // must be the same afterwards.
            EXPECT_FALSE(player->SetSpeed(2.0f));
            EXPECT_EQ(player->GetSpeed(), 1.0f);
            EXPECT_FALSE(player->StepBackward());
            EXPECT_EQ(player->GetPlayState(), kPlayerPlaying);
        }
    }
    EXPECT_FALSE(player->IsRecording()) << "the recording ends with the playback";
    // One notification for the start and one for the end that the last row's stop brought about;
    // no row in between adds any.
    EXPECT_EQ(log.Count(CNotifyLog::kRecordStateChanged), 2);
    // Started without a second source, the copy went to the download folder under the device.
    QDirIterator files(downloads.path(), {"0_*.rcd"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    const QString copy = files.next();
    EXPECT_TRUE(copy.contains("/camera/")) << copy.toStdString();
    EXPECT_GT(QFileInfo(copy).size(), 128);
    player->CloseStream();
    // Id 16 was still offered in the stopped row, so its refusal here comes from the missing
    // source and not from the play state.
    EXPECT_FALSE(player->IsOperationEnabled(16)) << "nothing without a source";
    settings.m_downloadRecordDirectory = savedDownloads;
}

} // namespace
