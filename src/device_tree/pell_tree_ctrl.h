#pragma once
// The tree in which devices, channels and regions show: each item may carry a record {kind, object}
// naming the model object it shows, the tree finds the item of an object, draws state icons cut from
// the skin's "pell_tree_icons", shows tips with model, owner, address and state, sorts regions
// before channels by their stored order, and reports mouse input, selection changes and deleted
// items to its parent through WM_NOTIFY.
//
// Items are named by handles that are never reused within a run, so a handle kept after its item
// went finds nothing. The record lives in the item itself; when an item goes, however it goes (the
// tree's DeleteItem, or the base class's clear() and delete), it takes its record and its entry in
// the object map with it.

#include "platform/win/message.h"
#include "platform/win/rect.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QTreeWidget>

#include <optional>
#include <unordered_map>
#include <vector>

class CChannel;
class CDevice;
class CDeviceMessage;
class CRegion;
class CPellTreeItem;

// 0 names no item.
using HTREEITEM = std::uint32_t;
// As the parent of an insertion: the top level.
constexpr HTREEITEM TVI_ROOT = 0xFFFF0000u;

// Expand codes.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;

// What an item shows. Kind bit 0: a device, bit 1: a channel; kind 3 is an IP camera shown as one
// item for the device and its only channel (the object is the device).
struct TreeItemInfo {
    enum Kind : int { kNone = 0, kDevice = 1, kChannel = 2, kIpCamera = 3, kRegion = 4 };
    int kind = kNone;
    void* object = nullptr;
};

// The channel a tree item stands for: a channel item's channel, an IP camera item's first channel
// (null when it has none); null for every other item.
CChannel* GetTreeItemChannel(const TreeItemInfo& info);

struct TVITEM {
    HTREEITEM hItem = 0;
    LPARAM lParam = 0; // the item's record (const TreeItemInfo*), valid during the notification
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld; // TVN_SELCHANGED: the item that lost the selection; TVN_DELETEITEM: the item
    TVITEM itemNew; // TVN_SELCHANGED: the selected item; TVN_BEGINDRAG: the dragged item
    POINT ptDrag{};
};

class CPellTreeCtrl : public QTreeWidget, public MessageTarget {
public:
    explicit CPellTreeCtrl(QWidget* parent = nullptr, int id = 0);
    ~CPellTreeCtrl() override;

    // Items.
    HTREEITEM InsertItem(const QString& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT);
    // Deletes the item with everything below it; TVN_DELETEITEM for each.
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    QString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const QString& text);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL IsExpanded(HTREEITEM item) const;
    // The item at a point of the tree's viewport and where on it the point lies.
    HTREEITEM HitTest(const QPoint& point, UINT* flags = nullptr) const;
    // Item of a handle (null for 0 or an item that went), and the other way.
    QTreeWidgetItem* GetTreeItem(HTREEITEM item) const;
    static HTREEITEM GetItemHandle(const QTreeWidgetItem* item);

    // Records.
    void MapChannelItem(CChannel* channel, HTREEITEM item);
    void MapDeviceItem(CDevice* device, HTREEITEM item);
    void MapRegionItem(CRegion* region, HTREEITEM item);
    // The item's record; for 0, an item that went or an item without record, one shared empty
    // record {0, null}. Never null.
    const TreeItemInfo* GetItemInfo(HTREEITEM item) const;
    HTREEITEM FindItem(const void* object) const;
    size_t GetMappedObjectCount() const { return m_objectItems.size(); }

    // Model objects as items, each inserted as the parent's last child.
    HTREEITEM InsertRegionItem(CRegion* region, HTREEITEM parent);
    // Also inserts the device's channels below it, unless the device is an IP camera.
    HTREEITEM InsertDeviceItem(CDevice* device, HTREEITEM parent);
    HTREEITEM InsertChannelItem(CChannel* channel, HTREEITEM parent);
    void SortChildren(HTREEITEM parent);

    // The item a channel shows as (0 when none); a tree that shows an IP camera's channel as its
    // device's item says so here.
    virtual HTREEITEM FindChannelItem(CChannel* channel) const { return FindItem(channel); }
    // Follows the device messages that change what items show: channel names and the state icons
    // of devices and channels.
    void UpdateItemsFromDeviceMessage(const CDeviceMessage& message);

    // Regions first, then channels; each by its order in the region. Negative: a first.
    static int CompareItems(const TreeItemInfo& a, const TreeItemInfo& b);
    static int GetDeviceImage(const CDevice* device);
    static int GetChannelImage(const CChannel* channel);
    static QString GetDeviceStateText(const CDevice* device);
    static QString GetChannelStateText(const CChannel* channel);
    // The tip of an item: lines separated by "\r\n", at most kTipTextMax characters; empty for
    // regions and items without record.
    QString GetTipText(HTREEITEM item) const;
    // The tip as shown: each line wrapped to kTipWidth pixels in the tip's font.
    static QString WrapTipText(const QString& text);
    static constexpr int kTipTextMax = 511;
    static constexpr int kTipWidth = 200;

    // (Re)builds the icons from the skin; a skin without the bitmap keeps the icons there are.
    void LoadSkinIcons();
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QPixmap GetImage(int index) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class CPellTreeItem;

    CPellTreeItem* ItemOf(HTREEITEM item) const;
    HTREEITEM MapItem(HTREEITEM item, int kind, void* object);
    // Called by an item that goes.
    void ForgetItem(CPellTreeItem* item);
    LRESULT Notify(UINT code, NMTREEVIEW& info);
    LRESULT Notify(UINT code);

    std::unordered_map<HTREEITEM, CPellTreeItem*> m_items; // every live item of this tree
    std::unordered_map<const void*, HTREEITEM> m_objectItems;
    std::vector<QPixmap> m_images;
    HTREEITEM m_selected = 0; // the item TVN_SELCHANGED last reported
    HTREEITEM m_pressed = 0;  // the item under the last left-button press
    QPoint m_pressPoint;
    bool m_destroying = false;
};
