// The posterior on the shipped history, sampled as the program and the batch
// runner sample it: SampleCalibrationPosterior after a fit of the three
// transmission rates (the fit made once, before the timings), IMIS with the
// default sizes (10,000 prior draws, 1,000 a step, up to 100 steps, 1,000
// resampled) over hindcasts of 36 months run in lockstep batches. The
// yardstick is as many plain hindcast runs as the fit makes, one after the
// other on one thread, over the same 36 months.
//
// Each iteration runs the three in turn, so that all see the same state of
// the machine: the plain runs, the fit on one thread, the fit on `threads`
// threads. The counters give the one-thread fit over the plain runs (by wall
// and by process CPU time) and the fit on `threads` threads over the fit on
// one thread, over all iterations and as the median of the iterations'. After the timings it prints the model runs of the fit and its
// steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "analysis/likelihood.h"
#include "analysis/posterior.h"
#include "analysis_bench.h"

namespace {

const TModelWorkspace& Workspace() { return HindcastWorkspace(); }

const TCalibrationSettings& Calibration()
{
    static const TCalibrationSettings settings = [] {
        TCalibrationSettings s;
        for (const char* name : {"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu"})
            s.Params.push_back(DefaultCalibrationBounds(ParameterIndex(*FindParameter(name))));
        return s;
    }();
    return settings;
}

// The best fit the posterior starts its mixture from, made once.
const TCalibrationResult& Fit()
{
    static const TCalibrationResult fit = Calibrate(Workspace(), Workspace().UserParams, Calibration());
    return fit;
}

TPosteriorResult Posterior(unsigned threads)
{
    TParallelControl parallel;
    parallel.Threads = threads;
    return SampleCalibrationPosterior(Workspace(), Workspace().UserParams, Calibration(), Fit(),
                                      TCalibrationPosterior{}, Calibration().Seed, parallel);
}

std::uint64_t PosteriorRuns()
{
    static const std::uint64_t runs = Posterior(1).ModelRuns;
    return runs;
}

// The yardstick: `runs` plain hindcast runs one after the other, the drug
// users' transmission rate moved a little each time.
void PlainHindcasts(std::uint64_t runs)
{
    static const THindcast hindcast(Workspace(), Calibration().HindcastMonths);
    TRunResults scratch;
    std::vector<double> idu(static_cast<std::size_t>(hindcast.Months())), nonIdu(idu.size());
    TScenarioParams params = Fit().Fitted;
    const double base = params.TransmissionIdu;
    for (std::uint64_t i = 0; i < runs; ++i) {
        params.TransmissionIdu = base * (1 + static_cast<double>(i % 1000) * 1e-4);
        benchmark::DoNotOptimize(hindcast.Run(params, scratch, idu, nonIdu));
    }
}

struct TTimes {
    double Wall = 0; // seconds
    double Cpu = 0;  // seconds of the whole process
};

template <typename F>
TTimes Time(F&& work)
{
    const auto wall = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC};
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void BM_Imis(benchmark::State& state)
{
    const auto threads = static_cast<unsigned>(state.range(0));
    const std::uint64_t runs = PosteriorRuns();
    TTimes plain, one, many;
    std::vector<double> oneOverPlain, manyOverOne; // per iteration
    const auto add = [](TTimes& sum, TTimes t) { sum.Wall += t.Wall, sum.Cpu += t.Cpu; };
    for (auto _ : state) {
        const TTimes p = Time([&] { PlainHindcasts(runs); });
        const TTimes o = Time([&] { benchmark::DoNotOptimize(Posterior(1).LogMarginalLikelihood); });
        const TTimes m = Time([&] { benchmark::DoNotOptimize(Posterior(threads).LogMarginalLikelihood); });
        add(plain, p), add(one, o), add(many, m);
        oneOverPlain.push_back(o.Wall / p.Wall);
        manyOverOne.push_back(m.Wall / o.Wall);
        state.SetIterationTime(m.Wall);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = 1e3 * plain.Wall / iterations;
    state.counters["imis1_ms"] = 1e3 * one.Wall / iterations;
    state.counters["imis1/plain"] = one.Wall / plain.Wall;
    state.counters["imis1/plain_cpu"] = one.Cpu / plain.Cpu;
    state.counters["imisN_ms"] = 1e3 * many.Wall / iterations;
    state.counters["imisN/imis1"] = many.Wall / one.Wall;
    // The medians of the iterations' own ratios: steadier on a busy machine.
    state.counters["imis1/plain_median"] = Median(oneOverPlain);
    state.counters["imisN/imis1_median"] = Median(manyOverOne);
}
const int Cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
BENCHMARK(BM_Imis)
    ->Arg(2)
    ->Arg(Cores)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const TPosteriorResult result = Posterior(1);
    std::printf("\nIMIS: %llu model runs, %u steps, %s; effective sample size %.0f\n",
                static_cast<unsigned long long>(result.ModelRuns), result.Steps,
                result.Converged ? "converged" : "stopped at the step limit", result.EffectiveSampleSize);
    benchmark::Shutdown();
    return 0;
}
