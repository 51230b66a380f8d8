/*
 * Finds and runs the device commands that lead from one play state to another. A build function
 * adds the states first and then the edges, each edge carrying a command; the edges are kept both
 * in the state's map, for the command, and in an adjacency matrix, for the search. Walk searches
 * the matrix for the shortest path and then calls the action edge by edge. The play-speed graph at
 * the end is built once and shared as const.
 */
#include "media/streams/play_state_graph.h"

#include "app/last_error.h"
#include "media/streams/trans_state_graph.h"

#include <climits>
#include <queue>

namespace {
void SetIllegalOperation() {
    GetLastErrorText() = QStringLiteral("Illegal operation!");
}
} // namespace

int CPlayState::CommandTo(const CPlayState* target) const {
    auto it = m_transitions.find(target);
    return it == m_transitions.end() ? -1 : it->second;
}

CPlayStateGraph::CPlayStateGraph(const std::function<void(CPlayStateGraph&)>& build) {
    build(*this);
}

// Makes equal states share one key: speed is dropped outside playing, so paused at 4 is paused at
// 0, and playing at 0 becomes playing at 1.
std::pair<int, float> CPlayStateGraph::Normalise(int mode, float speed) {
    if (mode != kStatePlaying)
        return {mode, 0.0f};
    return {mode, speed == 0.0f ? 1.0f : speed};
}

CPlayState* CPlayStateGraph::AddState(int mode, float speed) {
    if (m_frozen)
        return nullptr;
    const auto key = Normalise(mode, speed);
    // The index is the state's position in m_states and its row and column in the matrix. States
    // are held by pointer, so those handed out stay valid as the vector grows.
    m_states.push_back(std::make_unique<CPlayState>(key.first, key.second, int(m_states.size())));
    m_byKey[key] = m_states.back().get();
    // Keeps the matrix square: adding a third state gives the two older rows a third column, then
    // appends a row of three zeros.
    for (auto& row : m_adjacency)
        row.push_back(0);
    m_adjacency.emplace_back(m_states.size(), 0);
    return m_states.back().get();
}

void CPlayStateGraph::AddTransition(CPlayState* from, CPlayState* to, int command) {
    if (!from || !to)
        return;
    // The first edge ends the adding of states; AddState returns null from then on.
    m_frozen = true;
    // A second edge between the same two states replaces the command of the first.
    from->m_transitions[to] = command;
    m_adjacency[size_t(from->m_index)][size_t(to->m_index)] = 1;
}

CPlayState* CPlayStateGraph::FindState(int mode, float speed) const {
    // Speeds must match exactly: playing at 3 gives null in a graph that has only 2 and 4.
    auto it = m_byKey.find(Normalise(mode, speed));
    return it == m_byKey.end() ? nullptr : it->second;
}

const CPlayState* CPlayStateGraph::Walk(const CPlayState* current, const CPlayState* target,
                                        const Action& action) const {
    if (!current || !target)
        return nullptr;
    // Staying in place is legal only with an edge from the state to itself, as the step states
    // have: stepping forward again sends the command once more.
    if (current == target) {
        const int command = target->CommandTo(target);
        if (command < 0) {
            SetIllegalOperation();
            return nullptr;
        }
        return action(command, target) ? target : nullptr;
    }

    // Shortest path by breadth; of equally short paths the one through the higher index wins,
    // because the queue yields the highest index first among equal distances.
    const size_t n = m_states.size();
    std::vector<int> distance(n, INT_MAX);
    std::vector<int> predecessor(n, -1);
    std::vector<bool> visited(n, false);
    // The queue yields the largest pair, so distances are stored negated: -1 comes out before -2,
    // the nearer node first.
    std::priority_queue<std::pair<int, int>> queue;
    distance[size_t(current->m_index)] = 0;
    queue.push({0, current->m_index});
    while (!queue.empty()) {
        const int node = queue.top().second;
        queue.pop();
        if (visited[size_t(node)])
            continue;
        visited[size_t(node)] = true;
        for (size_t next = 0; next < n; ++next) {
            if (!m_adjacency[size_t(node)][next] || visited[next])
                continue;
            if (distance[size_t(node)] + 1 < distance[next]) {
                distance[next] = distance[size_t(node)] + 1;
                predecessor[next] = node;
                queue.push({-distance[next], int(next)});
            }
        }
    }
    // The start never gets here as target, so a missing predecessor means that no path exists.
    if (predecessor[size_t(target->m_index)] < 0) {
        SetIllegalOperation();
        return nullptr;
    }

    std::vector<const CPlayState*> path;
    // Followed back from the target, hence the insertion at the front; the start itself is left
    // out.
    for (int i = target->m_index; i != current->m_index; i = predecessor[size_t(i)])
        path.insert(path.begin(), m_states[size_t(i)].get());
    const CPlayState* reached = current;
    for (const CPlayState* next : path) {
        const int command = reached->CommandTo(next);
        if (command < 0) {
            SetIllegalOperation();
            break;
        }
        if (!action(command, next))
            break;
        // Advances only after the command succeeded. From paused to 2x the path is 1x, then 2x; if
        // the second command fails, the 1x state is returned.
        reached = next;
    }
    return reached;
}

const CPlayStateGraph& CPlayStateGraph::GetPlaySpeedGraph() {
    // A function-local static: built on the first call, with later calls returning the same graph.
    static const CPlayStateGraph graph([](CPlayStateGraph& g) {
        CPlayState* s1 = g.AddState(kStatePlaying, 1.0f);
        CPlayState* sQuarter = g.AddState(kStatePlaying, 0.25f);
        CPlayState* sHalf = g.AddState(kStatePlaying, 0.5f);
        CPlayState* s2 = g.AddState(kStatePlaying, 2.0f);
        CPlayState* s4 = g.AddState(kStatePlaying, 4.0f);
        CPlayState* s8 = g.AddState(kStatePlaying, 8.0f);
        CPlayState* s64 = g.AddState(kStatePlaying, 64.0f);
        CPlayState* sMinus8 = g.AddState(kStatePlaying, -8.0f);
        CPlayState* sMinus64 = g.AddState(kStatePlaying, -64.0f);
        CPlayState* paused = g.AddState(kStatePaused, 0.0f);
        CPlayState* forward = g.AddState(kStateStepForward, 0.0f);
        CPlayState* backward = g.AddState(kStateStepBackward, 0.0f);
        enum { kToggle = 0, kNextFrame = 2, kPrevFrame = 3, kFaster = 4, kBackward = 5 };
        // Both step states can be reached directly from every state of this graph.
        auto steps = [&](CPlayState* from) {
            g.AddTransition(from, forward, kNextFrame);
            g.AddTransition(from, backward, kPrevFrame);
        };
        g.AddTransition(s1, s2, kFaster);
        g.AddTransition(s1, sMinus8, kBackward);
        g.AddTransition(s1, paused, kToggle);
        steps(s1);
        // Besides stepping, this is the only way out of pause, so every other speed is reached
        // through 1x: paused to 2x sends kToggle, then kFaster.
        g.AddTransition(paused, s1, kToggle);
        steps(paused);
        struct Forward {
            CPlayState* from;
            CPlayState* faster;
        };
        // The chain runs 2, 4, 8, 64, 0.25, 0.5, so going faster from 64x lands on quarter speed.
        // From 1x to 0.5x takes six kFaster commands. Half speed ends the chain, hence its null.
        for (Forward f : {Forward{s2, s4}, Forward{s4, s8}, Forward{s8, s64}, Forward{s64, sQuarter},
                          Forward{sQuarter, sHalf}, Forward{sHalf, nullptr}}) {
            // Toggle leads to 1x from here, not to pause. Only 1x has an edge to paused, so
            // pausing from 4x takes two toggles.
            g.AddTransition(f.from, s1, kToggle);
            if (f.faster)
                g.AddTransition(f.from, f.faster, kFaster);
            g.AddTransition(f.from, sMinus8, kBackward);
            steps(f.from);
        }
        g.AddTransition(sMinus8, s1, kToggle);
        g.AddTransition(sMinus8, s2, kFaster);
        // Backward switches between -8x and -64x, so 1x to -64x is kBackward twice.
        g.AddTransition(sMinus8, sMinus64, kBackward);
        steps(sMinus8);
        g.AddTransition(sMinus64, s1, kToggle);
        g.AddTransition(sMinus64, s2, kFaster);
        g.AddTransition(sMinus64, sMinus8, kBackward);
        steps(sMinus64);
        // Calling steps on the step states also gives each an edge to itself, which lets Walk
        // repeat a step.
        for (CPlayState* step : {forward, backward}) {
            g.AddTransition(step, s1, kToggle);
            steps(step);
        }
    });
    return graph;
}
