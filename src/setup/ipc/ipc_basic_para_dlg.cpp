#include "setup/ipc/ipc_basic_para_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "media/devices/corvia20_device.h"
#include "params/param_dir.h"
#include "setup/ipc/ipc_config_dlg.h"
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
constexpr int kBasicCol0 = 12, kBasicCol1 = 272, kBasicCol2 = 532;
constexpr int kBasicLabelW = 100, kBasicCtrlX = 104, kBasicCtrlW = 140;
constexpr int BasicY(int row) {
    return 24 + row * 24;
}
constexpr PageCtrl BasicLbl(int id, int col, int row, int flags = 0) {
    return {id, C::kLabel, nullptr, col, BasicY(row) + 2, kBasicLabelW, 20, flags};
}
constexpr PageCtrl BasicCtl(int id, int type, int col, int row, int flags = 0) {
    return {id, type, nullptr, col + kBasicCtrlX, BasicY(row), kBasicCtrlW, 22, flags};
}
constexpr PageCtrl BasicHalf(int id, int col, int row, int second) {
    return {id, C::kEdit, nullptr, col + kBasicCtrlX + second * 72, BasicY(row), 68, 22, 0};
}
constexpr PageCtrl BasicBox(int id, int col, int row, const char* key = nullptr, int flags = 0) {
    return {id, C::kCheck, key, col, BasicY(row), kBasicLabelW + kBasicCtrlW, 22, flags};
}

constexpr PageCtrl kBasicControls[] = {
    {1326, C::kCaption, "ID_string_general_param", kBasicCol0 - 6, 4, 256, BasicY(10) + 4},
    {2401, C::kCaption, "ID_string_video_param", kBasicCol1 - 6, 4, 256, BasicY(18)},
    {2334, C::kCaption, "ID_string_osd_param", kBasicCol2 - 6, 4, 256, BasicY(9) + 4},
    {2133, C::kCaption, "ID_string_codec_set", kBasicCol2 - 6, BasicY(10) + 10, 256, BasicY(8) - 4},
    // General.
    BasicLbl(1079, kBasicCol0, 0),
    BasicCtl(1080, C::kEdit, kBasicCol0, 0),
    BasicLbl(1849, kBasicCol0, 1),
    BasicCtl(1937, C::kCombo, kBasicCol0, 1),
    BasicLbl(2451, kBasicCol0, 2),
    BasicCtl(1595, C::kCombo, kBasicCol0, 2),
    BasicLbl(2250, kBasicCol0, 3),
    BasicCtl(2248, C::kDateTime, kBasicCol0, 3),
    {2448, C::kRadio, nullptr, kBasicCol0, BasicY(4), 120, 22},
    {2449, C::kRadio, nullptr, kBasicCol0 + 122, BasicY(4), 122, 22},
    BasicLbl(1857, kBasicCol0, 5),
    BasicCtl(1551, C::kEdit, kBasicCol0, 5),
    BasicLbl(2452, kBasicCol0, 6),
    {2453, C::kEdit, nullptr, kBasicCol0 + kBasicCtrlX, BasicY(6), 80, 22},
    {2465, C::kLabel, nullptr, kBasicCol0 + kBasicCtrlX + 84, BasicY(6) + 2, 56, 20},
    {1619, C::kButton, "ID_string_sync_local", kBasicCol0 + kBasicCtrlX, BasicY(7), kBasicCtrlW, 24},
    // Picture and day/night.
    BasicLbl(2148, kBasicCol1, 0),
    BasicCtl(1797, C::kCombo, kBasicCol1, 0),
    BasicLbl(2183, kBasicCol1, 1),
    BasicHalf(2407, kBasicCol1, 1, 0),
    BasicHalf(2173, kBasicCol1, 1, 1),
    BasicLbl(2409, kBasicCol1, 2),
    BasicHalf(2408, kBasicCol1, 2, 0),
    BasicHalf(2153, kBasicCol1, 2, 1),
    BasicLbl(2420, kBasicCol1, 3),
    BasicCtl(2411, C::kEdit, kBasicCol1, 3),
    BasicLbl(2419, kBasicCol1, 4),
    BasicCtl(2410, C::kEdit, kBasicCol1, 4),
    BasicLbl(2166, kBasicCol1, 5),
    BasicCtl(1668, C::kCombo, kBasicCol1, 5),
    BasicLbl(2149, kBasicCol1, 6),
    BasicCtl(1798, C::kCombo, kBasicCol1, 6),
    BasicLbl(2150, kBasicCol1, 7),
    BasicCtl(1799, C::kCombo, kBasicCol1, 7),
    BasicBox(1211, kBasicCol1, 8),
    BasicBox(1212, kBasicCol1, 9),
    BasicLbl(2216, kBasicCol1, 10),
    BasicCtl(2210, C::kEdit, kBasicCol1, 10),
    BasicLbl(2217, kBasicCol1, 11),
    BasicCtl(2211, C::kEdit, kBasicCol1, 11),
    BasicBox(1228, kBasicCol1, 12),
    BasicLbl(2393, kBasicCol1, 13),
    BasicCtl(1618, C::kCombo, kBasicCol1, 13),
    BasicLbl(2394, kBasicCol1, 14),
    BasicCtl(2392, C::kCombo, kBasicCol1, 14),
    BasicLbl(2395, kBasicCol1, 15),
    BasicCtl(1721, C::kCombo, kBasicCol1, 15),
    // OSD.
    BasicLbl(1123, kBasicCol2, 0),
    BasicCtl(1121, C::kEdit, kBasicCol2, 0),
    BasicBox(1199, kBasicCol2, 1),
    BasicLbl(1391, kBasicCol2, 2),
    BasicCtl(1801, C::kCombo, kBasicCol2, 2),
    BasicBox(1158, kBasicCol2, 3),
    BasicLbl(2405, kBasicCol2, 4),
    BasicCtl(2406, C::kCombo, kBasicCol2, 4),
    BasicBox(1159, kBasicCol2, 5),
    BasicLbl(2501, kBasicCol2, 6, C::kHidden),
    {2500, C::kEdit, nullptr, kBasicCol2, BasicY(6), kBasicLabelW + kBasicCtrlW, 22},
    BasicLbl(2502, kBasicCol2, 7),
    BasicCtl(2503, C::kEdit, kBasicCol2, 7),
    BasicLbl(2504, kBasicCol2, 8),
    BasicCtl(2505, C::kEdit, kBasicCol2, 8),
    // Encoding of the selected stream.
    BasicLbl(1365, kBasicCol2, 11),
    BasicCtl(1264, C::kCombo, kBasicCol2, 11),
    BasicLbl(1373, kBasicCol2, 12),
    BasicCtl(1273, C::kCombo, kBasicCol2, 12, C::kDisabled),
    BasicLbl(1377, kBasicCol2, 13),
    BasicCtl(1276, C::kCombo, kBasicCol2, 13),
    BasicLbl(2143, kBasicCol2, 14),
    {1634, C::kEdit, nullptr, kBasicCol2 + kBasicCtrlX, BasicY(14), 96, 22, C::kDisabled},
    {2144, C::kLabel, nullptr, kBasicCol2 + kBasicCtrlX + 100, BasicY(14) + 2, 40, 20},
    BasicLbl(1378, kBasicCol2, 15),
    BasicCtl(1786, C::kCombo, kBasicCol2, 15),
    BasicLbl(2145, kBasicCol2, 16),
    BasicCtl(1588, C::kEdit, kBasicCol2, 16),
    BasicLbl(2146, kBasicCol2, 17),
    BasicCtl(1589, C::kEdit, kBasicCol2, 17),
    BasicLbl(1379, kBasicCol2, 18, C::kHidden),
    BasicCtl(1277, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicLbl(1380, kBasicCol2, 18, C::kHidden),
    BasicCtl(1278, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicLbl(1381, kBasicCol2, 18, C::kHidden),
    BasicCtl(1279, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicLbl(1382, kBasicCol2, 18, C::kHidden),
    BasicCtl(1280, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicBox(2127, kBasicCol2, 18, nullptr, C::kHidden),
    // Commands.
    {2284, C::kButton, "ID_string_refresh", kBasicCol2 + 20, BasicY(19), 100, 26},
    {2156, C::kButton, nullptr, kBasicCol2 + 130, BasicY(19), 100, 26},
};

enum BasicBinder : int { kBasicRoot, kBasicChannel, kBasicStream };
using B = CParamCtrlBinder;
// In table order by binder group.
constexpr PageBinding kBasicBindings[] = {
    {1080, B::kEdit, 11, 1079, kBasicRoot},      {1937, B::kCombo, 3, 1849, kBasicRoot},
    {1595, B::kCombo, 4, 2451, kBasicRoot},      {2248, B::kDateTime, 9, 2250, kBasicRoot},
    {2448, B::kCheckBox, 12, 0, kBasicRoot},     {2449, B::kCheckBox, 15, 0, kBasicRoot},
    {1551, B::kEdit, 13, 1857, kBasicRoot},      {2453, B::kEdit, 14, 2452, kBasicRoot},
    {1121, B::kEdit, 113, 1123, kBasicChannel},  {1199, B::kCheckBox, 121, 0, kBasicChannel},
    {1801, B::kCombo, 139, 1391, kBasicChannel}, {1158, B::kCheckBox, 122, 0, kBasicChannel},
    {2406, B::kCombo, 140, 2405, kBasicChannel}, {1159, B::kCheckBox, 273, 0, kBasicChannel},
    {2500, B::kEdit, 274, 2501, kBasicChannel},  {2503, B::kEdit, 275, 2502, kBasicChannel},
    {2505, B::kEdit, 276, 2504, kBasicChannel},  {1797, B::kCombo, 161, 2148, kBasicChannel},
    {2407, B::kEdit, 162, 2183, kBasicChannel},  {2173, B::kEdit, 163, 0, kBasicChannel},
    {2408, B::kEdit, 164, 2409, kBasicChannel},  {2153, B::kEdit, 165, 0, kBasicChannel},
    {2411, B::kEdit, 167, 2420, kBasicChannel},  {2410, B::kEdit, 166, 2419, kBasicChannel},
    {1668, B::kCombo, 170, 2166, kBasicChannel}, {1798, B::kCombo, 172, 2149, kBasicChannel},
    {1799, B::kCombo, 173, 2150, kBasicChannel}, {1211, B::kCheckBox, 168, 0, kBasicChannel},
    {1212, B::kCheckBox, 171, 0, kBasicChannel}, {2210, B::kEdit, 115, 2216, kBasicChannel},
    {2211, B::kEdit, 174, 2217, kBasicChannel},  {1228, B::kCheckBox, 116, 0, kBasicChannel},
    {1618, B::kCombo, 118, 2393, kBasicChannel}, {2392, B::kCombo, 119, 2394, kBasicChannel},
    {1721, B::kCombo, 120, 2395, kBasicChannel}, {1273, B::kCombo, 142, 1373, kBasicStream},
    {1276, B::kCombo, 144, 1377, kBasicStream},  {1634, B::kEdit, 145, 2143, kBasicStream},
    {1786, B::kCombo, 146, 1378, kBasicStream},  {1588, B::kEdit, 147, 2145, kBasicStream},
    {1589, B::kEdit, 148, 2146, kBasicStream},   {1277, B::kCombo, 151, 1379, kBasicStream},
    {1278, B::kCombo, 152, 1380, kBasicStream},  {1279, B::kCombo, 153, 1381, kBasicStream},
    {1280, B::kCombo, 154, 1382, kBasicStream},  {2127, B::kCheckBox, 149, 0, kBasicStream},
};

constexpr int kBasicNtpControls[] = {1857, 1551, 2452, 2453};
constexpr int kBasicManualControls[] = {2250, 2248, 1619};

void EnableBasicControls(QWidget* page, std::span<const int> ids, bool enable) {
    for (int id : ids)
        if (QWidget* control = GetDlgItem(page, id))
            control->setEnabled(enable);
}

uint16_t BasicReadU16(const uint8_t* bytes, int offset) {
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

} // namespace

CIPCBasicParaDlg::CIPCBasicParaDlg(QWidget* parent) : CIpcSheetPage(IDD, parent) {
    resize(790, BasicY(21));
}

void CIPCBasicParaDlg::InitControls() {
    CreatePageControls(this, kBasicControls);
    SetDlgItemText(this, 2144, QStringLiteral("Kbps"));
    static_cast<CDateTimeCtrl*>(GetDlgItem(this, 2248))
        ->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    for (int id : {IDC_EDIT_OSD_NAME, IDC_EDIT_OSD_TEXT})
        GetDlgItem(this, id)->installEventFilter(this);
    RouteControlNotifications(GetDlgItem(this, IDC_BTN_SYNC_LOCAL));
}

void CIPCBasicParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kBasicControls);
    // The interval's unit: the item allows 1 to 100, which reads as hours.
    SetDlgItemText(this, 2465, AppText("ID_string_hours"));
}

BOOL CIPCBasicParaDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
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
    m_bindings.Bind(kBasicBindings, binders);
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
    return CIpcSheetPage::OnCommand(wParam, lParam);
}

void CIPCBasicParaDlg::OnLoadEnd() {
    CIpcSheetPage::OnLoadEnd();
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
    EnableBasicControls(this, kBasicNtpControls, ntp);
    EnableBasicControls(this, kBasicManualControls, !ntp);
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
    const std::pair<int, int> edits[] = {{2411, BasicReadU16(reply, 10)},
                                         {2407, BasicReadU16(reply, 0)},
                                         {2173, BasicReadU16(reply, 2)},
                                         {2408, BasicReadU16(reply, 4)},
                                         {2153, BasicReadU16(reply, 6)}};
    for (auto [id, value] : edits)
        SetDlgItemText(this, id, QString::number(value));
}
