/*
 * Generates a page of five equal trigger groups from one table. The control and binding tables are
 * both computed from kSnapTriggers at compile time, so a control's id is the same in both.
 * InitControls creates the controls, and OnInitDialog then adjusts their layout, binds them to
 * parameters and sets up the save button.
 */
#include "setup/ipc/snap_config_dlg.h"

#include "params/param_ctrl_binder.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "ui/dialog_item.h"

#include <array>

namespace {

// One trigger: its group caption, switch, interval and count with their labels, and unit label.
struct SnapTrigger {
    int caption;
    const char* captionKey;
    int on, onParam;
    int interval, intervalParam, intervalLabel;
    int count, countParam, countLabel;
    int unit;
};
constexpr SnapTrigger kSnapTriggers[] = {
    {2491, "ID_string_fixed_time", 2472, 258, 2478, 259, 2477, 2482, 260, 2481, 2495},
    {2494, "ID_string_manual", 2485, 261, 2484, 262, 2483, 2487, 263, 2486, 2496},
    {2492, "ID_string_io_trigger", 2473, 264, 2471, 265, 2426, 2480, 266, 2479, 2497},
    {1290, "ID_string_motion_trigger", 2474, 267, 2476, 268, 2429, 2475, 269, 2428, 2498},
    {2493, "ID_string_io_motion_trigger", 2488, 270, 2490, 271, 2431, 2489, 272, 2430, 2499},
};

using C = PageCtrl;
using B = CParamCtrlBinder;
constexpr int kSnapRowHeight = 64;

// Each trigger a group box: the switch, then interval (with its unit) and count side by side.
constexpr std::array<PageCtrl, 5 * 7 + 2> SnapControls() {
    // Seven controls for each of the five triggers, plus the two buttons below them. A new trigger
    // needs this size, the loop bound, the page height and the size in SnapBindings changed too.
    std::array<PageCtrl, 5 * 7 + 2> rows{};
    size_t n = 0;
    for (size_t i = 0; i < 5; ++i) {
        const SnapTrigger& t = kSnapTriggers[i];
        // Groups start every 64 pixels, so the third one is at 6 + 2 * 64 = 134.
        const int y = 6 + int(i) * kSnapRowHeight;
        rows[n++] = {t.caption, C::kCaption, t.captionKey, 6, y, 592, kSnapRowHeight - 6};
        rows[n++] = {t.on, C::kCheck, nullptr, 16, y + 18, 120, 22};
        rows[n++] = {t.intervalLabel, C::kLabel, "ID_string_snap_interval", 140, y + 20, 100, 20};
        rows[n++] = {t.interval, C::kEdit, nullptr, 244, y + 18, 80, 22};
        rows[n++] = {t.unit, C::kLabel, "ID_string_delaytime_unit", 328, y + 20, 60, 20};
        rows[n++] = {t.countLabel, C::kLabel, "ID_string_snappic_num", 394, y + 20, 110, 20};
        rows[n++] = {t.count, C::kEdit, nullptr, 508, y + 18, 80, 22};
    }
    // The buttons lie at 6 + 320 + 8 = 334 and end at 360, inside the page height of 370 set in
    // the constructor.
    rows[n++] = {2284, C::kButton, "ID_string_refresh", 386, 6 + 5 * kSnapRowHeight + 8, 100, 26};
    rows[n++] = {2156, C::kButton, nullptr, 496, 6 + 5 * kSnapRowHeight + 8, 100, 26};
    return rows;
}
constexpr auto kSnapControls = SnapControls();

// Three bindings per trigger, for its switch, interval and count; the labels need none.
constexpr std::array<PageBinding, 15> SnapBindings() {
    std::array<PageBinding, 15> rows{};
    size_t n = 0;
    for (const SnapTrigger& t : kSnapTriggers) {
        rows[n++] = {t.on, B::kCheckBox, t.onParam, 0};
        rows[n++] = {t.interval, B::kEdit, t.intervalParam, 0};
        rows[n++] = {t.count, B::kEdit, t.countParam, 0};
    }
    return rows;
}
constexpr auto kSnapBindings = SnapBindings();

} // namespace

CSnapConfigDlg::CSnapConfigDlg(QWidget* parent) : CIpcSheetPage(IDD, parent) {
    resize(610, 6 + 5 * kSnapRowHeight + 44);
}

void CSnapConfigDlg::InitControls() {
    CreatePageControls(this, kSnapControls);
}

void CSnapConfigDlg::ApplyTexts() {
    ApplyPageTexts(this, kSnapControls);
}

BOOL CSnapConfigDlg::OnInitDialog() {
    // The base class runs first because the loop below looks up edge bindings that must already
    // exist. A caption without a binding is skipped.
    CIpcSheetPage::OnInitDialog();
    // The group boxes stretch with the page: their rows move down in proportion, so a box of fixed
    // height would leave its rows below its bottom line on a taller page.
    for (const SnapTrigger& t : kSnapTriggers)
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(GetDlgItem(this, t.caption)))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    BindControls();
    m_save.Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    return TRUE;
}

void CSnapConfigDlg::BindControls() {
    // The bindings use the same root binder that the save button is given in OnInitDialog.
    CParamDirBinder* const binders[] = {GetRootBinder()};
    m_bindings.Bind(kSnapBindings, binders);
}
