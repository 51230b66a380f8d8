/*
 * Turns byte strings into cell rectangles for the video grid and holds the built-in strings.
 * Parsing walks a string twice, first to size the list of rectangles, then to stretch each
 * window's rectangle over the cells that carry its number. The built-in strings are constants with
 * static lifetime, and the two getters return views of their tables without copying.
 */
#include "views/grid_layout.h"

#include <algorithm>
#include <array>

GridLayout ParseLayoutString(LayoutString bytes) {
    GridLayout layout;

    // First pass: the window count, so that every cell rectangle exists before the second pass.
    int highest = 0;
    bool rowStart = true;
    for (BYTE b : bytes) {
        if (b == 0 && rowStart)
            break;
        rowStart = b == 0;
        highest = std::max<int>(highest, b);
    }
    // Both passes stop at the same closing 0, so no number met below exceeds highest and b - 1
    // stays inside this list.
    layout.cells.assign(static_cast<size_t>(highest), CRect());

    int x = 0;
    int y = 0;
    for (BYTE b : bytes) {
        if (b == 0) {
            if (x == 0)
                break;
            layout.columns = x;
            x = 0;
            ++y;
            continue;
        }
        CRect& cell = layout.cells[b - 1];
        // An empty rectangle marks the first cell of a window; repeats stretch it. In kLive6
        // window 1 starts as (0, 0, 1, 1), the next cell moves right to 2, and the second row
        // moves bottom to 2.
        if (cell.IsRectEmpty()) {
            cell = CRect(x, y, x + 1, y + 1);
        } else {
            if (x < cell.left)
                cell.left = x;
            else if (x >= cell.right)
                cell.right = x + 1;
            if (y < cell.top)
                cell.top = y;
            else if (y >= cell.bottom)
                cell.bottom = y + 1;
        }
        ++x;
    }
    if (x > 0) { // the span ended inside a row
        layout.columns = x;
        ++y;
    }
    layout.rows = y;
    layout.windowCount = highest;
    return layout;
}

namespace {

constexpr BYTE kLive1[] = {1, 0, 0};
constexpr BYTE kLive4[] = {1, 2, 0, 3, 4, 0, 0};
constexpr BYTE kLive6[] = {1, 1, 2, 0, 1, 1, 3, 0, 4, 5, 6, 0, 0};
constexpr BYTE kLive8[] = {1, 1, 1, 2, 0, 1, 1, 1, 3, 0, 1, 1, 1, 4, 0, 5, 6, 7, 8, 0, 0};
constexpr BYTE kLive9[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0};
constexpr BYTE kLive10[] = {1, 1, 2, 3, 0, 1, 1, 4, 5, 0, 6, 6, 7, 8, 0, 6, 6, 9, 10, 0, 0};
constexpr BYTE kRowOf4[] = {1, 2, 3, 4, 0, 0};

// n rows of n windows numbered from 1, each row closed, then the layout's closing 0.
template <int N> constexpr std::array<BYTE, N*(N + 1) + 1> SquareLayout() {
    // A row takes N + 1 bytes, so N = 4 needs 4 * 5 + 1 = 21. N must stay below 16, where the last
    // number, 256, would wrap to 0 in a BYTE and read as a row end.
    std::array<BYTE, N*(N + 1) + 1> bytes{};
    size_t at = 0;
    for (int row = 0; row < N; ++row) {
        for (int column = 0; column < N; ++column)
            bytes[at++] = static_cast<BYTE>(row * N + column + 1);
        bytes[at++] = 0;
    }
    bytes[at] = 0;
    return bytes;
}

constexpr auto kLive16 = SquareLayout<4>();
constexpr auto kLive25 = SquareLayout<5>();
constexpr auto kLive36 = SquareLayout<6>();

const LayoutString kLiveViewLayouts[] = {kLive1,  kLive4,  kLive6,  kLive8,  kLive9,
                                         kLive10, kLive16, kLive25, kLive36, kRowOf4};
const LayoutString kPlaybackLayouts[] = {kLive1, kLive4, kRowOf4};

} // namespace

std::span<const LayoutString> GetLiveViewLayoutStrings() {
    return kLiveViewLayouts;
}

std::span<const LayoutString> GetPlaybackLayoutStrings() {
    return kPlaybackLayouts;
}
