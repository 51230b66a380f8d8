#pragma once
// The log page of the IP camera configuration sheet: the log keeping of each log type bound to
// parameters, and two tabs below: the log the camera keeps in flash and the viewer of log backup
// files.

#include "params/ipc_page_template.h"
#include "params/param_dir_binder.h"
#include "params/param_func_button.h"
#include "setup/ipc/ipc_config_dlg.h"

#include <memory>

class CBackupLogDlg;
class CFlashLogDlg;
class QTabBar;

class CIPCLogDlg : public CIpcSheetPage {
public:
    enum {
        IDD = 323,
        IDC_STATIC_TITLE = 2218,
        IDC_STATIC_LOG_TYPE = 1949,
        IDC_COMBO_LOG_TYPE = 1603,
        IDC_CHECK_LOCK = 2244,
        IDC_STATIC_HOLD = 2011,
        IDC_COMBO_HOLD = 2012,
        IDC_STATIC_REPEAT = 2245,
        IDC_COMBO_REPEAT = 2246,
        IDC_BTN_SAVE = 2156,
        IDC_TAB = 2228,
    };

    explicit CIPCLogDlg(QWidget* parent = nullptr);
    ~CIPCLogDlg() override;

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    // After the page's own layout: both tabs fill the area under the tab strip.
    void OnSize() override;
    void OnDestroy() override;
    int CanLoadParams(CParamDirBinder* binder) override;
    int HasBoundControls() override { return 1; }

    // Tab 0 shows the flash log, tab 1 the backup viewer.
    void OnTabSelChange(int tab);

    CFlashLogDlg& GetFlashLog() { return *m_flashLog; }
    CBackupLogDlg& GetBackupLog() { return *m_backupLog; }
    QTabBar& GetTabs() { return *m_tabs; }

private:
    CParamDirBinder m_typeBinder;
    CPageBindings m_bindings;
    ParamFuncButton m_saveButton;
    std::unique_ptr<CFlashLogDlg> m_flashLog;
    std::unique_ptr<CBackupLogDlg> m_backupLog;
    QTabBar* m_tabs = nullptr;
};
