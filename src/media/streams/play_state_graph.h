#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// One node of a play-state graph: a play mode with its speed. Modes other than playing carry speed 0;
// playing at speed 0 means speed 1.
class CPlayState {
public:
    CPlayState(int mode, float speed, int index) : m_speed(speed), m_mode(mode), m_index(index) {}

    float GetSpeed() const { return m_speed; }
    int GetMode() const { return m_mode; }
    int GetIndex() const { return m_index; }
    // The command of the edge to target, or -1 without such an edge.
    int CommandTo(const CPlayState* target) const;

private:
    friend class CPlayStateGraph;
    float m_speed;
    int m_mode;
    int m_index;
    std::map<const CPlayState*, int> m_transitions;
};

// A graph of play states joined by device commands; a requested state is reached by the shortest
// chain of commands.
class CPlayStateGraph {
public:
    // Runs one command towards the next node; false stops the walk.
    using Action = std::function<bool(int command, const CPlayState* next)>;

    explicit CPlayStateGraph(const std::function<void(CPlayStateGraph&)>& build);

    CPlayState* AddState(int mode, float speed);
    void AddTransition(CPlayState* from, CPlayState* to, int command);
    CPlayState* FindState(int mode, float speed) const;

    // Walks from current to target running the action for every edge. Returns the node reached (the
    // last one whose command succeeded, current when the first failed), or null when the target cannot
    // be reached or the action failed at once; sets the last-error text then.
    const CPlayState* Walk(const CPlayState* current, const CPlayState* target, const Action& action) const;

    // The static play-speed graph of remote playback.
    static const CPlayStateGraph& GetPlaySpeedGraph();

private:
    static std::pair<int, float> Normalise(int mode, float speed);

    std::vector<std::unique_ptr<CPlayState>> m_states;
    std::map<std::pair<int, float>, CPlayState*> m_byKey;
    std::vector<std::vector<int>> m_adjacency;
    bool m_frozen = false;
};
