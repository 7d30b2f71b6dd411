// One-way sensitivity of the GDP present value lost to HIV over 600 months:
// all seventeen parameters +- 10 % (35 runs, and the runs without the epidemic
// the loss needs), against the same number of plain RunModel calls on the same
// parameter sets in the same process (the analysis makes its runs in
// lockstep, each distinct epidemic half once, the yardstick one RunModel
// call after the other). Measured three
// ways: the engine with one thread and with every core (and with one thread
// alternating with the plain runs, iteration by iteration), and in the
// program from the dialog's OK to the tornado chart painted. Prints the ratios and the absolute times at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTabBar>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "analysis_bench.h"
#include "analysis/sensitivity.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/startup.h"
#include "app/tornadowindow.h"
#include "charts/tornado.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "platform/seams.h"

namespace {

// The pessimistic preset with a prevention budget and an ARV coverage, so that
// no parameter is 0 and every one of the seventeen has two distinct ends.
TScenarioParams Base()
{
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    params.PreventionBudget = 1;
    params.ArvCoverage = 20;
    return params;
}

const TModelWorkspace& Workspace() { return PessimisticWorkspace(); }

TSensitivitySettings Settings(unsigned threads)
{
    TSensitivitySettings settings;
    settings.Outcome = TOutcome::GdpLossToHiv;
    settings.Ranges = RangesAroundParams(Base(), 10);
    settings.Parallel.Threads = threads;
    return settings;
}

// The distinct parameter sets the analysis runs, collected from one analysis.
const std::vector<TScenarioParams>& Sets()
{
    static const std::vector<TScenarioParams> sets = [] {
        std::vector<TScenarioParams> collected;
        std::mutex mutex;
        TSensitivitySettings settings = Settings(1);
        settings.Model = [&](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
            const std::lock_guard lock(mutex);
            collected.push_back(p);
            RunModel(w, p, r);
        };
        RunSensitivity(Workspace(), Base(), settings);
        return collected;
    }();
    return sets;
}

// The yardstick: RunModel on each of the same parameter sets, one buffer.
void BM_PlainRunModel(benchmark::State& state)
{
    TRunResults results;
    for (auto _ : state) {
        for (const TScenarioParams& params : Sets())
            RunModel(Workspace(), params, results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
    }
    state.counters["runs"] = static_cast<double>(Sets().size());
}
BENCHMARK(BM_PlainRunModel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The engine: planning, the runs over the threads, the rows and ranks; then
// the chart drawn as the window draws it.
void BM_Sensitivity(benchmark::State& state)
{
    const TSensitivitySettings settings = Settings(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        const TSensitivityResult result = RunSensitivity(Workspace(), Base(), settings);
        benchmark::DoNotOptimize(result.Rows.data());
    }
}
BENCHMARK(BM_Sensitivity)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The two alternating on one thread, so that both see the same state of a
// shared machine: each iteration makes the 68 plain runs, then the engine's
// one-thread analysis. The time reported is the engine's; the ratio of the
// sums is kept for the summary.
double AlternatingRatio = 0;
double AlternatingPlainMs = 0;

void BM_SensitivityAlternating(benchmark::State& state)
{
    using TClock = std::chrono::steady_clock;
    const TSensitivitySettings settings = Settings(1);
    TRunResults results;
    double plainSeconds = 0, engineSeconds = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (const TScenarioParams& params : Sets())
            RunModel(Workspace(), params, results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
        const auto middle = TClock::now();
        const TSensitivityResult result = RunSensitivity(Workspace(), Base(), settings);
        benchmark::DoNotOptimize(result.Rows.data());
        const auto end = TClock::now();
        plainSeconds += std::chrono::duration<double>(middle - start).count();
        const double seconds = std::chrono::duration<double>(end - middle).count();
        engineSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    AlternatingRatio = plainSeconds > 0 ? engineSeconds / plainSeconds : 0;
    AlternatingPlainMs = 1e3 * plainSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = AlternatingRatio;
}
BENCHMARK(BM_SensitivityAlternating)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Runs the sensitivity dialog by choosing the loss to HIV and pressing OK, at
// the time it keeps.
class TPressingOk final : public TModalSeam {
public:
    void RunModal(QDialog& dialog) override
    {
        dialog.findChild<QComboBox*>(QStringLiteral("OutcomeBox"))
            ->setCurrentIndex(static_cast<int>(TOutcome::GdpLossToHiv));
        Pressed = std::chrono::steady_clock::now();
        dialog.findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    }
    std::chrono::steady_clock::time_point Pressed;

private:
    TSeamReplacement<TModalSeam> installed_{*this};
};

// In the program: the real windows, a scenario window on its user-defined tab
// with a 600-month period, and the analysis started from the menu. Timed from
// the press of OK (the dialog filled) until the tornado window's chart has
// been painted; the window is closed after each.
void BM_OkToChartPainted(benchmark::State& state)
{
    std::unique_ptr<TVelmoraWindows> windows =
        CreateVelmoraWindows(QString::fromStdString((std::filesystem::path(VELMORA_SOURCE_DIR) / "data").string()));
    if (!windows) {
        state.SkipWithError("the windows could not be made");
        return;
    }
    TMainForm& main = *windows->MainForm;
    main.FileNew1Execute();
    TMDIChild* document = main.CurrentDocument();
    document->findChild<QTabBar*>(QStringLiteral("TabControl1"))->setCurrentIndex(TMDIChild::UserTab);
    TModelWorkspace& workspace = document->Workspace();
    workspace.EndYear = workspace.StartYear + 50;
    workspace.EndMonth = workspace.StartMonth - 1;
    if (workspace.EndMonth == 0) {
        workspace.EndMonth = 12;
        --workspace.EndYear;
    }
    workspace.MonthCount = ComputeMonthCount(workspace);
    workspace.UserParams = Base();

    TPressingOk pressOk;
    QAction* item = main.findChild<QAction*>(QStringLiteral("AnalysisSensitivity1"));
    for (auto _ : state) {
        item->trigger();
        // The runs are a job of the window: the tornado window comes with its end.
        TTornadoWindow* window = nullptr;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(window = main.findChild<TTornadoWindow*>(QStringLiteral("TornadoWindow"))) &&
               std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!window) {
            state.SkipWithError("no tornado window");
            return;
        }
        window->View()->repaint(); // painted now, not at the next event-loop turn
        const auto painted = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(painted - pressOk.Pressed).count());
        delete window;
    }
}
BENCHMARK(BM_OkToChartPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto time = [&](const std::string& name) { return reporter.Time(name); };
    const double plain = time("BM_PlainRunModel/min_time:2.000/real_time");
    const double one = time("BM_Sensitivity/threads:1/min_time:2.000/real_time");
    const double all = time("BM_Sensitivity/threads:" + std::to_string(cores) + "/min_time:2.000/real_time");
    const double gui = time("BM_OkToChartPainted/min_time:2.000/manual_time");
    if (plain > 0) {
        std::printf("\n%zu distinct runs of 600 months; %zu plain RunModel calls: %.2f ms\n", Sets().size(),
                    Sets().size(), plain);
        std::printf("engine, 1 thread / plain:           %.3f (%.2f ms; goal <= 0.6, runs in lockstep: %s)\n",
                    one / plain, one, CurrentLockstepKernel().Name);
        std::printf("engine, 1 thread, alternating with the plain runs / plain: %.3f (plain %.2f ms)\n",
                    AlternatingRatio, AlternatingPlainMs);
        std::printf("engine, %u threads / plain:          %.3f (%.2f ms)\n", cores, all / plain, all);
        std::printf("OK to chart painted / plain:        %.3f (%.2f ms; goals <= 1.2 and <= 16 ms)\n", gui / plain,
                    gui);
    }
    benchmark::Shutdown();
    return 0;
}
