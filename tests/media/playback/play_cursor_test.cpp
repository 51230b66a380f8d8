/*
 * Tests how a play cursor follows a playback position through a sequence of recorded segments.
 * Reset ties the cursor to a sequence and a time range, SetTime or Advance then moves the
 * position, and the tests check which segment became current, which one comes next and how many
 * seconds count as played. A fixture supplies four segments with a one-second step, a long gap and
 * an overlap, and Walk feeds a list of times to one cursor. The order of those times matters,
 * since a step starts from the segment the step before it left current.
 */
#include "media/playback/sequence_times.h"
#include "media/streams/play_cursor.h"

#include <gtest/gtest.h>

namespace {

// A and B merged (1 s apart), a 10-minute gap, C, and D overlapping C by one second.
class PlayCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The byte counts are ten times the segment lengths in seconds (600, 599, 600 and 601), so
        // the share of a partly covered segment is easy to work out.
        InsertSegment(m_root, At(10, 0, 0), At(10, 10, 0), 0, 3, 6000);
        InsertSegment(m_root, At(10, 10, 1), At(10, 20, 0), 0, 3, 5990);
        InsertSegment(m_root, At(10, 30, 0), At(10, 40, 0), 0, 3, 6000);
        InsertSegment(m_root, At(10, 39, 59), At(10, 50, 0), 0, 3, 6010);
    }
    // Gives 0 without a current segment, so a comparison fails with a message where a dereference
    // would crash.
    uint64_t SegmentStart() const {
        return m_cursor.GetCurrentSegment() ? m_cursor.GetCurrentSegment()->GetStartTime() : 0;
    }

    // Declared before the cursor and so destroyed after it: the segments the cursor points to
    // outlive it.
    CMediaSequence m_root;
    CPlayCursor m_cursor;
};

// A negative elapsed leaves the elapsed seconds of that step unchecked.
struct Step {
    uint64_t time;
    uint64_t segmentStart;
    int elapsed;
};

void Walk(CPlayCursor& cursor, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "time " << step.time);
        cursor.SetTime(step.time);
        // A null segment ends only this function, not the calling test; the trace names the time
        // at which it happened.
        ASSERT_NE(cursor.GetCurrentSegment(), nullptr);
        EXPECT_EQ(cursor.GetCurrentSegment()->GetStartTime(), step.segmentStart);
        EXPECT_EQ(cursor.GetCurrentTime(), step.time);
        if (step.elapsed >= 0)
            EXPECT_EQ(cursor.GetElapsedSeconds(), step.elapsed);
    }
}

TEST_F(PlayCursorTest, ResetTakesTheSequenceRangeWhenNoneIsGiven) {
    m_cursor.Reset(COleDateTime(), COleDateTime(), &m_root);
    EXPECT_EQ(m_cursor.GetRangeStart(), DateAt(10, 0, 0));
    EXPECT_EQ(m_cursor.GetRangeEnd(), DateAt(10, 50, 0));
    // The second shared by C and D counts twice here, giving 2401, while the elapsed seconds count
    // it once and reach 2400 at 10:50:00.
    EXPECT_EQ(m_cursor.GetTotalSeconds(), 1200 + 600 + 601);
    EXPECT_EQ(m_cursor.GetTotalBytes(), 6000u + 5990u + 6000u + 6010u);
    EXPECT_EQ(SegmentStart(), At(10, 0, 0));
    EXPECT_EQ(m_cursor.GetNextSegment()->GetStartTime(), At(10, 10, 1));
    // Before any frame the cursor stands at the range start (a device is asked to play from it).
    EXPECT_EQ(m_cursor.GetCurrentTime(), At(10, 0, 0));

    m_cursor.Reset(DateAt(10, 5, 0), DateAt(10, 35, 0), &m_root);
    EXPECT_EQ(m_cursor.GetTotalSeconds(), 900 + 300);
    // Half of A (300 of its 600 s), the whole of B and half of C.
    EXPECT_EQ(m_cursor.GetTotalBytes(), 3000u + 5990u + 3000u);
    EXPECT_EQ(SegmentStart(), At(10, 0, 0));
    EXPECT_EQ(m_cursor.GetCurrentTime(), At(10, 5, 0));

    // Without a sequence the given range counts for nothing, and the segment held since the Reset
    // before must be gone.
    m_cursor.Reset(DateAt(10, 5, 0), DateAt(10, 35, 0), nullptr);
    EXPECT_EQ(m_cursor.GetTotalSeconds(), 0);
    EXPECT_EQ(m_cursor.GetCurrentSegment(), nullptr);
}

TEST_F(PlayCursorTest, WalksForwardOverMergedRunsGapsAndOverlaps) {
    m_cursor.Reset(COleDateTime(), COleDateTime(), &m_root);
    // Gap time does not count as played: 10:35:00 is 2100 s after the start, and less the 600 s
    // gap that gives 1500. At 10:10:00.5 the cursor is already on B, and 601 is the offset of B's
    // start.
    Walk(m_cursor, {
                       {At(10, 5, 0), At(10, 0, 0), 300},
                       {At(10, 10, 0, 500), At(10, 10, 1), 601},
                       {At(10, 15, 0), At(10, 10, 1), 900},
                       // The tail of a file past its whole seconds stays with it, gap or not.
                       {At(10, 20, 0, 600), At(10, 10, 1), 1200},
                       {At(10, 29, 49), At(10, 10, 1), -1},
                       // Within ten seconds of the next segment's start the cursor moves on.
                       {At(10, 29, 51), At(10, 30, 0), 1200},
                       {At(10, 35, 0), At(10, 30, 0), 1500},
                       {At(10, 40, 0, 500), At(10, 39, 59), 1800},
                       {At(10, 50, 0), At(10, 39, 59), 2400},
                       // Past the last segment nothing is left to move to.
                       {At(10, 50, 3), At(10, 39, 59), -1},
                   });
}

TEST_F(PlayCursorTest, WalksBackwardAfterTheDirectionTurns) {
    m_cursor.Reset(COleDateTime(), COleDateTime(), &m_root);
    // Goes from A straight to D without a seek, past the neighbour B.
    m_cursor.SetTime(At(10, 45, 0));
    ASSERT_EQ(SegmentStart(), At(10, 39, 59));
    // The next segment must follow the new direction at once, before another SetTime.
    m_cursor.SetDirection(1);
    EXPECT_EQ(m_cursor.GetNextSegment()->GetStartTime(), At(10, 30, 0));
    Walk(m_cursor, {
                       {At(10, 39, 58), At(10, 39, 59), -1}, // within the slack
                       {At(10, 35, 0), At(10, 30, 0), 1500},
                       {At(10, 25, 0), At(10, 30, 0), -1}, // in the gap before it
                       {At(10, 15, 0), At(10, 10, 1), 900},
                       {At(10, 2, 0), At(10, 0, 0), 120},
                   });
    EXPECT_EQ(m_cursor.GetNextSegment(), nullptr);
}

TEST_F(PlayCursorTest, ASeekMakesTheTargetSegmentNext) {
    m_cursor.Reset(COleDateTime(), COleDateTime(), &m_root);
    m_cursor.SetTime(At(10, 5, 0));
    m_cursor.OnSeek(DateAt(10, 8, 0)); // within the current segment: nothing to do
    EXPECT_FALSE(m_cursor.HasJumped());

    m_cursor.OnSeek(DateAt(10, 45, 0));
    EXPECT_TRUE(m_cursor.HasJumped());
    EXPECT_EQ(m_cursor.GetNextSegment()->GetStartTime(), At(10, 39, 59));
    // A failed seek puts the play direction's neighbour back.
    m_cursor.UpdateNext();
    EXPECT_EQ(m_cursor.GetNextSegment()->GetStartTime(), At(10, 10, 1));

    m_cursor.OnSeek(DateAt(10, 45, 0));
    Walk(m_cursor, {{At(10, 45, 0), At(10, 39, 59), 2100}});
    EXPECT_FALSE(m_cursor.HasJumped());
    // Back to the start, against the play direction.
    m_cursor.OnSeek(DateAt(10, 1, 0));
    // Once the target is reached, next is again the neighbour in the play direction, here B after
    // A.
    Walk(m_cursor, {{At(10, 1, 0), At(10, 0, 0), 60}});
    EXPECT_EQ(m_cursor.GetNextSegment()->GetStartTime(), At(10, 10, 1));
}

TEST_F(PlayCursorTest, DeviceTimestampsFollowTheSegments) {
    m_cursor.Reset(COleDateTime(), COleDateTime(), &m_root);
    for (uint64_t time : {At(10, 0, 0, 40), At(10, 10, 2), At(10, 30, 0, 80), At(10, 45, 0)}) {
        // The cast keeps only the low 32 bits of the milliseconds, yet Advance must return the
        // full time in microseconds, so the upper part has to come from what the cursor already
        // knows.
        EXPECT_EQ(m_cursor.Advance(uint32_t(time / 1000)), time);
        EXPECT_LE(SegmentStart(), time);
    }
    EXPECT_EQ(SegmentStart(), At(10, 39, 59));
}

TEST(PlayCursor, AOneFileSequenceNeverMoves) {
    CMediaSequence root;
    InsertSegment(root, At(10, 0, 0), At(10, 0, 30));
    CPlayCursor cursor;
    cursor.Reset(COleDateTime(), COleDateTime(), &root);
    // Compared by address below, so a switch to another segment with the same start would be
    // noticed too.
    CMediaSequence* only = cursor.GetCurrentSegment();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(cursor.GetNextSegment(), nullptr);
    for (uint64_t time : {At(9, 0, 0), At(10, 0, 10), At(11, 0, 0)}) {
        cursor.SetTime(time);
        EXPECT_EQ(cursor.GetCurrentSegment(), only);
    }
    cursor.OnSeek(DateAt(12, 0, 0));
    cursor.SetTime(At(12, 0, 0));
    EXPECT_EQ(cursor.GetCurrentSegment(), only);
}

} // namespace
