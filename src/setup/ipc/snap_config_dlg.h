#pragma once
// The snapshot page of the IP camera sheet: for five triggers, whether the camera takes snapshots,
// the interval between them and their number.

#include "params/param_config_page.h"
#include "params/param_func_button.h"
#include "setup/ipc/ipc_page_template.h"

class CSnapConfigDlg : public CParamConfigBaseDlg {
public:
    enum { IDD = 369, IDC_BTN_SAVE = 2156, IDC_BTN_REFRESH = 2284 };

    explicit CSnapConfigDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnLoadBegin() override;
    void OnLoadEnd() override;
    void BindControls();

    CParamCtrlBinder* FindBinding(int controlId) const { return m_bindings.Find(controlId); }

private:
    CPageBindings m_bindings;
    ParamFuncButton m_save;
};
