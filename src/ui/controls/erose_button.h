#pragma once
// A bitmap button whose window takes the shape of its picture (magenta cut out).

#include "ui/controls/bitmap_button_ex.h"

class CEroseButton : public CBitmapButtonEx {
public:
    explicit CEroseButton(QWidget* parent = nullptr, int id = 0, DWORD style = BS_PUSHBUTTON);

    BOOL SetRegionFromBitmap();
    void DrawButtonBitmap(QPainter* dc, const CRect& rect) override;

    COLORREF m_transparentColor = 0;
};
