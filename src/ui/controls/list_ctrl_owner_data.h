#pragma once
// Report list for many rows: the owner keeps the rows and the list asks it only for the cells it
// shows. The owner tells the list the row count, once per batch of new rows; the list keeps no
// per-row state of its own. It looks like CListCtrlEx, which stays for small lists.

#include "platform/win/message.h"

#include <QtWidgets/QTreeView>

#include <functional>

class COwnerDataModel;

class CListCtrlOwnerData : public QTreeView, public MessageTarget {
public:
    // Text of a cell the list shows.
    using CellText = std::function<QString(int row, int column)>;

    explicit CListCtrlOwnerData(QWidget* parent = nullptr, int id = 0);
    ~CListCtrlOwnerData() override;

    void SetCellText(CellText cellText);
    int InsertColumn(int column, const QString& heading, int width);
    void SetColumnHeading(int column, const QString& heading);
    QString GetColumnHeading(int column) const;
    int GetColumnCount() const;
    int GetColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }

    // The owner's row count; the list shows rows 0 .. count-1 and forgets any cells it knew.
    void SetItemCount(int count);
    int GetItemCount() const;
    void DeleteAllItems() { SetItemCount(0); }
    QString GetItemText(int row, int column) const;
    int GetSelectedItem() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    COwnerDataModel* m_model;
};
