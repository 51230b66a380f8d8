#include "ui/controls/bitmap_painters.h"

#include "ui/controls/bitmap_ex.h"

#include <QtGui/QPainter>

namespace {

// Copies the source rectangle onto the target rectangle, scaling by nearest neighbour when the
// sizes differ. Parts of the source outside the bitmap are not drawn.
void Piece(QPainter* dc, const QImage& image, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
           int sh) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Clip the source to the image, shrinking the target in proportion.
    const QRect source(sx, sy, sw, sh);
    const QRect clipped = source & image.rect();
    if (clipped.isEmpty())
        return;
    const double fx = double(dw) / sw, fy = double(dh) / sh;
    const QRectF target(dx + (clipped.left() - sx) * fx, dy + (clipped.top() - sy) * fy, clipped.width() * fx,
                        clipped.height() * fy);
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(target, image, QRectF(clipped));
    dc->restore();
}

// Nine-slice with the centre drawn, left alone or filled.
enum class Centre { Stretch, Skip, Fill };

void Nine(QPainter* dc, const CBitmapEx& bitmap, const RECT& d, const RECT& s, Centre centre,
          COLORREF color) {
    if (!bitmap.IsLoaded())
        return;
    const QImage& img = bitmap.GetImage();
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    const int cx = (sw - 1) / 2, cy = (sh - 1) / 2;
    const int mw = dw - sw + 1, mh = dh - sh + 1;

    // One band: corners cx wide and the centre column stretched to mw.
    auto band = [&](int dy, int bandHeight, int sy, int sourceHeight, bool middle) {
        Piece(dc, img, d.left, dy, cx, bandHeight, s.left, sy, cx, sourceHeight);
        if (mw > 0) {
            if (!middle || centre == Centre::Stretch)
                Piece(dc, img, d.left + cx, dy, mw, bandHeight, s.left + cx, sy, 1, sourceHeight);
            else if (centre == Centre::Fill)
                dc->fillRect(QRect(d.left + cx, dy, mw, bandHeight), ColorFromRef(color));
        }
        Piece(dc, img, d.left + cx + std::max(mw, 0), dy, cx, bandHeight, s.left + cx + 1, sy, cx,
              sourceHeight);
    };
    band(d.top, cy, s.top, cy, false);
    if (mh > 0)
        band(d.top + cy, mh, s.top + cy, 1, true);
    band(d.top + cy + std::max(mh, 0), cy, s.top + cy + 1, cy, false);
}

} // namespace

void BlitBitmap(QPainter* dc, const CBitmapEx& bitmap, int x, int y, int width, int height, int sx, int sy,
                BOOL transparent, COLORREF key) {
    if (dc == nullptr || !bitmap.IsLoaded())
        return;
    if (transparent && key != RGB(255, 0, 255)) {
        const QImage part = CBitmapEx::KeyOut(bitmap.GetImage().copy(sx, sy, width, height), key);
        dc->drawImage(QPoint(x, y), part);
        return;
    }
    Piece(dc, bitmap.GetImage(), x, y, width, height, sx, sy, width, height);
}

// Three-slice along one axis: the caps keep their size, the centre line is stretched, and every
// piece spans the destination across the other axis without scaling.
static void Three(QPainter* dc, const CBitmapEx& bitmap, const RECT& d, const RECT& s, bool vertical) {
    if (dc == nullptr || !bitmap.IsLoaded())
        return;
    const QImage& img = bitmap.GetImage();
    const int sLength = vertical ? s.bottom - s.top : s.right - s.left;
    const int dLength = vertical ? d.bottom - d.top : d.right - d.left;
    const int across = vertical ? d.right - d.left : d.bottom - d.top;
    const int cap = (sLength - 1) / 2;
    const int m = dLength - sLength + 1;
    // A piece at offset `at` along the axis, `length` long, from source offset `from`, `count` long.
    auto piece = [&](int at, int length, int from, int count) {
        if (vertical)
            Piece(dc, img, d.left, d.top + at, across, length, s.left, s.top + from, across, count);
        else
            Piece(dc, img, d.left + at, d.top, length, across, s.left + from, s.top, count, across);
    };
    piece(0, cap, 0, cap);
    if (m > 0)
        piece(cap, m, cap, 1);
    piece(cap + std::max(m, 0), cap, cap + 1, cap);
}

void StretchBitmap3H(QPainter* dc, const CBitmapEx& bitmap, const RECT& d, const RECT& s) {
    Three(dc, bitmap, d, s, false);
}

void StretchBitmap3V(QPainter* dc, const CBitmapEx& bitmap, const RECT& d, const RECT& s) {
    Three(dc, bitmap, d, s, true);
}

void StretchBitmap9(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src) {
    if (dc != nullptr)
        Nine(dc, bitmap, dst, src, Centre::Stretch, 0);
}

void StretchBitmap9Frame(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src) {
    if (dc != nullptr)
        Nine(dc, bitmap, dst, src, Centre::Skip, 0);
}

void StretchBitmap9Filled(QPainter* dc, const CBitmapEx& bitmap, const RECT& dst, const RECT& src,
                          COLORREF color) {
    if (dc != nullptr)
        Nine(dc, bitmap, dst, src, Centre::Fill, color);
}

RECT BitmapRect(const CBitmapEx& bitmap) {
    return RECT{0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
}
