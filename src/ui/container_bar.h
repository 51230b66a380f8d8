#pragma once
// Tool bars and strips: the background bitmap stretched as a 3-slice along the bar.

#include "ui/base_dialog.h"

#include <initializer_list>

class CBitmapButtonEx;

class CContainerBar : public CBaseDialog {
public:
    CContainerBar(UINT templateId, QWidget* parent, int backgroundMode = BACKGROUND_TRANSPARENT);

    void DrawBackground(QPainter* dc, const CRect& client) override;
    // An auxiliary tool bar's background and where its first button stands and how far apart the
    // buttons are.
    void LoadAuxToolBarSkin(CPoint* btnStartPos, int* btnSpace);

    // An auxiliary tool bar's height. The skin's "auxiliary_toolbar" picture also backs the tall
    // folding panes, so its own height is no bar height.
    static constexpr int kAuxToolBarHeight = 36;

    int m_vertical = 0;
};

// The captions of an auxiliary tool bar's buttons in the skin's margins, font and colours (one colour
// for every enabled state, another for the disabled ones); font receives the caption font.
void ApplyAuxToolBarCaptions(QFont* font, const QFont& baseFont,
                             std::initializer_list<CBitmapButtonEx*> buttons);
