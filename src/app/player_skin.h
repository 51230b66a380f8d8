#pragma once
// Skin values shared by every video grid and video pane of the process. The main window loads them
// whenever the skin is applied; until then the grid's defaults hold.

#include "platform/win/types.h"
#include "ui/controls/bitmap_ex.h"

#include <QtGui/QFont>

class CPlayerSkin {
public:
    static CPlayerSkin& GetInstance();

    // Reads the values from the skin and the player background from the Custom setting's file.
    void Load();
    // Width of one icon of the status icon strip (eight icons side by side).
    int GetStatusIconWidth() const { return m_statusIcons.GetWidth() / kStatusIconCount; }

    static constexpr int kStatusIconCount = 8;

    int m_windowSpace = 1;
    int m_windowBorderSize = 1;
    int m_activeBorderSize = 2;
    int m_statusBarHeight = 0;
    COLORREF m_gridBackground = 0;
    COLORREF m_windowBorder = 0;
    COLORREF m_activeBorder = RGB(255, 255, 0);
    COLORREF m_playerBackground = 0;
    COLORREF m_statusBarBackground = 0;
    COLORREF m_statusBarText = 0;
    QFont m_statusBarFont;
    CBitmapEx m_statusIcons;
    CBitmapEx m_playerBackgroundBitmap;

private:
    CPlayerSkin() = default;
};
