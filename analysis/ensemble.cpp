#include "analysis/ensemble.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "model/errors.h"
#include "model/modelrun.h"

const std::array<const char*, OutcomeCount> OutcomeNames = {
    "GdpPresentValue",       "HivInfectedLast", "HivDeathsTotal",
    "HivTreatmentCostTotal", "GdpLevelLast",    "BudgetBalanceLast",
};

namespace {

double Last(const TSeries& series) { return series.Length() != 0 ? series[series.Length() - 1] : 0.0; }

double Sum(const TSeries& series)
{
    double sum = 0;
    for (const double x : series.Values())
        sum += x;
    return sum;
}

} // namespace

TOutcomes RunOutcomes(const TRunResults& results)
{
    TOutcomes outcomes{};
    outcomes[OutcomeGdpPresentValue] = results.GdpPresentValue;
    outcomes[OutcomeHivInfectedLast] = Last(results.HivInfected);
    outcomes[OutcomeHivDeathsTotal] = Sum(results.HivDeaths);
    outcomes[OutcomeTreatmentCostSum] = Sum(results.HivTreatmentCost);
    outcomes[OutcomeGdpLevelLast] = Last(results.GdpLevel);
    outcomes[OutcomeBudgetBalanceLast] = Last(results.BudgetBalance);
    return outcomes;
}

void CheckAnalysisPeriod(const TModelWorkspace& workspace)
{
    if (workspace.MonthCount < MinMonthCount || workspace.MonthCount > MaxMonthCount)
        throw std::invalid_argument("An analysis needs a forecast period of 2 to 600 months, not " +
                                    std::to_string(workspace.MonthCount) + ".");
}

std::pair<std::uint64_t, std::uint64_t> ShardRuns(std::uint64_t runCount, std::uint64_t k, std::uint64_t m)
{
    // The first (runCount mod m) slices hold one run more than the others.
    const auto start = [&](std::uint64_t slice) { return runCount / m * slice + std::min(slice, runCount % m); };
    return {start(k - 1), start(k)};
}

namespace {

// What the statistics keep of the completed runs: for run slot s (run number
// minus FirstRun) the ten charted series one after the other, MonthCount
// values each, and the outcomes. Every slot is written by one worker and read
// only after all have finished. Slots of failed runs are never written, so
// their memory is never touched.
class TEnsembleStore {
public:
    TEnsembleStore(std::uint64_t slots, std::uint32_t months)
        : months_(months),
          rowLength_(std::size_t{ChartCount} * months),
          series_(new double[slots * rowLength_]),
          outcomes_(new TOutcomes[slots]),
          completed_(slots, 0)
    { }

    void Keep(std::uint64_t slot, const TRunResults& results, const TOutcomes& outcomes)
    {
        double* row = Row(slot);
        for (const TChartQuantity& quantity : ChartQuantities) {
            const TSeries& series = results.*quantity.Member;
            std::copy_n(series.Data(), months_, row);
            row += months_;
        }
        outcomes_[slot] = outcomes;
        completed_[slot] = 1;
    }

    bool Completed(std::uint64_t slot) const { return completed_[slot] != 0; }
    // Chart c's series of the run in slot.
    const double* Series(std::uint64_t slot, int c) const
    {
        return series_.get() + slot * rowLength_ + std::size_t(c) * months_;
    }
    const TOutcomes& Outcomes(std::uint64_t slot) const { return outcomes_[slot]; }
    std::uint32_t Months() const { return months_; }

private:
    double* Row(std::uint64_t slot) { return series_.get() + slot * rowLength_; }

    std::uint32_t months_;
    std::size_t rowLength_;
    std::unique_ptr<double[]> series_;
    std::unique_ptr<TOutcomes[]> outcomes_;
    std::vector<std::uint8_t> completed_;
};

// Sorts values ascending and carries order along, by insertion: cheap when
// the values come nearly sorted, as a month's values do in the order of the
// month before. Gives up (returns false, values and order left as some
// permutation of themselves) after about 8 moves per value.
bool InsertionSort(std::span<double> values, std::span<std::uint32_t> order)
{
    std::size_t budget = 8 * values.size() + 64;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double x = values[i];
        const std::uint32_t index = order[i];
        std::size_t j = i;
        while (j > 0 && values[j - 1] > x) {
            values[j] = values[j - 1];
            order[j] = order[j - 1];
            --j;
        }
        values[j] = x;
        order[j] = index;
        const std::size_t moves = i - j;
        if (moves > budget)
            return false;
        budget -= moves;
    }
    return true;
}

// The monthly statistics of chart c over the completed slots (in run order).
std::vector<TQuantiles> ChartStatistics(const TEnsembleStore& store, std::span<const std::uint64_t> slots, int c)
{
    const std::size_t n = slots.size();
    const std::uint32_t months = store.Months();
    std::vector<TQuantiles> statistics(months);
    // Eight months of every run at once: each run's eight values share one
    // stretch of memory, so the runs are read once per eight months.
    constexpr std::uint32_t Block = 8;
    std::vector<double> block(Block * n);
    std::vector<double> sorted(n);
    std::vector<std::uint32_t> order(n); // completed-run indices in ascending order of the previous month
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    for (std::uint32_t m0 = 0; m0 < months; m0 += Block) {
        const std::uint32_t width = std::min(Block, months - m0);
        for (std::size_t i = 0; i < n; ++i) {
            const double* values = store.Series(slots[i], c) + m0;
            for (std::uint32_t k = 0; k < width; ++k)
                block[k * n + i] = values[k];
        }
        for (std::uint32_t k = 0; k < width; ++k) {
            const std::span<const double> month(block.data() + k * n, n);
            const double mean = OrderedMean(month);
            for (std::size_t j = 0; j < n; ++j)
                sorted[j] = month[order[j]];
            if (!InsertionSort(sorted, order)) {
                std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return month[a] < month[b] || (month[a] == month[b] && a < b);
                });
                for (std::size_t j = 0; j < n; ++j)
                    sorted[j] = month[order[j]];
            }
            statistics[m0 + k] = SummarizeSorted(sorted, mean);
        }
    }
    return statistics;
}

// What one worker keeps: its scratch run and the rows of its current chunk.
struct TWorkerState {
    TRunResults Results;
    std::vector<double> Values; // the current run's sampled values
    std::uint64_t Made = 0;
    std::uint64_t Failed = 0;
    std::optional<TRunFailure> FirstFailure;
    std::vector<TRunRow> ChunkRows; // their Values point into ChunkValues once the chunk is done
    std::vector<double> ChunkValues;
};

// Hands chunks of rows on in run order, holding those that finish early.
class TRowSequencer {
public:
    TRowSequencer(std::uint64_t firstRun, const std::function<void(const TRunRow&)>& rows)
        : next_(firstRun), rows_(rows)
    { }

    void Deliver(std::uint64_t first, std::vector<TRunRow> chunkRows, std::vector<double> chunkValues)
    {
        std::lock_guard lock(mutex_);
        pending_.emplace(first, TChunk{std::move(chunkRows), std::move(chunkValues)});
        for (auto it = pending_.begin(); it != pending_.end() && it->first == next_; it = pending_.begin()) {
            const TChunk chunk = std::move(it->second);
            pending_.erase(it);
            for (const TRunRow& row : chunk.Rows)
                rows_(row);
            next_ += chunk.Rows.size();
        }
    }

private:
    struct TChunk {
        std::vector<TRunRow> Rows;
        std::vector<double> Values;
    };
    std::mutex mutex_;
    std::uint64_t next_;
    std::map<std::uint64_t, TChunk> pending_;
    const std::function<void(const TRunRow&)>& rows_;
};

} // namespace

TEnsembleResult RunEnsemble(const TModelWorkspace& workspace, const TScenarioParams& base,
                            const TEnsembleSettings& settings)
{
    const TSampler sampler(settings.Sampling);
    return RunEnsemble(workspace, base, sampler, settings);
}

TEnsembleResult RunEnsemble(const TModelWorkspace& workspace, const TScenarioParams& base, const TSampler& sampler,
                            const TEnsembleSettings& settings)
{
    CheckAnalysisPeriod(workspace);
    const std::uint64_t runCount = sampler.Plan().RunCount;
    const std::uint64_t firstRun = std::min(settings.FirstRun, runCount);
    const std::uint64_t endRun = std::clamp(settings.EndRun, firstRun, runCount);
    const std::uint64_t slots = endRun - firstRun;
    const std::size_t rangeCount = sampler.Plan().Ranges.size();
    const TModelRunFn& model = settings.Model;

    std::optional<TEnsembleStore> store;
    if (settings.KeepStatistics)
        store.emplace(slots, static_cast<std::uint32_t>(workspace.MonthCount));
    const unsigned threads = ParallelThreadCount(settings.Parallel, slots);
    std::vector<TWorkerState> workers(threads);
    for (TWorkerState& worker : workers)
        worker.Values.resize(rangeCount);
    std::optional<TRowSequencer> sequencer;
    if (settings.Rows)
        sequencer.emplace(firstRun, settings.Rows);

    const auto work = [&](unsigned thread, std::uint64_t run) {
        TWorkerState& worker = workers[thread];
        const TScenarioParams params = sampler.SampleParams(base, run, worker.Values);
        bool completed = true;
        try {
            if (model)
                model(workspace, params, worker.Results);
            else
                RunModel(workspace, params, worker.Results);
        } catch (const TArithmeticError& error) {
            completed = false;
            ++worker.Failed;
            if (!worker.FirstFailure || run < worker.FirstFailure->Run)
                worker.FirstFailure = TRunFailure{run, error.what(), params};
        }
        ++worker.Made;
        const TOutcomes outcomes = completed ? RunOutcomes(worker.Results) : TOutcomes{};
        if (completed && store)
            store->Keep(run - firstRun, worker.Results, outcomes);
        if (sequencer) {
            worker.ChunkRows.push_back(TRunRow{run, completed, {}, outcomes});
            worker.ChunkValues.insert(worker.ChunkValues.end(), worker.Values.begin(), worker.Values.end());
        }
    };
    const auto chunkDone = [&](unsigned thread, std::uint64_t first, std::uint64_t) {
        TWorkerState& worker = workers[thread];
        std::vector<TRunRow> rows = std::move(worker.ChunkRows);
        std::vector<double> values = std::move(worker.ChunkValues);
        worker.ChunkRows.clear();
        worker.ChunkValues.clear();
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].Values = std::span<const double>(values.data() + i * rangeCount, rangeCount);
        sequencer->Deliver(first, std::move(rows), std::move(values));
    };

    TParallelControl control = settings.Parallel;
    control.Threads = threads;
    TEnsembleResult result;
    result.Cancelled =
        !RunParallel(firstRun, endRun, control, work,
                     sequencer ? std::function<void(unsigned, std::uint64_t, std::uint64_t)>(chunkDone) : nullptr);

    for (TWorkerState& worker : workers) {
        result.Runs += worker.Made;
        result.Failed += worker.Failed;
        if (worker.FirstFailure && (!result.FirstFailure || worker.FirstFailure->Run < result.FirstFailure->Run))
            result.FirstFailure = std::move(worker.FirstFailure);
    }
    result.Completed = result.Runs - result.Failed;
    if (result.Cancelled || !store || result.Completed == 0)
        return result;
    std::vector<std::uint64_t> completedSlots;
    completedSlots.reserve(result.Completed);
    for (std::uint64_t slot = 0; slot < slots; ++slot)
        if (store->Completed(slot))
            completedSlots.push_back(slot);

    // The statistics: one task per chart and one for the outcomes, over the
    // same threads; each is a pure function of the completed runs in run order.
    TEnsembleStatistics statistics;
    statistics.Runs = completedSlots.size();
    TParallelControl statisticsControl;
    statisticsControl.Threads = threads;
    statisticsControl.Chunk = 1;
    statisticsControl.Cancel = settings.Parallel.Cancel;
    const bool done = RunParallel(0, ChartCount + 1, statisticsControl, [&](unsigned, std::uint64_t task) {
        if (task < ChartCount) {
            statistics.Charts[task] = ChartStatistics(*store, completedSlots, static_cast<int>(task));
            return;
        }
        std::vector<double> values(completedSlots.size());
        for (int o = 0; o < OutcomeCount; ++o) {
            for (std::size_t i = 0; i < completedSlots.size(); ++i)
                values[i] = store->Outcomes(completedSlots[i])[static_cast<std::size_t>(o)];
            statistics.Outcomes[static_cast<std::size_t>(o)] = Summarize(values);
        }
    });
    if (!done) {
        result.Cancelled = true;
        return result;
    }
    result.Statistics = std::move(statistics);
    return result;
}
