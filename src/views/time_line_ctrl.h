#pragma once
// The playback time line: one row of recorded time per playback pane on a common time axis from
// 1970 to the end of 2100, under a ruler, with the play-position indicator, a cursor line with a
// time tip and an info panel. Zooms in 60 steps, scrolls in 64-bit axis pixels, and reports to its
// owner through five signals whose slots run inside the call that fires them (and may call back).
//
// Times are whole seconds of stream time (local wall-clock fields counted with UTC rules), so the
// wall-clock time that goes in is the one shown, whatever the season. UI thread only.

#include "platform/win/message.h"
#include "platform/win/ole_datetime.h"
#include "platform/win/rect.h"
#include "ui/appearance_client.h"
#include "ui/controls/bitmap_ex.h"

#include <boost/signals2/signal.hpp>

#include <QtCore/QBasicTimer>
#include <QtCore/QLine>
#include <QtCore/QRect>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CDragDrop;
class CMediaSequence;
class CMediaStreamSource;
class QPainter;

// The part of two half-open ranges [a1, b1) and [a2, b2) they share; false when it is empty.
bool IntersectTimeRange(uint64_t a1, uint64_t b1, uint64_t a2, uint64_t b2, uint64_t* start, uint64_t* end);

class CTimeLineCtrl : public QWidget, public MessageTarget, public CAppearanceClient {
public:
    struct ZOOM_LEVEL {
        int ticksPerLabel;
        int secondsPerTick;
        int minPixelsPerTick;
        int maxPixelsPerTick;
        int firstStep;
    };
    static constexpr int kLevelCount = 8;
    static constexpr int kZoomStepCount = 60;
    // 2100-12-31 23:59:59.
    static constexpr uint64_t kAxisEnd = 4133980799ULL;
    static const ZOOM_LEVEL& GetZoomLevel(int level);
    static int GetLevelOfStep(int step);
    static int GetPixelsPerTickOfStep(int step);

    // Hit parts.
    enum { kPartNone = 0, kPartHandle = 1, kPartLine = 2, kPartRuler = 3, kPartRows = 4 };
    // Dirty bits.
    enum { kDirtyBody = 1, kDirtyInfo = 2, kDirtyAll = -1 };
    // Following modes of EnsureIndicatorVisible.
    enum { kFollowLeftEdge = 1, kFollowRightEdge = 2, kFollowDrag = 4, kFollowMargin = 8 };

    struct TIME_SEGMENT {
        int inView = 0;
        const CMediaSequence* node = nullptr;
        COLORREF light = 0, fill = 0, dark = 0;
        CRect rect;
    };
    struct TIME_LINE {
        QString name;
        CRect rect;
        BOOL visible = FALSE;
        CMediaStreamSource* records = nullptr;
        int pendingWork = 0; // bit 0 segment rectangles, bit 1 the selection box
        int firstInView = 0;
        std::vector<TIME_SEGMENT> segments;
        // By segment index, the latest end in seconds of the segments up to it: the segments come in
        // start order, so a search of it finds the first that can reach into the view.
        std::vector<uint64_t> latestEnd;
        BOOL hasSelection = FALSE;
        uint64_t selectionStart = 0, selectionEnd = 0;
        CRect selectionBox;
    };

    using ZoomSignal = boost::signals2::signal<void(CTimeLineCtrl*, unsigned int)>;
    using RangeSignal = boost::signals2::signal<void(CTimeLineCtrl*, uint64_t, uint64_t)>;
    using DropSignal = boost::signals2::signal<void(CTimeLineCtrl*, COleDateTime)>;
    using SelectionSignal = boost::signals2::signal<void(CTimeLineCtrl*, int)>;

    CTimeLineCtrl();
    ~CTimeLineCtrl() override;

    // Creates the window as a visible child: applies skin and texts and selects zoom step 0.
    BOOL Create(QWidget* parent, const CRect& rect, UINT id);

    // Rows. Indexes are the callers' to get right; one outside the rows is ignored.
    void AddRow(const QString& name);
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const TIME_LINE& GetRow(int row) const { return *m_rows[row]; }
    void ShowRow(int row, BOOL visible);
    void SwapRows(int a, int b);
    void SetRowRecords(int row, CMediaStreamSource* source);
    void RelayoutRows();
    void LayoutRows();
    void UpdateDataRange();

    // Zoom and scroll.
    void SetZoomStep(int step, BOOL redraw);
    int GetZoomStep() const { return m_zoomStep; }
    void GetScrollLimits(uint64_t* lowest, uint64_t* highest) const;
    void ScrollTo(uint64_t pixel, uint64_t lowest, uint64_t highest);
    void ScrollLineLeft();
    void ScrollLineRight();
    void GetTimeAreaRect(const RECT& client, RECT* out) const;

    // Indicator and selection.
    void SetIndicatorTime(const COleDateTime& time, BOOL follow, BOOL redraw);
    void ClearSelection();
    int HitTest(const POINT& point, RECT* partRect) const;
    int GetIndicatorVisibility() const;
    BOOL EnsureIndicatorVisible(int mode);
    uint64_t SnapToRecord(uint64_t seconds) const;
    void UpdateSelection(const RECT& band);
    BOOL IsSelectionInView() const;
    BOOL GetIndicatorRects(RECT* handle, RECT* line) const;

    // Pixel arithmetic of the current step.
    uint64_t TimeToPixel(uint64_t seconds) const;
    uint64_t PixelToTime(uint64_t pixel) const;
    int PixelToClientX(uint64_t pixel) const;
    uint64_t ClientXToPixel(int x) const;
    uint64_t ClientXToDataPixel(int x) const;
    // Seconds of a date-time given to the control, and back (the fields of the seconds).
    static uint64_t SecondsOf(const COleDateTime& time);
    static COleDateTime DateTimeOf(uint64_t seconds);
    // strftime over the fields of the seconds, at most 99 characters.
    static QString FormatSeconds(uint64_t seconds, const QString& format);
    // The ruler label format of a step.
    static const char* LabelFormatOfStep(int step);

    // State, read by the owner and tests.
    int GetSecondsPerTick() const { return m_secondsPerTick; }
    int GetPixelsPerTick() const { return m_pixelsPerTick; }
    int GetTicksPerLabel() const { return m_ticksPerLabel; }
    double GetSecondsPerPixel() const { return m_secondsPerPixel; }
    uint64_t GetIndicatorSeconds() const { return m_indicatorTime; }
    uint64_t GetIndicatorPixel() const { return m_indicatorPixel; }
    uint64_t GetViewStart() const { return m_viewStart; }
    uint64_t GetLeftViewPixel() const { return m_leftViewPixel; }
    uint64_t GetDataStart() const { return m_dataStart; }
    uint64_t GetDataEnd() const { return m_dataEnd; }
    uint64_t GetDataStartPixel() const { return m_dataStartPixel; }
    uint64_t GetDataEndPixel() const { return m_dataEndPixel; }
    uint64_t GetAxisWidth() const { return m_axisWidth; }
    uint64_t GetSelectionStart() const { return m_selectionStart; }
    uint64_t GetSelectionEnd() const { return m_selectionEnd; }
    BOOL HasData() const { return m_hasData; }
    BOOL IsIndicatorDragged() const { return m_indicatorDragged; }
    BOOL IsBandActive() const { return m_bandActive; }
    BOOL IsMouseTracked() const { return m_mouseTracked; }
    BOOL IsAutoScrolling() const { return m_autoScrollTimer.isActive(); }
    int GetVisibleRowCount() const { return m_visibleRows; }
    int GetHoverPart() const { return m_hoverPart; }
    int GetDirtyBits() const { return m_dirty; }
    const CRect& GetRowsArea() const { return m_rowsArea; }
    const CRect& GetTimeArea() const { return m_timeArea; }
    const CRect& GetRulerRect() const { return m_ruler; }
    const CRect& GetInfoHeaderRect() const { return m_infoHeader; }
    const CRect& GetInfoBodyRect() const { return m_infoBody; }
    const CRect& GetRowsBlock() const { return m_rowsBlock; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetHandleBitmapWidth() const { return m_handleBitmap.GetWidth(); }
    // The segment rectangles of a row as the next paint draws them (recomputed when pending).
    std::vector<CRect> GetSegmentRects(int row);
    // A ruler label as the last paint drew it: its text, the rectangle it was drawn in, the client
    // x of its tick, and whether it is a date (above the time) or a time.
    struct RulerLabel {
        QString text;
        QRect rect;
        int tickX = 0;
        bool date = false;
    };
    const std::vector<RulerLabel>& GetRulerLabels() const { return m_rulerLabels; }
    // The long and short date formats of the language.
    const QString& GetLongDateFormat() const { return m_longDateFormat; }
    const QString& GetShortDateFormat() const { return m_shortDateFormat; }

    // Flags written by the owner.
    BOOL m_handleEnabled = TRUE;
    BOOL m_userScrolling = FALSE;
    BOOL m_selectionEnabled = TRUE;

    ZoomSignal ZoomStepChanged;
    RangeSignal ScrollRangeChanged;
    RangeSignal VisibleRangeChanged;
    DropSignal IndicatorDropped;
    SelectionSignal SelectionChanged;

    // Record colours: normal fill, light, dark; alarm fill, light, dark.
    static COLORREF RecordColor(int recordType, int which);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnAppearanceChanged() override { ApplySkin(); }
    void OnLanguageChanged() override { ApplyTexts(); }
    void RecalcLayout() override;

    void ApplySkin();
    void ApplyTexts();
    // Marks parts dirty and asks for a repaint.
    void Invalidate(int dirtyBits);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnSize(int width, int height);
    void OnMouseMove(const CPoint& point);
    void OnMouseLeave();
    void UpdateHoverPart(const CPoint& point);
    BOOL OnMouseWheel(int delta);
    void OnLButtonDown(const CPoint& point);
    void OnTimer(int id);
    void OnShowIndicator();

    void RecalcRects();
    void ReclampView();
    void ApplyScale(uint64_t centreTime);
    void SetViewLeft(uint64_t pixel);
    void SetIndicatorPixel(uint64_t pixel);
    void MarkAllRows(int work);
    void LayoutSegments(TIME_LINE& row);
    // Top-level record nodes of a source's sequence, in time order: the root's first child, or the
    // root when it holds a segment itself.
    static const CMediaSequence* FirstTopNode(const CMediaStreamSource* source);

    // rowsFilled: the rows area already holds the background (a full repaint has just filled it).
    void DrawBody(QPainter& dc, bool rowsFilled = false);
    void DrawRuler(QPainter& dc);
    void PlaceRulerLabel(const QPainter& dc, uint64_t tick, int x, int baseline);
    void DrawRulerLabels(QPainter& dc);
    void DrawSegments(QPainter& dc, const TIME_LINE& row);
    void DrawRowSelection(QPainter& dc, const TIME_LINE& row);
    void DrawIndicator(QPainter& dc, const RECT& handle, const RECT& line);
    void DrawCursorLine(QPainter& dc);
    void DrawTimeTip(QPainter& dc);
    void DrawInfoPanel(QPainter& dc);

    int OnIndicatorQueryDrag(CDragDrop* drag);
    void OnIndicatorDragMove(const CPoint& point);
    void OnIndicatorDragEnd(const CPoint& point);
    int OnSelectQueryDrag(CDragDrop* drag);
    void OnSelectDragStart();
    void OnSelectDragMove(const CPoint& point);
    void OnSelectDragEnd();

    QImage m_paintCache;
    // The three distinct pixel lines of a row of segments (top, inside, bottom), composed and then
    // copied down the row; kept between paints so that its storage is reused.
    QImage m_segmentLines;
    // The ruler's middle column stretched over the ruler, made again when the ruler's size or the
    // skin changes.
    QImage m_rulerStrip;
    std::vector<QLine> m_tickLines;
    std::vector<RulerLabel> m_rulerLabels;
    CBitmapEx m_rulerBitmap;
    CBitmapEx m_handleBitmap;
    CBitmapEx m_tipBitmap;
    QFont m_rulerTimeFont;
    QFont m_rulerDateFont;
    QFont m_indicatorPosFont;
    QFont m_font;
    QFont m_displayFont;
    COLORREF m_bkgndColor = 0;
    COLORREF m_gridlineColor = 0;
    COLORREF m_rulerBkgndColor = 0;
    COLORREF m_timeTipBkgndColor = 0;
    COLORREF m_timeTipTextColor = 0;
    COLORREF m_indicatorColor = 0;
    COLORREF m_cursorIndicatorColor = 0;
    COLORREF m_scaleTextColor = 0;
    COLORREF m_scaleLineColor = 0;
    COLORREF m_scaleTrunkLineColor = 0;
    QString m_longDateFormat;
    QString m_shortDateFormat;
    int m_zoomStep = -1;
    int m_level = -1;
    BOOL m_hasData = FALSE;
    BOOL m_mouseTracked = FALSE;
    BOOL m_indicatorDragged = FALSE;
    BOOL m_handlePressed = FALSE;
    BOOL m_bandActive = FALSE;
    BOOL m_recentrePending = TRUE;
    int m_dirty = kDirtyAll;
    CRect m_client, m_rowsArea, m_timeArea, m_ruler, m_infoHeader, m_infoBody;
    int m_band[4] = {0, 0, 0, 0};
    CRect m_rowsBlock;
    int m_ticksPerLabel = 0;
    int m_secondsPerTick = 0;
    int m_pixelsPerTick = 0;
    uint64_t m_axisEnd = kAxisEnd;
    uint64_t m_indicatorTime = 0;
    uint64_t m_viewStart = 0;
    uint64_t m_dataStart = 0, m_dataEnd = 0;
    uint64_t m_zoomCentre = 0;
    uint64_t m_selectionStart = 0, m_selectionEnd = 0;
    uint64_t m_axisWidth = 0;
    uint64_t m_indicatorPixel = 0;
    uint64_t m_leftViewPixel = 0;
    uint64_t m_dataStartPixel = 0, m_dataEndPixel = 0;
    int m_cursorX = 0;
    double m_secondsPerPixel = 0;
    int m_infoPanelWidth = 0;
    int m_headerHeight = 0;
    int m_rowHeight = 0;
    int m_rulerCapWidth = 0;
    int m_rulerLabelTop = 0;
    int m_rulerBaseline = 0;
    int m_hoverPart = kPartNone;
    QBasicTimer m_autoScrollTimer;
    int m_visibleRows = 0;
    std::vector<std::shared_ptr<TIME_LINE>> m_rows;
};
