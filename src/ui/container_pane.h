#pragma once
// Framed panes: the background bitmap as a 9-slice, whole, frame only, or with a filled centre.

#include "ui/base_dialog.h"

class CContainerPane : public CBaseDialog {
public:
    CContainerPane(UINT templateId, QWidget* parent, int backgroundMode = BACKGROUND_OPAQUE);

    void DrawBackground(QPainter* dc, const CRect& client) override;
    // Loads the background bitmap and the margins of a skin.
    void LoadPaneSkin(const QString& bitmapName, const QString& marginsKey);

    int m_frameOnly = 0;
    int m_fillCentre = 0;
};
