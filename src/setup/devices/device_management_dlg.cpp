/*
 * Lets the user sort channels into regions with a device tree, a region tree and a column of
 * buttons between them. Menu commands and button clicks meet in OnCommand, which picks a handler;
 * the handler reads the selected item, asks for permission or confirmation where needed, and calls
 * the channel, region or device manager that holds the data. Menu commands such as modify and
 * delete work on m_focusedTree, so SetFocusedTree must run before they arrive, while the button
 * handlers name their trees themselves. A false return from the data objects leads to a failure
 * message.
 */
#include "setup/devices/device_management_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/user_manager.h"
#include "app/utilities.h"
#include "device_tree/device_list_pane_dlg.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "media/devices/query_empty_region_dlg.h"
#include "media/devices/region.h"
#include "media/devices/region_property_dlg.h"
#include "setup/devices/channel_property_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/popup_menu.h"

#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace {

// The page as its template lays it out; the binder scales from here.
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 440;
constexpr int kTreeWidth = 280;
constexpr int kHeadingHeight = 22;
constexpr int kTreeGap = 4; // from a heading's bottom to its tree

// Adds the text of the last error below the action, so it must be called right after the failed
// call, before another call can change that error.
void ShowManagementFailure(const QString& action) {
    MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n%s"), action, GetLastErrorText());
}

// The names are passed on in list order, and that order differs between texts: OnAddToRegion gives
// the channel and then the region, RemoveChannelFromRegion the region and then the channel.
QString FormatKey(const char* key, std::initializer_list<QString> names) {
    std::vector<CFormatArg> args(names.begin(), names.end());
    return FormatSlotText(AppText(key), args);
}

// The channel of a region-tree item with the channel bit (an IP camera's node gives its channel).
CChannel* ItemChannel(const TreeItemInfo& item) {
    return (item.kind & TreeItemInfo::kChannel) ? GetTreeItemChannel(item) : nullptr;
}

} // namespace

CDeviceManagementDlg::CDeviceManagementDlg(QWidget* parent)
    : CContainerPane(IDD, parent), m_deviceHeading(this, IDC_HEADING_DEVICES),
      m_regionHeading(this, IDC_HEADING_REGIONS), m_deviceTree(this, IDC_TREE_DEVICE),
      m_regionTree(this, IDC_TREE_REGION), m_btnAddToRegion(this, IDC_BTN_ADD_TO_REGION),
      m_btnRemoveFromRegion(this, IDC_BTN_REMOVE_FROM_REGION), m_btnMoveUp(this, IDC_BTN_MOVE_UP),
      m_btnMoveDown(this, IDC_BTN_MOVE_DOWN) {
    CDialogPage::m_templateId = IDD;
    m_pWindow = this;
    m_fillCentre = 1;
    resize(kPageWidth, kPageHeight);
    // The right column starts at 640 - 8 - 280 = 352, which leaves a margin of 8 at the page's
    // right edge.
    const int right = kPageWidth - 8 - kTreeWidth;
    m_deviceHeading.setGeometry(8, 8, kTreeWidth, kHeadingHeight);
    m_regionHeading.setGeometry(right, 8, kTreeWidth, kHeadingHeight);
    const int treeTop = 8 + kHeadingHeight + kTreeGap;
    // The tree top is 8 + 22 + 4 = 34, so the height is 440 - 34 - 8 = 398 and a margin of 8 stays
    // at the bottom.
    m_deviceTree.setGeometry(8, treeTop, kTreeWidth, kPageHeight - treeTop - 8);
    m_regionTree.setGeometry(right, treeTop, kTreeWidth, kPageHeight - treeTop - 8);
    const int buttonX = 8 + kTreeWidth + 8;
    // The buttons fill the space between the trees with 8 free on each side: they start at 296 and
    // are 352 - 296 - 8 = 48 wide.
    const int buttonWidth = right - buttonX - 8;
    int y = 140;
    for (CBitmapButtonEx* button :
         {&m_btnAddToRegion, &m_btnRemoveFromRegion, &m_btnMoveUp, &m_btnMoveDown}) {
        button->setGeometry(buttonX, y, buttonWidth, 27);
        // The larger step after the second button separates the two pairs: the tops are 140, 176,
        // 232 and 268.
        y += button == &m_btnRemoveFromRegion ? 56 : 36;
    }
    // The template's captions, until the texts are applied.
    m_btnAddToRegion.setText(QStringLiteral(">>"));
    m_btnRemoveFromRegion.setText(QStringLiteral("<<"));
    m_btnMoveUp.setText(QStringLiteral("UP"));
    m_btnMoveDown.setText(QStringLiteral("DOWN"));
}

CDeviceManagementDlg::~CDeviceManagementDlg() = default;

BOOL CDeviceManagementDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    m_binder.Attach(this);
    // The headings are bound before the trees, because each tree looks up its heading's binding in
    // the next loop.
    for (CHeadingCtrl* heading : {&m_deviceHeading, &m_regionHeading}) {
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(heading);
        edges[0].mode = edges[1].mode = edges[2].mode = CWndBinder::PROPORTIONAL;
    }
    const std::pair<CPellTreeCtrl*, CHeadingCtrl*> trees[] = {{&m_deviceTree, &m_deviceHeading},
                                                              {&m_regionTree, &m_regionHeading}};
    for (auto [tree, heading] : trees) {
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(tree);
        edges[0].mode = edges[2].mode = edges[3].mode = CWndBinder::PROPORTIONAL;
        // The tree's top is not scaled but follows the new bottom of its heading plus 4, so the
        // gap stays the same at any page height.
        edges[1].mode = CWndBinder::TIED_LATE;
        // This is a pointer into the heading's binding, not a copy of the value, so that binding
        // must stay at its address for as long as the layout uses it.
        edges[1].anchor = &m_binder.FindChildBinding(heading)->newRect.bottom;
        edges[1].offset = kTreeGap;
    }
    for (CBitmapButtonEx* button :
         {&m_btnAddToRegion, &m_btnRemoveFromRegion, &m_btnMoveUp, &m_btnMoveDown}) {
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(button);
        edges[0].mode = edges[1].mode = CWndBinder::PROPORTIONAL;
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
        button->SizeToBitmap();
    }
    m_deviceTree.Rebuild();
    m_regionTree.Rebuild();
    m_deviceTree.setFocus();
    // Called directly, so that the headings, the move buttons and m_focusedTree agree from the
    // start, whether or not the focus change brings a notification.
    SetFocusedTree(&m_deviceTree);
    return TRUE;
}

void CDeviceManagementDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("Main_view_pane"), QStringLiteral("ID_Layout_main_view_pane_border"));
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_backgroundColor = manager.GetColor(QStringLiteral("ID_color_main_view_pane_bkgnd"), m_backgroundColor);
    // The font has to be loaded before the loop below, which gives it to both headings.
    manager.GetFont(&m_headingFont, QStringLiteral("ID_font_heading_text"));
    for (CHeadingCtrl* heading : {&m_deviceHeading, &m_regionHeading}) {
        heading->m_activeBackground = manager.GetColor(QStringLiteral("ID_color_heading_active_bkgnd"), 0);
        heading->m_inactiveBackground =
            manager.GetColor(QStringLiteral("ID_color_heading_inactive_bkgnd"), 0);
        heading->m_activeText = manager.GetColor(QStringLiteral("ID_color_heading_active_text"), 0);
        heading->m_inactiveText = manager.GetColor(QStringLiteral("ID_color_heading_inactive_text"), 0);
        heading->setFont(m_headingFont);
        heading->update();
    }
    for (CBitmapButtonEx* button : {&m_btnAddToRegion, &m_btnRemoveFromRegion, &m_btnMoveUp, &m_btnMoveDown})
        button->SetBitmap(4, QStringLiteral("general_btn"));
    m_deviceTree.LoadSkinIcons();
    m_regionTree.LoadSkinIcons();
}

void CDeviceManagementDlg::ApplyTexts() {
    SetDlgItemTextFromKey(this, IDC_HEADING_DEVICES, QStringLiteral("ID_string_device_list"));
    SetDlgItemTextFromKey(this, IDC_HEADING_REGIONS, QStringLiteral("ID_string_group_list"));
    SetDlgItemTextFromKey(this, IDC_BTN_ADD_TO_REGION, QStringLiteral("ID_string_btn_add_to_region"));
    SetDlgItemTextFromKey(this, IDC_BTN_REMOVE_FROM_REGION,
                          QStringLiteral("ID_string_btn_remove_from_region"));
    SetDlgItemTextFromKey(this, IDC_BTN_MOVE_UP, QStringLiteral("ID_string_btn_move_up"));
    SetDlgItemTextFromKey(this, IDC_BTN_MOVE_DOWN, QStringLiteral("ID_string_btn_move_down"));
    // Assigning the new menu gives up the old one, so a popup taken from it must not be kept. Both
    // popup methods fetch theirs anew each time.
    m_menu = LoadDeviceListMenu();
}

void CDeviceManagementDlg::OnSize() {
    CContainerPane::OnSize();
    // The constructor already resizes the page, at a time when the binder has neither the page nor
    // its children.
    if (!m_initialised)
        return;
    m_binder.RecalcLayout();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->update();
}

// Keeps the remembered tree, the highlighted heading and the move buttons in step, so
// m_focusedTree should not be set in another way. The move buttons are enabled only for the region
// tree, the one tree OnMove reads.
void CDeviceManagementDlg::SetFocusedTree(CPellTreeCtrl* tree) {
    m_focusedTree = tree;
    const bool regions = tree == &m_regionTree;
    m_deviceHeading.SetActive(!regions);
    m_regionHeading.SetActive(regions);
    m_btnMoveUp.setEnabled(regions);
    m_btnMoveDown.setEnabled(regions);
}

// An empty result means that the user has already seen the prompt, so callers simply return. The
// record is handed out as a copy and stays valid when the tree is rebuilt.
std::optional<TreeItemInfo> CDeviceManagementDlg::SelectedItemOrPrompt(CPellTreeCtrl& tree,
                                                                       const char* promptKey) {
    const HTREEITEM selected = tree.GetSelectedItem();
    if (selected == 0) {
        AfxMessageBox(AppText(promptKey));
        return std::nullopt;
    }
    return *tree.GetItemInfo(selected);
}

// The permission comes first, so a user without it is not asked to select something. The callers
// need no check of their own.
std::optional<TreeItemInfo> CDeviceManagementDlg::PermittedSelection(CPellTreeCtrl& tree,
                                                                     const char* promptKey) {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return std::nullopt;
    return SelectedItemOrPrompt(tree, promptKey);
}

// Uses the cursor position at the time of the call, converted to the coordinates of the tree's
// viewport. A point beside the items gives 0, even if the hit test names an item on that row.
HTREEITEM CDeviceManagementDlg::HitItem(CPellTreeCtrl& tree) {
    UINT flags = 0;
    const HTREEITEM item = tree.HitTest(tree.viewport()->mapFromGlobal(QCursor::pos()), &flags);
    return item != 0 && (flags & TVHT_ONITEM) ? item : 0;
}

BOOL CDeviceManagementDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != IDC_TREE_DEVICE && header->idFrom != IDC_TREE_REGION)
        return CContainerPane::OnNotify(wParam, lParam, result);
    CPellTreeCtrl* tree = header->idFrom == IDC_TREE_DEVICE ? static_cast<CPellTreeCtrl*>(&m_deviceTree)
                                                            : static_cast<CPellTreeCtrl*>(&m_regionTree);
    *result = 0;
    switch (header->code) {
    case NM_RCLICK:
        if (tree == &m_deviceTree)
            ShowDevicePopup();
        else
            ShowRegionPopup();
        return TRUE;
    case NM_DBLCLK:
        // A double click on empty space does nothing. The tree must become the focused one before
        // OnModify, which takes its item from m_focusedTree.
        if (HitItem(*tree) != 0) {
            SetFocusedTree(tree);
            OnModify();
        }
        return TRUE;
    case NM_SETFOCUS:
        SetFocusedTree(tree);
        return TRUE;
    default:
        return FALSE;
    }
}

void CDeviceManagementDlg::ShowDevicePopup() {
    QMenu* popup = GetDeviceListPopup(m_menu.get(), kPopupDevList);
    if (popup == nullptr)
        return;
    const HTREEITEM item = HitItem(m_deviceTree);
    // A click beside the items comes through here with item 0, so this line depends on GetItemInfo
    // giving a readable record for 0 as well.
    const int kind = m_deviceTree.GetItemInfo(item)->kind;
    const bool manage = CDeviceListPaneDlg::HasDeviceManageRight();
    EnableMenuCommand(popup, ID_DEVLIST_ADD_DEVICE, manage);
    EnableMenuCommand(popup, ID_DEVLIST_SEARCH_DEVICE, manage);
    EnableMenuCommand(popup, ID_DEVLIST_MODIFY, manage && item != 0);
    // Matches OnDelete, which deletes only items with the device bit from this tree; a plain
    // channel cannot be deleted here.
    EnableMenuCommand(popup, ID_DEVLIST_DELETE, manage && (kind & TreeItemInfo::kDevice));
    EnableMenuCommand(popup, ID_DEVLIST_DELETE_ALL, manage && m_deviceTree.GetRootItem() != 0);
    // Has to come before the menu opens, because the chosen command returns through OnCommand to
    // handlers that read m_focusedTree.
    SetFocusedTree(&m_deviceTree);
    TrackPopupMenu(popup, QCursor::pos(), GetWidgetHwnd(this));
}

void CDeviceManagementDlg::ShowRegionPopup() {
    QMenu* popup = GetDeviceListPopup(m_menu.get(), kPopupGroupList);
    if (popup == nullptr)
        return;
    const HTREEITEM item = HitItem(m_regionTree);
    // An exact comparison, not a bit test: only a pure region item can take a sub-region or be
    // emptied.
    const bool region = m_regionTree.GetItemInfo(item)->kind == TreeItemInfo::kRegion;
    const bool manage = CDeviceListPaneDlg::HasDeviceManageRight();
    // On an empty tree adding a region makes the root.
    EnableMenuCommand(popup, ID_DEVLIST_ADD_REGION, manage && (m_regionTree.GetRootItem() == 0 || region));
    EnableMenuCommand(popup, ID_DEVLIST_MODIFY, manage && item != 0);
    // Any item of this tree qualifies, since OnDelete takes a channel out of its region and
    // deletes a region.
    EnableMenuCommand(popup, ID_DEVLIST_DELETE, manage && item != 0);
    EnableMenuCommand(popup, ID_DEVLIST_EMPTY_REGION, manage && region);
    SetFocusedTree(&m_regionTree);
    TrackPopupMenu(popup, QCursor::pos(), GetWidgetHwnd(this));
}

BOOL CDeviceManagementDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_DEVLIST_ADD_DEVICE:
        CDeviceListPaneDlg::AddDevice(this);
        return TRUE;
    case ID_DEVLIST_SEARCH_DEVICE:
        CDeviceListPaneDlg::SearchAndAddDevices(this);
        return TRUE;
    case ID_DEVLIST_MODIFY:
        OnModify();
        return TRUE;
    case ID_DEVLIST_DELETE:
        OnDelete();
        return TRUE;
    case ID_DEVLIST_DELETE_ALL:
        OnDeleteAll();
        return TRUE;
    case ID_DEVLIST_ADD_REGION:
        OnAddRegion();
        return TRUE;
    case ID_DEVLIST_EMPTY_REGION:
        OnEmptyRegion();
        return TRUE;
    default:
        break;
    }
    // The menu commands above are accepted whatever the notification code is. The buttons below
    // react only to a click, and their other notifications go to the base class.
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerPane::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_BTN_ADD_TO_REGION:
        OnAddToRegion();
        return TRUE;
    case IDC_BTN_REMOVE_FROM_REGION:
        OnRemoveFromRegion();
        return TRUE;
    case IDC_BTN_MOVE_UP:
        // A step of -1 moves towards the front of the list and 1 towards its end; OnMove looks
        // only at the sign.
        OnMove(-1);
        return TRUE;
    case IDC_BTN_MOVE_DOWN:
        OnMove(1);
        return TRUE;
    default:
        return CContainerPane::OnCommand(wParam, lParam);
    }
}

void CDeviceManagementDlg::OnModify() {
    if (m_focusedTree == nullptr)
        return;
    // A copy, so that nothing below depends on the tree's own record once a dialog is running.
    const TreeItemInfo item = *m_focusedTree->GetItemInfo(m_focusedTree->GetSelectedItem());
    // Tested before the channel case, so an item with both the device and the channel bit is
    // edited as a device. The comparisons further down are exact and accept only plain channels
    // and regions.
    if (item.kind & TreeItemInfo::kDevice) {
        CDeviceListPaneDlg::ModifyDevice(this, item);
        return;
    }
    if (item.kind != TreeItemInfo::kChannel && item.kind != TreeItemInfo::kRegion)
        return;
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    if (item.kind == TreeItemInfo::kChannel) {
        auto* channel = static_cast<CChannel*>(item.object);
        CChannelPropertyDlg dialog(this);
        dialog.m_channel = channel;
        // The record is stored only after OK. On Cancel the second operand is not evaluated, so
        // nothing is written and no failure is reported.
        if (dialog.DoModal() == IDOK && !channel->UpdateInfo(dialog.m_record))
            ShowManagementFailure(AppText("ID_string_prompt_update_chn_prop_failed"));
        return;
    }
    auto* region = static_cast<CRegion*>(item.object);
    CRegionPropertyDlg dialog(this);
    dialog.m_region = region;
    if (dialog.DoModal() == IDOK && !region->UpdateInfo(dialog.m_record))
        ShowManagementFailure(AppText("ID_string_update_region_prop_failed"));
}

void CDeviceManagementDlg::OnDelete() {
    if (m_focusedTree == nullptr)
        return;
    const TreeItemInfo item = *m_focusedTree->GetItemInfo(m_focusedTree->GetSelectedItem());
    // The meaning of delete depends on the tree: here it removes a device, and other items are
    // ignored. In the region tree it concerns regions and the channels' membership in them.
    if (m_focusedTree == &m_deviceTree) {
        if (item.kind & TreeItemInfo::kDevice)
            CDeviceListPaneDlg::DeleteDevice(static_cast<CDevice*>(item.object));
        return;
    }
    if (item.kind == TreeItemInfo::kNone)
        return;
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    // The channel only loses its region and remains part of its device.
    if (CChannel* channel = ItemChannel(item)) {
        RemoveChannelFromRegion(channel);
        return;
    }
    if (item.kind != TreeItemInfo::kRegion)
        return;
    auto* region = static_cast<CRegion*>(item.object);
    // The second button, Cancel, is the default, so pressing Enter by reflex does not delete the
    // region.
    if (AfxMessageBox(FormatKey("ID_string_query_del_region", {region->GetName()}),
                      MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    if (!CDeviceManager::GetInstance().DeleteRegion(region))
        ShowManagementFailure(AppText("ID_string_del_region_failed"));
}

void CDeviceManagementDlg::OnDeleteAll() {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    if (AfxMessageBox(DeleteAllQuestionText(), MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    CDeviceListPaneDlg::DeleteAllDevices();
}

void CDeviceManagementDlg::OnAddRegion() {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    // Stays null unless the focused tree has a region selected. With an empty region tree this is
    // how the first region is added without a parent.
    CRegion* parent = nullptr;
    if (m_focusedTree != nullptr) {
        const TreeItemInfo* item = m_focusedTree->GetItemInfo(m_focusedTree->GetSelectedItem());
        if (item->kind == TreeItemInfo::kRegion)
            parent = static_cast<CRegion*>(item->object);
    }
    CRegionPropertyDlg dialog(this);
    dialog.m_parentRegion = parent;
    if (dialog.DoModal() != IDOK)
        return;
    // The parent given here is the one the dialog was opened with, so both work from the same
    // place in the tree.
    if (CDeviceManager::GetInstance().AddRegion(dialog.m_record, parent) == nullptr)
        ShowManagementFailure(AppText("ID_string_prompt_add_region_failed"));
}

void CDeviceManagementDlg::OnEmptyRegion() {
    if (m_focusedTree == nullptr)
        return;
    const TreeItemInfo* item = m_focusedTree->GetItemInfo(m_focusedTree->GetSelectedItem());
    if (item->kind != TreeItemInfo::kRegion)
        return;
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    EmptyRegion(static_cast<CRegion*>(item->object));
}

// Makes no permission check, because OnEmptyRegion and OnRemoveFromRegion have both done it
// before; a new caller must do the same.
void CDeviceManagementDlg::EmptyRegion(CRegion* region) {
    CQueryEmptyRegionDlg dialog(this);
    dialog.m_regionName = region->GetName();
    if (dialog.DoModal() != IDOK)
        return;
    // The option is read after the dialog closes with OK and decides whether the channels of
    // sub-regions are removed too.
    if (!region->RemoveAllChannels(dialog.m_withSubRegions != FALSE))
        AfxMessageBox(AppText("ID_string_empty_region_failed"));
}

void CDeviceManagementDlg::OnAddToRegion() {
    // Copies: the messages of the moves rebuild the trees' items.
    const std::optional<TreeItemInfo> source =
        PermittedSelection(m_deviceTree, "ID_string_prompt_sel_chn_or_dev");
    if (!source)
        return;
    const std::optional<TreeItemInfo> target =
        SelectedItemOrPrompt(m_regionTree, "ID_string_prompt_sel_region");
    if (!target)
        return;
    // A selected channel stands for the region it is in: with a channel of region R selected as
    // the target, the source goes to R. A channel without a region gives no target, and the method
    // ends.
    CRegion* region = nullptr;
    if (target->kind == TreeItemInfo::kRegion)
        region = static_cast<CRegion*>(target->object);
    else if (CChannel* channel = ItemChannel(*target))
        region = channel->GetRegion();
    if (region == nullptr)
        return;
    // The channels are collected before the first move, so the loop below no longer depends on
    // tree items that the moves rebuild. A device with 4 channels gives 4 entries, a single
    // channel gives one.
    std::vector<CChannel*> channels;
    if (source->kind & TreeItemInfo::kDevice) {
        const auto* device = static_cast<CDevice*>(source->object);
        for (int i = 0; i < device->GetChannelCount(); ++i)
            channels.push_back(device->GetChannel(i));
    } else if (source->kind == TreeItemInfo::kChannel) {
        channels.push_back(static_cast<CChannel*>(source->object));
    }
    // A failure does not stop the loop: if the third of 4 channels cannot be moved, its message
    // appears and the fourth is still tried.
    for (CChannel* channel : channels) {
        if (!channel->MoveToRegion(region))
            ShowManagementFailure(FormatKey("ID_string_add_chn_to_region_failed",
                                            {channel->GetDisplayName(), region->GetName()}));
    }
}

void CDeviceManagementDlg::OnRemoveFromRegion() {
    const std::optional<TreeItemInfo> item =
        PermittedSelection(m_regionTree, "ID_string_prompt_sel_chn_or_region");
    if (!item)
        return;
    // The button empties a selected region but keeps the region itself, unlike the delete command,
    // which removes it.
    if (item->kind == TreeItemInfo::kRegion)
        EmptyRegion(static_cast<CRegion*>(item->object));
    else if (CChannel* channel = ItemChannel(*item))
        RemoveChannelFromRegion(channel);
}

void CDeviceManagementDlg::RemoveChannelFromRegion(CChannel* channel) {
    // Read before the channel leaves, both to skip a channel that is in no region and to name the
    // region in the failure text.
    CRegion* region = channel->GetRegion();
    if (region == nullptr)
        return;
    // Closing the order gap and clearing the channel's region are one transaction; memory and the
    // bus follow only what was committed.
    if (!channel->LeaveRegion(kLeaveRegionClear))
        AfxMessageBox(FormatKey("ID_string_remove_chn_from_region_failed",
                                {region->GetName(), channel->GetDisplayName()}));
}

void CDeviceManagementDlg::OnMove(int step) {
    const std::optional<TreeItemInfo> item =
        PermittedSelection(m_regionTree, "ID_string_prompt_sel_chn_or_region");
    if (!item)
        return;
    bool ok = true;
    if (item->kind == TreeItemInfo::kRegion) {
        auto* region = static_cast<CRegion*>(item->object);
        CRegion* parent = region->GetParent();
        // A region without a parent has no siblings to change places with.
        if (parent == nullptr)
            return;
        const std::vector<CRegion*>& siblings = parent->GetSubRegions();
        // Stops quietly at the ends of the list. With siblings A, B and C, moving A up or C down
        // ends here without a message, while B can go either way.
        if (siblings.empty() || (step < 0 ? siblings.front() : siblings.back()) == region)
            return;
        ok = step < 0 ? parent->MoveSubRegionUp(region) : parent->MoveSubRegionDown(region);
    } else if (CChannel* channel = ItemChannel(*item)) {
        CRegion* region = channel->GetRegion();
        if (region == nullptr)
            return;
        const std::vector<CChannel*>& channels = region->GetChannels();
        // The same rule for a channel, whose place is counted among the channels of its own
        // region.
        if (channels.empty() || (step < 0 ? channels.front() : channels.back()) == channel)
            return;
        ok = step < 0 ? region->MoveChannelUp(channel) : region->MoveChannelDown(channel);
    } else {
        return;
    }
    // Reached for both regions and channels; only the direction selects the text, and a move
    // refused at an end of the list has already returned.
    if (!ok)
        ShowManagementFailure(AppText(step < 0 ? "ID_string_move_up_failed" : "ID_string_move_down_failed"));
}
