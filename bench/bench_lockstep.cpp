// Runs in lockstep against plain RunModel calls, on one core: the same 1000
// parameter sets (the pessimistic preset with every parameter within 20 %,
// 600 months), one RunModel call after the other into one results record,
// and handed to RunModels a kernel's width at a time into that many records,
// as an analysis's worker does, with each kernel the processor can run; the
// two alternate. Prints for each kernel the plain time over the lockstep time
// (the runs per core gained) and what the processor has.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis_bench.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/parameters.h"

namespace {

constexpr std::size_t RunCount = 1000;

const std::vector<TScenarioParams>& Sets()
{
    static const std::vector<TScenarioParams> sets = [] {
        std::mt19937_64 random(31);
        std::uniform_real_distribution<double> factor(0.8, 1.2);
        std::vector<TScenarioParams> made;
        for (std::size_t i = 0; i < RunCount; ++i) {
            TScenarioParams p = PresetParams(TPreset::Pessimistic);
            for (const TParameterInfo& parameter : ScenarioParameters)
                p.*parameter.Member *= factor(random);
            made.push_back(p);
        }
        return made;
    }();
    return sets;
}

// The 1000 plain RunModel calls into one results record.
void PlainRuns(TRunResults& results)
{
    for (const TScenarioParams& params : Sets())
        RunModel(PessimisticWorkspace(), params, results);
    benchmark::DoNotOptimize(results.GdpPresentValue);
}

// The same sets a kernel's width at a time into that many records.
class TLockstepRuns {
public:
    TLockstepRuns() : width_(static_cast<std::size_t>(LockstepWidth())), results_(width_), failures_(width_)
    {
        for (TRunResults& r : results_)
            records_.push_back(&r);
        for (const TScenarioParams& p : Sets())
            params_.push_back(&p);
    }

    void Run()
    {
        for (std::size_t first = 0; first < params_.size(); first += width_) {
            const std::size_t count = std::min(width_, params_.size() - first);
            RunModels(PessimisticWorkspace(), std::span(params_.data() + first, count),
                      std::span(records_.data(), count), std::span(failures_.data(), count));
        }
        benchmark::DoNotOptimize(results_[0].GdpPresentValue);
    }

private:
    std::size_t width_;
    std::vector<TRunResults> results_;
    std::vector<TRunResults*> records_;
    std::vector<std::optional<TArithmeticError>> failures_;
    std::vector<const TScenarioParams*> params_;
};

// The plain runs and the lockstep runs alternate, so that both see the same
// state of a shared machine; the time reported is the lockstep runs', the
// counter "gain" the plain time over the lockstep time.
void BM_Lockstep(benchmark::State& state, TLockstepKernel kernel)
{
    using TClock = std::chrono::steady_clock;
    const TLockstepKernel saved = CurrentLockstepKernel().Kernel;
    UseLockstepKernel(kernel);
    TLockstepRuns lockstep;
    TRunResults plain;
    double plainSeconds = 0, lockstepSeconds = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        PlainRuns(plain);
        const auto middle = TClock::now();
        lockstep.Run();
        const auto end = TClock::now();
        plainSeconds += std::chrono::duration<double>(middle - start).count();
        const double seconds = std::chrono::duration<double>(end - middle).count();
        lockstepSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["gain"] = lockstepSeconds > 0 ? plainSeconds / lockstepSeconds : 0;
    state.counters["plain_ms"] = 1e3 * plainSeconds / static_cast<double>(state.iterations());
    UseLockstepKernel(saved);
}

int Register()
{
    for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels())
        benchmark::RegisterBenchmark((std::string("BM_Lockstep/") + kernel.Name).c_str(), BM_Lockstep, kernel.Kernel)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(2.0);
    return 0;
}
const int registered = Register();

// Keeps each benchmark's counters for the summary.
class TGainReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Gains[run.benchmark_name()] = {run.counters.at("gain"), run.counters.at("plain_ms"),
                                               run.GetAdjustedRealTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    struct TGain {
        double Gain, PlainMs, LockstepMs;
    };
    std::map<std::string, TGain> Gains;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TGainReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    __builtin_cpu_init();
    std::printf("\nprocessor: AVX2 %s, AVX-512F %s; kernel in use: %s\n", __builtin_cpu_supports("avx2") ? "yes" : "no",
                __builtin_cpu_supports("avx512f") ? "yes" : "no", CurrentLockstepKernel().Name);
    for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels()) {
        const auto it = reporter.Gains.find(std::string("BM_Lockstep/") + kernel.Name + "/min_time:2.000/manual_time");
        if (it != reporter.Gains.end())
            std::printf("lockstep %-8s (%d at once): %.2f ms against %zu plain RunModel calls %.2f ms: runs per core x "
                        "%.2f\n",
                        kernel.Name, kernel.Width, it->second.LockstepMs, RunCount, it->second.PlainMs,
                        it->second.Gain);
    }
    std::printf("goals: x >= 2.2 with AVX-512, x >= 1.5 with AVX2\n");
    benchmark::Shutdown();
    return 0;
}
