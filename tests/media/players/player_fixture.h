/*
 * Gives player tests a notification log, a writer of small record files and a fixture that builds
 * players on one host widget. SetUp selects the in-memory audio backend and starts the decoder
 * library before a player can be made, and TearDown destroys the players before that library is
 * shut down. A test gets a player from NewPlayer, or from OpenPlayback with a source already
 * running, and passes in a log as listener. It then follows progress through the logged codes and
 * the decoder's picture counters.
 */
#pragma once
// Stream players against a simulated device over loopback, drawing into offscreen widgets through
// the real decoder library.

#include "media/corvia_device_fixture.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/memory_device.h"
#include "platform/vidora/vidora.h"
#include "recfile/format/qor_frame_header.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

#include <QWidget>

#include <string>
#include <vector>

// Notification codes in the order the player sent them (the interface's numbers).
class CNotifyLog : public CMediaPlayerNotifyReceiver {
public:
    // The numbers jump from 12 to 15, so a new constant has to take the interface's number and not
    // simply the next free one.
    enum : int {
        kSourceChanged = 0,
        kPlayStarted = 1,
        kPlayStopped = 2,
        kPlayStateChanged = 3,
        kTimeChanged = 4,
        kBeginReached = 5,
        kEndReached = 6,
        kDecoderFailed = 7,
        kNoData = 8,
        kInterrupted = 9,
        kDecoderCreated = 10,
        kDecoderClosed = 11,
        kSeekDone = 12,
        kRecordStateChanged = 15,
        kAudioStateChanged = 16,
        kRefresh = 17,
    };
    // Each callback stores only its code and drops the player pointer, so one log shared by two
    // players could not tell them apart. The vector has no lock, which means callbacks have to
    // arrive on the thread that reads it.
    void OnSourceChanged(CMediaPlayer*) override { m_codes.push_back(kSourceChanged); }
    void OnPlayStarted(CMediaPlayer*) override { m_codes.push_back(kPlayStarted); }
    void OnPlayStopped(CMediaPlayer*) override { m_codes.push_back(kPlayStopped); }
    void OnPlayStateChanged(CMediaPlayer*) override { m_codes.push_back(kPlayStateChanged); }
    void OnTimeChanged(CMediaPlayer*) override { m_codes.push_back(kTimeChanged); }
    void OnBeginReached(CMediaPlayer*) override { m_codes.push_back(kBeginReached); }
    void OnEndReached(CMediaPlayer*) override { m_codes.push_back(kEndReached); }
    void OnDecoderFailed(CMediaPlayer*) override { m_codes.push_back(kDecoderFailed); }
    void OnNoData(CMediaPlayer*) override { m_codes.push_back(kNoData); }
    void OnInterrupted(CMediaPlayer*) override { m_codes.push_back(kInterrupted); }
    void OnDecoderCreated(CMediaPlayer*) override { m_codes.push_back(kDecoderCreated); }
    void OnDecoderClosed(CMediaPlayer*) override { m_codes.push_back(kDecoderClosed); }
    void OnSeekDone(CMediaPlayer*) override { m_codes.push_back(kSeekDone); }
    void OnRecordStateChanged(CMediaPlayer*) override { m_codes.push_back(kRecordStateChanged); }
    void OnAudioStateChanged(CMediaPlayer*) override { m_codes.push_back(kAudioStateChanged); }
    void OnRefresh(CMediaPlayer*, int) override { m_codes.push_back(kRefresh); }

    // Counts everything since construction or the last Clear, so a test that waits for a repeated
    // event has to clear first or compare with an earlier count.
    int Count(int code) const { return int(std::count(m_codes.begin(), m_codes.end(), code)); }
    // The codes without the time and no-data ticks, which come whenever the stream runs.
    std::vector<int> States() const {
        // For example, the codes 1, 4, 4, 8, 3 come back as 1, 3. Refresh codes are kept.
        std::vector<int> out;
        for (int c : m_codes)
            if (c != kTimeChanged && c != kNoData)
                out.push_back(c);
        return out;
    }
    void Clear() { m_codes.clear(); }

    std::vector<int> m_codes;
};

// The simulator's 320 x 240 loop (a second at 25 fps) written into a version-16 record file through
// Tapelo, dated and timed from startMs of local time as a recorder writes a device's stream.
// Loops: how many times the simulator's two-second picture loop is recorded, one after the other.
inline bool WriteSimRecordFile(const QString& path, uint64_t startMs, int loops = 1) {
    // Without a picture loop the function returns false before a recorder exists, so there is
    // nothing to destroy on that path.
    const auto loop = devsim::CSimMedia::Video(320, 240, 25, 0);
    if (!loop)
        return false;
    SYSTEMTIME date;
    // The conversion takes microseconds, hence the factor of 1000.
    MicrosecondsToSystemTime(startMs * 1000, &date);
    Tapelo_init();
    void* recorder = Tapelo_create("qor");
    Tapelo_setRecordFileName(recorder, path.toUtf8().constData());
    // Name, date and video format are all set before Tapelo_start, and frames are sent only after
    // it.
    Tapelo_setRecordDateTime(recorder, date.wYear, date.wMonth, date.wDay, date.wHour, date.wMinute,
                             date.wSecond, date.wMilliseconds);
    Tapelo_setVideoFormat(recorder, TAPELO_VIDEO_H264, 320, 240, 25);
    Tapelo_start(recorder, TAPELO_STREAM_VIDEO);
    const size_t count = loop->frames.size();
    for (size_t n = 0; n < count * size_t(loops); ++n) {
        // The picture index wraps while n runs on, so repeated loops keep rising timestamps. With
        // 25 pictures in the loop, n = 30 takes picture 5 at startMs + 1200.
        const size_t i = n % count;
        // One buffer holds the header followed directly by the picture. videoLength counts the
        // picture bytes alone, while the size passed to Tapelo covers both.
        std::vector<uint8_t> frame(QorFrameHeader::kSize + loop->frames[i].size());
        QorFrameHeader header;
        header.videoLength = uint32_t(loop->frames[i].size());
        // The field keeps the low 32 bits of the millisecond time: a start of 1367402400000 is
        // stored as 1602799872. The step of 40 ms matches the 25 fps given as the format.
        header.timestamp = uint32_t(startMs + n * 40);
        header.keyFlag = loop->key[i] ? 1 : 0;
        header.Write(frame.data());
        std::copy(loop->frames[i].begin(), loop->frames[i].end(), frame.begin() + QorFrameHeader::kSize);
        Tapelo_sendOneFrame(recorder, frame.data(), int(frame.size()));
    }
    Tapelo_stop(recorder);
    Tapelo_destroy(recorder);
    return true;
}

class PlayerFixture : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
        audiodev::MemoryDevice().Reset();
        ASSERT_EQ(InitializeVidora(), VIDORA_OK);
        Tapelo_init();
        // The size has to be set before NewPlayer runs, because the video window takes its
        // rectangle from the host's current size.
        m_host.resize(480, 270);
        m_host.show();
    }
    void TearDown() override {
        // Players own decoder handles, so they must be gone before the library is uninitialized.
        m_players.clear();
        UninitializeVidora();
        CorviaDeviceFixture::TearDown();
    }

    // A player with its video window over the whole host.
    CStreamMediaPlayer* NewPlayer(CMediaPlayerNotifyReceiver* listener) {
        // The fixture owns the player. The returned pointer stays valid when more players are
        // added, since a growing vector moves only the unique_ptr, and it ends when m_players is
        // cleared.
        m_players.push_back(std::make_unique<CStreamMediaPlayer>(nullptr, listener));
        CStreamMediaPlayer* player = m_players.back().get();
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure here is
        // recorded and the test goes on.
        EXPECT_TRUE(player->CreateVideoWindow(&m_host, CRect(0, 0, m_host.width(), m_host.height())));
        return player;
    }

    static unsigned Decoded(CStreamMediaPlayer* player) {
        // Starts at 0, so the result is still defined if the call fills in nothing.
        unsigned decoded = 0;
        GetPictureCounts(player->GetDecoderHandle(), &decoded, nullptr, nullptr);
        return decoded;
    }
    static unsigned Painted(CStreamMediaPlayer* player) {
        unsigned painted = 0;
        GetPictureCounts(player->GetDecoderHandle(), nullptr, &painted, nullptr);
        return painted;
    }

    // A player showing the simulator's recording of channel 0 from 10:00:00 + startSecond.
    CStreamMediaPlayer* OpenPlayback(CCorvia20Device* device, CMediaPlayerNotifyReceiver* listener,
                                     int startSecond = 0) {
        CStreamMediaPlayer* player = NewPlayer(listener);
        auto* source =
            new CMediaStreamSource(kStreamDevicePlayback, kFrameFormatDevice, device->GetChannel(0), nullptr);
        // The source has to be set before Open, which starts it at normal speed from the given
        // time. startSecond becomes the seconds field of that time, so it has to stay within 0 to
        // 59.
        EXPECT_TRUE(player->SetSource(source));
        const COleDateTime start(2013, 5, 1, 10, 0, startSecond);
        EXPECT_TRUE(player->Open(0, 1.0f, &start));
        return player;
    }

    QWidget m_host;
    // Declared after m_host and therefore destroyed before it, which keeps the host alive for as
    // long as a player has a window on it.
    std::vector<std::unique_ptr<CStreamMediaPlayer>> m_players;
};
