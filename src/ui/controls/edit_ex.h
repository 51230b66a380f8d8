#pragma once
// Edit box filled with its own background colour while enabled.

#include "platform/win/types.h"

#include <QtWidgets/QLineEdit>

class CEditEx : public QLineEdit {
public:
    explicit CEditEx(QWidget* parent = nullptr, int id = 0);

    // Creates the background brush (a solid colour); a disabled edit keeps the default colours.
    void SetBackgroundColor(COLORREF color);
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    bool HasBrush() const { return m_hasBrush; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyColors();
    COLORREF m_backgroundColor = RGB(255, 255, 255);
    bool m_hasBrush = false;
};
