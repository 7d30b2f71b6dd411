// The batch runner's one-way sensitivity (--tornado): the ranges taken from
// --vary and --vary-all (± 10 % without them), the options it refuses, the
// CSV rows checked against runs made here, the chart image, and an unknown
// outcome from a real process.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/ranges.h"
#include "cli/options.h"
#include "cli/runner.h"
#include "model/datafile.h"
#include "model/modelrun.h"
#include "support/tempdir.h"

namespace {

// Checks the batch runner's one-way sensitivity mode at three levels. First, ParseCliArguments
// alone is called with a fixed today, for the ranges it builds and the argument sets it refuses.
// Then RunCliArguments runs in-process with captured streams and writes a CSV and charts into a
// temporary folder. Each CSV row is compared with RunModel runs made here over the same data
// files, ordered by swing. Last, the built binary named in VELMORA_CLI is started as a real
// process, and its exit status and streams are checked.
const QDate Today(2002, 11, 15);
// The source tree's data folder, from a compile-time macro; both the runner and the hand-made runs
// load their data files from it.
const QString SourceData = QStringLiteral(VELMORA_SOURCE_DIR "/data");

// The parser takes an argv-like list whose first entry is the program name, so one is prepended;
// the fixed Today keeps results independent of the clock.
TCliParseResult Parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("velmora-cli"));
    return ParseCliArguments(arguments, Today);
}

// Dereferences FindParameter's result unchecked, so name must be a known parameter; the index
// selects that parameter's slot in a vector of ranges.
std::size_t Field(const char* name) { return ParameterIndex(*FindParameter(name)); }

TEST(CliTornado, RangesComeFromVaryAndVaryAllWithTenPercentByDefault)
{
    const TScenarioParams& base = PresetParams(TPreset::Pessimistic);
    // Returns an empty vector when no tornado was parsed, so the callers' size assertions fail
    // instead of indexing out of range.
    const auto ranges = [&](const QStringList& extra) {
        const TCliParseResult parsed =
            Parse(QStringList{"--scenario", "pessimistic", "--tornado", "HivDeathsTotal"} + extra);
        EXPECT_EQ(parsed.Kind, TCliParseResult::TKind::Run) << parsed.Text.toStdString();
        EXPECT_FALSE(parsed.Options.Ensemble) << "--vary here is no ensemble";
        EXPECT_TRUE(parsed.Options.Tornado);
        if (parsed.Options.Tornado)
            EXPECT_EQ(parsed.Options.Tornado->Outcome, TOutcome::HivDeathsTotal);
        return parsed.Options.Tornado ? parsed.Options.Tornado->Ranges : std::vector<TParamRange>{};
    };
    // Without --vary: every parameter +- 10 % of the scenario's value (47.2 % tax: 42.48 to 51.92).
    const std::vector<TParamRange> all = ranges({});
    // One range per parameter, in parameter order, so Field indexes the vector directly.
    ASSERT_EQ(all.size(), 17u);
    EXPECT_DOUBLE_EQ(all[Field("TaxRate")].Low, 42.48);
    EXPECT_DOUBLE_EQ(all[Field("TaxRate")].High, 51.92);
    // 5.4 is 0.9 times the preset's Multiplier (6); High is checked against 1.1 times the preset
    // value rather than a literal.
    EXPECT_DOUBLE_EQ(all[Field("Multiplier")].Low, 5.4);
    EXPECT_DOUBLE_EQ(all[Field("Multiplier")].High, 1.1 * base.Multiplier);
    // --vary alone: only that parameter.
    EXPECT_EQ(ranges({"--vary", "TaxRate=40:50"}), std::vector<TParamRange>{UniformRange(Field("TaxRate"), 40, 50)});
    // --vary-all, with --vary in its place.
    const std::vector<TParamRange> mixed = ranges({"--vary-all", "20", "--vary", "TaxRate=40:50"});
    ASSERT_EQ(mixed.size(), 17u);
    EXPECT_EQ(mixed[Field("TaxRate")], UniformRange(Field("TaxRate"), 40, 50));
    EXPECT_DOUBLE_EQ(mixed[Field("Multiplier")].Low, 4.8);
}

TEST(CliTornado, BadOutcomesAndOptionsThatDoNotGoWithItAreRefused)
{
    // Each message is compared whole, so any change in wording fails the case.
    const struct {
        QStringList Arguments;
        const char* Message;
    } cases[] = {
        {{"--tornado", "GdpLoss"},
         "--tornado must be one of GdpPresentValue, GdpLossToHiv, HivInfectedLast, HivDeathsTotal, "
         "HivTreatmentCostTotal, BudgetBalanceLast, GdpLevelLast, not \"GdpLoss\""},
        {{"--tornado", "GdpLevelLast", "--runs", "10"}, "--runs does not go with --tornado"},
        {{"--tornado", "GdpLevelLast", "--json", "x.json"}, "--json does not go with --tornado"},
        {{"--tornado", "GdpLevelLast", "--vs", "baseline"}, "--vs does not go with --tornado"},
        {{"--tornado", "GdpLevelLast", "--vary", "TaxRate=50:40"},
         "--vary: the range of TaxRate has its low end 50 above its high end 40."},
        {{"--tornado", "GdpLevelLast", "--vary-all", "-3"}, "--vary-all expects a percentage of 0 or more, not \"-3\""},
        {{"--tornado", "GdpLevelLast", "--threads", "0"}, "--threads must be a whole number from 1 to 1024, not \"0\""},
    };
    for (const auto& c : cases) {
        const TCliParseResult parsed = Parse(c.Arguments);
        EXPECT_EQ(parsed.Kind, TCliParseResult::TKind::Error) << c.Message;
        EXPECT_EQ(parsed.ExitCode, CliBadArguments) << c.Message;
        EXPECT_EQ(parsed.Text.toStdString(), c.Message);
    }
}

// Splits on every comma with no handling of quotes. It only suits output whose cells hold no
// comma, as the tornado CSV's do here.
std::vector<std::vector<std::string>> CsvCells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream parts(line);
        for (std::string cell; std::getline(parts, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Whole file as bytes; an unopenable file yields an empty string.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CliTornado, CsvRowsAreThoseOfRunsMadeHereAndTheChartIsDrawn)
{
    const TTempDir dir;
    const QString csv = QString::fromStdString((dir.Path() / "rows.csv").string());
    const QString charts = QString::fromStdString((dir.Path() / "charts").string());
    std::ostringstream out, err;
    const int status = RunCliArguments({"velmora-cli", "--data", SourceData, "--scenario", "pessimistic", "--start",
                                        "2003-01", "--end", "2012-12", "--tornado", "GdpLevelLast", "--vary",
                                        "TaxRate=40:50", "--vary", "Multiplier=2:9", "--csv", csv, "--charts", charts},
                                       Today, out, err);
    ASSERT_EQ(status, CliSuccess) << err.str();

    // The two runs of each row made by hand over the same data.
    TModelWorkspace workspace;
    workspace.StartMonth = 1;
    workspace.StartYear = 2003;
    workspace.EndMonth = 12;
    workspace.EndYear = 2012;
    workspace.MonthCount = ComputeMonthCount(workspace);
    workspace.Constants = ModelConstants();
    LoadDataFile((SourceData + QStringLiteral("/HIV_NonDrugUsers.txt")).toStdString(), workspace.NonDrugUsersData, '.');
    LoadDataFile((SourceData + QStringLiteral("/HIV_DrugUsers.txt")).toStdString(), workspace.DrugUsersData, '.');
    // Runs the pessimistic preset with one member replaced through a pointer-to-member. It returns
    // GdpLevel at the final month (index MonthCount - 1), which is the GdpLevelLast outcome.
    const auto lastGdp = [&](double TScenarioParams::*member, double value) {
        TScenarioParams params = PresetParams(TPreset::Pessimistic);
        params.*member = value;
        TRunResults run;
        RunModel(workspace, params, run);
        return run.GdpLevel[static_cast<std::uint32_t>(workspace.MonthCount - 1)];
    };
    struct TExpected {
        std::string Name;
        double Low, High, OutcomeLow, OutcomeHigh;
    };
    std::vector<TExpected> expected = {
        {"TaxRate", 40, 50, lastGdp(&TScenarioParams::TaxRate, 40), lastGdp(&TScenarioParams::TaxRate, 50)},
        {"Multiplier", 2, 9, lastGdp(&TScenarioParams::Multiplier, 2), lastGdp(&TScenarioParams::Multiplier, 9)},
    };
    // Sorting by absolute swing, larger first, gives the order and Rank the runner's CSV is
    // expected to have.
    const auto swing = [](const TExpected& e) { return std::abs(e.OutcomeHigh - e.OutcomeLow); };
    if (swing(expected[1]) > swing(expected[0]))
        std::swap(expected[0], expected[1]);

    // A header plus one row for each of the two --vary parameters.
    const auto rows = CsvCells(Read(dir.Path() / "rows.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Parameter", "Low", "High", "OutcomeLow", "OutcomeHigh", "Swing",
                                                 "Rank", "Status"}));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& cells = rows[i + 1];
        ASSERT_EQ(cells.size(), 8u);
        EXPECT_EQ(cells[0], expected[i].Name);
        // Exact equality after stod means the CSV must print each value so that it reads back bit
        // for bit.
        EXPECT_EQ(std::stod(cells[1]), expected[i].Low);
        EXPECT_EQ(std::stod(cells[2]), expected[i].High);
        EXPECT_EQ(std::stod(cells[3]), expected[i].OutcomeLow) << cells[0];
        EXPECT_EQ(std::stod(cells[4]), expected[i].OutcomeHigh) << cells[0];
        // The Swing column is the signed High minus Low, while the ranking uses its absolute
        // value.
        EXPECT_EQ(std::stod(cells[5]), expected[i].OutcomeHigh - expected[i].OutcomeLow) << cells[0];
        EXPECT_EQ(cells[6], std::to_string(i + 1));
        EXPECT_EQ(cells[7], "ok");
    }

    // The chart is expected as tornado.png inside the --charts folder.
    const QImage image(charts + QStringLiteral("/tornado.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 760);
    EXPECT_NE(out.str().find("Sensitivity of GdpLevelLast"), std::string::npos) << out.str();
}

TEST(CliTornado, AnUnknownOutcomeExitsWithTwoFromTheRealProgram)
{
    // ctest sets VELMORA_CLI to the built binary; without it the test cannot start the process.
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "run this test through ctest";
    QProcess process;
    process.start(program, {"--data", SourceData, "--tornado", "Wealth"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), CliBadArguments);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_NE(err.indexOf(QStringLiteral("--tornado must be one of GdpPresentValue, GdpLossToHiv")), -1)
        << err.toStdString();
    // A refused command writes only to standard error.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

} // namespace
