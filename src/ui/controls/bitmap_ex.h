#pragma once
// A bitmap loaded by skin name or from a .bmp file, with its size. Magenta 0xFF00FF pixels become
// transparent when the picture is loaded, so every painter leaves them out.

#include "platform/win/types.h"

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QRegion>

class CBitmapEx {
public:
    CBitmapEx() = default;

    // The skin's bitmap of that name; the program's 28 x 30 placeholder when the skin has none.
    // FALSE only when not even the placeholder could be attached.
    BOOL LoadFromSkin(const QString& name);
    BOOL LoadFromFile(const QString& path);
    // Takes a picture (magenta made transparent).
    void Attach(const QImage& image);
    void DeleteObject();

    bool IsLoaded() const { return !m_image.isNull(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const QImage& GetImage() const { return m_image; }

    // The program's own placeholder picture (resource 124).
    static QImage Placeholder();
    // Magenta (or another key colour) to transparent, as ARGB32 premultiplied.
    static QImage KeyOut(const QImage& image, COLORREF key = RGB(255, 0, 255));
    // The other way: transparent pixels back to magenta, for the region of a picture.
    static QImage KeyedToMagenta(const QImage& image);
    // The region of the picture's pixels that are not transparent.
    static QRegion RegionOf(const QImage& image);

private:
    QImage m_image;
    int m_width = 0;
    int m_height = 0;
};

// The pixels of a bitmap whose colour is not magenta 0xFF00FF.
QRegion CreateRegionFromBitmap(const QImage& bitmap);
