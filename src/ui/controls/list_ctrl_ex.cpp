/*
 * Shows a report list whose rows each have room for an optional record of colours and owner data.
 * The delegate reads that record whenever a cell is painted, so colour changes need no copying
 * into the items. A selection change travels in two stages: Qt's signal sends LVN_ITEMCHANGED at
 * once and sets m_selectionChanged, and the next key or mouse handler sends NM_LIST_SELCHANGED and
 * clears the flag. Label tips reuse the delegate's paint option to decide whether a cell's text
 * fits.
 */
#include "ui/controls/list_ctrl_ex.h"

#include "ui/appearance_manager.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolTip>

// Colours items from their records as they are painted.
class CListItemDelegate : public QStyledItemDelegate {
public:
    explicit CListItemDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

    // The option a cell is painted with.
    void InitOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
        // initStyleOption is protected, so GetCutText comes through here and measures with the
        // same text and font that painting uses.
        initStyleOption(option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The slot is null for a plain item and empty for a row whose record was never made; both
        // keep the default look.
        const std::optional<ListItemRecord>* slot = CListItem::RecordSlot(m_list->itemFromIndex(index));
        if (slot == nullptr || !slot->has_value())
            return;
        const ListItemRecord* record = &**slot;
        // The flag bits decide, not the colour values: a record made just for item data has flags
        // 0 and changes nothing, while flags 3 applies both colours.
        if (record->flags & 1)
            option->palette.setColor(QPalette::Text, ColorFromRef(record->textColor));
        if (record->flags & 2)
            option->backgroundBrush = ColorFromRef(record->backgroundColor);
    }

private:
    CListCtrlEx* m_list;
};

// CListCtrlOwnerData calls this too, which keeps the two kinds of list in the same font.
void SetReportListFont(QWidget* list) {
    QFont listFont = list->font();
    CAppearanceManager::GetInstance().GetFont(&listFont, QStringLiteral("ID_font_list"));
    list->setFont(listFont);
}

CListCtrlEx::CListCtrlEx(QWidget* parent, int id) : QTreeWidget(parent) {
    SetDlgCtrlID(this, id);
    AttachHandle();
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    // A QTreeWidget starts with one column; dropping it makes the first InsertColumn create column
    // 0.
    setColumnCount(0);
    setItemDelegate(new CListItemDelegate(this));
    SetReportListFont(this);
    // Without tracking, move events come only while a button is held, and a pending selection
    // change would not be reported on plain pointer movement.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Runs for selections made by code as well as by the user. When the selection is emptied,
    // iItem is -1 and uNewState is 0.
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        m_selectionChanged = TRUE;
        NMLISTVIEW info;
        info.hdr = {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(this)), LVN_ITEMCHANGED};
        info.iItem = GetSelectedItem();
        info.uChanged = LVIF_STATE;
        info.uNewState = info.iItem >= 0 ? LVIS_SELECTED : 0;
        SendMessage(GetParentHwnd(this), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(this)),
                    reinterpret_cast<LPARAM>(&info));
    });
}

CListCtrlEx::~CListCtrlEx() {
    // Clearing a list that has a selection emits itemSelectionChanged, and its handler uses
    // m_hWnd, so the rows go while the handle is still attached.
    DeleteAllItems();
    DetachHandle();
}

// Qt adds new columns at the end, so the headings are collected first and written back with the
// new one in place: inserting B at 1 into A, C gives A, B, C. A position outside 0..count is
// clamped and the one used is returned.
int CListCtrlEx::InsertColumn(int column, const QString& heading, int width) {
    const int count = columnCount();
    column = std::clamp(column, 0, count);
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << headerItem()->text(i);
    labels.insert(column, heading);
    setColumnCount(count + 1);
    setHeaderLabels(labels);
    setColumnWidth(column, width);
    return column;
}

QString CListCtrlEx::GetColumnHeading(int column) const {
    return headerItem()->text(column);
}

int CListCtrlEx::GetStringWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text);
}

// The index is clamped, so with three rows an index of 10 appends at 3 and -1 inserts at 0.
// Callers should use the returned index. Data of 0 makes no record, which keeps rows without owner
// data out of GetRecordCount.
int CListCtrlEx::InsertItem(int index, const QString& text, LPARAM data) {
    index = std::clamp(index, 0, topLevelItemCount());
    auto* item = new CListItem;
    item->setText(0, text);
    insertTopLevelItem(index, item);
    if (data != 0)
        GetItemRecord(index, TRUE)->itemData = data;
    return index;
}

BOOL CListCtrlEx::SetItemText(int index, int column, const QString& text) {
    QTreeWidgetItem* item = topLevelItem(index);
    if (item == nullptr)
        return FALSE;
    item->setText(column, text);
    return TRUE;
}

QString CListCtrlEx::GetItemText(int index, int column) const {
    const QTreeWidgetItem* item = topLevelItem(index);
    return item != nullptr ? item->text(column) : QString();
}

// An index out of range gives a null item and so a null slot. The record is stored inside the row,
// so the returned pointer is valid only until that row is deleted.
ListItemRecord* CListCtrlEx::GetItemRecord(int index, BOOL create) {
    std::optional<ListItemRecord>* slot = CListItem::RecordSlot(topLevelItem(index));
    if (slot == nullptr)
        return nullptr;
    if (!slot->has_value() && create)
        slot->emplace();
    return slot->has_value() ? &**slot : nullptr;
}

size_t CListCtrlEx::GetRecordCount() const {
    size_t count = 0;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const std::optional<ListItemRecord>* slot = CListItem::RecordSlot(topLevelItem(i));
        count += slot != nullptr && slot->has_value() ? 1 : 0;
    }
    return count;
}

// Unlike InsertItem, storing 0 here still makes a record. It fails for a missing row and for a
// plain item.
BOOL CListCtrlEx::SetItemData(int index, LPARAM data) {
    ListItemRecord* record = GetItemRecord(index, TRUE);
    if (record == nullptr)
        return FALSE;
    record->itemData = data;
    return TRUE;
}

LPARAM CListCtrlEx::GetItemData(int index) {
    ListItemRecord* record = GetItemRecord(index, TRUE);
    return record != nullptr ? record->itemData : 0;
}

BOOL CListCtrlEx::DeleteItem(int index) {
    QTreeWidgetItem* item = topLevelItem(index);
    if (item == nullptr)
        return FALSE;
    // takeTopLevelItem hands ownership to the caller, so the row must be deleted here; its record
    // goes with it.
    delete takeTopLevelItem(index);
    return TRUE;
}

BOOL CListCtrlEx::DeleteAllItems() {
    clear();
    return TRUE;
}

int CListCtrlEx::GetSelectedItem() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

// The mask says which bits count and the state gives their values: state 0 with mask LVIS_SELECTED
// deselects, while a mask without that bit succeeds and changes nothing.
BOOL CListCtrlEx::SetItemState(int index, UINT state, UINT mask) {
    QTreeWidgetItem* item = topLevelItem(index);
    if (item == nullptr)
        return FALSE;
    if (!(mask & LVIS_SELECTED))
        return TRUE;
    // The item's own setSelected adds to the selection whatever the mode; a single-selection list
    // holds one row, so selecting a row there replaces the one selected before.
    if ((state & LVIS_SELECTED) && selectionMode() == QAbstractItemView::SingleSelection)
        selectionModel()->select(indexFromItem(item),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        item->setSelected((state & LVIS_SELECTED) != 0);
    return TRUE;
}

QString CListCtrlEx::GetCutText(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    const auto* delegate = dynamic_cast<const CListItemDelegate*>(itemDelegateForIndex(index));
    if (!index.isValid() || delegate == nullptr)
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The rectangle has to be set before the style is asked for the text rectangle, which it
    // derives from it.
    option.rect = visualRect(index);
    delegate->InitOption(&option, index);
    if (option.text.isEmpty())
        return {};
    // The room the style gives the text: its text rectangle less the margins it elides within,
    // and no more of it than the view shows.
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a margin of 3, a text rectangle 100 pixels wide leaves 94, so a text of 95 counts as
    // cut and one of 94 does not. If the view ends after 60 of those pixels, 57 remain.
    const QRect shown = textRect.adjusted(margin, 0, -margin, 0) & viewport()->rect();
    return option.fontMetrics.horizontalAdvance(option.text) > shown.width() ? option.text : QString();
}

bool CListCtrlEx::viewportEvent(QEvent* event) {
    if (m_labelTips && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = GetCutText(help->pos());
        if (!text.isEmpty()) {
            // The cell rectangle, in viewport coordinates, makes Qt hide the tip once the pointer
            // leaves the cell. Cells whose text fits fall through to the base class.
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

LRESULT CListCtrlEx::WindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

void CListCtrlEx::ReportSelectionChange() {
    if (!m_selectionChanged)
        return;
    // Cleared before sending, so a selection change the receiver makes while handling the message
    // sets the flag again and is not lost.
    m_selectionChanged = FALSE;
    NMLISTVIEW info;
    // The item fields keep their defaults, so the receiver has to ask the list for its selection.
    info.hdr = {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(this)), NM_LIST_SELCHANGED};
    SendMessage(GetParentHwnd(this), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(this)),
                reinterpret_cast<LPARAM>(&info));
}

// A selection change is reported after the key, click or mouse movement that made it was handled. A
// click is reported at once: a pointer that jumps to a button after it gives the list no movement.
void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    QTreeWidget::keyPressEvent(event);
    ReportSelectionChange();
}

void CListCtrlEx::keyReleaseEvent(QKeyEvent* event) {
    QTreeWidget::keyReleaseEvent(event);
    ReportSelectionChange();
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event) {
    QTreeWidget::mouseMoveEvent(event);
    // A selection made by SetItemState has no input event of its own, so its report waits for one
    // of these handlers.
    ReportSelectionChange();
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    ReportSelectionChange();
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    ReportSelectionChange();
}
