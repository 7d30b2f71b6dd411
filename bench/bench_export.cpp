// The export and the chart read-out on a 600-month compare run (preset
// Pessimistic against the user-defined start): the results CSV of both runs,
// and one chart tool tip, measured with the chart fonts as a paint measures.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/export.h"
#include "charts/chartpaint.h"
#include "charts/readout.h"
#include "chart_bench.h"

namespace {

void BM_ResultsCsvOfTwoRuns(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray csv = WorkspaceResultsCsv(ws);
        bytes = static_cast<std::size_t>(csv.size());
        benchmark::DoNotOptimize(csv.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ResultsCsvOfTwoRuns)->Unit(benchmark::kMillisecond);

// One tool tip over the middle of a chart of the chart window's start-up size.
void BM_ChartReadout(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    const QSize box(204, 184);
    for (auto _ : state) {
        const QString text = ChartReadout(1, ws, box, QPoint(110, 90));
        benchmark::DoNotOptimize(text.constData());
    }
}
BENCHMARK(BM_ChartReadout)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return RunChartBenchmarks(argc, argv); }
