// Drawing all ten charts of a 600-month compare run (preset Pessimistic against
// the user-defined start) into 204 x 184 images, the size of a chart in the
// chart window at start-up with six charts.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <vector>

#include "charts/catalogue.h"
#include "charts/chartpaint.h"
#include "chart_bench.h"

namespace {

const QSize ChartSize(204, 184);

// Ten charts into ten images made for the purpose (what the batch runner does).
void BM_RenderTenCompareCharts(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    for (auto _ : state) {
        for (int n = 1; n <= ChartCount; ++n) {
            QImage image = RenderChartImage(n, ws, state.range(0) != 0, ChartSize);
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    state.counters["months"] = ws.MonthCount;
}
BENCHMARK(BM_RenderTenCompareCharts)->Arg(1)->Arg(0)->ArgName("grid")->Unit(benchmark::kMillisecond);

// Ten charts repainted into existing images (what a repaint of the window does).
void BM_RepaintTenCompareCharts(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    std::vector<QImage> images(ChartCount, QImage(ChartSize, QImage::Format_RGB32));
    for (auto _ : state) {
        for (int n = 1; n <= ChartCount; ++n) {
            QImage& image = images[static_cast<std::size_t>(n - 1)];
            image.fill(Qt::white);
            QPainter painter(&image);
            PaintCatalogueChart(n, painter, TChartPaintContext{&ws, true, ChartSize, QSize(612, 369)});
        }
        benchmark::DoNotOptimize(images.front().constBits());
    }
}
BENCHMARK(BM_RepaintTenCompareCharts)->Unit(benchmark::kMillisecond);

// The one-series charts of the same preset run.
void BM_RenderTenSingleCharts(benchmark::State& state)
{
    TModelWorkspace ws = CompareRun();
    ws.CompareMode = 0;
    for (auto _ : state)
        for (int n = 1; n <= ChartCount; ++n) {
            QImage image = RenderChartImage(n, ws, true, ChartSize);
            benchmark::DoNotOptimize(image.constBits());
        }
}
BENCHMARK(BM_RenderTenSingleCharts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunChartBenchmarks(argc, argv); }
