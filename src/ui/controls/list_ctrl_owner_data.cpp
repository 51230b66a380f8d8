/*
 * Connects a tree view to a flat model that fetches each cell's text through the owner's callback.
 * Calls on the list change the model, whose reset and insert notifications keep the view in step.
 * The owner must have rows 0 to count - 1 ready before it sets the count, since the view may ask
 * for any of them at its next paint.
 */
#include "ui/controls/list_ctrl_owner_data.h"

#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QHeaderView>

// Rows are the owner's; the model holds only the count and the headings.
class COwnerDataModel : public QAbstractTableModel {
public:
    explicit COwnerDataModel(QObject* parent) : QAbstractTableModel(parent) {}

    // A valid parent is a cell, and cells have no children; answering 0 there keeps the tree view
    // flat.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || !m_cellText)
            return {};
        return m_cellText(index.row(), index.column());
    }
    // The range check also serves GetColumnHeading, which passes its column on unchecked and gets
    // an empty string for a bad one.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(m_headings.size()))
            return {};
        return m_headings[static_cast<size_t>(section)];
    }

    // The reset makes the view drop its selection and cell indexes, so GetSelectedItem returns -1
    // afterwards even when the count is the same. A negative count becomes 0.
    void SetRows(int count) {
        beginResetModel();
        m_rows = std::max(0, count);
        endResetModel();
    }
    void InsertColumn(int column, const QString& heading) {
        // The column must lie in 0..size, which the list's InsertColumn ensures by clamping. The
        // begin and end calls must enclose the change so that the view adds its section.
        beginInsertColumns(QModelIndex(), column, column);
        m_headings.insert(m_headings.begin() + column, heading);
        endInsertColumns();
    }
    void SetHeading(int column, const QString& heading) {
        m_headings[static_cast<size_t>(column)] = heading;
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    }

    CListCtrlOwnerData::CellText m_cellText;
    std::vector<QString> m_headings;
    int m_rows = 0;
};

// The model is a child of the view and is deleted with it.
CListCtrlOwnerData::CListCtrlOwnerData(QWidget* parent, int id)
    : QTreeView(parent), m_model(new COwnerDataModel(this)) {
    SetDlgCtrlID(this, id);
    AttachHandle();
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Every row as high as the first: the view never measures rows it does not show.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    SetReportListFont(this);
}

CListCtrlOwnerData::~CListCtrlOwnerData() {
    DetachHandle();
}

void CListCtrlOwnerData::SetCellText(CellText cellText) {
    m_model->m_cellText = std::move(cellText);
    // The model does not announce a new callback, so the visible cells are repainted here; row
    // count and selection stay.
    viewport()->update();
}

int CListCtrlOwnerData::InsertColumn(int column, const QString& heading, int width) {
    column = std::clamp(column, 0, GetColumnCount());
    m_model->InsertColumn(column, heading);
    // The width can be set only once the model has announced the column, because the header has no
    // section for it before.
    setColumnWidth(column, width);
    return column;
}

void CListCtrlOwnerData::SetColumnHeading(int column, const QString& heading) {
    if (column >= 0 && column < GetColumnCount())
        m_model->SetHeading(column, heading);
}

QString CListCtrlOwnerData::GetColumnHeading(int column) const {
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int CListCtrlOwnerData::GetColumnCount() const {
    return static_cast<int>(m_model->m_headings.size());
}

void CListCtrlOwnerData::SetItemCount(int count) {
    m_model->SetRows(count);
}

int CListCtrlOwnerData::GetItemCount() const {
    return m_model->m_rows;
}

QString CListCtrlOwnerData::GetItemText(int row, int column) const {
    // The bounds are checked first, so the owner's callback is not called with a row or column
    // outside the list.
    if (row < 0 || row >= m_model->m_rows || column < 0 || column >= GetColumnCount() || !m_model->m_cellText)
        return {};
    return m_model->m_cellText(row, column);
}

int CListCtrlOwnerData::GetSelectedItem() const {
    // selectedRows counts only fully selected rows, which the SelectRows behaviour set in the
    // constructor provides.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

LRESULT CListCtrlOwnerData::WindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}
