#pragma once
// The record page of the IP camera configuration sheet: the recording switches bound to parameters,
// the camera's storage devices with state, capacity and free space, formatting a storage device,
// and the recording state of each channel.

#include "params/param_ctrl_binder.h"
#include "params/param_dir_binder.h"
#include "params/param_func_button.h"
#include "setup/ipc/async_process.h"
#include "setup/ipc/ipc_config_dlg.h"

class CListCtrlEx;
class QPushButton;

// "%d MB" below 900 MB, "%4.2f GB" from 900 MB.
QString StorageSizeText(uint32_t megabytes);
// Free space in whole percent, rounded; 0 for a storage of no capacity.
int StorageFreePercent(uint32_t freeMB, uint32_t capacityMB);
// The session handle of a device, 0 without a session.
int DeviceSessionHandle(const CDevice* device);

class CIPCRecordParaDlg : public CIpcSheetPage, public CAsyncProcess {
public:
    enum {
        IDD = 363,
        IDC_STATIC_TITLE = 1295,
        IDC_STATIC_STREAM = 2023,
        IDC_COMBO_STREAM = 2020,
        IDC_CHECK_IFRAME_ONLY = 1189,
        IDC_CHECK_AUTO_RECORD = 2191,
        IDC_CHECK_SCHEDULE_RECORD = 2194,
        IDC_CHECK_ALARM_HOLD = 2197,
        IDC_BTN_RECORD_SCHEDULE = 1700,
        IDC_STATIC_RECORD_STATE = 2293,
        IDC_LIST_RECORD_STATE = 2292,
        IDC_LIST_STORAGE = 1751,
        IDC_BTN_FORMAT = 1971,
        IDC_BTN_SAVE = 2156,
    };
    // Parameters of the page.
    enum {
        kParamRecordStream = 72,
        kParamIFrameOnly = 73,
        kParamScheduleRecord = 204,
        kParamAutoRecord = 205,
        kParamAlarmRecordHold = 206,
    };
    // Item data of the row that says there is no storage.
    static constexpr LPARAM kNoStorageRow = -1;

    explicit CIPCRecordParaDlg(QWidget* parent = nullptr);
    ~CIPCRecordParaDlg() override;

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int CanLoadParams(CParamDirBinder*) override { return 1; }
    void OnLoadEnd() override;

    void BindRecordParams();
    void RefreshStorageAndRecordState();
    bool RefreshStorageList();
    bool RefreshRecordState();
    static void AddStorageRow(int index, const StorageInfo* info, void* page);
    void UpdateFormatButton();
    void OnFormat();
    void OnDeviceEvent(CDevice* device, int event, int value, void* user) override;

    CListCtrlEx& GetStorageList() { return *m_storageList; }
    CListCtrlEx& GetRecordStateList() { return *m_recordStateList; }
    QPushButton& GetFormatButton() { return *m_formatButton; }
    int IsFormatRunning() const { return m_formatRunning; }

private:
    CParamDirBinder m_channelBinder;
    CParamCtrlBinder m_streamBinder;
    CParamCtrlBinder m_iframeBinder;
    CParamCtrlBinder m_autoRecordBinder;
    CParamCtrlBinder m_scheduleRecordBinder;
    CParamCtrlBinder m_alarmHoldBinder;
    ParamFuncButton m_saveButton;
    ParamFuncButton m_scheduleButton;
    CListCtrlEx* m_storageList = nullptr;
    CListCtrlEx* m_recordStateList = nullptr;
    QPushButton* m_formatButton = nullptr;
    int m_formatRunning = 0;
};
