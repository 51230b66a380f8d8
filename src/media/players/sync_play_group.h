#pragma once
// Makes the players of one video grid play local recordings in step: while the group runs, a play
// command given to one member is applied by the group to every member, and the members' readers pace
// themselves against the reference position the group keeps: that of the member that lags most.

#include "app/sync_objects.h"

#include <cstdint>
#include <vector>

class CMediaPlayer;
class CMediaStreamSource;
class COleDateTime;

class CSyncPlayGroup {
public:
    CSyncPlayGroup() = default;
    CSyncPlayGroup(const CSyncPlayGroup&) = delete;
    CSyncPlayGroup& operator=(const CSyncPlayGroup&) = delete;

    // Takes the players that have a source; refuses (0, last-error text) when one of those is not
    // a local-record source, else stops them, joins them, runs and opens them again. A vector of
    // players without sources starts an empty running group.
    int Start(const std::vector<CMediaPlayer*>& players);
    void Stop();
    // Every member leaves the group.
    void Clear();

    bool IsRunning() const { return m_running != 0; }
    bool IsForwarding() const { return m_forwarding != 0; }

    // Each applies the player operation to every member in turn, with forwarding off meanwhile so
    // that each member acts alone; nothing while the group does not run.
    void PlayAll();
    void PauseAll();
    void StopAll();
    void StepAll();
    void SeekAll(const COleDateTime& time);
    // Refuses a negative speed (reverse play is not offered in step).
    int SetSpeedAll(float speed);

    // The play mode a joining player starts in: that of the reference source's state.
    int GetReferencePlayMode();
    CMediaStreamSource* GetReferenceSource();
    // Takes a player that belongs to no group yet; it then plays with the group.
    void AddPlayer(CMediaPlayer* player);
    // A source leaving the group stops being the reference.
    void RemoveSource(CMediaStreamSource* source);
    // True when every member is stopped or closed; true for an empty group.
    bool AllStopped() const;
    const std::vector<CMediaPlayer*>& GetPlayers() const { return m_players; }
    // A member reader's position (reader threads): the reference follows the member that lags
    // most among those whose streams are open.
    void ReportPosition(CMediaStreamSource* source, uint64_t time);
    // The reference time while the group runs with a reference; false otherwise.
    bool GetReferenceTime(uint64_t* time);

private:
    template <typename Operation> void ForEachMember(Operation operation);

    std::vector<CMediaPlayer*> m_players;
    int m_running = 0;
    int m_forwarding = 1;
    uint64_t m_referenceTime = 0;
    CMediaStreamSource* m_referenceSource = nullptr;
    kvt::CCriticalSection m_lock;
};
