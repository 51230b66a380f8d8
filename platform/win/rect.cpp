/*
 * Edge arithmetic for CRect: moving, resizing, reordering crossed edges, and combining two
 * rectangles.
 */
#include "platform/win/rect.h"

#include <algorithm>
#include <utility>

void CRect::OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void CRect::InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
}

void CRect::NormalizeRect() {
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
}

bool CRect::IntersectRect(const RECT& a, const RECT& b) {
    // Edges 0..10 and 5..20 give 5..10; 0..10 and 10..20 merely touch and give 10..10, which is
    // empty. The local result keeps a and b intact while they are read, even if one is this
    // rectangle.
    CRect result(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
    if (result.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    *this = result;
    return true;
}

bool CRect::UnionRect(const RECT& a, const RECT& b) {
    const CRect ra(a), rb(b);
    if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    // An empty input is skipped, or its coordinates would stretch the union.
    if (ra.IsRectEmpty()) {
        *this = rb;
    } else if (rb.IsRectEmpty()) {
        *this = ra;
    } else {
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
    }
    return true;
}
