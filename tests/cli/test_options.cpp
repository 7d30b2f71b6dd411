// Argument handling of velmora-cli, in process: defaults, overrides and every
// argument error, which must end with status 2 before anything runs.
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include "cli/options.h"
#include "model/parameters.h"

namespace {

// A fixed "today", so the default period does not depend on the clock.
const QDate Today(2002, 11, 15);

// Puts a program name in front, where argv[0] would be, so the options start at the second
// element.
TCliParseResult Parse(QStringList arguments, const QDate& today = Today)
{
    arguments.prepend(QStringLiteral("velmora-cli"));
    return ParseCliArguments(arguments, today);
}

// Checks that the result is a run, printing the parser's text if it is not, and returns the
// options whether or not that check passed.
TCliOptions ParseOk(const QStringList& arguments, const QDate& today = Today)
{
    const TCliParseResult result = Parse(arguments, today);
    EXPECT_EQ(result.Kind, TCliParseResult::TKind::Run) << result.Text.toStdString();
    return result.Options;
}

} // namespace

TEST(CliOptions, DefaultPeriodStartsTheMonthBeforeToday)
{
    struct TCase {
        QDate Today;
        int StartMonth, StartYear, EndYear, MonthCount;
    };
    // The start is the month before today and the end is December ten years later, counted
    // inclusively: 2002-11-15 gives October 2002 to December 2012, 3 + 120 = 123 months;
    // 2003-01-10 gives December 2002, 1 + 120 = 121; 2024-12-31 gives November 2024 to December
    // 2034, 2 + 120 = 122.
    const TCase cases[] = {
        {QDate(2002, 11, 15), 10, 2002, 2012, 123},
        {QDate(2003, 1, 10), 12, 2002, 2012, 121},
        {QDate(2024, 12, 31), 11, 2024, 2034, 122},
    };
    for (const TCase& c : cases) {
        const TCliOptions options = ParseOk({}, c.Today);
        EXPECT_EQ(options.StartMonth, c.StartMonth) << c.Today.toString().toStdString();
        EXPECT_EQ(options.StartYear, c.StartYear);
        EXPECT_EQ(options.EndMonth, 12);
        EXPECT_EQ(options.EndYear, c.EndYear);
        EXPECT_EQ(options.MonthCount, c.MonthCount);
    }
}

TEST(CliOptions, DefaultsOfEverythingElse)
{
    const TCliOptions options = ParseOk({});
    EXPECT_EQ(options.Scenario.Preset, TPreset::Baseline);
    EXPECT_EQ(options.Scenario.Params, PresetParams(TPreset::Baseline));
    EXPECT_FALSE(options.Versus.has_value());
    EXPECT_EQ(options.DataDir, ".");
    EXPECT_TRUE(options.CsvFile.isEmpty());
    EXPECT_TRUE(options.JsonFile.isEmpty());
    EXPECT_TRUE(options.ChartsDir.isEmpty());
    EXPECT_EQ(options.ChartSize, QSize(204, 184));
    EXPECT_TRUE(options.ShowGridlines);
}

TEST(CliOptions, PeriodBounds)
{
    // Start April 2002: May 2002 is the shortest accepted period, March 2052 the longest.
    struct TCase {
        const char* End;
        int MonthCount; // 0: rejected
    };
    // Both ends count: April to May 2002 is 2 months and April 2002 to March 2052 is 600. April
    // 2002 alone (1 month), April 2052 (601) and an end before the start are all refused with the
    // same message.
    const TCase cases[] = {{"2002-05", 2}, {"2052-03", 600}, {"2002-04", 0}, {"2052-04", 0}, {"2001-12", 0}};
    for (const TCase& c : cases) {
        const TCliParseResult result = Parse({"--start", "2002-04", "--end", c.End});
        if (c.MonthCount > 0) {
            ASSERT_EQ(result.Kind, TCliParseResult::TKind::Run) << c.End;
            EXPECT_EQ(result.Options.MonthCount, c.MonthCount) << c.End;
        } else {
            EXPECT_EQ(result.Kind, TCliParseResult::TKind::Error) << c.End;
            EXPECT_EQ(result.ExitCode, CliBadArguments);
            EXPECT_EQ(result.Text, "!!!Forecasting period is from 2 months to 50 years!!!");
        }
    }
    // The default end follows a given start: December of the start year + 10.
    const TCliOptions options = ParseOk({"--start", "2030-12"});
    // A start of 2030-12 gives an end of December 2040, so 1 + 120 = 121 months.
    EXPECT_EQ(options.EndYear, 2040);
    EXPECT_EQ(options.MonthCount, 121);
}

TEST(CliOptions, ScenarioAndOverrides)
{
    TCliOptions options = ParseOk(
        {"--scenario", "pessimistic", "--set", "TaxRate=12.5", "--set", "Multiplier=-3e2", "--set", "TaxRate=40"});
    TScenarioParams expected = PresetParams(TPreset::Pessimistic);
    expected.TaxRate = 40; // the last of two overrides of the same field wins
    expected.Multiplier = -300;
    EXPECT_EQ(options.Scenario.Preset, TPreset::Pessimistic);
    EXPECT_EQ(options.Scenario.Params, expected);
    // Overrides are kept as typed and in the order given, duplicates included, even though only
    // the last value of a field counts.
    EXPECT_EQ(options.Scenario.Overrides, (QStringList{"TaxRate=12.5", "Multiplier=-3e2", "TaxRate=40"}));

    // Every field can be addressed by its own name.
    for (const TParameterInfo& field : ScenarioParameters) {
        // Each name in ScenarioParameters is set to 0.25 on the user preset, and the expected
        // params set the same field through its member pointer, so a name mapped to the wrong
        // field fails.
        options = ParseOk({"--scenario", "user", "--set", QStringLiteral("%1=0.25").arg(field.Name)});
        TScenarioParams one = PresetParams(TPreset::UserDefined);
        one.*field.Member = 0.25;
        EXPECT_EQ(options.Scenario.Params, one) << field.Name;
    }
}

TEST(CliOptions, CompareRunAndCharts)
{
    // --vs-set changes only the compared scenario; the main scenario stays the optimistic preset.
    const TCliOptions options = ParseOk({"--scenario", "optimistic", "--vs", "user", "--vs-set", "ArvCoverage=100",
                                         "--charts", "pics", "--size", "640x480", "--no-grid"});
    ASSERT_TRUE(options.Versus.has_value());
    EXPECT_EQ(options.Versus->Preset, TPreset::UserDefined);
    TScenarioParams expected = PresetParams(TPreset::UserDefined);
    expected.ArvCoverage = 100;
    EXPECT_EQ(options.Versus->Params, expected);
    EXPECT_EQ(options.Scenario.Params, PresetParams(TPreset::Optimistic));
    EXPECT_EQ(options.ChartsDir, "pics");
    EXPECT_EQ(options.ChartSize, QSize(640, 480));
    EXPECT_FALSE(options.ShowGridlines);
}

TEST(CliOptions, ArgumentErrors)
{
    struct TCase {
        QStringList Arguments;
        const char* MessagePart;
    };
    // Names are matched with case ("taxrate" fails) and only a point is a decimal separator ("3,5"
    // fails). An option that ends the list without its value, a bare positional argument, and CSV
    // and JSON both sent to standard output are all errors.
    const TCase cases[] = {
        {{"--scenario", "worst"}, "baseline|optimistic|pessimistic|user"},
        {{"--set", "Tax=3"}, "unknown parameter \"Tax\""},
        {{"--set", "taxrate=3"}, "unknown parameter \"taxrate\""},
        {{"--set", "TaxRate"}, "NAME=VALUE"},
        {{"--set", "=3"}, "NAME=VALUE"},
        {{"--set", "TaxRate=3,5"}, "not a number"},
        {{"--set", "TaxRate="}, "not a number"},
        {{"--vs-set", "TaxRate=3"}, "--vs-set needs --vs"},
        {{"--vs", "user", "--vs-set", "Nope=1"}, "--vs-set: unknown parameter"},
        {{"--start", "2002-13"}, "--start expects YYYY-MM"},
        {{"--start", "2002-4"}, "--start expects YYYY-MM"},
        {{"--end", "dec 2012"}, "--end expects YYYY-MM"},
        {{"--size", "0x10"}, "--size"},
        {{"--size", "204*184"}, "--size"},
        {{"--csv", "-", "--json", "-"}, "standard output"},
        {{"--frobnicate"}, "frobnicate"},
        {{"--csv"}, "csv"},
        {{"extra"}, "unexpected argument"},
    };
    for (const TCase& c : cases) {
        const TCliParseResult result = Parse(c.Arguments);
        const std::string shown = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(result.Kind, TCliParseResult::TKind::Error) << shown;
        EXPECT_EQ(result.ExitCode, CliBadArguments) << shown;
        EXPECT_TRUE(result.Text.contains(QLatin1String(c.MessagePart))) << shown << ": " << result.Text.toStdString();
    }
}

TEST(CliOptions, UnknownNameListsEveryValidName)
{
    // The message for an unknown name must list every name in ScenarioParameters.
    const TCliParseResult result = Parse({"--set", "Growth=1"});
    ASSERT_EQ(result.Kind, TCliParseResult::TKind::Error);
    for (const TParameterInfo& field : ScenarioParameters)
        EXPECT_TRUE(result.Text.contains(QLatin1String(field.Name))) << field.Name;
}

TEST(CliOptions, Help)
{
    // --help is its own result kind and exits with CliSuccess; its text must name each option
    // listed below.
    const TCliParseResult result = Parse({"--help"});
    EXPECT_EQ(result.Kind, TCliParseResult::TKind::Help);
    EXPECT_EQ(result.ExitCode, CliSuccess);
    for (const char* option : {"--scenario", "--set", "--start", "--end", "--data", "--csv", "--json", "--charts",
                               "--size", "--vs", "--vs-set", "--no-grid"})
        EXPECT_TRUE(result.Text.contains(QLatin1String(option))) << option;
}
