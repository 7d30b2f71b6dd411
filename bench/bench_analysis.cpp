// Uncertainty ensembles: 1000 runs of 600 months of the pessimistic preset
// with every parameter +- 20 % (Latin hypercube), with one thread and with
// every core, against 1000 plain RunModel calls on the same parameter sets in
// the same process. Every benchmark states the wall time and the CPU time of
// the whole process (all threads), since the machine may be shared. After the
// timings it prints the ratios of both and the peak memory an ensemble of 1000
// and of 10000 runs adds to the process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis_bench.h"
#include "five_paths.h"
#include "analysis/ensemble.h"
#include "model/modelrun.h"
#include "model/presets.h"

namespace {

constexpr std::uint64_t Runs = 1000;

const TModelWorkspace& Workspace() { return PessimisticWorkspace(); }

TEnsembleSettings Settings(std::uint64_t runs, unsigned threads)
{
    TEnsembleSettings settings;
    settings.Sampling.Ranges = RangesAroundParams(Workspace().ScenarioParams, 20);
    settings.Sampling.RunCount = runs;
    settings.Parallel.Threads = threads;
    return settings;
}

// The yardstick: RunModel on each of the same 1000 sampled sets, one buffer.
void BM_PlainRunModel(benchmark::State& state)
{
    const TSampler sampler(Settings(Runs, 1).Sampling);
    std::vector<TScenarioParams> sets;
    for (std::uint64_t run = 0; run < Runs; ++run)
        sets.push_back(sampler.SampleParams(Workspace().ScenarioParams, run));
    TRunResults results;
    for (auto _ : state) {
        for (const TScenarioParams& params : sets)
            RunModel(Workspace(), params, results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
    }
}
BENCHMARK(BM_PlainRunModel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

// The runs alone: sampling and RunModel over the threads, nothing kept.
void BM_EnsembleRunsOnly(benchmark::State& state)
{
    TEnsembleSettings settings = Settings(Runs, static_cast<unsigned>(state.range(0)));
    settings.KeepStatistics = false;
    for (auto _ : state) {
        const TEnsembleResult result = RunEnsemble(Workspace(), Workspace().ScenarioParams, settings);
        benchmark::DoNotOptimize(result.Completed);
    }
}
BENCHMARK(BM_EnsembleRunsOnly)
    ->Arg(1)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

// The whole ensemble: sampling, the runs, keeping the ten series, statistics,
// in memory kept from the ensemble before (as the program keeps it between analyses).
void BM_Ensemble(benchmark::State& state)
{
    TEnsembleSettings settings = Settings(Runs, static_cast<unsigned>(state.range(0)));
    TEnsembleMemory memory;
    settings.Memory = &memory;
    RunEnsemble(Workspace(), Workspace().ScenarioParams, settings); // the ensemble before, not timed
    for (auto _ : state) {
        const TEnsembleResult result = RunEnsemble(Workspace(), Workspace().ScenarioParams, settings);
        benchmark::DoNotOptimize(result.Statistics->Charts[0].data());
    }
}
BENCHMARK(BM_Ensemble)
    ->Arg(1)
    ->Arg(2)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

// The same in memory fresh from the system each time (the batch runner's case).
void BM_EnsembleFreshMemory(benchmark::State& state)
{
    const TEnsembleSettings settings = Settings(Runs, static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        const TEnsembleResult result = RunEnsemble(Workspace(), Workspace().ScenarioParams, settings);
        benchmark::DoNotOptimize(result.Statistics->Charts[0].data());
    }
}
BENCHMARK(BM_EnsembleFreshMemory)
    ->Arg(1)
    ->Arg(2)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2.0);

// The goals' sides alternating in one loop, so that a shared machine's load
// falls on both alike: per iteration the 1000 plain RunModel calls, the
// ensemble on one thread in kept memory, on two threads, and on one thread
// in fresh memory. Each ratio is the median over the iterations of the
// iteration's own ratio; "plain_ms" is the median plain time.
void BM_EnsembleAlternating(benchmark::State& state)
{
    using TClock = std::chrono::steady_clock;
    const TSampler sampler(Settings(Runs, 1).Sampling);
    std::vector<TScenarioParams> sets;
    for (std::uint64_t run = 0; run < Runs; ++run)
        sets.push_back(sampler.SampleParams(Workspace().ScenarioParams, run));
    TRunResults results;
    TEnsembleSettings one = Settings(Runs, 1), two = Settings(Runs, 2);
    const TEnsembleSettings fresh = Settings(Runs, 1);
    TEnsembleMemory oneMemory, twoMemory;
    one.Memory = &oneMemory;
    two.Memory = &twoMemory;
    RunEnsemble(Workspace(), Workspace().ScenarioParams, one); // the ensembles before, not timed
    RunEnsemble(Workspace(), Workspace().ScenarioParams, two);
    std::vector<double> plainMs, oneOverPlain, twoOverOne, freshOverKept;
    const auto since = [](TClock::time_point start) {
        return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    };
    for (auto _ : state) {
        auto start = TClock::now();
        for (const TScenarioParams& params : sets)
            RunModel(Workspace(), params, results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
        const double plain = since(start);
        const TEnsembleSettings* const ensembles[] = {&one, &two, &fresh};
        double times[3];
        for (int i = 0; i < 3; ++i) {
            start = TClock::now();
            const TEnsembleResult result = RunEnsemble(Workspace(), Workspace().ScenarioParams, *ensembles[i]);
            benchmark::DoNotOptimize(result.Statistics->Charts[0].data());
            times[i] = since(start);
        }
        plainMs.push_back(plain);
        oneOverPlain.push_back(times[0] / plain);
        twoOverOne.push_back(times[1] / times[0]);
        freshOverKept.push_back(times[2] / times[0]);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["plain_ms"] = median(plainMs);
    state.counters["one/plain"] = median(oneOverPlain);
    state.counters["two/one"] = median(twoOverOne);
    state.counters["fresh/kept"] = median(freshOverKept);
}
BENCHMARK(BM_EnsembleAlternating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);

// Five parameters on paths (WithFivePaths), as in the model's benchmark, with a range of +- 20 % on each knot's
// value, against the same five parameters as constants with +- 20 % ranges:
// two 1000-run ensembles on one thread alternating in one loop. "ratio" is
// the time with paths over the time with constants.
void BM_EnsembleKnotRangesAgainstConstants(benchmark::State& state)
{
    using TClock = std::chrono::steady_clock;
    TModelWorkspace workspace = Workspace();
    workspace.StartYear = 2026;
    workspace.StartMonth = 11;
    const TScenarioParams constants = workspace.ScenarioParams;
    const TScenarioParams paths = WithFivePaths(constants, CalendarMonth(2026, 11));
    const auto onTheFive = [&paths](const std::vector<TParamRange>& all) {
        std::vector<TParamRange> five;
        for (const TParamRange& range : all)
            if (paths.Paths.Find(range.Member()))
                five.push_back(range);
        return five;
    };
    TEnsembleSettings withKnots = Settings(Runs, 1), withConstants = Settings(Runs, 1);
    withKnots.Sampling.Ranges = onTheFive(FillAroundParams(paths, 20).Ranges);
    withConstants.Sampling.Ranges = onTheFive(FillAroundParams(constants, 20).Ranges);
    TEnsembleMemory knotMemory, constantMemory;
    withKnots.Memory = &knotMemory;
    withConstants.Memory = &constantMemory;
    RunEnsemble(workspace, paths, withKnots); // the ensembles before, not timed
    RunEnsemble(workspace, constants, withConstants);
    double knotSeconds = 0.0, constantSeconds = 0.0;
    for (auto _ : state) {
        const auto start = TClock::now();
        const TEnsembleResult a = RunEnsemble(workspace, paths, withKnots);
        benchmark::DoNotOptimize(a.Statistics->Charts[0].data());
        const auto middle = TClock::now();
        const TEnsembleResult b = RunEnsemble(workspace, constants, withConstants);
        benchmark::DoNotOptimize(b.Statistics->Charts[0].data());
        const auto end = TClock::now();
        const double run = std::chrono::duration<double>(middle - start).count();
        knotSeconds += run;
        constantSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(run);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["knot_ranges"] = static_cast<double>(withKnots.Sampling.Ranges.size());
    state.counters["constants_ms"] = 1e3 * constantSeconds / iterations;
    state.counters["ratio"] = constantSeconds > 0 ? knotSeconds / constantSeconds : 0.0;
}
BENCHMARK(BM_EnsembleKnotRangesAgainstConstants)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

// Ten times as many runs, on one thread in kept memory, and its yardstick:
// whether the cost per run holds when the runs grow.
constexpr std::uint64_t ManyRuns = 10000;

void BM_Ensemble10000(benchmark::State& state)
{
    TEnsembleSettings settings = Settings(ManyRuns, 1);
    TEnsembleMemory memory;
    settings.Memory = &memory;
    RunEnsemble(Workspace(), Workspace().ScenarioParams, settings);
    for (auto _ : state) {
        const TEnsembleResult result = RunEnsemble(Workspace(), Workspace().ScenarioParams, settings);
        benchmark::DoNotOptimize(result.Statistics->Charts[0].data());
    }
}
BENCHMARK(BM_Ensemble10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

void BM_PlainRunModel10000(benchmark::State& state)
{
    const TSampler sampler(Settings(ManyRuns, 1).Sampling);
    TRunResults results;
    for (auto _ : state) {
        for (std::uint64_t run = 0; run < ManyRuns; ++run)
            RunModel(Workspace(), sampler.SampleParams(Workspace().ScenarioParams, run), results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
    }
}
BENCHMARK(BM_PlainRunModel10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

// The statistics alone, over the ten charted series of `runs` runs kept as
// values[chart][month][run]: the ensemble's way (a tracker per chart), and the
// plain exact way (each month's order statistics by std::nth_element).
struct TChartValues {
    std::uint64_t Runs = 0;
    std::vector<double> Values;
    const double* Month(std::size_t c, std::size_t m) const { return Values.data() + (c * MaxMonthCount + m) * Runs; }
};

const TChartValues& ChartValues(std::uint64_t runs)
{
    static std::map<std::uint64_t, TChartValues> made;
    TChartValues& values = made[runs];
    if (values.Runs == runs)
        return values;
    values.Runs = runs;
    values.Values.resize(std::size_t{ChartCount} * MaxMonthCount * runs);
    const TSampler sampler(Settings(runs, 1).Sampling);
    TRunResults results;
    for (std::uint64_t run = 0; run < runs; ++run) {
        RunModel(Workspace(), sampler.SampleParams(Workspace().ScenarioParams, run), results);
        for (std::size_t c = 0; c < ChartCount; ++c)
            for (std::size_t m = 0; m < MaxMonthCount; ++m)
                values.Values[(c * MaxMonthCount + m) * runs + run] =
                    (results.*ChartQuantities[c].Member)[static_cast<std::uint32_t>(m)];
    }
    return values;
}

void BM_StatisticsTracked(benchmark::State& state)
{
    const TChartValues& values = ChartValues(static_cast<std::uint64_t>(state.range(0)));
    std::uint64_t fullSorts = 0;
    for (auto _ : state) {
        fullSorts = 0;
        for (std::size_t c = 0; c < ChartCount; ++c) {
            TQuantileTracker tracker(values.Runs);
            for (std::size_t m = 0; m < MaxMonthCount; ++m)
                benchmark::DoNotOptimize(tracker.Next(std::span<const double>(values.Month(c, m), values.Runs)));
            fullSorts += tracker.FullSorts();
        }
    }
    state.counters["full sorts"] = static_cast<double>(fullSorts);
}
BENCHMARK(BM_StatisticsTracked)->Arg(1000)->Arg(10000)->ArgName("runs")->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StatisticsNthElement(benchmark::State& state)
{
    const TChartValues& values = ChartValues(static_cast<std::uint64_t>(state.range(0)));
    std::vector<double> month(values.Runs);
    const auto n = static_cast<std::ptrdiff_t>(values.Runs);
    for (auto _ : state)
        for (std::size_t c = 0; c < ChartCount; ++c)
            for (std::size_t m = 0; m < MaxMonthCount; ++m) {
                std::copy_n(values.Month(c, m), n, month.begin());
                TQuantiles q;
                q.Mean = OrderedMean(month);
                double* at = month.data(); // the quantiles come in ascending order
                double* result[] = {&q.P5, &q.P25, &q.P50, &q.P75, &q.P95};
                for (std::size_t i = 0; i < QuantilePercents.size(); ++i) {
                    const std::ptrdiff_t scaled = (n - 1) * QuantilePercents[i];
                    double* low = month.data() + scaled / 100;
                    std::nth_element(at, low, month.data() + n);
                    const double fraction = static_cast<double>(scaled % 100) / 100;
                    *result[i] = scaled % 100 == 0
                                     ? *low
                                     : *low + fraction * (*std::min_element(low + 1, month.data() + n) - *low);
                    at = low + 1;
                }
                benchmark::DoNotOptimize(q);
            }
}
BENCHMARK(BM_StatisticsNthElement)->Arg(1000)->Arg(10000)->ArgName("runs")->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints what / of, wall and CPU, when both were measured.
void PrintRatio(const char* what, const TRatioReporter::TTimes& a, const TRatioReporter::TTimes& b, const char* goal)
{
    if (a.Wall > 0 && b.Wall > 0)
        std::printf("%-58s wall %6.3f  CPU %6.3f  %s\n", what, a.Wall / b.Wall, a.Cpu / b.Cpu, goal);
}

// The process's resident-set high-water mark in kB (Linux), after resetting it
// to the current size when reset is true.
long PeakKb(bool reset)
{
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void ReportPeakMemory(std::uint64_t runs, unsigned threads)
{
    const long before = PeakKb(true);
    const auto start = std::chrono::steady_clock::now();
    const TEnsembleResult result = RunEnsemble(Workspace(), Workspace().ScenarioParams, Settings(runs, threads));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakKb(false);
    const double kept =
        static_cast<double>(runs) * (ChartCount * MaxMonthCount * 8 + EnsembleOutcomeCount * 8 + 1) / 1024;
    std::printf("%6llu runs, %u thread(s): %.2f s, peak memory added %ld kB (the kept series and outcomes: %.0f kB), "
                "%llu completed\n",
                static_cast<unsigned long long>(runs), threads, seconds, peak - before, kept,
                static_cast<unsigned long long>(result.Completed));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::string all = "threads:" + std::to_string(cores) + "/";
    const TRatioReporter::TTimes plain = reporter.Find("BM_PlainRunModel/");
    const TRatioReporter::TTimes one = reporter.Find("BM_Ensemble/threads:1/");
    const TRatioReporter::TTimes many = reporter.Find("BM_Ensemble/" + all);
    const TRatioReporter::TTimes freshOne = reporter.Find("BM_EnsembleFreshMemory/threads:1/");
    const TRatioReporter::TTimes freshMany = reporter.Find("BM_EnsembleFreshMemory/" + all);
    const TRatioReporter::TTimes runsOnly = reporter.Find("BM_EnsembleRunsOnly/threads:1/");
    const std::string manyOverOne = "ensemble, " + all + " ensemble, threads:1";
    const std::string freshManyOverOne = "fresh memory, " + all + " fresh memory, threads:1";
    std::printf("\nratios (CPU: of the whole process; the machine may be shared, so wall times may include waiting)\n");
    PrintRatio("ensemble, threads:1 / 1000 plain RunModel calls", one, plain, "(goal <= 1.0)");
    PrintRatio(manyOverOne.c_str(), many, one, "(goal <= 0.55 with 2, wall)");
    PrintRatio("fresh memory, threads:1 / 1000 plain RunModel calls", freshOne, plain, "");
    PrintRatio(freshManyOverOne.c_str(), freshMany, freshOne, "");
    PrintRatio("runs only (nothing kept), threads:1 / plain", runsOnly, plain, "");
    const TRatioReporter::TTimes two = reporter.Find("BM_Ensemble/threads:2/");
    PrintRatio("ensemble, threads:2 / ensemble, threads:1", two, one, "(goal <= 0.55, wall)");
    PrintRatio("fresh memory / kept memory, threads:1", freshOne, one, "(goal <= 1.15)");
    PrintRatio("fresh memory / kept memory, threads:2", reporter.Find("BM_EnsembleFreshMemory/threads:2/"), two,
               "(goal <= 1.15)");
    if (const auto it = reporter.Counters.find("BM_EnsembleAlternating/min_time:6.000/real_time");
        it != reporter.Counters.end()) {
        const std::map<std::string, double>& c = it->second;
        std::printf(
            "alternating in one loop (medians; plain %.1f ms): ensemble, threads:1 / plain %6.3f (goal <= 1.0); "
            "threads:2 / threads:1 %6.3f (goal <= 0.55); fresh / kept memory %6.3f (goal <= 1.15)\n",
            c.at("plain_ms"), c.at("one/plain"), c.at("two/one"), c.at("fresh/kept"));
    }
    const TRatioReporter::TTimes many10000 = reporter.Find("BM_Ensemble10000");
    const TRatioReporter::TTimes plain10000 = reporter.Find("BM_PlainRunModel10000");
    PrintRatio("10000 runs, threads:1 / 10000 plain RunModel calls", many10000, plain10000, "");
    if (many10000.Wall > 0 && plain10000.Wall > 0 && one.Wall > 0 && plain.Wall > 0)
        std::printf("%-58s wall %6.3f  %s\n", "that ratio / the 1000-run ratio",
                    (many10000.Wall / plain10000.Wall) / (one.Wall / plain.Wall), "(goal <= 1.2)");
    for (const char* runs : {"1000", "10000"}) {
        const std::string tracked = std::string("BM_StatisticsTracked/runs:") + runs;
        const std::string nth = std::string("BM_StatisticsNthElement/runs:") + runs;
        PrintRatio((std::string("statistics alone, ") + runs + " runs / std::nth_element per month").c_str(),
                   reporter.Find(tracked), reporter.Find(nth), "");
    }
    std::printf("\n");
    ReportPeakMemory(1000, 1);
    ReportPeakMemory(1000, cores);
    ReportPeakMemory(10000, cores);
    benchmark::Shutdown();
    return 0;
}
