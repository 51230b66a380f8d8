#pragma once
// The alarm linkage dialog: which record channels an alarm source starts recording (with pre- and
// post-record times) and which alarm outputs it switches, bound to the source's directory in the
// page's view cache.

#include "params/binder_container.h"
#include "params/param_ctrl_binder.h"
#include "ui/popup_dialog.h"

class CAlarmLinkageDlg : public CPopupDialog, public CBinderContainer {
public:
    enum {
        IDD = 284,
        IDC_LIST_RECORD_CHANNELS = 1201,
        IDC_EDIT_PRE_RECORD = 1566,
        IDC_SPIN_PRE_RECORD = 2235,
        IDC_EDIT_POST_RECORD = 1590,
        IDC_SPIN_POST_RECORD = 2237,
        IDC_LIST_OUTPUTS = 1481,
    };

    explicit CAlarmLinkageDlg(CParamDirBinder* source, QWidget* parent = nullptr);
    ~CAlarmLinkageDlg() override;

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    int OnLoadBegin() override { return 1; }
    void OnRecordChannelSelChange(int row);

    CParamCtrlBinder& GetBinder(int index) { return m_binders[index]; }

private:
    CParamCtrlBinder m_binders[6];
    bool m_loading = false;
};
