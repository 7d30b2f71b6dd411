// Parameters on paths: the value rule worked out by hand, the faults a path
// can have, a run reading month t's value in month t, a one-knot path giving
// the constant's run bit for bit, and a run with paths against the
// independent reference in reference_run.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model/parameters.h"
#include "model/parampath.h"
#include "model_fixtures.h"

namespace {

constexpr TPathShape Linear = TPathShape::Linear;
constexpr TPathShape Step = TPathShape::Step;
constexpr TPathShape SCurve = TPathShape::SCurve;

// Knots at months 100, 108, 112 and 116: a ramp from 0 to 40, an S-curve
// down to 8, a step holding 8, then 20 for good. Segment lengths of 8 and 4
// months keep every x an exact binary fraction.
TParamPath HandPath() { return {{{100, 0.0, Linear}, {108, 40.0, SCurve}, {112, 8.0, Step}, {116, 20.0, Linear}}}; }

struct TValueCase {
    std::int32_t Month;
    double Expected;
};

class PathValueRule : public ::testing::TestWithParam<TValueCase> { };

TEST_P(PathValueRule, GivesTheHandWorkedValue)
{
    EXPECT_EQ(PathValue(HandPath(), GetParam().Month), GetParam().Expected) << "month " << GetParam().Month;
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, PathValueRule,
    ::testing::Values(TValueCase{-5000, 0.0}, TValueCase{99, 0.0}, // before the first knot: its value
                      TValueCase{100, 0.0},                        // on the first knot
                      TValueCase{102, 10.0},                       // linear, x = 1/4: 0 + 40 * 0.25
                      TValueCase{106, 30.0},                       // linear, x = 3/4
                      TValueCase{108, 40.0},                       // S-curve start, f(0) = 0
                      TValueCase{109, 35.0}, // x = 1/4: f = 3/16 - 2/64 = 0.15625; 40 - 32 * 0.15625
                      TValueCase{110, 24.0}, // x = 1/2: f = 1/2
                      TValueCase{111, 13.0}, // x = 3/4: f = 27/16 - 54/64 = 0.84375; 40 - 27
                      TValueCase{112, 8.0}, TValueCase{115, 8.0},      // a step holds its knot's value
                      TValueCase{116, 20.0}, TValueCase{5000, 20.0})); // from the last knot on

TEST(PathValue, OneKnotIsAConstant)
{
    const TParamPath path{{{7, 2.5, SCurve}}};
    for (std::int32_t month : {-100, 6, 7, 8, 1000})
        EXPECT_EQ(PathValue(path, month), 2.5);
}

// The expansion of a forecast gives the value rule's value in every month, a
// knot before month 0 and one after the last month included.
TEST(ExpandPath, AgreesWithTheRuleAroundTheForecast)
{
    const std::int32_t first = CalendarMonth(2026, 11);
    // 0 four months before month 0, 80 four months after it: month 0 is half way.
    const TParamPath before{{{first - 4, 0.0, Linear}, {first + 4, 80.0, Linear}}};
    double months[10];
    ExpandPath(before, first, 10, months);
    EXPECT_EQ(months[0], 40.0);
    EXPECT_EQ(months[1], 50.0);
    EXPECT_EQ(months[4], 80.0);
    EXPECT_EQ(months[9], 80.0);

    // From 0 in month 0 towards 100 in month 20, the forecast ending in month 9:
    // 5 a month, and month 9 at 45.
    const TParamPath after{{{first, 0.0, Linear}, {first + 20, 100.0, Linear}}};
    ExpandPath(after, first, 10, months);
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(months[t], 5.0 * t) << "month " << t;

    ExpandPath(HandPath(), 95, 10, months);
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(months[t], PathValue(HandPath(), 95 + t)) << "month " << t;
}

TEST(CalendarMonth, YearAndMonthBackAndForth)
{
    EXPECT_EQ(CalendarMonth(2026, 11), 2026 * 12 + 10);
    for (std::int32_t year : {-3, 0, 1, 2030})
        for (std::int32_t month : {1, 6, 12}) {
            EXPECT_EQ(CalendarYearOf(CalendarMonth(year, month)), year);
            EXPECT_EQ(CalendarMonthOf(CalendarMonth(year, month)), month);
        }
}

TEST(PathShape, NamesBothWays)
{
    for (TPathShape shape : {Linear, Step, SCurve})
        EXPECT_EQ(PathShapeFromName(PathShapeName(shape)), shape);
    EXPECT_STREQ(PathShapeName(SCurve), "scurve");
    EXPECT_EQ(PathShapeFromName("Linear"), std::nullopt);
    EXPECT_EQ(PathShapeFromName(""), std::nullopt);
}

struct TFaultCase {
    const char* What;
    TParamPath Path;
    const char* Fault; // empty: sound
};

class PathFaults : public ::testing::TestWithParam<TFaultCase> { };

TEST_P(PathFaults, AreNamed) { EXPECT_EQ(PathFault(GetParam().Path), GetParam().Fault) << GetParam().What; }

INSTANTIATE_TEST_SUITE_P(
    Table, PathFaults,
    ::testing::Values(TFaultCase{"sound", HandPath(), ""}, TFaultCase{"one knot", {{{30, 1.0, Step}}}, ""},
                      TFaultCase{"no knots", {}, "the path has no knots"},
                      TFaultCase{"out of order", {{{15, 1.0}, {19, 2.0}, {17, 3.0}}}, "knot 3 comes before knot 2"},
                      TFaultCase{"repeated", {{{15, 1.0}, {15, 2.0}}}, "knots 1 and 2 have the same month"},
                      TFaultCase{"not a number",
                                 {{{15, 1.0}, {16, std::numeric_limits<double>::quiet_NaN()}}},
                                 "knot 2 has a value that is not a finite number"},
                      TFaultCase{"infinite",
                                 {{{15, std::numeric_limits<double>::infinity()}}},
                                 "knot 1 has a value that is not a finite number"}));

// ---- Runs with paths ----

// Every series of two runs holds the same bits in every month.
void ExpectBitIdentical(const TRunResults& a, const TRunResults& b, const std::string& what)
{
    EXPECT_EQ(std::memcmp(&a.GdpPresentValue, &b.GdpPresentValue, sizeof(double)), 0) << what;
    for (const TSeriesField& field : RunSeriesFields) {
        const TSeries& x = a.*field.Member;
        const TSeries& y = b.*field.Member;
        ASSERT_EQ(x.Length(), y.Length()) << what << ": " << field.Name;
        EXPECT_EQ(std::memcmp(x.Data(), y.Data(), x.Length() * sizeof(double)), 0) << what << ": " << field.Name;
    }
}

// The pessimistic set with antiretrovirals and a prevention budget, so that
// every parameter reaches the results.
TScenarioParams EveryParameterCounts()
{
    TScenarioParams p = PresetParams(TPreset::Pessimistic);
    p.ArvCoverage = 30;
    p.ArvMonthlyCost = 12.5;
    p.PreventionBudget = 2;
    return p;
}

TModelWorkspace PathWorkspace(std::int32_t months)
{
    TModelWorkspace ws = MakeWorkspace(
        months, [](std::uint32_t i) { return 100.0 + 5 * i; }, [](std::uint32_t i) { return 20.0 + i; });
    ws.StartYear = 2002;
    ws.StartMonth = 1;
    return ws;
}

TEST(RunWithPaths, OneKnotGivesTheConstantsRunBitForBit)
{
    const TModelWorkspace ws = PathWorkspace(240);
    const TScenarioParams constant = EveryParameterCounts();
    const TRunResults expected = RunOnce(ws, constant);
    int withPath = 0;
    for (const TParameterInfo& field : ScenarioParameters) {
        if (NoPathReason(field.Member))
            continue;
        ++withPath;
        TScenarioParams p = constant;
        p.Paths.Set(field.Member, {{{CalendarMonth(2010, 5), constant.*field.Member, SCurve}}});
        ExpectBitIdentical(RunOnce(ws, p), expected, field.Name);
    }
    EXPECT_EQ(withPath, 15);
}

// A step in month k: months before k are the run on the old value, month k
// differs, for a parameter of each half of the model. Month 0 reads month 0.
TEST(RunWithPaths, EachMonthReadsItsOwnMonthsValue)
{
    const TModelWorkspace ws = PathWorkspace(60);
    const TScenarioParams base = EveryParameterCounts();
    struct TCase {
        double TScenarioParams::*Member;
        double Other;
        TSeries TRunResults::*Moved; // a series that month k's value moves in month k
    };
    const TCase cases[] = {
        {&TScenarioParams::TransmissionIdu, 8.0, &TRunResults::NewInfectionsIdu},
        {&TScenarioParams::LabourForceShare, 40.0, &TRunResults::EffectiveLabour},
        {&TScenarioParams::ArvCoverage, 60.0, &TRunResults::ProgressionNonIdu},
        {&TScenarioParams::TaxRate, 30.0, &TRunResults::PrivateInvestment},
        {&TScenarioParams::PublicInvestmentShare, 20.0, &TRunResults::PublicInvestmentRate},
    };
    for (const TCase& c : cases)
        for (std::int32_t k : {1, 20}) {
            const std::int32_t knot = CalendarMonth(2002, 1) + k;
            TScenarioParams stepped = base;
            stepped.Paths.Set(c.Member, {{{knot - 1, base.*c.Member, Step}, {knot, c.Other, Step}}});
            const TRunResults run = RunOnce(ws, stepped);
            const TRunResults before = RunOnce(ws, base);
            TScenarioParams after = base;
            after.*c.Member = c.Other;
            const TRunResults afterRun = RunOnce(ws, after);
            const std::uint32_t offset = (before.*c.Moved).Length() - 60;
            const std::string what = std::to_string(k);
            // Month 0 (and the months before k) as with the old constant,
            // month k no longer.
            EXPECT_EQ((run.*c.Moved)[offset + k - 1], (before.*c.Moved)[offset + k - 1]) << what;
            EXPECT_NE((run.*c.Moved)[offset + k], (before.*c.Moved)[offset + k]) << what;
            EXPECT_EQ((run.*c.Moved)[offset], (before.*c.Moved)[offset]) << what;
            if (c.Moved == &TRunResults::PublicInvestmentRate) {
                EXPECT_EQ((run.*c.Moved)[offset + k], (afterRun.*c.Moved)[offset + k]) << what;
            }
        }
    // A path starting in month 0 with the other value: month 0 is the other constant's.
    TScenarioParams fromStart = base;
    fromStart.Paths.Set(&TScenarioParams::LabourForceShare, {{{CalendarMonth(2002, 1), 40.0, Step}}});
    TScenarioParams other = base;
    other.LabourForceShare = 40.0;
    ExpectBitIdentical(RunOnce(ws, fromStart), RunOnce(ws, other), "month 0 on");
}

TEST(RunWithPaths, RefusesParametersThatTakeNoPathAndUnsoundPaths)
{
    const TModelWorkspace ws = PathWorkspace(24);
    struct TCase {
        double TScenarioParams::*Member;
        TParamPath Path;
        const char* Message;
    };
    const TCase cases[] = {
        {&TScenarioParams::Multiplier,
         {{{0, 2.0}}},
         "Multiplier takes no path: it scales the registered history only, which lies before the forecast"},
        {&TScenarioParams::PreventionBudget,
         {{{0, 2.0}}},
         "PreventionBudget takes no path: it is charged in the first forecast month only"},
        {&TScenarioParams::TaxRate, {{{29, 2.0}, {28, 3.0}}}, "TaxRate: knot 2 comes before knot 1"},
        {&TScenarioParams::IduGrowth, {}, "IduGrowth: the path has no knots"},
    };
    for (const TCase& c : cases) {
        TScenarioParams p = EveryParameterCounts();
        p.Paths.Set(c.Member, c.Path);
        EXPECT_EQ(ParamPathsFault(p), c.Message);
        TRunResults results = RunOnce(ws, EveryParameterCounts());
        const TRunResults kept = results;
        try {
            RunModel(ws, p, results);
            ADD_FAILURE() << c.Message << ": the run went ahead";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        ExpectBitIdentical(results, kept, "left alone");
        EXPECT_TRUE(results.Completed);
    }
}

// Values printed by `python3 tests/model/reference_run.py --paths`: the
// pessimistic set with the paths of its PATHS table, 240 months from January 2002.
TEST(RunWithPaths, MatchesTheIndependentReference)
{
    const TModelWorkspace ws = PathWorkspace(240);
    TScenarioParams p = PresetParams(TPreset::Pessimistic);
    const std::int32_t first = CalendarMonth(2002, 1);
    const auto knots = [first](std::initializer_list<TPathKnot> list) {
        TParamPath path{list};
        for (TPathKnot& knot : path.Knots)
            knot.Month += first;
        return path;
    };
    p.Paths.Set(&TScenarioParams::ArvCoverage, knots({{12, 0.0, Linear}, {60, 50.0, Linear}}));
    p.Paths.Set(&TScenarioParams::TaxRate, knots({{-6, 47.2, Step}, {100, 40.0, Linear}}));
    p.Paths.Set(&TScenarioParams::TransmissionIdu, knots({{0, 4.0, SCurve}, {120, 2.0, Linear}}));
    p.Paths.Set(&TScenarioParams::PublicInvestmentShare, knots({{30, 8.1, Linear}, {300, 12.0, Linear}}));
    p.Paths.Set(&TScenarioParams::InterestRate, knots({{-24, 0.0, Linear}, {24, 3.0, SCurve}, {48, 1.0, Linear}}));
    p.Paths.Set(&TScenarioParams::LabourForceShare, knots({{0, 49.6, Linear}, {239, 45.0, Linear}}));
    p.Paths.Set(&TScenarioParams::CareCoverage, knots({{50, 100.0, Step}, {51, 80.0, Linear}, {200, 100.0, Linear}}));
    const TRunResults r = RunOnce(ws, p);
    EXPECT_NEAR(r.GdpPresentValue, 266.85600274120338, 1e-10);

    ExpectReferenceValues(r, {
                                 VELMORA_REF(HivInfected, 1, 0.48229406941797437),
                                 VELMORA_REF(HivInfected, 30, 0.78126393070008016),
                                 VELMORA_REF(HivInfected, 120, 2.9170947195721224),
                                 VELMORA_REF(HivInfected, 239, 9.6908447024678104),
                                 VELMORA_REF(EffectiveLabour, 1, 0.99863892585581671),
                                 VELMORA_REF(EffectiveLabour, 120, 0.85761998809361473),
                                 VELMORA_REF(EffectiveLabour, 239, 0.73853332734576305),
                                 VELMORA_REF(HivDeaths, 30, 0.013025512500000003),
                                 VELMORA_REF(HivDeaths, 120, 0.033465161733585436),
                                 VELMORA_REF(HivDeaths, 239, 0.14307815580970562),
                                 VELMORA_REF(BudgetBalance, 1, 34.186206341889907),
                                 VELMORA_REF(BudgetBalance, 30, 34.074894642835005),
                                 VELMORA_REF(BudgetBalance, 120, 26.401118793706019),
                                 VELMORA_REF(BudgetBalance, 239, 24.83369952407439),
                                 VELMORA_REF(GdpGrowth, 0, 2.6606726364466482),
                                 VELMORA_REF(GdpGrowth, 120, 4.2515746846326552),
                                 VELMORA_REF(GdpGrowth, 239, 2.314241503449042),
                                 VELMORA_REF(GdpLevel, 30, 9.8699058110213169),
                                 VELMORA_REF(GdpLevel, 239, 19.20658233283368),
                                 VELMORA_REF(FixedCapital, 120, 24.110218433521112),
                                 VELMORA_REF(FixedCapital, 239, 36.879176287796582),
                                 VELMORA_REF(Investment, 30, 1.9774699567141745),
                                 VELMORA_REF(Investment, 239, 4.1747293834578816),
                                 VELMORA_REF(HivTreatmentCost, 30, 0.015937824209176624),
                                 VELMORA_REF(HivTreatmentCost, 120, 0.15779195914276778),
                                 VELMORA_REF(HivTreatmentCost, 239, 0.52459331733554904),
                                 VELMORA_REF(Consumption, 120, 10.804323555744093),
                                 VELMORA_REF(Consumption, 239, 15.031852949375798),
                                 VELMORA_REF(SavingsRate, 30, 0.32257596699322422),
                                 VELMORA_REF(SavingsRate, 239, 0.31048788763872159),
                                 VELMORA_REF(NewInfectionsIdu, 145, 7.8413434045098487e-06),
                                 VELMORA_REF(NewInfectionsIdu, 244, 2.1929273861000605e-05),
                                 VELMORA_REF(NewInfectionsNonIdu, 244, 0.00020175334456917196),
                                 VELMORA_REF(NewInfectionsIdu, 383, 4.6793973561635772e-05),
                                 VELMORA_REF(NewInfectionsNonIdu, 383, 0.00057098555539314107),
                             });
}

} // namespace
