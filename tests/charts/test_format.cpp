// Chart labels: two decimals inside 0.01..100, two significant digits in
// exponent form outside, rounding half away from zero, locale separator.
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "charts/chartdraw.h"

namespace {

// One table row: the input value and the exact label FormatChartValue must return for it under the
// test's default locale.
struct TFormatCase {
    double Value;
    const char* Text;
};

// Each INSTANTIATE_TEST_SUITE_P below turns every row of its table into a separate test of this
// fixture, so one wrong label fails only its own row.
class FormatChartValueTest : public ::testing::TestWithParam<TFormatCase> { };

TEST_P(FormatChartValueTest, WritesTheLabel)
{
    // The label is compared as std::string so a failure prints both texts, and the streamed value
    // names the row, since generated test names carry only an index.
    EXPECT_EQ(FormatChartValue(GetParam().Value).toStdString(), GetParam().Text) << GetParam().Value;
}

// Traces: 125 sits on a tie and rounds away from zero to 1.3E+2; 99600 gives 9.96, which rounds to
// 10 and carries into the exponent as 1.0E+5; 99.999 stays in the fixed range and rounds up to
// 100.00; zero is outside 0.01..100, so it takes exponent form.
INSTANTIATE_TEST_SUITE_P(Table, FormatChartValueTest,
                         ::testing::Values(TFormatCase{12.345, "12.35"}, TFormatCase{-0.5, "-0.50"},
                                           TFormatCase{99.999, "100.00"}, TFormatCase{150, "1.5E+2"},
                                           TFormatCase{125, "1.3E+2"}, TFormatCase{1000, "1.0E+3"},
                                           TFormatCase{96000, "9.6E+4"}, TFormatCase{99600, "1.0E+5"},
                                           TFormatCase{0.005, "5.0E-3"}, TFormatCase{-2000, "-2.0E+3"},
                                           TFormatCase{0, "0.0E+0"}));

// The edges of the fixed range and the rounding of ties held inexactly in binary.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FormatChartValueTest,
    ::testing::Values(TFormatCase{0.01, "0.01"}, TFormatCase{-0.01, "-0.01"}, TFormatCase{100, "100.00"},
                      TFormatCase{-100, "-100.00"}, TFormatCase{0.0099, "9.9E-3"}, TFormatCase{0.00999, "1.0E-2"},
                      TFormatCase{-0.00999, "-1.0E-2"}, TFormatCase{100.01, "1.0E+2"}, TFormatCase{100.5, "1.0E+2"},
                      TFormatCase{-150.1, "-1.5E+2"}, TFormatCase{0.125, "0.13"}, TFormatCase{-0.125, "-0.13"},
                      TFormatCase{2.675, "2.68"}, TFormatCase{0.015, "0.02"}, TFormatCase{0.999, "1.00"},
                      TFormatCase{5 + 1.0 / 6, "5.17"}, TFormatCase{25, "25.00"}, TFormatCase{-0.001, "-1.0E-3"},
                      TFormatCase{9.95e-5, "1.0E-4"}, TFormatCase{9.94e-5, "9.9E-5"}, TFormatCase{12345678, "1.2E+7"},
                      TFormatCase{1e-300, "1.0E-300"}, TFormatCase{1.7976931348623157e308, "1.8E+308"},
                      TFormatCase{-0.0, "0.0E+0"}, TFormatCase{1e15, "1.0E+15"}, TFormatCase{0.05, "0.05"}));

// Subnormal numbers, whose shortest decimal can be a single digit: the two
// digits are those of the value (5e-324 is 4.94065...e-324, 1e-323 is
// 9.88131...e-324, 1.5e-323 is 1.48219...e-323, 2.5e-323 is 2.47032...e-323);
// 5.95e-321 is 5.94855...e-321, whose shortest decimal ends in a 5 it does not reach.
INSTANTIATE_TEST_SUITE_P(Subnormal, FormatChartValueTest,
                         ::testing::Values(TFormatCase{5e-324, "4.9E-324"}, TFormatCase{-5e-324, "-4.9E-324"},
                                           TFormatCase{1e-323, "9.9E-324"}, TFormatCase{1.5e-323, "1.5E-323"},
                                           TFormatCase{2.5e-323, "2.5E-323"}, TFormatCase{3e-323, "3.0E-323"},
                                           TFormatCase{2.2250738585072014e-308, "2.2E-308"},
                                           TFormatCase{1e-310, "1.0E-310"}, TFormatCase{5.95e-321, "5.9E-321"}));

// EXPECT rather than ASSERT keeps a failed check from skipping the restore at the end, which the
// later tests need to see a "." separator.
TEST(FormatChartValue, UsesTheLocaleDecimalSeparator)
{
    // A default-constructed QLocale is the current default locale, kept here so it can be
    // reinstated.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatChartValue(12.345), QStringLiteral("12,35"));
    EXPECT_EQ(FormatChartValue(-0.5), QStringLiteral("-0,50"));
    // Only the separator follows the locale; the exponent letter and its sign are unchanged.
    EXPECT_EQ(FormatChartValue(99600), QStringLiteral("1,0E+5"));
    EXPECT_EQ(FormatChartValue(0), QStringLiteral("0,0E+0"));
    QLocale::setDefault(saved);
    // Confirms the restore took effect before other tests run.
    EXPECT_EQ(FormatChartValue(12.345), QStringLiteral("12.35"));
}

// The separator passed here is used for the label in place of the default locale's, in both the
// fixed and the exponent form.
TEST(FormatChartValue, TakesAnExplicitSeparator)
{
    EXPECT_EQ(FormatChartValue(1.5, QStringLiteral(",")), QStringLiteral("1,50"));
    EXPECT_EQ(FormatChartValue(0.005, QStringLiteral(",")), QStringLiteral("5,0E-3"));
}

// Only a non-empty text and a leading minus for negative infinity are required; the exact spelling
// of NaN and infinity is not fixed.
TEST(FormatChartValue, NonFiniteValuesGiveAText)
{
    EXPECT_FALSE(FormatChartValue(std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_FALSE(FormatChartValue(std::numeric_limits<double>::infinity()).isEmpty());
    EXPECT_TRUE(FormatChartValue(-std::numeric_limits<double>::infinity()).startsWith(QLatin1Char('-')));
}

// Counters outside 1..12 wrap by twelve: 13 gives I, 0 gives XII and -1 gives XI, so negative
// counters wrap backward from December.
TEST(MonthNumeral, DecemberIsTwelveAndCountersWrap)
{
    EXPECT_EQ(MonthNumeral(12), QStringLiteral("XII"));
    EXPECT_EQ(MonthNumeral(1), QStringLiteral("I"));
    EXPECT_EQ(MonthNumeral(4), QStringLiteral("IV"));
    EXPECT_EQ(MonthNumeral(13), QStringLiteral("I"));
    EXPECT_EQ(MonthNumeral(0), QStringLiteral("XII"));
    EXPECT_EQ(MonthNumeral(-1), QStringLiteral("XI"));
}

} // namespace
