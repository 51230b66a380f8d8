// The stream player on a simulated device's streams: decoder creation and recreation, pictures in
// the output control, the play state and its notifications.
#include "player_fixture.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/streams/stream_source.h"

#include <QImage>

namespace {

class StreamMediaPlayerTest : public PlayerFixture {};

QImage Grab(CStreamMediaPlayer* player) {
    return player->GetVideoWindow()->GetOutputCtrl()->grab().toImage();
}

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
    const QImage first = Grab(player);
    const unsigned painted = Painted(player);
    ASSERT_TRUE(WaitUntil([&] { return Painted(player) >= painted + 10; }));
    EXPECT_NE(Grab(player), first) << "the picture moves";
    const int firstHandle = player->GetDecoderHandle();

    sim->SetLivePictureSize(0, 704, 576);
    ASSERT_TRUE(WaitUntil([&] { return log.Count(CNotifyLog::kDecoderCreated) == 2 && Decoded(player) >= 3; },
                          20000));
    EXPECT_EQ(log.Count(CNotifyLog::kDecoderClosed), 1);
    EXPECT_NE(player->GetDecoderHandle(), firstHandle);
    EXPECT_EQ(player->GetPictureWidth(), 704);
    EXPECT_EQ(player->GetPictureHeight(), 576);
    EXPECT_EQ(player->GetVideoWindow()->GetOutputCtrl()->geometry(), QRect(75, 0, 330, 270));

    player->CloseStream();
    EXPECT_FALSE(player->IsDecoderOpen());
    EXPECT_EQ(player->GetPlayState(), kPlayerClosed);
    EXPECT_EQ(log.States().back(), CNotifyLog::kSourceChanged);
}

} // namespace
