#pragma once
// The snapshot page of the IP camera sheet: for five triggers, whether the camera takes snapshots,
// the interval between them and their number.

#include "params/ipc_page_template.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "params/param_func_button.h"

class CSnapConfigDlg : public CIpcSheetPage {
public:
    enum { IDD = 369, IDC_BTN_SAVE = 2156 };

    explicit CSnapConfigDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void BindControls();

    CParamCtrlBinder* FindBinding(int controlId) const { return m_bindings.Find(controlId); }

private:
    CPageBindings m_bindings;
    ParamFuncButton m_save;
};
