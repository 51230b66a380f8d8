/*
 * Holds the play states and the events that lead from one to another, built once and then only
 * read. Each state exists once in the shared graph, so callers may compare states by address. Next
 * answers null for an event the state does not allow.
 */
#include "media/streams/trans_state_graph.h"

const CTransState* CTransState::Next(int event) const {
    auto it = m_next.find(event);
    return it == m_next.end() ? nullptr : it->second;
}

CTransStateGraph::CTransStateGraph() {
    for (int id = kStatePlaying; id <= kStateStopped; ++id)
        m_states.push_back(std::make_unique<CTransState>(id, id != kStateStopped));
    // Edges use the id as index and keep raw pointers, so all states must exist first.
    auto edge = [this](int from, int event, int to) { m_states[from]->m_next[event] = m_states[to].get(); };
    // An edge back to the same state lets a speed change pass as allowed.
    edge(kStatePlaying, kEventSpeed, kStatePlaying);
    edge(kStatePlaying, kEventFrameForward, kStateStepForward);
    edge(kStatePlaying, kEventFrameBackward, kStateStepBackward);
    edge(kStatePlaying, kEventPause, kStatePaused);
    edge(kStatePlaying, kEventStop, kStateStopped);
    for (int from : {kStateStepForward, kStateStepBackward, kStatePaused}) {
        edge(from, kEventPlay, kStatePlaying);
        edge(from, kEventFrameForward, kStateStepForward);
        edge(from, kEventFrameBackward, kStateStepBackward);
        edge(from, kEventStop, kStateStopped);
    }
    edge(kStateStopped, kEventPlay, kStatePlaying);
}

const CTransStateGraph& CTransStateGraph::GetInstance() {
    static const CTransStateGraph graph;
    return graph;
}

const CTransState* CTransStateGraph::FindState(int id) const {
    if (id < 0 || id >= int(m_states.size()))
        return nullptr;
    return m_states[size_t(id)].get();
}
