#pragma once
// Split-screen layouts of the video grid. A layout string is a run of bytes: 1 to 255 is the 1-based
// number of the window in the next cell of the current row, a 0 ends the row, and a 0 where a row
// would start ends the layout. A window spanning several cells repeats its number in each.

#include "platform/win/rect.h"
#include "platform/win/types.h"

#include <span>
#include <vector>

using LayoutString = std::span<const BYTE>;

struct GridLayout {
    int windowCount = 0; // the highest window number of the string
    int rows = 0;
    int columns = 0; // cells in the last row
    // One rectangle per window number 1..windowCount (index 0 is window 1), in cells, right and
    // bottom exclusive; a number the string skips keeps an empty rectangle.
    std::vector<CRect> cells;
};

// Parses one layout string. The string ends at its terminating 0 or at the end of the span,
// whichever comes first; a span that ends inside a row ends that row too.
GridLayout ParseLayoutString(LayoutString bytes);

// The built-in tables, in the order the grid ranks layouts of equal window count: live view (1, 4,
// 6, 8, 9, 10, 16, 25, 36 windows and four in one row) and playback (1, 2 x 2, four in one row).
std::span<const LayoutString> GetLiveViewLayoutStrings();
std::span<const LayoutString> GetPlaybackLayoutStrings();
