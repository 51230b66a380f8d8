#pragma once
// List box whose entries each carry a check box.

#include <QtWidgets/QListWidget>

class CCheckListBox : public QListWidget {
public:
    explicit CCheckListBox(QWidget* parent = nullptr, int id = 0);

    int AddString(const QString& text);
    void ResetContent() { clear(); }
    int GetCount() const { return count(); }
    // 1 checked, 0 unchecked; -1 for an index outside the list.
    int GetCheck(int index) const;
    void SetCheck(int index, int check);
};
