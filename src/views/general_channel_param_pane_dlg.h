#pragma once
// The picture settings of the video that has the grid's focus: brightness, contrast, hue,
// saturation and sharpness of its camera (through the device's parameter cache, or the device's own
// image operations when it has none), the playback and capture volumes of the focused player, and a
// button that restores the camera's default picture.

#include "platform/win/rect.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_slider_ctrl.h"
#include "views/multi_display_observer.h"

#include <array>

class CChannel;
struct NMSLIDERPAINT;

class CGeneralChannelParamPaneDlg : public CBaseDialog, public CMultiDisplayObserver {
public:
    enum {
        IDD = 113,
        IDC_SLIDER_BRIGHTNESS = 1019,
        IDC_SLIDER_CONTRAST = 1020,
        IDC_SLIDER_HUE = 1022,
        IDC_SLIDER_SATURATION = 1024,
        IDC_SLIDER_SHARPNESS = 1033,
        IDC_SLIDER_PLAY_VOLUME = 1026,
        IDC_SLIDER_REC_VOLUME = 1029,
        IDC_BTN_RECALL_DEFAULT = 1646,
    };
    // The sliders in their order on the pane; the first five are the picture values.
    enum Slider {
        kBrightness,
        kContrast,
        kHue,
        kSaturation,
        kSharpness,
        kPlayVolume,
        kRecVolume,
        kSliderCount
    };
    static constexpr int kImageSliderCount = 5;
    // The picture-adjustment bit of a channel's permits.
    static constexpr int kPicturePermit = 32;

    explicit CGeneralChannelParamPaneDlg(QWidget* parent = nullptr);
    ~CGeneralChannelParamPaneDlg() override;

    BOOL OnInitDialog() override;
    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnFocusStateChanged(bool retracked, int deviceBits, int channelBits) override;
    void OnFocusPlayerMessage(const CMediaPlayerMessage& message) override;

    void LoadImageParams();
    // Reads the five picture values of the focused channel from its device's parameter cache; with
    // force the device is asked again. False on a failure other than "unsupported".
    bool LoadFromParamCache(bool force);
    void LoadFromDevice();
    void DisableImageControls();
    void UpdateVolumes();
    // Writes one picture value through the channel's parameter cache; the cache sends its group.
    static bool SetChannelImageParam(int paramId, CChannel* channel, int value);

    // Loads the background bitmap from the skin; its height is the holder's content height.
    const CBitmapEx& LoadBackground();

    CBitmapSliderCtrl& GetSlider(int index) { return m_sliders[size_t(index)]; }
    CBitmapButtonEx& GetRecallButton() { return m_btnRecallDefault; }
    const CRect& GetIconRect(int index) const { return m_iconRects[size_t(index)]; }
    QWidget* GetIconArea(int index) { return &m_iconAreas[size_t(index)]; }

private:
    void WriteImageSlider(int index);
    void OnVolumeSlider(int index, bool released);
    void OnRecallDefault();
    void PaintSliderBackground(int index, const NMSLIDERPAINT& paint);
    int SliderIndex(UINT_PTR id) const;

    std::array<CBitmapSliderCtrl, kSliderCount> m_sliders;
    CBitmapButtonEx m_btnRecallDefault;
    // Tool tip areas over the icons painted in the background.
    std::array<QWidget, kSliderCount> m_iconAreas;
    std::array<CRect, kSliderCount> m_iconRects;
    std::array<CPoint, kSliderCount> m_sliderPositions;
    CPoint m_recallPosition;
};
