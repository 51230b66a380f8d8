// Painting the playback time line: 1600 x 200 pixels, four visible rows holding one day of 10,000
// records in all (2,500 a row, 10 to 50 s each with gaps of 2 to 7 s, a fifth of them alarms). Full
// repaints with the whole day in view (zoom step 0), and at zoom step 24 after a one-tick scroll
// (the segments are computed again), against QPainter filling the same rectangles, the control's
// own for that view, with the same colours on a QImage of the same size.
#include "media/playback/media_sequence.h"
#include "media/streams/stream_format.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "views/time_line_ctrl.h"
#include "views_bench_app.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kLineWidth = 1600;
constexpr int kLineHeight = 200;
constexpr int kLineRows = 4;
constexpr int kRecordsPerRow = 2500;
constexpr int kAlarmRecordType = 4;
constexpr int kNormalRecordType = 3;

// Four rows of one day's records and the control showing them.
class TimeLineBenchFixture {
public:
    // The application must exist before the fixture's widgets: EnsureViewsBenchApp() first.
    explicit TimeLineBenchFixture(int zoomStep) {
        CAppearanceManager& manager = CAppearanceManager::GetInstance();
        manager.LoadLanguages(QStringLiteral("Language.so"));
        manager.ApplyLanguage();
        manager.LoadSkin(QStringLiteral("Skin.so"));
        std::mt19937 random(20130501);
        const uint64_t dayStart = OleDateTimeToMicroseconds(COleDateTime(2013, 5, 1, 0, 0, 0)) / 1000000;
        m_window.resize(kLineWidth, kLineHeight);
        m_line.Create(&m_window, CRect(0, 0, kLineWidth, kLineHeight), 1);
        for (int row = 0; row < kLineRows; ++row) {
            auto sequence = std::make_unique<CMediaSequence>();
            uint64_t t = dayStart + random() % 5;
            for (int i = 0; i < kRecordsPerRow; ++i) {
                const uint64_t length = 10 + random() % 41;
                const int type = random() % 5 == 0 ? kAlarmRecordType : kNormalRecordType;
                sequence->Insert(t * 1000000, (t + length) * 1000000, type, 0,
                                 QStringLiteral("r%1-%2.rcd").arg(row).arg(i), 1000, StreamInfo{},
                                 AudioFormat{});
                t += length + 2 + random() % 6;
            }
            auto* source = new CMediaStreamSource(kStreamLocalRecord, kFrameFormatDevice, nullptr, nullptr);
            source->AddRef();
            source->SetSequence(sequence.get());
            m_sequences.push_back(std::move(sequence));
            m_sources.push_back(source);
            m_line.AddRow(QStringLiteral("Window %1").arg(row + 1));
            m_line.ShowRow(row, TRUE);
            m_line.SetRowRecords(row, source);
        }
        m_window.show();
        m_line.RelayoutRows();
        m_line.SetZoomStep(zoomStep, FALSE);
        // The whole day from its start at step 0; around noon at the finer step.
        const uint64_t first = zoomStep == 0 ? dayStart : dayStart + 12 * 3600;
        uint64_t lowest = 0, highest = 0;
        m_line.GetScrollLimits(&lowest, &highest);
        m_line.ScrollTo(m_line.TimeToPixel(first), lowest, highest);
        QApplication::processEvents();
    }
    ~TimeLineBenchFixture() {
        for (int row = 0; row < kLineRows; ++row)
            m_line.SetRowRecords(row, nullptr);
        for (CMediaStreamSource* source : m_sources)
            source->Release();
    }

    void RepaintAll() {
        m_line.Invalidate(CTimeLineCtrl::kDirtyAll);
        m_line.repaint();
    }

    QWidget m_window;
    CTimeLineCtrl m_line;
    std::vector<std::unique_ptr<CMediaSequence>> m_sequences;
    std::vector<CMediaStreamSource*> m_sources;
};

struct FilledRect {
    QRect rect;
    QColor color;
};

// The rectangles and fills of every visible row as the control computes them for its view.
std::vector<FilledRect> SegmentFills(CTimeLineCtrl& line) {
    std::vector<FilledRect> fills;
    for (int row = 0; row < line.GetRowCount(); ++row) {
        const std::vector<CRect> rects = line.GetSegmentRects(row);
        // A fifth of the records are alarms: the baseline fills in both colours in that share.
        for (size_t i = 0; i < rects.size(); ++i) {
            const int type = i % 5 == 0 ? kAlarmRecordType : kNormalRecordType;
            fills.push_back({rects[i].ToQRect(), ColorFromRef(CTimeLineCtrl::RecordColor(type, 0))});
        }
    }
    return fills;
}

void PaintTimeLine(benchmark::State& state, int zoomStep, bool scroll) {
    EnsureViewsBenchApp();
    TimeLineBenchFixture fixture(zoomStep);
    bool right = true;
    size_t segments = 0;
    for (auto _ : state) {
        if (scroll) {
            // One tick each way in turn: the visible segments are computed again every time.
            if (right)
                fixture.m_line.ScrollLineRight();
            else
                fixture.m_line.ScrollLineLeft();
            right = !right;
        }
        fixture.RepaintAll();
    }
    for (int row = 0; row < kLineRows; ++row)
        segments += fixture.m_line.GetSegmentRects(row).size();
    state.counters["segments"] = double(segments);
    state.SetItemsProcessed(state.iterations());
}

void FillBaseline(benchmark::State& state, int zoomStep, bool scroll) {
    EnsureViewsBenchApp();
    TimeLineBenchFixture fixture(zoomStep);
    std::vector<std::vector<FilledRect>> views;
    views.push_back(SegmentFills(fixture.m_line));
    if (scroll) {
        fixture.m_line.ScrollLineRight();
        views.push_back(SegmentFills(fixture.m_line));
    }
    QImage image(kLineWidth, kLineHeight, QImage::Format_ARGB32_Premultiplied);
    size_t view = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        for (const FilledRect& fill : views[view])
            painter.fillRect(fill.rect, fill.color);
        view = (view + 1) % views.size();
    }
    state.counters["segments"] = double(views[0].size());
    state.SetItemsProcessed(state.iterations());
}

void BM_TimeLineWholeDay(benchmark::State& state) {
    PaintTimeLine(state, 0, false);
}
void BM_TimeLineWholeDayBaseline(benchmark::State& state) {
    FillBaseline(state, 0, false);
}
void BM_TimeLineStep24Scrolled(benchmark::State& state) {
    PaintTimeLine(state, 24, true);
}
void BM_TimeLineStep24ScrolledBaseline(benchmark::State& state) {
    FillBaseline(state, 24, true);
}
BENCHMARK(BM_TimeLineWholeDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeLineWholeDayBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeLineStep24Scrolled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeLineStep24ScrolledBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
