#pragma once
// The alarm page of the IP camera sheet: one alarm source (an alarm input or motion detection) and
// one alarm output at a time, chosen in selectors, with the schedule, region and linkage editors, the
// clear-alarm command, the PTZ serial port and the video output.

#include "params/ipc_page_template.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "params/param_func_button.h"

class CIPCAlarmParaDlg : public CIpcSheetPage {
public:
    enum {
        IDD = 319,
        IDC_COMBO_INPUT = 2270,
        IDC_COMBO_OUTPUT = 2272,
        IDC_BTN_SAVE = 2156,
        IDC_BTN_SCHEDULE = 2196,
        IDC_BTN_LINKAGE = 1689,
        IDC_BTN_REGION = 1709,
        IDC_BTN_CLEAR_ALARM = 2199,
    };

    explicit CIPCAlarmParaDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void BindControls();
    void OnClearAlarm();

    CParamDirBinder& GetInputBinder() { return m_input; }
    CParamDirBinder& GetOutputBinder() { return m_output; }
    CParamCtrlBinder* FindBinding(int controlId) const { return m_bindings.Find(controlId); }

private:
    CParamDirBinder m_input;
    CParamDirBinder m_output;
    CPageBindings m_bindings;
    ParamFuncButton m_buttons[5];
};
