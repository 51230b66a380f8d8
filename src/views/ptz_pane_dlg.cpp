/*
 * Turns button presses, preset choices and slider moves into PTZ commands for one channel, and
 * shows that channel's stored PTZ state. OnCommand sorts the clicks and checks the permit, then
 * the handlers build their codes and pass them through SendPtz to the channel's device. Switch
 * states, speed and preset selection are kept in the channel's ChannelPtzState, so
 * OnFocusStateChanged can restore them when SetChannel brings in another channel. Two further
 * modes, mouse PTZ and click position, are set on the grid's focused pane and exclude each other.
 * The skin's bitmaps must be loaded before RecalcLayout, which takes button sizes from them.
 */
#include "views/ptz_pane_dlg.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/font_selector.h"
#include "ui/dialog_item.h"
#include "media/players/single_player_dlg.h"
#include "views/multi_display_dlg.h"

#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>

#include <algorithm>

namespace {

constexpr int kPtzPermit = 4;
// Goes out with stop and switch-off codes, and also with the preset and OSD commands, whatever the
// slider shows.
constexpr int kStopSpeed = 2;
// Codes below this are moves: they carry the digital PTZ flag.
constexpr int kFirstCodeWithoutFlag = 28;
// The three switch codes are the "on" codes, and OnSwitch sends the next number for "off": 28 and
// 29 for the light, 30 and 31 for the wiper, 35 and 36 for the centre button.
constexpr int kCodeLightOn = 28;
constexpr int kCodeWiperOn = 30;
// These two codes stand alone: 33 is not the "off" of 32. Both take a preset number as the
// command's parameter.
constexpr int kCodeCallPreset = 32;
constexpr int kCodeSetPreset = 33;
constexpr int kCodeCenterOn = 35;

// Joins one button's control id to its skin bitmap, position key and tooltip. imageCount is the
// number of images handed to SetBitmap with the strip; it is 8 for the four buttons that
// InitControls turns into check boxes, and 3 or 4 for the others.
struct ImageButtonRow {
    int id;
    const char* bitmap;
    int imageCount;
    const char* positionKey;
    const char* tooltipKey;
};

// In the order of CPtzPaneDlg::ImageButton.
constexpr ImageButtonRow kImageButtons[] = {
    {CPtzPaneDlg::IDC_BTN_LEFT_UP, "btn_ptz_left_up", 4, "ID_layout_ptz_btn_left_up_pos",
     "ID_string_tooltip_leftup"},
    {CPtzPaneDlg::IDC_BTN_UP, "btn_ptz_up", 4, "ID_layout_ptz_btn_up_pos", "ID_string_tooltip_up"},
    {CPtzPaneDlg::IDC_BTN_RIGHT_UP, "btn_ptz_right_up", 4, "ID_layout_ptz_btn_right_up_pos",
     "ID_string_tooltip_rightup"},
    {CPtzPaneDlg::IDC_BTN_RIGHT, "btn_ptz_right", 4, "ID_layout_ptz_btn_right_pos",
     "ID_string_tooltip_right"},
    {CPtzPaneDlg::IDC_BTN_RIGHT_DOWN, "btn_ptz_right_down", 4, "ID_layout_ptz_btn_right_down_pos",
     "ID_string_tooltip_rightdown"},
    {CPtzPaneDlg::IDC_BTN_DOWN, "btn_ptz_down", 4, "ID_layout_ptz_btn_down_pos", "ID_string_tooltip_down"},
    {CPtzPaneDlg::IDC_BTN_LEFT_DOWN, "btn_ptz_left_Down", 4, "ID_layout_ptz_btn_left_down_pos",
     "ID_string_tooltip_left_down"},
    {CPtzPaneDlg::IDC_BTN_LEFT, "btn_ptz_left", 4, "ID_layout_ptz_btn_left_pos", "ID_string_tooltip_left"},
    {CPtzPaneDlg::IDC_BTN_CENTER, "btn_ptz_center", 8, "ID_layout_ptz_btn_center_pos",
     "ID_string_tooltip_center"},
    {CPtzPaneDlg::IDC_BTN_ZOOM_OUT, "btn_zoom_out", 3, "ID_Layout_ptz_btn_zoom_out_pos",
     "ID_string_tooltip_zoomout"},
    {CPtzPaneDlg::IDC_BTN_ZOOM_IN, "btn_zoom_in", 3, "ID_Layout_ptz_btn_zoom_in_pos",
     "ID_string_tooltip_zoomin"},
    {CPtzPaneDlg::IDC_BTN_FOCUS_FAR, "btn_focus_far", 3, "ID_Layout_ptz_btn_focus_far_pos",
     "ID_string_tooltip_focusfar"},
    {CPtzPaneDlg::IDC_BTN_FOCUS_NEAR, "btn_focus_near", 3, "ID_Layout_ptz_btn_focus_near_pos",
     "ID_string_tooltip_focusnear"},
    {CPtzPaneDlg::IDC_BTN_IRIS_CLOSE, "btn_iris_deflate", 4, "ID_Layout_ptz_btn_iris_deflate_pos",
     "ID_string_tooltip_iris_deflate"},
    {CPtzPaneDlg::IDC_BTN_IRIS_OPEN, "btn_iris_inflate", 4, "ID_Layout_ptz_btn_iris_inflate_pos",
     "ID_string_tooltip_iris_inflate"},
    {CPtzPaneDlg::IDC_BTN_WIPER, "btn_wiper", 8, "ID_Layout_ptz_btn_Wiper_pos", "ID_string_tooltip_wiper"},
    {CPtzPaneDlg::IDC_BTN_LIGHT, "btn_lighting", 8, "ID_Layout_ptz_btn_lighting_pos",
     "ID_string_tooltip_light"},
    {CPtzPaneDlg::IDC_BTN_AUTO_FOCUS, "btn_auto_focus", 8, "ID_layout_ptz_btn_af_pos",
     "ID_string_auto_focus"},
};
// Checks the length only. A row in the wrong place still compiles but gives a button another one's
// id, picture and position, since rows and m_imageButtons are paired by index.
static_assert(std::size(kImageButtons) == CPtzPaneDlg::kImageButtonCount);

// Hold buttons and their start codes; the stop code is the next one.
constexpr std::pair<int, int> kHoldStartCodes[] = {
    {CPtzPaneDlg::IDC_BTN_LEFT_UP, 0},    {CPtzPaneDlg::IDC_BTN_UP, 2},
    {CPtzPaneDlg::IDC_BTN_RIGHT_UP, 4},   {CPtzPaneDlg::IDC_BTN_RIGHT, 6},
    {CPtzPaneDlg::IDC_BTN_RIGHT_DOWN, 8}, {CPtzPaneDlg::IDC_BTN_DOWN, 10},
    {CPtzPaneDlg::IDC_BTN_LEFT_DOWN, 12}, {CPtzPaneDlg::IDC_BTN_LEFT, 14},
    {CPtzPaneDlg::IDC_BTN_ZOOM_IN, 16},   {CPtzPaneDlg::IDC_BTN_ZOOM_OUT, 18},
    {CPtzPaneDlg::IDC_BTN_FOCUS_FAR, 20}, {CPtzPaneDlg::IDC_BTN_FOCUS_NEAR, 22},
    {CPtzPaneDlg::IDC_BTN_IRIS_OPEN, 24}, {CPtzPaneDlg::IDC_BTN_IRIS_CLOSE, 26},
};

// Also serves as the test for a hold button, so callers compare with >= 0: code 0 is valid and
// belongs to the left-up button, while -1 means that the id is not in the table.
int HoldStartCode(int id) {
    for (const auto& [button, code] : kHoldStartCodes)
        if (button == id)
            return code;
    return -1;
}

// Positions are stored in the skin as sizes, so cx is read as x and cy as y.
CPoint LayoutPoint(const char* key) {
    SIZE size{0, 0};
    CAppearanceManager::GetInstance().GetLayoutSize(QString::fromLatin1(key), &size);
    return CPoint(size.cx, size.cy);
}

int LayoutWidth(const char* key) {
    return CAppearanceManager::GetInstance().GetLayoutInt(QString::fromLatin1(key));
}

// Reads the last error text itself, so call it directly after the failed operation, before another
// call can replace that error.
void ShowOperateFailed() {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_operate_failed"), GetLastErrorText());
}

} // namespace

// Controls with a fixed role get their parent and id in the initialiser list. The check box is a
// plain pointer owned by this pane as its Qt parent, so it needs no delete.
CPtzPaneDlg::CPtzPaneDlg(QWidget* parent)
    : CFoldingPaneDlg(IDD, parent), m_speedSlider(FALSE, this, IDC_SLIDER_SPEED), m_btnOsd(this, IDC_BTN_OSD),
      m_btnMousePtz(this, IDC_BTN_MOUSE_PTZ), m_btnCallPreset(this, IDC_BTN_CALL_PRESET),
      m_btnSetPreset(this, IDC_BTN_SET_PRESET), m_btnClearPreset(this, IDC_BTN_CLEAR_PRESET),
      m_presetList(this, IDC_COMBO_PRESET), m_btnExpand(this, IDC_BTN_EXPAND),
      m_btnStartCruise(this, IDC_BTN_START_CRUISE), m_btnStopCruise(this, IDC_BTN_STOP_CRUISE),
      m_btnCruiseSetup(this, IDC_BTN_CRUISE_SETUP), m_cruiseList(this, IDC_COMBO_CRUISE),
      m_digitalPtzBox(new QCheckBox(this)) {
    // Array elements are default constructed, so their parent and id are set here, from the table
    // row with the same index.
    for (size_t i = 0; i < m_imageButtons.size(); ++i) {
        m_imageButtons[i].setParent(this);
        m_imageButtons[i].SubclassButton(kImageButtons[i].id, BS_PUSHBUTTON);
    }
    SetDlgCtrlID(m_digitalPtzBox, IDC_CHECK_DIGITAL_PTZ);
    // Hidden by the template: the pane shows only the start or stop cruise button of that row.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             &m_imageButtons[kIrisClose], &m_imageButtons[kIrisOpen], &m_imageButtons[kWiper],
             &m_imageButtons[kLight], &m_btnOsd, &m_btnMousePtz, &m_btnExpand, &m_cruiseList,
             &m_btnStartCruise, &m_btnStopCruise, &m_btnCruiseSetup})
        hidden->hide();
    // Qt emits activated only for a choice made by the user. Filling the list or calling
    // setCurrentIndex from code therefore does not overwrite the selection stored for the channel.
    QObject::connect(&m_presetList, qOverload<int>(&QComboBox::activated), this,
                     [this](int index) { OnPresetSelChange(index); });
    // Qt has already toggled the box when clicked arrives, so a refused click is undone by
    // toggling it back. setChecked does not emit clicked, so this does not call the handler again.
    QObject::connect(m_digitalPtzBox, &QCheckBox::clicked, this, [this] {
        if (CheckPermit())
            OnDigitalPtz();
        else
            m_digitalPtzBox->setChecked(!m_digitalPtzBox->isChecked());
    });
}

CPtzPaneDlg::~CPtzPaneDlg() = default;

void CPtzPaneDlg::InitControls() {
    for (CBitmapButtonEx* button :
         {&m_btnOsd, &m_btnMousePtz, &m_btnCallPreset, &m_btnSetPreset, &m_btnClearPreset, &m_btnStartCruise,
          &m_btnStopCruise, &m_btnCruiseSetup}) {
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
    }
    // The hold buttons look pressed while held.
    for (CEroseButton& button : m_imageButtons)
        button.m_holdPressed = TRUE;
    // These buttons keep a checked state, so their style changes to check box while the id they
    // already have is passed on unchanged. The other image buttons stay push buttons.
    for (CBitmapButtonEx* button : std::initializer_list<CBitmapButtonEx*>{
             &m_imageButtons[kCenter], &m_imageButtons[kWiper], &m_imageButtons[kLight],
             &m_imageButtons[kAutoFocus], &m_btnOsd, &m_btnMousePtz, &m_btnExpand})
        button->SubclassButton(GetDlgCtrlID(button), BS_CHECKBOX);
    // The same 0 to 4 range is applied by SliderSpeed and when a stored speed is restored; change
    // all of them together.
    m_speedSlider.SetRange(0, 4);
    m_digitalPtzBox->setAttribute(Qt::WA_TranslucentBackground);
}

// The pane's content height is the height of the loaded bitmap, so an expanded pane gets its size
// from the skin and not from a constant.
void CPtzPaneDlg::LoadBackground() {
    m_paneBitmap.LoadFromSkin(m_expanded ? QStringLiteral("ptz_pane_expand") : QStringLiteral("ptz_pane"));
    m_contentHeight = m_paneBitmap.GetHeight();
}

// Runs in a fixed order: background and button bitmaps first, then colours and label positions,
// and the layout last because it reads the cell sizes the bitmaps have set.
void CPtzPaneDlg::ApplySkin() {
    CFoldingPaneDlg::ApplySkin();
    LoadBackground();
    for (size_t i = 0; i < m_imageButtons.size(); ++i) {
        m_imageButtons[i].SetBitmap(kImageButtons[i].imageCount,
                                    QString::fromLatin1(kImageButtons[i].bitmap));
        m_imageButtons[i].SizeToBitmap();
        m_imageButtons[i].SetRegionFromBitmap();
    }
    m_speedSlider.SetBitmaps(QStringLiteral("ptz_speed_slider_channel"),
                             QStringLiteral("ptz_speed_slider_thumb"));
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const COLORREF normal = manager.GetColor(QStringLiteral("ID_color_ptz_func_switch_btn_text_normal"), 0);
    const COLORREF selected =
        manager.GetColor(QStringLiteral("ID_color_ptz_func_switch_btn_text_Selected"), 0);
    const COLORREF disabled =
        manager.GetColor(QStringLiteral("ID_color_ptz_func_switch_btn_text_disabled"), 0);
    for (CBitmapButtonEx* button : {&m_btnOsd, &m_btnMousePtz}) {
        button->SetBitmap(8, QStringLiteral("side_panel_general_btn"));
        // One text colour for each of the eight images: the first four are for the unchecked
        // button and the last four for the checked one, with the disabled colour closing each
        // group.
        const COLORREF colors[8] = {normal, normal, normal, disabled, selected, selected, selected, disabled};
        std::copy(std::begin(colors), std::end(colors), button->m_textColors);
    }
    // One strip for every captioned button; its checked row is unused by the push buttons.
    for (CBitmapButtonEx* button : {&m_btnCallPreset, &m_btnSetPreset, &m_btnClearPreset, &m_btnStartCruise,
                                    &m_btnStopCruise, &m_btnCruiseSetup})
        button->SetBitmap(8, QStringLiteral("side_panel_general_btn"));
    m_btnExpand.SetBitmap(6, QStringLiteral("pane_expand_btn"));
    m_btnExpand.SizeToBitmap();
    m_btnExpand.SetRegionFromBitmap();
    QPalette palette = m_digitalPtzBox->palette();
    palette.setColor(QPalette::WindowText,
                     ColorFromRef(manager.GetColor(QStringLiteral("ID_color_text"), 0)));
    m_digitalPtzBox->setPalette(palette);
    m_speedLabelPos = LayoutPoint("ID_Layout_ptz_speed_label_text_pos");
    m_presetLabelPos = LayoutPoint("ID_Layout_preset_label_text_pos");
    m_cruiseLabelPos = LayoutPoint("ID_Layout_cruise_label_text_pos");
    RecalcLayout();
}

// The speed, preset and cruise labels are not controls but strings painted by DrawClient, so the
// pane has to be repainted after they change.
void CPtzPaneDlg::ApplyTexts() {
    SetTitleFromKey(this, QStringLiteral("ID_string_ptz_control"));
    SetWindowText(&m_btnOsd, AppText("ID_string_ptz_osd"));
    SetWindowText(&m_btnMousePtz, AppText("ID_string_ptz_mouse_ptz"));
    SetWindowText(&m_btnCallPreset, AppText("ID_string_btn_call_preset"));
    SetWindowText(&m_btnSetPreset, AppText("ID_string_btn_set_preset"));
    SetWindowText(&m_btnClearPreset, AppText("ID_string_btn_clear_preset"));
    SetWindowText(&m_btnStartCruise, AppText("ID_string_btn_start_cruise"));
    SetWindowText(&m_btnStopCruise, AppText("ID_string_btn_stop_cruise"));
    SetWindowText(&m_btnCruiseSetup, AppText("ID_string_btn_cruise_setup"));
    m_digitalPtzBox->setText(AppText("ID_string_ptz_digital_ptz"));
    m_speedLabel = AppText("ID_string_ptz_speed");
    m_presetLabel = AppText("ID_string_preset");
    m_cruiseLabel = AppText("ID_string_cruise");
    for (size_t i = 0; i < m_imageButtons.size(); ++i)
        m_imageButtons[i].setToolTip(AppText(kImageButtons[i].tooltipKey));
    update();
}

// Positions from the skin count from the inside of the pane's margins. With a left margin of 4, a
// control whose x is 10 is placed at 14.
void CPtzPaneDlg::RecalcLayout() {
    CFoldingPaneDlg::RecalcLayout();
    const CPoint origin(m_margins.left, m_margins.top);
    auto place = [&](QWidget* control, const char* positionKey, int width, int height) {
        const CPoint at = LayoutPoint(positionKey);
        control->setGeometry(origin.x + at.x, origin.y + at.y, width, height);
    };
    auto placeCell = [&](CBitmapButtonEx* button, const char* positionKey) {
        place(button, positionKey, button->m_cellWidth, button->m_cellHeight);
    };
    for (size_t i = 0; i < m_imageButtons.size(); ++i)
        placeCell(&m_imageButtons[i], kImageButtons[i].positionKey);
    placeCell(&m_btnExpand, "ID_layout_ptz_pane_expand_btn_pos");
    place(&m_speedSlider, "ID_Layout_ptz_speed_slider_pos", m_speedSlider.m_naturalWidth,
          m_speedSlider.m_naturalHeight);
    // Captioned buttons take their width from the skin's layout and only their height from the
    // bitmap cell.
    auto placeWide = [&](CBitmapButtonEx* button, const char* positionKey, const char* widthKey) {
        place(button, positionKey, LayoutWidth(widthKey), button->m_cellHeight);
    };
    placeWide(&m_btnOsd, "ID_Layout_ptz_osd_btn_pos", "ID_layout_ptz_osd_btn_width");
    placeWide(&m_btnMousePtz, "ID_Layout_ptz_mouse_ptz_btn_pos", "ID_layout_ptz_mouse_ptz_btn_width");
    placeWide(&m_btnCallPreset, "ID_Layout_preset_btn_call_pos", "ID_layout_preset_btn_width");
    placeWide(&m_btnSetPreset, "ID_Layout_preset_btn_set_pos", "ID_layout_preset_btn_width");
    placeWide(&m_btnClearPreset, "ID_Layout_preset_btn_clear_pos", "ID_layout_preset_btn_width");
    // Start and stop cruise share one position and one width; OnFocusStateChanged shows one of
    // them and hides the other.
    placeWide(&m_btnStartCruise, "ID_Layout_cruise_ctrl_btn_pos", "ID_Layout_cruise_ctrl_btn_width");
    placeWide(&m_btnStopCruise, "ID_Layout_cruise_ctrl_btn_pos", "ID_Layout_cruise_ctrl_btn_width");
    placeWide(&m_btnCruiseSetup, "ID_Layout_cruise_setup_btn_pos", "ID_Layout_cruise_setup_btn_width");
    // The preset list's height is used for both combo boxes, which keeps them equally high.
    const int comboHeight = m_presetList.sizeHint().height();
    place(&m_presetList, "ID_Layout_preset_combobox_pos", LayoutWidth("ID_layout_preset_combobox_width"),
          comboHeight);
    place(&m_cruiseList, "ID_Layout_cruise_combobox_pos", LayoutWidth("ID_Layout_cruise_combobox_width"),
          comboHeight);
    place(m_digitalPtzBox, "ID_Layout_ptz_digital_pos", LayoutWidth("ID_Layout_ptz_digital_btn_width"),
          m_digitalPtzBox->sizeHint().height());
    update();
}

void CPtzPaneDlg::DrawClient(QPainter* dc, const CRect& client) {
    if (m_folded)
        return;
    if (m_paneBitmap.IsLoaded())
        BlitBitmap(dc, m_paneBitmap, client.left, client.top, m_paneBitmap.GetWidth(),
                   m_paneBitmap.GetHeight(), 0, 0, FALSE, 0);
    CFontSelector selector(dc, m_dialogFont);
    dc->setPen(ColorFromRef(m_textColor));
    const QFontMetrics metrics(m_dialogFont);
    // Qt draws text at a point from its baseline, so the font's ascent is added to make the skin's
    // position the top of the text. With a y of 40 and an ascent of 12, the baseline lies 52 below
    // the client's top.
    auto label = [&](const CPoint& at, const QString& text) {
        dc->drawText(QPoint(client.left + at.x, client.top + at.y + metrics.ascent()), text);
    };
    label(m_speedLabelPos, m_speedLabel);
    label(m_presetLabelPos, m_presetLabel);
    label(m_cruiseLabelPos, m_cruiseLabel);
}

int CPtzPaneDlg::SliderSpeed() const {
    // The speed equals the slider position 0..4.
    return std::clamp(m_speedSlider.GetPos(), 0, 4);
}

bool CPtzPaneDlg::CheckPermit() {
    // Without a channel the check refuses silently.
    return m_channel != nullptr && CUserManager::CheckChannelPermit(m_channel, kPtzPermit);
}

// The single way out for codes to the device. Returns false without a channel, otherwise what the
// device reports. The parameter is narrowed to eight bits, so callers must keep it within 0 to
// 255.
bool CPtzPaneDlg::SendPtz(int code, int speed, int parameter) {
    if (m_channel == nullptr)
        return false;
    PtzCommand command;
    command.code = code;
    command.speed = speed;
    command.parameter = uint8_t(parameter);
    // With the digital PTZ box checked, code 27 carries flag 1 and code 28 carries flag 0. The box
    // is read at each send, for the stop as well as for the start.
    const int flag = code < kFirstCodeWithoutFlag && m_digitalPtzBox->isChecked() ? 1 : 0;
    return m_channel->GetDevice()->PtzControl(m_channel->GetChannelNo(), &command, flag);
}

// Press and release are handled for the hold buttons only; after that only clicks count. The first
// switch sorts out the ids this pane knows, so a foreign click goes to the base class without a
// permit check, and expanding needs no permit because it sends nothing to the camera.
BOOL CPtzPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_PRESSED_CODE && HoldStartCode(id) >= 0) {
        OnHoldPress(id);
        return TRUE;
    }
    if (code == BN_RELEASED_CODE && HoldStartCode(id) >= 0) {
        OnHoldRelease(id);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CFoldingPaneDlg::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_BTN_EXPAND:
        OnExpand();
        return TRUE;
    case IDC_BTN_CENTER:
    case IDC_BTN_WIPER:
    case IDC_BTN_LIGHT:
    case IDC_BTN_OSD:
    case IDC_BTN_CALL_PRESET:
    case IDC_BTN_SET_PRESET:
    case IDC_BTN_CLEAR_PRESET:
    case IDC_BTN_START_CRUISE:
    case IDC_BTN_STOP_CRUISE:
    case IDC_BTN_CRUISE_SETUP:
    case IDC_BTN_MOUSE_PTZ:
    case IDC_BTN_AUTO_FOCUS:
        break;
    default:
        return CFoldingPaneDlg::OnCommand(wParam, lParam);
    }
    // A refused click is still reported as handled, so the base class does not see it.
    if (!CheckPermit())
        return TRUE;
    switch (id) {
    case IDC_BTN_CENTER:
        OnSwitch(kCenter, kCodeCenterOn);
        break;
    case IDC_BTN_WIPER:
        OnSwitch(kWiper, kCodeWiperOn);
        break;
    case IDC_BTN_LIGHT:
        OnSwitch(kLight, kCodeLightOn);
        break;
    case IDC_BTN_OSD:
        OnOsd();
        break;
    case IDC_BTN_CALL_PRESET:
        OnCallOrSetPreset(kCodeCallPreset);
        break;
    case IDC_BTN_SET_PRESET:
        OnCallOrSetPreset(kCodeSetPreset);
        break;
    case IDC_BTN_CLEAR_PRESET:
        OnClearPreset();
        break;
    case IDC_BTN_MOUSE_PTZ:
        OnMousePtzMode();
        break;
    case IDC_BTN_AUTO_FOCUS:
        OnClickPositionMode();
        break;
    default:
        break; // the cruise buttons do nothing
    }
    return TRUE;
}

BOOL CPtzPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom != IDC_SLIDER_SPEED)
        return CFoldingPaneDlg::OnNotify(wParam, lParam, result);
    // The permit is checked when the thumb is pressed, before a drag; the result is 1 for a
    // refusal and 0 for consent.
    if (header->code == NM_SLIDER_PRESS) {
        *result = CheckPermit() ? 0 : 1;
        return TRUE;
    }
    // The speed is stored for the channel when the drag ends, which lets it come back after
    // another channel was shown. The function then returns FALSE, so the notification is not
    // reported as handled.
    if (header->code == NM_SLIDER_DRAGEND && m_channel != nullptr)
        m_channel->GetPtzState().speed = m_speedSlider.GetPos();
    return FALSE;
}

void CPtzPaneDlg::OnHoldPress(int id) {
    if (m_channel == nullptr || !CheckPermit())
        return;
    // Noted before sending and whatever SendPtz returns, so the release sends a stop even if the
    // start was reported as failed.
    m_heldButton = id;
    SendPtz(HoldStartCode(id), SliderSpeed(), 0);
}

void CPtzPaneDlg::OnHoldRelease(int id) {
    // A refused press sends no stop.
    if (m_heldButton != id)
        return;
    // Zero means that no button is held. The stop code is the start code plus one: holding zoom in
    // sends 16 and letting go sends 17.
    m_heldButton = 0;
    SendPtz(HoldStartCode(id) + 1, kStopSpeed, 0);
}

// The checked state flips only when the device took the command, so it always says whether the
// function is on; the next click sends the opposite.
void CPtzPaneDlg::OnSwitch(int index, int onCode) {
    if (m_channel == nullptr)
        return;
    CEroseButton& button = m_imageButtons[size_t(index)];
    const BOOL on = button.GetCheck();
    // Switching on uses the slider's speed, switching off the fixed stop speed. For the light this
    // sends 28 when it is off and 29 when it is on.
    const bool sent = on ? SendPtz(onCode + 1, kStopSpeed, 0) : SendPtz(onCode, SliderSpeed(), 0);
    if (!sent)
        return;
    button.SetCheck(!on);
    button.update();
    ChannelPtzState& state = m_channel->GetPtzState();
    // Every index other than the light and the wiper ends up in centreOn, so a further switch
    // needs a field and a case of its own here.
    int& stored = index == kLight ? state.lightOn : index == kWiper ? state.wiperOn : state.centreOn;
    stored = on ? 0 : 1;
}

// The list counts from 0 and the command from 1: the first row sends preset 1. An index below 0
// means that nothing is selected, and then nothing is sent.
void CPtzPaneDlg::OnCallOrSetPreset(int code) {
    if (m_channel == nullptr || m_presetList.currentIndex() < 0)
        return;
    if (!SendPtz(code, kStopSpeed, m_presetList.currentIndex() + 1))
        ShowOperateFailed();
}

// The channel's ClearPreset is given the zero-based row, unlike the command in OnCallOrSetPreset,
// which is given the row plus one.
void CPtzPaneDlg::OnClearPreset() {
    const int index = m_presetList.currentIndex();
    if (m_channel == nullptr || index < 0)
        return;
    if (!m_channel->ClearPreset(index)) {
        ShowOperateFailed();
        return;
    }
    // Only the name goes; the row stays because its position is the preset's number. A row "3
    // Gate" becomes "3".
    m_presetList.setItemText(index, QString::number(index + 1));
    m_presetList.setCurrentIndex(index);
}

void CPtzPaneDlg::OnOsd() {
    if (m_channel == nullptr)
        return;
    // The OSD is reached by calling a preset whose number comes from the channel's info. It is
    // sent as it stands, without the plus one used for list rows, and a failure shows no message.
    SendPtz(kCodeCallPreset, kStopSpeed, m_channel->GetInfo().osdCmdNo);
}

// While the box is checked, the centre and both focus buttons are disabled; the other image
// buttons are left as they are. It only reads the box, so it can be called again after anything
// that enables the buttons.
void CPtzPaneDlg::OnDigitalPtz() {
    const bool enable = !m_digitalPtzBox->isChecked();
    for (int index : {kCenter, kFocusFar, kFocusNear})
        m_imageButtons[size_t(index)].setEnabled(enable);
}

void CPtzPaneDlg::OnExpand() {
    m_expanded = !m_expanded;
    m_btnExpand.SetCheck(m_expanded);
    // Sets the new content height before the parent is notified, so a parent that lays its panes
    // out in reply finds the right value.
    LoadBackground();
    update();
    NotifyParent(static_cast<int>(NM_PANE_RESIZED));
}

void CPtzPaneDlg::OnPresetSelChange(int index) {
    if (m_channel != nullptr)
        m_channel->GetPtzState().presetSelection = index;
}

// Every preset gets a row, named or not, because the row index is turned into the preset number
// elsewhere. With three presets and only the second named, the rows read "1", "2 Gate" and "3".
// Without a channel the list stays empty.
void CPtzPaneDlg::FillPresetList() {
    m_presetList.clear();
    if (m_channel == nullptr)
        return;
    for (int i = 0; i < m_channel->GetInfo().presetCount; ++i) {
        const QString name = m_channel->GetPresetName(i);
        m_presetList.addItem(name.isEmpty() ? QString::number(i + 1)
                                            : QStringLiteral("%1 %2").arg(i + 1).arg(name));
    }
    m_presetList.setCurrentIndex(m_presetList.count() > 0 ? 0 : -1);
}

// OnDigitalPtz comes last because the loop has just enabled the buttons it has to disable. It is
// left out when disabling, as an unchecked box would make it enable three of them again.
void CPtzPaneDlg::EnableImageControls(BOOL enable) {
    for (CEroseButton& button : m_imageButtons)
        button.setEnabled(enable);
    m_speedSlider.EnableWindow(enable);
    m_btnOsd.setEnabled(enable);
    // The digital PTZ box keeps its own buttons disabled.
    if (enable)
        OnDigitalPtz();
}

// Presets and cruise share one switch, so disabling the presets also disables the cruise controls.
void CPtzPaneDlg::EnablePresetRows(BOOL enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             &m_presetList, &m_btnCallPreset, &m_btnSetPreset, &m_btnClearPreset, &m_cruiseList,
             &m_btnStartCruise, &m_btnStopCruise, &m_btnCruiseSetup})
        control->setEnabled(enable);
}

void CPtzPaneDlg::SetChannel(CChannel* channel) {
    // Choosing the same channel again refreshes nothing; a change within the channel reaches the
    // pane through OnDeviceMessageAfter.
    if (channel == m_channel)
        return;
    m_channel = channel;
    m_heldButton = 0;
    // Before the window exists only the pointer is stored and no control is touched.
    if (!IsWindowCreated())
        return;
    if (channel != nullptr) {
        FillPresetList();
        EnableImageControls(TRUE);
        EnablePresetRows(TRUE);
    } else {
        if (CDeviceManager::GetInstance().GetDeviceCount() <= 1) {
            EnableImageControls(TRUE);
            EnablePresetRows(FALSE);
        }
    }
    // The switches, speed and selections shown must be the new channel's, or the next click would
    // send the opposite of what the camera needs.
    OnFocusStateChanged(TRUE, 0, 0);
}

BOOL CPtzPaneDlg::OnInitDialog() {
    CFoldingPaneDlg::OnInitDialog();
    // Focus moves and the online bit of the focused channel's device.
    Attach(GetWorktable(), 2, 0);
    return TRUE;
}

// Flips the mode by hand: the new state is the opposite of the button's check and is set on both
// the pane and the button. Switching on also ends the click position mode and unchecks its button,
// since both modes use the same pane. Without a grid or a focused pane nothing changes.
void CPtzPaneDlg::OnMousePtzMode() {
    CSinglePlayerDlg* pane = m_pGrid != nullptr ? m_pGrid->GetWindow(m_pGrid->GetFocusIndex()) : nullptr;
    if (pane == nullptr)
        return;
    const bool on = !m_btnMousePtz.GetCheck();
    pane->SetPtzHoldMode(on);
    if (on)
        pane->SetClickPositionMode(false);
    // The zone is emptied on switching on and off alike, so nothing from the previous mode carries
    // over.
    pane->GetPtzZone() = {};
    m_btnMousePtz.SetCheck(on);
    if (on)
        m_imageButtons[kAutoFocus].SetCheck(FALSE);
    update();
}

// The counterpart of OnMousePtzMode: switching on ends the mouse PTZ mode and unchecks that
// button.
void CPtzPaneDlg::OnClickPositionMode() {
    CSinglePlayerDlg* pane = m_pGrid != nullptr ? m_pGrid->GetWindow(m_pGrid->GetFocusIndex()) : nullptr;
    if (pane == nullptr)
        return;
    CEroseButton& button = m_imageButtons[kAutoFocus];
    const bool on = !button.GetCheck();
    pane->SetClickPositionMode(on);
    // The reset has to come before zoneFlag is set below, or it would wipe the flag again.
    pane->GetPtzZone() = {};
    if (on) {
        pane->SetPtzHoldMode(false);
        pane->GetPtzZone().zoneFlag = 4;
        m_btnMousePtz.SetCheck(FALSE);
    }
    button.SetCheck(on);
    update();
}

// Brings the controls in line with m_channel. When retracked is true, the stored switch states,
// speed and selections are loaded into the controls; otherwise only the enabling step at the end
// applies. The auto focus button is hidden and unchecked on every call.
void CPtzPaneDlg::OnFocusStateChanged(bool retracked, int, int) {
    CEroseButton& autoFocus = m_imageButtons[kAutoFocus];
    autoFocus.hide();
    autoFocus.SetCheck(FALSE);
    // Only the lowest bit of caps counts here: a value of 5 passes and 4 does not. A channel that
    // fails is treated like no channel, with empty lists and speed 0.
    if (m_channel == nullptr || (m_channel->GetInfo().caps & 1) == 0) {
        EnableImageControls(TRUE);
        EnablePresetRows(FALSE);
        m_speedSlider.SetPos(0);
        m_presetList.clear();
        m_cruiseList.clear();
        m_btnMousePtz.setEnabled(false);
        m_btnMousePtz.SetCheck(FALSE);
        return;
    }
    const ChannelPtzState& state = m_channel->GetPtzState();
    const bool hasPresets = m_channel->GetInfo().presetCount > 0;
    if (retracked) {
        m_imageButtons[kCenter].SetCheck(state.centreOn != 0);
        m_imageButtons[kLight].SetCheck(state.lightOn != 0);
        m_imageButtons[kWiper].SetCheck(state.wiperOn != 0);
        m_btnOsd.SetCheck(state.osdState != 0);
        // A refresh can arrive while the user drags the slider, and the thumb must then stay under
        // the mouse.
        if (!m_speedSlider.IsDragging())
            m_speedSlider.SetPos(std::clamp(state.speed, 0, 4));
        if (hasPresets) {
            FillPresetList();
            // FillPresetList has just selected the first row, so the stored selection is applied
            // after it. A stored 7 with only four rows falls back to row 0, and so does a negative
            // value.
            const int selection = state.presetSelection < m_presetList.count() ? state.presetSelection : 0;
            m_presetList.setCurrentIndex(std::max(selection, 0));
            if (m_cruiseList.count() > 0)
                m_cruiseList.setCurrentIndex(std::max(state.cruiseSelection, 0));
            // The two buttons lie on the same spot, so exactly one of them is made visible.
            m_btnStopCruise.setVisible(state.cruiseRunning != 0);
            m_btnStartCruise.setVisible(state.cruiseRunning == 0);
        } else {
            EnablePresetRows(FALSE);
            m_presetList.clear();
            m_cruiseList.clear();
        }
    }
    // Both conditions are needed: the operate permit and the bit for present video. The preset
    // rows are enabled only if the channel has presets, which keeps them disabled after the branch
    // above has emptied the list.
    if (m_channel->GetInfo().operatePermit != 0 && (m_channel->GetStateWord() & kChannelVideoPresent) != 0) {
        EnableImageControls(TRUE);
        if (hasPresets)
            EnablePresetRows(TRUE);
    }
    update();
}

// Reacts only when the capabilities of the shown channel change. The null test matters because a
// message without a channel would otherwise match a pane without one. The state is loaded in full,
// as for a new channel, since the capabilities decide which controls apply.
void CPtzPaneDlg::OnDeviceMessageAfter(const CDeviceMessage& message) {
    if (message.m_kind == CDeviceMessage::kChannelChanged && (message.m_changeMask & kChangeCaps) != 0 &&
        message.m_channel == m_channel && m_channel != nullptr)
        OnFocusStateChanged(TRUE, 0, 0);
}
