#pragma once
// Tool bars and strips: the background bitmap stretched as a 3-slice along the bar.

#include "ui/base_dialog.h"

class CContainerBar : public CBaseDialog {
public:
    CContainerBar(UINT templateId, QWidget* parent, int backgroundMode = BACKGROUND_TRANSPARENT);

    void DrawBackground(QPainter* dc, const CRect& client) override;

    int m_vertical = 0;
};
