#pragma once
// Painters of skin bitmaps: plain and transparent copies, and 3- and 9-slice stretching in which
// only the centre column or row of the source is stretched and the caps keep their size. Sources
// of odd width and height have a true centre; of an even one the last column or row is never drawn.

#include "platform/win/rect.h"
#include "platform/win/types.h"

#include <QtGui/QColor>
#include <QtGui/QRegion>

class QPainter;
class QImage;
class CBitmapEx;

// Copies width x height pixels from (sx, sy) of the bitmap to (x, y), unscaled; with transparent
// set, pixels of the key colour are left out too (magenta always is).
void BlitBitmap(QPainter* dc, const CBitmapEx& bitmap, int x, int y, int width, int height, int sx, int sy,
                BOOL transparent = FALSE, COLORREF key = RGB(255, 0, 255));
void StretchBitmap3H(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src);
void StretchBitmap3V(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src);
void StretchBitmap9(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src);
// The centre is left untouched.
void StretchBitmap9Frame(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src);
// The centre is filled with the colour.
void StretchBitmap9Filled(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src,
                          COLORREF color);

// A bitmap's whole rectangle.
RECT BitmapRect(const CBitmapEx& bitmap);

inline QColor ColorFromRef(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
