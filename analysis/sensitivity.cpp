#include "analysis/sensitivity.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    const unsigned threads = ParallelThreadCount(settings.Parallel, sets.size());
    std::vector<TRunBatch> batches(threads);
    TParallelControl control = settings.Parallel;
    control.Threads = threads;
    const std::uint64_t width = batches.front().Capacity();
    const auto work = [&](unsigned thread, std::uint64_t first, std::uint64_t last) {
        TRunBatch& batch = batches[thread];
        const auto count = static_cast<std::size_t>(last - first);
        std::array<const TScenarioParams*, MaxLockstepWidth> params{};
        for (std::size_t i = 0; i < count; ++i)
            params[i] = &sets[first + i];
        batch.Run(workspace, std::span(params.data(), count), settings.Model);
        for (std::size_t i = 0; i < count; ++i) {
            TRunRecord& record = records[first + i];
            if (const std::optional<TArithmeticError>& failure = batch.Failure(i)) {
                record.Message = failure->what();
                continue;
            }
            record.Completed = true;
            record.Outcomes = RunOutcomes(batch.Results(i));
            record.FromRun = outcome.FromRun(batch.Results(i));
        }
    };
    result.Cancelled = !RunParallelBatches(0, sets.size(), width, control, work);
    result.RunsMade = sets.size();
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
