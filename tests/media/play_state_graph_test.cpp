#include "media/trans_state_graph.h"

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
            const CTransState* next = state->Next(event);
            EXPECT_EQ(next ? next->GetId() : -1, table[from][event]) << from << " " << event;
        }
    }
    EXPECT_EQ(g.FindState(5), nullptr);
    EXPECT_EQ(g.FindState(-1), nullptr);
}

} // namespace
