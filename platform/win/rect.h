/*
 * Plain coordinate structs, and classes derived from them that add arithmetic, hit tests and
 * implicit Qt conversions. The derived classes hold no data of their own, so each is built from
 * its plain base by a simple copy. CRect keeps its edges as given: an inverted rectangle is stored
 * unchanged and counts as empty, and NormalizeRect is what puts the edges in order. Moves and size
 * changes end in the two-integer OffsetRect and the four-edge InflateRect.
 */
#pragma once
// Points, sizes and rectangles with Win32 semantics: a rectangle's right and bottom edges are
// exclusive, so its width is right - left. Conversions to and from Qt keep the covered pixels.

#include "platform/win/types.h"

#include <QPoint>
#include <QRect>
#include <QSize>

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(const POINT& p) : POINT(p) {}
    CPoint(const QPoint& p) : POINT{p.x(), p.y()} {}

    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    QPoint ToQPoint() const { return QPoint(x, y); }
    operator QPoint() const { return ToQPoint(); }

    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
};

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    CSize(const SIZE& s) : SIZE(s) {}
    CSize(const QSize& s) : SIZE{s.width(), s.height()} {}

    QSize ToQSize() const { return QSize(cx, cy); }
    operator QSize() const { return ToQSize(); }

    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const CSize& o) const { return !(*this == o); }
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    CRect(const CPoint& topLeft, const CSize& size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    CRect(const CPoint& topLeft, const CPoint& bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
    // Built from width and height because QRect::right() is left + width - 1: a QRect at 10 with
    // width 5 reports right 14, while the exclusive edge here must be 15.
    CRect(const QRect& r) : RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half toward zero: edges 0 and 5 give 2, -5 and 0 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty when it covers no pixel (also when inverted).
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than empty: 5, 5, 5, 5 is empty but not null.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Edges 0..10 contain 0 and 9 but not 10, so adjoining rectangles never both claim a point. An
    // empty or inverted rectangle contains none.
    bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool EqualRect(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }

    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void OffsetRect(int dx, int dy);
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    // Shifts all edges by the same difference, so width and height stay as they were.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void InflateRect(int dx, int dy) { InflateRect(dx, dy, dx, dy); }
    void InflateRect(int l, int t, int r, int b);
    // Each side moves in by the full amount, so the width shrinks by twice dx. Too large a value
    // crosses the edges: 0..4 deflated by 3 becomes 3..1, which is empty.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy, -dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect();
    // Both return false and leave an empty rectangle when the result covers nothing.
    bool IntersectRect(const RECT& a, const RECT& b);
    bool UnionRect(const RECT& a, const RECT& b);

    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    operator QRect() const { return ToQRect(); }

    bool operator==(const CRect& o) const { return EqualRect(o); }
    bool operator!=(const CRect& o) const { return !EqualRect(o); }
};
