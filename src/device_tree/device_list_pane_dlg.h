#pragma once
// The device list section of a side pane: every device with its channels, and the commands that
// add (by hand or from a LAN search), modify and delete devices. The host gets the trees'
// notifications (drags, double clicks, selection) after the pane's own handling.

#include "app/message_receiver.h"
#include "device_tree/device_list_tree_ctrl.h"
#include "device_tree/group_list_tree_ctrl.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/folding_pane_dlg.h"

#include <memory>

class CDevice;
class QMenu;

// Commands of the device popups (menu 122).
enum : UINT {
    ID_DEVLIST_ADD_DEVICE = 32775,
    ID_DEVLIST_SEARCH_DEVICE = 32776,
    ID_DEVLIST_MODIFY = 32777,
    ID_DEVLIST_EMPTY_REGION = 32783,
    ID_DEVLIST_ADD_REGION = 32786,
    ID_DEVLIST_DELETE = 32789,
    ID_DEVLIST_DELETE_ALL = 32860,
    ID_DEVLIST_DUAL_STREAM = 32873,
};

// Popups of menu 122.
enum { kPopupDevList = 0, kPopupDevList2 = 1, kPopupGroupList = 2 };
// Menu 122 with its three popups, item texts translated.
std::unique_ptr<QMenu> LoadDeviceListMenu();
// One popup of it (owned by the menu).
QMenu* GetDeviceListPopup(QMenu* menu, int index);
// The question before every device is deleted.
QString DeleteAllQuestionText();
// Greys or enables a command of a popup.
void EnableMenuCommand(QMenu* popup, UINT id, bool enable);

class CDeviceListPaneDlg : public CFoldingPaneDlg, public CMonitorMessageReceiver {
public:
    enum {
        IDD = 109,
        IDC_TREE_DEVICE = 1009,
        IDC_TREE_REGION = 1012,
        IDC_BTN_ADD_DEVICE = 1017,
        IDC_BTN_SEARCH_DEVICE = 1018
    };

    explicit CDeviceListPaneDlg(QWidget* parent = nullptr);
    ~CDeviceListPaneDlg() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    void DrawBackground(QPainter* dc, const CRect& client) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The title follows devices added and deleted, wherever the pane is shown.
    void OnDeviceMessage(const CDeviceMessage& message) override;

    // The title with the number of devices; a device being deleted no longer counts.
    void UpdateTitle(BOOL redraw, const CDevice* leaving = nullptr);
    // The item of the last right click (the empty record when none was hit).
    const TreeItemInfo& GetContextItem() const { return m_contextItem; }
    // The popup the device tree's right click shows.
    QMenu* GetPopup() const { return m_popup; }

    // The device commands, shared with the device and region management page. Each needs the
    // device-management right; without it the user is told and nothing changes.
    static void AddDevice(QWidget* parent);
    static void SearchAndAddDevices(QWidget* parent);
    // Device or IP camera items only.
    static void ModifyDevice(QWidget* parent, const TreeItemInfo& item);
    // False when nothing was deleted.
    static bool DeleteDevice(CDevice* device);
    // Every device; a failed deletion is reported and the next device is tried.
    static void DeleteAllDevices();
    static bool HasDeviceManageRight();

    CGroupListTreeCtrl m_regionTree;
    CDeviceListTreeCtrl m_deviceTree;
    CBitmapButtonEx m_btnAddDevice;
    CBitmapButtonEx m_btnSearchDevice;
    // The hosts read it to know that the device tree is the active one.
    int m_treeInUse = 1;
    // Where the trees' notifications go; null: the parent.
    QWidget* m_notifyTarget = nullptr;
    // 0: the popup with the dual-stream item; 1: the one without (device configuration page).
    int m_popupChoice = 0;
    // The dual-stream item is enabled only while this is 1 (the playback side pane sets 2).
    int m_dualStreamFlag = 1;

private:
    void OnDeviceTreeRightClick();
    void OnDeleteSelected();
    void OnDeleteAll();

    TreeItemInfo m_contextItem;
    std::unique_ptr<QMenu> m_menu;
    QMenu* m_popup = nullptr;
    QFont m_titleButtonFontSelected;
    QFont m_titleButtonFontNormal;
};
