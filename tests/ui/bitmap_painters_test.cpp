/*
 * Checks the bitmap painters pixel by pixel, using sources whose colours encode their own
 * coordinates, so a pixel on the canvas tells which source pixel was drawn there. The canvas
 * starts in a colour the sources do not contain, which makes undrawn pixels recognisable. The
 * later tests cover the transparent colour, regions built from a picture, and what loading does
 * with unknown names.
 */
#include "ui/controls/bitmap_ex.h"
#include "ui/controls/bitmap_painters.h"
#include "ui_test_support.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

namespace {

// A source whose every pixel names its column and row.
CBitmapEx Source(int w, int h) {
    // Blue is 77 everywhere and marks a pixel as coming from the source. Coordinates are
    // multiplied by 10, so they fit a colour byte only up to 25; the sources here are at most 9
    // wide.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 10, 77));
    CBitmapEx bitmap;
    bitmap.Attach(image);
    return bitmap;
}

QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Blue is 3 here, not 77, so an untouched pixel cannot be taken for a source pixel.
    image.fill(qRgb(1, 2, 3));
    return image;
}

// Source column of every destination column in row 0.
std::vector<int> Columns(const QImage& image, int width) {
    std::vector<int> out;
    for (int x = 0; x < width; ++x) {
        const QRgb p = image.pixel(x, 0);
        // Undoes the encoding: red 50 with blue 77 is column 5, and anything without the marker
        // becomes -1.
        out.push_back(qBlue(p) == 77 ? qRed(p) / 10 : -1);
    }
    return out;
}

TEST(BitmapPainters, ThreeSliceStretchesOnlyTheCentreColumn) {
    EnsureApp();
    const CBitmapEx source = Source(9, 4);
    struct Case {
        int width;
        std::vector<int> columns;
    };
    // The source is 9 wide, so four columns stand on each side of centre column 4. At width 20 the
    // centre fills 20 - 4 - 4 = 12 pixels; at width 5 the left part takes four and leaves one
    // pixel, which shows column 5.
    const Case cases[] = {
        {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},                                   // exact copy
        {5, {0, 1, 2, 3, 5}},                                               // middle skipped, right cap at 4
        {20, {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6, 7, 8}}, // middle over 12 pixels
    };
    for (const Case& c : cases) {
        QImage canvas = Canvas(24, 4);
        QPainter painter(&canvas);
        StretchBitmap3H(&painter, source, RECT{0, 0, c.width, 4}, RECT{0, 0, 9, 4});
        // Painting is finished before the image is read, so all drawing has reached the pixels.
        painter.end();
        EXPECT_EQ(Columns(canvas, c.width), c.columns) << c.width;
    }
    // An even-width source never draws its last column.
    const CBitmapEx even = Source(8, 1);
    QImage canvas = Canvas(8, 1);
    QPainter painter(&canvas);
    StretchBitmap3H(&painter, even, RECT{0, 0, 8, 1}, RECT{0, 0, 8, 1});
    painter.end();
    // Columns 0 to 6 land on their own places, and x = 7 keeps the canvas colour, which reads back
    // as -1.
    EXPECT_EQ(Columns(canvas, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, -1}));
}

TEST(BitmapPainters, NineSliceKeepsCornersAtEverySize) {
    EnsureApp();
    const CBitmapEx source = Source(9, 9);
    // Covers the exact size, growth in both directions and growth in height alone, where the width
    // must stay a plain copy.
    for (const QSize size : {QSize(9, 9), QSize(15, 11), QSize(40, 30), QSize(9, 25)}) {
        QImage canvas = Canvas(size.width(), size.height());
        QPainter painter(&canvas);
        StretchBitmap9(&painter, source, CRect(QRect(QPoint(0, 0), size)), RECT{0, 0, 9, 9});
        painter.end();
        const int r = size.width() - 1, b = size.height() - 1;
        EXPECT_EQ(canvas.pixel(0, 0), source.GetImage().pixel(0, 0)) << size.width();
        EXPECT_EQ(canvas.pixel(r, 0), source.GetImage().pixel(8, 0)) << size.width();
        EXPECT_EQ(canvas.pixel(0, b), source.GetImage().pixel(0, 8)) << size.width();
        EXPECT_EQ(canvas.pixel(r, b), source.GetImage().pixel(8, 8)) << size.width();
        // (3, 3) is the innermost pixel of the 4 x 4 top-left corner, so it matches only if the
        // corner is copied without scaling.
        EXPECT_EQ(canvas.pixel(3, 3), source.GetImage().pixel(3, 3)) << size.width();
        // The centre is the source's centre pixel.
        EXPECT_EQ(canvas.pixel(size.width() / 2, size.height() / 2), source.GetImage().pixel(4, 4))
            << size.width();
    }
    QImage frame = Canvas(20, 20), filled = Canvas(20, 20);
    QPainter p1(&frame), p2(&filled);
    // The frame variant leaves the middle alone, so (10, 10) keeps the canvas colour, while the
    // filled variant paints the given colour there.
    StretchBitmap9Frame(&p1, source, RECT{0, 0, 20, 20}, RECT{0, 0, 9, 9});
    StretchBitmap9Filled(&p2, source, RECT{0, 0, 20, 20}, RECT{0, 0, 9, 9}, RGB(200, 100, 50));
    p1.end();
    p2.end();
    EXPECT_EQ(frame.pixel(10, 10), qRgb(1, 2, 3));
    EXPECT_EQ(filled.pixel(10, 10), qRgb(200, 100, 50));
    EXPECT_EQ(frame.pixel(0, 0), source.GetImage().pixel(0, 0));
}

TEST(BitmapPainters, MagentaIsTransparentAndOutsideRegions) {
    LoadTestAppearance();
    CBitmapEx corners;
    ASSERT_TRUE(corners.LoadFromSkin("corners")); // 5 x 3, magenta at both ends of the middle row
    QImage canvas = Canvas(5, 3);
    QPainter painter(&canvas);
    BlitBitmap(&painter, corners, 0, 0, 5, 3, 0, 0);
    painter.end();
    // The magenta pixel was skipped and the canvas shows through, while its neighbour was drawn.
    EXPECT_EQ(canvas.pixel(0, 1), qRgb(1, 2, 3));
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(0x11, 0x22, 0x33));
    // The region follows the same rule as the blit: magenta pixels are outside, so both ends of
    // the middle row are missing.
    const QRegion region = CBitmapEx::RegionOf(corners.GetImage());
    EXPECT_FALSE(region.contains(QPoint(0, 1)));
    EXPECT_FALSE(region.contains(QPoint(4, 1)));
    EXPECT_TRUE(region.contains(QPoint(4, 0))); // the right-most column counts
    EXPECT_TRUE(region.contains(QPoint(2, 1)));
}

TEST(BitmapPainters, UnknownNamesGiveThePlaceholder) {
    LoadTestAppearance();
    CBitmapEx bitmap;
    // An unknown name still counts as success and yields a 28 x 30 placeholder, so callers cannot
    // detect a missing picture from the return value.
    EXPECT_TRUE(bitmap.LoadFromSkin("no_such_bitmap"));
    EXPECT_EQ(bitmap.GetWidth(), 28);
    EXPECT_EQ(bitmap.GetHeight(), 30);
    EXPECT_TRUE(bitmap.LoadFromSkin("huge_id")); // the low 16 bits of 65638 name bitmap 102
    // 65638 is 65536 + 102, so the low 16 bits leave 102, whose width of 90 tells it from the
    // placeholder.
    EXPECT_EQ(bitmap.GetWidth(), 90);
    // Files behave differently from skin names: a failed load returns false and also drops the
    // bitmap held until then.
    EXPECT_FALSE(bitmap.LoadFromFile("/nonexistent/logo.bmp"));
    EXPECT_FALSE(bitmap.IsLoaded());
}

} // namespace
