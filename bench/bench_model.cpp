// One model run on the pessimistic preset for the default ten-year period
// (121 months) and for the longest period (600 months), with 144 history months.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "model/datafile.h"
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

void BM_RunModelPessimistic(benchmark::State& state)
{
    TModelWorkspace workspace;
    ApplyPreset(workspace, TPreset::Pessimistic);
    LoadHistory(workspace);
    workspace.MonthCount = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        RunModel(workspace, workspace.ScenarioParams, workspace.ScenarioRun);
        benchmark::DoNotOptimize(workspace.ScenarioRun.GdpPresentValue);
        benchmark::ClobberMemory();
    }
    state.counters["months"] = static_cast<double>(workspace.MonthCount);
}

// The same run in the plain order, the whole epidemic and then the whole
// economy, for comparison: RunModel computes the two side by side.
void BM_HalvesOneAfterTheOther(benchmark::State& state)
{
    TModelWorkspace workspace;
    ApplyPreset(workspace, TPreset::Pessimistic);
    LoadHistory(workspace);
    workspace.MonthCount = static_cast<std::int32_t>(state.range(0));
    const auto n = static_cast<std::uint32_t>(workspace.MonthCount);
    TRunResults& results = workspace.ScenarioRun;
    for (auto _ : state) {
        for (const TSeriesField& field : RunSeriesFields)
            (results.*field.Member).Resize(field.WithHistory ? n + HistoryMonths : n, 0.0);
        RunEpidemicModel(workspace, workspace.ScenarioParams, results);
        RunEconomicModel(workspace, workspace.ScenarioParams, results, results.GdpPresentValue);
        benchmark::DoNotOptimize(results.GdpPresentValue);
        benchmark::ClobberMemory();
    }
    state.counters["months"] = static_cast<double>(workspace.MonthCount);
}

} // namespace

BENCHMARK(BM_RunModelPessimistic)->Arg(600)->Arg(121)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HalvesOneAfterTheOther)->Arg(600)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
