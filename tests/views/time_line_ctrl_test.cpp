// The playback time line: its scale, pixel arithmetic, view placement, segments, snapping,
// selection and following rules, and the mouse: drags of the indicator, the auto-scroll, the
// rubber band and the wheel. Every case runs with the local clock in Berlin, so the two
// daylight-saving days are real ones.
#include "app/appearance_test_support.h"
#include "media/playback/sequence_times.h"

#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "views/time_line_ctrl.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Set before anything reads the clock.
const bool kBerlinClock = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

uint64_t Sec(int hour, int minute, int second = 0) {
    return At(hour, minute, second) / kMicrosPerSecond;
}

COleDateTime Date(uint64_t seconds) {
    return CTimeLineCtrl::DateTimeOf(seconds);
}

class TimeLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kBerlinClock);
        LoadShippedAppearance();
        Make(800, 160);
    }
    void TearDown() override {
        m_ctrl.reset();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
    }

    void Make(int width, int height) {
        m_ctrl = std::make_unique<CTimeLineCtrl>();
        m_ctrl->Create(nullptr, CRect(0, 0, width, height), 1);
        for (int i = 1; i <= 4; ++i)
            m_ctrl->AddRow(QStringLiteral("Window %1").arg(i));
    }

    struct Record {
        uint64_t start, end; // seconds of the test day
        int type = 3;
    };
    CMediaStreamSource* SourceOf(const std::vector<Record>& records) {
        m_sequences.push_back(std::make_unique<CMediaSequence>());
        for (const Record& r : records)
            InsertSegment(*m_sequences.back(), r.start * kMicrosPerSecond, r.end * kMicrosPerSecond, 0,
                          r.type);
        auto* source = new CMediaStreamSource(kStreamLocalRecord, kFrameFormatDevice, nullptr, nullptr);
        source->AddRef();
        source->SetSequence(m_sequences.back().get());
        m_sources.push_back(source);
        return source;
    }
    void ShowRecords(int row, const std::vector<Record>& records) {
        m_ctrl->ShowRow(row, TRUE);
        m_ctrl->SetRowRecords(row, SourceOf(records));
        m_ctrl->RelayoutRows();
    }
    int ClientXOf(uint64_t seconds) const { return m_ctrl->PixelToClientX(m_ctrl->TimeToPixel(seconds)); }
    int RowsWidth() const { return m_ctrl->GetRowsArea().Width(); }
    void ScrollToPixel(uint64_t pixel) {
        uint64_t lowest = 0, highest = 0;
        m_ctrl->GetScrollLimits(&lowest, &highest);
        m_ctrl->ScrollTo(pixel, lowest, highest);
    }
    // Zoom step 24 (a minute per 9-pixel tick) over one record that fills the day.
    void WholeDayAtStep24() {
        ShowRecords(0, {{Sec(0, 0), Sec(23, 59, 59)}});
        m_ctrl->SetZoomStep(24, FALSE);
    }

    std::vector<std::unique_ptr<CMediaSequence>> m_sequences;
    std::vector<CMediaStreamSource*> m_sources;
    std::unique_ptr<CTimeLineCtrl> m_ctrl;
};

TEST_F(TimeLineTest, TheZoomTableGivesTicksLabelsAndFormats) {
    struct Case {
        int step, secondsPerTick, pixelsPerTick, ticksPerLabel;
        const char* format;
    };
    const Case cases[] = {
        {0, 600, 9, 12, "%H:%M"},    {7, 600, 16, 12, "%H:%M"},  {8, 300, 9, 12, "%H:%M"},
        {39, 30, 16, 10, "%H:%M"},   {40, 5, 6, 12, "%H:%M:%S"}, // a 60 s label step is not above 60
        {53, 2, 11, 15, "%H:%M:%S"}, {54, 1, 6, 10, "%H:%M:%S"}, {59, 1, 11, 10, "%H:%M:%S"},
    };
    m_ctrl->SetZoomStep(30, FALSE); // away from step 0, which creation selected
    std::vector<unsigned> fired;
    m_ctrl->ZoomStepChanged.connect([&fired](CTimeLineCtrl*, unsigned step) { fired.push_back(step); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        m_ctrl->SetZoomStep(c.step, FALSE);
        EXPECT_EQ(c.secondsPerTick, m_ctrl->GetSecondsPerTick());
        EXPECT_EQ(c.pixelsPerTick, m_ctrl->GetPixelsPerTick());
        EXPECT_EQ(c.ticksPerLabel, m_ctrl->GetTicksPerLabel());
        EXPECT_STREQ(c.format, CTimeLineCtrl::LabelFormatOfStep(c.step));
        EXPECT_EQ(m_ctrl->GetAxisWidth(), m_ctrl->TimeToPixel(CTimeLineCtrl::kAxisEnd));
    }
    EXPECT_EQ(std::size(cases), fired.size());
    // The current step and steps outside 0..59 change nothing and fire nothing.
    fired.clear();
    for (int step : {59, -1, 60})
        m_ctrl->SetZoomStep(step, TRUE);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(59, m_ctrl->GetZoomStep());
}

TEST_F(TimeLineTest, PixelsOfTimesRoundUpFromOneTenth) {
    struct Case {
        int step;
        uint64_t seconds, pixel, timeOfPixel;
    };
    const Case cases[] = {
        // 600 s per 9 pixels: 66.67 s a pixel.
        {0, 6, 0, 0},
        {0, 7, 1, 66},
        {0, 73, 1, 66},  // 1.095 + 0.9 stays below 2
        {0, 74, 2, 133}, // 1.11 + 0.9 reaches 2
        // 1 s per 11 pixels.
        {59, 1, 11, 1},
        {59, 0, 0, 0},
        // 5 s per 6 pixels: 0.83 s a pixel.
        {40, 1, 2, 1},
        {40, 5, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " " << c.seconds);
        m_ctrl->SetZoomStep(c.step, FALSE);
        EXPECT_EQ(c.pixel, m_ctrl->TimeToPixel(c.seconds));
        EXPECT_EQ(c.timeOfPixel, m_ctrl->PixelToTime(c.pixel));
    }
    // Client x counts from the left view pixel, also left of the view.
    const uint64_t left = m_ctrl->GetLeftViewPixel();
    EXPECT_EQ(left - 5, m_ctrl->ClientXToPixel(-5));
    EXPECT_EQ(-5, m_ctrl->PixelToClientX(left - 5));
}

TEST_F(TimeLineTest, WithoutRecordsEverythingSitsAtTheIndicator) {
    m_ctrl->ShowRow(0, TRUE);
    m_ctrl->RelayoutRows();
    EXPECT_FALSE(m_ctrl->HasData());
    const uint64_t indicator = m_ctrl->GetIndicatorSeconds();
    EXPECT_EQ(0u, indicator % 86400) << "today at midnight";
    EXPECT_EQ(indicator, m_ctrl->GetDataStart());
    EXPECT_EQ(indicator, m_ctrl->GetDataEnd());
    // The view may start up to the ten-pixel margin before it.
    EXPECT_LE(m_ctrl->GetViewStart(), indicator);
    EXPECT_GE(m_ctrl->GetViewStart(), m_ctrl->PixelToTime(m_ctrl->GetIndicatorPixel() - 10));
    uint64_t lowest = 0, highest = 0;
    m_ctrl->GetScrollLimits(&lowest, &highest);
    EXPECT_EQ(m_ctrl->GetIndicatorPixel() - 10, lowest);
    EXPECT_EQ(m_ctrl->GetIndicatorPixel() + 10, highest);
    EXPECT_FALSE(m_ctrl->GetIndicatorRects(nullptr, nullptr));
    EXPECT_EQ(CTimeLineCtrl::kPartRows, m_ctrl->HitTest(CPoint(100, m_ctrl->GetRowsArea().top + 5), nullptr));
}

TEST_F(TimeLineTest, TheDataRangeComesFromVisibleRowsAndClampsViewAndIndicator) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    m_ctrl->ScrollRangeChanged.connect([&ranges](CTimeLineCtrl*, uint64_t lo, uint64_t hi) {
        ranges.push_back({lo, hi});
    });
    ShowRecords(0, {{Sec(10, 0), Sec(11, 0)}, {Sec(14, 0), Sec(15, 0)}});
    m_ctrl->SetRowRecords(1, SourceOf({{Sec(6, 0), Sec(23, 0)}})); // hidden: not counted
    m_ctrl->RelayoutRows();
    EXPECT_TRUE(m_ctrl->HasData());
    EXPECT_EQ(Sec(10, 0), m_ctrl->GetDataStart());
    EXPECT_EQ(Sec(15, 0), m_ctrl->GetDataEnd());
    EXPECT_GE(m_ctrl->GetLeftViewPixel() + 10, m_ctrl->GetDataStartPixel()) << "at most the margin before";
    EXPECT_LE(m_ctrl->GetViewStart(), m_ctrl->GetDataEnd());
    EXPECT_GE(m_ctrl->GetIndicatorSeconds(), m_ctrl->GetDataStart());
    EXPECT_LE(m_ctrl->GetIndicatorSeconds(), m_ctrl->GetDataEnd());
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(m_ctrl->GetDataStartPixel() - 10, ranges.back().first);
    EXPECT_EQ(m_ctrl->GetDataEndPixel() + 10, ranges.back().second);

    // Scrolling stays inside the limits at both ends.
    m_ctrl->SetZoomStep(30, FALSE);
    ScrollToPixel(0);
    EXPECT_EQ(m_ctrl->GetDataStartPixel() - 10, m_ctrl->GetLeftViewPixel());
    ScrollToPixel(m_ctrl->GetAxisWidth());
    EXPECT_EQ(m_ctrl->GetDataEndPixel() + 10, m_ctrl->GetLeftViewPixel() + RowsWidth() - 1);

    // Showing the second row widens the range.
    m_ctrl->ShowRow(1, TRUE);
    m_ctrl->RelayoutRows();
    EXPECT_EQ(Sec(6, 0), m_ctrl->GetDataStart());
    EXPECT_EQ(Sec(23, 0), m_ctrl->GetDataEnd());
}

TEST_F(TimeLineTest, SegmentsTakeTheirTypesColoursAndNeverOverlap) {
    // At step 24 a pixel is 6.67 s: 10:00:30 to 10:00:40 is the same pixel as the first record's end.
    ShowRecords(0, {{Sec(10, 0), Sec(10, 0, 30), 3},
                    {Sec(10, 0, 31), Sec(10, 5), 4},
                    {Sec(10, 10), Sec(10, 20), 11},
                    {Sec(10, 30), Sec(10, 40), 12}});
    m_ctrl->SetZoomStep(24, FALSE);
    ScrollToPixel(m_ctrl->TimeToPixel(Sec(9, 50)));
    const std::vector<CRect> rects = m_ctrl->GetSegmentRects(0);
    ASSERT_EQ(4u, rects.size());
    for (size_t i = 1; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].left, rects[i - 1].right) << i;
        EXPECT_LE(rects[i].left, rects[i].right) << i;
    }
    EXPECT_EQ(rects[0].right, rects[1].left) << "drawn end to end";

    struct Case {
        int type;
        bool alarm;
    };
    for (const Case c : {Case{3, false}, Case{4, true}, Case{5, true}, Case{6, true}, Case{7, true},
                         Case{8, false}, Case{9, false}, Case{10, false}, Case{11, true}, Case{12, false}}) {
        SCOPED_TRACE(c.type);
        const COLORREF fill = c.alarm ? RGB(217, 148, 159) : RGB(154, 193, 187);
        const COLORREF light = c.alarm ? RGB(245, 228, 231) : RGB(230, 239, 238);
        const COLORREF dark = c.alarm ? RGB(108, 74, 79) : RGB(77, 96, 93);
        EXPECT_EQ(fill, CTimeLineCtrl::RecordColor(c.type, 0));
        EXPECT_EQ(light, CTimeLineCtrl::RecordColor(c.type, 1));
        EXPECT_EQ(dark, CTimeLineCtrl::RecordColor(c.type, 2));
    }
    EXPECT_EQ(RGB(217, 148, 159), m_ctrl->GetRow(0).segments[3].fill);
    EXPECT_EQ(RGB(154, 193, 187), m_ctrl->GetRow(0).segments[4].fill);
}

TEST_F(TimeLineTest, ASegmentBeyondTheViewIsCutTenPixelsOutside) {
    WholeDayAtStep24();
    ScrollToPixel(m_ctrl->TimeToPixel(Sec(12, 0)));
    const std::vector<CRect> rects = m_ctrl->GetSegmentRects(0);
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ(-10, rects[0].left);
    EXPECT_EQ(RowsWidth() + 10, rects[0].right);
}

TEST_F(TimeLineTest, RowsKeepTheirNamesAndTheBlockIsCentredOrCut) {
    ShowRecords(0, {{Sec(10, 0), Sec(11, 0)}});
    CMediaStreamSource* second = SourceOf({{Sec(12, 0), Sec(13, 0)}});
    m_ctrl->SetRowRecords(1, second);
    m_ctrl->SwapRows(0, 1);
    EXPECT_EQ(QStringLiteral("Window 1"), m_ctrl->GetRow(0).name);
    EXPECT_EQ(QStringLiteral("Window 2"), m_ctrl->GetRow(1).name);
    EXPECT_EQ(second, m_ctrl->GetRow(0).records);
    EXPECT_FALSE(m_ctrl->GetRow(0).visible);
    EXPECT_TRUE(m_ctrl->GetRow(1).visible);

    // The same flag twice leaves the count and the selection alone.
    m_ctrl->RelayoutRows();
    const CRect& area = m_ctrl->GetRowsArea();
    m_ctrl->UpdateSelection(CRect(ClientXOf(Sec(10, 10)), area.top, ClientXOf(Sec(10, 20)), area.bottom - 1));
    ASSERT_LT(m_ctrl->GetSelectionStart(), m_ctrl->GetSelectionEnd());
    m_ctrl->ShowRow(1, TRUE);
    EXPECT_EQ(1, m_ctrl->GetVisibleRowCount());
    EXPECT_LT(m_ctrl->GetSelectionStart(), m_ctrl->GetSelectionEnd());

    // A tall rows area centres the block; a short one is all block, later rows running past it.
    struct Case {
        int height, rows;
    };
    for (const Case c : {Case{40 + 200, 2}, Case{40 + 30, 4}}) {
        SCOPED_TRACE(c.height);
        Make(800, c.height);
        for (int i = 0; i < c.rows; ++i)
            m_ctrl->ShowRow(i, TRUE);
        m_ctrl->RelayoutRows();
        const CRect& rows = m_ctrl->GetRowsArea();
        const int h = m_ctrl->GetRowHeight();
        const int block = std::min(h * c.rows, rows.Height());
        EXPECT_EQ(rows.top + (rows.Height() - block) / 2, m_ctrl->GetRowsBlock().top);
        EXPECT_EQ(block, m_ctrl->GetRowsBlock().Height());
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(CRect(rows.left, m_ctrl->GetRowsBlock().top + i * h + 1, rows.right,
                            m_ctrl->GetRowsBlock().top + (i + 1) * h),
                      CRect(m_ctrl->GetRow(i).rect));
    }
}

TEST_F(TimeLineTest, ADropSnapsToTheEarliestNextRecordOnlyInAGapOfEveryRow) {
    ShowRecords(0, {{Sec(10, 0), Sec(10, 10)}, {Sec(10, 30), Sec(10, 40)}});
    ShowRecords(1, {{Sec(10, 20), Sec(10, 25)}, {Sec(11, 0), Sec(11, 10)}});
    struct Case {
        uint64_t dropped, snapped;
    };
    const Case cases[] = {
        {Sec(10, 5), Sec(10, 5)},   // inside a record of row 0
        {Sec(10, 10), Sec(10, 10)}, // on a record's end
        {Sec(10, 15), Sec(10, 20)}, // gap in both: row 1's record comes first
        {Sec(10, 27), Sec(10, 30)}, // gap in both: row 0's comes first
        {Sec(10, 50), Sec(10, 50)}, // after row 0's last record
        {Sec(9, 0), Sec(10, 0)},    // before everything
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.snapped, m_ctrl->SnapToRecord(c.dropped)) << c.dropped;
    // A hidden row has no say.
    m_ctrl->ShowRow(1, FALSE);
    EXPECT_EQ(Sec(10, 30), m_ctrl->SnapToRecord(Sec(10, 15)));
}

TEST_F(TimeLineTest, ABandOverTwoRowsSelectsFromTheEarlierStartToTheLaterEnd) {
    ShowRecords(0, {{Sec(10, 0), Sec(10, 10)}, {Sec(10, 30), Sec(10, 40)}});
    ShowRecords(1, {{Sec(10, 20), Sec(10, 25)}, {Sec(11, 0), Sec(11, 10)}});
    m_ctrl->SetZoomStep(24, FALSE);
    ScrollToPixel(m_ctrl->TimeToPixel(Sec(10, 0)));
    const CRect row0 = m_ctrl->GetRow(0).rect;
    const CRect row1 = m_ctrl->GetRow(1).rect;
    const int x1 = ClientXOf(Sec(10, 12)), x2 = ClientXOf(Sec(10, 35));
    const uint64_t t1 = m_ctrl->PixelToTime(m_ctrl->ClientXToPixel(x1));
    const uint64_t t2 = m_ctrl->PixelToTime(m_ctrl->ClientXToPixel(x2));

    // Drawn from the lower right to the upper left: the band is normalised.
    m_ctrl->UpdateSelection(CRect(x2, row1.top + 2, x1, row0.top + 2));
    EXPECT_EQ(Sec(10, 20), m_ctrl->GetRow(1).selectionStart);
    EXPECT_EQ(Sec(10, 25), m_ctrl->GetRow(1).selectionEnd);
    EXPECT_EQ(Sec(10, 30), m_ctrl->GetRow(0).selectionStart);
    EXPECT_EQ(t2, m_ctrl->GetRow(0).selectionEnd);
    EXPECT_EQ(Sec(10, 20), m_ctrl->GetSelectionStart());
    EXPECT_EQ(t2, m_ctrl->GetSelectionEnd());
    EXPECT_TRUE(m_ctrl->IsSelectionInView());

    // Only row 0 under the band; then a band over no record at all.
    m_ctrl->UpdateSelection(CRect(x1, row0.top, x2, row0.top + 2));
    EXPECT_FALSE(m_ctrl->GetRow(1).hasSelection);
    EXPECT_EQ(Sec(10, 30), m_ctrl->GetSelectionStart());
    const int gap1 = ClientXOf(Sec(10, 11)), gap2 = ClientXOf(Sec(10, 19));
    m_ctrl->UpdateSelection(CRect(gap1, row0.top, gap2, row1.bottom));
    EXPECT_EQ(0u, m_ctrl->GetSelectionStart());
    EXPECT_EQ(0u, m_ctrl->GetSelectionEnd());
    EXPECT_LE(t1, Sec(10, 20));
}

TEST_F(TimeLineTest, FollowingModesPlaceTheView) {
    WholeDayAtStep24();
    const uint64_t w = static_cast<uint64_t>(RowsWidth());
    const uint64_t q = static_cast<uint64_t>(m_ctrl->GetHandleBitmapWidth() / 4);
    struct Case {
        const char* what;
        int mode;
        bool indicatorRightOfView;
        // Expected left pixel and indicator pixel from the old left S and indicator I.
        std::function<uint64_t(uint64_t S, uint64_t I)> left;
        std::function<uint64_t(uint64_t S, uint64_t I)> indicator;
    };
    auto same = [](uint64_t, uint64_t I) { return I; };
    const Case cases[] = {
        {"left edge", 1, true, [](uint64_t, uint64_t I) { return I; }, same},
        {"right edge", 2, true, [w](uint64_t, uint64_t I) { return I - (w - 1); }, same},
        {"margin", 8, true, [w, q](uint64_t, uint64_t I) { return I + q + 1 - w; }, same},
        {"left edge then margin", 9, true, [q](uint64_t, uint64_t I) { return I - q; }, same},
        {"left edge from the right", 1, false, [](uint64_t, uint64_t I) { return I; }, same},
        {"no edge named, indicator left", 0, false, [](uint64_t, uint64_t I) { return I; }, same},
        {"no edge named, indicator right", 0, true, [w](uint64_t, uint64_t I) { return I - (w - 1); }, same},
        // A drag pulls the indicator 50 pixels past the edge and moves the view by 51.
        {"drag right", 4, true, [](uint64_t S, uint64_t) { return S + 51; },
         [w](uint64_t S, uint64_t) { return S + w + 50; }},
        {"drag left", 4, false, [](uint64_t S, uint64_t) { return S - 50; },
         [](uint64_t S, uint64_t) { return S - 50; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(12, 0)));
        const uint64_t s = m_ctrl->GetLeftViewPixel();
        // Set while out of view, so that the setter itself does not follow.
        m_ctrl->SetIndicatorTime(Date(c.indicatorRightOfView ? Sec(16, 0) : Sec(8, 0)), FALSE, FALSE);
        const uint64_t i = m_ctrl->GetIndicatorPixel();
        ASSERT_EQ(s, m_ctrl->GetLeftViewPixel());
        EXPECT_TRUE(m_ctrl->EnsureIndicatorVisible(c.mode));
        EXPECT_EQ(c.left(s, i), m_ctrl->GetLeftViewPixel());
        EXPECT_EQ(c.indicator(s, i), m_ctrl->GetIndicatorPixel());
    }
    // In view and no margin asked: nothing moves.
    const uint64_t s = m_ctrl->GetLeftViewPixel();
    m_ctrl->SetIndicatorTime(Date(m_ctrl->PixelToTime(s + w / 2)), FALSE, FALSE);
    EXPECT_FALSE(m_ctrl->EnsureIndicatorVisible(1));
    EXPECT_EQ(s, m_ctrl->GetLeftViewPixel());
}

TEST_F(TimeLineTest, PlayTurnsPagesOnlyWhileNothingHoldsTheView) {
    WholeDayAtStep24();
    const uint64_t w = static_cast<uint64_t>(RowsWidth());
    struct Case {
        const char* what;
        bool userScrolling, selection, backwards, moves;
    };
    const Case cases[] = {
        {"forward off the right edge", false, false, false, true},
        {"backward off the left edge", false, false, true, true},
        {"the user holds the scroll bar", true, false, false, false},
        {"a selection is in view", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_ctrl->ClearSelection();
        m_ctrl->m_userScrolling = c.userScrolling ? TRUE : FALSE;
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(12, 0)));
        const uint64_t s = m_ctrl->GetLeftViewPixel();
        // The first update after a drop or at start only shows the indicator with its margin.
        m_ctrl->SetIndicatorTime(Date(m_ctrl->PixelToTime(s + w / 2)), FALSE, TRUE);
        ASSERT_EQ(s, m_ctrl->GetLeftViewPixel());
        if (c.selection) {
            const CRect row = m_ctrl->GetRow(0).rect;
            m_ctrl->UpdateSelection(CRect(10, row.top, 40, row.top + 2));
            ASSERT_TRUE(m_ctrl->IsSelectionInView());
        }
        const uint64_t next = c.backwards ? m_ctrl->PixelToTime(s - 20) : m_ctrl->PixelToTime(s + w + 20);
        m_ctrl->SetIndicatorTime(Date(next), FALSE, TRUE);
        const uint64_t i = m_ctrl->GetIndicatorPixel();
        if (!c.moves)
            EXPECT_EQ(s, m_ctrl->GetLeftViewPixel());
        else if (c.backwards)
            EXPECT_EQ(i, m_ctrl->GetLeftViewPixel() + w - 1) << "indicator at the right edge";
        else
            EXPECT_EQ(i, m_ctrl->GetLeftViewPixel()) << "indicator at the left edge";
    }
    m_ctrl->m_userScrolling = FALSE;
    // The same pixel again without redraw: no scroll, no repaint asked.
    const uint64_t s = m_ctrl->GetLeftViewPixel();
    const int dirty = m_ctrl->GetDirtyBits();
    m_ctrl->SetIndicatorTime(Date(m_ctrl->GetIndicatorSeconds()), FALSE, FALSE);
    EXPECT_EQ(s, m_ctrl->GetLeftViewPixel());
    EXPECT_EQ(dirty, m_ctrl->GetDirtyBits());
}

TEST_F(TimeLineTest, LineStepsMoveByOneTickToTickBoundaries) {
    WholeDayAtStep24();
    ScrollToPixel(m_ctrl->TimeToPixel(Sec(12, 0)) + 4);
    const uint64_t ppt = static_cast<uint64_t>(m_ctrl->GetPixelsPerTick());
    const uint64_t w = static_cast<uint64_t>(RowsWidth());
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = m_ctrl->GetLeftViewPixel();
        m_ctrl->ScrollLineRight();
        const uint64_t last = m_ctrl->GetLeftViewPixel() + w - 1;
        EXPECT_EQ(0u, last % ppt) << "a tick at the right edge";
        EXPECT_GT(m_ctrl->GetLeftViewPixel(), before);
        EXPECT_LE(m_ctrl->GetLeftViewPixel() - before, ppt);
    }
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = m_ctrl->GetLeftViewPixel();
        m_ctrl->ScrollLineLeft();
        EXPECT_EQ(0u, m_ctrl->GetLeftViewPixel() % ppt) << "a tick at the left edge";
        EXPECT_LT(m_ctrl->GetLeftViewPixel(), before);
        EXPECT_LE(before - m_ctrl->GetLeftViewPixel(), ppt);
    }
}

TEST_F(TimeLineTest, ZoomingInKeepsTheIndicatorInView) {
    WholeDayAtStep24();
    m_ctrl->SetIndicatorTime(Date(Sec(13, 0)), TRUE, FALSE);
    ASSERT_GE(m_ctrl->GetIndicatorVisibility(), 2);
    for (int step : {40, 59}) {
        m_ctrl->SetZoomStep(step, FALSE);
        EXPECT_GE(m_ctrl->GetIndicatorVisibility(), 2) << step;
        EXPECT_NEAR(RowsWidth() / 2, ClientXOf(Sec(13, 0)), 2) << step;
    }
}

// Wall-clock times go in and come out unchanged on the days the clocks change.
TEST_F(TimeLineTest, DaylightSavingDaysKeepTheWallClock) {
    struct Case {
        int month, day;
    };
    for (const Case c : {Case{3, 31}, Case{10, 27}}) {
        SCOPED_TRACE(c.month);
        const COleDateTime in(2013, c.month, c.day, 2, 30, 0);
        const uint64_t seconds = CTimeLineCtrl::SecondsOf(in);
        EXPECT_EQ(QStringLiteral("2013-%1-%2 02:30:00").arg(c.month, 2, 10, QLatin1Char('0')).arg(c.day),
                  CTimeLineCtrl::FormatSeconds(seconds, QStringLiteral("%Y-%m-%d %H:%M:%S")));
        const COleDateTime out = CTimeLineCtrl::DateTimeOf(seconds);
        EXPECT_EQ(2, out.GetHour());
        EXPECT_EQ(30, out.GetMinute());
        // A record at 02:30 of that day: the indicator there reads 02:30 and the record holds it.
        const uint64_t recordStart =
            SystemTimeToMicroseconds(SYSTEMTIME{2013, WORD(c.month), 0, WORD(c.day), 2, 0, 0, 0});
        Make(800, 160);
        m_ctrl->ShowRow(0, TRUE);
        m_ctrl->SetRowRecords(
            0, SourceOf({{recordStart / kMicrosPerSecond, recordStart / kMicrosPerSecond + 3600}}));
        m_ctrl->RelayoutRows();
        m_ctrl->SetIndicatorTime(in, FALSE, FALSE);
        EXPECT_EQ(seconds, m_ctrl->GetIndicatorSeconds());
        EXPECT_EQ(seconds, m_ctrl->SnapToRecord(seconds));
    }
}

// A label at either end of the ruler shows whole inside it: a day beginning at the left edge shows
// its whole date over "00:00", and a label tick at the right edge its whole time. The labels
// between stay centred on their ticks, no label covers another, and a tick outside the ruler has no
// label. At the coarsest and the finest scales and between, in both languages; at step 54 labels
// come every 60 pixels, too close for a time moved inside beside its neighbour, which is then left
// out rather than cut.
TEST_F(TimeLineTest, LabelsAtTheRulersEndsShowWholeInsideIt) {
    ShowRecords(0, {{Sec(0, 0), Sec(48, 0)}});
    const uint64_t midnight = Sec(24, 0);
    ForEachPictureLanguage([&](const QString&) {
        for (const int step : {0, 24, 40, 54, 59}) {
            m_ctrl->SetZoomStep(step, FALSE);
            const CRect ruler = m_ctrl->GetRulerRect();
            const QString date = CTimeLineCtrl::FormatSeconds(midnight, m_ctrl->GetShortDateFormat());
            const QString time =
                CTimeLineCtrl::FormatSeconds(midnight, QLatin1String(CTimeLineCtrl::LabelFormatOfStep(step)));
            // The day's first tick at the left edge, then at the right edge.
            for (const int tickX : {ruler.left, ruler.right - 1}) {
                SCOPED_TRACE(testing::Message() << "step " << step << " tick at " << tickX);
                ScrollToPixel(m_ctrl->TimeToPixel(midnight) - uint64_t(tickX - ruler.left));
                ASSERT_EQ(tickX, ClientXOf(midnight));
                m_ctrl->Invalidate(CTimeLineCtrl::kDirtyAll);
                m_ctrl->grab();
                const std::vector<CTimeLineCtrl::RulerLabel>& labels = m_ctrl->GetRulerLabels();
                std::vector<QString> atTheEdge;
                for (size_t i = 0; i < labels.size(); ++i) {
                    const CTimeLineCtrl::RulerLabel& label = labels[i];
                    SCOPED_TRACE(label.text.toStdString());
                    EXPECT_GE(label.tickX, ruler.left);
                    EXPECT_LT(label.tickX, ruler.right);
                    EXPECT_GE(label.rect.left(), ruler.left);
                    EXPECT_LE(label.rect.right() + 1, ruler.right);
                    for (size_t j = i + 1; j < labels.size(); ++j)
                        EXPECT_FALSE(labels[j].date == label.date && labels[j].rect.intersects(label.rect))
                            << labels[j].text.toStdString();
                    if (label.tickX == tickX)
                        atTheEdge.push_back(label.text);
                    else if (label.tickX - label.rect.width() / 2 >= ruler.left &&
                             label.tickX + label.rect.width() / 2 < ruler.right)
                        EXPECT_LE(std::abs(label.rect.center().x() - label.tickX), 1);
                }
                if (step == 54)
                    EXPECT_EQ(std::vector<QString>{date}, atTheEdge);
                else
                    EXPECT_EQ((std::vector<QString>{date, time}), atTheEdge);
            }
        }
    });
}

// ---- the mouse

class TimeLineMouseTest : public TimeLineTest {
protected:
    void SetUp() override {
        TimeLineTest::SetUp();
        m_ctrl->IndicatorDropped.connect([this](CTimeLineCtrl*, COleDateTime t) { m_dropped.push_back(t); });
        m_ctrl->SelectionChanged.connect([this](CTimeLineCtrl*, int v) { m_selections.push_back(v); });
    }
    // Presses at the point; the script runs inside the drag that the press starts.
    void PressAndRun(const CPoint& at, const std::function<void()>& script) {
        QTimer::singleShot(0, m_ctrl.get(), script);
        Press(at);
    }
    // Sent straight to the control, so that nothing else runs before the press starts its drag.
    void Press(const CPoint& at) {
        const QPointF local(at.x, at.y);
        QMouseEvent press(QEvent::MouseButtonPress, local, m_ctrl->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_ctrl.get(), &press);
    }
    void MoveTo(int x, int y) { QTest::mouseMove(m_ctrl.get(), QPoint(x, y)); }
    void ReleaseAt(int x, int y) {
        QTest::mouseRelease(m_ctrl.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }
    uint64_t DroppedSeconds(size_t i) const { return CTimeLineCtrl::SecondsOf(m_dropped[i]); }

    std::vector<COleDateTime> m_dropped;
    std::vector<int> m_selections;
};

TEST_F(TimeLineMouseTest, EachIndicatorDragDropsOnceAtTheSnappedTime) {
    ShowRecords(0, {{Sec(10, 0), Sec(10, 20)}, {Sec(10, 40), Sec(11, 0)}});
    m_ctrl->SetZoomStep(24, FALSE);
    m_ctrl->SetIndicatorTime(Date(Sec(10, 10)), TRUE, FALSE);
    ASSERT_GE(m_ctrl->GetIndicatorVisibility(), 2);
    const CRect ruler = m_ctrl->GetRulerRect();
    struct Case {
        const char* what;
        int part;
        uint64_t to, expected;
    };
    const Case cases[] = {
        {"handle into a gap", CTimeLineCtrl::kPartHandle, Sec(10, 30), Sec(10, 40)},
        {"line into a record", CTimeLineCtrl::kPartLine, Sec(10, 50), 0},
        {"ruler press into a record", CTimeLineCtrl::kPartRuler, Sec(10, 15), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dropped.clear();
        CRect handle, line;
        ASSERT_TRUE(m_ctrl->GetIndicatorRects(&handle, &line));
        const int toX = ClientXOf(c.to);
        CPoint press;
        if (c.part == CTimeLineCtrl::kPartHandle)
            press = handle.CenterPoint();
        else if (c.part == CTimeLineCtrl::kPartLine)
            press = CPoint(line.CenterPoint().x, line.bottom - 3);
        else
            press = CPoint(toX, ruler.top + 3);
        ASSERT_EQ(c.part, m_ctrl->HitTest(press, nullptr));
        const uint64_t expected =
            c.expected != 0 ? c.expected : m_ctrl->PixelToTime(m_ctrl->TimeToPixel(c.to));
        PressAndRun(press, [&] {
            EXPECT_TRUE(m_ctrl->IsIndicatorDragged());
            // The owner's updates do nothing while the user holds the indicator.
            const uint64_t held = m_ctrl->GetIndicatorSeconds();
            m_ctrl->SetIndicatorTime(Date(Sec(10, 55)), TRUE, TRUE);
            EXPECT_EQ(held, m_ctrl->GetIndicatorSeconds());
            MoveTo(press.x + (toX - press.x) / 2, press.y);
            MoveTo(toX, press.y);
            ReleaseAt(toX, press.y);
        });
        EXPECT_FALSE(m_ctrl->IsIndicatorDragged());
        ASSERT_EQ(1u, m_dropped.size());
        EXPECT_NEAR(double(expected), double(DroppedSeconds(0)), 7.0); // within a pixel of the drop
        if (c.expected != 0)
            EXPECT_EQ(c.expected, DroppedSeconds(0));
        EXPECT_EQ(DroppedSeconds(0), m_ctrl->GetIndicatorSeconds());
    }
}

// The pointer held right of the rows area (over the info panel: the offscreen platform delivers
// nothing outside the window, so the left edge's mirror image is what a test can hold).
TEST_F(TimeLineMouseTest, HoldingThePointerOutsideScrollsAtMostFiftyPixelsATickToTheDataEnd) {
    WholeDayAtStep24();
    const uint64_t width = uint64_t(RowsWidth());
    ScrollToPixel(m_ctrl->GetDataEndPixel() + 1 - 400 - width);
    const uint64_t start = m_ctrl->GetLeftViewPixel();
    m_ctrl->SetIndicatorTime(Date(m_ctrl->PixelToTime(start + width - 100)), TRUE, FALSE);
    std::vector<uint64_t> lefts;
    m_ctrl->VisibleRangeChanged.connect(
        [&lefts](CTimeLineCtrl*, uint64_t first, uint64_t) { lefts.push_back(first); });
    CRect handle;
    ASSERT_TRUE(m_ctrl->GetIndicatorRects(&handle, nullptr));
    const CPoint press = handle.CenterPoint();
    const int outside = m_ctrl->GetRowsArea().right + 20;
    ASSERT_LT(outside, m_ctrl->width());
    PressAndRun(press, [&] {
        MoveTo(press.x + 20, press.y);
        MoveTo(outside, press.y);
        EXPECT_TRUE(m_ctrl->IsAutoScrolling());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m_ctrl->GetLeftViewPixel() + width >= m_ctrl->GetDataEndPixel() + 1; }, 20000));
        // The last step stops exactly at the data end, and the indicator stands on it.
        EXPECT_EQ(m_ctrl->GetDataEndPixel() + 1, m_ctrl->GetLeftViewPixel() + width);
        EXPECT_EQ(m_ctrl->GetDataEndPixel(), m_ctrl->GetIndicatorPixel());
        ReleaseAt(outside, press.y);
    });
    EXPECT_FALSE(m_ctrl->IsAutoScrolling());
    ASSERT_GE(lefts.size(), 8u);
    for (size_t i = 1; i < lefts.size(); ++i)
        EXPECT_LE(lefts[i] > lefts[i - 1] ? lefts[i] - lefts[i - 1] : 0, 51u) << i;
    EXPECT_GT(lefts.back(), start);
    ASSERT_EQ(1u, m_dropped.size());
    EXPECT_EQ(m_ctrl->PixelToTime(m_ctrl->GetDataEndPixel()), DroppedSeconds(0));
}

TEST_F(TimeLineMouseTest, BandsSelectAcrossRowsAndAPressClearsFirst) {
    ShowRecords(0, {{Sec(10, 0), Sec(10, 10)}, {Sec(10, 30), Sec(10, 40)}});
    ShowRecords(1, {{Sec(10, 20), Sec(10, 25)}, {Sec(11, 0), Sec(11, 10)}});
    m_ctrl->SetZoomStep(24, FALSE);
    ScrollToPixel(m_ctrl->TimeToPixel(Sec(9, 55)));
    const CRect row0 = m_ctrl->GetRow(0).rect, row1 = m_ctrl->GetRow(1).rect;

    // Over no record: nothing.
    const int gapX1 = ClientXOf(Sec(10, 12)), gapX2 = ClientXOf(Sec(10, 18));
    PressAndRun(CPoint(gapX1, row0.top + 2), [&] {
        MoveTo(gapX2, row1.bottom - 2);
        EXPECT_TRUE(m_ctrl->IsBandActive());
        ReleaseAt(gapX2, row1.bottom - 2);
    });
    EXPECT_TRUE(m_selections.empty());

    // Over both rows: one selection.
    const int x1 = ClientXOf(Sec(10, 5)), x2 = ClientXOf(Sec(10, 35));
    PressAndRun(CPoint(x1, row0.top + 2), [&] {
        MoveTo(x2, row1.bottom - 2);
        ReleaseAt(x2, row1.bottom - 2);
    });
    EXPECT_EQ((std::vector<int>{1}), m_selections);
    EXPECT_LE(m_ctrl->GetSelectionStart(), Sec(10, 5) + 7);
    EXPECT_GE(m_ctrl->GetSelectionEnd(), Sec(10, 35) - 7);

    // The next press in the rows area clears it before anything else; with selection off, that is all.
    m_ctrl->m_selectionEnabled = FALSE;
    Press(CPoint(x1, row0.top + 2));
    EXPECT_FALSE(m_ctrl->IsBandActive());
    ReleaseAt(x1, row0.top + 2);
    EXPECT_EQ((std::vector<int>{1, 0}), m_selections);
    EXPECT_EQ(0u, m_ctrl->GetSelectionEnd());
}

TEST_F(TimeLineMouseTest, ADisabledHandleIsNeitherHitNorDraggedFromTheRuler) {
    ShowRecords(0, {{Sec(10, 0), Sec(11, 0)}});
    m_ctrl->SetZoomStep(24, FALSE);
    m_ctrl->SetIndicatorTime(Date(Sec(10, 30)), TRUE, FALSE);
    CRect handle, line;
    ASSERT_TRUE(m_ctrl->GetIndicatorRects(&handle, &line));
    m_ctrl->m_handleEnabled = FALSE;
    EXPECT_EQ(CTimeLineCtrl::kPartRuler, m_ctrl->HitTest(handle.CenterPoint(), nullptr));
    EXPECT_EQ(CTimeLineCtrl::kPartRows,
              m_ctrl->HitTest(CPoint(line.CenterPoint().x, line.bottom - 3), nullptr));
    const uint64_t before = m_ctrl->GetIndicatorSeconds();
    QTest::mouseClick(m_ctrl.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(handle.CenterPoint().x + 40, handle.top));
    EXPECT_TRUE(m_dropped.empty());
    EXPECT_EQ(before, m_ctrl->GetIndicatorSeconds());
}

TEST_F(TimeLineMouseTest, TheWheelZoomsOnlyOnceTheMouseIsTracked) {
    m_ctrl->SetZoomStep(30, FALSE);
    auto wheel = [this](int delta) {
        const QPointF at(100, 100);
        QWheelEvent event(at, m_ctrl->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_ctrl.get(), &event);
    };
    wheel(120);
    EXPECT_EQ(30, m_ctrl->GetZoomStep());
    MoveTo(100, 100);
    ASSERT_TRUE(m_ctrl->IsMouseTracked());
    wheel(120);
    EXPECT_EQ(29, m_ctrl->GetZoomStep()) << "forward zooms out";
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(31, m_ctrl->GetZoomStep());
    // At the ends the wheel changes nothing.
    m_ctrl->SetZoomStep(59, FALSE);
    wheel(-120);
    EXPECT_EQ(59, m_ctrl->GetZoomStep());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_ctrl.get(), &leave);
    wheel(120);
    EXPECT_EQ(59, m_ctrl->GetZoomStep());
}

TEST_F(TimeLineMouseTest, PaintedSegmentsShowFillAndEdges) {
    ShowRecords(0, {{Sec(10, 0), Sec(10, 20), 3}, {Sec(10, 40), Sec(11, 0), 5}});
    m_ctrl->SetZoomStep(24, FALSE);
    ScrollToPixel(m_ctrl->TimeToPixel(Sec(9, 55)));
    m_ctrl->SetIndicatorTime(Date(Sec(10, 30)), FALSE, FALSE); // its line stands in the gap
    const std::vector<CRect> rects = m_ctrl->GetSegmentRects(0);
    ASSERT_EQ(2u, rects.size());
    m_ctrl->Invalidate(CTimeLineCtrl::kDirtyAll);
    const QImage image = m_ctrl->grab().toImage();
    auto at = [&image](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CRect& r = rects[i];
        const int type = i == 0 ? 3 : 5;
        EXPECT_EQ(CTimeLineCtrl::RecordColor(type, 0), at(r.CenterPoint().x, r.CenterPoint().y));
        EXPECT_EQ(CTimeLineCtrl::RecordColor(type, 1), at(r.left + 1, r.top));
        EXPECT_EQ(CTimeLineCtrl::RecordColor(type, 2), at(r.right - 1, r.CenterPoint().y));
        EXPECT_EQ(CTimeLineCtrl::RecordColor(type, 2), at(r.CenterPoint().x, r.bottom - 1));
    }
}

// Every row's pixels are those of its segments filled and framed one after another over the rows'
// background: one- and two-pixel segments, touching ones, alarms, and segments cut at both edges of
// the view, in full rows and in a rows area too short for the second row.
TEST_F(TimeLineMouseTest, RowsPaintAsTheirSegmentsFilledAndFramedInTurn) {
    const COLORREF background =
        CAppearanceManager::GetInstance().GetColor(QStringLiteral("ID_color_timeline_bkgnd"), RGB(0, 0, 0));
    for (int height : {160, 50}) {
        SCOPED_TRACE(height);
        Make(800, height);
        ShowRecords(0, {{Sec(9, 40), Sec(10, 5)},
                        {Sec(10, 6, 1), Sec(10, 6, 2), 5},
                        {Sec(10, 6, 20), Sec(10, 6, 30)},
                        {Sec(10, 6, 41), Sec(10, 6, 42), 5},
                        {Sec(10, 7), Sec(10, 9), 4},
                        {Sec(10, 9), Sec(10, 12)},
                        {Sec(10, 20), Sec(14, 0), 11}});
        ShowRecords(
            1, {{Sec(10, 1), Sec(10, 3), 7}, {Sec(10, 3, 5), Sec(10, 3, 9)}, {Sec(10, 30), Sec(10, 50)}});
        m_ctrl->SetZoomStep(24, FALSE);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(9, 55)));
        m_ctrl->SetIndicatorTime(Date(Sec(10, 40)), FALSE, FALSE);
        m_ctrl->Invalidate(CTimeLineCtrl::kDirtyAll);
        const QImage image = m_ctrl->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected = image.copy();
        CRect handle, line;
        ASSERT_TRUE(m_ctrl->GetIndicatorRects(&handle, &line));
        int widths[3] = {}; // segments one, two and more pixels wide
        for (int row = 0; row < 2; ++row) {
            const CTimeLineCtrl::TIME_LINE& timeLine = m_ctrl->GetRow(row);
            const CRect& area = timeLine.rect;
            QPainter painter(&expected);
            painter.setClipRect(area.ToQRect() & m_ctrl->GetRowsArea().ToQRect());
            painter.fillRect(area.ToQRect(), ColorFromRef(background));
            for (size_t i = size_t(timeLine.firstInView);
                 i < timeLine.segments.size() && timeLine.segments[i].inView; ++i) {
                const CTimeLineCtrl::TIME_SEGMENT& s = timeLine.segments[i];
                const CRect& r = s.rect;
                if (r.IsRectEmpty())
                    continue;
                ++widths[std::min(r.Width(), 3) - 1];
                if (r.Width() > 1) {
                    painter.fillRect(r.left, r.top, r.Width(), r.Height(), ColorFromRef(s.fill));
                    painter.fillRect(r.left, r.top, r.Width() - 1, 1, ColorFromRef(s.light));
                    painter.fillRect(r.left, r.top, 1, r.Height() - 1, ColorFromRef(s.light));
                }
                painter.fillRect(r.right - 1, r.top, 1, r.Height(), ColorFromRef(s.dark));
                painter.fillRect(r.left, r.bottom - 1, r.Width(), 1, ColorFromRef(s.dark));
            }
        }
        if (height == 160) {
            EXPECT_GT(widths[0], 0);
            EXPECT_GT(widths[1], 0);
        }
        // The indicator's line crosses the rows after them.
        const CRect rows = m_ctrl->GetRowsArea();
        int differing = 0;
        for (int y = rows.top; y < rows.bottom; ++y)
            for (int x = rows.left; x < rows.right; ++x)
                if ((x < line.left || x >= line.right) && image.pixel(x, y) != expected.pixel(x, y) &&
                    ++differing <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(0, differing);
    }
}

// Pictures of the time line in both languages for a look by eye: normal and alarm records over
// midnight at the whole-day and the one-second scale, a drag of the indicator, the cursor line
// with its time tip, a band over two rows and the faded indicator.
TEST_F(TimeLineMouseTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    Make(1000, 170);
    ShowRecords(0, {{Sec(21, 0), Sec(21, 25)},
                    {Sec(21, 30), Sec(21, 55), 5},
                    {Sec(22, 0), Sec(23, 40)},
                    {Sec(23, 45), Sec(24, 10), 4},
                    {Sec(24, 20), Sec(26, 45)}});
    ShowRecords(1, {{Sec(20, 0), Sec(22, 10), 7}, {Sec(22, 30), Sec(23, 55)}, {Sec(24, 5), Sec(25, 30), 11}});
    auto save = [&](const QString& name) {
        m_ctrl->Invalidate(CTimeLineCtrl::kDirtyAll);
        EXPECT_TRUE(m_ctrl->grab().save(folder + "/time_line_" + name + ".png"));
    };
    ForEachPictureLanguage([&](const QString& suffix) {
        m_ctrl->m_handleEnabled = TRUE;
        m_ctrl->SetZoomStep(0, FALSE);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(14, 0)));
        m_ctrl->SetIndicatorTime(Date(Sec(22, 40)), FALSE, FALSE);
        save(QStringLiteral("day_") + suffix);

        // A day beginning at the left end of the ruler, and a label tick at its right end.
        m_ctrl->SetZoomStep(24, FALSE);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(24, 0)));
        save(QStringLiteral("left_end_") + suffix);
        m_ctrl->SetZoomStep(59, FALSE);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(24, 0)) - uint64_t(m_ctrl->GetRulerRect().right - 1));
        save(QStringLiteral("right_end_") + suffix);

        m_ctrl->SetZoomStep(59, FALSE);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(23, 59, 10)));
        m_ctrl->SetIndicatorTime(Date(Sec(23, 59, 40)), FALSE, FALSE);
        save(QStringLiteral("seconds_") + suffix);

        m_ctrl->SetZoomStep(24, FALSE);
        ScrollToPixel(m_ctrl->TimeToPixel(Sec(22, 50)));
        m_ctrl->SetIndicatorTime(Date(Sec(23, 10)), FALSE, FALSE);
        CRect handle;
        ASSERT_TRUE(m_ctrl->GetIndicatorRects(&handle, nullptr));
        const CPoint press = handle.CenterPoint();
        PressAndRun(press, [&] {
            MoveTo(press.x + 60, press.y);
            MoveTo(press.x + 150, press.y);
            save(QStringLiteral("drag_") + suffix);
            ReleaseAt(press.x + 150, press.y);
        });

        // Hovering shows the cursor line with its time tip.
        MoveTo(press.x + 200, m_ctrl->GetRow(0).rect.CenterPoint().y);
        save(QStringLiteral("hover_") + suffix);

        const CRect row0 = m_ctrl->GetRow(0).rect, row1 = m_ctrl->GetRow(1).rect;
        const int x1 = ClientXOf(Sec(23, 20)), x2 = ClientXOf(Sec(23, 50));
        PressAndRun(CPoint(x1, row0.top + 2), [&] {
            MoveTo(x2, row1.bottom - 2);
            save(QStringLiteral("band_") + suffix);
            ReleaseAt(x2, row1.bottom - 2);
        });
        save(QStringLiteral("selection_") + suffix);
        m_ctrl->ClearSelection();

        m_ctrl->m_handleEnabled = FALSE;
        save(QStringLiteral("faded_") + suffix);
    });
}

} // namespace
