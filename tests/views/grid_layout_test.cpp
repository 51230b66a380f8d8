// Layout strings: the built-in tables and the parser's edge cases.
#include "views/grid_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test hands a layout string to ParseLayoutString and compares the resulting window count,
// rows, columns and cell rectangles with a case from a table. One suite takes its strings from the
// program's own tables by index, the other from hand-written bytes. The built-in cases name just a
// few cells, so that test also counts the owner of each grid square. The edge cases compare the
// complete cell list instead, because a skipped number may leave a window without a square.
struct SpanningCell {
    int window; // 1-based
    CRect cell;
};

struct TableCase {
    const char* name;
    // A function pointer, not a span, so the layout table is fetched when the test runs and not
    // while the static case array is being built.
    std::span<const LayoutString> (*table)();
    size_t index;
    int windows;
    int rows;
    int columns;
    // A sample of cells, possibly empty as in playback_1; the tiling check covers the rest. Right
    // and bottom are exclusive: CRect(0, 0, 2, 2) covers columns 0 and 1 of rows 0 and 1.
    std::vector<SpanningCell> cells;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TableCase; without it a failure would print the case as raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class BuiltInLayoutTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(BuiltInLayoutTest, ParsesToItsGridAndTilesItWithoutGapsOrOverlaps) {
    const TableCase& c = GetParam();
    // Stops the test here, since indexing a span past its end is undefined behaviour.
    ASSERT_LT(c.index, c.table().size());
    const GridLayout layout = ParseLayoutString(c.table()[c.index]);
    EXPECT_EQ(layout.windowCount, c.windows);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.columns, c.columns);
    ASSERT_EQ(layout.cells.size(), static_cast<size_t>(c.windows));
    for (const SpanningCell& expected : c.cells)
        EXPECT_EQ(layout.cells[expected.window - 1], expected.cell) << "window " << expected.window;

    // Every grid cell belongs to exactly one window.
    std::vector<int> owners(static_cast<size_t>(layout.rows * layout.columns), 0);
    for (const CRect& cell : layout.cells) {
        // The bounds are asserted before counting so that no index leaves owners. In live_6,
        // window 1 covers (0, 0) to (2, 2) and raises the squares 0, 1, 3 and 4 of 9.
        ASSERT_FALSE(cell.IsRectEmpty());
        ASSERT_GE(cell.left, 0);
        ASSERT_GE(cell.top, 0);
        ASSERT_LE(cell.right, layout.columns);
        ASSERT_LE(cell.bottom, layout.rows);
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                ++owners[static_cast<size_t>(y * layout.columns + x)];
    }
    // 0 would be a gap, 2 or more an overlap.
    for (int owner : owners)
        EXPECT_EQ(owner, 1);
}

const TableCase kTableCases[] = {
    {"live_1", GetLiveViewLayoutStrings, 0, 1, 1, 1, {{1, CRect(0, 0, 1, 1)}}},
    {"live_4", GetLiveViewLayoutStrings, 1, 4, 2, 2, {{4, CRect(1, 1, 2, 2)}}},
    {"live_6",
     GetLiveViewLayoutStrings,
     2,
     6,
     3,
     3,
     {{1, CRect(0, 0, 2, 2)}, {2, CRect(2, 0, 3, 1)}, {4, CRect(0, 2, 1, 3)}}},
    {"live_8", GetLiveViewLayoutStrings, 3, 8, 4, 4, {{1, CRect(0, 0, 3, 3)}, {4, CRect(3, 2, 4, 3)}}},
    {"live_9", GetLiveViewLayoutStrings, 4, 9, 3, 3, {{9, CRect(2, 2, 3, 3)}}},
    {"live_10",
     GetLiveViewLayoutStrings,
     5,
     10,
     4,
     4,
     {{1, CRect(0, 0, 2, 2)}, {6, CRect(0, 2, 2, 4)}, {10, CRect(3, 3, 4, 4)}}},
    {"live_16", GetLiveViewLayoutStrings, 6, 16, 4, 4, {{16, CRect(3, 3, 4, 4)}}},
    {"live_25", GetLiveViewLayoutStrings, 7, 25, 5, 5, {{13, CRect(2, 2, 3, 3)}}},
    {"live_36", GetLiveViewLayoutStrings, 8, 36, 6, 6, {{36, CRect(5, 5, 6, 6)}}},
    {"live_row_of_4", GetLiveViewLayoutStrings, 9, 4, 1, 4, {{4, CRect(3, 0, 4, 1)}}},
    {"playback_1", GetPlaybackLayoutStrings, 0, 1, 1, 1, {}},
    {"playback_4", GetPlaybackLayoutStrings, 1, 4, 2, 2, {{3, CRect(0, 1, 1, 2)}}},
    {"playback_row_of_4", GetPlaybackLayoutStrings, 2, 4, 1, 4, {{2, CRect(1, 0, 2, 1)}}},
};

INSTANTIATE_TEST_SUITE_P(Tables, BuiltInLayoutTest, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases above use the indexes 0 to 9 and 0 to 2, so a layout added without a case fails here.
TEST(LayoutTables, HoldTenLiveViewAndThreePlaybackLayouts) {
    EXPECT_EQ(GetLiveViewLayoutStrings().size(), 10u);
    EXPECT_EQ(GetPlaybackLayoutStrings().size(), 3u);
}

struct EdgeCase {
    const char* name;
    std::vector<BYTE> bytes;
    size_t length; // the span handed to the parser: the first length bytes
    int windows;
    int rows;
    int columns;
    // One rectangle per window number up to the highest; a skipped number keeps an empty one.
    std::vector<CRect> cells;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutStringEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(LayoutStringEdgeTest, Parses) {
    const EdgeCase& c = GetParam();
    const GridLayout layout = ParseLayoutString(LayoutString(c.bytes.data(), c.length));
    EXPECT_EQ(layout.windowCount, c.windows);
    EXPECT_EQ(layout.rows, c.rows);
    // In unequal_rows the first row has three windows and the last has one, and one column is
    // expected: the widest row does not decide.
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.cells, c.cells);
}

// The bytes behind a shortened span are 9s: a parser that read past the span would count nine
// windows.
const EdgeCase kEdgeCases[] = {
    {"one_window", {1, 0, 0}, 3, 1, 1, 1, {CRect(0, 0, 1, 1)}},
    {"leading_zero", {0, 1, 2, 0, 0}, 5, 0, 0, 0, {}},
    {"empty_span", {9, 9}, 0, 0, 0, 0, {}},
    {"skipped_number", {1, 3, 0, 0}, 4, 3, 1, 2, {CRect(0, 0, 1, 1), CRect(), CRect(1, 0, 2, 1)}},
    {"unequal_rows",
     {1, 2, 3, 0, 4, 0, 0},
     7,
     4,
     2,
     1,
     {CRect(0, 0, 1, 1), CRect(1, 0, 2, 1), CRect(2, 0, 3, 1), CRect(0, 1, 1, 2)}},
    {"bytes_after_the_end_ignored", {1, 0, 0, 9, 0, 0}, 6, 1, 1, 1, {CRect(0, 0, 1, 1)}},
    {"span_ends_before_closing_zero", {1, 2, 0, 9, 9}, 3, 2, 1, 2, {CRect(0, 0, 1, 1), CRect(1, 0, 2, 1)}},
    {"span_ends_inside_a_row",
     {1, 2, 0, 3, 4, 9, 9},
     5,
     4,
     2,
     2,
     {CRect(0, 0, 1, 1), CRect(1, 0, 2, 1), CRect(0, 1, 1, 2), CRect(1, 1, 2, 2)}},
};

INSTANTIATE_TEST_SUITE_P(Strings, LayoutStringEdgeTest, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
