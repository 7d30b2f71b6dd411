// Numbers as text: the parser of the data files and parameter boxes, and the
// general decimal form the boxes show.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "model/numtext.h"
#include "model/parameters.h"
#include "model/presets.h"
#include "support/comma_locale.h"
#include "support/number_texts.h"

namespace {

// Each row of NumberTexts() gives a text, the decimal separator to read it with, and either the
// double it must yield or none when the text must be rejected.
class ParseDecimalCases : public ::testing::TestWithParam<TNumberText> { };

TEST_P(ParseDecimalCases, ReadsOrRejects)
{
    const TNumberText& c = GetParam();
    const std::optional<double> got = ParseDecimal(c.Text, c.Separator);
    // ASSERT rather than EXPECT, so a mismatch stops before *got is dereferenced on an empty
    // optional.
    ASSERT_EQ(got.has_value(), c.Value.has_value());
    if (c.Value) {
        // Exact equality: the parser must land on the very double the table holds, not on a
        // neighbour.
        EXPECT_EQ(*got, *c.Value);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseDecimalCases, ::testing::ValuesIn(NumberTexts()));

struct TFormatCase {
    double Value;
    char Separator;
    const char* Expected;
};

// Lets gtest show a failing case by its expected text instead of its raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.Expected; }

class FormatGeneralCases : public ::testing::TestWithParam<TFormatCase> { };

TEST_P(FormatGeneralCases, Writes)
{
    const TFormatCase& c = GetParam();
    EXPECT_EQ(FormatGeneral(c.Value, c.Separator), c.Expected);
}

// At most 15 significant digits, so 0.1 + 0.2 shows 0.3 and 999999999999999.9 rounds up to 1E15.
// −0 prints as 0. The exponent form has a capital E, no plus sign and no leading zeros, and keeps
// the chosen separator. 0.000012 stays plain while 9.9e-6 switches to the exponent form.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatGeneralCases,
    ::testing::Values(TFormatCase{0.0, '.', "0"}, TFormatCase{-0.0, '.', "0"}, TFormatCase{7.5, '.', "7.5"},
                      TFormatCase{7.5, ',', "7,5"}, TFormatCase{47.2, '.', "47.2"}, TFormatCase{-0.2, ',', "-0,2"},
                      TFormatCase{100.0, '.', "100"}, TFormatCase{144000000.0, '.', "144000000"},
                      TFormatCase{1.12, '.', "1.12"}, TFormatCase{9.049, '.', "9.049"},
                      TFormatCase{0.1 + 0.2, '.', "0.3"}, TFormatCase{1.0 / 3, '.', "0.333333333333333"},
                      TFormatCase{2.0 / 3, '.', "0.666666666666667"}, TFormatCase{-1234.5678, '.', "-1234.5678"},
                      TFormatCase{123456789012345.0, '.', "123456789012345"},
                      TFormatCase{999999999999999.9, '.', "1E15"}, TFormatCase{1e15, '.', "1E15"},
                      TFormatCase{1.5e20, '.', "1.5E20"}, TFormatCase{1.5e20, ',', "1,5E20"},
                      TFormatCase{-2.3e-7, '.', "-2.3E-7"}, TFormatCase{0.00001, '.', "0.00001"},
                      TFormatCase{0.000012, '.', "0.000012"}, TFormatCase{9.9e-6, '.', "9.9E-6"},
                      TFormatCase{0.0025, '.', "0.0025"}, TFormatCase{DBL_MAX, '.', "1.79769313486232E308"}));

// Every value of every preset must print plainly, with no exponent, and read back to the same
// double with either separator.
TEST(NumText, PresetValuesSurviveTheRoundTrip)
{
    for (TPreset preset : {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic, TPreset::UserDefined})
        for (const TParameterInfo& field : ScenarioParameters)
            for (char separator : {'.', ','}) {
                const double value = PresetParams(preset).*field.Member;
                const std::string text = FormatGeneral(value, separator);
                EXPECT_EQ(text.find('E'), std::string::npos) << text;
                EXPECT_EQ(ParseDecimal(text, separator), value) << field.Name << " as " << text;
            }
}

// Messages, files and command lines: the shortest text that reads back to the
// very same double.
TEST(NumText, RoundTripTextIsTheShortestThatReadsBack)
{
    // Unlike FormatGeneral, FormatRoundTrip keeps as many digits as reading back needs, so 0.1 +
    // 0.2 keeps all 17. It writes a lowercase exponent with a sign and two digits, as in 1.44e+08.
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {{0.3, "0.3"},
                 {0.1, "0.1"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1.0080000000000002, "1.0080000000000002"},
                 {47.2, "47.2"},
                 {-0.7, "-0.7"},
                 {1e300, "1e+300"},
                 {0.0, "0"},
                 {5e-324, "5e-324"},
                 {144000000.0, "1.44e+08"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRoundTrip(c.Value), c.Expected);
        EXPECT_EQ(ParseDecimal(FormatRoundTrip(c.Value), '.'), c.Value) << c.Expected;
    }
    // NaN and the infinities get lowercase names; these two are not read back.
    EXPECT_EQ(FormatRoundTrip(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(FormatRoundTrip(-std::numeric_limits<double>::infinity()), "-inf");
}

// The program sets the C locale from the user's environment; neither
// direction may follow it.
TEST(NumText, IgnoresTheCLocale)
{
    // Tries to set a C locale whose decimal separator is a comma. Active() is false when none
    // could be set, and the test is then skipped with the Missing message.
    const TCommaCLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << TCommaCLocale::Missing;
    EXPECT_EQ(ParseDecimal("7.5", '.'), 7.5);
    EXPECT_EQ(ParseDecimal("7,5", ','), 7.5);
    EXPECT_EQ(FormatGeneral(7.5, '.'), "7.5");
}

} // namespace
