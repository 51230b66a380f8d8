// Lookups of the appearance manager happen on every use of a text, colour or layout value, and
// skinned windows stretch their backgrounds on every paint.
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/controls/bitmap_painters.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace {

// Times three appearance lookups and one nine-part background stretch against the shipped language
// and skin files. Each benchmark calls LoadShipped first, and its QApplication::instance() check
// lets only the first call do the loading, so the benchmarks can run alone or in any order. The
// string and colour keys and the frame bitmap are prepared before the loops, which keeps that
// setup out of the timings.
void LoadShipped() {
    // Static because QApplication keeps referring to argc and argv for as long as it lives, which
    // is past the end of this function.
    static int argc = 1;
    static char name[] = "ui_bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        // Qt picks its platform plugin while QApplication is being constructed, so the variable
        // has to be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv); // lives until exit, after the manager's users
        CAppearanceManager& manager = CAppearanceManager::GetInstance();
        manager.LoadLanguages("Language.so");
        manager.ApplyLanguage();
        manager.LoadSkin("Skin.so");
    }
}

void BM_GetString(benchmark::State& state) {
    LoadShipped();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const QString key = QStringLiteral("ID_string_daylight_saving_start_time");
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.GetString(key));
}
BENCHMARK(BM_GetString);

void BM_GetColor(benchmark::State& state) {
    LoadShipped();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const QString key = QStringLiteral("ID_color_dlg_bkgnd");
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.GetColor(key, 0));
}
BENCHMARK(BM_GetColor);

void BM_FormatString(benchmark::State& state) {
    LoadShipped();
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    QString out;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            manager.FormatString(&out, QStringLiteral("ID_string_record_type"), 42, "text"));
}
BENCHMARK(BM_FormatString);

void BM_StretchBitmap9(benchmark::State& state) {
    LoadShipped();
    CBitmapEx frame;
    frame.LoadFromSkin(QStringLiteral("side_pane_left"));
    QImage target(260, 700, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    // Source and target rectangles are the same on every pass, so each one repeats the full
    // stretch of the frame to 260 x 700.
    for (auto _ : state)
        StretchBitmap9Frame(&painter, frame, RECT{0, 0, 260, 700}, BitmapRect(frame));
}
BENCHMARK(BM_StretchBitmap9);

} // namespace

BENCHMARK_MAIN();
