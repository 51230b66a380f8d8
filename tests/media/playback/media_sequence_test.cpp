/*
 * Checks how CMediaSequence keeps recorded segments as a tree in time order. Segments are inserted
 * as leaves, close ones of equal types are gathered under a common group node, and a chain links
 * the leaves across the groups. The tests insert spans through InsertSegment and then compare the
 * leaf chain, the number of nodes below the root and the answers to time and size queries.
 * ExpectConsistent compares the tree with the chain after inserts that change the structure.
 */
#include "media/playback/sequence_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Span {
    uint64_t start, end;
    // Lets whole lists of spans be compared with EXPECT_EQ.
    bool operator==(const Span&) const = default;
};

// Follows the leaf chain and not the tree, so the result is the same whether segments were merged
// into a group or stand alone.
std::vector<Span> LeafSpans(const CMediaSequence& root) {
    std::vector<Span> spans;
    for (const CMediaSequence* leaf = root.GetFirstLeaf(); leaf; leaf = leaf->GetNextLeaf())
        spans.push_back({leaf->GetStartTime(), leaf->GetEndTime()});
    return spans;
}

// The tree's links agree with each other: children point back at their parent and siblings, every
// node's first and last leaf are those of its subtree, and the leaf chain runs through the leaves in
// tree order both ways.
void ExpectConsistent(CMediaSequence& root) {
    std::vector<CMediaSequence*> leaves;
    // Visits children before their parent, which puts the leaves in tree order. The root itself
    // isn't visited, so its first and last leaf are checked separately below.
    root.ForEach([&](CMediaSequence& node) {
        if (node.IsLeaf()) {
            leaves.push_back(&node);
            EXPECT_EQ(node.GetFirstLeaf(), &node);
            EXPECT_EQ(node.GetLastLeaf(), &node);
            EXPECT_EQ(node.GetFirstChild(), nullptr);
        } else {
            EXPECT_NE(node.GetFirstChild(), nullptr);
            EXPECT_EQ(node.GetFirstLeaf(), node.GetFirstChild()->GetFirstLeaf());
            EXPECT_EQ(node.GetLastLeaf(), node.GetLastChild()->GetLastLeaf());
        }
        for (CMediaSequence* child = node.GetFirstChild(); child; child = child->GetNextSibling()) {
            EXPECT_EQ(child->GetParent(), &node);
            if (child->GetNextSibling())
                EXPECT_EQ(child->GetNextSibling()->GetPrevSibling(), child);
        }
        return true;
    });
    // Guards front and back, which are undefined on an empty list; an empty sequence therefore
    // fails here.
    ASSERT_FALSE(leaves.empty());
    EXPECT_EQ(root.GetFirstLeaf(), leaves.front());
    EXPECT_EQ(root.GetLastLeaf(), leaves.back());
    std::vector<CMediaSequence*> forward, backward;
    for (CMediaSequence* leaf = root.GetFirstLeaf(); leaf; leaf = leaf->GetNextLeaf())
        forward.push_back(leaf);
    for (CMediaSequence* leaf = root.GetLastLeaf(); leaf; leaf = leaf->GetPrevLeaf())
        backward.insert(backward.begin(), leaf);
    EXPECT_EQ(forward, leaves);
    EXPECT_EQ(backward, leaves);
    for (size_t i = 1; i < leaves.size(); ++i)
        EXPECT_LE(leaves[i - 1]->GetStartTime(), leaves[i]->GetStartTime());
    for (CMediaSequence* leaf : leaves)
        EXPECT_LE(leaf->GetStartTime(), leaf->GetEndTime());
}

// On the root this counts runs and not segments: a merged pair is one child.
int CountChildren(const CMediaSequence& node) {
    int n = 0;
    for (const CMediaSequence* c = node.GetFirstChild(); c; c = c->GetNextSibling())
        ++n;
    return n;
}

struct PairCase {
    const char* name;
    uint64_t secondStart;
    int secondEvent;
    int secondRecord;
    // What InsertSegment returns: 0 when the segment went in as given, merged or not, and -1 when
    // its start was moved, though it was inserted all the same.
    int result;
    int rootChildren;
    uint64_t leafStart; // the second segment as stored
};

// The first segment is 10:00:00 to 10:10:00, event 0, record 3; the second ends at 10:20:00.
TEST(MediaSequence, MergesCloseSegmentsOfEqualTypesAndTrimsOverlaps) {
    // The limit is two seconds on either side of 10:10:00. A gap of 1.999 s merges and one of 2 s
    // doesn't. An overlap of 1.999 s is left as it is, without merging, while one of 2 s moves the
    // start to 10:10:00; the two then touch and merge if their types are equal.
    const PairCase cases[] = {
        {"gap of one second merges", At(10, 10, 1), 0, 3, 0, 1, At(10, 10, 1)},
        {"gap just under two seconds merges", At(10, 10, 1, 999), 0, 3, 0, 1, At(10, 10, 1, 999)},
        {"gap of two seconds stays apart", At(10, 10, 2), 0, 3, 0, 2, At(10, 10, 2)},
        {"other event type stays apart", At(10, 10, 1), 2, 3, 0, 2, At(10, 10, 1)},
        {"other record type stays apart", At(10, 10, 1), 0, 7, 0, 2, At(10, 10, 1)},
        {"touching merges", At(10, 10, 0), 0, 3, 0, 1, At(10, 10, 0)},
        {"overlap under two seconds neither trims nor merges", At(10, 9, 58, 1), 0, 3, 0, 2,
         At(10, 9, 58, 1)},
        {"overlap of two seconds is trimmed and then merges", At(10, 9, 58), 0, 3, -1, 1, At(10, 10, 0)},
        {"trimmed with another type stays apart", At(10, 5, 0), 1, 3, -1, 2, At(10, 10, 0)},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaSequence root;
        ASSERT_EQ(InsertSegment(root, At(10, 0, 0), At(10, 10, 0)), 0);
        EXPECT_EQ(InsertSegment(root, c.secondStart, At(10, 20, 0), c.secondEvent, c.secondRecord), c.result);
        EXPECT_EQ(CountChildren(root), c.rootChildren);
        // Merging changes only the grouping: both segments stay leaves with times of their own.
        EXPECT_EQ(LeafSpans(root),
                  (std::vector<Span>{{At(10, 0, 0), At(10, 10, 0)}, {c.leafStart, At(10, 20, 0)}}));
        // The group is a node of its own above the two leaves and spans from the start of the
        // first to the end of the second.
        if (c.rootChildren == 1) {
            EXPECT_FALSE(root.GetFirstChild()->IsLeaf());
            EXPECT_EQ(root.GetFirstChild()->GetStartTime(), At(10, 0, 0));
            EXPECT_EQ(root.GetFirstChild()->GetEndTime(), At(10, 20, 0));
        }
        ExpectConsistent(root);
    }
}

TEST(MediaSequence, HitsAlreadyCoveredInsertNothing) {
    struct Case {
        const char* name;
        uint64_t start, end;
    } cases[] = {
        {"duplicate", At(10, 0, 0), At(10, 10, 0)},
        {"inside", At(10, 2, 0), At(10, 5, 0)},
        {"ending with it", At(10, 5, 0), At(10, 10, 0)},
        {"inverted", At(10, 30, 0), At(10, 20, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaSequence root;
        InsertSegment(root, At(10, 0, 0), At(10, 10, 0));
        // The same -1 as for a trimmed segment, so the code alone doesn't tell whether something
        // was inserted; the list of spans does.
        EXPECT_EQ(InsertSegment(root, c.start, c.end), -1);
        EXPECT_EQ(LeafSpans(root), (std::vector<Span>{{At(10, 0, 0), At(10, 10, 0)}}));
    }
}

TEST(MediaSequence, AGrownGroupMergesWithItsNewNeighbour) {
    // The middle segment joins the first and the grown group then joins the last: one run.
    CMediaSequence root;
    InsertSegment(root, At(10, 0, 0), At(10, 10, 0));
    InsertSegment(root, At(10, 20, 1), At(10, 30, 0));
    // Half an hour away and of another event type, so it stays a child of its own throughout.
    InsertSegment(root, At(11, 0, 0), At(11, 10, 0), 1);
    ASSERT_EQ(CountChildren(root), 3);
    // Leaves one second free on both sides, 10:10:00 to 10:10:01 and 10:20:00 to 10:20:01, so it
    // closes the run and three children become two.
    EXPECT_EQ(InsertSegment(root, At(10, 10, 1), At(10, 20, 0)), 0);
    EXPECT_EQ(CountChildren(root), 2);
    EXPECT_EQ(root.GetFirstChild()->GetEndTime(), At(10, 30, 0));
    EXPECT_EQ(LeafSpans(root).size(), 4u);
    ExpectConsistent(root);
    for (int minute : {5, 15, 25})
        EXPECT_NE(root.FindAt(DateAt(10, minute, 0)), nullptr);
    EXPECT_EQ(root.FindAt(DateAt(10, 15, 0))->GetStartTime(), At(10, 10, 1));
}

TEST(MediaSequence, SegmentsInAnyOrderKeepTheChainInTimeOrder) {
    // Half-hour files with gaps of 1.6 s (merged) and overlaps of 0.2 s (kept apart), some runs
    // broken by another event type, inserted in a shuffled order.
    std::vector<std::pair<uint64_t, int>> starts;
    for (int i = 0; i < 40; ++i)
        starts.push_back({At(8, 0, 0) + uint64_t(i) * 1800 * 1000000 + (i % 3) * 600000, i % 7 == 0 ? 2 : 0});
    // A fixed seed repeats the same numbers on each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(starts.begin(), starts.end(), random);
        CMediaSequence root;
        for (auto [start, event] : starts)
            EXPECT_EQ(InsertSegment(root, start, start + 1799ull * 1000000, event), 0);
        ExpectConsistent(root);
        EXPECT_EQ(LeafSpans(root).size(), starts.size());
        // Fewer children than segments shows that runs were merged.
        EXPECT_LT(CountChildren(root), int(starts.size()));
    }
}

TEST(MediaSequence, FindAtWholeSecondsWithInclusiveEnds) {
    CMediaSequence root;
    InsertSegment(root, At(10, 0, 0), At(10, 10, 0, 500));
    InsertSegment(root, At(10, 10, 0, 800), At(10, 20, 0)); // merged, sharing second 10:10:00
    InsertSegment(root, At(11, 0, 0), At(11, 10, 0));
    struct Case {
        COleDateTime time;
        // Zero can mean none because no segment here starts at time 0.
        uint64_t expectedStart; // 0: none
    } cases[] = {
        {DateAt(10, 0, 0), At(10, 0, 0)},
        {DateAt(10, 10, 0), At(10, 0, 0)}, // the shared second belongs to the first
        {DateAt(10, 10, 1), At(10, 10, 0, 800)},
        {DateAt(10, 20, 0), At(10, 10, 0, 800)},
        {DateAt(10, 20, 1), 0},
        {DateAt(10, 40, 0), 0},
        {DateAt(11, 10, 0), At(11, 0, 0)},
        {DateAt(9, 59, 59), 0},
        {COleDateTime(), 0},
    };
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    // A time marked invalid finds nothing, just like a valid one outside the segments.
    EXPECT_EQ(root.FindAt(invalid), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.Format("%H:%M:%S").toStdString());
        CMediaSequence* leaf = root.FindAt(c.time);
        if (c.expectedStart == 0) {
            EXPECT_EQ(leaf, nullptr);
        } else {
            ASSERT_NE(leaf, nullptr);
            EXPECT_TRUE(leaf->IsLeaf());
            EXPECT_EQ(leaf->GetStartTime(), c.expectedStart);
        }
    }
}

TEST(MediaSequence, SizesAndSecondsInRanges) {
    CMediaSequence root;
    // Bytes are spread evenly over a segment's length: 6000 over 600 s here, and 600 over 600 s,
    // one byte a second, in the next.
    InsertSegment(root, At(10, 0, 0), At(10, 10, 0), 0, 3, 6000); // 10 bytes a second
    InsertSegment(root, At(10, 10, 1), At(10, 20, 1), 0, 3, 600); // merged with the first
    InsertSegment(root, At(11, 0, 0), At(11, 0, 0), 0, 3, 777);   // no length
    InsertSegment(root, At(12, 0, 0), At(12, 0, 10), 1, 3, 3);    // 0.3 bytes a second
    struct Case {
        const char* name;
        uint64_t start, end, bytes;
        int seconds;
    } cases[] = {
        {"everything", At(9, 0, 0), At(13, 0, 0), 6000 + 600 + 777 + 3, 1211},
        {"half of the first", At(10, 0, 0), At(10, 5, 0), 3000, 300},
        {"across the merged pair", At(10, 9, 0), At(10, 11, 1), 600 + 60, 121},
        {"the instant of the empty segment", At(11, 0, 0), At(11, 0, 0), 777, 0},
        {"around the empty segment", At(10, 59, 0), At(11, 1, 0), 777, 0},
        {"just past the empty segment", At(11, 0, 1), At(11, 1, 0), 0, 0},
        {"truncated bytes, seconds rounded half up", At(12, 0, 0), At(12, 0, 4, 500), 1, 5},
        {"nothing", At(13, 0, 0), At(14, 0, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(root.GetSizeInRange(c.start, c.end), c.bytes);
        EXPECT_EQ(root.GetSecondsInRange(c.start, c.end), c.seconds);
    }
    EXPECT_EQ(root.GetSizeInRange(DateAt(10, 0, 0), DateAt(10, 5, 0)), 3000u);
    // A node below the root counts its own span.
    EXPECT_EQ(root.GetFirstChild()->GetSecondsInRange(At(10, 0, 0), At(13, 0, 0)), 1201);
}

TEST(MediaSequence, ForEachVisitsSubtreesFirstAndStopsOnFalse) {
    CMediaSequence root;
    InsertSegment(root, At(10, 0, 0), At(10, 10, 0));
    InsertSegment(root, At(10, 10, 1), At(10, 20, 0));
    InsertSegment(root, At(11, 0, 0), At(11, 10, 0));
    std::vector<std::pair<uint64_t, bool>> visited;
    EXPECT_TRUE(root.ForEach([&](CMediaSequence& node) {
        visited.push_back({node.GetStartTime(), node.IsLeaf()});
        return true;
    }));
    // A group has the start time of its first leaf, so 10:00:00 appears twice; the flag tells the
    // leaf from the group, which follows both its leaves.
    EXPECT_EQ(visited,
              (std::vector<std::pair<uint64_t, bool>>{
                  {At(10, 0, 0), true}, {At(10, 10, 1), true}, {At(10, 0, 0), false}, {At(11, 0, 0), true}}));
    int calls = 0;
    // The second call returns false, which ends the walk at once and becomes the result of
    // ForEach.
    EXPECT_FALSE(root.ForEach([&](CMediaSequence&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);

    root.Clear();
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_EQ(root.GetFirstLeaf(), nullptr);
    EXPECT_EQ(root.FindAt(DateAt(10, 5, 0)), nullptr);
    // A cleared sequence can be filled again, and a span it held before is no longer taken as a
    // duplicate.
    EXPECT_EQ(InsertSegment(root, At(10, 0, 0), At(10, 10, 0)), 0);
    ExpectConsistent(root);
}

} // namespace
