/*
 * Builds the alarm page of a camera from two tables, one placing the controls and one tying them
 * to parameters. The control ids join the tables, so an id changed in one must change in the
 * other. Parameters hang on three binders: the page's root, the selected alarm input and the
 * selected alarm output, the last two each led by a selector combo. OnInitDialog prepares these
 * binders before it binds the controls and buttons to them. Clearing an alarm bypasses the binders
 * and goes to the device as a direct command.
 */
#include "setup/ipc/ipc_alarm_para_dlg.h"

#include "app/message_box.h"
#include "media/devices/corvia20_device.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir.h"
#include "platform/corvia/corvia.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

namespace {

using C = PageCtrl;
using B = CParamCtrlBinder;

// Top of a row in the page's grid: row 0 lies at 24, row 3 at 24 + 3 * 26 = 102.
constexpr int AlarmY(int row) {
    return 24 + row * 26;
}
// The labels of bound controls are made from the bindings, left of their controls.
constexpr int kAlarmLabelW = 110;
// Sits 2 pixels below the row's top, to line up with the text in the taller control beside it.
constexpr PageCtrl AlarmLbl(int id, int x, int row) {
    return {id, C::kLabel, nullptr, x, AlarmY(row) + 2, kAlarmLabelW, 20};
}
// The offset of 114 is the label width of 110 and a gap of 4; a changed label width has to be
// followed here.
constexpr PageCtrl AlarmCtl(int id, int type, int x, int row, int w = 150) {
    return {id, type, nullptr, x + 114, AlarmY(row), w, 22};
}
// The default width of 264 covers label, gap and control together: 114 + 150.
constexpr PageCtrl AlarmBox(int id, int x, int row, int w = 264) {
    return {id, C::kCheck, nullptr, x, AlarmY(row), w, 22};
}

// Left edges of the two columns. A full-width entry on the left ends at 14 + 264 = 278, clear of
// the right column.
constexpr int kAlarmLeft = 14, kAlarmRight = 314;

// The frames are sized from the same rows as their contents. The input frame starts at 4 and is
// AlarmY(6) + 4 = 184 high, so it ends at 188, just above the output frame at 192. Moving a row
// means checking the frame around it too.
constexpr PageCtrl kAlarmControls[] = {
    {2251, C::kCaption, "ID_string_alarm_in", 6, 4, 592, AlarmY(6) + 4},
    AlarmLbl(2260, kAlarmLeft, 0),
    AlarmCtl(2270, C::kCombo, kAlarmLeft, 0),
    AlarmBox(1159, kAlarmLeft, 1),
    AlarmCtl(2267, C::kCombo, kAlarmLeft, 2),
    AlarmCtl(1572, C::kEdit, kAlarmLeft, 3),
    {2155, C::kCheck, nullptr, kAlarmLeft + 114, AlarmY(4), 150, 22},
    {2208, C::kCheck, nullptr, kAlarmRight, AlarmY(0), 120, 22},
    {2190, C::kCheck, nullptr, kAlarmRight + 130, AlarmY(0), 120, 22},
    AlarmCtl(1496, C::kCombo, kAlarmRight, 1),
    AlarmCtl(1573, C::kEdit, kAlarmRight, 2, 100),
    {2443, C::kLabel, "ID_string_seconds", kAlarmRight + 218, AlarmY(2) + 2, 56, 20},
    AlarmCtl(1297, C::kEdit, kAlarmRight, 3),
    {2196, C::kButton, nullptr, kAlarmRight, AlarmY(4), 88, 24},
    {1689, C::kButton, nullptr, kAlarmRight + 92, AlarmY(4), 88, 24},
    {1709, C::kButton, nullptr, kAlarmRight + 184, AlarmY(4), 88, 24},
    {2254, C::kCaption, "ID_string_alarm_out", 6, AlarmY(6) + 12, 592, AlarmY(3) - 4},
    AlarmLbl(2269, kAlarmLeft, 7),
    AlarmCtl(2272, C::kCombo, kAlarmLeft, 7),
    AlarmBox(1182, kAlarmLeft, 8),
    AlarmCtl(2275, C::kCombo, kAlarmRight, 7),
    AlarmCtl(1494, C::kCombo, kAlarmRight, 8),
    {2199, C::kButton, nullptr, kAlarmRight + 114, AlarmY(9) - 4, 150, 24},
    {2093, C::kCaption, "ID_string_PTZ_setting", 6, AlarmY(10) + 6, 292, AlarmY(7) - 24},
    AlarmCtl(1270, C::kCombo, kAlarmLeft, 11),
    AlarmCtl(1682, C::kEdit, kAlarmLeft, 12, 124),
    {2150, C::kSpin, nullptr, kAlarmLeft + 240, AlarmY(12), 24, 22},
    AlarmCtl(1279, C::kCombo, kAlarmLeft, 13),
    AlarmCtl(1595, C::kCombo, kAlarmLeft, 14),
    AlarmCtl(1596, C::kCombo, kAlarmLeft, 15),
    AlarmCtl(1597, C::kCombo, kAlarmLeft, 16),
    {172, C::kCaption, "ID_string_vout", 306, AlarmY(10) + 6, 292, AlarmY(3) - 14},
    AlarmCtl(176, C::kCombo, kAlarmRight, 11),
    AlarmCtl(1704, C::kCombo, kAlarmRight, 12),
    {2284, C::kButton, "ID_string_refresh", 386, AlarmY(17) + 4, 100, 26},
    {2156, C::kButton, nullptr, 496, AlarmY(17) + 4, 100, 26},
};

// Used as indexes into the binders array of BindControls, so both must keep the same order.
enum AlarmBinder : int { kAlarmRoot, kAlarmInput, kAlarmOutput };
// The fifth value picks the binder. It is what tells apart the two rows with 177: one belongs to
// the input, the other to the output. The edit 1682 and the spin 2150 share 156 and so work on the
// same parameter.
constexpr PageBinding kAlarmBindings[] = {
    {1159, B::kCheckBox, 177, 0, kAlarmInput},
    {2267, B::kCombo, 199, 2263, kAlarmInput},
    {1572, B::kEdit, 202, 2265, kAlarmInput},
    {2155, B::kCheckBox, 187, 2088, kAlarmInput, "ID_string_alarm_mode"},
    {2208, B::kCheckBox, 191, 0, kAlarmInput},
    {2190, B::kCheckBox, 192, 0, kAlarmInput},
    {1496, B::kCombo, 193, 2089, kAlarmInput},
    {1573, B::kEdit, 194, 2091, kAlarmInput},
    {1297, B::kEdit, 181, 2080, kAlarmInput},
    {1182, B::kCheckBox, 177, 0, kAlarmOutput},
    {2275, B::kCombo, 200, 2274, kAlarmOutput},
    {1494, B::kCombo, 201, 2090, kAlarmOutput},
    {1270, B::kCombo, 155, 2044, kAlarmRoot},
    {1682, B::kEdit, 156, 1380, kAlarmRoot},
    {2150, B::kSpin, 156, 0, kAlarmRoot},
    {1279, B::kCombo, 157, 1385, kAlarmRoot},
    {1595, B::kCombo, 158, 2414, kAlarmRoot},
    {1596, B::kCombo, 159, 2415, kAlarmRoot},
    {1597, B::kCombo, 160, 2416, kAlarmRoot},
    {176, B::kCombo, 175, 174, kAlarmRoot},
    {1704, B::kCombo, 176, 2122, kAlarmRoot},
};

} // namespace

// AlarmY(19) is 518, which leaves 22 pixels under the bottom buttons, whose lower edge is at 470 +
// 26 = 496.
CIPCAlarmParaDlg::CIPCAlarmParaDlg(QWidget* parent) : CIpcSheetPage(IDD, parent) {
    resize(610, AlarmY(19));
}

// The controls are created first, since the labels are placed beside them.
void CIPCAlarmParaDlg::InitControls() {
    CreatePageControls(this, kAlarmControls);
    CreateBindingLabels(this, kAlarmBindings, kAlarmLabelW);
}

void CIPCAlarmParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kAlarmControls);
}

BOOL CIPCAlarmParaDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
    // The four group frames scale on every edge with the page; a frame without a resize binding is
    // passed over.
    for (int id : {2251, 2254, 2093, 172})
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(GetDlgItem(this, id)))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    // Both binders must be set up before BindControls and the buttons below, which receive them as
    // targets.
    m_input.InitForKind(GetRootBinder(), kParamDirAlarmInput);
    m_input.BindSelectorCombo(2260, IDC_COMBO_INPUT);
    m_output.InitForKind(GetRootBinder(), kParamDirAlarmOutput);
    m_output.BindSelectorCombo(2269, IDC_COMBO_OUTPUT);
    BindControls();
    // Each button acts on the binder it is given: saving on the root and so on the page as a
    // whole, the next three on the selected input.
    m_buttons[0].Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    m_buttons[1].Init({IDC_BTN_SCHEDULE, ParamFuncButton::kAlarmSchedule, 0}, &m_input);
    m_buttons[2].Init({IDC_BTN_LINKAGE, ParamFuncButton::kAlarmLinkage, 0}, &m_input);
    m_buttons[3].Init({IDC_BTN_REGION, ParamFuncButton::kDetectionRegion, 0}, &m_input);
    // A custom button: its click is handled in OnCommand of this page.
    m_buttons[4].Init({IDC_BTN_CLEAR_ALARM, ParamFuncButton::kCustom, 0}, &m_output,
                      QStringLiteral("ID_string_clear_alarm"));
    return TRUE;
}

void CIPCAlarmParaDlg::BindControls() {
    // In the order of AlarmBinder, whose values index this array.
    CParamDirBinder* const binders[] = {GetRootBinder(), &m_input, &m_output};
    m_bindings.Bind(kAlarmBindings, binders);
    // Two check boxes carry fixed captions.
    SetDlgItemText(this, 2208, QStringLiteral("Email"));
    SetDlgItemText(this, 2190, QStringLiteral("Ftp"));
}

// Takes just the clear button's click; other commands go on to the base page.
BOOL CIPCAlarmParaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_BTN_CLEAR_ALARM:
            OnClearAlarm();
            return TRUE;
        default:
            break;
        }
    }
    return CIpcSheetPage::OnCommand(wParam, lParam);
}

// Sends the command without any data, so the output chosen in the selector plays no part in it.
// With no device, or one of another class, the cast gives null and session 0 is passed. A negative
// result is shown with its code, while success gives no message.
void CIPCAlarmParaDlg::OnClearAlarm() {
    auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
    const int result = CORVIA_SetStateInfo(device ? device->GetSession() : 0, CMD_CLEAR_ALARM, nullptr, 0);
    if (result < 0)
        MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n%s%d"), AppText("ID_string_operate_failed"),
                         QStringLiteral(" CORVIA_SetStateInfo(CMD_CLEAR_ALARM) return code: "), result);
}
