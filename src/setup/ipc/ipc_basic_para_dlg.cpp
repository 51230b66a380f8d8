#include "setup/ipc/ipc_basic_para_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "media/devices/corvia20_device.h"
#include "params/param_dir.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "setup/ipc/ipc_other_func_dlg.h"
#include "setup/ipc/ipc_page_template.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/dialog_item.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

namespace {

using C = PageCtrl;

// Three columns: general and clock, picture, OSD and encoding. Rows 24 pixels apart.
constexpr int kCol0 = 12, kCol1 = 272, kCol2 = 532;
constexpr int kLabelW = 100, kCtrlX = 104, kCtrlW = 140;
constexpr int Y(int row) {
    return 24 + row * 24;
}
constexpr PageCtrl Lbl(int id, int col, int row, int flags = 0) {
    return {id, C::kLabel, nullptr, col, Y(row) + 2, kLabelW, 20, flags};
}
constexpr PageCtrl Ctl(int id, int type, int col, int row, int flags = 0) {
    return {id, type, nullptr, col + kCtrlX, Y(row), kCtrlW, 22, flags};
}
constexpr PageCtrl Half(int id, int col, int row, int second) {
    return {id, C::kEdit, nullptr, col + kCtrlX + second * 72, Y(row), 68, 22, 0};
}
constexpr PageCtrl Box(int id, int col, int row, const char* key = nullptr, int flags = 0) {
    return {id, C::kCheck, key, col, Y(row), kLabelW + kCtrlW, 22, flags};
}

constexpr PageCtrl kControls[] = {
    {1326, C::kCaption, "ID_string_general_param", kCol0 - 6, 4, 256, Y(10) + 4},
    {2401, C::kCaption, "ID_string_video_param", kCol1 - 6, 4, 256, Y(18)},
    {2334, C::kCaption, "ID_string_osd_param", kCol2 - 6, 4, 256, Y(9) + 4},
    {2133, C::kCaption, "ID_string_codec_set", kCol2 - 6, Y(10) + 10, 256, Y(8) - 4},
    // General.
    Lbl(1079, kCol0, 0),
    Ctl(1080, C::kEdit, kCol0, 0),
    Lbl(1849, kCol0, 1),
    Ctl(1937, C::kCombo, kCol0, 1),
    Lbl(2451, kCol0, 2),
    Ctl(1595, C::kCombo, kCol0, 2),
    Lbl(2250, kCol0, 3),
    Ctl(2248, C::kDateTime, kCol0, 3),
    {2448, C::kRadio, nullptr, kCol0, Y(4), 120, 22},
    {2449, C::kRadio, nullptr, kCol0 + 122, Y(4), 122, 22},
    Lbl(1857, kCol0, 5),
    Ctl(1551, C::kEdit, kCol0, 5),
    Lbl(2452, kCol0, 6),
    {2453, C::kEdit, nullptr, kCol0 + kCtrlX, Y(6), 80, 22},
    {2465, C::kLabel, nullptr, kCol0 + kCtrlX + 84, Y(6) + 2, 56, 20},
    {1619, C::kButton, "ID_string_sync_local", kCol0 + kCtrlX, Y(7), kCtrlW, 24},
    // Picture and day/night.
    Lbl(2148, kCol1, 0),
    Ctl(1797, C::kCombo, kCol1, 0),
    Lbl(2183, kCol1, 1),
    Half(2407, kCol1, 1, 0),
    Half(2173, kCol1, 1, 1),
    Lbl(2409, kCol1, 2),
    Half(2408, kCol1, 2, 0),
    Half(2153, kCol1, 2, 1),
    Lbl(2420, kCol1, 3),
    Ctl(2411, C::kEdit, kCol1, 3),
    Lbl(2419, kCol1, 4),
    Ctl(2410, C::kEdit, kCol1, 4),
    Lbl(2166, kCol1, 5),
    Ctl(1668, C::kCombo, kCol1, 5),
    Lbl(2149, kCol1, 6),
    Ctl(1798, C::kCombo, kCol1, 6),
    Lbl(2150, kCol1, 7),
    Ctl(1799, C::kCombo, kCol1, 7),
    Box(1211, kCol1, 8),
    Box(1212, kCol1, 9),
    Lbl(2216, kCol1, 10),
    Ctl(2210, C::kEdit, kCol1, 10),
    Lbl(2217, kCol1, 11),
    Ctl(2211, C::kEdit, kCol1, 11),
    Box(1228, kCol1, 12),
    Lbl(2393, kCol1, 13),
    Ctl(1618, C::kCombo, kCol1, 13),
    Lbl(2394, kCol1, 14),
    Ctl(2392, C::kCombo, kCol1, 14),
    Lbl(2395, kCol1, 15),
    Ctl(1721, C::kCombo, kCol1, 15),
    // OSD.
    Lbl(1123, kCol2, 0),
    Ctl(1121, C::kEdit, kCol2, 0),
    Box(1199, kCol2, 1),
    Lbl(1391, kCol2, 2),
    Ctl(1801, C::kCombo, kCol2, 2),
    Box(1158, kCol2, 3),
    Lbl(2405, kCol2, 4),
    Ctl(2406, C::kCombo, kCol2, 4),
    Box(1159, kCol2, 5),
    Lbl(2501, kCol2, 6, C::kHidden),
    {2500, C::kEdit, nullptr, kCol2, Y(6), kLabelW + kCtrlW, 22},
    Lbl(2502, kCol2, 7),
    Ctl(2503, C::kEdit, kCol2, 7),
    Lbl(2504, kCol2, 8),
    Ctl(2505, C::kEdit, kCol2, 8),
    // Encoding of the selected stream.
    Lbl(1365, kCol2, 11),
    Ctl(1264, C::kCombo, kCol2, 11),
    Lbl(1373, kCol2, 12),
    Ctl(1273, C::kCombo, kCol2, 12, C::kDisabled),
    Lbl(1377, kCol2, 13),
    Ctl(1276, C::kCombo, kCol2, 13),
    Lbl(2143, kCol2, 14),
    {1634, C::kEdit, nullptr, kCol2 + kCtrlX, Y(14), 96, 22, C::kDisabled},
    {2144, C::kLabel, nullptr, kCol2 + kCtrlX + 100, Y(14) + 2, 40, 20},
    Lbl(1378, kCol2, 15),
    Ctl(1786, C::kCombo, kCol2, 15),
    Lbl(2145, kCol2, 16),
    Ctl(1588, C::kEdit, kCol2, 16),
    Lbl(2146, kCol2, 17),
    Ctl(1589, C::kEdit, kCol2, 17),
    Lbl(1379, kCol2, 18, C::kHidden),
    Ctl(1277, C::kCombo, kCol2, 18, C::kHidden),
    Lbl(1380, kCol2, 18, C::kHidden),
    Ctl(1278, C::kCombo, kCol2, 18, C::kHidden),
    Lbl(1381, kCol2, 18, C::kHidden),
    Ctl(1279, C::kCombo, kCol2, 18, C::kHidden),
    Lbl(1382, kCol2, 18, C::kHidden),
    Ctl(1280, C::kCombo, kCol2, 18, C::kHidden),
    Box(2127, kCol2, 18, nullptr, C::kHidden),
    // Commands.
    {2284, C::kButton, "ID_string_refresh", kCol2 + 20, Y(19), 100, 26},
    {2156, C::kButton, nullptr, kCol2 + 130, Y(19), 100, 26},
};

enum Binder : int { kRoot, kChannel, kStream };
using B = CParamCtrlBinder;
// In table order by binder group.
constexpr PageBinding kBindings[] = {
    {1080, B::kEdit, 11, 1079, kRoot},      {1937, B::kCombo, 3, 1849, kRoot},
    {1595, B::kCombo, 4, 2451, kRoot},      {2248, B::kDateTime, 9, 2250, kRoot},
    {2448, B::kCheckBox, 12, 0, kRoot},     {2449, B::kCheckBox, 15, 0, kRoot},
    {1551, B::kEdit, 13, 1857, kRoot},      {2453, B::kEdit, 14, 2452, kRoot},
    {1121, B::kEdit, 113, 1123, kChannel},  {1199, B::kCheckBox, 121, 0, kChannel},
    {1801, B::kCombo, 139, 1391, kChannel}, {1158, B::kCheckBox, 122, 0, kChannel},
    {2406, B::kCombo, 140, 2405, kChannel}, {1159, B::kCheckBox, 273, 0, kChannel},
    {2500, B::kEdit, 274, 2501, kChannel},  {2503, B::kEdit, 275, 2502, kChannel},
    {2505, B::kEdit, 276, 2504, kChannel},  {1797, B::kCombo, 161, 2148, kChannel},
    {2407, B::kEdit, 162, 2183, kChannel},  {2173, B::kEdit, 163, 0, kChannel},
    {2408, B::kEdit, 164, 2409, kChannel},  {2153, B::kEdit, 165, 0, kChannel},
    {2411, B::kEdit, 167, 2420, kChannel},  {2410, B::kEdit, 166, 2419, kChannel},
    {1668, B::kCombo, 170, 2166, kChannel}, {1798, B::kCombo, 172, 2149, kChannel},
    {1799, B::kCombo, 173, 2150, kChannel}, {1211, B::kCheckBox, 168, 0, kChannel},
    {1212, B::kCheckBox, 171, 0, kChannel}, {2210, B::kEdit, 115, 2216, kChannel},
    {2211, B::kEdit, 174, 2217, kChannel},  {1228, B::kCheckBox, 116, 0, kChannel},
    {1618, B::kCombo, 118, 2393, kChannel}, {2392, B::kCombo, 119, 2394, kChannel},
    {1721, B::kCombo, 120, 2395, kChannel}, {1273, B::kCombo, 142, 1373, kStream},
    {1276, B::kCombo, 144, 1377, kStream},  {1634, B::kEdit, 145, 2143, kStream},
    {1786, B::kCombo, 146, 1378, kStream},  {1588, B::kEdit, 147, 2145, kStream},
    {1589, B::kEdit, 148, 2146, kStream},   {1277, B::kCombo, 151, 1379, kStream},
    {1278, B::kCombo, 152, 1380, kStream},  {1279, B::kCombo, 153, 1381, kStream},
    {1280, B::kCombo, 154, 1382, kStream},  {2127, B::kCheckBox, 149, 0, kStream},
};

constexpr int kNtpControls[] = {1857, 1551, 2452, 2453};
constexpr int kManualControls[] = {2250, 2248, 1619};

void EnableControls(QWidget* page, std::span<const int> ids, bool enable) {
    for (int id : ids)
        if (QWidget* control = GetDlgItem(page, id))
            control->setEnabled(enable);
}

uint16_t ReadU16At(const uint8_t* bytes, int offset) {
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

} // namespace

CIPCBasicParaDlg::CIPCBasicParaDlg(QWidget* parent) : CParamConfigBaseDlg(IDD, parent) {
    resize(790, Y(21));
}

void CIPCBasicParaDlg::InitControls() {
    CreatePageControls(this, kControls);
    SetDlgItemText(this, 2144, QStringLiteral("Kbps"));
    static_cast<CDateTimeCtrl*>(GetDlgItem(this, 2248))
        ->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    for (int id : {IDC_EDIT_OSD_NAME, IDC_EDIT_OSD_TEXT})
        GetDlgItem(this, id)->installEventFilter(this);
    for (int id : {IDC_BTN_SYNC_LOCAL, IDC_BTN_REFRESH})
        RouteControlNotifications(GetDlgItem(this, id));
}

void CIPCBasicParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kControls);
    // The interval's unit: the item allows 1 to 100, which reads as hours.
    SetDlgItemText(this, 2465, AppText("ID_string_hours"));
}

BOOL CIPCBasicParaDlg::OnInitDialog() {
    CParamConfigBaseDlg::OnInitDialog();
    // The section captions stretch with the page; the other controls keep their places.
    for (int id : {1326, 2133, 2401, 2334}) {
        QWidget* caption = GetDlgItem(this, id);
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(caption))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    }
    m_channel.InitForChild(GetRootBinder(), kParamDirChannel, 0, nullptr);
    m_channel.Link();
    m_stream.InitForKind(&m_channel, kParamDirStream);
    m_stream.BindSelectorCombo(1365, IDC_COMBO_STREAM);
    BindControls();
    m_save.Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    return TRUE;
}

void CIPCBasicParaDlg::BindControls() {
    CParamDirBinder* const binders[] = {GetRootBinder(), &m_channel, &m_stream};
    m_bindings.Bind(kBindings, binders);
}

CParamCtrlBinder* CIPCBasicParaDlg::FindBinding(int controlId) {
    return m_bindings.Find(controlId);
}

BOOL CIPCBasicParaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_BTN_SYNC_LOCAL:
            OnSyncLocalTime();
            return TRUE;
        case IDC_BTN_REFRESH:
            CIPCOtherFuncDlg::OnRefresh(this);
            return TRUE;
        case IDC_RADIO_NTP:
            OnNtpChecked();
            return TRUE;
        case IDC_RADIO_MANUAL:
            OnManualTimeChecked();
            return TRUE;
        default:
            break;
        }
    }
    if (code == CBN_SELCHANGE && id == IDC_COMBO_FILTER_MODE) {
        OnDayNightModeChanged();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

int CIPCBasicParaDlg::OnLoadBegin() {
    return ParamPageLoadBegin(this);
}

void CIPCBasicParaDlg::OnLoadEnd() {
    ParamPageLoadEnd(this);
    CParamItem* manual = GetViewCache()->FindParam(GetViewCache()->GetRoot(), 15);
    if (manual && manual->IsValid())
        GetDlgItem(this, IDC_BTN_SYNC_LOCAL)->setEnabled(manual->GetIntValue() != 0);
}

int CIPCBasicParaDlg::TextWeight(const QString& text) {
    int weight = 0;
    for (char32_t c : text.toUcs4())
        weight += c >= 1 && c <= 126 ? 1 : 3;
    return weight;
}

bool CIPCBasicParaDlg::PreTranslateKey(QWidget* edit, const QString& typed) {
    const int id = GetDlgCtrlID(edit);
    if ((id != IDC_EDIT_OSD_NAME && id != IDC_EDIT_OSD_TEXT) || typed.isEmpty() ||
        typed == QStringLiteral("\b"))
        return false;
    const int limit = id == IDC_EDIT_OSD_NAME ? kOsdNameWeight : kOsdTextWeight;
    return TextWeight(GetWindowText(edit)) + TextWeight(typed) > limit;
}

bool CIPCBasicParaDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys without a character (moves, shortcuts such as paste) are not weighed.
        if (!key->text().isEmpty() && key->text().at(0).isPrint() &&
            PreTranslateKey(static_cast<QWidget*>(watched), key->text()))
            return true;
    }
    return CParamConfigBaseDlg::eventFilter(watched, event);
}

void CIPCBasicParaDlg::OnSyncLocalTime() {
    auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
    if (!device)
        return;
    if (device->SyncTimeWithLocal() < 0)
        MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n%s"), AppText("ID_string_set_para_failed"),
                         GetLastErrorText());
}

void CIPCBasicParaDlg::ChooseTimeSource(bool ntp) {
    CParamDir* root = GetViewCache()->GetRoot();
    const std::pair<int, int> values[] = {{12, ntp ? 1 : 0}, {15, ntp ? 0 : 1}};
    for (auto [id, value] : values) {
        CParamItem* item = GetViewCache()->FindParam(root, id);
        if (item && item->GetKind() == kParamPlain)
            item->StoreIntValue(value);
    }
    static_cast<QAbstractButton*>(GetDlgItem(this, IDC_RADIO_NTP))->setChecked(ntp);
    static_cast<QAbstractButton*>(GetDlgItem(this, IDC_RADIO_MANUAL))->setChecked(!ntp);
    EnableControls(this, kNtpControls, ntp);
    EnableControls(this, kManualControls, !ntp);
}

void CIPCBasicParaDlg::OnNtpChecked() {
    ChooseTimeSource(true);
}

void CIPCBasicParaDlg::OnManualTimeChecked() {
    ChooseTimeSource(false);
}

void CIPCBasicParaDlg::OnDayNightModeChanged() {
    auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
    auto* combo = static_cast<QComboBox*>(GetDlgItem(this, IDC_COMBO_FILTER_MODE));
    if (!device || !combo)
        return;
    uint8_t reply[12] = {};
    if (device->GetDayNightSwitchConfig(reply, combo->currentIndex()) < 0)
        return;
    const int mode = reply[8];
    // A failed reading leaves the sensor value as it was: an error code is no sensor value.
    if (mode == 0 || mode == 3) {
        const int reading = mode == 0 ? device->GetAdcValue() : device->GetLuminance();
        if (reading >= 0)
            SetDlgItemText(this, 2410, QString::number(reading));
    }
    combo->setCurrentIndex(mode);
    const std::pair<int, int> edits[] = {{2411, ReadU16At(reply, 10)},
                                         {2407, ReadU16At(reply, 0)},
                                         {2173, ReadU16At(reply, 2)},
                                         {2408, ReadU16At(reply, 4)},
                                         {2153, ReadU16At(reply, 6)}};
    for (auto [id, value] : edits)
        SetDlgItemText(this, id, QString::number(value));
}
