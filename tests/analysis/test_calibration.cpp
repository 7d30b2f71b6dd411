// The calibration: the hindcast built from the history, the two objectives
// worked by hand, recovery of known parameters from a history the model made
// itself, bounds, unidentified parameters, failing runs, determinism for a
// seed and across thread counts, cancellation and bad settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/calibration.h"
#include "model/errors.h"
#include "model/model_fixtures.h"
#include "model/parameters.h"
#include "analysis/calibration_fixture.h"

namespace {

// Index of a parameter by name; the result of FindParameter is dereferenced, so the name must be
// one it knows.
std::size_t F(const char* name) { return ParameterIndex(*FindParameter(name)); }

// Default calibration bounds for each named parameter in the given order, run on two threads
// unless told otherwise.
TCalibrationSettings Settings(std::initializer_list<const char*> names, unsigned threads = 2)
{
    TCalibrationSettings settings;
    for (const char* name : names)
        settings.Params.push_back(DefaultCalibrationBounds(F(name)));
    settings.Parallel.Threads = threads;
    return settings;
}

// Truth with the fitted fields moved away, so that nothing is found by
// starting where the answer is.
TScenarioParams Perturbed(const TCalibrationSettings& settings)
{
    TScenarioParams base = Truth();
    for (const TParamRange& range : settings.Params)
        base.*range.Member() = base.*range.Member() * 1.7 + 0.3;
    return base;
}

const TFittedParam& Param(const TCalibrationResult& result, const char* name)
{
    for (const TFittedParam& p : result.Params)
        if (std::string(p.Name()) == name)
            return p;
    // A missing name throws, which fails the calling test instead of reading a wrong entry.
    throw std::logic_error(name);
}

TEST(Hindcast, ShiftsTheHistoryAndDividesTheInfectionsBack)
{
    // History month i holds 1000 + i drug users and 3000 + 2 i non-users.
    const TModelWorkspace workspace = MakeWorkspace(
        60, [](std::uint32_t i) { return 1000.0 + i; }, [](std::uint32_t i) { return 3000.0 + 2.0 * i; });
    // The history holds 144 months, so a 24-month hindcast is compared with history months 120 to
    // 143; month t is expected to hold 1000 + 120 + t drug users.
    const int months = 24;
    const THindcast hindcast(workspace, months);
    ASSERT_EQ(hindcast.ObservedIdu().size(), 24u);
    for (int t = 0; t < months; ++t) {
        EXPECT_EQ(hindcast.ObservedIdu()[static_cast<std::size_t>(t)], 1000.0 + 120 + t);
        EXPECT_EQ(hindcast.ObservedNonIdu()[static_cast<std::size_t>(t)], 3000.0 + 2.0 * (120 + t));
    }

    // The earlier start by hand: 24 empty months, then history months 0..119.
    const TModelWorkspace earlier = MakeWorkspace(
        months, [](std::uint32_t i) { return i < 24 ? 0.0 : 1000.0 + (i - 24); },
        [](std::uint32_t i) { return i < 24 ? 0.0 : 3000.0 + 2.0 * (i - 24); });
    std::vector<double> expectedIdu, expectedNonIdu;
    // The hindcast must match a model run started 24 months earlier, and the registered cases of
    // that run are the expected values.
    RegisteredCases(earlier, Truth(), expectedIdu, expectedNonIdu);

    TRunResults scratch;
    std::vector<double> idu(24), nonIdu(24);
    // The output vectors are sized by the caller to the hindcast length.
    ASSERT_TRUE(hindcast.Run(Truth(), scratch, idu, nonIdu));
    for (int t = 0; t < months; ++t) {
        EXPECT_DOUBLE_EQ(idu[static_cast<std::size_t>(t)], expectedIdu[static_cast<std::size_t>(t)]) << t;
        EXPECT_DOUBLE_EQ(nonIdu[static_cast<std::size_t>(t)], expectedNonIdu[static_cast<std::size_t>(t)]) << t;
    }
    // Month 0 is twice the month before the earlier start: 2 x history month 119.
    EXPECT_DOUBLE_EQ(idu[0], 2 * (1000.0 + 119));
}

TEST(Hindcast, RejectsLengthsAndHistoriesThatDoNotFit)
{
    const TModelWorkspace full = MakeWorkspace(60, 10, 10);
    // Lengths outside 12 to 120 months are refused, and both ends are accepted.
    EXPECT_THROW(THindcast(full, 11), std::invalid_argument);
    EXPECT_THROW(THindcast(full, 121), std::invalid_argument);
    EXPECT_NO_THROW(THindcast(full, 12));
    EXPECT_NO_THROW(THindcast(full, 120));
    // The last argument makes a history of 47 months, which holds a hindcast of 35 months (35 + 12
    // = 47) but not one of 36, which needs 48.
    const TModelWorkspace shortHistory = MakeWorkspace(
        60, [](std::uint32_t) { return 10.0; }, [](std::uint32_t) { return 10.0; }, 47);
    EXPECT_NO_THROW(THindcast(shortHistory, 35));
    try {
        THindcast(shortHistory, 36);
        ADD_FAILURE() << "a history of 47 months accepted for 36";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The registered history holds 47 months; a hindcast of 36 months needs at least 48.");
    }
}

TEST(CalibrationObjective, PoissonDevianceAndLogYearlySumsByHand)
{
    // 2 (4 ln(4/2) - (4 - 2)) + 2 x 3, and a fitted 0 counted as a thousandth of a case.
    const std::vector<double> y = {4, 0}, mu = {2, 3};
    EXPECT_NEAR(CalibrationObjective(TCalibrationObjective::PoissonDeviance, y, mu), 8 * std::log(2.0) + 2, 1e-12);
    const std::vector<double> one = {5}, zero = {0};
    EXPECT_NEAR(CalibrationObjective(TCalibrationObjective::PoissonDeviance, one, zero),
                2 * (5 * std::log(5 / 1e-3) - (5 - 1e-3)), 1e-9);

    // 13 months: a year of 12 and a year of 1.
    std::vector<double> observed(13, 1.0), fitted(13, 2.0);
    observed[12] = 9;
    fitted[12] = 4;
    // Each year compares the logs of its sums plus one: the first year sums to 12 observed and 24
    // fitted, giving ln 25 − ln 13; the second to 9 and 4, giving ln 5 − ln 10.
    const double first = std::log(25.0) - std::log(13.0), second = std::log(5.0) - std::log(10.0);
    EXPECT_NEAR(CalibrationObjective(TCalibrationObjective::LogYearlySquares, observed, fitted),
                first * first + second * second, 1e-12);

    // Years 12 vs 24 (100 %), 9 vs 4 (55.6 %); the non-users' year with 0 observed is left out,
    // their other year 10 vs 5 (50 %).
    std::vector<double> nonObserved(13, 0.0), nonFitted(13, 1.0);
    nonObserved[12] = 10;
    nonFitted[12] = 5;
    // The mean is over the three years that count, so the sum is divided by 3, not by 4.
    EXPECT_NEAR(YearlySumsMape(observed, nonObserved, fitted, nonFitted), (100 + 500.0 / 9 + 50) / 3, 1e-9);
}

// Recovery of known values from a history the model made, from starts spread
// over the default bounds; the history is exact, so the tolerance is tight.
struct TRecoveryCase {
    // Parameters to fit, looked up by name with their default bounds.
    std::vector<const char*> Names;
    TCalibrationObjective Objective;
    // Passed to SeparateSeries, so that each series is fitted on its own.
    bool Separate;
    double Tolerance; // relative
    double Mape;      // % of the yearly sums
};

class CalibrationRecovery : public testing::TestWithParam<TRecoveryCase> { };

TEST_P(CalibrationRecovery, FindsTheParametersTheHistoryWasMadeWith)
{
    const TRecoveryCase& c = GetParam();
    TCalibrationSettings settings;
    for (const char* name : c.Names)
        settings.Params.push_back(DefaultCalibrationBounds(F(name)));
    settings.Objective = c.Objective;
    settings.SeparateSeries = c.Separate;
    settings.Parallel.Threads = 2;
    // The start is Truth moved by Perturbed, so every fitted value has to travel back to its
    // truth.
    const TCalibrationResult result = Calibrate(SyntheticHistory(Truth()), Perturbed(settings), settings);
    ASSERT_FALSE(result.Cancelled);
    ASSERT_FALSE(result.AllRunsFailed);
    for (const char* name : c.Names) {
        const double truth = Truth().*ScenarioParameters[F(name)].Member;
        const TFittedParam& p = Param(result, name);
        // The tolerance scales with the truth: 1e-4 of 60 allows TransmissionIdu alone 0.006
        // either way.
        EXPECT_NEAR(p.Value, truth, c.Tolerance * truth) << name;
        EXPECT_LE(p.Low, p.Value) << name;
        EXPECT_GE(p.High, p.Value) << name;
        // Every truth lies inside the default bounds, so none should end on one, and each changes
        // the fit, so none should be unidentified.
        EXPECT_FALSE(p.AtBound) << name;
        EXPECT_FALSE(p.Unidentified) << name;
        // Fitted must carry each reported value into the parameter set.
        EXPECT_EQ(result.Fitted.*p.Member(), p.Value);
    }
    // The fitted hindcast reproduces the history.
    ASSERT_EQ(result.FittedIdu.size(), 36u);
    // YearlyMape is in percent; 0.01 means the yearly sums agree to a hundredth of a percent.
    EXPECT_LT(result.YearlyMape, c.Mape);
    EXPECT_GT(result.Evaluations, 0u);
}

// Tolerances loosen as parameters are added, for the log objective and for separate series.
INSTANTIATE_TEST_SUITE_P(
    OneTwoAndThreeParameters, CalibrationRecovery,
    testing::Values(TRecoveryCase{{"TransmissionIdu"}, TCalibrationObjective::PoissonDeviance, false, 1e-4, 0.01},
                    TRecoveryCase{{"TransmissionIdu", "TransmissionNonIdu"},
                                  TCalibrationObjective::PoissonDeviance,
                                  false,
                                  1e-3,
                                  0.01},
                    TRecoveryCase{{"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu"},
                                  TCalibrationObjective::PoissonDeviance,
                                  false,
                                  1e-2,
                                  0.1},
                    TRecoveryCase{{"TransmissionIdu", "IduGrowth", "Multiplier"},
                                  TCalibrationObjective::PoissonDeviance,
                                  false,
                                  2e-2,
                                  0.1},
                    TRecoveryCase{{"TransmissionIdu", "TransmissionNonIdu"},
                                  TCalibrationObjective::LogYearlySquares,
                                  false,
                                  1e-2,
                                  0.1},
                    // Each series on its own: the drug users' stage runs with the
                    // non-users' rates of the perturbed start, which move the drug users'
                    // epidemic a little, so the recovery is looser.
                    TRecoveryCase{{"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu"},
                                  TCalibrationObjective::PoissonDeviance,
                                  true,
                                  5e-2,
                                  1.0}));

TEST(Calibration, EveryRunStaysWithinTheBoundsAndAValueOutsideEndsOnOne)
{
    TCalibrationSettings settings = Settings({"TransmissionIdu", "TransmissionNonIdu"});
    settings.Params[0].Low = 10;
    // TransmissionIdu is held to 10..40 while the history was made with 60, so the best fit
    // presses against 40.
    settings.Params[0].High = 40; // the truth, 60, lies above
    std::mutex mutex;
    std::vector<TScenarioParams> seen;
    // Runs come from two threads, so the record of parameters is guarded by a mutex.
    settings.Model = [&](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        {
            std::lock_guard lock(mutex);
            seen.push_back(p);
        }
        RunHindcastEpidemic(w, p, r);
    };
    const TCalibrationResult result = Calibrate(SyntheticHistory(Truth()), Perturbed(settings), settings);
    ASSERT_FALSE(seen.empty());
    // Evaluations counts exactly the calls to the model.
    EXPECT_EQ(seen.size(), result.Evaluations);
    for (const TScenarioParams& p : seen) {
        EXPECT_GE(p.TransmissionIdu, 10);
        EXPECT_LE(p.TransmissionIdu, 40);
        // TransmissionNonIdu keeps its default bounds, checked here as 0 to 20.
        EXPECT_GE(p.TransmissionNonIdu, 0);
        EXPECT_LE(p.TransmissionNonIdu, 20);
    }
    const TFittedParam& idu = Param(result, "TransmissionIdu");
    EXPECT_EQ(idu.Value, 40);
    EXPECT_TRUE(idu.AtBound);
    // The interval stays within the narrowed bounds as well.
    EXPECT_LE(idu.High, 40);
    EXPECT_GE(idu.Low, 10);
}

TEST(Calibration, AParameterWithoutEffectIsFlaggedUnidentified)
{
    // No drug users ever: with IduGrowth 0 nobody becomes one, so the
    // transmission from drug users to non-users changes nothing.
    TScenarioParams truth = Truth();
    truth.IduGrowth = 0;
    // drugUsers false also zeroes the seeded drug-user months in front of the part the model
    // makes.
    const TModelWorkspace workspace = SyntheticHistory(truth, 36, false);
    TCalibrationSettings settings = Settings({"TransmissionNonIdu", "TransmissionIduToNonIdu"});
    TScenarioParams base = truth;
    // The start for TransmissionNonIdu is 2 rather than the truth, 0.8.
    base.TransmissionNonIdu = 2;
    const TCalibrationResult result = Calibrate(workspace, base, settings);
    const TFittedParam& flat = Param(result, "TransmissionIduToNonIdu");
    EXPECT_TRUE(flat.Unidentified);
    // An unidentified parameter's interval spans its whole bounds.
    EXPECT_EQ(flat.Low, flat.BoundLow);
    EXPECT_EQ(flat.High, flat.BoundHigh);
    const TFittedParam& found = Param(result, "TransmissionNonIdu");
    EXPECT_FALSE(found.Unidentified);
    // A tolerance of a thousandth of the truth, 0.8.
    EXPECT_NEAR(found.Value, 0.8, 0.8e-3);
}

TEST(Calibration, FailingRunsAreBadFitsAndNeverStopTheFit)
{
    TCalibrationSettings settings = Settings({"TransmissionIdu", "TransmissionNonIdu"});
    // Every run above 100 per year fails, as an overflow would.
    settings.Model = [](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        // Perturbed starts TransmissionIdu at 102.3, so even the first run fails, and the fit must
        // still reach 60.
        if (p.TransmissionIdu > 100)
            throw TArithmeticError("overflow in new infections among drug users", 3);
        RunHindcastEpidemic(w, p, r);
    };
    const TCalibrationResult result = Calibrate(SyntheticHistory(Truth()), Perturbed(settings), settings);
    EXPECT_FALSE(result.AllRunsFailed);
    EXPECT_NEAR(Param(result, "TransmissionIdu").Value, 60, 0.06);

    // With every run failing, the result is flagged, keeps the base parameters and reports an
    // objective of at least FailedHindcastObjective.
    settings.Model = [](const TModelWorkspace&, const TScenarioParams&, TRunResults&) {
        throw TArithmeticError("0/0 in new infections", 1);
    };
    const TCalibrationResult failed = Calibrate(SyntheticHistory(Truth()), Truth(), settings);
    EXPECT_TRUE(failed.AllRunsFailed);
    EXPECT_EQ(failed.Fitted, Truth());
    EXPECT_GE(failed.Objective, FailedHindcastObjective);

    // Anything else than an arithmetic failure is a fault and comes out.
    settings.Model = [](const TModelWorkspace&, const TScenarioParams&, TRunResults&) {
        throw std::logic_error("broken");
    };
    // A logic_error passes through Calibrate unchanged.
    EXPECT_THROW(Calibrate(SyntheticHistory(Truth()), Truth(), settings), std::logic_error);
}

bool SameResult(const TCalibrationResult& a, const TCalibrationResult& b)
{
    // Exact comparison without tolerance: the same seed must give identical numbers whatever the
    // thread count.
    if (a.Params.size() != b.Params.size() || a.Objective != b.Objective || a.Fitted != b.Fitted ||
        a.FittedIdu != b.FittedIdu || a.Evaluations != b.Evaluations)
        return false;
    for (std::size_t i = 0; i < a.Params.size(); ++i)
        if (a.Params[i].Value != b.Params[i].Value || a.Params[i].Low != b.Params[i].Low ||
            a.Params[i].High != b.Params[i].High)
            return false;
    return true;
}

TEST(Calibration, TheSameForASeedWhateverTheThreadCount)
{
    // A history the model cannot match exactly, so that the starts end apart.
    const TModelWorkspace workspace = MakeWorkspace(
        60, [](std::uint32_t i) { return i < 60 ? 5.0 : 5.0 + (i - 60) * (i - 60) * 0.3; },
        [](std::uint32_t i) { return 20.0 + i; });
    TCalibrationSettings settings =
        Settings({"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu", "IduGrowth"}, 1);
    // Six starts, so 1, 2, 3 and 6 threads spread them differently over the threads.
    settings.Starts = 6;
    settings.Seed = 12345;
    const TCalibrationResult one = Calibrate(workspace, Truth(), settings);
    // One thread is included, so the reference is also compared with an identical repeat.
    for (const unsigned threads : {1u, 2u, 3u, 6u}) {
        settings.Parallel.Threads = threads;
        EXPECT_TRUE(SameResult(Calibrate(workspace, Truth(), settings), one)) << threads << " threads";
    }
}

TEST(Calibration, CancelStopsTheFitSoonAndReportsIt)
{
    TCalibrationSettings settings = Settings({"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu"});
    settings.Starts = 8;
    std::atomic<bool> cancel{false};
    std::atomic<int> runs{0}, afterCancel{0};
    settings.Parallel.Cancel = &cancel;
    // The model sets the flag itself on its 50th call and counts every call that begins after
    // that.
    settings.Model = [&](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        if (cancel.load())
            ++afterCancel;
        if (++runs == 50)
            cancel = true;
        RunHindcastEpidemic(w, p, r);
    };
    const TCalibrationResult result = Calibrate(SyntheticHistory(Truth()), Truth(), settings);
    EXPECT_TRUE(result.Cancelled);
    // A cancelled fit reports no parameters.
    EXPECT_TRUE(result.Params.empty());
    // The optimisers stop before their next run; a run the other thread had
    // begun just before the flag was set may still call the model.
    EXPECT_LE(afterCancel.load(), 1);

    // Progress returning false cancels too.
    cancel = false;
    runs = 0;
    settings.Parallel.Cancel = nullptr;
    std::atomic<std::uint64_t> lastTotal{0};
    // Returning false from Progress is the cancel; it also records the total it was given.
    settings.Parallel.Progress = [&](std::uint64_t, std::uint64_t total) {
        lastTotal = total;
        return false;
    };
    // A 1 ms interval makes the first progress call come soon, releasing the waiting runs below
    // quickly.
    settings.Parallel.ProgressInterval = std::chrono::milliseconds(1);
    // No run finishes before the progress has been asked once.
    settings.Model = [&](const TModelWorkspace& w, const TScenarioParams& p, TRunResults& r) {
        // Each run spins until progress has been asked, so the cancel is seen before any run
        // completes.
        while (lastTotal.load() == 0)
            std::this_thread::yield();
        RunHindcastEpidemic(w, p, r);
    };
    EXPECT_TRUE(Calibrate(SyntheticHistory(Truth()), Truth(), settings).Cancelled);
    // The total reported is 8, the number of starts.
    EXPECT_EQ(lastTotal.load(), 8u);
}

TEST(Calibration, BadSettingsAreRejectedWithTheFieldNamed)
{
    // Starts from valid settings for two parameters, applies one change and returns the check's
    // message; an empty message means accepted.
    const auto with = [](auto change) {
        TCalibrationSettings settings = Settings({"TransmissionIdu", "Multiplier"});
        change(settings);
        return CheckCalibrationSettings(settings);
    };
    EXPECT_EQ(with([](TCalibrationSettings&) {}), "");
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Params.clear(); }), "Name at least one parameter to calibrate.");
    // Equal bounds are refused: the lower bound must be strictly below the upper.
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Params[0].Low = 5, s.Params[0].High = 5; }),
              "The lower bound 5 of TransmissionIdu must be below its upper bound 5.");
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Params[0].High = NAN; }),
              "The bounds of TransmissionIdu must be finite numbers.");
    // The lower bound of Multiplier must be strictly above 0.
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Params[1].Low = 0; }),
              "The lower bound of Multiplier must be above 0, not 0.");
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Params.push_back(s.Params[0]); }),
              "TransmissionIdu is named twice.");
    // A field outside the six that can be calibrated is refused, and the message lists those six.
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Params[0].Field = F("TaxRate"); }),
              "TaxRate cannot be calibrated; the parameters that can are TransmissionIdu, TransmissionNonIdu, "
              "TransmissionIduToNonIdu, IduGrowth, Multiplier and PopulationGrowth.");
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.HindcastMonths = 121; }),
              "The hindcast must be 12 to 120 months long, not 121.");
    EXPECT_EQ(with([](TCalibrationSettings& s) { s.Starts = 0; }), "A calibration needs at least one start.");

    // A base Multiplier of 0 cannot turn infections into registered cases.
    TScenarioParams base = Truth();
    base.Multiplier = 0;
    // The base Multiplier is refused by Calibrate itself with invalid_argument, as it is a base
    // value rather than a setting CheckCalibrationSettings sees.
    EXPECT_THROW(Calibrate(SyntheticHistory(Truth()), base, Settings({"TransmissionIdu"})), std::invalid_argument);
}

TEST(Calibration, IntervalsBecomeTheRangesOfAnUncertaintyAnalysis)
{
    TCalibrationResult result;
    TFittedParam p;
    p.Field = F("TransmissionIdu");
    p.Value = 60;
    p.Low = 55;
    p.High = 62;
    result.Params.push_back(p);
    const std::vector<TParamRange> ranges = CalibrationRanges(result);
    ASSERT_EQ(ranges.size(), 1u);
    // Low, value and high become a triangular range's low, mode and high: 55, 60, 62.
    EXPECT_EQ(ranges[0], TriangularRange(F("TransmissionIdu"), 55, 60, 62));
    // The range made from the interval passes the check of parameter ranges.
    EXPECT_EQ(CheckParamRanges(ranges), "");
}

} // namespace

// The fit finds constants: a fitted parameter on a path is refused before any run, by name.
TEST(Calibration, AFittedParameterOnAPathIsRefused)
{
    TCalibrationSettings settings;
    // Fits TransmissionIdu alone, with its default bounds.
    settings.Params = {DefaultCalibrationBounds(ParameterIndex(*FindParameter(&TScenarioParams::TransmissionIdu)))};
    TScenarioParams base = PresetParams(TPreset::Optimistic);
    EXPECT_EQ(CheckCalibratedWithoutPaths(settings, base), "");
    base.Paths.Set(&TScenarioParams::TaxRate, {{{CalendarMonth(2003, 1), 40}}});
    // A path on TaxRate, which is not fitted, is allowed.
    EXPECT_EQ(CheckCalibratedWithoutPaths(settings, base), "") << "a path on a parameter not fitted";
    base.Paths.Set(&TScenarioParams::TransmissionIdu, {{{CalendarMonth(2003, 1), 3}, {CalendarMonth(2006, 1), 1}}});
    // rfind from position 0 is a starts-with test on the message.
    EXPECT_EQ(CheckCalibratedWithoutPaths(settings, base).rfind("TransmissionIdu follows a path over the forecast", 0),
              0u);
    // Even with an empty workspace it throws, so the refusal comes before any run.
    EXPECT_THROW(Calibrate(TModelWorkspace{}, base, settings), std::invalid_argument);
}
