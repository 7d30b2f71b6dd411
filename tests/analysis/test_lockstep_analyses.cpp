// The analyses that make many runs give the same results whichever lockstep
// kernel makes their runs and on any number of threads: each analysis made
// with one RunModel call per run (the scalar kernel) is the reference, and
// every wider kernel the processor can run must match it exactly, failed runs
// included. Built under ThreadSanitizer with the other analysis tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/calibration_fixture.h"
#include "analysis/costeffectiveness.h"
#include "analysis/ensemble.h"
#include "analysis/likelihood.h"
#include "analysis/sensitivity.h"
#include "model/comparison.h"
#include "model/lockstep.h"

namespace {

// Runs fn with kernel in use, the process's kernel restored after.
template <typename Fn>
auto WithKernel(TLockstepKernel kernel, Fn fn)
{
    // The kernel in force on entry is read before switching, so the restore puts back whatever the
    // process had rather than always the scalar kernel.
    const TLockstepKernel saved = CurrentLockstepKernel().Kernel;
    UseLockstepKernel(kernel);
    // The restore lives in a destructor so the saved kernel comes back when fn returns and also
    // when fn throws.
    struct TRestore {
        TLockstepKernel Kernel;
        ~TRestore() { UseLockstepKernel(Kernel); }
    } restore{saved};
    // The restore runs only after fn's result has been made, so the whole analysis runs on the
    // chosen kernel.
    return fn();
}

// Each test runs its analysis once through Reference on the scalar kernel and again through Wide
// on the parameter's kernel, then compares the two results exactly.
class LockstepAnalyses : public ::testing::TestWithParam<TLockstepKernelInfo> {
protected:
    template <typename Fn>
    auto Reference(Fn fn)
    {
        return WithKernel(TLockstepKernel::Scalar, fn);
    }
    template <typename Fn>
    auto Wide(Fn fn)
    {
        return WithKernel(GetParam().Kernel, fn);
    }
};

// Fills month i of the two series with 20 + i and 100 + 3i: month 0 gives 20 and 100, month 10
// gives 30 and 130.
TModelWorkspace Workspace(std::int32_t months)
{
    return MakeWorkspace(
        months, [](std::uint32_t i) { return 20.0 + i; }, [](std::uint32_t i) { return 100.0 + 3.0 * i; });
}

// Keeps its own copy of what each Rows callback is handed, so rows can be compared after the
// ensemble returns; the defaulted == compares every member, Values element by element.
struct TRowCopy {
    std::uint64_t Run;
    bool Completed;
    std::vector<double> Values;
    TOutcomes Outcomes;
    friend bool operator==(const TRowCopy&, const TRowCopy&) = default;
};

struct TEnsembleCopy {
    TEnsembleResult Result;
    std::vector<TRowCopy> Rows;
};

// 203 runs (no kernel's width divides it), every seventeenth failing in its
// first month and every nineteenth late in the economy.
TEnsembleCopy Ensemble(unsigned threads)
{
    // The rows are compared as a vector, so the test needs them to arrive in the same order on one
    // thread or three.
    TEnsembleCopy copy;
    TEnsembleSettings settings;
    const TScenarioParams base = PresetParams(TPreset::Pessimistic);
    // 203 runs from seed 99 over ranges of 20 around the pessimistic preset.
    settings.Sampling = TSamplingPlan{RangesAroundParams(base, 20), 203, 99, TSamplingMethod::LatinHypercube};
    settings.Parallel.Threads = threads;
    settings.SetDrawn = [](std::uint64_t run, TScenarioParams& p) {
        // Runs 5, 22, ... 192 (12 runs) get the huge multiplier and runs 3, 22, ... 193 (11 runs)
        // the budget and rate; run 22 gets both, so 22 runs are changed.
        if (run % 17 == 5)
            p.Multiplier = 1e300;
        if (run % 19 == 3) {
            p.PreventionBudget = 1e3;
            p.InterestRate = 2e4;
        }
    };
    settings.Rows = [&copy](const TRunRow& row) {
        copy.Rows.push_back({row.Run, row.Completed, {row.Values.begin(), row.Values.end()}, row.Outcomes});
    };
    // 360 months, so the second change bites late in each run.
    copy.Result = RunEnsemble(Workspace(360), base, settings);
    return copy;
}

TEST_P(LockstepAnalyses, Ensemble)
{
    const TEnsembleCopy expected = Reference([] { return Ensemble(1); });
    // Checks that the reference really has failures, so the wide kernels' failure handling is
    // compared and not just the completed runs.
    ASSERT_GT(expected.Result.Failed, 15u);
    ASSERT_TRUE(expected.Result.Statistics);
    // One thread and three, so both the kernel and the split of runs between workers are checked
    // against the same reference.
    for (const unsigned threads : {1u, 3u}) {
        const TEnsembleCopy actual = Wide([threads] { return Ensemble(threads); });
        EXPECT_EQ(actual.Result.Completed, expected.Result.Completed) << threads << " threads";
        EXPECT_EQ(actual.Result.Failed, expected.Result.Failed);
        ASSERT_TRUE(actual.Result.FirstFailure);
        EXPECT_EQ(actual.Result.FirstFailure->Run, expected.Result.FirstFailure->Run);
        EXPECT_EQ(actual.Result.FirstFailure->Message, expected.Result.FirstFailure->Message);
        // Statistics must match with ==, not within a tolerance.
        EXPECT_TRUE(actual.Result.Statistics == expected.Result.Statistics) << threads << " threads";
        EXPECT_TRUE(actual.Rows == expected.Rows) << threads << " threads";
    }
}

TSensitivityResult Tornado(unsigned threads)
{
    TScenarioParams base = PresetParams(TPreset::Pessimistic);
    // A budget of 1 and coverage of 20 set the base that every tornado row varies around.
    base.PreventionBudget = 1;
    base.ArvCoverage = 20;
    TSensitivitySettings settings;
    settings.Outcome = TOutcome::GdpLossToHiv;
    // Each range spans 10 around the changed base.
    settings.Ranges = RangesAroundParams(base, 10);
    // The labour force's low end fails the run.
    for (TParamRange& range : settings.Ranges)
        if (std::string(range.Name()) == "LabourForceShare")
            range.Low = 0;
    settings.Parallel.Threads = threads;
    return RunSensitivity(Workspace(300), base, settings);
}

TEST_P(LockstepAnalyses, Tornado)
{
    const TSensitivityResult expected = Reference([] { return Tornado(1); });
    for (const unsigned threads : {1u, 3u}) {
        const TSensitivityResult actual = Wide([threads] { return Tornado(threads); });
        ASSERT_EQ(actual.Rows.size(), expected.Rows.size());
        EXPECT_EQ(actual.RunsMade, expected.RunsMade);
        // Set from the reference's rows, so the EXPECT_TRUE below asks that a failing row was
        // among those compared.
        bool failedRow = false;
        for (std::size_t i = 0; i < actual.Rows.size(); ++i) {
            const TSensitivityRow& a = actual.Rows[i];
            const TSensitivityRow& e = expected.Rows[i];
            failedRow = failedRow || e.Failed;
            EXPECT_EQ(a.Failed, e.Failed) << i;
            EXPECT_EQ(a.Message, e.Message) << i;
            // Swing and rank are compared exactly, since the rank follows from the swings.
            EXPECT_EQ(a.Swing, e.Swing) << i;
            EXPECT_EQ(a.Rank, e.Rank) << i;
            EXPECT_EQ(a.Low.Outcomes, e.Low.Outcomes) << i;
            EXPECT_EQ(a.High.Outcomes, e.High.Outcomes) << i;
        }
        EXPECT_TRUE(failedRow);
    }
}

TPairedDraws Paired(unsigned threads)
{
    TScenarioParams a = PresetParams(TPreset::Pessimistic);
    TScenarioParams b = a;
    // Three scenarios drawn on the same sample, differing only in ARV coverage: base, +30 and +10.
    b.ArvCoverage = a.ArvCoverage + 30;
    TScenarioParams c = a;
    c.ArvCoverage = a.ArvCoverage + 10;
    const std::vector<TScenarioParams> scenarios = {a, b, c};
    TPairedSettings settings;
    // 45 draws from seed 7.
    settings.Sampling = TSamplingPlan{RangesAroundParams(a, 20), 45, 7, TSamplingMethod::LatinHypercube};
    // Draws with a fast-growing population fail in the first scenario, so
    // that the later scenarios of a batch run only the draws left.
    for (TParamRange& range : settings.Sampling.Ranges)
        if (std::string(range.Name()) == "PopulationGrowth")
            range = UniformRange(range.Field, 0, 40);
    settings.Parallel.Threads = threads;
    return RunPairedEnsemble(Workspace(360), scenarios, settings);
}

TEST_P(LockstepAnalyses, PairedDraws)
{
    const TPairedDraws expected = Reference([] { return Paired(1); });
    // Some but not all of the 45 draws must fail, so later scenarios run a smaller batch that is
    // still not empty.
    ASSERT_GT(expected.Failed, 5u);
    ASSERT_LT(expected.Failed, 40u);
    for (const unsigned threads : {1u, 3u}) {
        const TPairedDraws actual = Wide([threads] { return Paired(threads); });
        EXPECT_EQ(actual.Outcomes, expected.Outcomes) << threads << " threads";
        EXPECT_EQ(actual.Completed, expected.Completed);
        EXPECT_EQ(actual.Values, expected.Values);
        EXPECT_EQ(actual.Failed, expected.Failed);
        EXPECT_EQ(actual.FirstFailure.has_value(), expected.FirstFailure.has_value());
        // Messages are compared only when both sides have a first failure; the has_value check
        // above already requires them to agree.
        if (actual.FirstFailure && expected.FirstFailure)
            EXPECT_EQ(actual.FirstFailure->Message, expected.FirstFailure->Message);
    }
}

TEST_P(LockstepAnalyses, Comparison)
{
    // RunComparison fills the rows in place; the lambda hands them back so each kernel's filled
    // rows can be compared.
    const auto compare = [] {
        std::vector<TComparisonRow> rows;
        for (const TPreset preset : PresetList) {
            rows.push_back({PresetKey(preset), PresetParams(preset), {}, {}, {}});
            // Each preset is followed by a copy with no labour force, so rows that fail sit
            // between rows that run.
            rows.push_back({"failing", PresetParams(preset), {}, {}, {}});
            rows.back().Params.LabourForceShare = 0;
        }
        rows.push_back({"no epidemic to compare with", PresetParams(TPreset::Baseline), {}, {}, {}});
        // A baseline row with a huge tax rate, named for the case it exercises.
        rows.back().Params.TaxRate = 100000;
        RunComparison(Workspace(200), rows);
        return rows;
    };
    // Comparison takes no thread count, so it is run once per kernel.
    const std::vector<TComparisonRow> expected = Reference(compare);
    const std::vector<TComparisonRow> actual = Wide(compare);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Error strings must match, so a row that fails on one kernel fails the same way on the
        // other.
        EXPECT_EQ(actual[i].Error, expected[i].Error) << i;
        EXPECT_EQ(actual[i].Summary.GdpPresentValueLost, expected[i].Summary.GdpPresentValueLost) << i;
        EXPECT_EQ(actual[i].Summary.NewInfections, expected[i].Summary.NewInfections) << i;
        EXPECT_EQ(actual[i].Results.GdpLevel, expected[i].Results.GdpLevel) << i;
    }
}

TCalibrationResult Calibration(unsigned threads)
{
    TCalibrationSettings settings;
    for (const char* name : {"TransmissionIdu", "TransmissionNonIdu", "Multiplier"})
        settings.Params.push_back(DefaultCalibrationBounds(ParameterIndex(*FindParameter(name))));
    // Three starts of at most 60 evaluations each keep the fit short.
    settings.Starts = 3;
    settings.MaxEvaluationsPerStart = 60;
    settings.Parallel.Threads = threads;
    // Fits the synthetic history made from Truth(), starting from Truth().
    return Calibrate(SyntheticHistory(Truth()), Truth(), settings);
}

TEST_P(LockstepAnalyses, CalibrationIntervals)
{
    const TCalibrationResult expected = Reference([] { return Calibration(1); });
    for (const unsigned threads : {1u, 3u}) {
        const TCalibrationResult actual = Wide([threads] { return Calibration(threads); });
        // The evaluation count must match too, so each start takes the same path, not just reaches
        // the same optimum.
        EXPECT_EQ(actual.Evaluations, expected.Evaluations) << threads << " threads";
        EXPECT_EQ(actual.Objective, expected.Objective);
        ASSERT_EQ(actual.Params.size(), expected.Params.size());
        for (std::size_t k = 0; k < actual.Params.size(); ++k) {
            EXPECT_EQ(actual.Params[k].Value, expected.Params[k].Value) << k;
            EXPECT_EQ(actual.Params[k].Low, expected.Params[k].Low) << k;
            EXPECT_EQ(actual.Params[k].High, expected.Params[k].High) << k;
            EXPECT_EQ(actual.Params[k].Unidentified, expected.Params[k].Unidentified) << k;
        }
        EXPECT_EQ(actual.FittedIdu, expected.FittedIdu);
    }
}

// The fit is built by hand at the truth rather than by Calibrate, so only the posterior sampling
// is under test.
TPosteriorResult Posterior(unsigned threads)
{
    const TModelWorkspace workspace = SyntheticHistory(Truth());
    TCalibrationSettings calibration;
    calibration.HindcastMonths = 36;
    TCalibrationResult fit;
    for (const char* name : {"TransmissionIdu", "Multiplier"}) {
        const TParamRange bounds = DefaultCalibrationBounds(ParameterIndex(*FindParameter(name)));
        TFittedParam p;
        p.Field = bounds.Field;
        p.BoundLow = bounds.Low;
        p.BoundHigh = bounds.High;
        // Member() gives a pointer to the field, so the value is the truth's own for that
        // parameter.
        p.Value = Truth().*bounds.Member();
        fit.Params.push_back(p);
    }
    TCalibrationPosterior posterior;
    // By the pattern of the posterior tests' counts: 400 first runs, 60 more per step and 200
    // draws kept.
    posterior.Imis = {400, 60, 4, 200};
    TParallelControl parallel;
    parallel.Threads = threads;
    // Seed 11.
    return SampleCalibrationPosterior(workspace, Truth(), calibration, fit, posterior, 11, parallel);
}

TEST_P(LockstepAnalyses, PosteriorDraws)
{
    const TPosteriorResult expected = Reference([] { return Posterior(1); });
    // With no draws, the equality checks below would pass trivially.
    ASSERT_FALSE(expected.Draws.empty());
    for (const unsigned threads : {1u, 3u}) {
        const TPosteriorResult actual = Wide([threads] { return Posterior(threads); });
        // Draws, weights, evidence and run count must all match exactly.
        EXPECT_EQ(actual.Draws, expected.Draws) << threads << " threads";
        EXPECT_EQ(actual.DrawWeights, expected.DrawWeights);
        EXPECT_EQ(actual.LogMarginalLikelihood, expected.LogMarginalLikelihood);
        EXPECT_EQ(actual.ModelRuns, expected.ModelRuns);
    }
}

std::vector<TLockstepKernelInfo> WideKernels()
{
    std::vector<TLockstepKernelInfo> wide;
    // The scalar kernel is the reference itself, so it is left out of the parameters.
    for (const TLockstepKernelInfo& kernel : AvailableLockstepKernels())
        if (kernel.Kernel != TLockstepKernel::Scalar)
            wide.push_back(kernel);
    return wide;
}

// Names each instance after its kernel, so a failure shows which kernel differs.
std::string KernelName(const ::testing::TestParamInfo<TLockstepKernelInfo>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Available, LockstepAnalyses, ::testing::ValuesIn(WideKernels()), KernelName);

} // namespace
