#pragma once
// Combo box with a one-pixel white frame.

#include <QtWidgets/QComboBox>

class CSpComboBox : public QComboBox {
public:
    explicit CSpComboBox(QWidget* parent = nullptr, int id = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
};
