#include "analysis/ensemble.h"

#include <sys/mman.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

TEnsembleMemory::TEnsembleMemory() = default;
TEnsembleMemory::~TEnsembleMemory() = default;

TRunBatch& TEnsembleMemory::Batch(std::size_t worker, std::size_t capacity)
{
    while (batches_.size() <= worker)
        batches_.push_back(std::make_unique<TRunBatch>(capacity));
    return *batches_[worker];
}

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

// What the statistics keep of the completed runs: for each chart and month,
// the value of every slot (slot: run number minus FirstRun) side by side, so
// that the statistics read a month's values as one stretch. A worker writes a
// tile of TileRuns consecutive slots at once, straight from the runs'
// results: each month of a tile fills one cache line, written past the cache
// since the statistics read it only once every run is done. Each tile is
// written by one worker and read only after all have finished; what a failed
// run's place holds is never read.
class TEnsembleStore {
public:
    static constexpr std::uint64_t TileRuns = 8;

    TEnsembleStore(std::uint64_t slots, std::uint32_t months, TEnsembleMemory& memory)
        : slots_(slots),
          months_(months),
          stride_(static_cast<std::size_t>((slots + TileRuns - 1) / TileRuns * TileRuns)),
          outcomes_(new TOutcomes[slots]),
          completed_(slots, 0),
          zeros_(months, 0.0)
    {
        series_ = memory.Reserve(std::size_t{ChartCount} * months * stride_);
    }

    // Notes the outcomes of the completed run of slot.
    void Keep(std::uint64_t slot, const TOutcomes& outcomes)
    {
        outcomes_[slot] = outcomes;
        completed_[slot] = 1;
    }

    // Writes the series of the tile starting at slot first (a multiple of
    // TileRuns): runs[r] holds slot first + r's results, null for a run that
    // did not complete; the places past runs.size() are the ensemble's end.
    void WriteTile(std::uint64_t first, std::span<const TRunResults* const> runs)
    {
        for (std::size_t c = 0; c < ChartCount; ++c) {
            std::array<const double*, TileRuns> from;
            for (std::size_t r = 0; r < TileRuns; ++r)
                from[r] = r < runs.size() && runs[r] != nullptr ? (runs[r]->*ChartQuantities[c].Member).Data()
                                                                : zeros_.data();
            WriteLines(from, series_ + c * months_ * stride_ + first);
        }
#ifdef __SSE2__
        _mm_sfence(); // the lines written past the cache are seen before the tile counts as done
#endif
    }

    bool Completed(std::uint64_t slot) const { return completed_[slot] != 0; }
    const TOutcomes& Outcomes(std::uint64_t slot) const { return outcomes_[slot]; }
    std::uint32_t Months() const { return months_; }

    // Chart c's month of every completed slot in slot order: completed holds
    // those slots. Read in place when every slot completed, else gathered
    // into scratch.
    std::span<const double> Month(int c, std::uint32_t month, const std::vector<std::uint64_t>& completed,
                                  std::vector<double>& scratch) const
    {
        const double* row = series_ + (std::size_t(c) * months_ + month) * stride_;
        if (completed.size() == slots_)
            return {row, completed.size()};
        scratch.resize(completed.size());
        for (std::size_t i = 0; i < completed.size(); ++i)
            scratch[i] = row[completed[i]];
        return scratch;
    }

    // Asks the processor to fetch chart c's month into its cache, for reading
    // soon: only a month of at most 16 KiB, half the first-level cache of
    // common processors, since a larger one would push out the month being read.
    void Prefetch(int c, std::uint32_t month) const
    {
        if (slots_ * sizeof(double) > std::size_t{16} << 10)
            return;
        const double* row = series_ + (std::size_t(c) * months_ + month) * stride_;
        for (std::size_t i = 0; i < slots_; i += 64 / sizeof(double))
            __builtin_prefetch(row + i);
    }

private:
    // Month m of from[r] to to[m * stride_ + r], two months at a time.
    void WriteLines(const std::array<const double*, TileRuns>& from, double* to) const
    {
        std::uint32_t m = 0;
#ifdef __SSE2__
        for (; m + 2 <= months_; m += 2) {
            double* line = to + m * stride_;
            for (std::size_t r = 0; r < TileRuns; r += 2) {
                const __m128d a = _mm_loadu_pd(from[r] + m), b = _mm_loadu_pd(from[r + 1] + m);
                _mm_stream_pd(line + r, _mm_unpacklo_pd(a, b));
                _mm_stream_pd(line + stride_ + r, _mm_unpackhi_pd(a, b));
            }
        }
#endif
        for (; m < months_; ++m)
            for (std::size_t r = 0; r < TileRuns; ++r)
                to[m * stride_ + r] = from[r][m];
    }

    std::uint64_t slots_;
    std::uint32_t months_;
    std::size_t stride_; // the values of one chart's month: the slots, whole tiles
    double* series_ = nullptr;
    std::unique_ptr<TOutcomes[]> outcomes_;
    std::vector<std::uint8_t> completed_;
    std::vector<double> zeros_; // the series of a place without a completed run
};

// Chart c's statistics of months [first, first + count) over the completed
// slots, into statistics (the chart's months from first on). The first month
// is sorted in full; the others follow it.
void ChartStatistics(const TEnsembleStore& store, const std::vector<std::uint64_t>& completed, int c,
                     std::uint32_t first, std::uint32_t count, TQuantiles* statistics)
{
    // Months fetched ahead of their statistics: the tracker reads a month's
    // runs in no order before it reads them all in order.
    constexpr std::uint32_t Ahead = 1;
    for (std::uint32_t i = 0; i < std::min(Ahead, count); ++i)
        store.Prefetch(c, first + i);
    std::vector<double> scratch;
    TQuantileTracker tracker(completed.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + Ahead < count)
            store.Prefetch(c, first + i + Ahead);
        statistics[i] = tracker.Next(store.Month(c, first + i, completed, scratch));
    }
}

// What one worker keeps: its batch of runs and the rows of its current chunk.
struct TWorkerState {
    TRunBatch* Batch = nullptr; // of a tile of the store's runs
    std::vector<double> Values; // the batch's sampled values, run by run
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

    TEnsembleMemory ownMemory; // unless the caller gives memory of its own
    TEnsembleMemory& memory = settings.Memory != nullptr ? *settings.Memory : ownMemory;
    std::optional<TEnsembleStore> store;
    if (settings.KeepStatistics)
        store.emplace(slots, static_cast<std::uint32_t>(workspace.MonthCount), memory);
    const unsigned threads = ParallelThreadCount(settings.Parallel, slots);
    std::vector<TWorkerState> workers(threads);
    for (unsigned thread = 0; thread < threads; ++thread) {
        TWorkerState& worker = workers[thread];
        worker.Batch = &memory.Batch(thread, TEnsembleStore::TileRuns);
        worker.Values.resize(worker.Batch->Capacity() * rangeCount);
    }
    std::optional<TRowSequencer> sequencer;
    if (settings.Rows)
        sequencer.emplace(firstRun, settings.Rows);

    // A batch of consecutive runs at once, then each run's results in run order.
    const auto work = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        TWorkerState& worker = workers[thread];
        const auto count = static_cast<std::size_t>(last - first);
        std::array<TScenarioParams, TEnsembleStore::TileRuns> params;
        std::array<const TScenarioParams*, TEnsembleStore::TileRuns> sets{};
        std::array<const TRunResults*, TEnsembleStore::TileRuns> kept{};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t run = first + i;
            params[i] = sampler.SampleParams(base, run, std::span(worker.Values).subspan(i * rangeCount, rangeCount));
            if (settings.SetDrawn)
                settings.SetDrawn(run, params[i]);
            sets[i] = &params[i];
        }
        worker.Batch->Run(workspace, std::span(sets.data(), count), model);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t run = first + i;
            const std::optional<TArithmeticError>& failure = worker.Batch->Failure(i);
            const bool completed = !failure;
            if (!completed) {
                ++worker.Failed;
                if (!worker.FirstFailure || run < worker.FirstFailure->Run)
                    worker.FirstFailure = TRunFailure{run, failure->what(), params[i]};
            }
            ++worker.Made;
            const TRunResults& results = worker.Batch->Results(i);
            const TOutcomes outcomes = completed ? RunOutcomes(results) : TOutcomes{};
            kept[i] = completed ? &results : nullptr;
            if (store && completed)
                store->Keep(run - firstRun, outcomes);
            if (sequencer) {
                worker.ChunkRows.push_back(TRunRow{run, completed, {}, outcomes});
                const auto values = worker.Values.begin() + static_cast<std::ptrdiff_t>(i * rangeCount);
                worker.ChunkValues.insert(worker.ChunkValues.end(), values,
                                          values + static_cast<std::ptrdiff_t>(rangeCount));
            }
        }
        if (store)
            store->WriteTile(first - firstRun, std::span(kept.data(), count));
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
    if (control.Chunk == 0) // a batch at a time: the threads finish within a batch's time of each other
        control.Chunk = TEnsembleStore::TileRuns;
    TEnsembleResult result;
    result.Cancelled =
        !RunParallelBatches(firstRun, endRun, workers.front().Batch->Capacity(), control, work,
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
                ChartStatistics(*store, completedSlots, c, first, std::min(blockMonths, months - first),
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
