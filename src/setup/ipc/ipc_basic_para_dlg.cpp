/*
 * Builds a settings page from two tables: kBasicControls places the controls and kBasicBindings
 * ties them to parameter items under the root, channel 0 or the stream picked in combo 1264.
 * InitControls makes the widgets and labels; OnInitDialog then links the channel binder under the
 * root and the stream binder under the channel, and binds the table last. OnCommand passes user
 * actions to handlers that store values in the view cache (ChooseTimeSource) or query the device
 * (OnSyncLocalTime, OnDayNightModeChanged). The event filter limits typing in the two OSD edits,
 * and OnLoadEnd sets the sync button, which has no binding.
 */
#include "setup/ipc/ipc_basic_para_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "media/devices/corvia20_device.h"
#include "params/ipc_page_template.h"
#include "params/param_dir.h"
#include "setup/ipc/ipc_config_dlg.h"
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

// Three columns: general and clock, picture, OSD and encoding. Rows 24 pixels apart; the labels of
// bound controls are made from the bindings, left of their controls.
constexpr int kBasicCol0 = 12, kBasicCol1 = 304, kBasicCol2 = 596, kBasicCaptionW = 288;
// A row spans 278 pixels, 128 up to the control and 150 for the control itself. The columns lie
// 292 apart, which leaves room for a 288 wide caption frame around each and a gap of 4 between
// frames.
constexpr int kBasicLabelW = 124, kBasicCtrlX = 128, kBasicCtrlW = 150;
// The top of a row: row 0 is at 24, below the caption text, and row 10 at 264. Some captions in
// the table use the same function for their height.
constexpr int BasicY(int row) {
    return 24 + row * 24;
}
// The null text means that the control's text has no key in the table; a bound control gets its
// label through kBasicBindings.
constexpr PageCtrl BasicCtl(int id, int type, int col, int row, int flags = 0) {
    return {id, type, nullptr, col + kBasicCtrlX, BasicY(row), kBasicCtrlW, 22, flags};
}
// Two of these share one control width: 73 + 4 + 73 = 150. With second = 0 the edit starts at the
// control column, with second = 1 it starts 77 pixels further right.
constexpr PageCtrl BasicHalf(int id, int col, int row, int second) {
    return {id, C::kEdit, nullptr, col + kBasicCtrlX + second * 77, BasicY(row), 73, 22, 0};
}
// A check box carries its own text, so it starts at the label column and takes the full 278
// pixels.
constexpr PageCtrl BasicBox(int id, int col, int row, int flags = 0) {
    return {id, C::kCheck, nullptr, col, BasicY(row), kBasicCtrlX + kBasicCtrlW, 22, flags};
}

// The ids must match those in kBasicBindings and in the class enum, since the widgets are looked
// up by id later. The five hidden controls at row 18 of the third column share one place, so
// showing two of them together would make them overlap.
constexpr PageCtrl kBasicControls[] = {
    {1326, C::kCaption, "ID_string_general_param", kBasicCol0 - 6, 4, kBasicCaptionW, BasicY(10) + 4},
    {2401, C::kCaption, "ID_string_video_param", kBasicCol1 - 6, 4, kBasicCaptionW, BasicY(18)},
    {2334, C::kCaption, "ID_string_osd_param", kBasicCol2 - 6, 4, kBasicCaptionW, BasicY(9) + 4},
    {2133, C::kCaption, "ID_string_codec_set", kBasicCol2 - 6, BasicY(10) + 10, kBasicCaptionW,
     BasicY(8) - 4},
    // General.
    BasicCtl(1080, C::kEdit, kBasicCol0, 0),
    BasicCtl(1937, C::kCombo, kBasicCol0, 1),
    BasicCtl(1595, C::kCombo, kBasicCol0, 2),
    BasicCtl(2248, C::kDateTime, kBasicCol0, 3),
    {2448, C::kRadio, nullptr, kBasicCol0, BasicY(4), 130, 22},
    {2449, C::kRadio, nullptr, kBasicCol0 + 134, BasicY(4), 144, 22},
    BasicCtl(1551, C::kEdit, kBasicCol0, 5),
    {2453, C::kEdit, nullptr, kBasicCol0 + kBasicCtrlX, BasicY(6), 90, 22},
    {2465, C::kLabel, nullptr, kBasicCol0 + kBasicCtrlX + 94, BasicY(6) + 2, 56, 20},
    {1619, C::kButton, "ID_string_sync_local", kBasicCol0 + kBasicCtrlX, BasicY(7), kBasicCtrlW, 24},
    // Picture and day/night.
    BasicCtl(1797, C::kCombo, kBasicCol1, 0),
    BasicHalf(2407, kBasicCol1, 1, 0),
    BasicHalf(2173, kBasicCol1, 1, 1),
    BasicHalf(2408, kBasicCol1, 2, 0),
    BasicHalf(2153, kBasicCol1, 2, 1),
    BasicCtl(2411, C::kEdit, kBasicCol1, 3),
    BasicCtl(2410, C::kEdit, kBasicCol1, 4),
    BasicCtl(1668, C::kCombo, kBasicCol1, 5),
    BasicCtl(1798, C::kCombo, kBasicCol1, 6),
    BasicCtl(1799, C::kCombo, kBasicCol1, 7),
    BasicBox(1211, kBasicCol1, 8),
    BasicBox(1212, kBasicCol1, 9),
    BasicCtl(2210, C::kEdit, kBasicCol1, 10),
    BasicCtl(2211, C::kEdit, kBasicCol1, 11),
    BasicBox(1228, kBasicCol1, 12),
    BasicCtl(1618, C::kCombo, kBasicCol1, 13),
    BasicCtl(2392, C::kCombo, kBasicCol1, 14),
    BasicCtl(1721, C::kCombo, kBasicCol1, 15),
    // OSD.
    BasicCtl(1121, C::kEdit, kBasicCol2, 0),
    BasicBox(1199, kBasicCol2, 1),
    BasicCtl(1801, C::kCombo, kBasicCol2, 2),
    BasicBox(1158, kBasicCol2, 3),
    BasicCtl(2406, C::kCombo, kBasicCol2, 4),
    BasicBox(1159, kBasicCol2, 5),
    {2501, C::kLabel, nullptr, kBasicCol2, BasicY(6) + 2, kBasicLabelW, 20, C::kHidden},
    {2500, C::kEdit, nullptr, kBasicCol2, BasicY(6), kBasicCtrlX + kBasicCtrlW, 22},
    BasicCtl(2503, C::kEdit, kBasicCol2, 7),
    BasicCtl(2505, C::kEdit, kBasicCol2, 8),
    // Encoding of the selected stream.
    {1365, C::kLabel, nullptr, kBasicCol2, BasicY(11) + 2, kBasicLabelW, 20},
    BasicCtl(1264, C::kCombo, kBasicCol2, 11),
    BasicCtl(1273, C::kCombo, kBasicCol2, 12, C::kDisabled),
    BasicCtl(1276, C::kCombo, kBasicCol2, 13),
    {1634, C::kEdit, nullptr, kBasicCol2 + kBasicCtrlX, BasicY(14), 106, 22, C::kDisabled},
    {2144, C::kLabel, nullptr, kBasicCol2 + kBasicCtrlX + 110, BasicY(14) + 2, 40, 20},
    BasicCtl(1786, C::kCombo, kBasicCol2, 15),
    BasicCtl(1588, C::kEdit, kBasicCol2, 16),
    BasicCtl(1589, C::kEdit, kBasicCol2, 17),
    BasicCtl(1277, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicCtl(1278, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicCtl(1279, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicCtl(1280, C::kCombo, kBasicCol2, 18, C::kHidden),
    BasicBox(2127, kBasicCol2, 18, C::kHidden),
    // Commands.
    {2284, C::kButton, "ID_string_refresh", kBasicCol2 + 20, BasicY(19), 100, 26},
    {2156, C::kButton, nullptr, kBasicCol2 + 130, BasicY(19), 100, 26},
};

// The values index the array in BindControls, so the order here and there must stay the same.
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

// The labels 1857 and 2452 are listed with their edits, so that a label is greyed together with
// its control. They come from the label column of kBasicBindings.
constexpr int kBasicNtpControls[] = {1857, 1551, 2452, 2453};
// The date and time control with its label 2250, and the button that copies the local time to the
// device.
constexpr int kBasicManualControls[] = {2250, 2248, 1619};

// Ids without a widget on the page are skipped, so a list may name a control that was not created.
void EnableBasicControls(QWidget* page, std::span<const int> ids, bool enable) {
    for (int id : ids)
        if (QWidget* control = GetDlgItem(page, id))
            control->setEnabled(enable);
}

// Reads two bytes, low byte first: 0x2C, 0x01 gives 0x012C = 300. The caller must make sure that
// offset + 1 is still inside the buffer.
uint16_t BasicReadU16(const uint8_t* bytes, int offset) {
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

} // namespace

// The initial size follows from the grid: 596 + 128 + 150 + 12 = 886 wide and BasicY(21) = 528
// high, which clears the command buttons in row 19 (480 to 506).
CIPCBasicParaDlg::CIPCBasicParaDlg(QWidget* parent) : CIpcSheetPage(IDD, parent) {
    resize(kBasicCol2 + kBasicCtrlX + kBasicCtrlW + 12, BasicY(21));
}

// The controls come first because the steps below look them up by id and use the result without a
// null check. Removing 2248, 1121 or 2500 from the table therefore means changing this method too.
void CIPCBasicParaDlg::InitControls() {
    CreatePageControls(this, kBasicControls);
    CreateBindingLabels(this, kBasicBindings, kBasicLabelW);
    // The unit is the same in each language, so it is set once here and not in ApplyTexts.
    SetDlgItemText(this, 2144, QStringLiteral("Kbps"));
    // The cast relies on 2248 being a kDateTime entry in kBasicControls.
    static_cast<CDateTimeCtrl*>(GetDlgItem(this, 2248))
        ->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    // Lets eventFilter see the keystrokes of these two edits before the edits do.
    for (int id : {IDC_EDIT_OSD_NAME, IDC_EDIT_OSD_TEXT})
        GetDlgItem(this, id)->installEventFilter(this);
    // The button has no entry in kBasicBindings; routing its notifications is what brings its
    // click to OnCommand.
    RouteControlNotifications(GetDlgItem(this, IDC_BTN_SYNC_LOCAL));
}

void CIPCBasicParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kBasicControls);
    // The interval's unit: the item allows 1 to 100, which reads as hours.
    SetDlgItemText(this, 2465, AppText("ID_string_hours"));
}

// The order matters: the base dialog first, then the channel binder under the root, then the
// stream binder under the channel, and the bindings last, because they refer to all three binders.
BOOL CIPCBasicParaDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
    // The section captions stretch with the page; the other controls keep their places.
    for (int id : {1326, 2133, 2401, 2334}) {
        QWidget* caption = GetDlgItem(this, id);
        // A caption that the resizer does not know is left alone. The binding is an array of four
        // edges, and with all of them proportional both the position and the size of the frame
        // scale.
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(caption))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    }
    // The index 0 fixes this page to the first channel; there is no channel selector.
    m_channel.InitForChild(GetRootBinder(), kParamDirChannel, 0, nullptr);
    m_channel.Link();
    m_stream.InitForKind(&m_channel, kParamDirStream);
    // The stream binder follows combo 1264 with label 1365. This combo picks which stream the
    // kBasicStream rows show and is itself not bound to an item.
    m_stream.BindSelectorCombo(1365, IDC_COMBO_STREAM);
    BindControls();
    m_save.Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    return TRUE;
}

void CIPCBasicParaDlg::BindControls() {
    // Indexed by BasicBinder: a row with kBasicStream (2) goes to &m_stream.
    CParamDirBinder* const binders[] = {GetRootBinder(), &m_channel, &m_stream};
    m_bindings.Bind(kBasicBindings, binders);
}

CParamCtrlBinder* CIPCBasicParaDlg::FindBinding(int controlId) {
    return m_bindings.Find(controlId);
}

// Handled commands return TRUE even when the handler could do nothing, for instance without a
// suitable device. Anything else goes to CIpcSheetPage, which serves the Refresh button.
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
    // Only the change of selection counts here; other notifications of this combo go on to the
    // base class.
    if (code == CBN_SELCHANGE && id == IDC_COMBO_FILTER_MODE) {
        OnDayNightModeChanged();
        return TRUE;
    }
    return CIpcSheetPage::OnCommand(wParam, lParam);
}

// The base call puts the Refresh text back, so it must stay. The sync button then follows item 15,
// the manual choice: nonzero enables it, 0 disables it. If the item is missing or not valid, the
// button keeps its state.
void CIPCBasicParaDlg::OnLoadEnd() {
    CIpcSheetPage::OnLoadEnd();
    CParamItem* manual = GetViewCache()->FindParam(GetViewCache()->GetRoot(), 15);
    if (manual && manual->IsValid())
        GetDlgItem(this, IDC_BTN_SYNC_LOCAL)->setEnabled(manual->GetIntValue() != 0);
}

int CIPCBasicParaDlg::TextWeight(const QString& text) {
    int weight = 0;
    // Converting to UCS-4 first makes a character outside the basic plane count once: an emoji
    // weighs 3, not 6 for its two surrogates. "Cam é" weighs 4 + 3 = 7.
    for (char32_t c : text.toUcs4())
        weight += c >= 1 && c <= 126 ? 1 : 3;
    return weight;
}

// Weighs the text already in the edit plus the typed text against the limit of that edit. The
// limit itself can be reached: with a name of weight 14, "A" gives 15 and passes, while "é" gives
// 17 and is dropped.
bool CIPCBasicParaDlg::PreTranslateKey(QWidget* edit, const QString& typed) {
    const int id = GetDlgCtrlID(edit);
    // Other edits are not limited, and a backspace must pass even at the limit, or a full text
    // could not be shortened.
    if ((id != IDC_EDIT_OSD_NAME && id != IDC_EDIT_OSD_TEXT) || typed.isEmpty() ||
        typed == QStringLiteral("\b"))
        return false;
    const int limit = id == IDC_EDIT_OSD_NAME ? kOsdNameWeight : kOsdTextWeight;
    return TextWeight(GetWindowText(edit)) + TextWeight(typed) > limit;
}

// Returning true consumes the key press, so the edit never receives the character. The widget test
// comes before the cast, and the test for empty text before at(0).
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

// Acts on the device directly, without the view cache. A device of another type, or none, makes
// the cast null and the click has no effect. A negative result is reported together with the last
// error text.
void CIPCBasicParaDlg::OnSyncLocalTime() {
    auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
    if (!device)
        return;
    if (device->SyncTimeWithLocal() < 0)
        MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n%s"), AppText("ID_string_set_para_failed"),
                         GetLastErrorText());
}

// Keeps four things in step: the cached items, the radio pair, the NTP controls and the manual
// controls. For ntp = true item 12 becomes 1 and item 15 becomes 0; for false it is the reverse.
void CIPCBasicParaDlg::ChooseTimeSource(bool ntp) {
    CParamDir* root = GetViewCache()->GetRoot();
    const std::pair<int, int> values[] = {{12, ntp ? 1 : 0}, {15, ntp ? 0 : 1}};
    for (auto [id, value] : values) {
        CParamItem* item = GetViewCache()->FindParam(root, id);
        // An item that is absent or not of the plain kind is not written; the buttons and controls
        // below still change.
        if (item && item->GetKind() == kParamPlain)
            item->StoreIntValue(value);
    }
    // Both buttons are set explicitly, so the pair shows opposite states whichever one was
    // clicked.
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

// Asks the device for the settings of the chosen mode and shows them in the edits. Without a
// device of this type, or when the query fails, the method returns before it changes a control.
void CIPCBasicParaDlg::OnDayNightModeChanged() {
    auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
    auto* combo = static_cast<QComboBox*>(GetDlgItem(this, IDC_COMBO_FILTER_MODE));
    if (!device || !combo)
        return;
    // The last read below is the word at offset 10, which ends at byte 11, so the buffer needs its
    // full 12 bytes.
    uint8_t reply[12] = {};
    if (device->GetDayNightSwitchConfig(reply, combo->currentIndex()) < 0)
        return;
    // Byte 8 holds the mode and is used as an index into the combo, so the order of the combo's
    // entries must match the device's mode numbers.
    const int mode = reply[8];
    // A failed reading leaves the sensor value as it was: an error code is no sensor value.
    if (mode == 0 || mode == 3) {
        // Mode 0 shows the ADC value and mode 3 the luminance. For other modes no sensor is read
        // and edit 2410 keeps its text.
        const int reading = mode == 0 ? device->GetAdcValue() : device->GetLuminance();
        if (reading >= 0)
            SetDlgItemText(this, 2410, QString::number(reading));
    }
    // The device's answer wins: if it reports another mode than the one asked for, the combo moves
    // to that mode.
    combo->setCurrentIndex(mode);
    // The words at offsets 0, 2, 4 and 6 fill the two pairs of half-width edits, and the word at
    // 10 fills 2411. Bytes 0x2C, 0x01 at offset 0 put "300" into 2407.
    const std::pair<int, int> edits[] = {{2411, BasicReadU16(reply, 10)},
                                         {2407, BasicReadU16(reply, 0)},
                                         {2173, BasicReadU16(reply, 2)},
                                         {2408, BasicReadU16(reply, 4)},
                                         {2153, BasicReadU16(reply, 6)}};
    for (auto [id, value] : edits)
        SetDlgItemText(this, id, QString::number(value));
}
