#pragma once
// The device and region management page: the device tree beside the region tree, with the
// buttons that put channels into regions, take them out and move regions and channels among
// their siblings, and the popups of both trees. Every change goes through the device manager and
// the regions; both trees follow the messages those send.

#include "device_tree/device_list_tree_ctrl.h"
#include "device_tree/group_list_tree_ctrl.h"
#include "ui/container_pane.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/heading_ctrl.h"
#include "ui/dialog_page_switcher.h"
#include "ui/wnd_binder.h"

#include <memory>
#include <optional>

class CChannel;
class CRegion;
class QMenu;

class CDeviceManagementDlg : public CContainerPane, public CDialogPage {
public:
    enum {
        IDD = 121,
        IDC_TREE_DEVICE = 1009,
        IDC_TREE_REGION = 1012,
        IDC_BTN_MOVE_UP = 1023,
        IDC_BTN_MOVE_DOWN = 1032,
        IDC_BTN_ADD_TO_REGION = 1073,
        IDC_BTN_REMOVE_FROM_REGION = 1074,
        IDC_HEADING_DEVICES = 1075,
        IDC_HEADING_REGIONS = 1076,
    };

    explicit CDeviceManagementDlg(QWidget* parent = nullptr);
    ~CDeviceManagementDlg() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void OnSize() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The commands, on the selected items of the trees.
    void OnModify();
    void OnDelete();
    void OnDeleteAll();
    void OnAddRegion();
    void OnEmptyRegion();
    void OnAddToRegion();
    void OnRemoveFromRegion();
    void OnMove(int step);

    // The tree that had the focus last; the device tree after initialisation.
    void SetFocusedTree(CPellTreeCtrl* tree);
    CPellTreeCtrl* GetFocusedTree() const { return m_focusedTree; }

    CHeadingCtrl m_deviceHeading;
    CHeadingCtrl m_regionHeading;
    CDeviceListTreeCtrl m_deviceTree;
    CGroupListTreeCtrl m_regionTree;
    CBitmapButtonEx m_btnAddToRegion;
    CBitmapButtonEx m_btnRemoveFromRegion;
    CBitmapButtonEx m_btnMoveUp;
    CBitmapButtonEx m_btnMoveDown;

private:
    void ShowDevicePopup();
    void ShowRegionPopup();
    // The item under the cursor in a tree, when the cursor is on its icon or label (else 0).
    static HTREEITEM HitItem(CPellTreeCtrl& tree);
    // A copy of the record of a tree's selected item; with nothing selected the prompt is shown
    // and nothing returned.
    static std::optional<TreeItemInfo> SelectedItemOrPrompt(CPellTreeCtrl& tree, const char* promptKey);
    // The same after the device-management permit, which is said when missing.
    static std::optional<TreeItemInfo> PermittedSelection(CPellTreeCtrl& tree, const char* promptKey);
    void EmptyRegion(CRegion* region);
    void RemoveChannelFromRegion(CChannel* channel);

    QFont m_headingFont;
    CWndBinder m_binder;
    std::unique_ptr<QMenu> m_menu;
    CPellTreeCtrl* m_focusedTree = nullptr;
};
