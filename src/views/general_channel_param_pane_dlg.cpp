/*
 * Edits the focused channel's picture values and the focused player's play and recording volumes
 * through sliders. Focus callbacks fill them: picture values come from the device's parameter
 * cache if it has one, otherwise from direct device calls, and volumes come from the player.
 * Slider notifications arrive in OnNotify, which writes a picture value when the drag ends but
 * applies a volume during the drag too. ApplySkin stores the positions that RecalcLayout then
 * applies, so the skin has to be read first.
 */
#include "views/general_channel_param_pane_dlg.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/media_player.h"
#include "media/streams/stream_source.h"
#include "params/device_param_cache.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"

#include <algorithm>

namespace {

// The picture rows: parameter of the channel directory and the device's own image code (none for
// sharpness); a row's index is also its device read index.
struct ImageRow {
    int paramId;
    int imageCode;
};
constexpr ImageRow kImageRows[CGeneralChannelParamPaneDlg::kImageSliderCount] = {
    {108, 8}, {109, 9}, {110, 10}, {111, 11}, {112, -1}};
// Rows the device's own image operations read and write.
constexpr int kDeviceImageRows = 4;

// Ties a slider's control id to the keys of its tip text and of its icon and slider positions in
// the skin's layout.
struct SliderRow {
    int id;
    const char* tooltipKey;
    const char* iconPositionKey;
    const char* sliderPositionKey;
};
// In the order of CGeneralChannelParamPaneDlg::Slider; tool ids count from 1 in this order.
constexpr SliderRow kSliderRows[CGeneralChannelParamPaneDlg::kSliderCount] = {
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_BRIGHTNESS, "ID_string_brightness",
     "ID_Layout_gen_para_ad_bright_icon_pos", "ID_Layout_gen_para_ad_bright_slider_pos"},
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_CONTRAST, "ID_string_contrast",
     "ID_Layout_gen_para_ad_contrast_icon_pos", "ID_Layout_gen_para_ad_contrast_slider_pos"},
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_HUE, "ID_string_hue", "ID_Layout_gen_para_ad_hue_icon_pos",
     "ID_Layout_gen_para_ad_hue_slider_pos"},
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_SATURATION, "ID_string_saturation",
     "ID_Layout_gen_para_ad_saturation_icon_pos", "ID_Layout_gen_para_ad_saturation_slider_pos"},
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_SHARPNESS, "ID_string_sharpness",
     "ID_Layout_gen_para_ad_sharpness_icon_pos", "ID_Layout_gen_para_ad_sharpness_slider_pos"},
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_PLAY_VOLUME, "ID_string_tooltip_play_volume",
     "ID_Layout_gen_para_ad_playback_vol_icon_pos", "ID_Layout_gen_para_ad_playback_vol_slider_pos"},
    {CGeneralChannelParamPaneDlg::IDC_SLIDER_REC_VOLUME, "ID_string_tooltip_rec_volume",
     "ID_Layout_gen_para_ad_recording_vol_icon_pos", "ID_Layout_gen_para_ad_recording_vol_slider_pos"},
};

// The focused player reported a change of its sound.
constexpr int kPlayerAudioStateChanged = 14;

// The layout stores points as sizes, so cx and cy are taken as x and y.
CPoint PicturePanePoint(const char* key) {
    SIZE size{0, 0};
    CAppearanceManager::GetInstance().GetLayoutSize(QString::fromLatin1(key), &size);
    return CPoint(size.cx, size.cy);
}

// The look of a slider with no value behind it: disabled, at 0, in a neutral range of 0 to 100.
void ResetPictureSlider(CBitmapSliderCtrl& slider) {
    slider.SetRange(0, 100);
    slider.SetPos(0);
    slider.EnableWindow(FALSE);
    slider.update();
}

void ShowPictureSlider(CBitmapSliderCtrl& slider, int minimum, int maximum, int value) {
    slider.EnableWindow(TRUE);
    // The range goes in before the position, because the value belongs to the new range and may
    // lie outside the old one, such as 200 of 0 to 255 after a range of 0 to 100.
    slider.SetRange(minimum, maximum);
    slider.SetPos(value);
    slider.update();
}

void ShowPictureFailure(const char* key, const QString& reason) {
    MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText(key), reason);
}

} // namespace

CGeneralChannelParamPaneDlg::CGeneralChannelParamPaneDlg(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE),
      m_sliders{{CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_BRIGHTNESS),
                 CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_CONTRAST),
                 CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_HUE),
                 CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_SATURATION),
                 CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_SHARPNESS),
                 CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_PLAY_VOLUME),
                 CBitmapSliderCtrl(FALSE, this, IDC_SLIDER_REC_VOLUME)}},
      m_btnRecallDefault(this, IDC_BTN_RECALL_DEFAULT) {
    // The areas are built as array members without a parent and join the pane here. They are the
    // widgets that the tip texts are attached to.
    for (QWidget& area : m_iconAreas)
        area.setParent(this);
}

CGeneralChannelParamPaneDlg::~CGeneralChannelParamPaneDlg() = default;

void CGeneralChannelParamPaneDlg::InitControls() {
    // Four separate margins, not a rectangle's corners: 10 at the left and right, none above and
    // below.
    m_btnRecallDefault.m_textMargins = CRect(10, 0, 10, 0);
    m_btnRecallDefault.m_drawCaption = TRUE;
    m_btnRecallDefault.m_stretchMode = 2;
}

BOOL CGeneralChannelParamPaneDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    // Focus moves, and the focused channel's video-present bit.
    Attach(GetWorktable(), 0, int(kChannelVideoPresent));
    for (CBitmapSliderCtrl& slider : m_sliders)
        slider.CreateToolTip();
    return TRUE;
}

// Loads and returns the bitmap in one call, so the holding pane can take its height even when its
// own ApplySkin runs before this pane's.
const CBitmapEx& CGeneralChannelParamPaneDlg::LoadBackground() {
    m_background.LoadFromSkin(QStringLiteral("general_channel_param_adjust_pane"));
    return m_background;
}

void CGeneralChannelParamPaneDlg::ApplySkin() {
    LoadBackground();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const BOOL vertical = manager.GetLayoutInt(QStringLiteral("ID_Layout_gen_para_ad_slider_vertical")) != 0;
    const BOOL transparent =
        manager.GetLayoutInt(QStringLiteral("ID_Layout_gen_para_ad_slider_transparent")) != 0;
    for (CBitmapSliderCtrl& slider : m_sliders) {
        slider.m_vertical = vertical;
        // Vertical sliders grow upwards.
        slider.m_forward = !vertical;
        slider.m_transparent = transparent;
        // Drops the picture cached for the previous skin, which no longer matches the direction,
        // transparency and bitmaps set here.
        slider.m_paintCache = QImage();
        slider.SetBitmaps(QStringLiteral("chn_gen_para_ad_slider_channel"),
                          QStringLiteral("chn_gen_para_ad_slider_thumb"));
    }
    m_btnRecallDefault.SetBitmap(8, QStringLiteral("side_panel_general_btn"));
    SIZE icon{0, 0};
    manager.GetParamAdjustIconSize(&icon);
    // The layout gives only each icon's corner, and the size is common to the rows: a corner at
    // (12, 30) with a 16 by 16 icon gives a rectangle ending at (28, 46).
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        const CPoint at = PicturePanePoint(kSliderRows[i].iconPositionKey);
        m_iconRects[i] = CRect(at.x, at.y, at.x + icon.cx, at.y + icon.cy);
        m_iconAreas[i].setGeometry(m_iconRects[i].ToQRect());
        m_sliderPositions[i] = PicturePanePoint(kSliderRows[i].sliderPositionKey);
    }
    m_recallPosition = PicturePanePoint("ID_Layout_gen_para_ad_recall_btn_pos");
    // Reads the positions stored above, so it has to come last.
    RecalcLayout();
}

void CGeneralChannelParamPaneDlg::ApplyTexts() {
    CreateToolTip();
    // The tips get fixed texts instead of asking for them when shown, so a changed language
    // reaches them only through this method.
    for (size_t i = 0; i < m_sliders.size(); ++i)
        m_toolTip.AddTool(&m_iconAreas[i], AppText(kSliderRows[i].tooltipKey));
    SetDlgItemTextFromKey(this, IDC_BTN_RECALL_DEFAULT, QStringLiteral("ID_string_recall_default"));
}

void CGeneralChannelParamPaneDlg::RecalcLayout() {
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        CBitmapSliderCtrl& slider = m_sliders[i];
        // The layout sets only the corner; the size is that of one cell of the channel bitmap.
        slider.setGeometry(m_sliderPositions[i].x, m_sliderPositions[i].y, slider.m_channelCellWidth,
                           slider.m_channelCellHeight);
    }
    SIZE ideal{0, 0};
    m_btnRecallDefault.GetIdealSize(&ideal);
    m_btnRecallDefault.setGeometry(m_recallPosition.x, m_recallPosition.y, ideal.cx, ideal.cy);
    update();
}

// Turns a control id into an index of m_sliders, which works because the table and the array share
// one order. The result -1 marks another control.
int CGeneralChannelParamPaneDlg::SliderIndex(UINT_PTR id) const {
    for (size_t i = 0; i < std::size(kSliderRows); ++i)
        if (UINT_PTR(kSliderRows[i].id) == id)
            return int(i);
    return -1;
}

BOOL CGeneralChannelParamPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    const int index = SliderIndex(header->idFrom);
    // Other controls' notifications go to the base class before the result is touched.
    if (index < 0)
        return CBaseDialog::OnNotify(wParam, lParam, result);
    *result = 0;
    switch (header->code) {
    case NM_SLIDER_PAINTBKGND:
        PaintSliderBackground(index, *reinterpret_cast<const NMSLIDERPAINT*>(lParam));
        return TRUE;
    // The answer travels in the result: 1 for a picture slider without the permit, 0 otherwise.
    case NM_SLIDER_PRESS:
        // Only the picture needs the permit; anyone may change the sound.
        if (index < kImageSliderCount && !CUserManager::CheckChannelPermit(m_pFocusChannel, kPicturePermit))
            *result = 1;
        return TRUE;
    // Picture sliders are skipped here and wait for the end of the drag, so a drag makes one write
    // instead of one for each step. The volume follows the thumb.
    case NM_SLIDER_POSCHANGED:
        if (index >= kPlayVolume)
            OnVolumeSlider(index, false);
        return TRUE;
    case NM_SLIDER_DRAGEND:
        if (index < kImageSliderCount)
            WriteImageSlider(index);
        else
            OnVolumeSlider(index, true);
        return TRUE;
    default:
        // A drag cancelled by a range change writes nothing.
        return TRUE;
    }
}

// Copies the piece of the pane's background that lies under the slider. A slider at (40, 20) of
// 100 by 16 gets the 100 by 16 patch starting at (40, 20), drawn at its own (0, 0).
void CGeneralChannelParamPaneDlg::PaintSliderBackground(int index, const NMSLIDERPAINT& paint) {
    if (paint.dc == nullptr || !m_background.IsLoaded())
        return;
    const QRect at = m_sliders[size_t(index)].geometry();
    BlitBitmap(paint.dc, m_background, 0, 0, at.width(), at.height(), at.x(), at.y());
}

BOOL CGeneralChannelParamPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_BTN_RECALL_DEFAULT && HIWORD(wParam) == BN_CLICKED) {
        OnRecallDefault();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// Loading the picture may query the device and show a message, so it waits for a new focus or the
// video-present bit; the volumes are refreshed on each call.
void CGeneralChannelParamPaneDlg::OnFocusStateChanged(bool retracked, int, int channelBits) {
    if (retracked || (channelBits & int(kChannelVideoPresent)) != 0)
        LoadImageParams();
    UpdateVolumes();
}

// Keeps the volume sliders in step when the player's sound is changed by another route than this
// pane.
void CGeneralChannelParamPaneDlg::OnFocusPlayerMessage(const CMediaPlayerMessage& message) {
    if (message.m_code == kPlayerAudioStateChanged)
        UpdateVolumes();
}

// Leaves the volume sliders alone, since they depend on the player and not on the channel's
// picture.
void CGeneralChannelParamPaneDlg::DisableImageControls() {
    for (int i = 0; i < kImageSliderCount; ++i)
        ResetPictureSlider(m_sliders[size_t(i)]);
    m_btnRecallDefault.setEnabled(false);
}

void CGeneralChannelParamPaneDlg::LoadImageParams() {
    CChannel* channel = m_pFocusChannel;
    CDevice* device = channel != nullptr ? channel->GetDevice() : nullptr;
    // A device without a cache is read directly. Sharpness is reset first, because the direct
    // calls cover only the first four rows.
    if (device != nullptr && device->GetParamCache() == nullptr) {
        ResetPictureSlider(m_sliders[kSharpness]);
        LoadFromDevice();
        return;
    }
    // The cached route also needs a source that is delivering. Otherwise the controls go grey
    // without a message, as nothing has failed.
    if (device == nullptr || m_pFocusSource == nullptr || !m_pFocusSource->IsDeviceDelivering()) {
        DisableImageControls();
        return;
    }
    // Models that can restore their default picture say so in their feature flags.
    m_btnRecallDefault.setEnabled((device->GetInfo().featureMask & 8) != 0);
    if (LoadFromParamCache(false))
        return;
    // Copied before the controls are reset, so that no later call can replace the text about to be
    // shown.
    const QString reason = GetLastErrorText();
    DisableImageControls();
    ShowPictureFailure("ID_string_get_img_param_failed", reason);
}

// Returns true when each row was either shown or found unsupported. Another failure ends the loop
// at once, with the rows before it already updated. With force, cached values are discarded first,
// row by row.
bool CGeneralChannelParamPaneDlg::LoadFromParamCache(bool force) {
    CChannel* channel = m_pFocusChannel;
    CDeviceParamCache* cache = channel != nullptr ? channel->GetDevice()->GetParamCache() : nullptr;
    if (cache == nullptr)
        return false;
    CParamDir* dir = channel->GetParamDir();
    for (int row = 0; row < kImageSliderCount; ++row) {
        CBitmapSliderCtrl& slider = m_sliders[size_t(row)];
        if (force) {
            // The upstream item is invalidated too: if it stayed valid, the reload could be
            // answered with the old value.
            if (CParamItem* stale = cache->FindParam(dir, kImageRows[row].paramId)) {
                stale->Invalidate();
                if (CParamItem* upstream = stale->GetUpstream())
                    upstream->Invalidate();
            }
        }
        CParamItem* item = cache->FindParam(dir, kImageRows[row].paramId);
        const int result = item != nullptr ? cache->LoadParam(item) : kParamUnsupported;
        // Tested before ParamFailed, so a parameter the device lacks only greys its own slider and
        // the remaining rows still load.
        if (result == kParamUnsupported) {
            ResetPictureSlider(slider);
            continue;
        }
        if (ParamFailed(result))
            return false;
        int value = 0;
        int minimum = 0, maximum = 0;
        item->CopyIntValue(&value);
        item->GetIntRange(&minimum, &maximum);
        ShowPictureSlider(slider, minimum, maximum, value);
    }
    return true;
}

void CGeneralChannelParamPaneDlg::LoadFromDevice() {
    CChannel* channel = m_pFocusChannel;
    CDevice* device = channel != nullptr ? channel->GetDevice() : nullptr;
    // An offline device is not asked at all, so it causes no failure message.
    if (device == nullptr || !device->IsOnline()) {
        DisableImageControls();
        return;
    }
    // Ranges are set for the four rows before any value is read, and each slider keeps its
    // position meanwhile. A row whose read fails below therefore stays enabled at its old
    // position.
    for (int row = 0; row < kDeviceImageRows; ++row) {
        int minimum = 0, maximum = 100;
        device->GetImageParamRange(row, &minimum, &maximum);
        ShowPictureSlider(m_sliders[size_t(row)], minimum, maximum, m_sliders[size_t(row)].GetPos());
    }
    // Every failing read is listed, each on its own line.
    QString failures;
    for (int row = 0; row < kDeviceImageRows; ++row) {
        int value = 0;
        if (device->GetImageParam(channel->GetChannelNo(), row, &value))
            m_sliders[size_t(row)].SetPos(value);
        else
            failures += QStringLiteral("\r\n") + GetLastErrorText();
    }
    // One message covers the failed rows, instead of up to four boxes in succession.
    if (!failures.isEmpty())
        ShowPictureFailure("ID_string_get_img_param_failed", failures);
}

// Writes through the cache in a fixed order: prepare, set, notify, save. It returns false at the
// first step that fails, and the caller then shows the last error text.
bool CGeneralChannelParamPaneDlg::SetChannelImageParam(int paramId, CChannel* channel, int value) {
    CDeviceParamCache* cache = channel != nullptr ? channel->GetDevice()->GetParamCache() : nullptr;
    CParamItem* item = cache != nullptr ? cache->FindParam(channel->GetParamDir(), paramId) : nullptr;
    if (item == nullptr) {
        // No call that could leave a reason has been made for a missing item, so the text is
        // written here; otherwise the caller would show an older error.
        GetLastErrorText() = QStringLiteral("Invalid param handle!");
        return false;
    }
    if (ParamFailed(cache->PrepareParamWrite(item)))
        return false;
    const int stored = item->SetIntValue(value);
    if (ParamFailed(stored))
        return false;
    // A value equal to the stored one skips the notice but is still handed to SaveParam.
    if (stored == kParamChanged)
        cache->NotifyParamChanged(item);
    return !ParamFailed(cache->SaveParam(item));
}

// The permit is tested in OnNotify when the press arrives and not again here, so a new caller
// would have to test it first.
void CGeneralChannelParamPaneDlg::WriteImageSlider(int index) {
    CChannel* channel = m_pFocusChannel;
    if (channel == nullptr)
        return;
    const int value = m_sliders[size_t(index)].GetPos();
    const ImageRow& row = kImageRows[index];
    bool written = false;
    // The two routes name a row differently: contrast is written as parameter 109 through the
    // cache, or as image code 9 by a direct call. Direct reads use the row index instead, 1 for
    // contrast.
    if (channel->GetDevice()->GetParamCache() != nullptr)
        written = SetChannelImageParam(row.paramId, channel, value);
    else if (row.imageCode >= 0)
        written = channel->GetDevice()->SetImageParam(channel->GetChannelNo(), row.imageCode, value);
    else
        return; // sharpness has no image code of its own
    if (!written)
        ShowPictureFailure("ID_String_set_img_param_failed", GetLastErrorText());
}

void CGeneralChannelParamPaneDlg::UpdateVolumes() {
    CMediaPlayer* player = m_pFocusPlayer;
    // Each slider is tested against its own player operation, so the recording volume can be grey
    // while the play volume works. Without a player both are reset.
    auto fill = [&](int index, int operation, bool capture) {
        CBitmapSliderCtrl& slider = m_sliders[size_t(index)];
        if (player == nullptr || !player->IsOperationEnabled(operation)) {
            ResetPictureSlider(slider);
            return;
        }
        int minimum = 0, maximum = 0;
        if (capture)
            player->GetCaptureVolumeRange(&minimum, &maximum);
        else
            player->GetVolumeRange(&minimum, &maximum);
        ShowPictureSlider(slider, minimum, maximum,
                          capture ? player->GetCaptureVolume() : player->GetVolume());
    };
    fill(kPlayVolume, kPlayerOpVolume, false);
    fill(kRecVolume, kPlayerOpCaptureVolume, true);
}

// Runs for each position change and once more at the release, so the final position is applied
// even if an earlier step was refused.
void CGeneralChannelParamPaneDlg::OnVolumeSlider(int index, bool released) {
    CMediaPlayer* player = m_pFocusPlayer;
    if (player == nullptr)
        return;
    const int position = m_sliders[size_t(index)].GetPos();
    const bool set = index == kPlayVolume ? player->SetVolume(position) : player->SetCaptureVolume(position);
    // While the thumb moves a refusal is not worth a message; the release reports it.
    if (!set && released)
        ShowPictureFailure("ID_string_set_volume_failed", GetLastErrorText());
}

void CGeneralChannelParamPaneDlg::OnRecallDefault() {
    CChannel* channel = m_pFocusChannel;
    if (channel == nullptr)
        return;
    // Restoring resets the picture of the whole device: it needs the same permit as a slider.
    if (!CUserManager::CheckChannelPermit(channel, kPicturePermit))
        return;
    CDevice* device = channel->GetDevice();
    if (!device->RestoreImageDefaults(channel->GetChannelNo())) {
        ShowPictureFailure("ID_string_log_operate_failed", GetLastErrorText());
        return;
    }
    // The cache may still hold the values from before the restore, so a forced reload is needed to
    // bring the defaults into the sliders.
    if (device->GetParamCache() != nullptr)
        LoadFromParamCache(true);
}
