#include "analysis/ensemble.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "analysis/runbatch.h"
#include "model/errors.h"
#include "model/lockstep.h"

namespace {

// The size of a huge page on x86-64 and the alignment that lets the system back
// a buffer by them from its start.
constexpr std::size_t HugePage = std::size_t{2} << 20;

} // namespace

void TEnsembleMemory::TFree::operator()(double* data) const { std::free(data); }

double* TEnsembleMemory::Reserve(std::size_t length)
{
    if (length > length_) {
        data_.reset();
        const std::size_t bytes = (length * sizeof(double) + HugePage - 1) / HugePage * HugePage;
        auto* data = static_cast<double*>(std::aligned_alloc(HugePage, bytes));
        if (data == nullptr)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // Advice only: where the system has no huge pages the buffer stays in small ones.
        madvise(data, bytes, MADV_HUGEPAGE);
#endif
        data_.reset(data);
        length_ = bytes / sizeof(double);
    }
    return data_.get();
}

TOutcomes RunOutcomes(const TRunResults& results)
{
    TOutcomes outcomes{};
    for (std::size_t i = 0; i < EnsembleOutcomes.size(); ++i)
        outcomes[i] = OutcomeInfo(EnsembleOutcomes[i]).FromRun(results);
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

// What the statistics keep of the completed runs. The runs go in tiles of
// TileRuns consecutive slots (slot: run number minus FirstRun); a tile holds,
// for each chart and month, the values of its runs side by side, so that the
// statistics read each month's values of a tile from one cache line. A worker
// collects the runs of a tile run by run in a staging area of its own and
// writes the whole tile when its last run is done. Each tile is made by one
// worker and read only after all have finished; what a failed run's place in
// its tile holds is never read.
class TEnsembleStore {
public:
    static constexpr std::uint64_t TileRuns = 8;

    TEnsembleStore(std::uint64_t slots, std::uint32_t months, TEnsembleMemory* memory)
        : slots_(slots),
          months_(months),
          rowLength_(std::size_t{ChartCount} * months),
          outcomes_(new TOutcomes[slots]),
          completed_(slots, 0)
    {
        const std::size_t length = static_cast<std::size_t>((slots + TileRuns - 1) / TileRuns) * TileRuns * rowLength_;
        series_ = (memory != nullptr ? *memory : own_).Reserve(length);
    }

    // Room for the runs of one tile, one per worker.
    std::vector<double> MakeStaging() const { return std::vector<double>(TileRuns * rowLength_); }

    // Notes the run of slot: completed (with its results and outcomes) or
    // not. Called for every slot of a tile in order, by one worker.
    void Keep(std::uint64_t slot, const TRunResults* results, const TOutcomes& outcomes, std::vector<double>& staging)
    {
        const std::uint64_t place = slot % TileRuns;
        if (results != nullptr) {
            double* row = staging.data() + place * rowLength_;
            for (const TChartQuantity& quantity : ChartQuantities)
                row = std::copy_n((results->*quantity.Member).Data(), months_, row);
            outcomes_[slot] = outcomes;
            completed_[slot] = 1;
        }
        if (place == TileRuns - 1 || slot == slots_ - 1)
            WriteTile(slot - place, place + 1, staging);
    }

    bool Completed(std::uint64_t slot) const { return completed_[slot] != 0; }
    const TOutcomes& Outcomes(std::uint64_t slot) const { return outcomes_[slot]; }
    std::uint32_t Months() const { return months_; }

    // The staged runs of the tile starting at slot first, run by run in the tile.
    void WriteTile(std::uint64_t first, std::uint64_t count, const std::vector<double>& staging)
    {
        double* tile = series_ + first * rowLength_;
        for (std::size_t i = 0; i < rowLength_; ++i)
            for (std::uint64_t r = 0; r < count; ++r)
                tile[i * TileRuns + r] = staging[r * rowLength_ + i];
    }

    // Chart c's months [firstMonth, firstMonth + count) of every completed
    // slot, month by month, each month's values in slot order: month
    // firstMonth + i at values + i * stride. stride: at least the completed
    // slots. Reads each tile's months in one stretch, which is what makes
    // reading them fast.
    void Gather(int c, std::uint32_t firstMonth, std::uint32_t count, double* values, std::size_t stride) const
    {
        std::size_t at = 0; // the completed slots before the tile
        for (std::uint64_t first = 0; first < slots_; first += TileRuns) {
            const double* tile = series_ + first * rowLength_ + (std::size_t(c) * months_ + firstMonth) * TileRuns;
            const std::uint64_t runs = std::min(TileRuns, slots_ - first);
            const std::uint8_t* completed = completed_.data() + first;
            if (std::all_of(completed, completed + runs, [](std::uint8_t c) { return c != 0; })) {
                for (std::uint32_t i = 0; i < count; ++i)
                    std::copy_n(tile + i * TileRuns, runs, values + i * stride + at);
                at += runs;
                continue;
            }
            for (std::uint32_t i = 0; i < count; ++i) {
                std::size_t to = at;
                for (std::uint64_t r = 0; r < runs; ++r)
                    if (completed[r] != 0)
                        values[i * stride + to++] = tile[i * TileRuns + r];
            }
            at += static_cast<std::size_t>(std::count(completed, completed + runs, std::uint8_t{1}));
        }
    }

private:
    std::uint64_t slots_;
    std::uint32_t months_;
    std::size_t rowLength_; // the values of one run
    TEnsembleMemory own_;   // unless the caller gives memory of its own
    double* series_ = nullptr;
    std::unique_ptr<TOutcomes[]> outcomes_;
    std::vector<std::uint8_t> completed_;
};

// Chart c's statistics of months [first, first + count) over the completed
// slots, into statistics (the chart's months from first on). The first month
// is sorted in full; the others follow it.
void ChartStatistics(const TEnsembleStore& store, std::size_t completed, int c, std::uint32_t first,
                     std::uint32_t count, TQuantiles* statistics)
{
    // Months gathered at a time: enough to read the store in long stretches,
    // few enough to stay in the processor's cache.
    constexpr std::uint32_t GatherMonths = 16;
    std::vector<double> block(GatherMonths * completed); // the months' values in run order, month by month
    TQuantileTracker tracker(completed);
    for (std::uint32_t done = 0; done < count; done += GatherMonths) {
        const std::uint32_t months = std::min(GatherMonths, count - done);
        store.Gather(c, first + done, months, block.data(), completed);
        for (std::uint32_t i = 0; i < months; ++i)
            statistics[done + i] = tracker.Next(std::span<const double>(block.data() + i * completed, completed));
    }
}

// What one worker keeps: its batch of runs and the rows of its current chunk.
struct TWorkerState {
    TRunBatch Batch;
    std::vector<double> Values;  // the batch's sampled values, run by run
    std::vector<double> Staging; // the runs of the current tile of the store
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
    if (const std::string message = CheckRangesFitParams(sampler.Plan().Ranges, base); !message.empty())
        throw std::invalid_argument(message);
    const std::uint64_t runCount = sampler.Plan().RunCount;
    const std::uint64_t firstRun = std::min(settings.FirstRun, runCount);
    const std::uint64_t endRun = std::clamp(settings.EndRun, firstRun, runCount);
    const std::uint64_t slots = endRun - firstRun;
    const std::size_t rangeCount = sampler.Plan().Ranges.size();
    const TModelRunFn& model = settings.Model;

    std::optional<TEnsembleStore> store;
    if (settings.KeepStatistics)
        store.emplace(slots, static_cast<std::uint32_t>(workspace.MonthCount), settings.Memory);
    const unsigned threads = ParallelThreadCount(settings.Parallel, slots);
    std::vector<TWorkerState> workers(threads);
    for (TWorkerState& worker : workers) {
        worker.Values.resize(worker.Batch.Capacity() * rangeCount);
        if (store)
            worker.Staging = store->MakeStaging();
    }
    std::optional<TRowSequencer> sequencer;
    if (settings.Rows)
        sequencer.emplace(firstRun, settings.Rows);

    // A batch of consecutive runs at once, then each run's results in run order.
    const auto work = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        TWorkerState& worker = workers[thread];
        const auto count = static_cast<std::size_t>(last - first);
        std::array<TScenarioParams, MaxLockstepWidth> params;
        std::array<const TScenarioParams*, MaxLockstepWidth> sets{};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t run = first + i;
            params[i] = sampler.SampleParams(base, run, std::span(worker.Values).subspan(i * rangeCount, rangeCount));
            if (settings.SetDrawn)
                settings.SetDrawn(run, params[i]);
            sets[i] = &params[i];
        }
        worker.Batch.Run(workspace, std::span(sets.data(), count), model);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t run = first + i;
            const std::optional<TArithmeticError>& failure = worker.Batch.Failure(i);
            const bool completed = !failure;
            if (!completed) {
                ++worker.Failed;
                if (!worker.FirstFailure || run < worker.FirstFailure->Run)
                    worker.FirstFailure = TRunFailure{run, failure->what(), params[i]};
            }
            ++worker.Made;
            const TRunResults& results = worker.Batch.Results(i);
            const TOutcomes outcomes = completed ? RunOutcomes(results) : TOutcomes{};
            if (store)
                store->Keep(run - firstRun, completed ? &results : nullptr, outcomes, worker.Staging);
            if (sequencer) {
                worker.ChunkRows.push_back(TRunRow{run, completed, {}, outcomes});
                const auto values = worker.Values.begin() + static_cast<std::ptrdiff_t>(i * rangeCount);
                worker.ChunkValues.insert(worker.ChunkValues.end(), values,
                                          values + static_cast<std::ptrdiff_t>(rangeCount));
            }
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
    if (store) // one worker writes each tile
        control.Chunk = TEnsembleStore::TileRuns * std::max<std::uint64_t>(1, control.Chunk / TEnsembleStore::TileRuns);
    TEnsembleResult result;
    result.Cancelled =
        !RunParallelBatches(firstRun, endRun, workers.front().Batch.Capacity(), control, work,
                            sequencer ? std::function<void(unsigned, std::uint64_t, std::uint64_t)>(chunkDone)
                                      : nullptr);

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

    // The statistics: tasks of a chart's block of months, and one for the
    // outcomes, over the same threads. Each is a pure function of the
    // completed runs in run order, and exact, so neither the blocks nor the
    // threads change a value; the blocks are only there to give every thread
    // an even share, at the cost of one full sort at the start of each.
    TEnsembleStatistics statistics;
    statistics.Runs = completedSlots.size();
    const std::uint32_t months = store->Months();
    const std::uint32_t blocksPerChart =
        threads == 1 ? 1 : std::min<std::uint32_t>(months, (8 * threads + ChartCount - 1) / ChartCount);
    const std::uint32_t blockMonths = (months + blocksPerChart - 1) / blocksPerChart;
    for (std::vector<TQuantiles>& chart : statistics.Charts)
        chart.resize(months);
    const std::uint64_t chartTasks = std::uint64_t{ChartCount} * blocksPerChart;
    TParallelControl statisticsControl;
    statisticsControl.Threads = threads;
    statisticsControl.Chunk = 1;
    statisticsControl.Cancel = settings.Parallel.Cancel;
    const bool done = RunParallel(0, chartTasks + 1, statisticsControl, [&](unsigned, std::uint64_t task) {
        if (task < chartTasks) {
            const auto c = static_cast<int>(task / blocksPerChart);
            const auto first = static_cast<std::uint32_t>(task % blocksPerChart) * blockMonths;
            if (first < months)
                ChartStatistics(*store, completedSlots.size(), c, first, std::min(blockMonths, months - first),
                                statistics.Charts[static_cast<std::size_t>(c)].data() + first);
            return;
        }
        std::vector<double> values(completedSlots.size());
        for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o) {
            for (std::size_t i = 0; i < completedSlots.size(); ++i)
                values[i] = store->Outcomes(completedSlots[i])[o];
            statistics.Outcomes[o] = Summarize(values);
        }
    });
    if (!done) {
        result.Cancelled = true;
        return result;
    }
    result.Statistics = std::move(statistics);
    return result;
}
