// Fitting imported observations: the independent Python reference made yearly
// registered cases, deaths and people living with HIV for known transmission
// rates (tests/analysis/reference-observations.csv, from
// `tests/model/reference_run.py --observations`); the calibration must find
// the rates again. Also: observations before the forecast start need the
// hindcast, which places and compares them; a missing figure and periods
// outside the run are never compared.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "analysis/calibration.h"
#include "analysis/likelihood.h"
#include "model/model_fixtures.h"
#include "scenario/observationimport.h"

namespace {

std::size_t F(const char* name) { return ParameterIndex(*FindParameter(name)); }

std::vector<TObservation> ReferenceObservations()
{
    std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/tests/analysis/reference-observations.csv",
                       std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ReadObservationsCsv(text, "reference-observations.csv").Observations;
}

// The reference's fixture: 144 history months of 100 + 5 i drug-user and
// 20 + i other cases, the pessimistic set, 96 months from January 2002.
TModelWorkspace ReferenceWorkspace()
{
    TModelWorkspace w = MakeWorkspace(
        96, [](std::uint32_t i) { return 100.0 + 5 * i; }, [](std::uint32_t i) { return 20.0 + i; });
    w.StartMonth = 1;
    w.StartYear = 2002;
    return w;
}

TCalibrationSettings Settings(std::vector<TObservation> observations)
{
    TCalibrationSettings settings;
    for (const char* name : {"TransmissionIdu", "TransmissionNonIdu", "TransmissionIduToNonIdu"})
        settings.Params.push_back(DefaultCalibrationBounds(F(name)));
    settings.Observations = std::move(observations);
    settings.ForecastStart = CalendarMonth(2002, 1);
    settings.Starts = 4;
    settings.Parallel.Threads = 2;
    return settings;
}

TEST(CalibrationObservations, RecoversTheReferencesTransmissionRatesFromItsYearlyFigures)
{
    const std::vector<TObservation> observations = ReferenceObservations();
    ASSERT_EQ(observations.size(), 32u);
    const TCalibrationResult result =
        Calibrate(ReferenceWorkspace(), PresetParams(TPreset::Pessimistic), Settings(observations));
    ASSERT_FALSE(result.AllRunsFailed);
    ASSERT_EQ(result.Params.size(), 3u);
    // The reference's rates 6, 0.5 and 0.8 per year, within half a percent:
    // the observations are exact, so the fit's optimum is the truth.
    EXPECT_NEAR(result.Params[0].Value, 6.0, 0.03);
    EXPECT_NEAR(result.Params[1].Value, 0.5, 0.0025);
    EXPECT_NEAR(result.Params[2].Value, 0.8, 0.004);
    EXPECT_LT(result.Objective, 1.0);
    EXPECT_LT(result.YearlyMape, 0.1);
    // Every observation is inside the forecast and compared, its model value
    // within 0.1 % of the reference's.
    ASSERT_EQ(result.ObservationFits.size(), observations.size());
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const auto& fit = result.ObservationFits[i];
        EXPECT_TRUE(fit.Compared);
        EXPECT_EQ(fit.Place, TPeriodPlace::Forecast);
        ASSERT_TRUE(fit.Model);
        EXPECT_NEAR(*fit.Model, observations[i].Value, 1e-3 * observations[i].Value) << i;
    }
    // The fit ran the forecast alone, to the last observed month.
    EXPECT_EQ(result.FitTimeline.FirstMonth, CalendarMonth(2002, 1));
    EXPECT_EQ(result.FitTimeline.Months, 96);
    // One monthly series per indicator and group named.
    EXPECT_EQ(result.FittedMonths.size(), 4u);
}

TEST(CalibrationObservations, TheSameForAnyThreadCount)
{
    std::vector<TObservation> observations = ReferenceObservations();
    TCalibrationSettings one = Settings(observations), four = Settings(observations);
    one.Parallel.Threads = 1;
    four.Parallel.Threads = 4;
    const TCalibrationResult a = Calibrate(ReferenceWorkspace(), PresetParams(TPreset::Pessimistic), one);
    const TCalibrationResult b = Calibrate(ReferenceWorkspace(), PresetParams(TPreset::Pessimistic), four);
    for (std::size_t k = 0; k < a.Params.size(); ++k)
        EXPECT_EQ(a.Params[k].Value, b.Params[k].Value);
    EXPECT_EQ(a.Objective, b.Objective);
}

TEST(CalibrationObservations, ObservationsBeforeTheStartAreComparedWithTheHindcast)
{
    // The reference's observations, with the forecast starting two years
    // later: 2002 and 2003 fall in a 36-month hindcast, 2001's months would be
    // before it. The hindcast's run starts from the history's first 108
    // months, so the rates differ from the reference's; what matters here is
    // where each observation goes.
    std::vector<TObservation> observations = ReferenceObservations();
    TObservation early = observations[0];
    early.Period = {CalendarMonth(2000, 1), CalendarMonth(2000, 12)};
    observations.push_back(early);
    TObservation missing = observations[1];
    missing.Period = {CalendarMonth(2003, 1), CalendarMonth(2003, 3)};
    missing.Kind = TObservedKind::Missing;
    observations.push_back(missing);
    TModelWorkspace workspace = ReferenceWorkspace();
    workspace.MonthCount = 60;
    TCalibrationSettings settings = Settings(observations);
    settings.ForecastStart = CalendarMonth(2004, 1);
    settings.Starts = 2;
    const TObservationTarget target(workspace, settings);
    EXPECT_EQ(target.Timeline().FirstMonth, CalendarMonth(2001, 1));
    EXPECT_EQ(target.Timeline().Months, 36 + 60);
    EXPECT_EQ(target.Places()[0], TPeriodPlace::Hindcast);
    EXPECT_EQ(target.Places()[12], TPeriodPlace::Forecast);
    EXPECT_EQ(target.Places()[31], TPeriodPlace::AfterEnd); // 2009 after a forecast ending 2008
    EXPECT_EQ(target.Places()[32], TPeriodPlace::BeforeHindcast);
    // 2002 to 2008 (28 figures) are compared; 2009, 2000 and the missing one are not.
    EXPECT_EQ(target.Compared().size(), 28u);

    const TCalibrationResult result = Calibrate(workspace, PresetParams(TPreset::Pessimistic), settings);
    EXPECT_TRUE(result.ObservationFits[0].Compared);
    EXPECT_FALSE(result.ObservationFits[31].Compared);
    EXPECT_FALSE(result.ObservationFits[31].Model);
    EXPECT_FALSE(result.ObservationFits[32].Compared);
    EXPECT_FALSE(result.ObservationFits[33].Compared);
    EXPECT_TRUE(result.ObservationFits[33].Model); // inside the months run, shown but not fitted
}

// The posterior over the same yearly figures: the likelihood is the
// observations' own (not the registered history's), so the reference's rates
// lie inside the 95 % intervals of both methods, and the band of the fit
// charts brackets the best fit's months for each of the four series.
TEST(CalibrationObservations, ThePosteriorIsOverTheObservationsAndItsBandHoldsTheFit)
{
    const TModelWorkspace workspace = ReferenceWorkspace();
    const TScenarioParams base = PresetParams(TPreset::Pessimistic);
    const TCalibrationSettings settings = Settings(ReferenceObservations());
    const TCalibrationResult fit = Calibrate(workspace, base, settings);
    ASSERT_FALSE(fit.AllRunsFailed);
    const double truth[] = {6.0, 0.5, 0.8};
    for (const TPosteriorMethod method : {TPosteriorMethod::Laplace, TPosteriorMethod::Imis}) {
        TCalibrationPosterior asked;
        asked.Method = method;
        asked.Imis = {2000, 200, 40, 500};
        asked.LaplaceDraws = 500;
        TParallelControl parallel;
        parallel.Threads = 2;
        const TPosteriorResult posterior =
            SampleCalibrationPosterior(workspace, base, settings, fit, asked, settings.Seed, parallel);
        ASSERT_EQ(posterior.Marginals.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_LE(posterior.Marginals[k].Low, truth[k]) << PosteriorMethodName(method) << ' ' << k;
            EXPECT_GE(posterior.Marginals[k].High, truth[k]) << PosteriorMethodName(method) << ' ' << k;
            // Narrow: the figures are exact and in the thousands.
            EXPECT_LT(posterior.Marginals[k].High - posterior.Marginals[k].Low, 0.2 * truth[k]);
        }
        const TPosteriorBands bands = PosteriorFitBands(workspace, base, settings, fit, posterior, parallel);
        ASSERT_EQ(bands.Series.size(), fit.FittedMonths.size());
        EXPECT_EQ(bands.Failed, 0u);
        for (std::size_t s = 0; s < bands.Series.size(); ++s) {
            const TPosteriorBand& band = bands.Series[s];
            ASSERT_EQ(band.Low.size(), static_cast<std::size_t>(fit.FitTimeline.Months));
            for (std::size_t t = 0; t < band.Low.size(); ++t) {
                EXPECT_LE(band.Low[t], band.Median[t]);
                EXPECT_LE(band.Median[t], band.High[t]);
                const double line = fit.FittedMonths[s].Values[t];
                EXPECT_GE(line, band.Low[t] - 1e-6 * std::abs(line)) << s << ' ' << t;
                EXPECT_LE(line, band.High[t] + 1e-6 * std::abs(line)) << s << ' ' << t;
            }
            EXPECT_LT(band.Low.back(), band.High.back());
        }
    }
}

TEST(CalibrationObservations, NothingToCompareIsRefusedBeforeAnyRun)
{
    std::vector<TObservation> observations = ReferenceObservations();
    TCalibrationSettings settings = Settings(observations);
    settings.ForecastStart = CalendarMonth(2030, 1);
    settings.Model = [](const TModelWorkspace&, const TScenarioParams&, TRunResults&) { ADD_FAILURE() << "a run"; };
    try {
        Calibrate(ReferenceWorkspace(), PresetParams(TPreset::Pessimistic), settings);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("None of the 32 observations"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("2030-01 to 2037-12"), std::string::npos) << e.what();
    }
}

} // namespace
