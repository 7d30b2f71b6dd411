// Ranges against the values each parameter can take: the +- % filler clips
// to the domain and names what it leaves fixed; an explicit range outside is refused.
#include <gtest/gtest.h>

#include "model/presets.h"
#include "model/ranges.h"

namespace {

// Maps a parameter name to its index in the range vectors. The result of FindParameter is
// dereferenced, so only known names may be passed.
std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(name)); }

TEST(RangeDomains, PercentFillerClipsToTheDomain)
{
    // Pessimistic sets CareCoverage at the top of its 0 … 100 domain. So ±10 % gives 90 … 110,
    // which is clipped to 90 … 100. TaxRate ±150 % gives -23.6 … 118, which is clipped to 0 … 100.
    // At 0 % the range is the single value 100.
    const TScenarioParams& p = PresetParams(TPreset::Pessimistic); // CareCoverage 100, TaxRate 47.2
    struct TCase {
        double Percent;
        const char* Name;
        double Low, High;
    } cases[] = {
        {10, "CareCoverage", 90, 100}, {20, "CareCoverage", 80, 100}, {10, "TaxRate", 47.2 - 4.72, 47.2 + 4.72},
        {150, "TaxRate", 0, 100},      {0, "CareCoverage", 100, 100},
    };
    for (const TCase& c : cases) {
        const TParamRange range = FillAroundParams(p, c.Percent).Ranges.at(Field(c.Name));
        EXPECT_DOUBLE_EQ(range.Low, c.Low) << c.Name << " " << c.Percent;
        EXPECT_DOUBLE_EQ(range.High, c.High) << c.Name << " " << c.Percent;
        // Each filled range also passes the same domain check that an explicit range faces.
        EXPECT_EQ(CheckRangeDomain(range), "") << c.Name;
    }
    // The plain rule stays as it was for the analyses that ask for it.
    const TParamRange plain = RangesAroundParams(p, 10)[Field("CareCoverage")];
    // RangesAroundParams does not clip, so 100 + 10 % stays at 110.
    EXPECT_DOUBLE_EQ(plain.High, 110);
}

TEST(RangeDomains, AValueOutsideItsDomainGivesARangeAtTheNearEnd)
{
    TScenarioParams p = PresetParams(TPreset::Pessimistic);
    // At -40, ±10 % gives -44 … -36. Both ends fall below the domain and are clipped to 0, which
    // collapses the range to 0 … 0.
    p.TaxRate = -40;
    const TParamRange range = FillAroundParams(p, 10).Ranges.at(Field("TaxRate"));
    EXPECT_EQ(range.Low, 0);
    EXPECT_EQ(range.High, 0);
}

TEST(RangeDomains, TheFillerSaysWhatItClippedAndWhatItLeftFixed)
{
    const TPercentFill fill = FillAroundParams(PresetParams(TPreset::Pessimistic), 10);
    // A zero value gives a ±% range of 0 … 0, so these two parameters are listed as unmoved, in
    // parameter order.
    EXPECT_EQ(fill.Unmoved, (std::vector<std::size_t>{Field("PreventionBudget"), Field("ArvCoverage")}));
    ASSERT_EQ(fill.Ranges.size(), ScenarioParameters.size());
    EXPECT_EQ(fill.Ranges[Field("ArvCoverage")], UniformRange(Field("ArvCoverage"), 0, 0));
    // At 10 % only CareCoverage reaches a domain end, so one clipped range is reported.
    ASSERT_EQ(fill.Clipped.size(), 1u);
    EXPECT_EQ(fill.Clipped[0], UniformRange(Field("CareCoverage"), 90, 100));
    EXPECT_EQ(PercentFillMessage(fill),
              "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range\n"
              "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)");
    // At 0 % the message is empty, even though the two zero-valued parameters are still 0.
    EXPECT_EQ(PercentFillMessage(FillAroundParams(PresetParams(TPreset::Pessimistic), 0)), "");
}

// StillFilled drops a note once the analysis no longer uses that filled range. Typing ArvCoverage
// removes it from the unmoved list. Typing CareCoverage or leaving it out removes the clipping
// line. An empty vector leaves no message.
TEST(RangeDomains, TheNoteTellsOnlyWhatTheAnalysisTookFromTheFiller)
{
    const TPercentFill fill = FillAroundParams(PresetParams(TPreset::Pessimistic), 10);
    const struct {
        const char* What;
        std::vector<TParamRange> Ranges;
        const char* Message;
    } cases[] = {
        {"all as filled", fill.Ranges,
         "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range\n"
         "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)"},
        {"a range typed for ArvCoverage and CareCoverage",
         [&] {
             std::vector<TParamRange> r = fill.Ranges;
             r[Field("ArvCoverage")] = UniformRange(Field("ArvCoverage"), 0, 50);
             r[Field("CareCoverage")] = UniformRange(Field("CareCoverage"), 50, 100);
             return r;
         }(),
         "± % does not move parameters whose value is 0: PreventionBudget; give them a range"},
        {"CareCoverage left out",
         [&] {
             std::vector<TParamRange> r = fill.Ranges;
             r.erase(r.begin() + static_cast<std::ptrdiff_t>(Field("CareCoverage")));
             return r;
         }(),
         "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range"},
        {"nothing taken", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentFillMessage(StillFilled(fill, c.Ranges)), c.Message) << c.What;
}

// The refusal names the domain. LabourForceShare must lie above 0, so a range that starts at 0 is
// refused even though 50 is allowed. TaxRate 0 … 100 covers its whole closed domain and is
// accepted.
TEST(RangeDomains, AnExplicitRangeOutsideIsRefusedNamingTheDomain)
{
    EXPECT_EQ(CheckRangeDomain(UniformRange(Field("CareCoverage"), 90, 110)),
              "The range 90 to 110 of CareCoverage lies outside the values it can take: 0 … 100.");
    EXPECT_EQ(CheckRangeDomain(UniformRange(Field("LabourForceShare"), 0, 50)),
              "The range 0 to 50 of LabourForceShare lies outside the values it can take: above 0 … 100.");
    EXPECT_EQ(CheckRangeDomain(UniformRange(Field("TaxRate"), 0, 100)), "");
}

} // namespace
