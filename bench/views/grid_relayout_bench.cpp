// Re-laying out the live-view grid's 36 panes (no players) in a 1600 x 900 window, switching in turn
// to 1, 4, 9, 16, 25 and 36 panes, against 36 plain widgets given the same rectangles and the same
// show and hide calls.
#include "app/player_skin.h"
#include "views/multi_display_dlg.h"
#include "views_bench_app.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// Measures switching a pane grid between layouts, first with the real CMultiDisplayDlg and then
// with bare widgets that replay its geometry. The second benchmark builds a temporary grid,
// records its rectangles for every entry of kCounts, and destroys it before timing, so its loop
// contains only setGeometry, setVisible and event processing. Both loops walk kCounts in the same
// order and handle events after each switch.
constexpr std::array<int, 6> kCounts = {1, 4, 9, 16, 25, 36};

void BM_GridRelayout(benchmark::State& state) {
    EnsureViewsBenchApp();
    int worktableId = 1007;
    QWidget window;
    window.resize(1600, 900);
    auto grid = std::make_unique<CMultiDisplayDlg>(&worktableId);
    grid->SetLayouts(GetLiveViewLayoutStrings());
    grid->Create(&window);
    grid->setGeometry(0, 0, 1600, 900);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        for (int count : kCounts) {
            grid->SelectLayoutByCount(0, count, false);
            // Run after every switch, so that the events of one layout are handled before the next
            // one replaces it.
            QApplication::processEvents();
        }
    }
    // One iteration is six switches, so the item rate is layouts per second, not full rounds.
    state.SetItemsProcessed(state.iterations() * int64_t(kCounts.size()));
    grid.reset();
}
BENCHMARK(BM_GridRelayout)->Unit(benchmark::kMillisecond);

void BM_PlainWidgetsRelayout(benchmark::State& state) {
    EnsureViewsBenchApp();
    // The rectangles the grid gives its panes for each count.
    int worktableId = 1007;
    // Indexed by position in kCounts, then by pane: rects[1][3] is the fourth pane's rectangle in
    // the 4-pane layout.
    std::vector<std::vector<QRect>> rects;
    {
        QWidget window;
        window.resize(1600, 900);
        // Declared after window so that it is destroyed first; a Qt parent deletes the children it
        // still has, which must not happen to an object on the stack.
        CMultiDisplayDlg grid(&worktableId);
        grid.SetLayouts(GetLiveViewLayoutStrings());
        grid.Create(&window);
        grid.setGeometry(0, 0, 1600, 900);
        for (int count : kCounts) {
            grid.SelectLayoutByCount(0, count, false);
            std::vector<QRect> layout;
            // All 36 rectangles are kept for every count, hidden panes included, because the timed
            // loop sets the geometry of all 36 children each time.
            for (int i = 0; i < 36; ++i)
                layout.push_back(grid.GetWindowRect(i).ToQRect());
            rects.push_back(layout);
        }
    }
    QWidget window;
    window.resize(1600, 900);
    QWidget parent(&window);
    parent.setGeometry(0, 0, 1600, 900);
    std::vector<QWidget*> children;
    for (int i = 0; i < 36; ++i)
        children.push_back(new QWidget(&parent));
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        for (size_t k = 0; k < kCounts.size(); ++k) {
            for (int i = 0; i < 36; ++i)
                children[size_t(i)]->setGeometry(rects[k][size_t(i)]);
            // At k = 1 the count is 4, so children 0 to 3 are shown and 4 to 35 hidden.
            for (int i = 0; i < 36; ++i)
                children[size_t(i)]->setVisible(i < kCounts[k]);
            QApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCounts.size()));
}
BENCHMARK(BM_PlainWidgetsRelayout)->Unit(benchmark::kMillisecond);

} // namespace
