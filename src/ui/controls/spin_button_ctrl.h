#pragma once
// Up-down buttons beside an edit (its buddy): a step changes the number in the edit within the
// spin's range. The range belongs to the spin, not to the edit, which may hold any text.

#include <QtWidgets/QWidget>

class QAbstractButton;
class QLineEdit;

class CSpinButtonCtrl : public QWidget {
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr, int id = 0);

    void SetBuddy(QLineEdit* buddy) { m_buddy = buddy; }
    QLineEdit* GetBuddy() const { return m_buddy; }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    // One step up (positive) or down; a buddy text that is no number starts from the lower bound.
    void Step(int delta);
    QAbstractButton* GetUpButton() const { return m_up; }
    QAbstractButton* GetDownButton() const { return m_down; }

private:
    QLineEdit* m_buddy = nullptr;
    QAbstractButton* m_up;
    QAbstractButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
};
