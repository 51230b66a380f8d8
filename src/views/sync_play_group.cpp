/*
 * Passes one playback command on to the players of a group and keeps the source they are
 * synchronised against. Commands go through ForEachMember, which does nothing until the group is
 * running, while the reference source is read and cleared under m_lock. A player joins through
 * AddPlayer, which also gives it a pointer back to the group.
 */
#include "views/sync_play_group.h"

#include "app/last_error.h"
#include "media/players/media_player.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"
#include "ui/appearance_manager.h"

// Restore puts m_forwarding back on every way out, also when an operation throws, so nested calls
// each restore what they found. The loop walks a copy, so an operation that changes m_players
// cannot invalidate it.
template <typename Operation> void CSyncPlayGroup::ForEachMember(Operation operation) {
    if (!m_running)
        return;
    struct Restore {
        int& flag;
        int saved;
        ~Restore() { flag = saved; }
    } restore{m_forwarding, m_forwarding};
    m_forwarding = 0;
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

// Returns 1 once the speed is passed on. A negative speed sets the error text and reaches no
// player; zero is passed on.
int CSyncPlayGroup::SetSpeedAll(float speed) {
    if (!m_running)
        return 0;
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

void CSyncPlayGroup::RemoveSource(CMediaStreamSource* source) {
    kvt::CScopedLock lock(&m_lock);
    if (m_referenceSource == source)
        m_referenceSource = nullptr;
}
