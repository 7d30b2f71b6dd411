// Runs in lockstep against RunModel, on every kernel this processor can run
// (the scalar fallback included): a thousand sampled parameter sets, among
// them sets on paths and sets that fail early, in the middle of the epidemic
// or of the economy, or in month 0, handed over in batches of every size so
// that some lanes of a batch have no run. Every series, every month, the
// present value, the completed flag and a failure's message and month must
// be RunModel's, bit for bit; results records that held other runs before
// must not show it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/datafile.h"
#include "model/errors.h"
#include "model/lockstep.h"
#include "model/modelrun.h"
#include "model/parameters.h"
#include "model/presets.h"

namespace {

// What a run left: every series, bit for bit, and how it ended.
struct TRunRecord {
    bool Completed = false;
    std::uint64_t PresentValue = 0;
    std::vector<std::vector<std::uint64_t>> Series;
    std::string Failure; // what() of the arithmetic failure, empty when none
    std::int32_t FailureMonth = -1;
};

TRunRecord Record(const TRunResults& results, const std::optional<TArithmeticError>& failure)
{
    TRunRecord record;
    record.Completed = results.Completed;
    record.PresentValue = std::bit_cast<std::uint64_t>(results.GdpPresentValue);
    for (const TSeriesField& field : RunSeriesFields) {
        const TSeries& series = results.*field.Member;
        std::vector<std::uint64_t>& bits = record.Series.emplace_back();
        for (std::uint32_t i = 0; i < series.Length(); ++i)
            bits.push_back(std::bit_cast<std::uint64_t>(series[i]));
    }
    if (failure) {
        record.Failure = failure->what();
        record.FailureMonth = failure->Month();
    }
    return record;
}

// The first difference, for the message; empty when there is none.
std::string Difference(const TRunRecord& expected, const TRunRecord& actual)
{
    if (expected.Failure != actual.Failure)
        return "failure \"" + expected.Failure + "\", lockstep \"" + actual.Failure + "\"";
    if (expected.FailureMonth != actual.FailureMonth)
        return "failure month " + std::to_string(expected.FailureMonth);
    if (expected.Completed != actual.Completed)
        return "completed flag";
    if (expected.PresentValue != actual.PresentValue)
        return "present value";
    for (std::size_t s = 0; s < expected.Series.size(); ++s) {
        const std::string name = RunSeriesFields[s].Name;
        if (expected.Series[s].size() != actual.Series[s].size())
            return name + " length";
        for (std::size_t i = 0; i < expected.Series[s].size(); ++i)
            if (expected.Series[s][i] != actual.Series[s][i])
                return name + "[" + std::to_string(i) +
                       "]: " + std::to_string(std::bit_cast<double>(expected.Series[s][i])) + " against " +
                       std::to_string(std::bit_cast<double>(actual.Series[s][i]));
    }
    return {};
}

TModelWorkspace HistoryWorkspace(std::int32_t months)
{
    TModelWorkspace workspace;
    ApplyPreset(workspace, TPreset::Pessimistic);
    LoadHistoryFiles(VELMORA_SOURCE_DIR "/data", workspace, '.');
    workspace.StartYear = 2005;
    workspace.StartMonth = 1;
    workspace.MonthCount = months;
    return workspace;
}

// Ways a set fails, each at a different place of the run.
const std::function<void(TScenarioParams&, std::mt19937_64&)> Failures[] = {
    // Month 0 of the economy: effective labour 0 divides 0 by 0 in production.
    [](TScenarioParams& p, std::mt19937_64&) { p.LabourForceShare = 0; },
    // Month 1 of the epidemic: infections overflow.
    [](TScenarioParams& p, std::mt19937_64&) { p.Multiplier = 1e300; },
    // Capital below 0 within the first months: a power of a negative base.
    [](TScenarioParams& p, std::mt19937_64&) {
        p.TaxRate = 100000;
        p.PublicInvestmentShare = 0;
    },
    // The population grows by a factor of 3.5 to 9 a month until the
    // infections are no longer numbers, some months into the epidemic.
    [](TScenarioParams& p, std::mt19937_64& random) {
        p.PopulationGrowth = std::uniform_real_distribution<double>(3e3, 1e4)(random);
    },
    // A month-0 deficit carried at a vast interest until it overflows in the
    // middle of the economy.
    [](TScenarioParams& p, std::mt19937_64& random) {
        p.PreventionBudget = 1e3;
        p.InterestRate = std::uniform_real_distribution<double>(2e4, 2e5)(random);
    },
    // The labour force falls to nothing along a path: GDP 0, then 0/0 in its growth.
    [](TScenarioParams& p, std::mt19937_64& random) {
        const std::int32_t start = CalendarMonth(2005, 1);
        const std::int32_t at = start + std::uniform_int_distribution<std::int32_t>(10, 500)(random);
        p.Paths.Set(&TScenarioParams::LabourForceShare,
                    TParamPath{{{at, p.LabourForceShare, TPathShape::Step}, {at + 1, 0.0, TPathShape::Linear}}});
    },
};

// Paths on one to three parameters: up to five knots around the period.
void AddPaths(TScenarioParams& p, std::mt19937_64& random, std::int32_t months)
{
    std::vector<const TParameterInfo*> takers;
    for (const TParameterInfo& parameter : ScenarioParameters)
        if (parameter.TakesPath)
            takers.push_back(&parameter);
    const int count = std::uniform_int_distribution<int>(1, 3)(random);
    for (int k = 0; k < count; ++k) {
        const TParameterInfo& parameter = *takers[random() % takers.size()];
        const double base = p.*parameter.Member;
        const int knots = std::uniform_int_distribution<int>(1, 5)(random);
        const std::int32_t start = CalendarMonth(2005, 1);
        TParamPath path;
        std::int32_t month = start + std::uniform_int_distribution<std::int32_t>(-24, months / 2)(random);
        for (int j = 0; j < knots; ++j) {
            const double value = base * std::uniform_real_distribution<double>(0.6, 1.4)(random);
            path.Knots.push_back({month, value, static_cast<TPathShape>(random() % 3)});
            month += std::uniform_int_distribution<std::int32_t>(1, months / 2 + 1)(random);
        }
        p.Paths.Set(parameter.Member, path);
    }
}

// Sampled sets: every parameter within 20 % of the preset's, one in four with
// paths, about one in seven failing.
std::vector<TScenarioParams> SampledSets(std::size_t count, std::int32_t months, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<TScenarioParams> sets;
    for (std::size_t i = 0; i < count; ++i) {
        TScenarioParams p = PresetParams(TPreset::Pessimistic);
        for (const TParameterInfo& parameter : ScenarioParameters)
            p.*parameter.Member *= std::uniform_real_distribution<double>(0.8, 1.2)(random);
        if (random() % 4 == 0)
            AddPaths(p, random, months);
        if (random() % 7 == 0)
            Failures[random() % std::size(Failures)](p, random);
        sets.push_back(std::move(p));
    }
    return sets;
}

// A results record that holds an earlier run over the whole history, with
// the optimistic preset's values: of the same period for even i, of another
// for odd i.
TRunResults UsedResults(const TModelWorkspace& workspace, std::size_t i)
{
    const TModelWorkspace other = HistoryWorkspace(i % 2 == 1 ? 37 : workspace.MonthCount);
    TRunResults results;
    RunModel(other, PresetParams(TPreset::Optimistic), results);
    return results;
}

// RunModel's record of each set.
std::vector<TRunRecord> ScalarRecords(const TModelWorkspace& workspace, const std::vector<TScenarioParams>& sets,
                                      bool withEconomy)
{
    std::vector<TRunRecord> records;
    const TRunResults used[] = {UsedResults(workspace, 0), UsedResults(workspace, 1)};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const TScenarioParams& params = sets[i];
        TRunResults results = used[i % 2];
        std::optional<TArithmeticError> failure;
        try {
            if (withEconomy) {
                RunModel(workspace, params, results);
            } else {
                ResizeEpidemicSeries(results, static_cast<std::uint32_t>(workspace.MonthCount));
                RunEpidemicModel(workspace, params, results);
            }
        } catch (const TArithmeticError& error) {
            failure = error;
        }
        records.push_back(Record(results, failure));
    }
    return records;
}

// The lockstep records, the sets handed over in batches of 1, 2, 3 ... 11
// sets in turn, into results that held other runs before; with epidemics,
// the economy alone on those epidemic halves.
std::vector<TRunRecord> LockstepRecords(const TModelWorkspace& workspace, const std::vector<TScenarioParams>& sets,
                                        bool withEconomy, const std::vector<const TRunResults*>& epidemics = {})
{
    const TRunResults used[] = {UsedResults(workspace, 0), UsedResults(workspace, 1)};
    std::vector<TRunResults> results;
    for (std::size_t i = 0; i < sets.size(); ++i)
        results.push_back(used[i % 2]);
    std::vector<std::optional<TArithmeticError>> failures(sets.size(), TArithmeticError("left over", 3));
    std::vector<const TScenarioParams*> params;
    std::vector<TRunResults*> pointers;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        params.push_back(&sets[i]);
        pointers.push_back(&results[i]);
    }
    std::size_t batch = 1;
    for (std::size_t first = 0; first < sets.size(); first += batch, batch = batch % 11 + 1) {
        const std::size_t count = std::min(batch, sets.size() - first);
        const std::span<const TScenarioParams* const> p(params.data() + first, count);
        const std::span<TRunResults* const> r(pointers.data() + first, count);
        const std::span<std::optional<TArithmeticError>> f(failures.data() + first, count);
        if (!epidemics.empty())
            RunEconomicModels(workspace, p, std::span(epidemics.data() + first, count), r, f);
        else if (withEconomy)
            RunModels(workspace, p, r, f);
        else
            RunEpidemicModels(workspace, p, r, f);
    }
    std::vector<TRunRecord> records;
    for (std::size_t i = 0; i < sets.size(); ++i)
        records.push_back(Record(results[i], failures[i]));
    return records;
}

// Restores the process's kernel after a test.
class LockstepKernels : public ::testing::TestWithParam<TLockstepKernelInfo> {
protected:
    void SetUp() override { UseLockstepKernel(GetParam().Kernel); }
    void TearDown() override { UseLockstepKernel(saved_); }

private:
    TLockstepKernel saved_ = CurrentLockstepKernel().Kernel;
};

struct TPeriodCase {
    std::int32_t Months;
    std::size_t Sets;
    bool WithEconomy;
    std::uint32_t KeptHistory = 0; // months of the drug users' history kept; 0: all
};

TEST_P(LockstepKernels, GiveRunModelsValuesBitForBit)
{
    EXPECT_EQ(LockstepWidth(), GetParam().Width);
    // The longest period, a short one inside the first 101 months (where the
    // progression leaves terms out), the shortest, a history shorter than the
    // model's 144 months, and the epidemic alone.
    for (const TPeriodCase& period :
         {TPeriodCase{600, 1000, true}, TPeriodCase{90, 200, true}, TPeriodCase{2, 50, true},
          TPeriodCase{240, 100, true, 100}, TPeriodCase{300, 200, false}}) {
        SCOPED_TRACE("period of " + std::to_string(period.Months) + " months" +
                     (period.WithEconomy ? "" : ", epidemic alone"));
        TModelWorkspace workspace = HistoryWorkspace(period.Months);
        if (period.KeptHistory != 0) {
            workspace.DrugUsersData.Resize(period.KeptHistory, 0.0);
            for (std::uint32_t i = 0; i < period.KeptHistory; ++i)
                workspace.DrugUsersData[i] = 5.0 + i;
        }
        const std::vector<TScenarioParams> sets = SampledSets(period.Sets, period.Months, 20261217 + period.Months);
        const std::vector<TRunRecord> expected = ScalarRecords(workspace, sets, period.WithEconomy);
        const std::vector<TRunRecord> actual = LockstepRecords(workspace, sets, period.WithEconomy);
        std::size_t failed = 0, withPaths = 0, differing = 0;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            failed += expected[i].Failure.empty() ? 0 : 1;
            withPaths += sets[i].Paths.Empty() ? 0 : 1;
            const std::string difference = Difference(expected[i], actual[i]);
            if (!difference.empty() && ++differing <= 5)
                ADD_FAILURE() << "set " << i << ": " << difference;
        }
        EXPECT_EQ(differing, 0u);
        // The sample holds what it is meant to.
        EXPECT_GT(failed, period.WithEconomy ? period.Sets / 20 : period.Sets / 50);
        EXPECT_LT(failed, period.Sets / 3);
        EXPECT_GT(withPaths, period.Sets / 8);
    }
}

// The economy alone on epidemic halves made before: each sampled set whose
// epidemic completes and a twin with other values (and paths) of what only
// the economy reads share one epidemic record, and both must come out as
// RunModel makes them, economic failures included. Every other set is a
// cousin of the one before, whose epidemic parts from its own in month 1.
TEST_P(LockstepKernels, TheEconomyAloneOnASharedEpidemicGivesRunModelsValues)
{
    const std::int32_t months = 240;
    const TModelWorkspace workspace = HistoryWorkspace(months);
    std::mt19937_64 random(31);
    std::vector<TScenarioParams> sets;
    std::vector<TRunResults> epidemicHalves;
    std::vector<TScenarioParams> sampledSets = SampledSets(300, months, 5);
    for (std::size_t i = 1; i < sampledSets.size(); i += 2) {
        sampledSets[i] = sampledSets[i - 1];
        sampledSets[i].PopulationGrowth *= 1.01;
    }
    for (const TScenarioParams& sampled : sampledSets) {
        TRunResults epidemic;
        try {
            ResizeEpidemicSeries(epidemic, static_cast<std::uint32_t>(months));
            RunEpidemicModel(workspace, sampled, epidemic);
        } catch (const TArithmeticError&) {
            continue;
        }
        TScenarioParams twin = sampled;
        for (double TScenarioParams::*member :
             {&TScenarioParams::TaxRate, &TScenarioParams::CareCoverage, &TScenarioParams::InterestRate,
              &TScenarioParams::PreventionBudget, &TScenarioParams::ArvMonthlyCost})
            twin.*member *= std::uniform_real_distribution<double>(0.5, 1.5)(random);
        if (random() % 3 == 0)
            twin.Paths.Set(&TScenarioParams::PrivateSavingsShare,
                           TParamPath{{{CalendarMonth(2006, 1), twin.PrivateSavingsShare, TPathShape::Linear},
                                       {CalendarMonth(2020, 1), twin.PrivateSavingsShare * 0.5, TPathShape::Step}}});
        if (random() % 10 == 0) {
            twin.PreventionBudget = 1e3;
            twin.InterestRate = 5e4;
        }
        ASSERT_TRUE(SameEpidemic(sampled, twin));
        sets.push_back(sampled);
        sets.push_back(twin);
        epidemicHalves.push_back(std::move(epidemic));
    }
    std::vector<const TRunResults*> epidemics;
    for (std::size_t i = 0; i < sets.size(); ++i)
        epidemics.push_back(&epidemicHalves[i / 2]);
    const std::vector<TRunRecord> expected = ScalarRecords(workspace, sets, true);
    const std::vector<TRunRecord> actual = LockstepRecords(workspace, sets, true, epidemics);
    std::size_t failed = 0, differing = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        failed += expected[i].Failure.empty() ? 0 : 1;
        const std::string difference = Difference(expected[i], actual[i]);
        if (!difference.empty() && ++differing <= 5)
            ADD_FAILURE() << "set " << i << ": " << difference;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(failed, sets.size() / 40);
    EXPECT_GT(sets.size(), 400u);
}

TEST_P(LockstepKernels, FailuresOfEveryKindStopTheirLaneAlone)
{
    const TModelWorkspace workspace = HistoryWorkspace(600);
    // A full batch of the widest kernel: one set per kind of failure with a
    // completing set between each two.
    std::mt19937_64 random(7);
    std::vector<TScenarioParams> sets;
    for (const auto& fail : Failures) {
        sets.push_back(PresetParams(TPreset::Pessimistic));
        fail(sets.back(), random);
        sets.push_back(PresetParams(TPreset::Baseline));
    }
    const std::vector<TRunRecord> expected = ScalarRecords(workspace, sets, true);
    const std::vector<TRunRecord> actual = LockstepRecords(workspace, sets, true);
    std::vector<std::int32_t> months;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(Difference(expected[i], actual[i]), "") << "set " << i;
        EXPECT_EQ(expected[i].Failure.empty(), i % 2 == 1) << "set " << i;
        months.push_back(expected[i].FailureMonth);
    }
    // Failures in month 0, in the course of the epidemic and late in the economy.
    EXPECT_EQ(months[0], 0);
    EXPECT_GT(months[6], 1);
    EXPECT_GT(months[8], 50);
    EXPECT_GT(months[10], 1);
}

TEST_P(LockstepKernels, RefuseWhatRunModelRefusesBeforeTouchingResults)
{
    TModelWorkspace workspace = HistoryWorkspace(1);
    TScenarioParams params = PresetParams(TPreset::Baseline);
    const TScenarioParams* p[] = {&params};
    TRunResults results;
    results.GdpLevel.Resize(3, 7.0);
    TRunResults* r[] = {&results};
    std::optional<TArithmeticError> f[1];
    EXPECT_THROW(RunModels(workspace, p, r, f), std::invalid_argument);
    workspace.MonthCount = 12;
    params.Paths.Set(&TScenarioParams::Multiplier, TParamPath{{{CalendarMonth(2005, 1), 2.0}}});
    try {
        RunModels(workspace, p, r, f);
        ADD_FAILURE() << "a path on a parameter that takes none went through";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("Multiplier takes no path"), std::string::npos) << error.what();
    }
    EXPECT_EQ(results.GdpLevel.Length(), 3u);
    EXPECT_EQ(results.GdpLevel[2], 7.0);
    const TRunResults* e[] = {&results};
    EXPECT_THROW(RunEconomicModels(workspace, p, e, r, f), std::invalid_argument);
    EXPECT_EQ(results.GdpLevel[2], 7.0);
}

std::string KernelName(const ::testing::TestParamInfo<TLockstepKernelInfo>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Available, LockstepKernels, ::testing::ValuesIn(AvailableLockstepKernels()), KernelName);

TEST(LockstepKernelChoice, IsTheWidestUnitTheProcessorHas)
{
    const std::vector<TLockstepKernelInfo> kernels = AvailableLockstepKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front().Kernel, TLockstepKernel::Scalar);
    TLockstepKernel widest = TLockstepKernel::Scalar;
    for (const TLockstepKernelInfo& k : kernels)
        if (k.Kernel == TLockstepKernel::Avx2 || k.Kernel == TLockstepKernel::Avx512)
            widest = k.Kernel;
    EXPECT_EQ(CurrentLockstepKernel().Kernel, widest);
    std::printf("lockstep kernel in use: %s, %d runs at once\n", CurrentLockstepKernel().Name, LockstepWidth());
}

} // namespace
