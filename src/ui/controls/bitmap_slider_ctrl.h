#pragma once
// Skinned slider: a channel strip (beyond the thumb, before it, disabled) and a thumb strip
// (normal, hover, pressed, disabled), horizontal or vertical, optionally reversed, with mouse
// dragging reported to the parent through WM_NOTIFY and a tool tip that shows the value.

#include "platform/win/message.h"
#include "platform/win/rect.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/tool_tip_ctrl_ex.h"

#include <QtWidgets/QWidget>

class QPainter;

constexpr UINT NM_SLIDER_POSCHANGED = static_cast<UINT>(-10001);
constexpr UINT NM_SLIDER_DRAGEND = static_cast<UINT>(-10002);
constexpr UINT NM_SLIDER_PAINTBKGND = static_cast<UINT>(-10003);
constexpr UINT NM_SLIDER_DRAGCANCELLED = static_cast<UINT>(-10004);
constexpr UINT NM_SLIDER_PRESS = static_cast<UINT>(-10005);
constexpr UINT NM_SLIDER_TOOLTIPTEXT = static_cast<UINT>(-10006);

// -10003: the parent paints the slider's background into dc, in the slider's client coordinates.
struct NMSLIDERPAINT {
    NMHDR hdr;
    QPainter* dc = nullptr;
};

class CBitmapSliderCtrl : public QWidget, public MessageTarget {
public:
    explicit CBitmapSliderCtrl(BOOL stretchChannel = FALSE, QWidget* parent = nullptr, int id = 0);
    ~CBitmapSliderCtrl() override;

    BOOL SetBitmaps(const QString& channel, const QString& thumb);
    void FreeSlices();
    void SetRange(int minimum, int maximum);
    void SetPos(int value);
    int GetPos() const { return m_position; }
    int GetRangeMin() const { return m_minimum; }
    int GetRangeMax() const { return m_maximum; }
    BOOL IsDragging() const { return m_dragState == 0; }
    BOOL EnableWindow(BOOL enable);
    void CreateToolTip();
    CToolTipCtrlEx& GetToolTip() { return m_toolTip; }

    // The thumb edge of a value and the value of a thumb edge, for a drawing length.
    int ValueToPixel(int length) const;
    int PixelToValue(int pixel, int length) const;
    BOOL HitTestThumb(const QPoint& point, int length) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Options, set by the owner before the first paint.
    BOOL m_vertical = FALSE;
    BOOL m_transparent = FALSE;
    BOOL m_forward = TRUE;
    BOOL m_hideThumbAtMinimum = FALSE;
    int m_toolTipTextFlags = 0;

    // State.
    BOOL m_loaded = FALSE;
    int m_position = 0;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_naturalWidth = 0, m_naturalHeight = 0;
    int m_thumbWidth = 0, m_thumbHeight = 0;
    int m_channelCellWidth = 0, m_channelCellHeight = 0;
    CBitmapEx m_channelSlices[4];
    CBitmapEx m_thumbSlices[5];
    QImage m_paintCache;
    BOOL m_disabled = FALSE;
    BOOL m_dragging = FALSE;
    BOOL m_overThumb = FALSE;
    BOOL m_inside = FALSE;
    int m_thumbPixel = 0;
    int m_grabOffset = 0;
    BOOL m_stretchChannel;
    int m_dragState = 1; // 1 idle, 0 dragging, 2 cancelled by SetRange

protected:
    void BuildSlices(const CBitmapEx& channel, const CBitmapEx& thumb);
    int ThumbState() const;
    int AxisLength(const QRect& rect) const { return m_vertical ? rect.height() : rect.width(); }
    int ThumbLength() const { return m_vertical ? m_thumbHeight : m_thumbWidth; }
    QRect DrawingRect() const;
    void DrawChannel(QPainter& dc, const QRect& rect, int pixel);
    void DrawThumb(QPainter& dc, const QRect& rect, int pixel);
    LRESULT Notify(UINT code);
    void OnCaptureChanged();
    void HandleMove(const QPoint& point);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CToolTipCtrlEx m_toolTip;
    bool m_captured = false;
};
