// One model run on the pessimistic preset for the default ten-year period
// (121 months) and for the longest period (600 months), with 144 history months,
// measured against the plainest run in the same benchmark: the two halves one
// after the other (RunEpidemicModel, then RunEconomicModel) on series cleared
// beforehand. "ratio" is RunModel's time over the plain run's; the absolute
// times (manual time: RunModel alone) are for the record only. A second
// benchmark sets a run with five parameters on paths against the same run
// with constants.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "model/datafile.h"
#include "five_paths.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "model/workspace.h"

namespace {

// The shipped history when the source tree has it, else a rising history of
// the same length.
void LoadHistory(TModelWorkspace& workspace)
{
    const std::filesystem::path data = std::filesystem::path(VELMORA_SOURCE_DIR) / "data";
    const auto drugUsers = data / "HIV_DrugUsers.txt";
    const auto nonDrugUsers = data / "HIV_NonDrugUsers.txt";
    if (std::filesystem::exists(drugUsers) && std::filesystem::exists(nonDrugUsers)) {
        LoadHistoryFiles(data.string(), workspace, '.');
        return;
    }
    workspace.DrugUsersData.Resize(HistoryMonths, 0.0);
    workspace.NonDrugUsersData.Resize(HistoryMonths, 0.0);
    for (std::uint32_t i = 0; i < HistoryMonths; ++i) {
        workspace.DrugUsersData[i] = 10.0 * i * i / HistoryMonths;
        workspace.NonDrugUsersData[i] = 10.0 + 3.0 * i;
    }
}

// The plainest run: every series cleared to RunModel's lengths, then the
// whole epidemic and the whole economy.
void PlainRun(const TModelWorkspace& workspace, TRunResults& results)
{
    const auto n = static_cast<std::uint32_t>(workspace.MonthCount);
    for (const TSeriesField& field : RunSeriesFields) {
        TSeries& series = results.*field.Member;
        const std::uint32_t length = field.WithHistory ? n + HistoryMonths : n;
        if (series.Length() == length)
            std::fill_n(series.Data(), length, 0.0);
        else
            series.Resize(length, 0.0);
    }
    RunEpidemicModel(workspace, workspace.ScenarioParams, results);
    RunEconomicModel(workspace, workspace.ScenarioParams, results, results.GdpPresentValue);
}

void BM_RunModelAgainstPlain(benchmark::State& state)
{
    using TClock = std::chrono::steady_clock;
    TModelWorkspace workspace;
    ApplyPreset(workspace, TPreset::Pessimistic);
    LoadHistory(workspace);
    workspace.MonthCount = static_cast<std::int32_t>(state.range(0));
    TRunResults plain;
    double runSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        // The two alternate, so that both see the same state of the machine.
        const auto start = TClock::now();
        RunModel(workspace, workspace.ScenarioParams, workspace.ScenarioRun);
        benchmark::DoNotOptimize(workspace.ScenarioRun.GdpPresentValue);
        benchmark::ClobberMemory();
        const auto middle = TClock::now();
        PlainRun(workspace, plain);
        benchmark::DoNotOptimize(plain.GdpPresentValue);
        benchmark::ClobberMemory();
        const auto end = TClock::now();
        const double run = std::chrono::duration<double>(middle - start).count();
        runSeconds += run;
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(run);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["months"] = static_cast<double>(workspace.MonthCount);
    state.counters["plain_us"] = 1e6 * plainSeconds / iterations;
    state.counters["ratio"] = plainSeconds > 0 ? runSeconds / plainSeconds : 0.0;
}

// A run with five parameters on paths (two of the epidemic, three of the
// economy, every shape) against the same run with constants, alternating in
// the same loop. "ratio" is the time with paths over the time with
// constants; the expansion of the paths is part of every run timed.
void BM_RunWithPathsAgainstConstants(benchmark::State& state)
{
    using TClock = std::chrono::steady_clock;
    TModelWorkspace workspace;
    ApplyPreset(workspace, TPreset::Pessimistic);
    LoadHistory(workspace);
    workspace.StartYear = 2026;
    workspace.StartMonth = 11;
    workspace.MonthCount = static_cast<std::int32_t>(state.range(0));
    const TScenarioParams constants = workspace.ScenarioParams;
    const TScenarioParams paths = WithFivePaths(constants, CalendarMonth(2026, 11));
    TRunResults withPaths, withConstants;
    double pathSeconds = 0.0, constantSeconds = 0.0;
    for (auto _ : state) {
        const auto start = TClock::now();
        RunModel(workspace, paths, withPaths);
        benchmark::DoNotOptimize(withPaths.GdpPresentValue);
        benchmark::ClobberMemory();
        const auto middle = TClock::now();
        RunModel(workspace, constants, withConstants);
        benchmark::DoNotOptimize(withConstants.GdpPresentValue);
        benchmark::ClobberMemory();
        const auto end = TClock::now();
        const double run = std::chrono::duration<double>(middle - start).count();
        pathSeconds += run;
        constantSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(run);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["months"] = static_cast<double>(workspace.MonthCount);
    state.counters["constants_us"] = 1e6 * constantSeconds / iterations;
    state.counters["ratio"] = constantSeconds > 0 ? pathSeconds / constantSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_RunModelAgainstPlain)->Arg(600)->Arg(121)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunWithPathsAgainstConstants)->Arg(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
