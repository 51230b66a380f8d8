#pragma once
// The maintenance page of the IP camera configuration sheet: restart, factory settings, format,
// firmware upgrade followed to its end, configuration file download and upload, and the device's
// version information; also the Refresh command that every page of the sheet shares.

#include "app/sync_objects.h"
#include "setup/ipc/async_process.h"
#include "setup/ipc/ipc_config_dlg.h"

#include <atomic>

class CFileTransmitDlg;
class CIPCOtherFuncDlg;
class QLineEdit;
class QPushButton;

// One firmware upgrade, from the transfer to the device's result.
struct UpgradeContext {
    std::atomic<CFileTransmitDlg*> dialog{nullptr};
    // Written by the event handler before the event is set; read by the transfer's worker.
    std::atomic<int> uploadDone{0};
    std::atomic<int> upgradeDone{0};
    std::atomic<int> result{0};
    kvt::CEvent* event = nullptr;
    CIPCOtherFuncDlg* page = nullptr;
};

// -1, 0 or 1 as version text a is older than, the same as or newer than b ("V1.0.10 Build 131016"):
// the dotted numbers field by field, then the build date.
int CompareFirmwareVersions(const QString& a, const QString& b);
// Firmware versions after this one tell their device id.
inline constexpr const char* kFirstVersionWithoutDeviceId = "V1.0.10 Build 131016";

class CIPCOtherFuncDlg : public CIpcSheetPage, public CAsyncProcess {
public:
    enum {
        IDD = 328,
        IDC_BTN_RESTART = 1642,
        IDC_BTN_RECALL_DEFAULT = 1658,
        IDC_BTN_FORMAT = 1679,
        IDC_STATIC_UPGRADE_GROUP = 2035,
        IDC_STATIC_UPGRADE_PATH = 2332,
        IDC_EDIT_UPGRADE_PATH = 2333,
        IDC_BTN_BROWSE_UPGRADE = 1984,
        IDC_BTN_UPGRADE = 1981,
        IDC_STATIC_CONFIG_GROUP = 2037,
        IDC_STATIC_CONFIG_PATH = 2308,
        IDC_EDIT_CONFIG_PATH = 2310,
        IDC_BTN_BROWSE_CONFIG = 1988,
        IDC_BTN_UPLOAD_CONFIG = 1283,
        IDC_BTN_DOWNLOAD_CONFIG = 1992,
        IDC_STATIC_VERSION_GROUP = 2282,
        IDC_EDIT_MODEL = 1678,
        IDC_EDIT_SOFTWARE_VERSION = 1690,
        IDC_EDIT_HARDWARE_VERSION = 1701,
        IDC_EDIT_DEVICE_ID = 1720,
        IDC_EDIT_SERIAL_NO = 1724,
        IDC_EDIT_MAC = 1727,
        IDC_EDIT_WIFI_MAC = 1728,
        IDC_BTN_SAVE = 2156,
    };

    explicit CIPCOtherFuncDlg(QWidget* parent = nullptr);
    ~CIPCOtherFuncDlg() override;

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int CanLoadParams(CParamDirBinder*) override { return 1; }
    int HasBoundControls() override { return 1; }
    void OnLoadEnd() override;

    // Refresh (button 2284) of a page: every parameter of the page's directory is forgotten in the
    // view cache and the device cache above it, and everything bound is read from the device again.
    static void OnRefresh(CParamConfigPage* page);

    void OnRestart();
    void OnRecallDefaults();
    void OnFormatDisk();
    void OnBrowseUpgradeFile();
    void OnUpgrade();
    void OnDownloadConfig();
    void OnBrowseConfigFile();
    void OnUploadConfig();
    void RefreshVersionInfo();
    void OnDeviceEvent(CDevice* device, int event, int value, void* user) override;

    static int UpgradeStep(int step, CFileTransmitDlg* dialog, void* user);
    static int WaitUpgradeTransfer(CFileTransmitDlg* dialog, UpgradeContext* context);

    QString ControlText(int id) const;
    void SetControlText(int id, const QString& text);

private:
    // Restart and factory settings: the question, the command, its answer.
    void RunDeviceAction(int command, const char* questionKey, const char* failedCall);
    int Session() const;
    // The text of a state reply, read within the buffer with or without its NUL.
    QString ReplyText(const char* bytes, int size) const;
};
