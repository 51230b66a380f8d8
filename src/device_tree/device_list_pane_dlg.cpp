/*
 * Runs the device list pane: a device tree, add and search buttons, a context menu and the
 * commands that change the set of devices. Buttons and menu entries meet in OnCommand, whose
 * handlers check the manage permission, ask the user, change the device manager and report
 * failures in a message box. The title's count is taken from the manager again after commands, on
 * device messages and at each paint. m_popup points into m_menu, so the two are replaced together.
 * The configuration pane, reached through a global pointer that may be null, is told when the tree
 * runs empty.
 */
#include "device_tree/device_list_pane_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/utilities.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "device_tree/device_property_dlg.h"
#include "device_tree/search_device_dlg.h"
#include "setup/devices/device_config_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/popup_menu.h"
#include "ui/translate_menu.h"

#include <QtGui/QCursor>
#include <QtWidgets/QMenu>

namespace {

// GetDeviceListPopup picks a popup by its position, so the order of the three groups matters.
// DevList2 repeats the DevList commands and adds the dual stream one.
constexpr MenuRow kDeviceListMenu[] = {
    {0, "DevList", 0},
    {ID_DEVLIST_ADD_DEVICE, "ID_String_add_device", 1},
    {ID_DEVLIST_SEARCH_DEVICE, "ID_String_search_device", 1},
    {ID_DEVLIST_MODIFY, "ID_string_modify_property", 1},
    {ID_DEVLIST_DELETE, "ID_string_delete", 1},
    {ID_DEVLIST_DELETE_ALL, "ID_string_delete_all", 1},
    {0, "DevList2", 0},
    {ID_DEVLIST_ADD_DEVICE, "ID_String_add_device", 1},
    {ID_DEVLIST_SEARCH_DEVICE, "ID_String_search_device", 1},
    {ID_DEVLIST_MODIFY, "ID_string_modify_property", 1},
    {ID_DEVLIST_DELETE, "ID_string_delete", 1},
    {ID_DEVLIST_DELETE_ALL, "ID_string_delete_all", 1},
    {0, nullptr, 1},
    {ID_DEVLIST_DUAL_STREAM, "ID_string_dualstream", 1},
    {0, "GroupList", 0},
    {ID_DEVLIST_ADD_REGION, "ID_string_add_region", 1},
    {ID_DEVLIST_MODIFY, "ID_string_modify_property", 1},
    {ID_DEVLIST_DELETE, "ID_string_delete", 1},
    {ID_DEVLIST_EMPTY_REGION, "ID_string_empty_region", 1},
};

// "%s\r\n%s": the text of the failed action over the last-error text.
void ShowDeviceFailure(const QString& action) {
    // The last-error text is read only here, so this has to be called straight after the failed
    // action, before other work can replace that text.
    MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n%s"), action, GetLastErrorText());
}

QString KeyTextWithName(const char* key, const QString& name) {
    const CFormatArg args[] = {CFormatArg(name)};
    return FormatSlotText(AppText(key), args);
}

// Adds a device record as the dialog or the search made it: one transaction for the rows and the
// device, then the device logs in.
bool AddDeviceRecord(DeviceRecord& record) {
    CDeviceManager& manager = CDeviceManager::GetInstance();
    const DeviceModelEntry* model = manager.FindDeviceModel(record.info.model);
    // An unknown model ends here with false and nothing added; the test also keeps model->ops from
    // being read through null.
    return model != nullptr && manager.AddDevice(record, model->ops) != nullptr;
}

} // namespace

QString DeleteAllQuestionText() {
    // The key ends in a blank, which a language file cannot hold in a key: without a text of its
    // own it takes the text of the key without the blank.
    static const char kKey[] = "ID_string_prompt_del_all ";
    const QString text = AppText(kKey);
    // Getting the key back unchanged is taken as the sign that the language has no text for it.
    return text == QLatin1String(kKey) ? AppText("ID_string_prompt_del_all") : text;
}

// Translation happens once, after building, so a change of language needs a new menu. The caller
// owns the result.
std::unique_ptr<QMenu> LoadDeviceListMenu() {
    std::unique_ptr<QMenu> menu = BuildMenu(kDeviceListMenu);
    TranslateMenu(menu.get());
    return menu;
}

// Gives null for a missing menu, a position out of range or an entry without a submenu. The popup
// still belongs to the menu and must not be used after it.
QMenu* GetDeviceListPopup(QMenu* menu, int index) {
    if (menu == nullptr || index < 0 || index >= menu->actions().size())
        return nullptr;
    return menu->actions().at(index)->menu();
}

// An id the popup lacks is skipped, so callers can set the dual stream command without knowing
// which popup is in use.
void EnableMenuCommand(QMenu* popup, UINT id, bool enable) {
    if (QAction* item = FindMenuItem(popup, id))
        item->setEnabled(enable);
}

CDeviceListPaneDlg::CDeviceListPaneDlg(QWidget* parent)
    : CFoldingPaneDlg(IDD, parent), m_regionTree(this, IDC_TREE_REGION), m_deviceTree(this, IDC_TREE_DEVICE),
      m_btnAddDevice(this, IDC_BTN_ADD_DEVICE), m_btnSearchDevice(this, IDC_BTN_SEARCH_DEVICE) {
    // The region tree exists for the hosts but the pane never shows it.
    m_regionTree.hide();
}

CDeviceListPaneDlg::~CDeviceListPaneDlg() {
    // Done before the members are destroyed, so that no device message reaches a pane that is
    // partly gone.
    Unsubscribe();
}

BOOL CDeviceListPaneDlg::OnInitDialog() {
    // Created first because ApplyTexts leaves out the tips while the tooltip does not exist.
    CreateToolTip();
    CFoldingPaneDlg::OnInitDialog();
    Subscribe(CDeviceMessage::GetList());
    for (CBitmapButtonEx* button : {&m_btnAddDevice, &m_btnSearchDevice}) {
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
        button->SizeToBitmap();
    }
    m_deviceTree.Rebuild();
    m_menu = LoadDeviceListMenu();
    // Choice 0 takes the popup with the dual stream command, any other value the one without.
    // ApplyTexts repeats this choice and has to stay in step.
    m_popup = GetDeviceListPopup(m_menu.get(), m_popupChoice == 0 ? kPopupDevList2 : kPopupDevList);
    RecalcLayout();
    return TRUE;
}

void CDeviceListPaneDlg::ApplySkin() {
    CFoldingPaneDlg::ApplySkin();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_btnAddDevice.SetBitmap(3, QStringLiteral("btn_add_device"));
    m_btnSearchDevice.SetBitmap(3, QStringLiteral("btn_srch_device"));
    const COLORREF normal =
        manager.GetColor(QStringLiteral("ID_color_folding_pane_title_btn_text_normal"), 0);
    const COLORREF selected =
        manager.GetColor(QStringLiteral("ID_color_folding_pane_title_btn_text_Selected"), 0);
    const COLORREF disabled =
        manager.GetColor(QStringLiteral("ID_color_folding_pane_title_btn_text_disabled"), 0);
    manager.GetFont(&m_titleButtonFontSelected, QStringLiteral("ID_font_folding_pane_title_btn_selected"));
    manager.GetFont(&m_titleButtonFontNormal, QStringLiteral("ID_font_folding_pane_title_btn_normal"));
    const int margin = manager.GetLayoutInt(QStringLiteral("ID_Layout_folding_pane_title_btn_text_margin"));
    for (CBitmapButtonEx* button : {&m_btnAddDevice, &m_btnSearchDevice}) {
        // The eight states are two groups of four: 3 and 7 take the disabled colour, 0 the normal
        // one, and 1, 2, 4, 5 and 6 the selected one.
        for (int state = 0; state < 8; ++state)
            button->m_textColors[state] = state % 4 == 3 ? disabled : (state == 0 ? normal : selected);
        button->setFont(m_titleButtonFontNormal);
        // setFont copies the font, but this keeps the address of the member, so the member must
        // live as long as the button uses it.
        button->m_checkedFont = &m_titleButtonFontSelected;
        button->m_textMargins = CRect(margin, 0, margin, 0);
    }
    m_deviceTree.LoadSkinIcons();
    m_regionTree.LoadSkinIcons();
    // New bitmaps and fonts can change the buttons' ideal sizes, from which the layout is worked
    // out.
    RecalcLayout();
}

void CDeviceListPaneDlg::ApplyTexts() {
    if (m_toolTip.IsCreated()) {
        m_toolTip.AddTool(&m_btnAddDevice, AppText("ID_String_add_device"));
        m_toolTip.AddTool(&m_btnSearchDevice, AppText("ID_String_search_device"));
    }
    // Before OnInitDialog there is no menu to renew. Afterwards the old one is destroyed by the
    // assignment, which leaves m_popup dangling until the next statement fetches it again.
    if (m_menu != nullptr) {
        m_menu = LoadDeviceListMenu();
        m_popup = GetDeviceListPopup(m_menu.get(), m_popupChoice == 0 ? kPopupDevList2 : kPopupDevList);
    }
    UpdateTitle(TRUE);
}

// With leaving set, the count is the one that holds after the deletion: 5 devices with one leaving
// show as (4). The device is subtracted only if the manager still returns this very object for its
// id, so one already removed is not counted off twice. A count of 0 shows the bare title.
void CDeviceListPaneDlg::UpdateTitle(BOOL redraw, const CDevice* leaving) {
    QString title = AppText("ID_String_device_list");
    const CDeviceManager& manager = CDeviceManager::GetInstance();
    size_t count = manager.GetDeviceCount();
    // The deletion message comes while the manager still holds the device.
    if (leaving != nullptr && count > 0 && manager.GetDevice(leaving->GetDeviceId()) == leaving)
        --count;
    if (count > 0)
        title += QStringLiteral("(%1)").arg(count);
    m_title = title;
    if (redraw)
        update();
}

// A deletion is announced before it happens, so the device is passed on for UpdateTitle to leave
// out; other kinds of message do not change the count.
void CDeviceListPaneDlg::OnDeviceMessage(const CDeviceMessage& message) {
    if (message.m_kind == CDeviceMessage::kDeviceAdded)
        UpdateTitle(TRUE);
    else if (message.m_kind == CDeviceMessage::kDeviceDeleting)
        UpdateTitle(TRUE, message.m_device);
}

void CDeviceListPaneDlg::DrawBackground(QPainter* dc, const CRect& client) {
    // FALSE matters here: asking for a redraw during painting would schedule one paint after
    // another without end.
    UpdateTitle(FALSE);
    CFoldingPaneDlg::DrawBackground(dc, client);
}

void CDeviceListPaneDlg::RecalcLayout() {
    CFoldingPaneDlg::RecalcLayout();
    // The title buttons sit in the title strip, right-aligned, left of the fold button.
    int right = width() - m_margins.right;
    // Keeps a gap of 2 pixels to the fold button; the minimum keeps the right margin if that
    // button lies further out.
    if (m_foldable && m_foldButton.isVisible())
        right = std::min(right, m_foldButton.x() - 2);
    // Placed from right to left, so the search button ends up outermost. With right at 300 and
    // both 60 wide, search starts at 240 and add at 180.
    for (CBitmapButtonEx* button : {&m_btnSearchDevice, &m_btnAddDevice}) {
        SIZE ideal{};
        button->GetIdealSize(&ideal);
        button->setGeometry(right - ideal.cx, 0, ideal.cx, ideal.cy);
        right -= ideal.cx;
    }
    // Both trees get the same rectangle, which works because the region tree stays hidden.
    m_deviceTree.setGeometry(GetInnerRect().ToQRect());
    m_regionTree.setGeometry(GetInnerRect().ToQRect());
}

BOOL CDeviceListPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != IDC_TREE_DEVICE && header->idFrom != IDC_TREE_REGION)
        return CFoldingPaneDlg::OnNotify(wParam, lParam, result);
    // The pane acts on the right click itself, but the notification is still passed on below, so
    // the host sees every message of the two trees.
    if (header->idFrom == IDC_TREE_DEVICE && header->code == NM_RCLICK)
        OnDeviceTreeRightClick();
    // Without a target set by the host, the parent widget receives the notification, and its
    // answer becomes this pane's result.
    QWidget* target = m_notifyTarget != nullptr ? m_notifyTarget : parentWidget();
    *result = SendMessage(GetWidgetHwnd(target), WM_NOTIFY, wParam, lParam);
    return TRUE;
}

void CDeviceListPaneDlg::OnDeviceTreeRightClick() {
    UINT flags = 0;
    const HTREEITEM item =
        m_deviceTree.HitTest(m_deviceTree.viewport()->mapFromGlobal(QCursor::pos()), &flags);
    const bool hit = item != 0 && (flags & TVHT_ONITEM);
    // A copy, not a pointer, so it does not depend on the tree keeping the row. A click beside the
    // rows stores an empty item, which wipes the one from the click before.
    m_contextItem = hit ? *m_deviceTree.GetItemInfo(item) : TreeItemInfo{};
    if (m_popup == nullptr)
        return;
    // This only greys out entries; the add, search, modify and delete handlers check the
    // permission themselves, as they can also be reached in other ways.
    const bool manage = HasDeviceManageRight();
    EnableMenuCommand(m_popup, ID_DEVLIST_ADD_DEVICE, manage);
    EnableMenuCommand(m_popup, ID_DEVLIST_SEARCH_DEVICE, manage);
    EnableMenuCommand(m_popup, ID_DEVLIST_MODIFY, manage && hit);
    EnableMenuCommand(m_popup, ID_DEVLIST_DELETE, manage && (m_contextItem.kind & TreeItemInfo::kDevice));
    EnableMenuCommand(m_popup, ID_DEVLIST_DELETE_ALL, manage && m_deviceTree.GetRootItem() != 0);
    // Needs no manage right, only the pane's flag and a row under the cursor.
    EnableMenuCommand(m_popup, ID_DEVLIST_DUAL_STREAM, m_dualStreamFlag == 1 && hit);
    TrackPopupMenu(m_popup, QCursor::pos(), GetWidgetHwnd(this));
}

BOOL CDeviceListPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_BTN_ADD_DEVICE:
    case ID_DEVLIST_ADD_DEVICE:
        // A menu command has 0 in the high word, the same value as BN_CLICKED, so menu and button
        // both pass; other button notifications end here as handled.
        if (HIWORD(wParam) != BN_CLICKED)
            return TRUE;
        AddDevice(this);
        UpdateTitle(TRUE);
        return TRUE;
    case IDC_BTN_SEARCH_DEVICE:
    case ID_DEVLIST_SEARCH_DEVICE:
        if (HIWORD(wParam) != BN_CLICKED)
            return TRUE;
        SearchAndAddDevices(this);
        UpdateTitle(TRUE);
        return TRUE;
    case ID_DEVLIST_MODIFY: {
        const TreeItemInfo* item = m_deviceTree.GetItemInfo(m_deviceTree.GetSelectedItem());
        // kind is a set of bits, so it is tested with a mask and not compared; rows that are not
        // devices are ignored.
        if (item->kind & TreeItemInfo::kDevice)
            ModifyDevice(this, *item);
        return TRUE;
    }
    case ID_DEVLIST_DELETE:
        OnDeleteSelected();
        return TRUE;
    case ID_DEVLIST_DELETE_ALL:
        OnDeleteAll();
        return TRUE;
    case ID_DEVLIST_DUAL_STREAM:
        // The host opens the streams; the pane only offers the command.
        SendMessage(GetParentHwnd(this), WM_COMMAND, wParam, lParam);
        return TRUE;
    default:
        return CFoldingPaneDlg::OnCommand(wParam, lParam);
    }
}

void CDeviceListPaneDlg::OnDeleteSelected() {
    const TreeItemInfo* item = m_deviceTree.GetItemInfo(m_deviceTree.GetSelectedItem());
    if (!(item->kind & TreeItemInfo::kDevice))
        return;
    // False covers a refused permission, a cancelled question and a failed deletion; in each case
    // the sheet and the title stay as they are.
    if (!DeleteDevice(static_cast<CDevice*>(item->object)))
        return;
    // Relies on the tree having dropped the device's row by the time DeleteDevice returns.
    if (m_deviceTree.GetRootItem() == 0 && g_deviceConfigMainPane != nullptr)
        g_deviceConfigMainPane->HideSheet();
    UpdateTitle(TRUE);
}

void CDeviceListPaneDlg::OnDeleteAll() {
    if (!HasDeviceManageRight()) {
        CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true);
        return;
    }
    // The second button, Cancel, is the default, so pressing Enter by habit deletes nothing.
    if (AfxMessageBox(DeleteAllQuestionText(), MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;
    // The configuration page must not load each device that becomes selected as the others go.
    if (g_deviceConfigMainPane != nullptr)
        g_deviceConfigMainPane->m_treeTracking = 0;
    // Nothing returns early between switching tracking off and on again, so the page follows the
    // selection afterwards even when some deletions failed.
    DeleteAllDevices();
    if (g_deviceConfigMainPane != nullptr) {
        g_deviceConfigMainPane->m_treeTracking = 1;
        // Devices that could not be deleted keep the sheet, shown for what is selected now.
        if (m_deviceTree.GetRootItem() == 0)
            g_deviceConfigMainPane->HideSheet();
        else
            g_deviceConfigMainPane->FollowSelection();
    }
    UpdateTitle(TRUE);
}

// Only reads the permission bits of the current user; having no current user counts as having no
// right.
bool CDeviceListPaneDlg::HasDeviceManageRight() {
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    return user != nullptr && (user->m_sysPermit & SYS_PERMIT_DEVICE_MANAGE) != 0;
}

void CDeviceListPaneDlg::AddDevice(QWidget* parent) {
    // Asked before the dialog opens, so nobody fills in a device that would then be refused.
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    CDevicePropertyDlg dialog(parent);
    if (dialog.DoModal() != IDOK)
        return;
    bool added = false;
    // For an IP camera the dialog also supplies a channel, which replaces channel 0 of the default
    // record or becomes the first one if there are none. Other types take their channels from the
    // model defaults.
    if (dialog.m_info.deviceType == kDeviceIPCamera) {
        DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(dialog.m_info);
        ChannelInfoRecord channel = dialog.m_channel;
        channel.operatePermit = -1;
        if (record.channels.empty())
            record.channels.push_back(channel);
        else
            record.channels[0] = channel;
        added = AddDeviceRecord(record);
    } else {
        added = CDeviceManager::GetInstance().AddDeviceWithModelDefaults(dialog.m_info) != nullptr;
    }
    if (!added)
        ShowDeviceFailure(AppText("ID_string_prompt_add_dev_failed"));
}

void CDeviceListPaneDlg::SearchAndAddDevices(QWidget* parent) {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    CSearchDeviceDlg dialog(parent);
    // The dialog's result is not looked at: whatever m_chosen holds when it closes is added, so
    // cancelling has an effect only through that list.
    dialog.DoModal();
    CDeviceManager& manager = CDeviceManager::GetInstance();
    for (const DeviceRecord* chosen : dialog.m_chosen) {
        // Works on a copy, so that a new name does not alter the record m_chosen points to.
        DeviceRecord record = *chosen;
        // Looked up anew for each record, so devices added earlier in this loop count too: of two
        // chosen with the same name, the second gets a default name.
        if (manager.FindDeviceByName(record.info.name) != nullptr)
            record.info.name = manager.MakeDefaultDeviceName(record.info.deviceType);
        // A failure is shown for its own device and the loop goes on with the others.
        if (!AddDeviceRecord(record))
            ShowDeviceFailure(AppText("ID_string_prompt_add_dev_failed"));
    }
}

void CDeviceListPaneDlg::ModifyDevice(QWidget* parent, const TreeItemInfo& item) {
    if (!(item.kind & TreeItemInfo::kDevice) || item.object == nullptr)
        return;
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return;
    auto* device = static_cast<CDevice*>(item.object);
    CDevicePropertyDlg dialog(parent);
    dialog.m_device = device;
    if (dialog.DoModal() != IDOK)
        return;
    // The device is stored first; if that fails, the channel is left alone, so a camera's channel
    // does not change without its device.
    if (!device->UpdateInfo(dialog.m_info)) {
        ShowDeviceFailure(AppText("ID_string_prompt_update_dev_prop_faild"));
        return;
    }
    if (dialog.m_info.deviceType != kDeviceIPCamera)
        return;
    // An item without a channel is passed over silently. If the channel update fails, the device
    // changes made above remain.
    CChannel* channel = GetTreeItemChannel(item);
    if (channel != nullptr && !channel->UpdateInfo(dialog.m_channel))
        ShowDeviceFailure(AppText("ID_string_prompt_update_chn_prop_failed"));
}

// Returns true only when the device is really gone, which callers use to decide whether to
// refresh; a null device gives false without a message.
bool CDeviceListPaneDlg::DeleteDevice(CDevice* device) {
    if (device == nullptr)
        return false;
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_DEVICE_MANAGE, true))
        return false;
    if (AfxMessageBox(KeyTextWithName("ID_string_prompt_del_dev", device->GetName()),
                      MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return false;
    // Copied before the deletion so that the failure text does not have to read the device
    // afterwards.
    const QString name = device->GetName();
    if (!CDeviceManager::GetInstance().DeleteDevice(device)) {
        ShowDeviceFailure(KeyTextWithName("ID_string_prompt_del_dev_failed", name));
        return false;
    }
    return true;
}

// Asks no question and checks no permission; the caller has to do both first, as OnDeleteAll does.
void CDeviceListPaneDlg::DeleteAllDevices() {
    CDeviceManager& manager = CDeviceManager::GetInstance();
    auto it = manager.BeginDevices();
    CDevice* device = manager.GetNextDevice(it);
    // With devices A, B and C, B is fetched before A is deleted, then C before B, and C goes last
    // after null was fetched. A device that cannot be deleted is reported and left, and the walk
    // continues.
    while (device != nullptr) {
        // The next one first: a deleted device leaves the map.
        CDevice* next = manager.GetNextDevice(it);
        const QString name = device->GetName();
        if (!manager.DeleteDevice(device))
            ShowDeviceFailure(KeyTextWithName("ID_string_prompt_del_dev_failed", name));
        device = next;
    }
}
