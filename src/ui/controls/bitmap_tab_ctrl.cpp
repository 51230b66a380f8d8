/*
 * Shows a row of overlapping skinned tabs, keeps one selected and scrolls by whole tabs when they
 * do not fit. Widths are measured when an item, its text or the skin changes, while positions and
 * visibility are set by LayoutItems during painting, so HitTest and EnsureVisible work from the
 * last paint. Methods that change m_items also keep m_selection, m_firstVisible and m_totalWidth
 * in step with it. A click asks the parent before selecting and tells it afterwards; SetCurSel
 * selects without notifying.
 */
#include "ui/controls/bitmap_tab_ctrl.h"

#include "ui/appearance_manager.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/font_selector.h"
#include "ui/dialog_item.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {
// The scroll buttons' control ids, which WindowProc finds in the low word of wParam.
constexpr int ID_PREVIOUS = 1;
constexpr int ID_NEXT = 2;
} // namespace

// --- CBitmapTabItem -----------------------------------------------------------------------------

void CBitmapTabItem::Measure(const QFont& normal, const QFont* selected) {
    // The wider of the two fonts counts, so a tab keeps its width when it is selected and its
    // neighbours need not move.
    int textWidth = QFontMetrics(normal).horizontalAdvance(m_text);
    if (selected != nullptr)
        textWidth = std::max(textWidth, QFontMetrics(*selected).horizontalAdvance(m_text));
    const int* margins = m_owner->m_textMargins;
    // Short or empty text falls back to a width taken from the skin cell. With a cell of 60 and
    // side margins of 10, text of 50 gives max(74, 45) = 74, and text of 5 gives max(29, 45) = 45.
    const int w = std::max(margins[0] + margins[2] + textWidth + 4, (m_owner->m_itemCellWidth / 3) * 2 + 5);
    // This sets just the size; LayoutItems moves the tab to its place.
    m_rect = CRect(0, 0, w, m_owner->m_itemHeight);
}

// Renders the tab at its measured width once and keeps the result until DropImages, so Measure
// must have run before it.
void CBitmapTabItem::BuildImages() {
    if (m_imagesBuilt)
        return;
    const int w = m_rect.Width(), h = m_owner->m_itemHeight;
    for (int i = 0; i < 4; ++i) {
        // A zero-sized QImage is null and cannot be painted on, hence the minimum of one pixel.
        m_images[i] = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
        m_images[i].fill(Qt::transparent);
        QPainter painter(&m_images[i]);
        const int cw = m_owner->m_itemCellWidth;
        StretchBitmap3H(&painter, m_owner->m_itemBitmap, RECT{0, 0, w, h}, RECT{i * cw, 0, (i + 1) * cw, h});
    }
    // Pictures 0 and 2 are the ones Draw uses for a selected and an unselected tab, so hit testing
    // follows the shape on screen.
    m_regions[0] = CBitmapEx::RegionOf(m_images[0]);
    m_regions[1] = CBitmapEx::RegionOf(m_images[2]);
    m_imagesBuilt = TRUE;
}

// Needed whenever the width or the skin changes; the next LayoutItems that shows the tab builds
// the pictures again.
void CBitmapTabItem::DropImages() {
    for (QImage& image : m_images)
        image = QImage();
    m_regions[0] = m_regions[1] = QRegion();
    m_imagesBuilt = FALSE;
}

void CBitmapTabItem::Draw(QPainter* dc, const QFont& font, COLORREF color) {
    dc->drawImage(m_rect.ToQRect().topLeft(), m_images[m_selected ? 0 : 2]);
    const int* margins = m_owner->m_textMargins;
    // The text is centred in the bounds of the tab's shape, less the margins, not in the full
    // rectangle. TextDontClip lets a long text run over those margins.
    QRect text = m_regions[m_selected ? 0 : 1].boundingRect().translated(m_rect.left, m_rect.top);
    text.adjust(margins[0], margins[1], -margins[2], -margins[3]);
    CFontSelector selector(dc, font);
    dc->setPen(ColorFromRef(color));
    dc->drawText(text, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, m_text);
}

// The region is relative to the tab's corner, so the point is moved there first. Before
// BuildImages has run the region is empty and nothing hits.
BOOL CBitmapTabItem::HitTest(const QPoint& point) const {
    return m_regions[m_selected ? 0 : 1].contains(point - QPoint(m_rect.left, m_rect.top));
}

// --- CBitmapTabCtrl -----------------------------------------------------------------------------

CBitmapTabCtrl::CBitmapTabCtrl(QWidget* parent, int id)
    : QWidget(parent), m_previous(this, ID_PREVIOUS, BS_CHECKBOX), m_next(this, ID_NEXT, BS_CHECKBOX) {
    SetDlgCtrlID(this, id);
    AttachHandle();
    m_normalFont = font();
    // Both buttons start hidden and disabled; LayoutItems shows them through UpdateScrollButtons
    // once scrolling is needed.
    for (CBitmapButtonEx* button : {&m_previous, &m_next}) {
        button->setText(button == &m_previous ? QStringLiteral("Previous") : QStringLiteral("Next"));
        button->setGeometry(0, 0, 10, 10);
        button->setEnabled(false);
        button->hide();
    }
    // The next button draws from the second row of the shared strip.
    m_next.SetCheck(TRUE);
}

CBitmapTabCtrl::~CBitmapTabCtrl() {
    DeleteAllItems();
    DetachHandle();
}

// Any index outside the list gives nullptr, so callers can pass a selection of -1 without testing
// it first.
CBitmapTabItem* CBitmapTabCtrl::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

// Existing tabs are not remeasured here. LoadSkin therefore calls this before SetSkin, which does
// so.
void CBitmapTabCtrl::SetFonts(const QFont& normal, const QFont* selected) {
    m_normalFont = normal;
    m_hasSelectedFont = selected != nullptr;
    if (selected != nullptr)
        m_selectedFont = *selected;
}

// What a tab adds to m_totalWidth: the first its full width, later ones their width less the
// overlap. Widths 80, 70 and 60 with an overlap of 10 make 80 + 60 + 50 = 190.
int CBitmapTabCtrl::Share(int index) const {
    return index == 0 ? m_items[0]->Width() : m_items[static_cast<size_t>(index)]->Width() - m_overlap;
}

void CBitmapTabCtrl::SetSkin(const TabSkinRecord& skin) {
    m_itemBitmap.LoadFromSkin(skin.itemBitmap);
    m_backgroundBitmap.LoadFromSkin(skin.backgroundBitmap);
    for (CBitmapButtonEx* button : {&m_previous, &m_next})
        button->SetBitmap(8, skin.scrollButtonBitmap);
    // The button cell size comes from the bitmap just set, so the layout has to follow it.
    LayoutScrollButtons();
    for (auto& item : m_items)
        item->DropImages();
    m_itemCellWidth = m_itemBitmap.GetWidth() / 4;
    m_itemHeight = m_itemBitmap.GetHeight();
    m_stripHeight = std::max(m_itemHeight, m_backgroundBitmap.GetHeight());
    m_textMargins[0] = skin.textMarginLeft;
    m_textMargins[1] = skin.textMarginTop;
    m_textMargins[2] = skin.textMarginRight;
    m_textMargins[3] = skin.textMarginBottom;
    m_overlap = skin.overlap;
    m_totalWidth = 0;
    // Measure reads the cell size, item height and margins, and Share reads the overlap, so this
    // loop must come after they are stored.
    for (int i = 0; i < GetItemCount(); ++i) {
        m_items[static_cast<size_t>(i)]->Measure(m_normalFont, m_hasSelectedFont ? &m_selectedFont : nullptr);
        m_totalWidth += Share(i);
    }
    update();
}

void CBitmapTabCtrl::LoadSkin(const TabSkinKeys& keys, const QFont& baseFont) {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    TabSkinRecord skin;
    skin.itemBitmap = QString::fromLatin1(keys.itemBitmap);
    skin.backgroundBitmap = QString::fromLatin1(keys.backgroundBitmap);
    skin.scrollButtonBitmap = QString::fromLatin1(keys.scrollButtonBitmap);
    RECT textMargins{0, 0, 0, 0};
    manager.GetLayoutMargins(QString::fromLatin1(keys.textMargins), &textMargins);
    skin.textMarginLeft = textMargins.left;
    skin.textMarginTop = textMargins.top;
    skin.textMarginRight = textMargins.right;
    skin.textMarginBottom = textMargins.bottom;
    skin.overlap = manager.GetLayoutInt(QString::fromLatin1(keys.overlap));
    RECT border{0, 0, 0, 0};
    manager.GetLayoutMargins(QString::fromLatin1(keys.border), &border);
    // The border must be in place before SetSkin, whose LayoutScrollButtons call places the
    // buttons inside TabArea.
    m_marginLeft = border.left;
    m_marginTop = border.top;
    m_marginRight = border.right;
    m_marginBottom = border.bottom;
    QFont normal = baseFont;
    QFont selected = baseFont;
    manager.GetFont(&normal, QString::fromLatin1(keys.normalFont));
    manager.GetFont(&selected, QString::fromLatin1(keys.selectedFont));
    SetFonts(normal, &selected);
    m_normalTextColor = manager.GetColor(QString::fromLatin1(keys.normalTextColor), GetSysColorBtnText());
    m_selectedTextColor = manager.GetColor(QString::fromLatin1(keys.selectedTextColor), GetSysColorBtnText());
    SetSkin(skin);
}

void CBitmapTabCtrl::Renumber(int from) {
    for (int i = std::max(from, 0); i < GetItemCount(); ++i)
        m_items[static_cast<size_t>(i)]->m_index = i;
}

// An index outside the list is clamped to the nearest end. The list owns the item; itemData is
// stored as given.
int CBitmapTabCtrl::InsertItem(int index, const QString& text, void* itemData) {
    auto item = std::make_unique<CBitmapTabItem>(this);
    item->m_text = text;
    item->m_itemData = itemData;
    item->Measure(m_normalFont, m_hasSelectedFont ? &m_selectedFont : nullptr);
    const int at = std::clamp(index, 0, GetItemCount());
    m_items.insert(m_items.begin() + at, std::move(item));
    // The same tab stays selected: with selection 2, an insert at 1 makes it 3 and an insert at 3
    // leaves it. A selection of -1 is never moved, since at is at least 0.
    if (m_selection >= at)
        ++m_selection;
    // The view also stays on the same tab, so one inserted at or before the first visible position
    // starts scrolled out to the left.
    if (m_firstVisible >= at && GetItemCount() > 1)
        ++m_firstVisible;
    Renumber(at);
    // The first tab of an empty control is selected without notifying the parent.
    if (GetItemCount() == 1) {
        m_firstVisible = 0;
        m_selection = 0;
        m_items[0]->m_selected = TRUE;
        m_totalWidth = m_items[0]->Width();
    } else {
        // This holds for an insert at 0 too, because the former first tab then loses the overlap:
        // 80 plus a new 70 with overlap 10 is 140 either way.
        m_totalWidth += m_items[static_cast<size_t>(at)]->Width() - m_overlap;
    }
    update();
    // The real position, also when the index given lies past the end.
    return at;
}

void CBitmapTabCtrl::DeleteItem(int index) {
    if (GetItem(index) == nullptr)
        return;
    const bool wasSelected = index == m_selection;
    // Cleared before the removal, because deleting tab 0 selects the new tab 0 and SelectItem
    // would otherwise return early on the equal index.
    if (wasSelected)
        m_selection = -1;
    // The neighbour, numbered as it will be after the removal.
    const int remaining = GetItemCount() - 1;
    // Deleting tab 3 selects tab 2; deleting tab 0 selects the former tab 1, which is 0 after the
    // removal.
    const int neighbour = remaining == 0 ? -1 : (index == 0 ? 0 : index - 1);
    if (m_firstVisible == index)
        m_firstVisible = neighbour;
    else if (m_firstVisible > index)
        --m_firstVisible;
    if (m_selection > index)
        --m_selection;
    // Tab 0 also counts less the overlap here, since its successor becomes first and regains its
    // full width.
    const int share = m_items[static_cast<size_t>(index)]->Width() - m_overlap;
    m_items.erase(m_items.begin() + index);
    Renumber(index);
    m_totalWidth = remaining > 0 ? m_totalWidth - share : 0;
    // The parent hears of the change but is not asked with TCN_SELCHANGING. When the last tab
    // goes, the notification arrives with no selection.
    if (wasSelected) {
        if (neighbour >= 0) {
            SelectItem(neighbour);
            EnsureVisible(neighbour);
        }
        NotifyParent(TCN_SELCHANGE);
    }
    ResetScroll();
    update();
}

// Sends no notification. A first visible index of -1 marks the empty control for layout, drawing
// and hit testing.
void CBitmapTabCtrl::DeleteAllItems() {
    m_items.clear();
    m_selection = -1;
    m_firstVisible = -1;
    m_visibleCount = 0;
    m_totalWidth = 0;
}

// Returns the former selection, the index itself if it was already selected, or -1 for an invalid
// index. A result of -1 can also mean that nothing was selected before.
int CBitmapTabCtrl::SetCurSel(int index) {
    if (index == m_selection && index >= 0)
        return index;
    if (GetItem(index) == nullptr)
        return -1;
    const int previous = m_selection;
    SelectItem(index);
    EnsureVisible(index);
    return previous;
}

// Moves the flag and repaints the two tabs concerned if they are visible. Scrolling and notifying
// are left to the callers.
void CBitmapTabCtrl::SelectItem(int index) {
    if (index == m_selection)
        return;
    if (CBitmapTabItem* old = GetItem(m_selection)) {
        old->m_selected = FALSE;
        if (old->m_visible)
            update(old->m_rect.ToQRect());
    }
    m_selection = index;
    if (CBitmapTabItem* item = GetItem(index)) {
        item->m_selected = TRUE;
        if (item->m_visible)
            update(item->m_rect.ToQRect());
    }
}

void CBitmapTabCtrl::SetItemText(int index, const QString& text) {
    CBitmapTabItem* item = GetItem(index);
    if (item == nullptr)
        return;
    // The old share must be taken out before Measure overwrites the width it is computed from.
    m_totalWidth -= Share(index);
    item->m_text = text;
    item->Measure(m_normalFont, m_hasSelectedFont ? &m_selectedFont : nullptr);
    item->DropImages();
    m_totalWidth += Share(index);
    update();
}

CRect CBitmapTabCtrl::TabArea() const {
    return CRect(m_marginLeft, m_marginTop, width() - m_marginRight, height() - m_marginBottom);
}

void CBitmapTabCtrl::EnsureVisible(int index) {
    CBitmapTabItem* item = GetItem(index);
    if (item == nullptr)
        return;
    const CRect area = TabArea();
    // When the tabs do not fit, the scroll buttons occupy the right end and the usable space stops
    // at their left edge.
    const int usableRight = area.Width() < m_totalWidth ? m_scrollArea.left : area.right;
    if (item->m_visible && item->m_rect.right <= usableRight) {
        update();
        return;
    }
    if (index < m_firstVisible) {
        m_firstVisible = index;
    } else {
        // Tabs leave on the left until the wanted one fits. With 200 pixels, widths of 100,
        // overlap 10 and tab 2 wanted from tab 0, the run is 280 and the excess 80; dropping one
        // tab takes 90 off and is enough. The loop stops at the wanted tab even if it is wider
        // than the space.
        int run = item->Width();
        for (int i = std::max(m_firstVisible, 0); i < index; ++i)
            run += m_items[static_cast<size_t>(i)]->Width() - m_overlap;
        int excess = run - (usableRight - area.left);
        while (excess > 0 && m_firstVisible < index) {
            excess -= m_items[static_cast<size_t>(m_firstVisible)]->Width() - m_overlap;
            ++m_firstVisible;
        }
    }
    update();
}

// Once everything fits again, for example after a resize or a deletion, tabs must not stay
// scrolled out to the left.
void CBitmapTabCtrl::ResetScroll() {
    if (m_firstVisible > 0 && TabArea().Width() >= m_totalWidth)
        m_firstVisible = 0;
}

void CBitmapTabCtrl::LayoutScrollButtons() {
    const CRect area = TabArea();
    const int w = m_previous.m_cellWidth, h = m_previous.m_cellHeight;
    const int y = area.top + (area.Height() - h) / 2;
    // The buttons stand side by side at the right end: with a right edge of 300 and a width of 16
    // they start at 268 and 284.
    const int x = area.right - 2 * w;
    m_previous.setGeometry(x, y, w, h);
    m_next.setGeometry(x + w, y, w, h);
    m_scrollArea = CRect(x, area.top, area.right, area.bottom);
}

// Runs during painting, so the buttons are touched only when a state really changes. They appear
// and disappear together, and the one not needed stays disabled. The visibility test must come
// first, because it compares with the flags updated below it.
void CBitmapTabCtrl::UpdateScrollButtons(BOOL nextNeeded, BOOL previousNeeded) {
    const BOOL anyNeeded = nextNeeded || previousNeeded;
    if (anyNeeded != (m_previousEnabled || m_nextEnabled)) {
        m_previous.setVisible(anyNeeded != FALSE);
        m_next.setVisible(anyNeeded != FALSE);
    }
    if (previousNeeded != m_previousEnabled) {
        m_previous.setEnabled(previousNeeded != FALSE);
        m_previousEnabled = previousNeeded;
    }
    if (nextNeeded != m_nextEnabled) {
        m_next.setEnabled(nextNeeded != FALSE);
        m_nextEnabled = nextNeeded;
    }
}

// Places tabs from m_firstVisible until the area is full, building pictures just for those shown.
// The last one may be cut off at the right edge but still counts as visible.
void CBitmapTabCtrl::LayoutItems() {
    const CRect area = TabArea();
    const BOOL previousNeeded = m_firstVisible > 0;
    const int rightLimit = previousNeeded ? m_scrollArea.left : area.right;
    const int top = m_itemsAtTop ? area.top : m_stripHeight - m_itemHeight;
    for (auto& item : m_items)
        item->m_visible = FALSE;
    m_visibleCount = 0;
    // Starting one overlap in puts the first tab exactly at the left edge. With left 4, overlap 10
    // and widths 80 and 70, the tabs cover 4 to 84 and 74 to 144.
    int x = area.left + m_overlap;
    int last = -1;
    for (int i = std::max(m_firstVisible, 0); m_firstVisible >= 0 && i < GetItemCount() && x < area.right;
         ++i) {
        CBitmapTabItem* item = m_items[static_cast<size_t>(i)].get();
        item->BuildImages();
        item->m_visible = TRUE;
        const int w = item->Width();
        item->m_rect = CRect(x - m_overlap, top, x - m_overlap + w, top + m_itemHeight);
        x = item->m_rect.right;
        ++m_visibleCount;
        last = i;
    }
    // Scrolling on is possible if tabs follow the last one placed or if that one runs past the
    // limit.
    const BOOL nextNeeded = (m_firstVisible >= 0 && last + 1 < GetItemCount()) ||
                            (last >= 0 && m_items[static_cast<size_t>(last)]->m_rect.right > rightLimit);
    UpdateScrollButtons(nextNeeded, previousNeeded);
}

// Right to left, so each tab covers the edge of its right neighbour, with the selected one last
// and on top. First visible 2, three visible and selection 3 give 4, 2, 3.
std::vector<int> CBitmapTabCtrl::DrawOrder() const {
    std::vector<int> order;
    if (m_firstVisible < 0)
        return order;
    for (int i = m_firstVisible + m_visibleCount - 1; i >= m_firstVisible; --i)
        if (i != m_selection)
            order.push_back(i);
    if (const CBitmapTabItem* selected = GetItem(m_selection); selected != nullptr && selected->m_visible)
        order.push_back(m_selection);
    return order;
}

void CBitmapTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    StretchBitmap3H(&painter, m_backgroundBitmap, CRect(rect()), BitmapRect(m_backgroundBitmap));
    // Set after the background, which covers the whole widget, so just the tabs are held inside
    // the margins.
    painter.setClipRect(TabArea().ToQRect());
    // Must run before DrawOrder and Draw, which need the visible count, positions and pictures it
    // sets.
    LayoutItems();
    for (int index : DrawOrder()) {
        const bool selected = index == m_selection;
        m_items[static_cast<size_t>(index)]->Draw(
            &painter, selected && m_hasSelectedFont ? m_selectedFont : m_normalFont,
            selected ? m_selectedTextColor : m_normalTextColor);
    }
}

int CBitmapTabCtrl::HitTest(const QPoint& point) const {
    if ((m_previousEnabled || m_nextEnabled) &&
        (m_previous.geometry().contains(point) || m_next.geometry().contains(point)))
        return -1;
    // Tested in the reverse of the drawing order, selected tab first and then left to right, so a
    // point in an overlap goes to the tab seen on top.
    if (const CBitmapTabItem* selected = GetItem(m_selection);
        selected != nullptr && selected->m_visible && selected->HitTest(point))
        return m_selection;
    for (int i = std::max(m_firstVisible, 0); m_firstVisible >= 0 && i < m_firstVisible + m_visibleCount;
         ++i) {
        if (i == m_selection)
            continue;
        if (m_items[static_cast<size_t>(i)]->HitTest(point))
            return i;
    }
    return -1;
}

LRESULT CBitmapTabCtrl::NotifyParent(UINT code, const QPoint* screenPoint) {
    NMTABCLICK record;
    record.hdr = {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(this)), code};
    if (screenPoint != nullptr)
        record.point = POINT{screenPoint->x(), screenPoint->y()};
    return SendMessage(GetParentHwnd(this), WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

void CBitmapTabCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        const int hit = HitTest(event->position().toPoint());
        // The parent can refuse the change by returning nonzero to TCN_SELCHANGING. The right
        // button selects as well, so the tab is current before NM_RCLICK arrives on release.
        if (hit >= 0 && hit != m_selection && NotifyParent(TCN_SELCHANGING) == 0) {
            SelectItem(hit);
            EnsureVisible(hit);
            NotifyParent(TCN_SELCHANGE);
        }
    }
    QWidget::mousePressEvent(event);
}

void CBitmapTabCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QPoint screen = event->globalPosition().toPoint();
        // Sent for a double click anywhere in the control, on a tab or not, with the point in
        // screen coordinates.
        NotifyParent(NM_DBLCLK, &screen);
    }
}

void CBitmapTabCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        const QPoint screen = event->globalPosition().toPoint();
        NotifyParent(NM_RCLICK, &screen);
    }
}

void CBitmapTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The buttons hang on the right edge, so their place and m_scrollArea depend on the new size.
    LayoutScrollButtons();
    ResetScroll();
}

// Button clicks arrive as WM_COMMAND and scroll by one tab, never beyond the first or last. The
// new position takes effect when the next paint lays the tabs out.
LRESULT CBitmapTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    if (LOWORD(wParam) == ID_PREVIOUS && m_firstVisible > 0) {
        --m_firstVisible;
        update();
    } else if (LOWORD(wParam) == ID_NEXT && m_firstVisible >= 0 && m_firstVisible + 1 < GetItemCount()) {
        ++m_firstVisible;
        update();
    }
    return 0;
}
