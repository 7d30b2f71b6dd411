// The one table of scenario parameters: names, members, labels, units, the
// values the model can take, and the lookups by name and by member.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "model/parameters.h"
#include "model/presets.h"

namespace {

// The record's order itself is checked with the other field tables.
TEST(Parameters, BothLookupsFindEveryRow)
{
    // Each row must be found by its name and by its member pointer, and ParameterIndex must give
    // its position. Every row needs a first label line and a non-null unit.
    for (std::size_t i = 0; i < ScenarioParameters.size(); ++i) {
        const TParameterInfo& row = ScenarioParameters[i];
        EXPECT_EQ(FindParameter(row.Name), &row);
        EXPECT_EQ(FindParameter(row.Member), &row);
        EXPECT_EQ(ParameterIndex(row), i);
        EXPECT_NE(row.Labels[0], nullptr) << row.Name;
        EXPECT_NE(row.Unit, nullptr) << row.Name;
    }
    // Names match case-sensitively, and an empty name or a null member pointer finds no row.
    EXPECT_EQ(FindParameter("taxrate"), nullptr);
    EXPECT_EQ(FindParameter(""), nullptr);
    EXPECT_EQ(FindParameter(static_cast<double TScenarioParams::*>(nullptr)), nullptr);
}

TEST(Parameters, CaptionsJoinTheLabelLinesWithSingleBlanks)
{
    EXPECT_EQ(ParameterCaption(*FindParameter("TransmissionIdu")), "Среди внутривенных наркоманов");
    EXPECT_EQ(ParameterCaption(*FindParameter("TransmissionIduToNonIdu")), "От внутривенных наркоманов ненаркоманам");
    EXPECT_EQ(ParameterCaption(*FindParameter("MinPublicSpending")), "Минимальные необходимые гос. расходы (% ВВП)");
    EXPECT_EQ(ParameterCaption(*FindParameter("Multiplier")),
              "Множитель (зарегистрированные случаи ВИЧ * *множитель =реальное число ВИЧ");
    // No two parameters may share a caption.
    std::set<std::string> captions;
    for (const TParameterInfo& row : ScenarioParameters)
        EXPECT_TRUE(captions.insert(ParameterCaption(row)).second) << row.Name;
}

// TakesPath is false for these two names and true for every other row.
TEST(Parameters, OnlyTheMultiplierAndThePreventionBudgetTakeNoPath)
{
    for (const TParameterInfo& row : ScenarioParameters) {
        const std::string name = row.Name;
        EXPECT_EQ(row.TakesPath, name != "Multiplier" && name != "PreventionBudget") << name;
    }
}

// Domain rules by example: ArvCoverage is closed at both 0 and 100, and LabourForceShare is open
// at 0 but closed at 100. PreventionBudget and PopulationGrowth have only a lower end, at 0 and
// −100. NaN is never inside, and ArvMonthlyCost takes even infinity.
TEST(Parameters, DomainsHoldWhatTheModelCanTake)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        const char* Name;
        double Value;
        bool Inside;
    };
    const TCase cases[] = {
        {"ArvCoverage", 0, true},
        {"ArvCoverage", 100, true},
        {"ArvCoverage", 110, false},
        {"ArvCoverage", -1e-9, false},
        {"CareCoverage", 100.000001, false},
        {"TaxRate", -40, false},
        {"TaxRate", 47.2, true},
        {"LabourForceShare", 0, false},
        {"LabourForceShare", 0.5, true},
        {"LabourForceShare", 100, true},
        {"LabourForceShare", -3, false},
        {"PreventionBudget", -1, false},
        {"PreventionBudget", 1e9, true},
        {"Multiplier", 0, true},
        {"Multiplier", -0.5, false},
        {"PopulationGrowth", -0.7, true},
        {"PopulationGrowth", -100, true},
        {"PopulationGrowth", -101, false},
        {"InterestRate", 1.12, true},
        {"TransmissionIdu", -0.1, false},
        {"IduGrowth", 1000, true},
        {"TaxRate", nan, false},
        {"ArvMonthlyCost", inf, true},
        {"MinPublicSpending", 101, false},
    };
    // Each case calls Contains directly. After the loop, an empty OutOfDomainList shows that every
    // preset lies inside all its domains.
    for (const TCase& c : cases)
        EXPECT_EQ(FindParameter(c.Name)->Domain.Contains(c.Value), c.Inside) << c.Name << " " << c.Value;
    // Every preset lies inside.
    for (const TPreset preset : PresetList)
        EXPECT_EQ(OutOfDomainList(PresetParams(preset)), "") << PresetKey(preset);
}

// DomainText writes a closed range as "low … high", an open lower end with "above", and a domain
// with only a lower end as "at least".
TEST(Parameters, DomainsAreWrittenAndClampedAtTheirEnds)
{
    const TParamDomain& coverage = FindParameter("ArvCoverage")->Domain;
    const TParamDomain& labour = FindParameter("LabourForceShare")->Domain;
    const TParamDomain& budget = FindParameter("PreventionBudget")->Domain;
    const TParamDomain& growth = FindParameter("PopulationGrowth")->Domain;
    EXPECT_EQ(DomainText(coverage), "0 … 100");
    EXPECT_EQ(DomainText(labour), "above 0 … 100");
    EXPECT_EQ(DomainText(budget), "at least 0");
    EXPECT_EQ(DomainText(growth), "at least -100");

    // Clamping takes the nearest end for a value outside and leaves a value inside untouched; with
    // no upper end, even 1e300 stays as it is.
    EXPECT_EQ(ClampToDomain(coverage, 120), 100);
    EXPECT_EQ(ClampToDomain(coverage, -5), 0);
    EXPECT_EQ(ClampToDomain(coverage, 42.5), 42.5);
    EXPECT_EQ(ClampToDomain(budget, -1), 0);
    EXPECT_EQ(ClampToDomain(budget, 1e300), 1e300);
    // An open end: a millionth of the width inside it, so the value is taken.
    EXPECT_EQ(ClampToDomain(labour, -10), 100 * 1e-6);
    // Clamping the open end's own value, 0, must also land inside the domain rather than on the
    // excluded end.
    EXPECT_TRUE(labour.Contains(ClampToDomain(labour, 0)));
    // NaN comes back as NaN rather than being pulled to an end.
    EXPECT_TRUE(std::isnan(ClampToDomain(coverage, std::nan(""))));
}

// Three faults are set in the order TaxRate, ArvCoverage, LabourForceShare but are listed in the
// table's order instead. Each is written as "name = value (domain text)", joined by commas.
TEST(Parameters, ValuesOutsideTheirDomainAreListedInTheTablesOrder)
{
    TScenarioParams p = PresetParams(TPreset::Pessimistic);
    p.TaxRate = -40;
    p.ArvCoverage = 150;
    p.LabourForceShare = 0;
    EXPECT_EQ(OutOfDomainList(p), "ArvCoverage = 150 (0 … 100), TaxRate = -40 (0 … 100), "
                                  "LabourForceShare = 0 (above 0 … 100)");
}

} // namespace
