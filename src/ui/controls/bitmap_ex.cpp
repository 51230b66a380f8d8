/*
 * Loads pictures, makes their magenta pixels transparent and can turn a picture back into a
 * region. LoadFromSkin goes through SkinBitmap, which finds the data in the skin module, decodes
 * and keys it and keeps the result; LoadFromFile goes through Attach, which does the keying there.
 * RegionOf reverses the keying first, because CreateRegionFromBitmap looks at colour and not at
 * alpha.
 */
#include "ui/controls/bitmap_ex.h"

#include "resources/skin/skin_library.h"
#include "ui/appearance_manager.h"

#include <QtCore/QHash>
#include <QtGui/QPainter>

#include <dlfcn.h>

#include <vector>

namespace {

// Skin pictures are decoded once per process.
QImage SkinBitmap(void* module, int id) {
    static QHash<int, QImage> cache;
    // Only the low 16 bits name the resource, and 0 means there is none.
    const int resourceId = id & 0xFFFF;
    if (module == nullptr || resourceId == 0)
        return QImage();
    const auto cached = cache.constFind(resourceId);
    if (cached != cache.constEnd())
        return *cached;
    auto find = reinterpret_cast<SkinFindBitmapFunc>(dlsym(module, kSkinFindBitmapExport));
    const void* data = nullptr;
    uint32_t size = 0;
    QImage image;
    if (find != nullptr && find(resourceId, &data, &size) == 0)
        image = CBitmapEx::KeyOut(QImage::fromData(static_cast<const uchar*>(data), static_cast<int>(size)));
    // A failed lookup is not stored, so the next call tries again.
    if (!image.isNull())
        cache.insert(resourceId, image);
    return image;
}

} // namespace

QImage CBitmapEx::KeyOut(const QImage& image, COLORREF key) {
    if (image.isNull())
        return image;
    // The comparison needs colours that are not scaled by alpha, so the premultiplied format comes
    // only at the end.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Alpha is left out of the comparison, so a pixel of the key colour is cleared whatever
        // its opacity.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == (keyRgb & 0xFFFFFFu))
                line[x] = 0;
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage CBitmapEx::KeyedToMagenta(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Only fully transparent pixels turn magenta; half-transparent ones become opaque and so
        // count as part of the region.
        for (int x = 0; x < out.width(); ++x)
            line[x] = qAlpha(line[x]) == 0 ? qRgb(255, 0, 255) : (line[x] | 0xFF000000u);
    }
    return out.convertToFormat(QImage::Format_RGB32);
}

QRegion CBitmapEx::RegionOf(const QImage& image) {
    return CreateRegionFromBitmap(KeyedToMagenta(image));
}

QImage CBitmapEx::Placeholder() {
    static const QImage placeholder = [] {
        QImage image(28, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(58, 64, 72));
        QPainter p(&image);
        p.setPen(QColor(120, 128, 138));
        // The outline reaches one pixel past the given size, so 27 x 29 covers the last column and
        // row of the 28 x 30 picture.
        p.drawRect(0, 0, 27, 29);
        p.drawLine(4, 4, 23, 25);
        p.drawLine(23, 4, 4, 25);
        return image;
    }();
    return placeholder;
}

BOOL CBitmapEx::LoadFromSkin(const QString& name) {
    // The old picture goes first, so a failed load leaves the object empty with size 0 x 0.
    DeleteObject();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    QImage image = SkinBitmap(manager.GetSkinModule(), manager.GetSkinBitmapId(name));
    if (image.isNull())
        image = Placeholder();
    if (image.isNull())
        return FALSE;
    // Stored without Attach, because SkinBitmap has already keyed the picture and the placeholder
    // has no magenta.
    m_image = image;
    m_width = image.width();
    m_height = image.height();
    return TRUE;
}

BOOL CBitmapEx::LoadFromFile(const QString& path) {
    DeleteObject();
    QImage image(path);
    if (image.isNull())
        return FALSE;
    Attach(image);
    return TRUE;
}

void CBitmapEx::Attach(const QImage& image) {
    m_image = KeyOut(image);
    m_width = m_image.width();
    m_height = m_image.height();
}

void CBitmapEx::DeleteObject() {
    m_image = QImage();
    m_width = 0;
    m_height = 0;
}

QRegion CreateRegionFromBitmap(const QImage& bitmap) {
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // start is the first column of the open run, or -1 between runs. In a row of 6 pixels with
        // magenta at 0 and 3, the runs are columns 1 to 2 and 4 to 5.
        int start = -1;
        for (int x = 0; x < image.width(); ++x) {
            const bool transparent = (line[x] & 0xFFFFFF) == 0xFF00FF;
            if (!transparent && start < 0) {
                start = x;
            } else if (transparent && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
        // A run that reaches the right edge meets no magenta pixel to close it, so it is closed
        // here.
        if (start >= 0) {
            runs.emplace_back(start, y, image.width() - start, 1);
        }
    }
    QRegion region;
    if (!runs.empty()) {
        // The runs are sorted by row, then column, and one pixel high, which setRects requires.
        region.setRects(runs.data(), static_cast<int>(runs.size()));
    }
    return region;
}
