/*
 * Wraps QTreeWidget in a Win32-style tree interface where callers use numeric handles and the
 * parent window receives WM_NOTIFY messages. One map leads from handle to item and a second from
 * device, channel or region to handle, so a bus message about an object can find its item.
 * Inserting creates the item first and then attaches its record, and an item reports its own
 * destruction so that both maps stay in step. Records hold plain pointers that sorting and
 * tooltips follow, so an object has to outlive its item.
 */
#include "device_tree/pell_tree_ctrl.h"

#include "app/message.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/region.h"
#include "ui/appearance_manager.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/dialog_item.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolTip>

namespace {

// Cells of the icon strip "pell_tree_icons".
constexpr int kIconCells = 19;
constexpr int kRegionImage = 1;

// Shared by everything that has no record, so GetItemInfo can return a valid pointer in every
// case.
const TreeItemInfo kNoRecord;

// Handles start at 1 because 0 means no item, and TVI_ROOT is skipped because it names the top
// level. The counter is shared by all trees, so two trees do not hand out the same handle until it
// wraps.
HTREEITEM NextHandle() {
    static HTREEITEM next = 0;
    if (++next == TVI_ROOT)
        next = 1;
    return next;
}

QString ConnectFailureText(const CDevice* device) {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    return manager.LookupName(manager.ConnectFailureNames, static_cast<UINT>(device->GetStatusCode()));
}

} // namespace

// An item of the tree: its handle, its images and, once mapped, its record.
class CPellTreeItem : public QTreeWidgetItem {
public:
    // Lets GetItemHandle and operator< recognise these items before they cast.
    static constexpr int kType = QTreeWidgetItem::UserType + 0x54;

    CPellTreeItem(CPellTreeCtrl* owner, HTREEITEM handle)
        : QTreeWidgetItem(kType), m_owner(owner), m_handle(handle) {}
    // A copy would carry the same handle, and destroying it would erase the map entries of the
    // first item.
    CPellTreeItem(const CPellTreeItem&) = delete;
    CPellTreeItem& operator=(const CPellTreeItem&) = delete;
    // This body runs before QTreeWidgetItem deletes the children, so a parent reports its end
    // before its descendants do.
    ~CPellTreeItem() override {
        if (m_owner != nullptr)
            m_owner->ForgetItem(this);
    }

    QVariant data(int column, int role) const override {
        // The icon is looked up on each request instead of being stored, so a new icon strip needs
        // only a repaint. The drawn icon is m_image, whether or not the item is selected.
        if (column == 0 && role == Qt::DecorationRole && m_owner != nullptr) {
            const QPixmap image = m_owner->GetImage(m_image);
            return image.isNull() ? QVariant() : QVariant(image);
        }
        return QTreeWidgetItem::data(column, role);
    }

    // Orders siblings as the tree's comparison does.
    bool operator<(const QTreeWidgetItem& other) const override {
        // Items without a record, or of another item type, are compared as kNoRecord.
        const TreeItemInfo& a = m_record ? *m_record : kNoRecord;
        const TreeItemInfo& b = other.type() == kType && static_cast<const CPellTreeItem&>(other).m_record
                                    ? *static_cast<const CPellTreeItem&>(other).m_record
                                    : kNoRecord;
        return CPellTreeCtrl::CompareItems(a, b) < 0;
    }

    void SetImages(int image, int selectedImage) {
        m_image = image;
        m_selectedImage = selectedImage;
        // The images live outside the item data Qt knows about, so the view has to be told to
        // repaint.
        emitDataChanged();
    }

    // Null once the tree is gone; the item then neither reports its end nor draws an icon.
    CPellTreeCtrl* m_owner;
    const HTREEITEM m_handle;
    // -1 lies outside the icon list, so it draws no icon.
    int m_image = -1;
    int m_selectedImage = -1;
    // Kept inside the item so that its address stays fixed for the item's lifetime; notifications
    // and GetItemInfo hand that address out.
    std::optional<TreeItemInfo> m_record;
};

CPellTreeCtrl::CPellTreeCtrl(QWidget* parent, int id) : QTreeWidget(parent) {
    SetDlgCtrlID(this, id);
    AttachHandle();
    setColumnCount(1);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // A double click is left to the parent window, see mouseDoubleClickEvent.
    setExpandsOnDoubleClick(false);
    // Right clicks are handled in the mouse events and reach the parent as NM_RCLICK, so Qt's own
    // context menu event is kept out.
    setContextMenuPolicy(Qt::PreventContextMenu);
    QObject::connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_destroying)
            return;
        const HTREEITEM selected = GetItemHandle(current);
        if (selected == m_selected)
            return;
        NMTREEVIEW info;
        // The old item may already be gone. Its handle is still reported, but then with the empty
        // record.
        info.itemOld = {m_selected, reinterpret_cast<LPARAM>(GetItemInfo(m_selected))};
        info.itemNew = {selected, reinterpret_cast<LPARAM>(GetItemInfo(selected))};
        // Updated before the parent is told, so a handler that changes the selection again causes
        // a nested notification with the right old item.
        m_selected = selected;
        Notify(TVN_SELCHANGED, info);
    });
}

CPellTreeCtrl::~CPellTreeCtrl() {
    // Set before clear(), so neither the deletions nor the resulting change of current item send
    // notifications from a dying control.
    m_destroying = true;
    clear();
    // Items taken out of the tree and kept by someone no longer report here.
    for (auto& [handle, item] : m_items)
        item->m_owner = nullptr;
    m_items.clear();
    m_objectItems.clear();
    DetachHandle();
}

// --- items --------------------------------------------------------------------------------------

CPellTreeItem* CPellTreeCtrl::ItemOf(HTREEITEM item) const {
    // Nearly all handle-based calls pass through here. Handles 0 and TVI_ROOT are never in the map
    // and give null. An item taken out of the tree is still mapped but belongs to no widget, so it
    // counts as missing too.
    const auto it = m_items.find(item);
    return it != m_items.end() && it->second->treeWidget() == this ? it->second : nullptr;
}

QTreeWidgetItem* CPellTreeCtrl::GetTreeItem(HTREEITEM item) const {
    return ItemOf(item);
}

HTREEITEM CPellTreeCtrl::GetItemHandle(const QTreeWidgetItem* item) {
    return item != nullptr && item->type() == CPellTreeItem::kType
               ? static_cast<const CPellTreeItem*>(item)->m_handle
               : 0;
}

HTREEITEM CPellTreeCtrl::InsertItem(const QString& text, int image, int selectedImage, HTREEITEM parent) {
    QTreeWidgetItem* parentItem = nullptr;
    // Both TVI_ROOT and 0 mean the top level. A caller that gets 0 from a failed insert must
    // therefore stop before using it as a parent.
    if (parent != TVI_ROOT && parent != 0) {
        parentItem = ItemOf(parent);
        if (parentItem == nullptr)
            return 0;
    }
    const HTREEITEM handle = NextHandle();
    auto* item = new CPellTreeItem(this, handle);
    item->setText(0, text);
    item->m_image = image;
    item->m_selectedImage = selectedImage;
    // Registered with its text and images complete before it joins the tree, so code that runs
    // during the insert can resolve it.
    m_items.emplace(handle, item);
    if (parentItem != nullptr)
        parentItem->addChild(item);
    else
        addTopLevelItem(item);
    return handle;
}

BOOL CPellTreeCtrl::DeleteItem(HTREEITEM item) {
    CPellTreeItem* treeItem = ItemOf(item);
    if (treeItem == nullptr)
        return FALSE;
    delete treeItem; // the item and each descendant forget their records as they go
    return TRUE;
}

BOOL CPellTreeCtrl::DeleteAllItems() {
    // Each item still sends TVN_DELETEITEM from its destructor.
    clear();
    return TRUE;
}

void CPellTreeCtrl::ForgetItem(CPellTreeItem* item) {
    // The parent is told first, while the record and the map entries still exist. The record
    // pointer in itemOld dies with the item, so the handler must not keep it.
    if (!m_destroying) {
        NMTREEVIEW info;
        info.itemOld = {item->m_handle,
                        reinterpret_cast<LPARAM>(item->m_record ? &*item->m_record : &kNoRecord)};
        Notify(TVN_DELETEITEM, info);
    }
    if (item->m_record) {
        const auto it = m_objectItems.find(item->m_record->object);
        // An object can have been mapped again to a newer item. If it went from handle 5 to handle
        // 9, deleting item 5 must leave the entry for 9 alone.
        if (it != m_objectItems.end() && it->second == item->m_handle)
            m_objectItems.erase(it);
    }
    m_items.erase(item->m_handle);
    // Otherwise a later drag would try the deleted item instead of falling back to the selection.
    if (m_pressed == item->m_handle)
        m_pressed = 0;
}

QString CPellTreeCtrl::GetItemText(HTREEITEM item) const {
    const QTreeWidgetItem* treeItem = ItemOf(item);
    return treeItem != nullptr ? treeItem->text(0) : QString();
}

BOOL CPellTreeCtrl::SetItemText(HTREEITEM item, const QString& text) {
    QTreeWidgetItem* treeItem = ItemOf(item);
    if (treeItem == nullptr)
        return FALSE;
    treeItem->setText(0, text);
    return TRUE;
}

BOOL CPellTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    const CPellTreeItem* treeItem = ItemOf(item);
    if (treeItem == nullptr)
        return FALSE;
    image = treeItem->m_image;
    selectedImage = treeItem->m_selectedImage;
    return TRUE;
}

BOOL CPellTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    CPellTreeItem* treeItem = ItemOf(item);
    if (treeItem == nullptr)
        return FALSE;
    treeItem->SetImages(image, selectedImage);
    return TRUE;
}

HTREEITEM CPellTreeCtrl::GetRootItem() const {
    return GetItemHandle(topLevelItem(0));
}

HTREEITEM CPellTreeCtrl::GetParentItem(HTREEITEM item) const {
    const QTreeWidgetItem* treeItem = ItemOf(item);
    // A top-level item has no Qt parent and gives 0, not TVI_ROOT; callers that need the top level
    // must translate it.
    return treeItem != nullptr ? GetItemHandle(treeItem->parent()) : 0;
}

HTREEITEM CPellTreeCtrl::GetChildItem(HTREEITEM item) const {
    // Only TVI_ROOT names the top level here; 0 gives no child.
    const QTreeWidgetItem* parent = item == TVI_ROOT ? invisibleRootItem() : ItemOf(item);
    return parent != nullptr ? GetItemHandle(parent->child(0)) : 0;
}

HTREEITEM CPellTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    QTreeWidgetItem* treeItem = ItemOf(item);
    if (treeItem == nullptr)
        return 0;
    // parent() is null for top-level items, whose siblings hang under the invisible root.
    const QTreeWidgetItem* parent = treeItem->parent() != nullptr ? treeItem->parent() : invisibleRootItem();
    // Past the last child, child() returns null and the result is 0: with three children, the one
    // at index 2 asks for index 3.
    return GetItemHandle(parent->child(parent->indexOfChild(treeItem) + 1));
}

HTREEITEM CPellTreeCtrl::GetSelectedItem() const {
    return GetItemHandle(currentItem());
}

BOOL CPellTreeCtrl::SelectItem(HTREEITEM item) {
    if (item == 0) {
        // Here and below, setCurrentItem runs the handler from the constructor, so the parent gets
        // TVN_SELCHANGED before this call returns.
        setCurrentItem(nullptr);
        return TRUE;
    }
    QTreeWidgetItem* treeItem = ItemOf(item);
    if (treeItem == nullptr)
        return FALSE;
    setCurrentItem(treeItem);
    return TRUE;
}

BOOL CPellTreeCtrl::Expand(HTREEITEM item, UINT code) {
    QTreeWidgetItem* treeItem = ItemOf(item);
    // Other codes, such as a toggle, are refused.
    if (treeItem == nullptr || (code != TVE_EXPAND && code != TVE_COLLAPSE))
        return FALSE;
    treeItem->setExpanded(code == TVE_EXPAND);
    return TRUE;
}

BOOL CPellTreeCtrl::IsExpanded(HTREEITEM item) const {
    const QTreeWidgetItem* treeItem = ItemOf(item);
    return treeItem != nullptr && treeItem->isExpanded();
}

HTREEITEM CPellTreeCtrl::HitTest(const QPoint& point, UINT* flags) const {
    QTreeWidgetItem* treeItem = itemAt(point);
    if (treeItem == nullptr) {
        if (flags != nullptr)
            *flags = TVHT_NOWHERE;
        return 0;
    }
    if (flags != nullptr) {
        // The icon and the label start at the item's rectangle; the row goes on to the right.
        const QRect rect = visualItemRect(treeItem);
        const int iconWidth = treeItem->data(0, Qt::DecorationRole).isNull() ? 0 : iconSize().width() + 4;
        // With the rectangle at 20, icons 16 wide and a text of 50, the icon zone is 20 to 39 and
        // the label zone 40 to 97. From 98 on the point counts as right of the item. The handle is
        // returned for all zones, so callers that want only icon or label must test the flags.
        const int labelEnd = rect.left() + iconWidth + fontMetrics().horizontalAdvance(treeItem->text(0)) + 8;
        if (point.x() < rect.left())
            *flags = TVHT_ONITEMINDENT;
        else if (point.x() < rect.left() + iconWidth)
            *flags = TVHT_ONITEMICON;
        else if (point.x() < labelEnd)
            *flags = TVHT_ONITEMLABEL;
        else
            *flags = TVHT_ONITEMRIGHT;
    }
    return GetItemHandle(treeItem);
}

// --- records ------------------------------------------------------------------------------------

HTREEITEM CPellTreeCtrl::MapItem(HTREEITEM item, int kind, void* object) {
    CPellTreeItem* treeItem = ItemOf(item);
    if (treeItem == nullptr || object == nullptr)
        return 0;
    // An item mapped before gives up its old object first, unless that object has since moved to
    // another item.
    if (treeItem->m_record) {
        const auto it = m_objectItems.find(treeItem->m_record->object);
        if (it != m_objectItems.end() && it->second == item)
            m_objectItems.erase(it);
    }
    treeItem->m_record = TreeItemInfo{kind, object};
    // The latest item wins: if an object sits on two items, FindItem and the bus updates reach
    // only the newer one.
    m_objectItems[object] = item;
    return item;
}

void CPellTreeCtrl::MapChannelItem(CChannel* channel, HTREEITEM item) {
    MapItem(item, TreeItemInfo::kChannel, channel);
}

void CPellTreeCtrl::MapDeviceItem(CDevice* device, HTREEITEM item) {
    if (device == nullptr)
        return;
    MapItem(item,
            device->GetDeviceType() == kDeviceIPCamera ? TreeItemInfo::kIpCamera : TreeItemInfo::kDevice,
            device);
}

void CPellTreeCtrl::MapRegionItem(CRegion* region, HTREEITEM item) {
    MapItem(item, TreeItemInfo::kRegion, region);
}

const TreeItemInfo* CPellTreeCtrl::GetItemInfo(HTREEITEM item) const {
    const CPellTreeItem* treeItem = ItemOf(item);
    return treeItem != nullptr && treeItem->m_record ? &*treeItem->m_record : &kNoRecord;
}

HTREEITEM CPellTreeCtrl::FindItem(const void* object) const {
    // The address serves only as a key and is not followed, so null or an unknown object simply
    // gives 0.
    const auto it = m_objectItems.find(object);
    return it != m_objectItems.end() ? it->second : 0;
}

HTREEITEM CPellTreeCtrl::InsertRegionItem(CRegion* region, HTREEITEM parent) {
    if (region == nullptr)
        return 0;
    const HTREEITEM item = InsertItem(region->GetName(), kRegionImage, kRegionImage, parent);
    // If the insert failed, the handle is 0 and MapItem ignores it.
    MapRegionItem(region, item);
    return item;
}

HTREEITEM CPellTreeCtrl::InsertDeviceItem(CDevice* device, HTREEITEM parent) {
    if (device == nullptr)
        return 0;
    const int image = GetDeviceImage(device);
    const HTREEITEM item = InsertItem(device->GetName(), image, image, parent);
    // Going on with 0 would put the device's channels at the top level, because InsertItem reads
    // parent 0 as the root.
    if (item == 0)
        return 0;
    MapDeviceItem(device, item);
    // A camera stands for its own channel, so it gets no children.
    if (device->GetDeviceType() != kDeviceIPCamera) {
        for (int i = 0; i < device->GetChannelCount(); ++i)
            InsertChannelItem(device->GetChannel(i), item);
    }
    return item;
}

HTREEITEM CPellTreeCtrl::InsertChannelItem(CChannel* channel, HTREEITEM parent) {
    if (channel == nullptr)
        return 0;
    const int image = GetChannelImage(channel);
    const HTREEITEM item = InsertItem(channel->GetDisplayName(), image, image, parent);
    MapChannelItem(channel, item);
    return item;
}

void CPellTreeCtrl::SortChildren(HTREEITEM parent) {
    QTreeWidgetItem* parentItem = parent == TVI_ROOT || parent == 0 ? invisibleRootItem() : ItemOf(parent);
    if (parentItem != nullptr)
        parentItem->sortChildren(0, Qt::AscendingOrder);
}

int CPellTreeCtrl::CompareItems(const TreeItemInfo& a, const TreeItemInfo& b) {
    // Regions come before channels and cameras, and within each group the order number decides.
    // Other pairs, such as two recorders, compare equal.
    const bool aRegion = a.kind == TreeItemInfo::kRegion;
    const bool bRegion = b.kind == TreeItemInfo::kRegion;
    const CChannel* aChannel = GetTreeItemChannel(a);
    const CChannel* bChannel = GetTreeItemChannel(b);
    if (aRegion && bRegion)
        return static_cast<const CRegion*>(a.object)->GetRecord().orderInRegion -
               static_cast<const CRegion*>(b.object)->GetRecord().orderInRegion;
    if ((a.kind & TreeItemInfo::kChannel) && (b.kind & TreeItemInfo::kChannel)) {
        // An IP camera without channels has nothing to order by.
        if (aChannel == nullptr || bChannel == nullptr)
            return 0;
        // Orders 3 and 1 give 2, so a goes after b. A camera takes part with the order of its
        // first channel.
        return aChannel->GetInfo().orderInRegion - bChannel->GetInfo().orderInRegion;
    }
    if ((a.kind & TreeItemInfo::kChannel) && bRegion)
        return 1;
    if (aRegion && (b.kind & TreeItemInfo::kChannel))
        return -1;
    return 0;
}

int CPellTreeCtrl::GetDeviceImage(const CDevice* device) {
    static constexpr int kDvsRow[] = {2, 3, 4, 5};
    static constexpr int kDvrRow[] = {6, 7, 8, 9};
    static constexpr int kCameraRow[] = {14, 15, 16, 17};
    // Each row holds the same four states in the same order: not linked, online, no access,
    // connection failed. Types other than recorder and camera use the first row.
    const int* row = device->GetDeviceType() == kDeviceDVR        ? kDvrRow
                     : device->GetDeviceType() == kDeviceIPCamera ? kCameraRow
                                                                  : kDvsRow;
    const uint32_t state = device->GetStateWord();
    // Tested first, so missing access hides the online state: an online DVR shows 7, but 8 without
    // this bit. GetDeviceStateText tests in the same order, and the two must stay in step to keep
    // icon and tooltip in agreement.
    if (!(state & kDeviceHasChannel))
        return row[2];
    if (state & kDeviceOnline)
        return row[1];
    if (state & kDeviceStatusReported)
        return row[3];
    return row[0];
}

int CPellTreeCtrl::GetChannelImage(const CChannel* channel) {
    // The numbers returned here are those of the camera row in GetDeviceImage, with the same
    // meaning, so a camera's item can take its picture from either method.
    if (channel->GetInfo().operatePermit == 0)
        return 16;
    const uint32_t state = channel->GetEffectiveState();
    if (state & kChannelVideoPresent)
        return 15;
    // Either of bits 28 and 29 selects this icon.
    if (state & 0x30000000u)
        return 17;
    return 14;
}

QString CPellTreeCtrl::GetDeviceStateText(const CDevice* device) {
    const uint32_t state = device->GetStateWord();
    if (!(state & kDeviceHasChannel))
        return AppText("ID_string_no_permit_to_access");
    if (state & kDeviceOnline)
        return AppText("ID_string_normal");
    if (state & kDeviceStatusReported)
        return ConnectFailureText(device);
    return AppText("ID_string_not_link");
}

QString CPellTreeCtrl::GetChannelStateText(const CChannel* channel) {
    if (channel->GetInfo().operatePermit == 0)
        return AppText("ID_string_no_permit_to_access");
    const uint32_t state = channel->GetEffectiveState();
    if (state & kChannelVideoPresent)
        return AppText("ID_string_normal");
    // The reason is read from the device, whose status code covers its channels.
    if (state & kChannelDeviceStatus)
        return ConnectFailureText(channel->GetDevice());
    if (state & 0x10000000u)
        return QStringLiteral("???");
    return AppText("ID_string_not_link");
}

QString CPellTreeCtrl::GetTipText(HTREEITEM item) const {
    const TreeItemInfo* info = GetItemInfo(item);
    // Both values are filled in by one arg() call, so a percent sign in a name is not taken for a
    // placeholder. The final line of each text is built without the line break, which would
    // otherwise add an empty line to the tip.
    const QString line = QStringLiteral("%1: %2\r\n");
    QString text;
    // Tested for equality and not by bit: a camera carries the channel bit as well but belongs in
    // the device branch. Regions match neither branch and give an empty text.
    if (info->kind == TreeItemInfo::kChannel) {
        const auto* channel = static_cast<const CChannel*>(info->object);
        const CDevice* device = channel->GetDevice();
        text = line.arg(AppText("ID_string_dev_model"), device->GetModelName()) +
               line.arg(AppText("ID_string_owner_device"), device->GetName()) +
               line.arg(AppText("ID_string_address"), device->GetDisplayAddress()) +
               QStringLiteral("%1: %2").arg(AppText("ID_string_state"), GetChannelStateText(channel));
    } else if (info->kind & TreeItemInfo::kDevice) {
        const auto* device = static_cast<const CDevice*>(info->object);
        text = line.arg(AppText("ID_string_dev_model"), device->GetModelName()) +
               line.arg(AppText("ID_string_address"), device->GetDisplayAddress()) +
               QStringLiteral("%1: %2").arg(AppText("ID_string_state"), GetDeviceStateText(device));
    }
    if (text.size() > kTipTextMax) {
        qsizetype length = kTipTextMax;
        // A cut between the two halves of a surrogate pair would leave a broken character, so the
        // text then ends one unit earlier.
        if (text.at(length - 1).isHighSurrogate())
            --length;
        text.truncate(length);
    }
    return text;
}

QString CPellTreeCtrl::WrapTipText(const QString& text) {
    const QFont font = QToolTip::font();
    QStringList lines;
    for (const QString& paragraph : text.split(QStringLiteral("\r\n"))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // Breaks between words where possible, and inside a word that is wider than the tip.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine textLine = layout.createLine(); textLine.isValid(); textLine = layout.createLine()) {
            // The width must be set before the line's start and length are read, because it
            // determines how much text the line takes.
            textLine.setLineWidth(kTipWidth);
            // Trimming drops the space left at the point of a break.
            lines << paragraph.mid(textLine.textStart(), textLine.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

// --- icons --------------------------------------------------------------------------------------

void CPellTreeCtrl::LoadSkinIcons() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // A zero low word means the skin has no such strip, and the present icons stay.
    if ((manager.GetSkinBitmapId(QStringLiteral("pell_tree_icons")) & 0xFFFF) == 0)
        return;
    CBitmapEx bitmap;
    bitmap.LoadFromSkin(QStringLiteral("pell_tree_icons"));
    // A strip 304 pixels wide gives cells of 16. Pixels left over by the division are ignored, and
    // a strip narrower than 19 pixels gives 0 and is rejected below.
    const int cell = bitmap.GetWidth() / kIconCells;
    if (cell == 0 || bitmap.GetHeight() == 0)
        return;
    const QImage strip = CBitmapEx::KeyOut(bitmap.GetImage());
    // Cleared only after the checks, so an unusable strip does not cost the tree its old icons.
    m_images.clear();
    for (int i = 0; i < kIconCells; ++i)
        m_images.push_back(QPixmap::fromImage(strip.copy(i * cell, 0, cell, bitmap.GetHeight())));
    // HitTest also uses this size to find the icon zone.
    setIconSize(QSize(cell, bitmap.GetHeight()));
    viewport()->update();
}

QPixmap CPellTreeCtrl::GetImage(int index) const {
    // Covers -1 and the time before any icons are loaded.
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<size_t>(index)] : QPixmap();
}

// --- input and notifications --------------------------------------------------------------------

LRESULT CPellTreeCtrl::WindowProc(UINT, WPARAM, LPARAM) {
    // Messages sent to the control's own handle have no effect; input arrives through the Qt event
    // handlers below.
    return 0;
}

LRESULT CPellTreeCtrl::Notify(UINT code, NMTREEVIEW& info) {
    info.hdr = {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(this)), code};
    // SendMessage returns only after the parent has handled the notification, so info may live on
    // the caller's stack, but the parent must not keep the pointer.
    return SendMessage(GetParentHwnd(this), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(this)),
                       reinterpret_cast<LPARAM>(&info));
}

LRESULT CPellTreeCtrl::Notify(UINT code) {
    NMHDR header{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(this)), code};
    return SendMessage(GetParentHwnd(this), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(this)),
                       reinterpret_cast<LPARAM>(&header));
}

void CPellTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // The base class does not see this press, so selection and focus are set here. The item is
    // selected before the release sends NM_RCLICK, which carries no item itself. A click beside
    // the label leaves the selection alone.
    if (event->button() == Qt::RightButton) {
        UINT flags = 0;
        const HTREEITEM item = HitTest(event->position().toPoint(), &flags);
        if (item != 0 && (flags & TVHT_ONITEM))
            SelectItem(item);
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Kept for startDrag, which runs only after the pointer has moved and may be over another
        // row.
        m_pressPoint = event->position().toPoint();
        m_pressed = HitTest(m_pressPoint);
    }
    QTreeWidget::mousePressEvent(event);
}

void CPellTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        Notify(NM_RCLICK);
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CPellTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // No expanding or collapsing: the parent decides what a double click does.
    event->accept();
    if (event->button() == Qt::LeftButton)
        Notify(NM_DBLCLK);
}

void CPellTreeCtrl::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    Notify(NM_SETFOCUS);
}

void CPellTreeCtrl::UpdateItemsFromDeviceMessage(const CDeviceMessage& message) {
    switch (message.m_kind) {
    case CDeviceMessage::kChannelChanged:
        // Only a changed name affects the label. FindChannelItem is virtual, so each tree decides
        // which item stands for a channel.
        if ((message.m_changeMask & kChangeName) && message.m_channel != nullptr) {
            if (const HTREEITEM item = FindChannelItem(message.m_channel))
                SetItemText(item, message.m_channel->GetDisplayName());
        }
        break;
    case CDeviceMessage::kDeviceStateChanged:
        if (message.m_device != nullptr) {
            const int image = GetDeviceImage(message.m_device);
            // A device without an item gives handle 0, and SetItemImage then does nothing.
            SetItemImage(FindItem(message.m_device), image, image);
        }
        break;
    case CDeviceMessage::kChannelStateChanged:
        if (message.m_channel != nullptr) {
            const int image = GetChannelImage(message.m_channel);
            // Where FindChannelItem returns a camera's device item, the channel's picture is put
            // on that item.
            SetItemImage(FindChannelItem(message.m_channel), image, image);
        }
        break;
    default:
        break;
    }
}

void CPellTreeCtrl::startDrag(Qt::DropActions) {
    // Prefers the item under the original press; the selection serves when the press hit none or
    // its item has been deleted.
    const HTREEITEM item = m_pressed != 0 ? m_pressed : GetSelectedItem();
    if (ItemOf(item) == nullptr)
        return;
    // If this changes the selection, the parent receives TVN_SELCHANGED before TVN_BEGINDRAG. No
    // Qt drag is started; the parent carries out the drag.
    SelectItem(item);
    NMTREEVIEW info;
    info.itemNew = {item, reinterpret_cast<LPARAM>(GetItemInfo(item))};
    info.ptDrag = {m_pressPoint.x(), m_pressPoint.y()};
    Notify(TVN_BEGINDRAG, info);
}

bool CPellTreeCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    UINT flags = 0;
    const HTREEITEM item = HitTest(help->pos(), &flags);
    // Valid even for handle 0, which yields the empty record, so info can be read without a null
    // check.
    const TreeItemInfo* info = GetItemInfo(item);
    if (item == 0 || !(flags & TVHT_ONITEM) ||
        !(info->kind & (TreeItemInfo::kDevice | TreeItemInfo::kChannel))) {
        // Regions, empty space and the area beside a label have no tip, and one still open from
        // another row is closed.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const QRect itemRect = visualItemRect(ItemOf(item));
    // The tip stays open while the pointer is within this rectangle, so it covers the full width
    // of the row.
    const QRect row(0, itemRect.top(), viewport()->width(), itemRect.height());
    // The conversion escapes markup, so a name containing angle brackets appears as typed. Qt must
    // not wrap again because WrapTipText has already broken the lines.
    QToolTip::showText(help->globalPos(),
                       Qt::convertFromPlainText(WrapTipText(GetTipText(item)), Qt::WhiteSpaceNoWrap),
                       viewport(), row);
    return true;
}

CChannel* GetTreeItemChannel(const TreeItemInfo& info) {
    if (info.kind == TreeItemInfo::kChannel)
        return static_cast<CChannel*>(info.object);
    // A camera is represented by its first channel, which may be null, so callers have to check
    // the result.
    if (info.kind == TreeItemInfo::kIpCamera)
        return static_cast<CDevice*>(info.object)->GetChannel(0);
    return nullptr;
}
