// Ranges against the values each parameter can take: the +- % filler clips
// to the domain and names what it leaves fixed; an explicit range outside is refused.
#include <gtest/gtest.h>

#include "model/presets.h"
#include "model/ranges.h"

namespace {

std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(name)); }

TEST(RangeDomains, PercentFillerClipsToTheDomain)
{
    const TScenarioParams& p = PresetParams(TPreset::Pessimistic); // CareCoverage 100, ArvCoverage 0
    struct TCase {
        double Percent;
        const char* Name;
        double Low, High;
    } cases[] = {
        {10, "CareCoverage", 90, 100}, {20, "CareCoverage", 80, 100}, {10, "TaxRate", 42.48, 51.92},
        {150, "TaxRate", 0, 100},      {0, "CareCoverage", 100, 100}, {10, "ArvCoverage", 0, 0},
    };
    for (const TCase& c : cases) {
        const TParamRange range = RangesAroundParams(p, c.Percent)[Field(c.Name)];
        EXPECT_DOUBLE_EQ(range.Low, c.Low) << c.Name << " " << c.Percent;
        EXPECT_DOUBLE_EQ(range.High, c.High) << c.Name << " " << c.Percent;
        EXPECT_EQ(CheckRangeDomain(range), "") << c.Name;
    }
}

TEST(RangeDomains, TheFillerSaysWhatItClippedAndWhatItLeftFixed)
{
    const TPercentFillNotes notes = PercentFillNotes(PresetParams(TPreset::Pessimistic), 10);
    EXPECT_EQ(notes.Unmoved, (std::vector<std::size_t>{Field("PreventionBudget"), Field("ArvCoverage")}));
    ASSERT_EQ(notes.Clipped.size(), 1u);
    EXPECT_EQ(notes.Clipped[0], UniformRange(Field("CareCoverage"), 90, 100));
    EXPECT_EQ(PercentFillMessage(notes),
              "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range\n"
              "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)");
    EXPECT_EQ(PercentFillMessage(PercentFillNotes(PresetParams(TPreset::Pessimistic), 0)), "");
}

TEST(RangeDomains, AnExplicitRangeOutsideIsRefusedNamingTheDomain)
{
    EXPECT_EQ(CheckRangeDomain(UniformRange(Field("CareCoverage"), 90, 110)),
              "The range 90 to 110 of CareCoverage lies outside the values it can take: 0 … 100.");
    EXPECT_EQ(CheckRangeDomain(UniformRange(Field("LabourForceShare"), 0, 50)),
              "The range 0 to 50 of LabourForceShare lies outside the values it can take: above 0 … 100.");
    EXPECT_EQ(CheckRangeDomain(UniformRange(Field("TaxRate"), 0, 100)), "");
}

} // namespace
