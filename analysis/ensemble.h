#pragma once
// An ensemble: the model run for every sampled parameter set of an analysis,
// spread over threads, and the statistics of the runs that completed.
//
// Usable off a user-interface thread: RunEnsemble blocks its caller, reports
// progress on that same thread through TParallelControl::Progress and stops
// early when that returns false or TParallelControl::Cancel becomes true.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/parallel.h"
#include "analysis/quantiles.h"
#include "analysis/sampling.h"
#include "model/chartquantities.h"
#include "model/outcomes.h"
#include "model/workspace.h"

// The outcomes whose statistics an ensemble keeps, in the order of its files'
// columns. Each run's values of them (TOutcomes) and the statistics are in this order.
inline constexpr std::array<TOutcome, 6> EnsembleOutcomes = {
    TOutcome::GdpPresentValue,       TOutcome::HivInfectedLast, TOutcome::HivDeathsTotal,
    TOutcome::HivTreatmentCostTotal, TOutcome::GdpLevelLast,    TOutcome::BudgetBalanceLast,
};
inline constexpr std::size_t EnsembleOutcomeCount = EnsembleOutcomes.size();
using TOutcomes = std::array<double, EnsembleOutcomeCount>;

// The position of outcome in EnsembleOutcomes; nothing for one the ensemble does not keep.
constexpr std::optional<std::size_t> EnsembleIndex(TOutcome outcome)
{
    for (std::size_t i = 0; i < EnsembleOutcomes.size(); ++i)
        if (EnsembleOutcomes[i] == outcome)
            return i;
    return std::nullopt;
}

// The outcomes of a completed run.
TOutcomes RunOutcomes(const TRunResults& results);

// One run as the per-run rows give it.
struct TRunRow {
    std::uint64_t Run = 0;
    bool Completed = false;
    std::span<const double> Values; // the sampled value of each range, in range order
    TOutcomes Outcomes{};           // 0 unless Completed
};

// A model run as RunModel makes it (tests put a failing model in its place).
using TModelRunFn = std::function<void(const TModelWorkspace&, const TScenarioParams&, TRunResults&)>;

// Memory for the monthly values an ensemble keeps, which later ensembles given
// the same object use again: fresh memory costs more to touch for the first
// time than the model takes to fill it, on some systems. It is aligned to
// 2 MiB and, where the system has huge pages, advised to be backed by them, so
// that touching it faults once per 2 MiB rather than once per 4 KiB. One
// ensemble at a time; it grows to the largest ensemble's need and is freed
// with the object. It also keeps each worker's batch of runs, whose results
// are as costly to touch afresh.
class TRunBatch;
class TEnsembleMemory {
public:
    TEnsembleMemory();
    ~TEnsembleMemory();

    // At least length doubles, their contents undefined.
    double* Reserve(std::size_t length);
    // Batch worker of capacity runs (the same for every call).
    TRunBatch& Batch(std::size_t worker, std::size_t capacity);

private:
    struct TFree {
        void operator()(double* data) const;
    };
    std::unique_ptr<double, TFree> data_;
    std::size_t length_ = 0;
    std::vector<std::unique_ptr<TRunBatch>> batches_;
};

struct TEnsembleSettings {
    TSamplingPlan Sampling;
    // The runs made are [FirstRun, EndRun), EndRun clamped to Sampling.RunCount.
    std::uint64_t FirstRun = 0;
    std::uint64_t EndRun = std::numeric_limits<std::uint64_t>::max();
    // Keep the ten charted series and the outcomes of every completed run for
    // the statistics. Without it nothing monthly outlives a run.
    bool KeepStatistics = true;
    // Given every run's row in run order, one call at a time, on a worker
    // thread, as soon as the rows before it are done. May be empty.
    std::function<void(const TRunRow&)> Rows;
    TParallelControl Parallel;
    TModelRunFn Model; // empty: RunModel
    // Sets in run r's parameters the fields that come from elsewhere than the
    // sampling plan (a posterior's draw r), after the sampled ones. May be empty.
    std::function<void(std::uint64_t run, TScenarioParams&)> SetDrawn;
    TEnsembleMemory* Memory = nullptr; // null: memory of the ensemble's own
};

struct TRunFailure {
    std::uint64_t Run = 0;
    std::string Message; // the arithmetic failure's sentence
    TScenarioParams Params;
};

struct TEnsembleStatistics {
    std::uint64_t Runs = 0; // the completed runs they are made of
    // Charts[c][month]: chart ChartQuantities[c], MonthCount entries.
    std::array<std::vector<TQuantiles>, ChartCount> Charts;
    std::array<TQuantiles, EnsembleOutcomeCount> Outcomes; // in EnsembleOutcomes order

    friend bool operator==(const TEnsembleStatistics&, const TEnsembleStatistics&) = default;
};

struct TEnsembleResult {
    bool Cancelled = false;
    std::uint64_t Runs = 0; // runs made (all of the slice unless cancelled)
    std::uint64_t Completed = 0;
    std::uint64_t Failed = 0;                // runs stopped by an arithmetic failure
    std::optional<TRunFailure> FirstFailure; // the failed run with the lowest number
    // With KeepStatistics, unless cancelled or no run completed.
    std::optional<TEnsembleStatistics> Statistics;
};

// Throws std::invalid_argument naming the period unless the workspace's
// MonthCount lies in MinMonthCount .. MaxMonthCount.
void CheckAnalysisPeriod(const TModelWorkspace& workspace);

// The run numbers [first, end) of slice k (1-based) of m equal slices of
// runCount runs; slice sizes differ by at most one, and the slices follow each
// other without gap. 1 <= k <= m.
std::pair<std::uint64_t, std::uint64_t> ShardRuns(std::uint64_t runCount, std::uint64_t k, std::uint64_t m);

// Runs the model (from workspace, with base's values for the fields without a
// range) for every run of the settings' slice. Throws std::invalid_argument
// before any run when the sampling plan or the period is not usable; an
// exception other than TArithmeticError from a run, or one thrown by Rows,
// stops the ensemble and comes out here.
TEnsembleResult RunEnsemble(const TModelWorkspace& workspace, const TScenarioParams& base,
                            const TEnsembleSettings& settings);
// The same with a sampler made beforehand from settings.Sampling (which then is not read).
TEnsembleResult RunEnsemble(const TModelWorkspace& workspace, const TScenarioParams& base, const TSampler& sampler,
                            const TEnsembleSettings& settings);
