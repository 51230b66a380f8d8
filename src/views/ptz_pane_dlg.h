#pragma once
// The PTZ section of the live-view side pane: direction, zoom, focus and iris buttons held down to
// move the camera of the channel selected in the device tree, switches for light, wiper and
// centre, a speed slider, presets and the OSD menu. Each channel keeps its switch states, speed and
// list selections between selections. It follows the worktable's grid to refresh when the focus or
// the focused device's online state changes, and switches the focused video pane's in-pane PTZ
// modes.

#include "platform/win/rect.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_slider_ctrl.h"
#include "ui/controls/erose_button.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/folding_pane_dlg.h"
#include "views/multi_display_observer.h"

#include <QtGui/QFont>

#include <array>

class CChannel;
class CDeviceMessage;
class QCheckBox;
struct PtzCommand;

// The expand button's request to the side pane to lay its sections out again.
constexpr UINT NM_PANE_RESIZED = static_cast<UINT>(-100002);

class CPtzPaneDlg : public CFoldingPaneDlg, public CMultiDisplayObserver {
public:
    enum {
        IDD = 112,
        IDC_BTN_LEFT_UP = 1021,
        IDC_BTN_UP = 1023,
        IDC_BTN_RIGHT_UP = 1025,
        IDC_BTN_RIGHT = 1027,
        IDC_BTN_RIGHT_DOWN = 1030,
        IDC_BTN_DOWN = 1032,
        IDC_BTN_LEFT_DOWN = 1035,
        IDC_BTN_LEFT = 1037,
        IDC_BTN_CENTER = 1143,
        IDC_BTN_ZOOM_OUT = 1041,
        IDC_BTN_ZOOM_IN = 1044,
        IDC_BTN_FOCUS_FAR = 1046,
        IDC_BTN_FOCUS_NEAR = 1048,
        IDC_BTN_IRIS_CLOSE = 1049,
        IDC_BTN_IRIS_OPEN = 1051,
        IDC_BTN_WIPER = 1052,
        IDC_BTN_LIGHT = 1053,
        IDC_BTN_AUTO_FOCUS = 1066,
        IDC_SLIDER_SPEED = 1054,
        IDC_BTN_OSD = 1055,
        IDC_BTN_MOUSE_PTZ = 1056,
        IDC_COMBO_PRESET = 1057,
        IDC_BTN_CALL_PRESET = 1058,
        IDC_BTN_SET_PRESET = 1059,
        IDC_BTN_CLEAR_PRESET = 1060,
        IDC_BTN_EXPAND = 1061,
        IDC_COMBO_CRUISE = 1062,
        IDC_BTN_START_CRUISE = 1063,
        IDC_BTN_STOP_CRUISE = 1064,
        IDC_BTN_CRUISE_SETUP = 1065,
        IDC_CHECK_DIGITAL_PTZ = 1174,
    };
    // The image buttons in their skin order.
    enum ImageButton {
        kLeftUp,
        kUp,
        kRightUp,
        kRight,
        kRightDown,
        kDown,
        kLeftDown,
        kLeft,
        kCenter,
        kZoomOut,
        kZoomIn,
        kFocusFar,
        kFocusNear,
        kIrisClose,
        kIrisOpen,
        kWiper,
        kLight,
        kAutoFocus,
        kImageButtonCount
    };

    explicit CPtzPaneDlg(QWidget* parent = nullptr);
    ~CPtzPaneDlg() override;

    // The channel the pane commands (the device tree's selection), or null.
    void SetChannel(CChannel* channel);
    CChannel* GetChannel() const { return m_channel; }
    // Refreshes the controls for the current channel; retracked reads its saved state back.
    void OnFocusStateChanged(bool retracked, int deviceBits, int channelBits) override;
    // Device messages after the focus handling: a PTZ capability change of the current channel.
    void OnDeviceMessageAfter(const CDeviceMessage& message) override;
    BOOL OnInitDialog() override;
    void FillPresetList();

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    void DrawClient(QPainter* dc, const CRect& client) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CEroseButton* GetImageButton(int index) { return &m_imageButtons[size_t(index)]; }

    BOOL m_expanded = FALSE;
    std::array<CEroseButton, kImageButtonCount> m_imageButtons;
    CBitmapSliderCtrl m_speedSlider;
    QString m_speedLabel;
    QString m_presetLabel;
    QString m_cruiseLabel;
    CBitmapButtonEx m_btnOsd;
    CBitmapButtonEx m_btnMousePtz;
    CBitmapButtonEx m_btnCallPreset;
    CBitmapButtonEx m_btnSetPreset;
    CBitmapButtonEx m_btnClearPreset;
    CSpComboBox m_presetList;
    CEroseButton m_btnExpand;
    CBitmapButtonEx m_btnStartCruise;
    CBitmapButtonEx m_btnStopCruise;
    CBitmapButtonEx m_btnCruiseSetup;
    CSpComboBox m_cruiseList;
    QCheckBox* m_digitalPtzBox;

private:
    // Sends one command to the current channel's device; the flag only for moves.
    bool SendPtz(int code, int speed, int parameter);
    int SliderSpeed() const;
    bool CheckPermit();
    void OnHoldPress(int id);
    void OnHoldRelease(int id);
    void OnSwitch(int index, int onCode);
    void OnCallOrSetPreset(int code);
    void OnClearPreset();
    void OnOsd();
    void OnDigitalPtz();
    void OnExpand();
    // The focused video pane's press-and-hold and click-to-position modes, which exclude each other.
    void OnMousePtzMode();
    void OnClickPositionMode();
    void OnPresetSelChange(int index);
    void EnableImageControls(BOOL enable);
    void EnablePresetRows(BOOL enable);
    void LoadBackground();

    CChannel* m_channel = nullptr;
    // The hold button whose start command went out, so its release sends the stop.
    int m_heldButton = 0;
    CBitmapEx m_paneBitmap;
    CPoint m_speedLabelPos, m_presetLabelPos, m_cruiseLabelPos;
};
