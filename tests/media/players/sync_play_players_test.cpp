// Synchronous play of real players on record files of this computer: the group keeps them together
// through play, pause, steps, seeks and speed changes, and refuses what it cannot keep in step.
#include "player_fixture.h"

#include "app/last_error.h"
#include "media/playback/local_record_file_device.h"
#include "media/players/sync_play_group.h"
#include "media/streams/trans_state_graph.h"
#include "ui/appearance_manager.h"

#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr uint64_t kSyncClipStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time
constexpr uint64_t kFrameUs = 40000;                    // 25 frames a second

class SyncPlayPlayersTest : public PlayerFixture {
protected:
    void TearDown() override {
        m_group.Stop();
        m_players.clear();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        PlayerFixture::TearDown();
    }

    // A player on its own ten-second record file; all files cover the same time.
    CStreamMediaPlayer* OpenLocalPlayer(int index) {
        const QString path = m_dir.filePath(QStringLiteral("clip%1.rcd").arg(index));
        EXPECT_TRUE(WriteSimRecordFile(path, kSyncClipStartMs, 5));
        CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
        EXPECT_NE(source, nullptr) << GetLastErrorText().toStdString();
        if (source == nullptr)
            return nullptr;
        m_sources.push_back(source);
        CStreamMediaPlayer* player = NewPlayer(nullptr);
        EXPECT_TRUE(player->OpenStream(source, 1.0f)) << GetLastErrorText().toStdString();
        return player;
    }

    std::vector<CMediaPlayer*> Members() const {
        std::vector<CMediaPlayer*> players;
        for (const auto& p : m_players)
            players.push_back(p.get());
        return players;
    }

    // The position each member's reader last delivered, read under the source's lock.
    static uint64_t Position(CMediaPlayer* player) {
        CMediaStreamSource* source = player->GetSource();
        kvt::CScopedLock lock(&source->GetLock());
        return source->GetPlayCursor().GetCurrentTime();
    }
    uint64_t Spread() const {
        uint64_t low = UINT64_MAX, high = 0;
        for (CMediaPlayer* player : Members()) {
            const uint64_t p = Position(player);
            low = std::min(low, p);
            high = std::max(high, p);
        }
        return high - low;
    }
    bool AllDecodedMore(std::vector<unsigned>* counts, unsigned more) {
        return WaitUntil([&] {
            for (size_t i = 0; i < m_players.size(); ++i)
                if (Decoded(m_players[i].get()) < (*counts)[i] + more)
                    return false;
            for (size_t i = 0; i < m_players.size(); ++i)
                (*counts)[i] = Decoded(m_players[i].get());
            return true;
        });
    }
    // Samples the spread while every member decodes on; most samples within two frames.
    void ExpectTogether(const char* what) {
        SCOPED_TRACE(what);
        std::vector<unsigned> counts(m_players.size(), 0);
        for (size_t i = 0; i < m_players.size(); ++i)
            counts[i] = Decoded(m_players[i].get());
        int within = 0, samples = 0;
        uint64_t worst = 0;
        for (; samples < 12; ++samples) {
            ASSERT_TRUE(AllDecodedMore(&counts, 1));
            const uint64_t spread = Spread();
            worst = std::max(worst, spread);
            within += spread <= 2 * kFrameUs ? 1 : 0;
        }
        // A loaded machine can hold one reader back for a moment; the group must pull it in again.
        EXPECT_GE(within, samples * 3 / 4) << "worst spread " << worst << " us";
        EXPECT_LT(worst, 500000u);
    }

    QTemporaryDir m_dir;
    std::vector<CMediaStreamSource*> m_sources;
    CSyncPlayGroup m_group;
};

TEST_F(SyncPlayPlayersTest, FourMembersPlayPauseStepSeekAndChangeSpeedTogether) {
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(OpenLocalPlayer(i), nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitUntil([&] { return Decoded(m_players[i].get()) >= 2; }));
    ASSERT_EQ(1, m_group.Start(Members())) << GetLastErrorText().toStdString();
    EXPECT_TRUE(m_group.IsRunning());
    EXPECT_EQ(4u, m_group.GetPlayers().size());
    for (const auto& p : m_players) {
        EXPECT_EQ(&m_group, p->GetSyncPlayGroup());
        EXPECT_EQ(&m_group, p->GetSource()->GetSyncPlayGroup());
    }
    ExpectTogether("playing at 1.0");

    // A seek through one member moves all, and all play on from the target together, backwards
    // and forwards.
    for (uint64_t offsetMs : {1000u, 6000u}) {
        const uint64_t target = (kSyncClipStartMs + offsetMs) * 1000;
        ASSERT_TRUE(m_players[1]->Seek(MicrosecondsToOleDateTime(target)))
            << GetLastErrorText().toStdString();
        ExpectTogether(offsetMs == 1000 ? "after a seek back" : "after a seek forward");
        for (CMediaPlayer* player : Members())
            EXPECT_GE(Position(player), target);
    }

    // Pausing one member pauses all; stepping one steps all; reverse steps do nothing in a group.
    ASSERT_TRUE(m_players[2]->Pause());
    for (const auto& p : m_players)
        EXPECT_EQ(kStatePaused, p->GetSource()->GetPlayStateId());
    EXPECT_TRUE(m_group.IsForwarding()) << "restored after the loop";
    EXPECT_TRUE(m_players[1]->StepBackward());
    for (const auto& p : m_players)
        EXPECT_EQ(kStatePaused, p->GetSource()->GetPlayStateId());
    ASSERT_TRUE(m_players[0]->StepForward());
    for (const auto& p : m_players)
        EXPECT_EQ(kStateStepForward, p->GetSource()->GetPlayStateId());

    ASSERT_TRUE(m_players[3]->Play());

    // A quarter speed reaches all; a reverse speed reaches none and says why.
    ASSERT_TRUE(m_players[1]->SetSpeed(0.25f));
    for (const auto& p : m_players)
        EXPECT_FLOAT_EQ(0.25f, p->GetSource()->GetSpeed());
    ExpectTogether("at 0.25");
    GetLastErrorText().clear();
    EXPECT_FALSE(m_players[0]->SetSpeed(-8.0f));
    EXPECT_EQ(
        CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_warning_reverse_sync_play")),
        GetLastErrorText());
    for (const auto& p : m_players)
        EXPECT_FLOAT_EQ(0.25f, p->GetSource()->GetSpeed());

    // Stopped through one member: all stop, and the group says so.
    EXPECT_FALSE(m_group.AllStopped());
    ASSERT_TRUE(m_players[0]->StopWithGroup());
    EXPECT_TRUE(m_group.AllStopped());
    // Play of a stopped member opens every member again through the one reopen path.
    ASSERT_TRUE(m_players[2]->Play());
    for (const auto& p : m_players)
        EXPECT_EQ(kPlayerPlaying, p->GetPlayState() & 0xFF);

    m_group.Stop();
    EXPECT_FALSE(m_group.IsRunning());
    EXPECT_TRUE(m_group.GetPlayers().empty());
    EXPECT_EQ(nullptr, m_group.GetReferenceSource());
    for (const auto& p : m_players) {
        EXPECT_EQ(nullptr, p->GetSyncPlayGroup());
        EXPECT_EQ(nullptr, p->GetSource()->GetSyncPlayGroup());
    }
}

TEST_F(SyncPlayPlayersTest, ADevicePlaybackAmongLocalFilesIsRefusedBeforeAnythingStops) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(OpenLocalPlayer(i), nullptr);
    CStreamMediaPlayer* remote = OpenPlayback(device, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(remote) >= 2; }));
    std::vector<int> states;
    for (CMediaPlayer* p : Members())
        states.push_back(p->GetPlayState());

    GetLastErrorText().clear();
    EXPECT_EQ(0, m_group.Start(Members()));
    EXPECT_EQ(
        CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_have_stream_cannot_sync")),
        GetLastErrorText());
    EXPECT_FALSE(m_group.IsRunning());
    EXPECT_TRUE(m_group.GetPlayers().empty()) << "nobody stays listed after a refusal";
    for (size_t i = 0; i < m_players.size(); ++i) {
        EXPECT_EQ(states[i], m_players[i]->GetPlayState()) << i;
        EXPECT_EQ(nullptr, m_players[i]->GetSyncPlayGroup()) << i;
    }
    // Without the device playback the rest starts.
    std::vector<CMediaPlayer*> local = Members();
    local.pop_back();
    EXPECT_EQ(1, m_group.Start(local));
    EXPECT_EQ(3u, m_group.GetPlayers().size());
}

} // namespace
