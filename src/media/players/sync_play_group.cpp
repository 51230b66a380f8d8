/*
 * Keeps a set of players in step. Start takes over players of local recordings, marks the group
 * running and reopens their sources; the ...All methods then pass one command to every member.
 * Meanwhile sources report their positions, from which the group picks a reference source and time
 * for others to follow. That reference and the running flag are shared with reader threads, so
 * their changes are made under m_lock.
 */
#include "media/players/sync_play_group.h"

#include "app/last_error.h"
#include "media/players/media_player.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"
#include "ui/appearance_manager.h"

// Does nothing until the group runs. m_forwarding is 0 during the calls, and the destructor of
// Restore puts the earlier value back on any exit, so nested calls unwind correctly.
template <typename Operation> void CSyncPlayGroup::ForEachMember(Operation operation) {
    if (!m_running)
        return;
    struct Restore {
        int& flag;
        int saved;
        ~Restore() { flag = saved; }
    } restore{m_forwarding, m_forwarding};
    m_forwarding = 0;
    // Iterates over a copy, so an operation that changes m_players cannot invalidate the loop.
    for (CMediaPlayer* player : std::vector<CMediaPlayer*>(m_players))
        operation(player);
}

void CSyncPlayGroup::PlayAll() {
    ForEachMember([](CMediaPlayer* p) { p->Play(); });
}

void CSyncPlayGroup::PauseAll() {
    ForEachMember([](CMediaPlayer* p) { p->Pause(); });
}

void CSyncPlayGroup::StopAll() {
    ForEachMember([](CMediaPlayer* p) { p->StopWithGroup(); });
}

void CSyncPlayGroup::StepAll() {
    ForEachMember([](CMediaPlayer* p) { p->StepForward(); });
}

void CSyncPlayGroup::SeekAll(const COleDateTime& time) {
    ForEachMember([&](CMediaPlayer* p) {
        if (p->GetSource())
            p->Seek(time);
    });
}

int CSyncPlayGroup::SetSpeedAll(float speed) {
    if (!m_running)
        return 0;
    // Reverse play is refused for the whole group before any member changes: -1.0 sets the error
    // text and returns 0, while 2.0 reaches each member.
    if (speed < 0) {
        GetLastErrorText() = CAppearanceManager::GetInstance().GetString(
            QStringLiteral("ID_string_warning_reverse_sync_play"));
        return 0;
    }
    ForEachMember([&](CMediaPlayer* p) { p->SetSpeed(speed); });
    return 1;
}

CMediaStreamSource* CSyncPlayGroup::GetReferenceSource() {
    kvt::CScopedLock lock(&m_lock);
    return m_referenceSource;
}

// Translates the reference's state into the event that brings another player to the same mode.
// Without a reference, or in a state not listed, the answer is plain play.
int CSyncPlayGroup::GetReferencePlayMode() {
    CMediaStreamSource* reference = GetReferenceSource();
    if (!reference)
        return kEventPlay;
    switch (reference->GetPlayStateId()) {
    case kStateStepForward:
        return kEventFrameForward;
    case kStateStepBackward:
        return kEventFrameBackward;
    case kStatePaused:
        return kEventPause;
    default:
        return kEventPlay;
    }
}

void CSyncPlayGroup::AddPlayer(CMediaPlayer* player) {
    if (player == nullptr || player->GetSyncPlayGroup() != nullptr)
        return;
    m_players.push_back(player);
    player->SetSyncPlayGroup(this);
}

int CSyncPlayGroup::Start(const std::vector<CMediaPlayer*>& players) {
    Clear();
    std::vector<CMediaPlayer*> listed;
    for (CMediaPlayer* player : players)
        if (player && player->GetSource())
            listed.push_back(player);
    // The whole list is checked before any player is stopped, so one source of another type
    // rejects it with the players still untouched. The former membership is already cleared by
    // then.
    for (CMediaPlayer* player : listed) {
        if (player->GetSource()->GetStreamType() != kStreamLocalRecord) {
            GetLastErrorText() = CAppearanceManager::GetInstance().GetString(
                QStringLiteral("ID_string_have_stream_cannot_sync"));
            return 0;
        }
    }
    // A player in another running group takes that whole group down with it, provided the group is
    // forwarding; otherwise it stops alone.
    for (CMediaPlayer* player : listed) {
        CSyncPlayGroup* group = player->GetSyncPlayGroup();
        if (group && group->IsRunning() && group->IsForwarding())
            group->StopAll();
        else
            player->Stop();
    }
    m_players = listed;
    // Sets the source's group too, leaving any other group's reference first.
    for (CMediaPlayer* player : listed)
        player->SetSyncPlayGroup(this);
    {
        // Reader threads read the flag under the lock.
        kvt::CScopedLock lock(&m_lock);
        m_running = 1;
    }
    // The open takes the reference's mode and speed now that the group runs.
    for (CMediaPlayer* player : listed)
        player->OpenCurrentSource(kEventPlay, 1.0f, nullptr);
    return 1;
}

// Only the low byte of the play state is compared, so higher bits do not matter. An empty group
// counts as stopped.
bool CSyncPlayGroup::AllStopped() const {
    for (const CMediaPlayer* player : m_players) {
        const int state = player->GetPlayState() & 0xFF;
        if (state != kPlayerStopped && state != kPlayerClosed)
            return false;
    }
    return true;
}

void CSyncPlayGroup::Stop() {
    kvt::CScopedLock lock(&m_lock);
    m_running = 0;
    m_referenceSource = nullptr;
    Clear();
}

void CSyncPlayGroup::Clear() {
    for (CMediaPlayer* player : std::vector<CMediaPlayer*>(m_players))
        player->SetSyncPlayGroup(nullptr);
    m_players.clear();
}

// The reference tends towards the source furthest behind. With the reference at 5000, another
// source reporting 4800 replaces it, while one reporting 5200 is ignored. The reference's own
// reports are always stored, even when they move forward.
void CSyncPlayGroup::ReportPosition(CMediaStreamSource* source, uint64_t time) {
    kvt::CScopedLock lock(&m_lock);
    if (!m_running)
        return;
    if (source == m_referenceSource) {
        m_referenceTime = time;
        return;
    }
    if (!m_referenceSource || !m_referenceSource->IsOpened() || time < m_referenceTime) {
        m_referenceSource = source;
        m_referenceTime = time;
    }
}

bool CSyncPlayGroup::GetReferenceTime(uint64_t* time) {
    kvt::CScopedLock lock(&m_lock);
    if (!m_running || !m_referenceSource)
        return false;
    *time = m_referenceTime;
    return true;
}

// After this the next source to report becomes the reference, whatever its time.
void CSyncPlayGroup::RemoveSource(CMediaStreamSource* source) {
    kvt::CScopedLock lock(&m_lock);
    if (m_referenceSource == source)
        m_referenceSource = nullptr;
}
