/*
 * Draws a skinned slider and turns mouse dragging into a value that the parent hears about through
 * WM_NOTIFY. SetBitmaps cuts the channel and thumb strips into slices, and paintEvent composes
 * them in m_paintCache before copying the result to the widget. ValueToPixel and PixelToValue
 * convert between a value and the thumb's edge; painting, hit testing and dragging share them.
 * m_dragState decides whether HandleMove moves the thumb or just tracks hover, and
 * OnCaptureChanged ends every drag. m_vertical must be set before SetBitmaps, because it decides
 * how the channel strip is cut.
 */
#include "ui/controls/bitmap_slider_ctrl.h"

#include "ui/base_dialog.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

CBitmapSliderCtrl::CBitmapSliderCtrl(BOOL stretchChannel, QWidget* parent, int id)
    : QWidget(parent), m_stretchChannel(stretchChannel) {
    SetDlgCtrlID(this, id);
    AttachHandle();
    // Hover is detected in mouseMoveEvent, which without tracking would arrive only while a button
    // is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CBitmapSliderCtrl::~CBitmapSliderCtrl() {
    m_toolTip.DestroyWindow();
    DetachHandle();
}

// The old slices go before the new bitmaps are loaded, so a failed load returns FALSE with
// m_loaded cleared and paintEvent then draws nothing.
BOOL CBitmapSliderCtrl::SetBitmaps(const QString& channel, const QString& thumb) {
    FreeSlices();
    CBitmapEx channelBitmap, thumbBitmap;
    if (!channelBitmap.LoadFromSkin(channel) || !thumbBitmap.LoadFromSkin(thumb))
        return FALSE;
    m_thumbWidth = thumbBitmap.GetWidth() / 4;
    m_thumbHeight = thumbBitmap.GetHeight();
    if (m_vertical) {
        m_channelCellWidth = channelBitmap.GetWidth() / 3;
        m_channelCellHeight = channelBitmap.GetHeight();
    } else {
        m_channelCellWidth = channelBitmap.GetWidth();
        m_channelCellHeight = channelBitmap.GetHeight() / 3;
    }
    m_naturalWidth = m_channelCellWidth;
    m_naturalHeight = m_channelCellHeight;
    BuildSlices(channelBitmap, thumbBitmap);
    m_loaded = TRUE;
    // The cache may have been sized for the previous skin; a null image makes the next paint
    // allocate it afresh.
    m_paintCache = QImage();
    update();
    return TRUE;
}

void CBitmapSliderCtrl::BuildSlices(const CBitmapEx& channel, const CBitmapEx& thumb) {
    for (int i = 0; i < 4; ++i) {
        // The strip has three cells, so slices 2 and 3 both hold the disabled one.
        const int cell = std::min(i, 2);
        const QRect source =
            m_vertical ? QRect(cell * m_channelCellWidth, 0, m_channelCellWidth, m_channelCellHeight)
                       : QRect(0, cell * m_channelCellHeight, m_channelCellWidth, m_channelCellHeight);
        m_channelSlices[i].Attach(channel.GetImage().copy(source));
    }
    // Slice 4 repeats cell 0 (4 % 4), so state 4 of ThumbState, pointer inside but off the thumb,
    // looks like the normal thumb.
    for (int i = 0; i < 5; ++i)
        m_thumbSlices[i].Attach(
            thumb.GetImage().copy((i % 4) * m_thumbWidth, 0, m_thumbWidth, m_thumbHeight));
}

void CBitmapSliderCtrl::FreeSlices() {
    if (!m_loaded)
        return;
    for (CBitmapEx& slice : m_channelSlices)
        slice.DeleteObject();
    for (CBitmapEx& slice : m_thumbSlices)
        slice.DeleteObject();
    m_loaded = FALSE;
}

// A running drag is cancelled first, because its pixels would map to other values under the new
// range. State 2 makes OnCaptureChanged report NM_SLIDER_DRAGCANCELLED instead of
// NM_SLIDER_DRAGEND. A maximum below the minimum is raised to it, which also keeps the clamp
// valid.
void CBitmapSliderCtrl::SetRange(int minimum, int maximum) {
    if (m_dragState == 0) {
        m_dragState = 2;
        OnCaptureChanged();
    }
    m_minimum = minimum;
    m_maximum = std::max(maximum, minimum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

// Out-of-range values are clamped. The parent is not notified, unlike for a change made by
// dragging.
void CBitmapSliderCtrl::SetPos(int value) {
    value = std::clamp(value, m_minimum, m_maximum);
    if (value == m_position)
        return;
    m_position = value;
    update();
}

// Returns nonzero if the slider was disabled before the call. Disabling it during a drag also ends
// that drag, through changeEvent.
BOOL CBitmapSliderCtrl::EnableWindow(BOOL enable) {
    const BOOL wasDisabled = !isEnabled();
    setUpdatesEnabled(false);
    setEnabled(enable != FALSE);
    setUpdatesEnabled(true);
    update();
    return wasDisabled;
}

// The result is the thumb's leading edge when forward and its far edge when reversed. With length
// 110, thumb 10, range 0 to 100 and position 25 the track is 100, giving 25 forward (thumb over 25
// to 35) and 85 reversed (thumb over 75 to 85).
int CBitmapSliderCtrl::ValueToPixel(int length) const {
    const int track = length - ThumbLength();
    const int range = m_maximum - m_minimum;
    const int value =
        range == 0 ? 0 : static_cast<int>(double(track) * (m_position - m_minimum) / range + 0.5);
    return m_forward ? value : length - value;
}

// Inverse of ValueToPixel, rounded to the nearest value: reversed, pixel 85 of length 110 with a
// thumb of 10 gives 25 again. The result is not clamped, so HandleMove does that. A thumb that
// leaves no track yields the minimum and avoids a division by zero.
int CBitmapSliderCtrl::PixelToValue(int pixel, int length) const {
    const int track = length - ThumbLength();
    if (track <= 0)
        return m_minimum;
    const int p = m_forward ? pixel : length - pixel;
    return m_minimum + static_cast<int>(double(m_maximum - m_minimum) * p / track + 0.5);
}

BOOL CBitmapSliderCtrl::HitTestThumb(const QPoint& point, int length) const {
    const int c = m_vertical ? point.y() : point.x();
    const int pixel = ValueToPixel(length);
    const int thumb = ThumbLength();
    return m_forward ? (pixel <= c && c < pixel + thumb) : (pixel - thumb <= c && c < pixel);
}

// The order is the priority: disabled beats dragging, and dragging beats hover, so the pressed
// picture stays while a drag runs. The result indexes m_thumbSlices. m_disabled is the value
// paintEvent last stored.
int CBitmapSliderCtrl::ThumbState() const {
    if (m_disabled)
        return 3;
    if (m_dragging)
        return 2;
    if (m_overThumb)
        return 1;
    if (m_inside)
        return 4;
    return 0;
}

// Across the axis the drawing never exceeds the bitmap's natural size; along the axis it fills the
// widget only when the channel stretches.
QRect CBitmapSliderCtrl::DrawingRect() const {
    QRect r = rect();
    if (m_vertical) {
        r.setWidth(std::min(r.width(), m_naturalWidth));
        if (!m_stretchChannel)
            r.setHeight(std::min(r.height(), m_naturalHeight));
    } else {
        r.setHeight(std::min(r.height(), m_naturalHeight));
        if (!m_stretchChannel)
            r.setWidth(std::min(r.width(), m_naturalWidth));
    }
    return r;
}

LRESULT CBitmapSliderCtrl::Notify(UINT code) {
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(this));
    header.code = code;
    return SendMessage(GetParentHwnd(this), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void CBitmapSliderCtrl::DrawChannel(QPainter& dc, const QRect& r, int pixel) {
    const int length = AxisLength(r);
    const int thumb = ThumbLength();
    const CBitmapEx& between = m_channelSlices[m_disabled ? 2 : 1];
    const CBitmapEx& beyond = m_channelSlices[m_disabled ? 2 : 0];
    // The minimum side is [0, pixel) when forward and [pixel, end) otherwise; the extreme thumb
    // positions draw the whole channel from one picture.
    int split = pixel;
    const CBitmapEx* first = m_forward ? &between : &beyond;
    const CBitmapEx* second = m_forward ? &beyond : &between;
    // Forward with length 110 and thumb 10, pixel 40 gives 0 to 40 from the first picture and 40
    // to 110 from the second. Pixel 0 leaves only the second, and pixel 100 or more only the
    // first.
    if (m_forward) {
        if (pixel <= 0)
            split = 0;
        else if (pixel >= length - thumb)
            split = length;
    } else {
        if (pixel >= length)
            split = length;
        else if (pixel <= thumb)
            split = 0;
    }
    auto part = [&](const CBitmapEx& picture, int from, int to) {
        if (to <= from)
            return;
        const QRect piece = m_vertical ? QRect(r.left(), r.top() + from, r.width(), to - from)
                                       : QRect(r.left() + from, r.top(), to - from, r.height());
        if (m_stretchChannel) {
            // The whole channel is stretched and clipped to the piece. Stretching into the piece
            // itself would put end caps at the join and make the two pictures disagree there.
            dc.save();
            dc.setClipRect(piece);
            const RECT cell{0, 0, picture.GetWidth(), picture.GetHeight()};
            if (m_vertical)
                StretchBitmap3V(&dc, picture, CRect(r), cell);
            else
                StretchBitmap3H(&dc, picture, CRect(r), cell);
            dc.restore();
        } else {
            BlitBitmap(&dc, picture, piece.left(), piece.top(), piece.width(), piece.height(),
                       piece.left() - r.left(), piece.top() - r.top(), m_transparent);
        }
    };
    part(*first, 0, split);
    part(*second, split, length);
}

void CBitmapSliderCtrl::DrawThumb(QPainter& dc, const QRect& r, int pixel) {
    const int state = ThumbState();
    // State 4 is not in this test, so a thumb hidden at the minimum appears as soon as the pointer
    // enters the slider.
    if (m_hideThumbAtMinimum && m_position == m_minimum && (state == 0 || state == 3))
        return;
    int x, y;
    if (m_vertical) {
        y = m_forward ? pixel : pixel - m_thumbHeight;
        x = r.left() + (r.width() - m_thumbWidth) / 2;
    } else {
        x = m_forward ? pixel : pixel - m_thumbWidth;
        y = r.top() + (r.height() - m_thumbHeight) / 2;
    }
    BlitBitmap(&dc, m_thumbSlices[state], x, y, m_thumbWidth, m_thumbHeight, 0, 0, TRUE);
}

void CBitmapSliderCtrl::paintEvent(QPaintEvent*) {
    if (!m_loaded)
        return;
    // Stored before any drawing, since DrawChannel and ThumbState read it.
    m_disabled = !isEnabled();
    const QRect r = DrawingRect();
    // A stretching channel gets 50 spare pixels along its axis, so small enlargements reuse the
    // image: one made at width 200 is 250 wide and resizeEvent drops it only beyond that.
    if (m_paintCache.isNull()) {
        const QSize size = !m_stretchChannel ? QSize(m_naturalWidth, m_naturalHeight)
                           : m_vertical      ? QSize(r.width(), r.height() + 50)
                                             : QSize(r.width() + 50, r.height());
        m_paintCache = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    }
    m_thumbPixel = ValueToPixel(AxisLength(r));
    m_paintCache.fill(Qt::transparent);
    {
        QPainter cache(&m_paintCache);
        // The parent paints first so that channel and thumb land on top. The painter lives only in
        // this block, so the parent can use record.dc only during the call.
        if (m_transparent) {
            NMSLIDERPAINT record;
            record.hdr = {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID(this)), NM_SLIDER_PAINTBKGND};
            record.dc = &cache;
            SendMessage(GetParentHwnd(this), WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
        }
        DrawChannel(cache, QRect(QPoint(0, 0), r.size()), m_thumbPixel);
        DrawThumb(cache, QRect(QPoint(0, 0), r.size()), m_thumbPixel);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_paintCache, QRect(QPoint(0, 0), r.size()));
}

void CBitmapSliderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The parent can refuse the press by returning 1; nothing has changed at that point.
    if (Notify(NM_SLIDER_PRESS) == 1)
        return;
    m_captured = true;
    setFocus(Qt::MouseFocusReason);
    m_dragging = TRUE;
    // Must precede HandleMove below, which in any other state would only update the hover flag.
    m_dragState = 0;
    const QPoint point = event->position().toPoint();
    const int length = AxisLength(rect());
    const int thumb = ThumbLength();
    // A press on the thumb keeps the pointer's distance from the edge, so the thumb does not jump.
    // Elsewhere the thumb centres on the pointer: with a thumb of 10 the offset is 5 forward and
    // -5 reversed, so a reversed press at 50 puts the far edge at 55.
    if (HitTestThumb(point, length))
        m_grabOffset = (m_vertical ? point.y() : point.x()) - ValueToPixel(length);
    else
        m_grabOffset = thumb / 2 - (m_forward ? 0 : thumb);
    if (m_toolTip.IsCreated())
        m_toolTip.TrackActivate(this, TRUE);
    HandleMove(point);
}

void CBitmapSliderCtrl::HandleMove(const QPoint& point) {
    const int length = AxisLength(rect());
    if (m_dragState != 0) {
        const BOOL over = HitTestThumb(point, length);
        if (over != m_overThumb) {
            m_overThumb = over;
            update();
        }
        return;
    }
    const int thumb = ThumbLength();
    int p = (m_vertical ? point.y() : point.x()) - m_grabOffset;
    // The edge stays where the whole thumb fits, 0 to length - thumb forward and thumb to length
    // reversed. The inner max and min keep the clamp bounds in order when the widget is shorter
    // than the thumb.
    p = m_forward ? std::clamp(p, 0, std::max(0, length - thumb))
                  : std::clamp(p, std::min(thumb, length), length);
    const int value = std::clamp(PixelToValue(p, length), m_minimum, m_maximum);
    if (value != m_position) {
        m_position = value;
        Notify(NM_SLIDER_POSCHANGED);
    }
    if (m_toolTip.IsCreated())
        m_toolTip.TrackPosition(mapToGlobal(point));
    update();
}

void CBitmapSliderCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (!m_inside) {
        m_inside = TRUE;
        update();
    }
    HandleMove(event->position().toPoint());
}

void CBitmapSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = FALSE;
    // After SetRange has cancelled the drag m_captured is already false, so the later release
    // sends no second notification.
    if (m_captured)
        OnCaptureChanged();
}

void CBitmapSliderCtrl::OnCaptureChanged() {
    m_captured = false;
    // The state returns to idle before the parent is told, so IsDragging() is already FALSE in its
    // handler and a SetRange call from there does not end the drag twice.
    const int previous = m_dragState;
    m_dragState = 1;
    if (previous == 0)
        Notify(NM_SLIDER_DRAGEND);
    else if (previous == 2)
        Notify(NM_SLIDER_DRAGCANCELLED);
    update();
    if (m_toolTip.IsCreated())
        m_toolTip.TrackActivate(this, FALSE);
    m_dragging = FALSE;
}

void CBitmapSliderCtrl::enterEvent(QEnterEvent* event) {
    m_inside = TRUE;
    update();
    QWidget::enterEvent(event);
}

void CBitmapSliderCtrl::leaveEvent(QEvent* event) {
    m_overThumb = FALSE;
    m_inside = FALSE;
    update();
    QWidget::leaveEvent(event);
}

void CBitmapSliderCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_stretchChannel || m_paintCache.isNull())
        return;
    if (m_vertical ? height() > m_paintCache.height() : width() > m_paintCache.width())
        m_paintCache = QImage();
}

void CBitmapSliderCtrl::changeEvent(QEvent* event) {
    // Losing the window (hidden or disabled) ends a drag like a lost capture.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_captured)
        OnCaptureChanged();
    QWidget::changeEvent(event);
}

// Clears the text flags, so an owner that wants to supply the text itself must set bit 1 after
// this call.
void CBitmapSliderCtrl::CreateToolTip() {
    m_toolTipTextFlags = 0;
    m_toolTip.Create(this);
    m_toolTip.AddTool(this, LPSTR_TEXTCALLBACK);
}

LRESULT CBitmapSliderCtrl::WindowProc(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY)
        return 0;
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    if (info == nullptr || info->hdr.code != TTN_GETDISPINFO)
        return 0;
    // The tip's text request reaches the parent as the slider's own notification; the slider
    // answers it unless the parent supplies the text.
    info->hdr.hwndFrom = m_hWnd;
    info->hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(this));
    info->hdr.code = NM_SLIDER_TOOLTIPTEXT;
    // The parent fills in the same structure through lParam, and its result is passed back to the
    // tip.
    if (m_toolTipTextFlags & 1)
        return SendMessage(GetParentHwnd(this), WM_NOTIFY, info->hdr.idFrom, lParam);
    info->text = QString::number(m_position);
    return 1;
}
