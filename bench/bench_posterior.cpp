// The posterior on the shipped history: IMIS over the three transmission
// rates with the default sizes (10,000 prior draws, 1,000 a step, up to 100
// steps, 1,000 resampled), hindcasts of 36 months, on one thread and on every
// core, against the same number of plain hindcast runs on one thread in the
// same process. After the timings it prints the model runs of the fit, its
// steps and the two ratios: one-thread fit / plain runs, and the fit on every
// core / the fit on one thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "analysis/likelihood.h"
#include "analysis/posterior.h"
#include "analysis_bench.h"
#include "model/datafile.h"
#include "model/modelrun.h"
#include "model/presets.h"

namespace {

const TModelWorkspace& Workspace() { return HindcastWorkspace(); }

const THindcast& Hindcast()
{
    static const THindcast hindcast(Workspace(), DefaultHindcastMonths);
    return hindcast;
}

const std::vector<double TScenarioParams::*> Members = {&TScenarioParams::TransmissionIdu,
                                                        &TScenarioParams::TransmissionNonIdu,
                                                        &TScenarioParams::TransmissionIduToNonIdu};

TPosteriorSettings Settings(unsigned threads)
{
    TPosteriorSettings settings;
    for (const char* name : {"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu"}) {
        const TParamRange bounds = DefaultCalibrationBounds(ParameterIndex(*FindParameter(name)));
        settings.Params.push_back({name, bounds.Low, bounds.High, {}});
    }
    settings.Parallel.Threads = threads;
    return settings;
}

TPosteriorResult Fit(unsigned threads)
{
    return SamplePosterior(HindcastLogLikelihood(Hindcast(), Workspace().UserParams, Members, TCountLikelihood::Poisson,
                                                 0),
                           Settings(threads));
}

std::uint64_t FitRuns()
{
    static const std::uint64_t runs = Fit(1).ModelRuns;
    return runs;
}

// The yardstick: as many plain hindcast runs as the fit makes, on one thread.
void BM_PlainHindcasts(benchmark::State& state)
{
    const std::uint64_t runs = FitRuns();
    TRunResults scratch;
    std::vector<double> idu(DefaultHindcastMonths), nonIdu(DefaultHindcastMonths);
    TScenarioParams params = Workspace().UserParams;
    for (auto _ : state)
        for (std::uint64_t i = 0; i < runs; ++i) {
            params.TransmissionIdu = 40 + static_cast<double>(i % 1000) * 0.01;
            benchmark::DoNotOptimize(Hindcast().Run(params, scratch, idu, nonIdu));
        }
}
BENCHMARK(BM_PlainHindcasts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Imis(benchmark::State& state)
{
    for (auto _ : state) {
        const TPosteriorResult result = Fit(static_cast<unsigned>(state.range(0)));
        benchmark::DoNotOptimize(result.LogMarginalLikelihood);
    }
}
const int Cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_Imis)
    ->Arg(1)
    ->Arg(2)
    ->Arg(Cores)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const TPosteriorResult result = Fit(1);
    const double plain = reporter.Find("BM_PlainHindcasts").Wall;
    const double one = reporter.Find("BM_Imis/threads:1/").Wall;
    const double two = reporter.Find("BM_Imis/threads:2/").Wall;
    std::printf("\nIMIS: %llu model runs, %u steps, %s; effective sample size %.0f\n",
                static_cast<unsigned long long>(result.ModelRuns), result.Steps,
                result.Converged ? "converged" : "stopped at the step limit", result.EffectiveSampleSize);
    if (plain > 0 && one > 0)
        std::printf("IMIS on 1 thread / plain hindcasts: %.3f (%.1f ms / %.1f ms)\n", one / plain, one, plain);
    if (one > 0 && two > 0)
        std::printf("IMIS on 2 threads / IMIS on 1 thread: %.3f (%.1f ms)\n", two / one, two);
    benchmark::Shutdown();
    return 0;
}
