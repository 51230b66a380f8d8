/*
 * Shows and edits the alarm linkage of one parameter directory through six binders that hang off
 * the container's root binder. OnInitDialog hooks the dialog into the container, binds the
 * controls and loads their values. From then on WindowProc hands messages to the container, which
 * passes unhandled ones back to the popup base. OK stores the controls into the bound parameters
 * and closes only when the values pass the range check. OnDestroy undoes the hook and the links in
 * the reverse direction.
 */
#include "params/alarm_linkage_dlg.h"

#include "app/message_box.h"
#include "media/devices/device.h"
#include "params/device_param_cache.h"
#include "params/ipc_page_template.h"
#include "ui/appearance_manager.h"
#include "ui/controls/check_list_box.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QPushButton>

namespace {

using C = PageCtrl;
// Labels 2240 and 2241 have no text key here; OnInitDialog passes their ids to the edit binders
// instead.
constexpr PageCtrl kLinkageControls[] = {
    {2239, C::kCaption, "ID_string_trigger_record", 8, 8, 264, 226},
    {1201, C::kCheckList, nullptr, 18, 30, 244, 110},
    {2240, C::kLabel, nullptr, 18, 150, 120, 20},
    {1566, C::kEdit, nullptr, 142, 148, 90, 22},
    {2235, C::kSpin, nullptr, 234, 148, 28, 22},
    {2241, C::kLabel, nullptr, 18, 180, 120, 20},
    {1590, C::kEdit, nullptr, 142, 178, 90, 22},
    {2237, C::kSpin, nullptr, 234, 178, 28, 22},
    {2242, C::kCaption, "ID_string_trigger_alarm_out", 280, 8, 200, 226},
    {1481, C::kCheckList, nullptr, 290, 30, 180, 190},
    {1, C::kButton, "ID_string_btn_ok", 290, 244, 90, 26},
    {2, C::kButton, "ID_string_btn_cancel", 390, 244, 90, 26},
};

// The recorder model whose alarms start at most two record channels.
constexpr char kTwoChannelModel[] = "KVX7731";

} // namespace

// A null source gives a container without a cache and a root without a directory.
CAlarmLinkageDlg::CAlarmLinkageDlg(CParamDirBinder* source, QWidget* parent)
    : CPopupDialog(IDD, parent), CBinderContainer(source ? source->GetCache() : nullptr) {
    GetRootBinder()->InitForDir(this, source ? source->GetDir() : nullptr);
}

// The window goes while the binders and both bases still exist; they are destroyed only after this
// body.
CAlarmLinkageDlg::~CAlarmLinkageDlg() {
    DestroyWindow();
}

void CAlarmLinkageDlg::InitControls() {
    CreatePageControls(this, kLinkageControls);
    for (int id : {1, 2})
        QObject::connect(static_cast<QPushButton*>(GetDlgItem(this, id)), &QPushButton::clicked, this,
                         [this, id] { id == 1 ? OnOK() : OnCancel(); });
    auto* channels = static_cast<CCheckListBox*>(GetDlgItem(this, IDC_LIST_RECORD_CHANNELS));
    QObject::connect(channels, &QListWidget::itemChanged, this, [this, channels](QListWidgetItem* item) {
        OnRecordChannelSelChange(channels->row(item));
    });
    // The right caption box ends at 280 + 200 = 480 and the buttons at 244 + 26 = 270, which
    // leaves a margin of 10.
    resize(490, 280);
}

void CAlarmLinkageDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_linkage_action_dlg_caption"));
    ApplyPageTexts(this, kLinkageControls);
}

BOOL CAlarmLinkageDlg::OnInitDialog() {
    CPopupDialog::OnInitDialog();
    // The lambda names the base procedure explicitly. A virtual call would re-enter this class's
    // WindowProc, which goes back to the container, without end.
    HookDialog(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return CPopupDialog::WindowProc(message, wParam, lParam);
    });
    CParamDirBinder* root = GetRootBinder();
    m_binders[0].Bind(178, root, 0, CParamCtrlBinder::kCheckList, IDC_LIST_RECORD_CHANNELS);
    // The edit and its spin share one parameter, and only the edit gets the label id.
    m_binders[1].Bind(179, root, 2240, CParamCtrlBinder::kEdit, IDC_EDIT_PRE_RECORD);
    m_binders[2].Bind(179, root, 0, CParamCtrlBinder::kSpin, IDC_SPIN_PRE_RECORD);
    m_binders[3].Bind(180, root, 2241, CParamCtrlBinder::kEdit, IDC_EDIT_POST_RECORD);
    m_binders[4].Bind(180, root, 0, CParamCtrlBinder::kSpin, IDC_SPIN_POST_RECORD);
    m_binders[5].Bind(183, root, 0, CParamCtrlBinder::kCheckList, IDC_LIST_OUTPUTS);
    root->Rebind();
    // The checks the load shows are the device's, not the user's.
    m_loading = true;
    LoadParams(root);
    m_loading = false;
    return TRUE;
}

// Before HookDialog and after WM_NCDESTROY the container has no dialog, so messages go straight to
// the base.
LRESULT CAlarmLinkageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetDialogWindow() == this)
        return BinderContainerWndProc(m_hWnd, message, wParam, lParam);
    return CPopupDialog::WindowProc(message, wParam, lParam);
}

// The handle is copied first because the later WM_NCDESTROY lookup still needs it after the base
// has handled destruction. That message takes the dialog out of the container's map; only then are
// the maps and links dropped.
void CAlarmLinkageDlg::OnDestroy() {
    const HWND hwnd = m_hWnd;
    BinderContainerWndProc(hwnd, WM_DESTROY, 0, 0);
    CPopupDialog::OnDestroy();
    BinderContainerWndProc(hwnd, WM_NCDESTROY, 0, 0);
    ClearMaps();
    GetRootBinder()->UnlinkAll();
}

void CAlarmLinkageDlg::OnOK() {
    if (StoreControlValues(GetRootBinder(), true))
        EndDialog(IDOK);
}

// Counts the checks after the change and takes back the one that exceeds two. With rows 0 and 3
// checked, checking row 5 gives 3, so row 5 is cleared. Unchecking a row never warns, even if more
// than two remain.
void CAlarmLinkageDlg::OnRecordChannelSelChange(int row) {
    CDevice* device = GetCache() ? GetCache()->GetDevice() : nullptr;
    if (m_loading || !device || device->GetModelName() != QLatin1String(kTwoChannelModel))
        return;
    auto* channels = static_cast<CCheckListBox*>(GetDlgItem(this, IDC_LIST_RECORD_CHANNELS));
    int checked = 0;
    for (int i = 0; i < channels->GetCount(); ++i)
        checked += channels->GetCheck(i) == 1 ? 1 : 0;
    channels->setCurrentRow(row);
    if (checked > 2 && channels->GetCheck(row) == 1) {
        MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n"), AppText("ID_string_nvr_recchannel_limit"));
        channels->SetCheck(row, 0);
    }
}
