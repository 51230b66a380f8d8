#pragma once
// The device configuration page of the setup worktable: the device list on the left, and on the
// right the configuration sheet of the device selected there (the IP camera sheet for
// configuration class 2, nothing for other classes or a region). The page follows the selection
// only while it is shown.

#include "device_tree/device_list_pane_dlg.h"
#include "ui/container_pane.h"
#include "ui/dialog_page_switcher.h"

#include <memory>

class CIPCConfigDlg;
class CParamConfigSheet;

class CDeviceConfigSidePane : public CContainerPane {
public:
    enum { IDD = 133 };
    explicit CDeviceConfigSidePane(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void RecalcLayout() override;

    CDeviceListPaneDlg m_deviceList;
};

class CDeviceConfigMainPane : public CBaseDialog {
public:
    enum { IDD = 135 };
    // Configuration classes (the model word of a device's record).
    enum { kClassNone = 0, kClassIpCamera = 2 };

    CDeviceConfigMainPane(CDeviceListPaneDlg* treeOwner, QWidget* parent = nullptr);
    ~CDeviceConfigMainPane() override;

    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The configuration class of the device selected in the tree the list pane shows; 0 for a
    // region, nothing, or an item without a device.
    int GetSelectedConfigClass() const;
    // Brings the pane into line with a class: shows (and reloads) the IP camera sheet for 2, hides
    // it for 0, closes it for any other class.
    void ShowSheetForClass(int configClass);
    // Resets the pages and destroys the sheet's window (the page was hidden, or the device is of
    // another class).
    void CloseSheet();
    // Hides the sheet's window without closing it (the device list became empty).
    void HideSheet();
    // While the page is shown and the tree is tracked: the class of the selection.
    void FollowSelection();
    CIPCConfigDlg& GetIpcConfig() { return *m_ipcConfig; }

    int m_shownClass = kClassNone;
    CDeviceListPaneDlg* m_treeOwner;
    CParamConfigSheet* m_shownSheet = nullptr;
    int m_active = 0;
    // 0 while the device list deletes every device: the selection changes are not followed.
    BYTE m_treeTracking = 1;

private:
    std::unique_ptr<CIPCConfigDlg> m_ipcConfig;
};

// The one main pane of the device configuration page (null when there is none).
extern CDeviceConfigMainPane* g_deviceConfigMainPane;

class CDeviceConfigDlg : public CContainerPane, public CDialogPage {
public:
    enum { IDD = 130 };
    explicit CDeviceConfigDlg(QWidget* parent = nullptr);
    ~CDeviceConfigDlg() override;

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    void OnShow() override;
    void OnHide() override;

    CDeviceConfigSidePane m_sidePane;
    CDeviceConfigMainPane m_mainPane;
    int m_sidePaneWidth = 0;
};

// The skin's width of the side pane: "ID_Layout_dev_config_side_pane_width " (the key ends in a
// blank, which a skin file cannot hold in a key: when it gives nothing, the key without the blank);
// 0 when the skin has neither.
int DeviceConfigSidePaneWidth();
