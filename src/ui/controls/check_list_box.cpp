/*
 * Gives each added entry a check box that starts unticked, and reads or sets its state by index.
 */
#include "ui/controls/check_list_box.h"

#include "ui/dialog_item.h"

CCheckListBox::CCheckListBox(QWidget* parent, int id) : QListWidget(parent) {
    SetDlgCtrlID(this, id);
}

int CCheckListBox::AddString(const QString& text) {
    // Passing this to the constructor already appends the entry, so no addItem call follows.
    auto* entry = new QListWidgetItem(text, this);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    return count() - 1;
}

int CCheckListBox::GetCheck(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? (entry->checkState() == Qt::Checked ? 1 : 0) : -1;
}

void CCheckListBox::SetCheck(int index, int check) {
    if (QListWidgetItem* entry = item(index))
        entry->setCheckState(check ? Qt::Checked : Qt::Unchecked);
}
