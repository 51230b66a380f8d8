/*
 * Lets the user drag one rectangle over a camera's live picture and puts it into a parameter item.
 * The selection is held twice, as m_value in item units and as m_windowRegion in picture pixels,
 * and dragging maps one onto the other. OnInitDialog loads the value and opens the stream; once
 * the decoder exists, the player's overlay callback brings both painting and mouse messages back
 * here. OK writes m_value through the cache.
 */
#include "params/rect_region_sel_dlg.h"

#include "app/last_error.h"
#include "media/devices/device.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "params/device_param_cache.h"
#include "platform/win/capture.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/wnd_binder.h"

#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kRegionPictureWidth = 640, kRegionPictureHeight = 360;

// The signed point of a mouse message.
int RegionPointX(LPARAM lParam) {
    // LOWORD is unsigned, so a point 5 pixels left of the picture arrives as 65531; the 16-bit
    // cast turns it back into -5. A captured mouse can produce such points.
    return int16_t(LOWORD(lParam));
}
int RegionPointY(LPARAM lParam) {
    return int16_t(HIWORD(lParam));
}

} // namespace

CRectRegionSelDlg::CRectRegionSelDlg(CParamItem* region, CDeviceParamCache* cache, QWidget* parent)
    : CPopupDialog(IDD, parent), m_region(region), m_cache(cache),
      m_player(std::make_unique<CStreamMediaPlayer>(nullptr, this)) {}

CRectRegionSelDlg::~CRectRegionSelDlg() {
    // OnDestroy uses m_player, so the window goes before the player is reset. It has to go here,
    // because a virtual call made from a base destructor no longer reaches this class's OnDestroy.
    DestroyWindow();
    m_player.reset();
}

void CRectRegionSelDlg::InitControls() {
    auto* picture = new QFrame(this);
    SetDlgCtrlID(picture, IDC_PICTURE);
    picture->setGeometry(10, 10, kRegionPictureWidth, kRegionPictureHeight);
    // A hidden placeholder: OnInitDialog takes its geometry for the video window.
    picture->hide();
    for (int id : {1, 2}) {
        auto* button = new QPushButton(this);
        SetDlgCtrlID(button, id);
        button->setGeometry(10 + kRegionPictureWidth - (id == 1 ? 190 : 95), kRegionPictureHeight + 20, 85,
                            26);
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { id == 1 ? OnOK() : OnCancel(); });
    }
    resize(kRegionPictureWidth + 20, kRegionPictureHeight + 56);
}

void CRectRegionSelDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_set_region"));
    SetDlgItemText(this, 1, AppText("ID_string_btn_OK"));
    SetDlgItemText(this, 2, AppText("ID_string_btn_cancel"));
}

BOOL CRectRegionSelDlg::OnInitDialog() {
    CPopupDialog::OnInitDialog();
    if (m_region)
        m_itemFrame = m_region->GetKindData().bounds;
    if (!m_region)
        GetLastErrorText() = QStringLiteral("Invalid param handle!");
    else if (!ParamFailed(m_cache->LoadParam(m_region)))
        m_value = m_region->GetRect();
    const QRect picture = GetDlgItem(this, IDC_PICTURE)->geometry();
    // The frame starts at 0,0 although the picture sits at 10,10 in the dialog, since the
    // overlay's points are relative to the picture.
    m_windowFrame = RECT{0, 0, picture.width(), picture.height()};
    MapRectProportional(m_value, m_itemFrame, m_windowFrame, m_windowRegion);
    // The item frame covers the whole picture whatever its shape, so the picture fills the whole frame:
    // a letterboxed picture would put the drawn rectangle elsewhere than the stored one.
    m_player->SetStretch(true);
    if (m_player->CreateVideoWindow(this, CRect(picture))) {
        CDevice* device = m_cache ? m_cache->GetDevice() : nullptr;
        if (CMediaStreamSource* source = device ? device->GetFirstChannelStream() : nullptr)
            m_player->OpenStream(source, 1.0f);
        m_player->ShowVideoWindow(true);
        m_player->EnableVideoWindow(true);
    }
    return TRUE;
}

// Ignores other players and repeated notices. If the overlay is refused, the callback is withdrawn
// and the flag stays false, so a later decoder gets another try.
void CRectRegionSelDlg::OnDecoderCreated(CMediaPlayer* player) {
    if (player != m_player.get() || m_overlayInstalled)
        return;
    player->SetOverlayCallback(&RegionOverlayCallback, this);
    m_overlayInstalled = player->EnableOverlay(true);
    if (!m_overlayInstalled)
        player->SetOverlayCallback(nullptr, nullptr);
}

// The type decides what target points to: a QPainter for 0 and 1, an OverlayMessage for 2; other
// types are ignored. The function is static, so the dialog comes in through user.
int CRectRegionSelDlg::RegionOverlayCallback(CMediaPlayer*, int type, void* target, void* user) {
    auto* dialog = static_cast<CRectRegionSelDlg*>(user);
    if (!dialog || !target)
        return 0;
    if (type == 0 || type == 1)
        dialog->DrawRegion(static_cast<QPainter*>(target));
    else if (type == 2) {
        const auto* message = static_cast<const OverlayMessage*>(target);
        dialog->OnVideoMouse(message->message, message->lParam);
    }
    return 0;
}

void CRectRegionSelDlg::DrawRegion(QPainter* painter) const {
    painter->save();
    painter->setPen(QPen(QColor(255, 0, 0), 1));
    painter->setBrush(Qt::NoBrush);
    // The rectangle's right and bottom edges are outside it, as the pen draws them.
    painter->drawRect(QRect(QPoint(m_windowRegion.left, m_windowRegion.top),
                            QPoint(m_windowRegion.right - 1, m_windowRegion.bottom - 1)));
    painter->restore();
}

void CRectRegionSelDlg::OnVideoMouse(UINT message, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        BeginDrag(RegionPointX(lParam), RegionPointY(lParam));
        break;
    case WM_MOUSEMOVE:
        if (m_dragging)
            DragTo(RegionPointX(lParam), RegionPointY(lParam));
        break;
    // Button-up just gives the capture back. The drag ends in the WM_CAPTURECHANGED case, which
    // also covers capture lost to another window.
    case WM_LBUTTONUP:
        if (m_dragging)
            ReleaseCapture();
        break;
    case WM_CAPTURECHANGED:
        EndDrag();
        break;
    default:
        break;
    }
}

QWidget* CRectRegionSelDlg::VideoOutput() const {
    CStreamPlayerDlg* window = m_player->GetVideoWindow();
    return window ? window->GetOutputCtrl() : nullptr;
}

void CRectRegionSelDlg::InvalidateVideo() {
    m_player->InvalidateVideoWindow(false, false);
}

void CRectRegionSelDlg::BeginDrag(int x, int y) {
    m_anchorX = x;
    m_anchorY = y;
    m_windowRegion = RECT{x, y, x, y};
    m_dragging = true;
    SetCapture(VideoOutput());
}

// The anchor may be any corner of the rectangle, hence min and max. In a 640x360 frame, anchor
// (600,100) and point (700,50) give 600,50,700,100, clipped to 600,50,640,100.
void CRectRegionSelDlg::DragTo(int x, int y) {
    CRect drawn(std::min(m_anchorX, x), std::min(m_anchorY, y), std::max(m_anchorX, x),
                std::max(m_anchorY, y));
    CRect clipped;
    clipped.IntersectRect(drawn, m_windowFrame);
    MapRectProportional(clipped, m_windowFrame, m_itemFrame, m_value);
    // What the item can hold is what is drawn.
    MapRectProportional(m_value, m_itemFrame, m_windowFrame, m_windowRegion);
    InvalidateVideo();
}

// A click without a move arrives here with the empty rectangle from BeginDrag, which is then
// mapped into m_value.
void CRectRegionSelDlg::EndDrag() {
    m_dragging = false;
    MapRectProportional(m_windowRegion, m_windowFrame, m_itemFrame, m_value);
    InvalidateVideo();
}

void CRectRegionSelDlg::OnOK() {
    // The value is stored only after the cache has accepted the write, and listeners are told only
    // if the item reports a change. The dialog closes with IDOK in either case.
    if (m_cache && !ParamFailed(m_cache->PrepareParamWrite(m_region)) &&
        m_region->StoreRectValue(m_value) == kParamChanged)
        m_cache->NotifyParamChanged(m_region);
    EndDialog(IDOK);
}

void CRectRegionSelDlg::OnDestroy() {
    CPopupDialog::OnDestroy();
    // The player's stream ends with the dialog, on OK and on Cancel.
    m_player->CloseStream();
    // The callback carries a bare pointer to this dialog, so it is taken off along with the
    // window.
    m_player->SetOverlayCallback(nullptr, nullptr);
    m_overlayInstalled = false;
}
