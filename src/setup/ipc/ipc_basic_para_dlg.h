#pragma once
// The basic page of the IP camera configuration sheet: device name, clock, time zone and NTP, the OSD,
// picture and day/night settings of channel 0 and the encoding of the stream chosen in its selector.

#include "params/ipc_page_template.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "params/param_ctrl_binder.h"
#include "params/param_func_button.h"

class CIPCBasicParaDlg : public CIpcSheetPage {
public:
    enum {
        IDD = 317,
        IDC_EDIT_OSD_NAME = 1121,
        IDC_EDIT_OSD_TEXT = 2500,
        IDC_RADIO_NTP = 2448,
        IDC_RADIO_MANUAL = 2449,
        IDC_COMBO_FILTER_MODE = 1797,
        IDC_BTN_SYNC_LOCAL = 1619,
        IDC_BTN_SAVE = 2156,
        IDC_COMBO_STREAM = 1264,
    };
    // The weights the two OSD texts may reach: their items' maximum lengths.
    static constexpr int kOsdNameWeight = 15;
    static constexpr int kOsdTextWeight = 115;

    explicit CIPCBasicParaDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLoadEnd() override;

    void BindControls();
    // The OSD keystroke limit; true when the typed text is dropped.
    bool PreTranslateKey(QWidget* edit, const QString& typed);
    void OnSyncLocalTime();
    void OnNtpChecked();
    void OnManualTimeChecked();
    void OnDayNightModeChanged();

    // 1 for a character from 1 to 126, 3 for any other.
    static int TextWeight(const QString& text);

    CParamDirBinder& GetChannelBinder() { return m_channel; }
    CParamDirBinder& GetStreamBinder() { return m_stream; }
    CParamCtrlBinder* FindBinding(int controlId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Items 12 and 15 take the radio pair's choice; the time or the NTP controls follow it.
    void ChooseTimeSource(bool ntp);

    CParamDirBinder m_channel;
    CParamDirBinder m_stream;
    CPageBindings m_bindings;
    ParamFuncButton m_save;
};
