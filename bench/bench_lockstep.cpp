// Runs in lockstep against plain RunModel calls, on one core: the same 1000
// parameter sets (the pessimistic preset with every parameter within 20 %,
// 600 months), first one RunModel call after the other into one results
// record, then handed to RunModels a kernel's width at a time into that many
// records, as an analysis's worker does, with each kernel the processor can
// run. Prints for each kernel the plain time over the lockstep time (the runs
// per core gained) and what the processor has.
#include <benchmark/benchmark.h>

#include <cstdio>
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

void BM_PlainRunModel(benchmark::State& state)
{
    TRunResults results;
    for (auto _ : state) {
        for (const TScenarioParams& params : Sets())
            RunModel(PessimisticWorkspace(), params, results);
        benchmark::DoNotOptimize(results.GdpPresentValue);
    }
}
BENCHMARK(BM_PlainRunModel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_Lockstep(benchmark::State& state, TLockstepKernel kernel)
{
    const TLockstepKernel saved = CurrentLockstepKernel().Kernel;
    UseLockstepKernel(kernel);
    const auto width = static_cast<std::size_t>(LockstepWidth());
    std::vector<TRunResults> results(width);
    std::vector<TRunResults*> records;
    for (TRunResults& r : results)
        records.push_back(&r);
    std::vector<std::optional<TArithmeticError>> failures(width);
    std::vector<const TScenarioParams*> params;
    for (const TScenarioParams& p : Sets())
        params.push_back(&p);
    for (auto _ : state) {
        for (std::size_t first = 0; first < params.size(); first += width) {
            const std::size_t count = std::min(width, params.size() - first);
            RunModels(PessimisticWorkspace(), std::span(params.data() + first, count), std::span(records.data(), count),
                      std::span(failures.data(), count));
        }
        benchmark::DoNotOptimize(results[0].GdpPresentValue);
    }
    UseLockstepKernel(saved);
}

int Register()
{
    for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels())
        benchmark::RegisterBenchmark((std::string("BM_Lockstep/") + kernel.Name).c_str(), BM_Lockstep, kernel.Kernel)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0);
    return 0;
}
const int registered = Register();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.Time("BM_PlainRunModel/min_time:1.000/real_time");
    __builtin_cpu_init();
    std::printf("\nprocessor: AVX2 %s, AVX-512F %s; kernel in use: %s\n", __builtin_cpu_supports("avx2") ? "yes" : "no",
                __builtin_cpu_supports("avx512f") ? "yes" : "no", CurrentLockstepKernel().Name);
    std::printf("%zu plain RunModel calls of 600 months, one core: %.2f ms\n", RunCount, plain);
    for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels()) {
        const double lockstep = reporter.Time(std::string("BM_Lockstep/") + kernel.Name + "/min_time:1.000/real_time");
        if (plain > 0 && lockstep > 0)
            std::printf("lockstep %-8s (%d at once): %.2f ms, runs per core x %.2f\n", kernel.Name, kernel.Width,
                        lockstep, plain / lockstep);
    }
    std::printf("goals: x >= 2.2 with AVX-512, x >= 1.5 with AVX2\n");
    benchmark::Shutdown();
    return 0;
}
