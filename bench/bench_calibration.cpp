// Calibration on the shipped history: three parameters with K = 36 and the
// default eight starts, and five parameters with sixteen starts, each with one
// thread and with every core, against plain RunModel calls of 36 months in
// the same process. After the timings it prints the model evaluations of each
// fit and the ratio of a fit's time to evaluations x one plain RunModel call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "analysis/calibration.h"
#include "analysis_bench.h"
#include "model/datafile.h"
#include "model/modelrun.h"
#include "model/presets.h"

namespace {

const TModelWorkspace& Workspace() { return HindcastWorkspace(); }

TCalibrationSettings Settings(int params, unsigned starts, unsigned threads)
{
    static const char* const names[] = {"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu", "IduGrowth",
                                        "Multiplier"};
    TCalibrationSettings settings;
    for (int i = 0; i < params; ++i)
        settings.Params.push_back(DefaultCalibrationBounds(ParameterIndex(*FindParameter(names[i]))));
    settings.Starts = starts;
    settings.Parallel.Threads = threads;
    return settings;
}

// The yardstick: one whole RunModel of the hindcast's 36 months.
void BM_PlainRunModel36(benchmark::State& state)
{
    TRunResults results;
    for (auto _ : state) {
        RunModel(Workspace(), Workspace().UserParams, results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
    }
}
BENCHMARK(BM_PlainRunModel36)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

void BM_Fit(benchmark::State& state)
{
    const TCalibrationSettings settings =
        Settings(static_cast<int>(state.range(0)), static_cast<unsigned>(state.range(1)),
                 static_cast<unsigned>(state.range(2)));
    for (auto _ : state) {
        const TCalibrationResult result = Calibrate(Workspace(), Workspace().UserParams, settings);
        benchmark::DoNotOptimize(result.Objective);
    }
}
const int Cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_Fit)
    ->Args({3, 8, 1})
    ->Args({3, 8, Cores})
    ->Args({5, 16, 1})
    ->Args({5, 16, Cores})
    ->ArgNames({"params", "starts", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

class TTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times; // in each benchmark's unit
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const std::string& name) {
        const auto it = reporter.Times.find(name);
        return it != reporter.Times.end() ? it->second : 0.0;
    };
    const double plainUs = time("BM_PlainRunModel36/min_time:1.000/real_time");
    std::printf("\n");
    for (const auto& [params, starts] : {std::pair{3, 8u}, std::pair{5, 16u}})
        for (const int threads : {1, Cores}) {
            const TCalibrationResult result = Calibrate(Workspace(), Workspace().UserParams,
                                                        Settings(params, starts, static_cast<unsigned>(threads)));
            const double fitMs = time("BM_Fit/params:" + std::to_string(params) + "/starts:" + std::to_string(starts) +
                                      "/threads:" + std::to_string(threads) + "/min_time:1.000/real_time");
            const double evaluations = static_cast<double>(result.Evaluations);
            std::printf("%d parameters, %u starts, %d thread(s): %.1f ms per fit, %.0f model evaluations, "
                        "fit / (evaluations x plain RunModel) = %.3f\n",
                        params, starts, threads, fitMs, evaluations,
                        plainUs > 0 ? fitMs * 1000 / (evaluations * plainUs) : 0.0);
        }
    benchmark::Shutdown();
    return 0;
}
