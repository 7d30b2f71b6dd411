// The comparison of 8 scenarios over 600 months (January 2025 to December
// 2074): the window's runs with the table and the chart painted, and the
// workbook of those 8 written to a file. The yardstick is the same run in the
// same process: 16 plain RunModel calls (each scenario and its run without the
// epidemic), which the comparison cannot do with less.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <benchmark/benchmark.h>
#include <filesystem>

#include "app/comparisonwindow.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/startup.h"
#include "platform/atomicfile.h"
#include "charts/palette.h"
#include "chart_bench.h"
#include "model/comparison.h"
#include "scenario/workbook.h"

namespace {

// The three presets and five variants of the user-defined scenario.
std::vector<TScenarioParams> EightScenarios()
{
    std::vector<TScenarioParams> all;
    for (TPreset preset : {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic})
        all.push_back(PresetParams(preset));
    for (int k = 0; k < 5; ++k) {
        TScenarioParams p = PresetParams(TPreset::UserDefined);
        p.ArvCoverage = 10.0 * (k + 1);
        all.push_back(p);
    }
    return all;
}

void BM_PlainRunModel16(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    const std::vector<TScenarioParams> scenarios = EightScenarios();
    TRunResults results;
    for (auto _ : state)
        for (const TScenarioParams& params : scenarios) {
            RunModel(ws, params, results);
            TScenarioParams healthy = params;
            healthy.Multiplier = 0;
            RunModel(ws, healthy, results);
            benchmark::DoNotOptimize(results.GdpPresentValue);
        }
}
BENCHMARK(BM_PlainRunModel16)->Unit(benchmark::kMillisecond);

std::vector<TComparisonRow> EightRows()
{
    std::vector<TComparisonRow> rows;
    for (const TScenarioParams& params : EightScenarios()) {
        TComparisonRow row;
        row.Name = "Scenario " + std::to_string(rows.size() + 1);
        row.Params = params;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The window as a user has it: three presets and five scenario windows, each
// with its ArvCoverage typed in, over 600 months; every iteration runs all rows
// again (as a change of the period does) and paints the table and the chart.
void BM_ComparisonWindowEightScenarios(benchmark::State& state)
{
    const std::string data = std::string(VELMORA_SOURCE_DIR) + "/data";
    std::unique_ptr<TVelmoraWindows> windows = CreateVelmoraWindows(QString::fromStdString(data));
    for (int k = 0; k < 5; ++k) {
        windows->MainForm->FileNew1Execute();
        TMDIChild* document = windows->MainForm->CurrentDocument();
        document->findChild<QComboBox*>("ComboBox4")->lineEdit()->setText(QString::number(10 * (k + 1)));
    }
    windows->MainForm->AnalysisCompare1Execute();
    auto* window = windows->MainForm->findChild<TComparisonWindow*>("ComparisonForm");
    window->findChild<QSpinBox*>("StartYearBox")->setValue(2025);
    window->findChild<QComboBox*>("StartMonthBox")->setCurrentIndex(0);
    window->findChild<QSpinBox*>("EndYearBox")->setValue(2074);
    window->findChild<QComboBox*>("EndMonthBox")->setCurrentIndex(11);
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(1);
    if (window->Rows().size() != 8 || window->Period().MonthCount != 600)
        state.SkipWithError("not 8 rows over 600 months");
    for (auto _ : state) {
        window->Recompute();
        const QPixmap painted = window->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
    state.counters["rows"] = static_cast<double>(window->Rows().size());
}
BENCHMARK(BM_ComparisonWindowEightScenarios)->Unit(benchmark::kMillisecond);

// The workbook of the 8 compared scenarios, made and written atomically.
void BM_WorkbookOfEightScenarios(benchmark::State& state)
{
    const TModelWorkspace& ws = CompareRun();
    std::vector<TComparisonRow> rows = EightRows();
    RunComparison(ws, rows);
    const QString target =
        QString::fromStdString((std::filesystem::temp_directory_path() / "velmora-bench-comparison.xlsx").string());
    std::size_t size = 0;
    for (auto _ : state) {
        std::string bytes, error;
        if (!ComparisonWorkbook(rows, 0, TResultsPeriod{ws.StartMonth, ws.StartYear, ws.MonthCount}, bytes, error))
            state.SkipWithError(error.c_str());
        QString saveError;
        if (!SaveFileAtomically(target, QByteArray::fromStdString(bytes), saveError))
            state.SkipWithError("cannot write the workbook");
        size = bytes.size();
    }
    std::filesystem::remove(target.toStdString());
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WorkbookOfEightScenarios)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunChartBenchmarks(argc, argv); }
