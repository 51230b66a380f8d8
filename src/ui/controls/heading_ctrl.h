/*
 * Declares a label that draws itself as a one-line bar in one of two colour pairs.
 */
#pragma once
// Flat heading bar with an active and an inactive look.

#include "platform/win/types.h"

#include <QtWidgets/QLabel>

class CHeadingCtrl : public QLabel {
public:
    explicit CHeadingCtrl(QWidget* parent = nullptr, int id = 0);

    void SetActive(BOOL active);

    // Colours and indent are read at paint time, so a change shows only after a repaint.
    COLORREF m_activeBackground = RGB(0x80, 0x80, 0x80);
    COLORREF m_inactiveBackground = RGB(0xC0, 0xC0, 0xC0);
    COLORREF m_activeText = 0;
    COLORREF m_inactiveText = 0;
    BOOL m_active = FALSE;
    int m_leftIndent = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
};
