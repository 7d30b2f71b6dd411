#include "analysis/sensitivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "analysis/runbatch.h"
#include "model/errors.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/resultsio.h"

void RankSensitivityRows(std::span<TSensitivityRow> rows)
{
    std::vector<std::size_t> ranked;
    ranked.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Rank = 0;
        if (!rows[i].Failed)
            ranked.push_back(i);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
        const double swingA = std::abs(rows[a].Swing);
        const double swingB = std::abs(rows[b].Swing);
        if (swingA != swingB)
            return swingA > swingB;
        return rows[a].Field < rows[b].Field;
    });
    for (std::size_t position = 0; position < ranked.size(); ++position)
        rows[ranked[position]].Rank = position + 1;
}

std::vector<std::size_t> SensitivityOrder(std::span<const TSensitivityRow> rows)
{
    std::vector<std::size_t> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order.push_back(i);
    // Rank 0 (failed) after every ranked row; a stable sort keeps the failed rows' order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::size_t rankA = rows[a].Rank == 0 ? rows.size() + 1 : rows[a].Rank;
        const std::size_t rankB = rows[b].Rank == 0 ? rows.size() + 1 : rows[b].Rank;
        return rankA < rankB;
    });
    return order;
}

void FinishSensitivityRows(std::span<TSensitivityRow> rows)
{
    for (TSensitivityRow& row : rows) {
        const std::string name = RangeLabel(row.Moved());
        row.Failed = !row.Low.Completed || !row.High.Completed;
        row.Message.clear();
        if (!row.Low.Completed)
            row.Message = "The run with " + name + " at the low end failed: " + row.Low.Message;
        else if (!row.High.Completed)
            row.Message = "The run with " + name + " at the high end failed: " + row.High.Message;
        row.Swing = row.Failed ? 0.0 : row.High.Outcome - row.Low.Outcome;
    }
    RankSensitivityRows(rows);
}

namespace {

// What is kept of one distinct parameter set's run.
struct TRunRecord {
    bool Completed = false;
    TOutcomes Outcomes{};
    double FromRun = 0; // the followed outcome's number of this run alone
    std::string Message;
};

// The distinct parameter sets to run, each once however many ends need it.
class TRunPlan {
public:
    std::size_t Add(const TScenarioParams& params)
    {
        for (std::size_t i = 0; i < sets_.size(); ++i)
            if (sets_[i] == params)
                return i;
        sets_.push_back(params);
        return sets_.size() - 1;
    }
    const std::vector<TScenarioParams>& Sets() const { return sets_; }

private:
    std::vector<TScenarioParams> sets_;
};

TScenarioParams WithoutEpidemic(TScenarioParams params)
{
    params.Multiplier = 0;
    return params;
}

// The run indices one end needs: its own and, for the loss, the one without the epidemic.
struct TEndRuns {
    std::size_t Run = 0;
    std::size_t NoEpidemicRun = 0;
};

TEndRuns PlanEnd(TRunPlan& plan, const TScenarioParams& params, bool withNoEpidemic)
{
    TEndRuns runs;
    runs.Run = plan.Add(params);
    runs.NoEpidemicRun = withNoEpidemic ? plan.Add(WithoutEpidemic(params)) : runs.Run;
    return runs;
}

void FillEnd(TSensitivityEnd& end, const TEndRuns& runs, const std::vector<TRunRecord>& records, TOutcome outcome)
{
    const TRunRecord& run = records[runs.Run];
    const TRunRecord& noEpidemic = records[runs.NoEpidemicRun];
    const bool withNoEpidemic = OutcomeInfo(outcome).AgainstNoEpidemic;
    end.Completed = run.Completed && (!withNoEpidemic || noEpidemic.Completed);
    if (!run.Completed)
        end.Message = run.Message;
    else if (!end.Completed)
        end.Message = "without the epidemic (Multiplier 0): " + noEpidemic.Message;
    if (!end.Completed)
        return;
    end.Outcomes = run.Outcomes;
    end.NoEpidemicPresentValue = withNoEpidemic ? noEpidemic.Outcomes[*EnsembleIndex(TOutcome::GdpPresentValue)] : 0.0;
    end.Outcome = OutcomeValue(outcome, run.FromRun, noEpidemic.FromRun);
}

// What a set's run leaves for its ends: set, a batch and the set's place in it.
using TRecordFn = std::function<void(std::size_t set, TRunBatch& batch, std::size_t i)>;

// The batches of up to width items of [0, count) over the threads, or with
// one thread one after the other on the calling thread, which then starts no
// worker: progress (in items) and cancellation as RunParallelBatches has them.
bool RunBatches(std::uint64_t count, std::uint64_t width, const TParallelControl& control,
                const std::function<void(unsigned thread, std::uint64_t first, std::uint64_t last)>& work)
{
    if (ParallelThreadCount(control, count) > 1)
        return RunParallelBatches(0, count, width, control, work);
    TParallelControl inItems = control;
    if (control.Progress)
        inItems.Progress = [&](std::uint64_t batches, std::uint64_t) {
            return control.Progress(std::min(count, batches * width), count);
        };
    TWorkerTeam callerAlone(1);
    return callerAlone.Run((count + width - 1) / width, inItems,
                           [&](unsigned, std::uint64_t b) { work(0, b * width, std::min(count, (b + 1) * width)); });
}

// What one calling thread keeps from one analysis to the next, so that a
// one-thread analysis takes no fresh memory: a batch per thread and the
// epidemic halves the runs share.
struct TKeptBuffers {
    std::vector<TRunBatch> Batches;
    std::vector<TRunResults> Epidemics;
    std::vector<std::optional<TArithmeticError>> EpidemicFailures;

    // threads batches of the current lockstep width.
    std::vector<TRunBatch>& BatchesFor(unsigned threads)
    {
        if (!Batches.empty() && Batches.front().Capacity() != static_cast<std::size_t>(LockstepWidth()))
            Batches.clear();
        if (Batches.size() < threads)
            Batches.resize(threads);
        return Batches;
    }
};

TKeptBuffers& KeptBuffers()
{
    thread_local TKeptBuffers buffers;
    return buffers;
}

// Every set through the caller's model, one run after the other per thread.
bool RunEachSet(const TModelWorkspace& workspace, const std::vector<TScenarioParams>& sets,
                const TSensitivitySettings& settings, const TRecordFn& record)
{
    TParallelControl control = settings.Parallel;
    control.Threads = ParallelThreadCount(settings.Parallel, sets.size());
    std::vector<TRunBatch>& batches = KeptBuffers().BatchesFor(control.Threads);
    const auto work = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        TRunBatch& batch = batches[thread];
        std::array<const TScenarioParams*, MaxLockstepWidth> params{};
        const auto count = static_cast<std::size_t>(last - first);
        for (std::size_t i = 0; i < count; ++i)
            params[i] = &sets[first + i];
        batch.Run(workspace, std::span(params.data(), count), settings.Model);
        for (std::size_t i = 0; i < count; ++i)
            record(static_cast<std::size_t>(first + i), batch, i);
    };
    return RunBatches(sets.size(), batches.front().Capacity(), control, work);
}

// The sets in lockstep, each distinct epidemic half made once: the bars of
// the parameters only the economy reads have the epidemic of the base run
// (or of the base run without the epidemic). Such a shared epidemic is made
// alone, and its runs take it over bit for bit and make the economy alone; a
// set whose epidemic stopped on a failure stops with it, as its own run
// would. The other sets are run whole.
bool RunSharingEpidemics(const TModelWorkspace& workspace, const std::vector<TScenarioParams>& sets,
                         const TParallelControl& parallel, std::vector<TRunRecord>& records, const TRecordFn& record)
{
    // Each set's epidemic: the first set that reads the epidemic alike.
    std::vector<std::size_t> epidemicOf(sets.size());
    std::vector<std::size_t> firsts;
    std::vector<std::size_t> sharers;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        // What RunModel refuses before any run, refused the same way.
        if (const std::string fault = ParamPathsFault(sets[i]); !fault.empty())
            throw std::invalid_argument(fault);
        std::size_t k = 0;
        while (k < firsts.size() && !SameEpidemic(sets[firsts[k]], sets[i]))
            ++k;
        if (k == firsts.size()) {
            firsts.push_back(i);
            sharers.push_back(0);
        }
        epidemicOf[i] = k;
        ++sharers[k];
    }

    TKeptBuffers& kept = KeptBuffers();
    TParallelControl control = parallel;
    control.Threads = ParallelThreadCount(parallel, sets.size());
    std::vector<TRunBatch>& batches = kept.BatchesFor(control.Threads);
    const std::uint64_t width = batches.front().Capacity();

    // The epidemics made alone: the shared ones, and as many of the others
    // as fill the last batch's lanes. made[k] is epidemic k's place among
    // them, or none.
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::size_t> made(firsts.size(), None);
    std::vector<std::size_t> alone;
    for (std::size_t k = 0; k < firsts.size(); ++k)
        if (sharers[k] > 1) {
            made[k] = alone.size();
            alone.push_back(k);
        }
    for (std::size_t k = 0; k < firsts.size() && !alone.empty() && alone.size() % width != 0; ++k)
        if (made[k] == None) {
            made[k] = alone.size();
            alone.push_back(k);
        }
    if (kept.Epidemics.size() < alone.size())
        kept.Epidemics.resize(alone.size());
    kept.EpidemicFailures.assign(alone.size(), std::nullopt);

    // The epidemics made alone, once the first batch needs them: meanwhile
    // the other threads make the runs whole.
    std::once_flag epidemicsMade;
    const auto makeEpidemics = [&] {
        std::array<const TScenarioParams*, MaxLockstepWidth> params{};
        std::array<TRunResults*, MaxLockstepWidth> results{};
        for (std::size_t first = 0; first < alone.size(); first += width) {
            const std::size_t count = std::min<std::size_t>(width, alone.size() - first);
            for (std::size_t i = 0; i < count; ++i) {
                params[i] = &sets[firsts[alone[first + i]]];
                results[i] = &kept.Epidemics[first + i];
            }
            RunEpidemicModels(workspace, std::span(params.data(), count), std::span(results.data(), count),
                              std::span(kept.EpidemicFailures.data() + first, count));
        }
    };

    // The sets run whole first; then the economy alone of the others, the
    // sets of one epidemic side by side so that their lanes share its
    // labour's powers.
    std::vector<std::size_t> order;
    order.reserve(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (made[epidemicOf[i]] == None)
            order.push_back(i);
    const std::size_t whole = order.size();
    for (const std::size_t k : alone)
        for (std::size_t i = firsts[k]; i < sets.size(); ++i)
            if (epidemicOf[i] == k)
                order.push_back(i);
    const auto runs = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        TRunBatch& batch = batches[thread];
        std::array<const TScenarioParams*, MaxLockstepWidth> params{};
        std::array<const TRunResults*, MaxLockstepWidth> epidemic{};
        std::array<std::size_t, MaxLockstepWidth> placed{};
        // A batch that holds both kinds makes them in two parts.
        for (std::uint64_t part = first; part < last;) {
            const bool onEpidemic = part >= whole;
            const std::uint64_t end = onEpidemic ? last : std::min<std::uint64_t>(last, whole);
            if (onEpidemic)
                std::call_once(epidemicsMade, makeEpidemics);
            std::size_t count = 0;
            for (std::uint64_t j = part; j < end; ++j) {
                const std::size_t set = order[j];
                if (onEpidemic) {
                    const std::size_t k = made[epidemicOf[set]];
                    if (const std::optional<TArithmeticError>& failure = kept.EpidemicFailures[k]) {
                        records[set].Message = failure->what();
                        continue;
                    }
                    epidemic[count] = &kept.Epidemics[k];
                }
                params[count] = &sets[set];
                placed[count++] = set;
            }
            if (onEpidemic)
                batch.RunEconomy(workspace, std::span(params.data(), count), std::span(epidemic.data(), count));
            else
                batch.Run(workspace, std::span(params.data(), count), {});
            for (std::size_t i = 0; i < count; ++i)
                record(placed[i], batch, i);
            part = end;
        }
    };
    return RunBatches(order.size(), width, control, runs);
}

} // namespace

TSensitivityResult RunSensitivity(const TModelWorkspace& workspace, const TScenarioParams& base,
                                  const TSensitivitySettings& settings)
{
    CheckAnalysisPeriod(workspace);
    if (const std::string message = CheckParamRanges(settings.Ranges); !message.empty())
        throw std::invalid_argument(message);
    if (const std::string message = CheckRangesFitParams(settings.Ranges, base); !message.empty())
        throw std::invalid_argument(message);
    const TOutcomeInfo& outcome = OutcomeInfo(settings.Outcome);
    const bool withNoEpidemic = outcome.AgainstNoEpidemic;

    TSensitivityResult result;
    result.Outcome = settings.Outcome;
    TRunPlan plan;
    const TEndRuns baseRuns = PlanEnd(plan, base, withNoEpidemic);
    result.Base.Params = base;
    std::vector<std::pair<TEndRuns, TEndRuns>> rowRuns;
    result.Rows.resize(settings.Ranges.size());
    for (std::size_t i = 0; i < settings.Ranges.size(); ++i) {
        const TParamRange& range = settings.Ranges[i];
        TSensitivityRow& row = result.Rows[i];
        row.Field = range.Field;
        row.Range = range;
        for (auto [end, value] : {std::pair{&row.Low, range.Low}, std::pair{&row.High, range.High}}) {
            end->Params = base;
            // A knot's month stops short of its neighbours': the end is the month it moved.
            end->Value = PutRangeValue(end->Params, range, value);
        }
        rowRuns.emplace_back(PlanEnd(plan, row.Low.Params, withNoEpidemic),
                             PlanEnd(plan, row.High.Params, withNoEpidemic));
    }

    const std::vector<TScenarioParams>& sets = plan.Sets();
    std::vector<TRunRecord> records(sets.size());
    // Of a set that is only some end's run without the epidemic, the ends
    // read the present value alone.
    std::vector<bool> endsOwn(sets.size(), false);
    endsOwn[baseRuns.Run] = true;
    for (const auto& [low, high] : rowRuns)
        endsOwn[low.Run] = endsOwn[high.Run] = true;
    const std::size_t presentValue = *EnsembleIndex(TOutcome::GdpPresentValue);
    const auto record = [&](std::size_t set, TRunBatch& batch, std::size_t i) {
        TRunRecord& run = records[set];
        if (const std::optional<TArithmeticError>& failure = batch.Failure(i)) {
            run.Message = failure->what();
            return;
        }
        const TRunResults& results = batch.Results(i);
        run.Completed = true;
        if (endsOwn[set])
            run.Outcomes = RunOutcomes(results);
        else
            run.Outcomes[presentValue] = OutcomeInfo(TOutcome::GdpPresentValue).FromRun(results);
        run.FromRun = outcome.FromRun(results);
    };
    result.Cancelled = settings.Model ? !RunEachSet(workspace, sets, settings, record)
                                      : !RunSharingEpidemics(workspace, sets, settings.Parallel, records, record);
    result.RunsMade = sets.size();
    // What the other threads' batches held is not kept: the calling thread's
    // own is what a one-thread analysis needs.
    KeptBuffers().Batches.resize(std::min<std::size_t>(KeptBuffers().Batches.size(), 1));
    if (result.Cancelled) {
        result.Rows.clear();
        return result;
    }
    FillEnd(result.Base, baseRuns, records, settings.Outcome);
    for (std::size_t i = 0; i < result.Rows.size(); ++i) {
        FillEnd(result.Rows[i].Low, rowRuns[i].first, records, settings.Outcome);
        FillEnd(result.Rows[i].High, rowRuns[i].second, records, settings.Outcome);
    }
    FinishSensitivityRows(result.Rows);
    return result;
}

void WriteSensitivityCsv(std::ostream& out, const TSensitivityResult& result)
{
    out << "Parameter,Low,High,OutcomeLow,OutcomeHigh,Swing,Rank,Status\n";
    for (const std::size_t i : SensitivityOrder(result.Rows)) {
        const TSensitivityRow& row = result.Rows[i];
        out << CsvField(RangeLabel(row.Moved())) << ',' << FormatRoundTrip(row.Low.Value) << ','
            << FormatRoundTrip(row.High.Value) << ',';
        if (row.Failed)
            out << ",,,," << CsvField("failed: " + row.Message) << '\n';
        else
            out << FormatRoundTrip(row.Low.Outcome) << ',' << FormatRoundTrip(row.High.Outcome) << ','
                << FormatRoundTrip(row.Swing) << ',' << row.Rank << ",ok\n";
    }
}
