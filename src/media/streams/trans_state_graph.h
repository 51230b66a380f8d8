#pragma once

#include <map>
#include <memory>
#include <vector>

// Play states of a stream and the events that move between them.
enum : int {
    kStatePlaying = 0,
    kStateStepForward = 1,
    kStateStepBackward = 2,
    kStatePaused = 3,
    kStateStopped = 4,
};

enum : int {
    kEventPlay = 0,
    kEventSpeed = 1,
    kEventFrameForward = 2,
    kEventFrameBackward = 3,
    kEventPause = 4,
    kEventStop = 5,
};

class CTransState {
public:
    CTransState(int id, bool stable) : m_id(id), m_stable(stable) {}

    int GetId() const { return m_id; }
    bool IsStable() const { return m_stable; }
    // The state an event leads to, or null when the event is illegal here.
    const CTransState* Next(int event) const;

private:
    friend class CTransStateGraph;
    int m_id;
    bool m_stable;
    std::map<int, const CTransState*> m_next;
};

// The one graph every stream source's play state lives in; built on first use.
class CTransStateGraph {
public:
    static const CTransStateGraph& GetInstance();
    const CTransState* FindState(int id) const;

private:
    CTransStateGraph();
    std::vector<std::unique_ptr<CTransState>> m_states;
};
