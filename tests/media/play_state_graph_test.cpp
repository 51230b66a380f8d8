/*
 * Checks the state graphs behind media playback: which event leads from one state to another, and
 * which chain of commands takes one play state, a mode with a speed, to another. The graphs are
 * shared instances whose nodes are compared by pointer. Walk hands each command to a callback,
 * goes on only while that returns true, and gives back the node it got to, or null for an illegal
 * walk. The shared last error text then holds the message, so the chain test clears it before each
 * walk.
 */
#include "media/streams/trans_state_graph.h"

#include <gtest/gtest.h>

namespace {

TEST(TransStateGraph, TransitionTable) {
    const CTransStateGraph& g = CTransStateGraph::GetInstance();
    // Rows: from state; columns: events play, speed, forward, backward, pause, stop; -1 illegal.
    const int table[5][6] = {
        {-1, 0, 1, 2, 3, 4},  {0, -1, 1, 2, -1, 4},    {0, -1, 1, 2, -1, 4},
        {0, -1, 1, 2, -1, 4}, {0, -1, -1, -1, -1, -1},
    };
    for (int from = 0; from < 5; ++from) {
        const CTransState* state = g.FindState(from);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->IsStable(), from != kStateStopped);
        for (int event = 0; event < 6; ++event) {
            // Next gives null for an illegal event, written as -1 in the table; state 4 accepts
            // only event 0.
            const CTransState* next = state->Next(event);
            EXPECT_EQ(next ? next->GetId() : -1, table[from][event]) << from << " " << event;
        }
    }
    EXPECT_EQ(g.FindState(5), nullptr);
    EXPECT_EQ(g.FindState(-1), nullptr);
}

} // namespace

#include "app/last_error.h"
#include "media/streams/play_state_graph.h"

#include <vector>

namespace {

struct Walk {
    const char* name;
    int fromMode;
    float fromSpeed;
    int toMode;
    float toSpeed;
    std::vector<int> commands; // empty: the walk is illegal
};

TEST(PlaySpeedGraph, ShortestCommandChains) {
    const CPlayStateGraph& g = CPlayStateGraph::GetPlaySpeedGraph();
    // These command numbers are not the event columns of the table above: from paused, 0 plays at
    // speed 1 and 5 then goes to -8. A node can have a walk to itself, as stepping again sends 2,
    // but paused to paused has no chain and is illegal.
    const Walk walks[] = {
        {"1 to 1/4", kStatePlaying, 1.0f, kStatePlaying, 0.25f, {4, 4, 4, 4, 4}},
        {"1/2 to 2 through -8", kStatePlaying, 0.5f, kStatePlaying, 2.0f, {5, 4}},
        {"paused to -8", kStatePaused, 0, kStatePlaying, -8.0f, {0, 5}},
        {"pause at 4", kStatePlaying, 4.0f, kStatePaused, 0, {0, 0}},
        {"play after pause", kStatePaused, 0, kStatePlaying, 1.0f, {0}},
        {"step again", kStateStepForward, 0, kStateStepForward, 0, {2}},
        {"speed while paused", kStatePaused, 0, kStatePaused, 0, {}},
        {"-64 to 1", kStatePlaying, -64.0f, kStatePlaying, 1.0f, {0}},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        const CPlayState* from = g.FindState(w.fromMode, w.fromSpeed);
        const CPlayState* to = g.FindState(w.toMode, w.toSpeed);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        std::vector<int> sent;
        GetLastErrorText().clear();
        const CPlayState* reached = g.Walk(from, to, [&](int command, const CPlayState*) {
            sent.push_back(command);
            return true;
        });
        EXPECT_EQ(sent, w.commands);
        if (w.commands.empty()) {
            EXPECT_EQ(reached, nullptr);
            EXPECT_EQ(GetLastErrorText(), QStringLiteral("Illegal operation!"));
        } else {
            EXPECT_EQ(reached, to);
        }
    }
}

TEST(PlaySpeedGraph, FailedCommandStopsTheWalkWhereItGot) {
    const CPlayStateGraph& g = CPlayStateGraph::GetPlaySpeedGraph();
    const CPlayState* from = g.FindState(kStatePlaying, 1.0f);
    const CPlayState* to = g.FindState(kStatePlaying, 8.0f);
    int calls = 0;
    // The first command succeeds and moves from 1 to 2; the second is refused, so the walk ends at
    // 2 on its way to 8.
    const CPlayState* reached = g.Walk(from, to, [&](int, const CPlayState*) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->GetSpeed(), 2.0f);
    // Speeds are normalised: a paused node has speed 0 whatever is asked, playing at 0 means 1.
    EXPECT_EQ(g.FindState(kStatePaused, 5.0f), g.FindState(kStatePaused, 0));
    EXPECT_EQ(g.FindState(kStatePlaying, 0), from);
    EXPECT_EQ(g.FindState(kStatePlaying, 3.0f), nullptr);
}

} // namespace
