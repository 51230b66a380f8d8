/*
 * Draws recordings as coloured segments on a time axis, one row per source, and turns mouse input
 * into zooming, scrolling, moving the indicator and selecting a span. Positions are held both as
 * whole seconds and as pixels counted from time zero; ApplyScale recomputes the pixels when the
 * scale or the data range changes, and SetViewLeft moves the view. Changes mark work rather than
 * draw: Invalidate collects dirty bits for paintEvent, and a row's pendingWork bits make
 * LayoutSegments recompute it before it is next drawn. Skin sizes must be loaded before the first
 * layout, since the rectangles are built from them.
 */
#include "views/time_line_ctrl.h"

#include "app/utilities.h"
#include "media/playback/media_sequence.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/drag_drop.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

// Ordered from coarse to fine. The last column is the level's first step and must ascend, because
// GetLevelOfStep stops at the first level that starts beyond the step. Within a level each step
// widens a tick by one pixel: the first level covers steps 0 to 7 with ticks 9 to 16 pixels wide.
constexpr CTimeLineCtrl::ZOOM_LEVEL kZoomLevels[CTimeLineCtrl::kLevelCount] = {
    {12, 600, 9, 16, 0}, {12, 300, 9, 16, 8}, {15, 120, 9, 16, 16}, {15, 60, 9, 16, 24},
    {10, 30, 9, 16, 32}, {12, 5, 6, 13, 40},  {15, 2, 6, 11, 48},   {10, 1, 6, 11, 54},
};

constexpr uint64_t kTimeLineDaySeconds = 86400;
// How far outside the view segments and scroll limits reach.
constexpr uint64_t kViewMargin = 10;
// While the mouse is held beyond an end of the rows, each timer tick moves the view by about its
// distance from the edge, held between kAutoScrollKeep and kAutoScrollStep: 5 to 50 pixels every
// 100 ms.
constexpr int kAutoScrollMs = 100;
constexpr uint64_t kAutoScrollStep = 50;
constexpr uint64_t kAutoScrollKeep = 5;

uint64_t NodeStartSeconds(const CMediaSequence* node) {
    return node->GetStartTime() / kMicrosPerSecond;
}

uint64_t NodeEndSeconds(const CMediaSequence* node) {
    return node->GetEndTime() / kMicrosPerSecond;
}

bool IsAlarmRecordType(int type) {
    return type == 4 || type == 5 || type == 6 || type == 7 || type == 11;
}

QCursor SplitCursor() {
    return QCursor(Qt::SplitHCursor); // resource 236: a double bar with arrows left and right
}

QCursor BandCursor() {
    return QCursor(Qt::CrossCursor); // resource 242: a small cross
}

} // namespace

// Ranges are half-open, so 0 to 10 and 10 to 20 do not meet, and an empty range meets nothing.
// Works for seconds and pixels alike. The outputs may be null and stay untouched when the result
// is false.
bool IntersectTimeRange(uint64_t a1, uint64_t b1, uint64_t a2, uint64_t b2, uint64_t* start, uint64_t* end) {
    const uint64_t s = std::max(a1, a2);
    const uint64_t e = std::min(b1, b2);
    if (s >= e)
        return false;
    if (start != nullptr)
        *start = s;
    if (end != nullptr)
        *end = e;
    return true;
}

const CTimeLineCtrl::ZOOM_LEVEL& CTimeLineCtrl::GetZoomLevel(int level) {
    return kZoomLevels[std::clamp(level, 0, kLevelCount - 1)];
}

// A step below zero gives level 0, and one past the table stays in the last level. Step 41 passes
// the first steps 8, 16, 24, 32 and 40 but not 48, so its level is 5.
int CTimeLineCtrl::GetLevelOfStep(int step) {
    int level = 0;
    while (level + 1 < kLevelCount && kZoomLevels[level + 1].firstStep <= step)
        ++level;
    return level;
}

// Step 41 lies one past the first step of its level, 40, whose narrowest tick is 6 pixels, so its
// ticks are 7 pixels wide.
int CTimeLineCtrl::GetPixelsPerTickOfStep(int step) {
    const ZOOM_LEVEL& z = GetZoomLevel(GetLevelOfStep(step));
    return z.minPixelsPerTick + (step - z.firstStep);
}

// Seconds are shown once labels stand a minute or less apart. Twelve ticks of 5 seconds make
// exactly 60 and still show seconds; ten ticks of 30 make 300 and do not.
const char* CTimeLineCtrl::LabelFormatOfStep(int step) {
    const ZOOM_LEVEL& z = GetZoomLevel(GetLevelOfStep(step));
    return z.ticksPerLabel * z.secondsPerTick > 60 ? "%H:%M" : "%H:%M:%S";
}

// Gives the three shades of a segment's frame: 1 is the light edge, 2 the dark edge, and any other
// value the plain fill.
COLORREF CTimeLineCtrl::RecordColor(int recordType, int which) {
    static const COLORREF kNormal = RGB(154, 193, 187);
    static const COLORREF kAlarm = RGB(217, 148, 159);
    const COLORREF fill = IsAlarmRecordType(recordType) ? kAlarm : kNormal;
    if (which == 1)
        return BlendColor(192, fill, RGB(255, 255, 255));
    if (which == 2)
        return BlendColor(127, fill, RGB(0, 0, 0));
    return fill;
}

// Fractions of a second are dropped, so a time that passes through here and back through
// DateTimeOf comes out on a whole second.
uint64_t CTimeLineCtrl::SecondsOf(const COleDateTime& time) {
    return OleDateTimeToMicroseconds(time) / kMicrosPerSecond;
}

COleDateTime CTimeLineCtrl::DateTimeOf(uint64_t seconds) {
    return MicrosecondsToOleDateTime(seconds * kMicrosPerSecond);
}

// Seconds are split into calendar fields as UTC, without a time zone shift, which agrees with the
// day boundaries taken as multiples of 86400 elsewhere. A result that does not fit the 100 bytes
// comes back empty, because strftime then reports length 0.
QString CTimeLineCtrl::FormatSeconds(uint64_t seconds, const QString& format) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm fields {};
    if (gmtime_r(&t, &fields) == nullptr)
        return QString();
    char text[100] = {};
    const size_t length = strftime(text, sizeof text, format.toUtf8().constData(), &fields);
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

CTimeLineCtrl::CTimeLineCtrl() : QWidget(nullptr), CAppearanceClient(this) {
    // Dividing down to whole days and multiplying back gives the midnight that began the current
    // day. View, data range and indicator all start there, so the range is empty until
    // UpdateDataRange finds recordings.
    const uint64_t today = CurrentStreamTime() / kMicrosPerSecond / kTimeLineDaySeconds * kTimeLineDaySeconds;
    m_indicatorTime = today;
    m_viewStart = today;
    m_dataStart = today;
    m_dataEnd = today;
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget, which its
    // copy of the cache does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTimeLineCtrl::~CTimeLineCtrl() {
    ZoomStepChanged.disconnect_all_slots();
    ScrollRangeChanged.disconnect_all_slots();
    VisibleRangeChanged.disconnect_all_slots();
    IndicatorDropped.disconnect_all_slots();
    SelectionChanged.disconnect_all_slots();
    // Gives back the reference that SetRowRecords took on each row's source.
    for (const auto& row : m_rows) {
        if (row->records != nullptr)
            row->records->Release();
    }
}

BOOL CTimeLineCtrl::Create(QWidget* parent, const CRect& rect, UINT /*id*/) {
    setParent(parent);
    setGeometry(rect.ToQRect());
    AttachHandle();
    // Creation: the client size, skin, texts and the coarsest step; then the first size.
    m_client = CRect(0, 0, rect.Width(), rect.Height());
    // The order matters: ApplySkin loads the row, header and panel sizes that OnSize lays out
    // with, and the zoom step sets the scale that turns the view start into a pixel there.
    ApplySkin();
    ApplyTexts();
    SetZoomStep(0, FALSE);
    OnSize(rect.Width(), rect.Height());
    show();
    return TRUE;
}

void CTimeLineCtrl::ApplySkin() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_rulerBitmap.LoadFromSkin(QStringLiteral("time_ruler"));
    m_handleBitmap.LoadFromSkin(QStringLiteral("indicator_handle"));
    m_tipBitmap.LoadFromSkin(QStringLiteral("time_tip"));
    // The ruler bitmap is a left cap, one column to stretch and a right cap. With a width of 21
    // the cap is 10, column 10 is stretched, and the right cap starts at column 11.
    m_rulerCapWidth = (m_rulerBitmap.GetWidth() - 1) / 2;
    m_infoPanelWidth = manager.GetLayoutInt(QStringLiteral("ID_Layout_timeline_info_panel_width"));
    // The header is at least as high as the ruler bitmap, because RecalcRects places the ruler
    // upwards from the top of the rows and it would otherwise begin above the client area.
    m_headerHeight = std::max(manager.GetLayoutInt(QStringLiteral("ID_Layout_timeline_info_header_height")),
                              m_rulerBitmap.GetHeight());
    m_rowHeight = manager.GetLayoutInt(QStringLiteral("ID_Layout_timeline_timeline_height"));
    m_rulerLabelTop = manager.GetLayoutInt(QStringLiteral("ID_Layout_timeline_ruler_client_top"));
    m_rulerBaseline = manager.GetLayoutInt(QStringLiteral("ID_Layout_timeline_ruler_client_bottom"));
    manager.GetFont(&m_rulerTimeFont, QStringLiteral("ID_font_timeline_ruler_time"));
    manager.GetFont(&m_rulerDateFont, QStringLiteral("ID_font_timeline_ruler_date"));
    manager.GetFont(&m_indicatorPosFont, QStringLiteral("ID_font_timeline_indicator_pos_text"));
    manager.GetFont(&m_font, QStringLiteral("ID_font_timeline"));
    manager.GetFont(&m_displayFont, QStringLiteral("ID_font_timeline_display"));
    auto color = [&manager](const char* key) { return manager.GetColor(QLatin1String(key), RGB(0, 0, 0)); };
    m_bkgndColor = color("ID_color_timeline_bkgnd");
    m_gridlineColor = color("ID_color_timeline_gridline");
    m_rulerBkgndColor = color("ID_color_timeline_ruler_bkgnd");
    m_timeTipBkgndColor = color("ID_color_timeline_time_tip_bkgnd");
    m_timeTipTextColor = color("ID_color_timeline_time_tip_text");
    m_indicatorColor = color("ID_color_timeline_indicator");
    m_cursorIndicatorColor = color("ID_color_timeline_cursor_indicator");
    m_scaleTextColor = color("ID_color_timeline_scale_text");
    m_scaleLineColor = color("ID_color_timeline_scale_line");
    m_scaleTrunkLineColor = color("ID_color_timeline_scale_trunk_line");
    // Read with the skin though nothing here draws with them.
    for (const char* key :
         {"ID_color_timeline_panel_face", "ID_color_timeline_face", "ID_color_timeline_text",
          "ID_color_timeline_indicator_pos_text", "ID_color_timeline_indicator_drag_pos_text"})
        color(key);
    // The strip has to go as well as the cache: DrawRuler rebuilds it only when its size changes,
    // so a new skin with a ruler of the same size would keep the old picture.
    m_paintCache = QImage();
    m_rulerStrip = QImage();
    Invalidate(kDirtyAll);
}

void CTimeLineCtrl::ApplyTexts() {
    m_shortDateFormat = AppText("ID_string_timeline_short_date");
    m_longDateFormat = AppText("ID_string_timeline_long_date");
    Invalidate(kDirtyAll);
}

// Bits add up until the next paintEvent takes them all, so several changes in a row cost one
// repaint.
void CTimeLineCtrl::Invalidate(int dirtyBits) {
    m_dirty |= dirtyBits;
    update();
}

// ---- rows

void CTimeLineCtrl::AddRow(const QString& name) {
    auto row = std::make_shared<TIME_LINE>();
    row->name = name;
    row->segments.resize(1); // the head sentinel
    m_rows.push_back(std::move(row));
}

// Row rectangles and the data range are not recomputed here; RelayoutRows does both. The flags are
// compared as true or false, so a call that changes nothing leaves m_visibleRows and the selection
// alone.
void CTimeLineCtrl::ShowRow(int row, BOOL visible) {
    if (row < 0 || row >= GetRowCount())
        return;
    TIME_LINE& line = *m_rows[row];
    if ((line.visible != FALSE) == (visible != FALSE))
        return;
    line.visible = visible ? TRUE : FALSE;
    if (visible) {
        ++m_visibleRows;
        // A hidden row may have been given new records without being marked, so its segments are
        // computed afresh when it appears.
        line.pendingWork = 1;
    } else {
        --m_visibleRows;
    }
    ClearSelection();
}

// Exchanging the rows moves the names along, and exchanging the names puts them back: with A at 0
// and B at 1, position 0 is still called A but shows the other records. Both rows are marked
// because their segments' rectangles hold the old top and bottom.
void CTimeLineCtrl::SwapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= GetRowCount() || b >= GetRowCount() || a == b)
        return;
    std::swap(m_rows[a], m_rows[b]);
    // The names belong to the positions.
    std::swap(m_rows[a]->name, m_rows[b]->name);
    m_rows[a]->pendingWork = 1;
    m_rows[b]->pendingWork = 1;
    LayoutRows();
}

// A source whose root is itself a leaf is a single recording, so the root serves as the only top
// node; otherwise the root's children are the recordings.
const CMediaSequence* CTimeLineCtrl::FirstTopNode(const CMediaStreamSource* source) {
    const CMediaSequence* root = source != nullptr ? source->GetSequence() : nullptr;
    if (root == nullptr)
        return nullptr;
    return root->IsLeaf() ? root : root->GetFirstChild();
}

// Replaces what a row shows. The segments keep bare pointers into the source's sequence, so they
// are rebuilt in the same call that releases the old source. A null source leaves the row with
// just its head sentinel.
void CTimeLineCtrl::SetRowRecords(int row, CMediaStreamSource* source) {
    if (row < 0 || row >= GetRowCount())
        return;
    TIME_LINE& line = *m_rows[row];
    if (source == line.records)
        return;
    // The row holds its source so that the segments' nodes live as long as the row shows them.
    if (source != nullptr)
        source->AddRef();
    if (line.records != nullptr)
        line.records->Release();
    line.records = source;
    line.segments.resize(1);
    // Runs parallel to segments: entry i is the latest end among segments 1 to i. Ends of 100, 80
    // and 120 give 0, 100, 100, 120 and again 120 for the tail. As it never decreases,
    // LayoutSegments can search it by halves even when recordings overlap.
    line.latestEnd.assign(1, 0);
    line.firstInView = 0;
    if (source != nullptr) {
        for (const CMediaSequence* node = FirstTopNode(source); node != nullptr;
             node = node->GetNextSibling()) {
            const int type = node->GetRecordType();
            TIME_SEGMENT segment;
            segment.node = node;
            segment.light = RecordColor(type, 1);
            segment.fill = RecordColor(type, 0);
            segment.dark = RecordColor(type, 2);
            line.segments.push_back(segment);
            line.latestEnd.push_back(std::max(line.latestEnd.back(), NodeEndSeconds(node)));
        }
        line.segments.emplace_back(); // the tail sentinel
        line.latestEnd.push_back(line.latestEnd.back());
    }
    // A hidden row just stores its records; ShowRow marks it for layout when it becomes visible.
    if (line.visible) {
        ClearSelection();
        UpdateDataRange();
        line.pendingWork = 1;
        Invalidate(kDirtyAll);
    }
}

void CTimeLineCtrl::RelayoutRows() {
    LayoutRows();
    UpdateDataRange();
}

// Stacks the visible rows in a block centred in the rows area: two rows of 30 in a height of 100
// start 20 below its top. If they need more height than there is, the block starts at the top and
// the last rows run past the bottom.
void CTimeLineCtrl::LayoutRows() {
    const CRect& a = m_rowsArea;
    const int blockHeight = std::min(m_rowHeight * m_visibleRows, a.Height());
    const int blockTop = a.top + (a.Height() - blockHeight) / 2;
    m_rowsBlock = CRect(a.left, blockTop, a.right, blockTop + blockHeight);
    int y = blockTop;
    for (const auto& row : m_rows) {
        if (!row->visible)
            continue;
        // The first pixel of each row is left to the gridline that DrawBody draws at the same y,
        // so a row's rectangle is one pixel lower than m_rowHeight.
        row->rect = CRect(a.left, y + 1, a.right, y + m_rowHeight);
        y += m_rowHeight;
    }
}

// Takes the earliest start and latest end over visible rows that have recordings, cut at the axis
// end. The starting values are reversed on purpose: if no row contributes, earliest stays at or
// above latest, which is how the empty case is recognised.
void CTimeLineCtrl::UpdateDataRange() {
    uint64_t earliest = m_axisEnd;
    uint64_t latest = 0;
    for (const auto& row : m_rows) {
        if (!row->visible || row->records == nullptr)
            continue;
        const CMediaSequence* root = row->records->GetSequence();
        if (root == nullptr || root->IsEmpty())
            continue;
        earliest = std::min(earliest, root->GetStartTime() / kMicrosPerSecond);
        latest = std::max(latest, root->GetEndTime() / kMicrosPerSecond);
    }
    latest = std::min(latest, m_axisEnd);
    if (earliest >= latest) {
        // Without data the range collapses onto the indicator, so the indicator keeps its time and
        // the view goes to it.
        m_dataStart = m_dataEnd = m_viewStart = m_indicatorTime;
        m_hasData = FALSE;
    } else {
        m_dataStart = earliest;
        m_dataEnd = latest;
        // View and indicator are pulled into the new range, and ApplyScale then derives their
        // pixels from these times.
        m_viewStart = std::clamp(m_viewStart, m_dataStart, m_dataEnd);
        m_indicatorTime = std::clamp(m_indicatorTime, m_dataStart, m_dataEnd);
        m_hasData = TRUE;
    }
    ApplyScale(0);
}

// Overwrites the pending bits rather than adding to them. Bit 1 asks for the segments and bit 2
// for the selection box; -1 sets both.
void CTimeLineCtrl::MarkAllRows(int work) {
    for (const auto& row : m_rows)
        row->pendingWork = work;
}

// ---- arithmetic

uint64_t CTimeLineCtrl::TimeToPixel(uint64_t seconds) const {
    if (m_secondsPerPixel <= 0)
        return 0;
    return static_cast<uint64_t>(static_cast<double>(seconds) / m_secondsPerPixel + 0.9);
}

uint64_t CTimeLineCtrl::PixelToTime(uint64_t pixel) const {
    return static_cast<uint64_t>(static_cast<double>(pixel) * m_secondsPerPixel);
}

// Pixels counted from time zero can exceed 32 bits, but the difference wraps correctly as long as
// it fits an int: pixel 4294967290 with the view at 4294967300 gives -10. LayoutSegments therefore
// limits far ends to just outside the view before calling this.
int CTimeLineCtrl::PixelToClientX(uint64_t pixel) const {
    return static_cast<int32_t>(static_cast<uint32_t>(pixel) - static_cast<uint32_t>(m_leftViewPixel));
}

// A drag can report an x left of the control. With the view at pixel 30, an x of -50 would wrap to
// a huge unsigned number, so it gives 0.
uint64_t CTimeLineCtrl::ClientXToPixel(int x) const {
    if (x < 0 && static_cast<uint64_t>(-static_cast<int64_t>(x)) > m_leftViewPixel)
        return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(m_leftViewPixel) + x);
}

// Keeps the indicator on the data. The upper bound is raised to at least the lower one because
// std::clamp requires ordered bounds.
uint64_t CTimeLineCtrl::ClientXToDataPixel(int x) const {
    return std::clamp(ClientXToPixel(x), m_dataStartPixel, std::max(m_dataStartPixel, m_dataEndPixel));
}

// Scrolling may go kViewMargin pixels beyond the data on both sides, within the axis: data from
// pixel 5 to 200 gives limits 0 and 210.
void CTimeLineCtrl::GetScrollLimits(uint64_t* lowest, uint64_t* highest) const {
    *lowest = m_dataStartPixel <= kViewMargin ? 0 : m_dataStartPixel - kViewMargin;
    *highest = m_axisWidth > m_dataEndPixel + kViewMargin ? m_dataEndPixel + kViewMargin : m_axisWidth;
}

// What is left for the rows beside the info panel and under the header. It stays at least one
// pixel wide and high, however small the client area is.
void CTimeLineCtrl::GetTimeAreaRect(const RECT& client, RECT* out) const {
    out->left = client.left;
    out->right = std::max(static_cast<int>(client.left) + 1,
                          static_cast<int>(client.right) - m_rulerCapWidth - m_infoPanelWidth);
    out->top = client.top + m_headerHeight;
    out->bottom = std::max(static_cast<int>(out->top) + 1, static_cast<int>(client.bottom));
}

// The ruler sits directly on top of the rows, and m_timeArea joins both, so it serves as the clip
// for drawing and the outer test for the mouse. The panel rectangles start at the right end of the
// rows and so include the ruler's right cap.
void CTimeLineCtrl::RecalcRects() {
    RECT a;
    GetTimeAreaRect(m_client, &a);
    m_rowsArea = a;
    m_timeArea = m_rowsArea;
    m_timeArea.top -= m_rulerBitmap.GetHeight();
    m_ruler = m_timeArea;
    m_ruler.bottom = m_rowsArea.top;
    m_infoHeader = CRect(m_rowsArea.right, m_client.top, m_client.right, m_client.top + m_headerHeight);
    m_infoBody = CRect(m_rowsArea.right, m_client.top + m_headerHeight, m_client.right, m_client.bottom);
    LayoutRows();
}

void CTimeLineCtrl::RecalcLayout() {
    RecalcRects();
    ReclampView();
}

// Starts from the view's time rather than its pixel, so after a resize the same moment stays at
// the left edge unless the scroll limits forbid it.
void CTimeLineCtrl::ReclampView() {
    uint64_t lowest = 0, highest = 0;
    GetScrollLimits(&lowest, &highest);
    ScrollTo(TimeToPixel(m_viewStart), lowest, highest);
}

// Changes the scale while holding a chosen moment in the middle of the view. What was in view must
// be read first, because those pixels have a meaning only at the old scale. An unchanged step or
// one out of range is ignored.
void CTimeLineCtrl::SetZoomStep(int step, BOOL redraw) {
    if (step == m_zoomStep || step < 0 || step >= kZoomStepCount)
        return;
    const bool haveArea = !m_rowsArea.IsRectEmpty();
    bool selectionVisible = false;
    bool indicatorInView = false;
    uint64_t selectionMiddle = 0;
    uint64_t anchor = 0;
    if (haveArea) {
        const uint64_t rightTime = PixelToTime(m_leftViewPixel + m_rowsArea.Width());
        uint64_t s = 0, e = 0;
        if (IntersectTimeRange(m_viewStart, rightTime, m_selectionStart, m_selectionEnd, &s, &e)) {
            selectionVisible = true;
            // The middle of the visible part of the selection, not of the whole: a selection from
            // 100 to 900 in a view that ends at 300 gives 200 when the view starts at or before
            // 100.
            selectionMiddle = s + (e - s) / 2;
        }
        indicatorInView = GetIndicatorVisibility() >= 2;
        // The centre of the previous zoom is used again as long as nothing has scrolled since, so
        // a series of zoom steps does not drift through rounding or through the scroll limits.
        if (m_zoomCentre != 0)
            anchor = m_zoomCentre;
        else
            anchor = rightTime > m_viewStart ? m_viewStart + (rightTime - m_viewStart) / 2 : m_viewStart;
    }

    const ZOOM_LEVEL& z = GetZoomLevel(GetLevelOfStep(step));
    m_zoomStep = step;
    m_level = GetLevelOfStep(step);
    m_ticksPerLabel = z.ticksPerLabel;
    m_secondsPerTick = z.secondsPerTick;
    m_pixelsPerTick = GetPixelsPerTickOfStep(step);
    const double previous = m_secondsPerPixel;
    // 600 seconds over 9 pixels give 66.7 seconds per pixel at step 0. A higher step always gives
    // a smaller value, so going up in steps zooms in.
    m_secondsPerPixel = static_cast<double>(m_secondsPerTick) / m_pixelsPerTick;
    const bool zoomIn = m_secondsPerPixel < previous;
    m_axisWidth = TimeToPixel(m_axisEnd);

    uint64_t centre = 0;
    if (haveArea) {
        // Zooming in goes to what the user is likely to be looking at: the selection first, then
        // the indicator, then the anchor. Zooming out keeps the anchor, so the picture widens
        // around its middle.
        if (zoomIn)
            centre = selectionVisible ? selectionMiddle : indicatorInView ? m_indicatorTime : anchor;
        else
            centre = anchor;
    }
    ApplyScale(centre);
    ZoomStepChanged(this, static_cast<unsigned int>(step));
    MarkAllRows(-1);
    if (redraw)
        Invalidate(kDirtyBody);
}

// Recomputes pixel positions from the times, which stay valid across scales. A centre of 0 means
// none is wanted, and the view then keeps its start time.
void CTimeLineCtrl::ApplyScale(uint64_t centreTime) {
    m_dataStartPixel = TimeToPixel(m_dataStart);
    m_dataEndPixel = TimeToPixel(m_dataEnd);
    uint64_t lowest = 0, highest = 0;
    GetScrollLimits(&lowest, &highest);
    // Listeners learn the new limits before ScrollTo reports the visible range that lies within
    // them.
    ScrollRangeChanged(this, lowest, highest);
    m_indicatorPixel = TimeToPixel(m_indicatorTime);
    if (centreTime > 0) {
        const uint64_t c = TimeToPixel(centreTime);
        const uint64_t span = static_cast<uint64_t>(std::max(m_rowsArea.Width() - 1, 0));
        const uint64_t half = span / 2;
        // For an area 801 pixels wide the span is 800 and half of it 400, so a centre at pixel
        // 1000 puts the left edge at 600. A centre closer to zero than that starts the view at 0.
        uint64_t left = c <= half ? 0 : c - half;
        left = std::min(left, m_axisWidth > span ? m_axisWidth - span : 0);
        ScrollTo(left, lowest, highest);
        // Must follow ScrollTo, since SetViewLeft clears the centre on every move.
        m_zoomCentre = centreTime;
    } else {
        ScrollTo(TimeToPixel(m_viewStart), lowest, highest);
    }
}

// Applies the limits in order of weight: axis end, highest, then lowest. When the view is wider
// than the range, the last test wins and the data lies at the left: with limits 90 and 500 and w
// at 799, pixel 300 exceeds by 599, drops to 0 and ends at 90.
void CTimeLineCtrl::ScrollTo(uint64_t pixel, uint64_t lowest, uint64_t highest) {
    const uint64_t w = static_cast<uint64_t>(std::max(m_rowsArea.Width() - 1, 0));
    pixel = std::min(pixel, m_axisWidth > w ? m_axisWidth - w : 0);
    if (pixel + w > highest) {
        const uint64_t excess = pixel + w - highest;
        pixel = excess > pixel ? 0 : pixel - excess;
    }
    if (pixel < lowest)
        pixel = lowest;
    SetViewLeft(pixel);
}

// Sets the view's left edge as pixel and time together, without limits or a repaint; callers see
// to both. All rows are marked because their rectangles are relative to this edge. The reported
// range includes its last pixel.
void CTimeLineCtrl::SetViewLeft(uint64_t pixel) {
    m_viewStart = PixelToTime(pixel);
    m_zoomCentre = 0;
    m_leftViewPixel = pixel;
    MarkAllRows(-1);
    VisibleRangeChanged(this, pixel, pixel + m_rowsArea.Width() - 1);
}

// Moves back to the tick at or before the left edge, or one tick further if the view already
// starts on it. With ticks of 300 seconds and 10 pixels, a left edge at 33 goes to 30, and one at
// 30 goes to 20.
void CTimeLineCtrl::ScrollLineLeft() {
    if (m_secondsPerTick <= 0)
        return;
    uint64_t p = m_viewStart / m_secondsPerTick * m_pixelsPerTick;
    if (p >= m_leftViewPixel)
        p = p >= static_cast<uint64_t>(m_pixelsPerTick) ? p - m_pixelsPerTick : 0;
    uint64_t lowest = 0, highest = 0;
    GetScrollLimits(&lowest, &highest);
    ScrollTo(p, lowest, highest);
    Invalidate(kDirtyBody);
}

// Brings the next tick to the last visible pixel. With ticks 10 pixels apart and the last pixel at
// 133, the tick before it is at 130, so the view moves by 130 + 10 - 133 = 7. If a tick is already
// there, it moves one whole tick.
void CTimeLineCtrl::ScrollLineRight() {
    if (m_secondsPerTick <= 0)
        return;
    const uint64_t last = m_leftViewPixel + m_rowsArea.Width() - 1;
    const uint64_t p = PixelToTime(last) / m_secondsPerTick * m_pixelsPerTick;
    uint64_t left = m_leftViewPixel;
    if (p > last)
        left += p - last;
    else if (p < last)
        left = left + p + m_pixelsPerTick - last;
    else if (p < m_axisWidth)
        left += m_pixelsPerTick;
    uint64_t lowest = 0, highest = 0;
    GetScrollLimits(&lowest, &highest);
    ScrollTo(left, lowest, highest);
    Invalidate(kDirtyBody);
}

// ---- indicator and selection

int CTimeLineCtrl::GetIndicatorVisibility() const {
    // The handle bitmap holds two frames side by side, so a quarter of its width is half a frame.
    const uint64_t q = static_cast<uint64_t>(m_handleBitmap.GetWidth() / 2 / 2);
    const uint64_t i = m_indicatorPixel;
    const uint64_t spanStart = i <= q ? 0 : i - q;
    const uint64_t spanEnd = i + q;
    uint64_t s = 0, e = 0;
    if (!IntersectTimeRange(spanStart, spanEnd, m_leftViewPixel, m_leftViewPixel + m_rowsArea.Width(), &s,
                            &e))
        return 0;
    if (i < s || i >= e)
        return 1;
    if (s == spanStart && e == spanEnd)
        return 3;
    return 2;
}

// Scrolls so that the indicator shows, in the way the mode bits ask: small steps during a drag, a
// jump to the left or right edge otherwise, and room for the whole handle with kFollowMargin.
// Returns whether a repaint is due; with the margin bit that is always TRUE.
BOOL CTimeLineCtrl::EnsureIndicatorVisible(int mode) {
    const uint64_t width = static_cast<uint64_t>(std::max(m_rowsArea.Width(), 0));
    const uint64_t s = m_leftViewPixel;
    const uint64_t e = s + width;
    const uint64_t i = m_indicatorPixel;
    BOOL scrolled = FALSE;
    if (i < s || i >= e) {
        if ((mode & kFollowDrag) && e > m_dataStartPixel && s < m_dataEndPixel + 1) {
            if (i < s) {
                const uint64_t gap = s > m_dataStartPixel ? s - m_dataStartPixel : 0;
                const uint64_t step = std::min(gap, kAutoScrollStep);
                const uint64_t keep = std::min(gap, kAutoScrollKeep);
                // Leftwards with the view at 1000 and data from 900, an indicator at 900 is held
                // to 950 and the view starts there too. One at 998 stays, but the view still moves
                // 5 pixels to 995. Near the data's start both amounts shrink to what is left.
                const uint64_t newIndicator = std::max(i, s - step);
                SetIndicatorPixel(newIndicator);
                SetViewLeft(std::min(s - keep, newIndicator));
            } else {
                const uint64_t gap = m_dataEndPixel + 1 > e ? m_dataEndPixel + 1 - e : 0;
                const uint64_t step = std::min(gap, kAutoScrollStep);
                const uint64_t keep = std::min(gap, kAutoScrollKeep);
                // Mirror of the left case. With the view ending at 1800 and far more data to the
                // right, an indicator at 1900 is held to 1850 and the view moves by 51, which
                // makes 1850 its last visible pixel.
                const uint64_t newIndicator = std::min(i, e + step);
                SetIndicatorPixel(newIndicator);
                SetViewLeft(s + std::max(keep, newIndicator - e + 1));
            }
        } else {
            uint64_t lowest = 0, highest = 0;
            GetScrollLimits(&lowest, &highest);
            const uint64_t w = width > 0 ? width - 1 : 0;
            // With no edge requested, the one on the side where the indicator lies is used, so the
            // view moves as little as possible.
            if ((mode & (kFollowLeftEdge | kFollowRightEdge)) == 0)
                mode |= i < s ? kFollowLeftEdge : kFollowRightEdge;
            if (mode & kFollowRightEdge)
                SetViewLeft(std::max(i, lowest + w) - w);
            else
                SetViewLeft(std::min(i, highest > w ? highest - w : 0));
        }
        scrolled = TRUE;
    }
    if (mode & kFollowMargin) {
        const uint64_t q = static_cast<uint64_t>(m_handleBitmap.GetWidth() / 4);
        uint64_t lowest = 0, highest = 0;
        GetScrollLimits(&lowest, &highest);
        // Read again, because the drag branch may have moved the indicator. With the view from
        // 1000, a width of 800 and q at 5, an indicator at 1002 moves the view to 997, and one at
        // 1798 moves it to 1004.
        const uint64_t indicator = m_indicatorPixel;
        const uint64_t low = std::max(indicator > q ? indicator - q : 0, lowest);
        const uint64_t high = std::min(indicator + q + 1, highest);
        if (low < m_leftViewPixel)
            SetViewLeft(low);
        else if (high >= m_leftViewPixel + width)
            SetViewLeft(high - width);
        return TRUE;
    }
    return scrolled;
}

// Here the pixel decides and the time follows from it, the reverse of SetIndicatorTime. Nothing is
// scrolled or repainted.
void CTimeLineCtrl::SetIndicatorPixel(uint64_t pixel) {
    m_indicatorPixel = pixel;
    m_indicatorTime = PixelToTime(pixel);
}

// Takes a position from outside, such as playback. It is ignored during a drag so that it cannot
// pull the indicator away from the mouse. The time is kept as given; its pixel is held within the
// data.
void CTimeLineCtrl::SetIndicatorTime(const COleDateTime& time, BOOL follow, BOOL redraw) {
    if (m_indicatorDragged)
        return;
    m_indicatorTime = SecondsOf(time);
    // Going forward, the indicator lands at the left edge when it leaves the view, so a full page
    // lies ahead of it. Going backward it lands at the right edge. The first update after a drop
    // just makes room for the handle, so the view does not jump.
    int mode = m_recentrePending ? kFollowMargin : kFollowLeftEdge;
    const uint64_t p = std::clamp(TimeToPixel(m_indicatorTime), m_dataStartPixel,
                                  std::max(m_dataStartPixel, m_dataEndPixel));
    int bits = 0;
    // Several seconds can share one pixel; then the line stays where it is and only the texts of
    // the info panel need drawing.
    if (p == m_indicatorPixel) {
        bits = redraw ? kDirtyInfo : 0;
    } else {
        // Has to be asked before m_indicatorPixel changes, as it refers to the old position.
        const bool wasInView = GetIndicatorVisibility() >= 2;
        if (p < m_indicatorPixel && !m_recentrePending)
            mode = kFollowRightEdge;
        bits = kDirtyBody | (redraw ? kDirtyInfo : 0);
        m_indicatorPixel = p;
        if (!follow)
            follow = wasInView && !m_userScrolling && !m_bandActive && !IsSelectionInView();
    }
    m_recentrePending = FALSE;
    // If the view moved, the body is repainted even when the caller asked for no redraw, since
    // every position in it has shifted.
    if (follow && EnsureIndicatorVisible(mode))
        Invalidate(bits | kDirtyBody);
    else if (redraw)
        Invalidate(bits);
}

// A cleared selection has both ends at 0 and so is never in view.
BOOL CTimeLineCtrl::IsSelectionInView() const {
    return TimeToPixel(m_selectionEnd) > m_leftViewPixel &&
           TimeToPixel(m_selectionStart) < m_leftViewPixel + m_rowsArea.Width();
}

// Listeners are told with 0, but just when there was a selection; calling this without one is
// silent. The repaint is left to the caller.
void CTimeLineCtrl::ClearSelection() {
    if (m_selectionStart >= m_selectionEnd)
        return;
    m_selectionStart = m_selectionEnd = 0;
    for (const auto& row : m_rows) {
        row->hasSelection = FALSE;
        row->selectionStart = row->selectionEnd = 0;
    }
    SelectionChanged(this, 0);
}

// Each visible row proposes the time itself if it lies in a recording, else the start of the next
// one, and the earliest proposal wins. At 250, a row with 100 to 200 and 300 to 400 proposes 300,
// one with 260 to 280 proposes 260, so the result is 260. A row with nothing later proposes 250,
// which then wins. Recordings have to be in order of start.
uint64_t CTimeLineCtrl::SnapToRecord(uint64_t seconds) const {
    bool any = false;
    uint64_t best = 0;
    for (const auto& row : m_rows) {
        if (!row->visible || row->records == nullptr)
            continue;
        uint64_t candidate = seconds;
        for (const CMediaSequence* node = FirstTopNode(row->records); node != nullptr;
             node = node->GetNextSibling()) {
            const uint64_t start = NodeStartSeconds(node);
            if (start <= seconds && seconds <= NodeEndSeconds(node))
                break;
            if (start > seconds) {
                candidate = start;
                break;
            }
        }
        best = any ? std::min(best, candidate) : candidate;
        any = true;
    }
    return any ? best : seconds;
}

// Turns the band into one span per touched row, trimmed to recordings at its ends, with gaps
// inside it kept. For recordings 100 to 200 and 300 to 400, a band from 50 to 250 selects 100 to
// 200, and one from 150 to 350 selects just that. The corners may come in any order.
// SelectionChanged is left to the end of the drag.
void CTimeLineCtrl::UpdateSelection(const RECT& band) {
    const int x1 = std::min(band.left, band.right), x2 = std::max(band.left, band.right);
    const int y1 = std::min(band.top, band.bottom), y2 = std::max(band.top, band.bottom);
    const uint64_t t1 = PixelToTime(ClientXToPixel(x1));
    const uint64_t t2 = PixelToTime(ClientXToPixel(x2));
    uint64_t overallStart = m_axisEnd;
    uint64_t overallEnd = 0;
    for (const auto& row : m_rows) {
        if (row->records == nullptr || !row->visible)
            continue;
        row->hasSelection = FALSE;
        row->selectionStart = row->selectionEnd = 0;
        if (!(row->rect.top <= y2 && row->rect.bottom > y1))
            continue;
        const CMediaSequence* node = FirstTopNode(row->records);
        while (node != nullptr && NodeEndSeconds(node) < t1)
            node = node->GetNextSibling();
        if (node == nullptr)
            continue;
        // A band lying wholly in a gap finds the recording after it: for 210 to 290 the start is
        // 300 and the end 290. The start < end test below rejects that.
        const uint64_t start = std::max(NodeStartSeconds(node), t1);
        uint64_t end = std::min(NodeEndSeconds(node), t2);
        for (node = node->GetNextSibling(); node != nullptr && NodeStartSeconds(node) <= t2;
             node = node->GetNextSibling())
            end = std::min(NodeEndSeconds(node), t2);
        if (start < end) {
            row->hasSelection = TRUE;
            row->selectionStart = start;
            row->selectionEnd = end;
            // Keep other pending work: a zoom inside the band drag still needs the segments redone.
            row->pendingWork |= 2;
            overallStart = std::min(overallStart, start);
            overallEnd = std::max(overallEnd, end);
        }
    }
    // The overall selection runs from the earliest start to the latest end of all rows, and is
    // reset to 0 when no row was hit.
    if (overallStart < overallEnd) {
        m_selectionStart = overallStart;
        m_selectionEnd = overallEnd;
    } else {
        m_selectionStart = m_selectionEnd = 0;
    }
}

// Both rectangles are one handle frame wide, so the line can be grabbed a few pixels beside where
// it is drawn. The handle stands on the ruler's baseline and the line runs from there to the
// bottom of the rows. Either output may be null.
BOOL CTimeLineCtrl::GetIndicatorRects(RECT* handle, RECT* line) const {
    if (!m_hasData)
        return FALSE;
    const int frameWidth = m_handleBitmap.GetWidth() / 2;
    const uint64_t half = static_cast<uint64_t>(frameWidth / 2);
    const uint64_t spanStart = m_indicatorPixel < half ? 0 : m_indicatorPixel - half;
    const uint64_t spanEnd = m_indicatorPixel + half;
    if (!IntersectTimeRange(spanStart, spanEnd, m_leftViewPixel, m_leftViewPixel + m_rowsArea.Width(),
                            nullptr, nullptr))
        return FALSE;
    const int x = PixelToClientX(spanStart);
    const int baseline = m_ruler.top + m_rulerBaseline;
    if (handle != nullptr)
        *handle = CRect(x, baseline - m_handleBitmap.GetHeight(), x + frameWidth, baseline);
    if (line != nullptr)
        *line = CRect(x, baseline, x + frameWidth, m_rowsArea.bottom);
    return TRUE;
}

int CTimeLineCtrl::HitTest(const POINT& point, RECT* partRect) const {
    if (!m_timeArea.PtInRect(point))
        return kPartNone;
    CRect handle, line;
    // The handle overlaps the ruler and the line overlaps the rows, so both are tested before the
    // parts under them. A disabled handle can never be hit.
    if (m_handleEnabled && GetIndicatorRects(&handle, &line)) {
        if (handle.PtInRect(point)) {
            if (partRect != nullptr)
                *partRect = handle;
            return kPartHandle;
        }
        if (line.PtInRect(point)) {
            if (partRect != nullptr)
                *partRect = line;
            return kPartLine;
        }
    }
    if (m_ruler.PtInRect(point)) {
        if (partRect != nullptr)
            *partRect = m_ruler;
        return kPartRuler;
    }
    if (partRect != nullptr)
        *partRect = m_rowsArea;
    return kPartRows;
}

// ---- segments

void CTimeLineCtrl::LayoutSegments(TIME_LINE& row) {
    const int work = row.pendingWork;
    row.pendingWork = 0;
    const uint64_t rightPixel = m_leftViewPixel + row.rect.Width();
    const uint64_t viewEnd = PixelToTime(rightPixel);
    // Segments cut by the view end 10 pixels outside it. That keeps the coordinates small and puts
    // the frame's edge out of sight, so a cut recording does not look as if it ended there.
    const uint64_t rightBound =
        m_axisWidth > rightPixel + kViewMargin ? rightPixel + kViewMargin : m_axisWidth;
    const uint64_t leftBound = m_leftViewPixel <= kViewMargin ? 0 : m_leftViewPixel - kViewMargin;

    if (work & 2) {
        if (row.selectionStart < row.selectionEnd &&
            IntersectTimeRange(row.selectionStart, row.selectionEnd, m_viewStart, viewEnd, nullptr,
                               nullptr)) {
            row.hasSelection = TRUE;
            row.selectionBox = CRect(
                PixelToClientX(std::max(TimeToPixel(row.selectionStart), leftBound)), row.rect.top - 1,
                PixelToClientX(std::min(TimeToPixel(row.selectionEnd), rightBound)) + 1, row.rect.bottom + 1);
        } else {
            row.hasSelection = FALSE;
        }
    }
    if (work & 1) {
        // Index 0 is the head sentinel, which no pass marks as in view. If nothing is found,
        // readers start there and stop at once.
        row.firstInView = 0;
        uint64_t previousRight = 0;
        // Every segment before the first whose latest end reaches the view start ends before it;
        // readers start at the first in view, so those keep their flags. From there on, the first
        // segment starting at or after the view's end closes the run, and so do all after it.
        const size_t tail = row.segments.size() < 2 ? 0 : row.segments.size() - 1;
        size_t i = tail == 0
                       ? 0
                       : static_cast<size_t>(std::lower_bound(row.latestEnd.begin() + 1,
                                                              row.latestEnd.begin() + tail, m_viewStart) -
                                             row.latestEnd.begin());
        for (; i < tail; ++i) {
            TIME_SEGMENT& segment = row.segments[i];
            const uint64_t s = NodeStartSeconds(segment.node);
            const uint64_t e = NodeEndSeconds(segment.node);
            if (s >= viewEnd) {
                segment.inView = 0;
                break;
            }
            if (e < m_viewStart) {
                segment.inView = 0;
                continue;
            }
            segment.inView = 1;
            uint64_t left = TimeToPixel(s);
            // The pixel of the end is included, so a recording shorter than a pixel still gets
            // one.
            const uint64_t right = std::min(TimeToPixel(e) + 1, rightBound);
            if (row.firstInView == 0) {
                row.firstInView = static_cast<int>(i);
                left = std::max(left, leftBound);
            } else if (left < previousRight) {
                // At 600 seconds per 9 pixels, a recording from 0 to 600 ends at 10 and the next,
                // starting at 600, would begin at 9; it is moved to 10. One that is covered
                // entirely becomes empty, and DrawSegments skips it.
                left = std::min(previousRight, right); // end to end, never past its own end
            }
            segment.rect = CRect(PixelToClientX(left), row.rect.top, PixelToClientX(right), row.rect.bottom);
            previousRight = right;
        }
    }
}

std::vector<CRect> CTimeLineCtrl::GetSegmentRects(int row) {
    std::vector<CRect> rects;
    if (row < 0 || row >= GetRowCount())
        return rects;
    TIME_LINE& line = *m_rows[row];
    if (line.pendingWork != 0)
        LayoutSegments(line);
    for (size_t i = static_cast<size_t>(line.firstInView);
         i < line.segments.size() && line.segments[i].inView; ++i)
        rects.push_back(line.segments[i].rect);
    return rects;
}

// ---- painting

void CTimeLineCtrl::paintEvent(QPaintEvent*) {
    // Bits are taken and cleared before drawing, so an Invalidate during the drawing counts for
    // the next paint. With no bits set, as when the window is uncovered, the cache is simply
    // copied.
    int dirty = m_dirty;
    m_dirty = 0;
    if (m_paintCache.isNull() || m_paintCache.size() != size()) {
        // Opaque like the control, as the screen is: the copy to the screen is a plain copy, no
        // blend of every pixel.
        m_paintCache = QImage(size(), QImage::Format_RGB32);
        dirty = kDirtyAll;
    }
    if (dirty != 0 && !m_paintCache.isNull()) {
        QPainter dc(&m_paintCache);
        // The background and the ruler's two caps lie outside DrawBody's clip, so they are drawn
        // just on a full repaint and stay in the cache through partial ones.
        if (dirty == kDirtyAll) {
            dc.fillRect(m_client.ToQRect(), ColorFromRef(m_bkgndColor));
            const int cap = m_rulerCapWidth;
            BlitBitmap(&dc, m_rulerBitmap, m_ruler.left - cap, m_ruler.top, cap, m_rulerBitmap.GetHeight(), 0,
                       0);
            BlitBitmap(&dc, m_rulerBitmap, m_ruler.right, m_ruler.top, m_rulerBitmap.GetWidth() - cap - 1,
                       m_rulerBitmap.GetHeight(), cap + 1, 0);
        }
        if (dirty & kDirtyBody)
            DrawBody(dc, dirty == kDirtyAll);
        if (dirty & kDirtyInfo)
            DrawInfoPanel(dc);
    }
    QPainter screen(this);
    screen.drawImage(0, 0, m_paintCache);
    // The band is drawn on the screen and not into the cache, so the next copy removes it.
    // Inverting what is below keeps it visible on any colour.
    if (m_bandActive) {
        CRect band(m_band[0], m_band[1], m_band[2], m_band[3]);
        band.NormalizeRect();
        screen.setCompositionMode(QPainter::RasterOp_NotDestination);
        screen.setPen(QPen(Qt::black, 1));
        screen.setBrush(Qt::NoBrush);
        screen.drawRect(band.left, band.top, band.Width() - 1, band.Height() - 1);
    }
}

// Draws from back to front: ruler, rows' background, gridlines, segments, selection, indicator,
// cursor line. rowsFilled says that the background was just painted, which saves a second fill.
void CTimeLineCtrl::DrawBody(QPainter& dc, bool rowsFilled) {
    dc.save();
    dc.setClipRect(m_timeArea.ToQRect());
    dc.setFont(m_rulerTimeFont);
    DrawRuler(dc);
    if (!rowsFilled)
        dc.fillRect(m_rowsArea.ToQRect(), ColorFromRef(m_bkgndColor));
    dc.setPen(QPen(ColorFromRef(m_gridlineColor), 1));
    dc.drawLine(m_rowsArea.left, m_rowsBlock.top, m_rowsArea.right - 1, m_rowsBlock.top);
    int n = 0;
    for (const auto& row : m_rows) {
        if (!row->visible)
            continue;
        ++n;
        if (row->records != nullptr) {
            if (row->pendingWork != 0)
                LayoutSegments(*row);
            DrawSegments(dc, *row);
        }
        const int y = m_rowsBlock.top + n * m_rowHeight;
        dc.setPen(QPen(ColorFromRef(m_gridlineColor), 1));
        dc.drawLine(m_rowsArea.left, y, m_rowsArea.right - 1, y);
        // Must come after LayoutSegments, which clears this flag when the selection lies outside
        // the view.
        if (row->hasSelection)
            DrawRowSelection(dc, *row);
    }
    CRect handle, line;
    if (GetIndicatorRects(&handle, &line))
        DrawIndicator(dc, handle, line);
    // While the indicator is dragged it marks the mouse position itself, so the cursor line and
    // its time tip are left out.
    if (!m_indicatorDragged)
        DrawCursorLine(dc);
    dc.restore();
}

void CTimeLineCtrl::DrawSegments(QPainter& dc, const TIME_LINE& row) {
    // Each segment is a fill in a 3-D frame: light top and left, dark bottom and right. A row has only
    // three kinds of pixel line (its top, the lines inside, its bottom), so they are composed once
    // over the row's width and copied down the row, instead of filling five rectangles a segment.
    // Layers go fill, light, dark as when each is drawn over the one before; what no segment
    // covers keeps the rows' background, which is all a row holds before its segments.
    const CRect& area = row.rect;
    const int width = area.Width();
    const int height = area.Height();
    if (width <= 0 || height <= 0)
        return;
    // The buffer is kept between rows and paints, and remade when the width changes.
    if (m_segmentLines.width() != width)
        m_segmentLines = QImage(width, 3, QImage::Format_RGB32);
    m_segmentLines.fill(ColorFromRef(m_bkgndColor));
    enum { kTop = 0, kInside = 1, kBottom = 2 };
    auto span = [this, width](int line, int from, int to, COLORREF color) {
        // Segments reach outside the view, so each piece is cut to the row before writing;
        // otherwise it would run past the scan line.
        from = std::max(from, 0);
        to = std::min(to, width);
        if (from >= to)
            return;
        auto* pixels = reinterpret_cast<QRgb*>(m_segmentLines.scanLine(line));
        // A COLORREF has red in its low byte and a QRgb has blue there, so the channels are
        // repacked.
        std::fill(pixels + from, pixels + to, qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
    };
    // With fewer than three pixel lines the top line is also the bottom one.
    const bool topIsBottom = height == 1;
    auto each = [&row](auto paint) {
        for (size_t i = static_cast<size_t>(row.firstInView);
             i < row.segments.size() && row.segments[i].inView; ++i)
            if (!row.segments[i].rect.IsRectEmpty())
                paint(row.segments[i]);
    };
    each([&](const TIME_SEGMENT& s) {
        const int l = s.rect.left - area.left, r = s.rect.right - area.left;
        // A segment one pixel wide gets neither fill nor light edge. The dark pass below paints
        // its single column, so short recordings stay visible.
        if (r - l > 1)
            for (int line : {kTop, kInside, kBottom})
                span(line, l, r, s.fill);
    });
    each([&](const TIME_SEGMENT& s) {
        const int l = s.rect.left - area.left, r = s.rect.right - area.left;
        if (r - l <= 1)
            return;
        span(kTop, l, r - 1, s.light);
        span(kInside, l, l + 1, s.light);
        if (!topIsBottom)
            span(kTop, l, l + 1, s.light);
    });
    each([&](const TIME_SEGMENT& s) {
        const int l = s.rect.left - area.left, r = s.rect.right - area.left;
        for (int line : {kTop, kInside, kBottom})
            span(line, r - 1, r, s.dark);
        span(kBottom, l, r, s.dark);
        if (topIsBottom)
            span(kTop, l, r, s.dark);
    });
    dc.drawImage(QPoint(area.left, area.top), m_segmentLines, QRect(0, kTop, width, 1));
    // The inner lines stop one above the last, which comes from the bottom line. A row of height 1
    // shows just the top line, already dark by topIsBottom.
    for (int y = area.top + 1; y < area.bottom - 1; ++y)
        dc.drawImage(QPoint(area.left, y), m_segmentLines, QRect(0, kInside, width, 1));
    if (height >= 2)
        dc.drawImage(QPoint(area.left, area.bottom - 1), m_segmentLines, QRect(0, kBottom, width, 1));
}

void CTimeLineCtrl::DrawRowSelection(QPainter& dc, const TIME_LINE& row) {
    const CRect& box = row.selectionBox;
    // One less in each direction, since drawRect with a one-pixel pen adds a pixel at the right
    // and bottom.
    const QRect r(box.left, box.top, box.Width() - 1, box.Height() - 1);
    dc.fillRect(r, QColor(0, 0, 255, 64));
    dc.setPen(QPen(QColor(0, 0, 255, 255), 1));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(r);
}

// Draws the stretched strip, the baseline, the ticks and the labels for the current view. Tick
// numbers count from time zero, so a label stays on the same moment while the view scrolls.
void CTimeLineCtrl::DrawRuler(QPainter& dc) {
    const CRect& r = m_ruler;
    if (m_rulerBitmap.IsLoaded() && r.Width() > 0 && r.Height() > 0) {
        // Stretched once per size: every repaint then copies it.
        if (m_rulerStrip.size() != r.ToQRect().size()) {
            m_rulerStrip = QImage(r.ToQRect().size(), QImage::Format_ARGB32_Premultiplied);
            m_rulerStrip.fill(Qt::transparent);
            QPainter strip(&m_rulerStrip);
            strip.drawImage(m_rulerStrip.rect(), m_rulerBitmap.GetImage(),
                            QRect(m_rulerCapWidth, 0, 1, m_rulerBitmap.GetHeight()));
            strip.end();
            // An opaque column copies without blending.
            bool opaque = true;
            for (int y = 0; y < m_rulerStrip.height() && opaque; ++y)
                opaque = qAlpha(m_rulerStrip.pixel(0, y)) == 255;
            if (opaque)
                m_rulerStrip = m_rulerStrip.convertToFormat(QImage::Format_RGB32);
        }
        dc.drawImage(r.left, r.top, m_rulerStrip);
    }
    const int baseline = r.top + m_rulerBaseline;
    dc.setPen(QPen(ColorFromRef(m_scaleTrunkLineColor), 1));
    dc.drawLine(r.left, baseline - 1, r.right - 1, baseline - 1);
    if (m_pixelsPerTick <= 0 || m_secondsPerTick <= 0)
        return;

    // Starts enough ticks early to cover 50 pixels left of the view: for ticks of 9 pixels, 58 / 9
    // gives 6. The subtraction below is limited to first, so that it cannot wrap near time zero.
    const uint64_t back = static_cast<uint64_t>((m_pixelsPerTick + 49) / m_pixelsPerTick);
    const uint64_t first = PixelToTime(m_leftViewPixel) / m_secondsPerTick;
    uint64_t tick = first - std::min(first, back);
    int64_t x = static_cast<int64_t>(tick * m_pixelsPerTick) - static_cast<int64_t>(m_leftViewPixel);
    // Labels end above the ticks, so the ticks can follow them in one call.
    m_tickLines.clear();
    m_rulerLabels.clear();
    while (x < r.right + 50) {
        const int cx = static_cast<int>(x);
        const bool labelled = tick % m_ticksPerLabel == 0;
        // A tick outside the ruler has no label: only a cut piece of it could show.
        if (labelled && cx >= r.left && cx < r.right)
            PlaceRulerLabel(dc, tick, cx, baseline);
        m_tickLines.emplace_back(cx, baseline - (labelled ? 10 : 5), cx, baseline - 1);
        ++tick;
        x += m_pixelsPerTick;
    }
    DrawRulerLabels(dc);
    dc.setPen(QPen(ColorFromRef(m_scaleLineColor), 1));
    dc.drawLines(m_tickLines.data(), static_cast<int>(m_tickLines.size()));
}

// Puts the time in the lower half above the ticks, and at midnight adds the date in the upper
// half. 1 January gets the long date format, so the year can show where it changes.
void CTimeLineCtrl::PlaceRulerLabel(const QPainter& dc, uint64_t tick, int x, int baseline) {
    const int top = m_ruler.top + m_rulerLabelTop;
    const int bottom = baseline - 10;
    const int mid = top + (bottom - top) / 2;
    const uint64_t t = tick * static_cast<uint64_t>(m_secondsPerTick);
    // Centred on its tick; near an end of the ruler it moves inside, so that it shows whole.
    const auto place = [this, x, &dc](const QString& text, const QFont& font, int from, int to, bool date) {
        const int width = QFontMetrics(font, dc.device()).horizontalAdvance(text);
        // A text 50 wide on a tick at x = 3 would begin at -22 and is moved to the ruler's left
        // end. The tick's x is kept with it so that DrawRulerLabels can tell that it was moved.
        const int left = std::max(m_ruler.left, std::min(x - width / 2, m_ruler.right - width));
        m_rulerLabels.push_back({text, QRect(left, from, width, to - from), x, date});
    };
    if (t % kTimeLineDaySeconds == 0) {
        const bool newYear = FormatSeconds(t, QStringLiteral("%m%d")) == QLatin1String("0101");
        place(FormatSeconds(t, newYear ? m_longDateFormat : m_shortDateFormat), m_rulerDateFont, top, mid,
              true);
    }
    const char* format = m_ticksPerLabel * m_secondsPerTick > 60 ? "%H:%M" : "%H:%M:%S";
    place(FormatSeconds(t, QLatin1String(format)), m_rulerTimeFont, mid, bottom, false);
}

void CTimeLineCtrl::DrawRulerLabels(QPainter& dc) {
    // A label moved inside at an end of the ruler may come too close to its neighbour, whose
    // opaque background would cut it: then the moved one is left out.
    for (const bool date : {true, false}) {
        std::vector<size_t> row;
        for (size_t i = 0; i < m_rulerLabels.size(); ++i)
            if (m_rulerLabels[i].date == date)
                row.push_back(i);
        for (size_t k = 0; row.size() >= 2 && k < row.size(); ++k) {
            RulerLabel& label = m_rulerLabels[row[k]];
            // A difference of one pixel is rounding, not a move. The first label is compared with
            // its right neighbour, the others with their left one. With labels 60 apart and 50
            // wide, one moved to 0 ends at 49 while its neighbour begins at 35, so it is dropped.
            const bool moved = std::abs(label.rect.center().x() - label.tickX) > 1;
            if (moved && label.rect.intersects(m_rulerLabels[row[k == 0 ? 1 : k - 1]].rect))
                label.text.clear();
        }
    }
    std::erase_if(m_rulerLabels, [](const RulerLabel& label) { return label.text.isEmpty(); });
    dc.save();
    dc.setBackgroundMode(Qt::OpaqueMode);
    dc.setBackground(ColorFromRef(m_rulerBkgndColor));
    dc.setPen(ColorFromRef(m_scaleTextColor));
    for (const RulerLabel& label : m_rulerLabels) {
        dc.setFont(label.date ? m_rulerDateFont : m_rulerTimeFont);
        dc.drawText(label.rect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip,
                    label.text);
    }
    dc.restore();
}

void CTimeLineCtrl::DrawIndicator(QPainter& dc, const RECT& handle, const RECT& line) {
    const int frameWidth = m_handleBitmap.GetWidth() / 2;
    const int lineX = (line.left + line.right) / 2;
    const QRect handleRect(handle.left, handle.top, handle.right - handle.left, handle.bottom - handle.top);
    if (m_handleEnabled) {
        // The second frame of the bitmap is the pressed handle.
        const int frame = m_handlePressed ? frameWidth : 0;
        dc.drawImage(handleRect, m_handleBitmap.GetImage(),
                     QRect(frame, 0, frameWidth, m_handleBitmap.GetHeight()));
        dc.setPen(QPen(ColorFromRef(m_indicatorColor), 1));
        dc.drawLine(lineX, line.top, lineX, line.bottom - 1);
        return;
    }
    // Disabled: faded line and handle.
    QColor faded = ColorFromRef(m_indicatorColor);
    faded.setAlpha(0x72);
    dc.setPen(QPen(faded, 1));
    dc.drawLine(lineX, line.top, lineX, line.bottom - 1);
    dc.save();
    dc.setOpacity(0.45);
    dc.drawImage(handleRect, m_handleBitmap.GetImage(), QRect(0, 0, frameWidth, m_handleBitmap.GetHeight()));
    dc.restore();
}

// Marks the mouse position in the ruler, with the time next to it. A band keeps it alive even if
// the mouse leaves the time area.
void CTimeLineCtrl::DrawCursorLine(QPainter& dc) {
    if (m_hoverPart == kPartNone && !m_bandActive)
        return;
    dc.setPen(QPen(ColorFromRef(m_cursorIndicatorColor), 1));
    dc.drawLine(m_cursorX, m_ruler.top, m_cursorX, m_ruler.bottom - 1);
    DrawTimeTip(dc);
}

void CTimeLineCtrl::DrawTimeTip(QPainter& dc) {
    const int tipWidth = m_tipBitmap.GetWidth();
    // The tip is centred on the cursor and held at the ruler's ends, so near them it stays put
    // while the line moves on.
    const int x = std::min(m_ruler.right - tipWidth + 2,
                           std::max(static_cast<int>(m_ruler.left), m_cursorX - (tipWidth - 2) / 2 + 1));
    const int y = m_ruler.top + 2;
    BlitBitmap(&dc, m_tipBitmap, x, y, tipWidth, m_tipBitmap.GetHeight(), 0, 0, TRUE);
    const QString text =
        FormatSeconds(PixelToTime(ClientXToPixel(m_cursorX)), QStringLiteral("%Y-%m-%d %H:%M:%S")).left(19);
    dc.save();
    dc.setBackgroundMode(Qt::OpaqueMode);
    dc.setBackground(ColorFromRef(m_timeTipBkgndColor));
    dc.setPen(ColorFromRef(m_timeTipTextColor));
    dc.drawText(QRect(x + 5, y + 3, 1000, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    dc.restore();
}

// Shows the indicator's date and time, or zeros when no row has data.
void CTimeLineCtrl::DrawInfoPanel(QPainter& dc) {
    QString date = QStringLiteral("0000-00-00");
    QString time = QStringLiteral("00:00:00");
    if (m_hasData) {
        date = FormatSeconds(m_indicatorTime, QStringLiteral("%Y-%m-%d"));
        time = FormatSeconds(m_indicatorTime, QStringLiteral("%H:%M:%S"));
    }
    dc.save();
    // The panel is drawn again on its own: clear what the last texts left (a text's background
    // covers only its own extent), right of the ruler's end cap.
    const int panelLeft = m_infoHeader.left + std::max(m_rulerBitmap.GetWidth() - m_rulerCapWidth - 1, 0);
    dc.fillRect(QRect(panelLeft, m_client.top, m_client.right - panelLeft, m_client.Height()),
                ColorFromRef(m_bkgndColor));
    dc.setBackgroundMode(Qt::OpaqueMode);
    dc.setBackground(ColorFromRef(m_bkgndColor));
    dc.setPen(QColor(255, 255, 255));
    dc.setFont(m_indicatorPosFont);
    dc.drawText(QRect(m_infoHeader.left, m_infoHeader.top, m_infoHeader.Width(),
                      m_headerHeight / 2 - m_infoHeader.top),
                Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextDontClip, date);
    dc.setFont(m_displayFont);
    dc.drawText(m_infoBody.ToQRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, time);
    dc.restore();
}

// ---- messages

LRESULT CTimeLineCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 1)
        OnShowIndicator();
    return 0;
}

// Brings an indicator that is out of view to the left edge, then moves the view a little further
// so that the whole handle shows.
void CTimeLineCtrl::OnShowIndicator() {
    EnsureIndicatorVisible(kFollowLeftEdge | kFollowMargin);
    Invalidate(kDirtyBody);
}

// Create has already called OnSize for the first size, so an event that brings no change is
// skipped.
void CTimeLineCtrl::resizeEvent(QResizeEvent*) {
    if (width() != m_client.Width() || height() != m_client.Height())
        OnSize(width(), height());
}

void CTimeLineCtrl::OnSize(int width, int height) {
    m_paintCache = QImage();
    m_client = CRect(0, 0, width, height);
    // The rectangles are built from skin sizes, so no layout is done while a skin is loading.
    if (!CAppearanceManager::GetInstance().IsSkinLoading())
        RecalcLayout();
}

void CTimeLineCtrl::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(CPoint(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void CTimeLineCtrl::UpdateHoverPart(const CPoint& point) {
    const int part = HitTest(point, nullptr);
    if (part != m_hoverPart) {
        m_hoverPart = part;
        // Moves inside the time area repaint anyway in OnMouseMove. Leaving it needs this repaint,
        // or the last cursor line would remain.
        if (part == kPartNone)
            Invalidate(kDirtyBody);
    }
    setCursor(m_hoverPart == kPartLine ? SplitCursor() : QCursor(Qt::ArrowCursor));
}

void CTimeLineCtrl::OnMouseMove(const CPoint& point) {
    // While a drag holds the mouse the hover part stays as it was.
    if (m_indicatorDragged || m_bandActive)
        return;
    UpdateHoverPart(point);
    if (!m_mouseTracked) {
        m_mouseTracked = TRUE;
        setFocus(); // so that the wheel comes here
    }
    if (m_timeArea.PtInRect(point)) {
        m_cursorX = point.x;
        Invalidate(kDirtyBody);
    }
}

void CTimeLineCtrl::leaveEvent(QEvent* event) {
    OnMouseLeave();
    QWidget::leaveEvent(event);
}

void CTimeLineCtrl::OnMouseLeave() {
    m_mouseTracked = FALSE;
    m_hoverPart = kPartNone;
    Invalidate(kDirtyAll);
}

void CTimeLineCtrl::wheelEvent(QWheelEvent* event) {
    if (OnMouseWheel(event->angleDelta().y()))
        event->accept();
    else
        event->ignore();
}

BOOL CTimeLineCtrl::OnMouseWheel(int delta) {
    if (!m_mouseTracked)
        return FALSE;
    // Turning the wheel forward lowers the step and so zooms out. At either end of the range
    // SetZoomStep ignores the call, but the wheel still counts as handled and is not passed to the
    // parent.
    SetZoomStep(delta > 0 ? m_zoomStep - 1 : m_zoomStep + 1, TRUE);
    return TRUE;
}

void CTimeLineCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_autoScrollTimer.timerId())
        OnTimer(1);
    else
        QWidget::timerEvent(event);
}

// Repeats while a dragged indicator is held beyond an end of the rows. The mouse may be still, but
// the view has moved, so the same x now means another pixel. It stops by itself once the mouse is
// back over the rows.
void CTimeLineCtrl::OnTimer(int id) {
    if (id != 1)
        return;
    SetIndicatorPixel(ClientXToDataPixel(m_cursorX));
    EnsureIndicatorVisible(kFollowDrag);
    Invalidate(kDirtyBody | kDirtyInfo);
    if (m_cursorX >= m_rowsArea.left && m_cursorX < m_rowsArea.right)
        m_autoScrollTimer.stop();
}

void CTimeLineCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    OnLButtonDown(CPoint(event->position().toPoint()));
}

// Picks the kind of drag from the part that was hit. The drag object is local, so its callbacks
// can be used just until this method returns.
void CTimeLineCtrl::OnLButtonDown(const CPoint& point) {
    CRect partRect;
    const int part = HitTest(point, &partRect);
    if (part == kPartHandle || part == kPartLine || part == kPartRuler) {
        CPoint objectPos = point;
        int threshold = 0;
        if (part == kPartHandle) {
            m_handlePressed = TRUE;
            objectPos = partRect.CenterPoint();
        } else if (part == kPartLine) {
            threshold = 3;
        } else {
            if (!m_handleEnabled || !m_hasData)
                return;
            m_handlePressed = TRUE;
            // A press on the ruler moves the indicator there at once, before any drag, and the
            // drag then continues from that place.
            SetIndicatorPixel(ClientXToDataPixel(point.x));
            Invalidate(kDirtyBody | kDirtyInfo);
        }
        CDragDrop drag(this, CDragDrop::kAxisX);
        drag.SetOnQueryDrag([this](CDragDrop* d) { return OnIndicatorQueryDrag(d); });
        drag.SetOnDragMove([this](CDragDrop*, const CPoint& p) { OnIndicatorDragMove(p); });
        drag.SetOnDragEnd([this](CDragDrop*, const CPoint& p) { OnIndicatorDragEnd(p); });
        drag.Track(objectPos, point, threshold, 0);
        return;
    }
    if (part == kPartRows) {
        // The old selection is dropped, and reported as gone, on the press itself, so a plain
        // click in the rows clears it.
        ClearSelection();
        CDragDrop drag(this, CDragDrop::kAxisBoth);
        drag.SetClampRect(
            CRect(m_rowsArea.left, m_rowsArea.top + 1, m_rowsArea.right - 1, m_rowsArea.bottom - 1));
        drag.SetOnQueryDrag([this](CDragDrop* d) { return OnSelectQueryDrag(d); });
        drag.SetOnDragStart([this](CDragDrop*) { OnSelectDragStart(); });
        drag.SetOnDragMove([this](CDragDrop*, const CPoint& p) { OnSelectDragMove(p); });
        drag.SetOnDragEnd([this](CDragDrop*, const CPoint&) { OnSelectDragEnd(); });
        drag.Track(point, point, 5, 0);
    }
}

int CTimeLineCtrl::OnIndicatorQueryDrag(CDragDrop*) {
    if (!m_handleEnabled) {
        m_handlePressed = FALSE;
        return 0;
    }
    // From here until the drag ends, SetIndicatorTime and hover tracking are ignored and the
    // cursor line is not drawn.
    m_indicatorDragged = TRUE;
    Invalidate(kDirtyBody);
    return 1;
}

void CTimeLineCtrl::OnIndicatorDragMove(const CPoint& point) {
    m_cursorX = point.x;
    // While the timer runs it alone moves the indicator, using the x stored above. Otherwise fast
    // mouse moves would add to its steps and speed the scrolling up.
    if (m_autoScrollTimer.isActive())
        return;
    SetIndicatorPixel(ClientXToDataPixel(point.x));
    EnsureIndicatorVisible(kFollowDrag);
    Invalidate(kDirtyBody | kDirtyInfo);
    if (point.x < m_rowsArea.left || point.x >= m_rowsArea.right)
        m_autoScrollTimer.start(kAutoScrollMs, this);
}

// Settles the position in steps: time under the mouse, view, snap to a recording, view again. The
// second scroll is needed because snapping can carry the indicator far out of view.
void CTimeLineCtrl::OnIndicatorDragEnd(const CPoint& point) {
    // Cleared before IndicatorDropped is sent, so that a listener setting the indicator's time in
    // response is not ignored.
    m_indicatorDragged = FALSE;
    m_handlePressed = FALSE;
    m_autoScrollTimer.stop();
    m_indicatorTime = PixelToTime(ClientXToDataPixel(point.x));
    m_indicatorPixel = TimeToPixel(m_indicatorTime);
    EnsureIndicatorVisible(kFollowDrag);
    const uint64_t snapped = SnapToRecord(m_indicatorTime);
    if (snapped != m_indicatorTime) {
        m_indicatorTime = snapped;
        m_indicatorPixel = TimeToPixel(snapped);
    }
    EnsureIndicatorVisible(kFollowMargin);
    Invalidate(kDirtyBody | kDirtyInfo);
    // Makes the next SetIndicatorTime keep the view where the user left it instead of paging.
    m_recentrePending = TRUE;
    IndicatorDropped(this, DateTimeOf(m_indicatorTime));
}

int CTimeLineCtrl::OnSelectQueryDrag(CDragDrop* drag) {
    if (!m_selectionEnabled)
        return 0;
    m_bandActive = TRUE;
    // The first two values are the fixed corner and the last two follow the mouse.
    const CPoint& p = drag->GetInitialPos();
    m_band[0] = m_band[2] = p.x;
    m_band[1] = m_band[3] = p.y;
    return 1;
}

void CTimeLineCtrl::OnSelectDragStart() {
    setCursor(BandCursor());
}

void CTimeLineCtrl::OnSelectDragMove(const CPoint& point) {
    // OnMouseMove ignores moves during a band, so the cursor line is moved along here.
    m_cursorX = point.x;
    m_band[2] = point.x;
    m_band[3] = point.y;
    UpdateSelection(CRect(m_band[0], m_band[1], m_band[2], m_band[3]));
    Invalidate(kDirtyBody);
}

void CTimeLineCtrl::OnSelectDragEnd() {
    m_bandActive = FALSE;
    // A band that caught no recording is not reported; the press already told listeners that the
    // earlier selection is gone.
    if (m_selectionStart < m_selectionEnd)
        SelectionChanged(this, 1);
    Invalidate(kDirtyBody);
    setCursor(m_hoverPart == kPartLine ? SplitCursor() : QCursor(Qt::ArrowCursor));
}
