#pragma once
// Report list with per-item colours and owner data kept in a record per item, and a selection
// change reported after the user's input: WM_NOTIFY -10000 at the next key or mouse movement.
// The record lives in the row itself, so it follows the row and dies with it however the row is
// removed (DeleteItem, or the base class's clear() and takeTopLevelItem()).

#include "platform/win/message.h"
#include "platform/win/rect.h"

#include <QtWidgets/QTreeWidget>

#include <optional>

constexpr UINT NM_LIST_SELCHANGED = static_cast<UINT>(-10000);
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIF_STATE = 0x0008;

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = 0;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

struct ListItemRecord {
    int flags = 0; // bit 0: text colour, bit 1: background colour
    COLORREF textColor = 0;
    COLORREF backgroundColor = RGB(255, 255, 255);
    LPARAM itemData = 0;
};

// A row of CListCtrlEx. Rows made through the base class's item API are plain items: they have no
// record, are drawn in the default colours and read item data 0.
class CListItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 0x4C;

    CListItem() : QTreeWidgetItem(kType) {}
    QTreeWidgetItem* clone() const override { return new CListItem(*this); }

    // The record of a row, or null for a plain item.
    static std::optional<ListItemRecord>* RecordSlot(QTreeWidgetItem* item) {
        return item != nullptr && item->type() == kType ? &static_cast<CListItem*>(item)->m_record : nullptr;
    }

private:
    CListItem(const CListItem&) = default;

    std::optional<ListItemRecord> m_record;
};

// Report lists take their own, smaller font than the dialogs: their columns are sized in pixels for
// it, and the dialog font cuts their texts.
void SetReportListFont(QWidget* list);

class CListCtrlEx : public QTreeWidget, public MessageTarget {
public:
    explicit CListCtrlEx(QWidget* parent = nullptr, int id = 0);
    ~CListCtrlEx() override;

    int InsertColumn(int column, const QString& heading, int width);
    int GetColumnCount() const { return columnCount(); }
    int GetColumnWidth(int column) const { return columnWidth(column); }
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }
    QString GetColumnHeading(int column) const;
    int GetStringWidth(const QString& text) const;

    int InsertItem(int index, const QString& text, LPARAM data = 0);
    BOOL SetItemText(int index, int column, const QString& text);
    QString GetItemText(int index, int column) const;
    BOOL SetItemData(int index, LPARAM data);
    LPARAM GetItemData(int index);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const { return topLevelItemCount(); }
    int GetSelectedItem() const;
    BOOL SetItemState(int index, UINT state, UINT mask);

    // The item's record; made when missing and create is set. Null for no such item.
    ListItemRecord* GetItemRecord(int index, BOOL create);
    // Rows that hold a record.
    size_t GetRecordCount() const;

    // With label tips on, a cell whose text is cut short (elided in its column, or running past the
    // view's edge) shows its whole text as a tool tip while the pointer rests on it.
    void EnableLabelTips(BOOL enable) { m_labelTips = enable; }
    // The whole text of the cell under the viewport point when the cell shows it cut short; else
    // empty.
    QString GetCutText(const QPoint& viewportPos) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL m_selectionChanged = FALSE;

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void ReportSelectionChange();

private:
    friend class CListItemDelegate;

    BOOL m_labelTips = FALSE;
};
