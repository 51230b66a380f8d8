#include "setup/ipc/ipc_other_func_dlg.h"

#include "params/param_dir.h"

CIPCOtherFuncDlg::CIPCOtherFuncDlg(QWidget* parent) : CParamConfigBaseDlg(IDD, parent) {}

void CIPCOtherFuncDlg::OnRefresh(CParamConfigPage* page) {
    CParamDirBinder* root = page->GetRootBinder();
    CParamDir* dir = root->GetDir() ? root->GetDir() : page->GetViewCache()->GetRoot();
    dir->InvalidateParams(true);
    root->Rebind();
    page->LoadParams(root);
}
