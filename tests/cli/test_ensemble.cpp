// The batch runner's ensembles: every option error (status 2, the option
// named, no file written), the statistics outputs checked against single runs,
// the per-run rows, band chart images, and shards that (after their identity
// lines) concatenate to the whole, in process and as a real process.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <sstream>

#include "cli/options.h"
#include "cli/runner.h"
#include "support/tempdir.h"

namespace {

// A fixed date handed to the parser and runner, so results do not depend on the clock.
const QDate Today(2002, 11, 15);
const QString SourceData = QStringLiteral(VELMORA_SOURCE_DIR "/data");
// 24 months keep the runs short.
const QStringList Period = {"--data", SourceData, "--start", "2003-01", "--end", "2004-12"};

struct TRun {
    int Status;
    std::string Out;
    std::string Err;
};

// Runs the command inside this process through RunCliArguments, with the program name and Period
// put before the test's arguments, and captures both streams as strings.
TRun RunInProcess(QStringList arguments)
{
    arguments = QStringList{QStringLiteral("velmora-cli")} + Period + arguments;
    std::ostringstream out, err;
    const int status = RunCliArguments(arguments, Today, out, err);
    return {status, out.str(), err.str()};
}

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Splits on newlines and commas with no quoting; empty lines are dropped, so a trailing newline
// adds no row.
std::vector<QStringList> CsvRows(const std::string& text)
{
    std::vector<QStringList> rows;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(','));
    return rows;
}

TEST(CliEnsemble, OptionErrorsNameTheOptionAndWriteNothing)
{
    struct TCase {
        QStringList Arguments;
        const char* Part; // the message must hold it
    };
    // The limit on --runs depends on the outputs: 10000 with --csv, 10000000 with --runs-csv
    // alone. --shard K/M is refused for K of 0, K above M, a dash instead of a slash, and, in the
    // 1/4 case with 3 runs, more shards than runs.
    const TCase cases[] = {
        {{"--runs", "0"}, "--runs must be a whole number from 1 to 10000"},
        {{"--runs", "abc"}, "--runs must be a whole number"},
        {{"--runs", "-3"}, "--runs must be a whole number"},
        {{"--runs", "10001", "--csv", "OUT/a.csv"}, "--runs must be a whole number from 1 to 10000"},
        {{"--runs", "10000001", "--runs-csv", "OUT/r.csv"}, "--runs must be a whole number from 1 to 10000000"},
        {{"--vary", "TaxRate=5:3"}, "--vary: the range of TaxRate has its low end 5 above its high end 3"},
        {{"--vary", "TaxRate=a:3"}, "--vary TaxRate: \"a\" is not a number"},
        {{"--vary", "TaxRate=1:nan"}, "--vary TaxRate: \"nan\" is not a number"},
        {{"--vary", "NoSuchThing=1:2"}, "--vary: unknown parameter \"NoSuchThing\""},
        {{"--vary", "TaxRate=1:5:3"}, "--vary: the most likely value 5 of TaxRate lies outside"},
        {{"--vary", "TaxRate"}, "--vary expects NAME=LOW:HIGH"},
        {{"--vary", "TaxRate=1"}, "--vary TaxRate expects LOW:HIGH or LOW:MODE:HIGH"},
        {{"--vary", "TaxRate=1:2", "--vary", "TaxRate=3:4"}, "--vary: TaxRate is given twice"},
        {{"--vary-all", "-5"}, "--vary-all expects a percentage"},
        {{"--vary-all", "x"}, "--vary-all expects a percentage"},
        {{"--runs", "10", "--runs-csv", "OUT/r.csv", "--shard", "0/4"}, "--shard expects K/M"},
        {{"--runs", "10", "--runs-csv", "OUT/r.csv", "--shard", "5/4"}, "--shard expects K/M"},
        {{"--runs", "3", "--runs-csv", "OUT/r.csv", "--shard", "1/4"}, "--shard expects K/M"},
        {{"--runs", "10", "--runs-csv", "OUT/r.csv", "--shard", "1-4"}, "--shard expects K/M"},
        {{"--runs", "10", "--shard", "1/4"}, "--shard needs --runs-csv"},
        {{"--runs", "10", "--runs-csv", "OUT/r.csv", "--csv", "OUT/a.csv", "--shard", "1/2"},
         "--shard writes --runs-csv rows only"},
        {{"--runs", "5", "--sampling", "sobol"}, "--sampling must be lhs or random"},
        {{"--runs", "5", "--threads", "0"}, "--threads must be a whole number"},
        {{"--runs", "5", "--seed", "-1"}, "--seed must be a whole number"},
        {{"--seed", "5", "--csv", "OUT/a.csv"}, "--seed needs an ensemble"},
        {{"--runs-csv", "OUT/r.csv"}, "--runs-csv needs an ensemble"},
        {{"--runs", "5", "--vs", "baseline"}, "--vs does not go with an ensemble"},
        {{"--runs", "5", "--runs-csv", "-", "--csv", "-"}, "only one of --csv, --json and --runs-csv"},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        QStringList arguments = c.Arguments;
        // Every OUT in every argument becomes the fresh directory's path, so any file written
        // before the refusal would show up below.
        arguments.replaceInStrings(QStringLiteral("OUT"), Q(dir.Path()));
        const TRun run = RunInProcess(arguments);
        EXPECT_EQ(run.Status, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(run.Err.find(c.Part), std::string::npos) << run.Err;
        // This holds only if the runner refuses before opening any output; a partly written file
        // would leave the directory non-empty.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << arguments.join(' ').toStdString();
    }
}

// Checks the parsed options only; no model run happens.
TEST(CliEnsemble, RangesFromVaryAllWithVaryOverTheTop)
{
    const TCliParseResult parsed =
        ParseCliArguments({"velmora-cli", "--scenario", "baseline", "--set", "TaxRate=20", "--vary-all", "10", "--vary",
                           "Multiplier=1:2:4", "--runs", "7", "--seed", "42", "--sampling", "random"},
                          Today);
    ASSERT_EQ(parsed.Kind, TCliParseResult::TKind::Run) << parsed.Text.toStdString();
    ASSERT_TRUE(parsed.Options.Ensemble);
    const TCliEnsemble& e = *parsed.Options.Ensemble;
    EXPECT_EQ(e.Runs, 7u);
    EXPECT_EQ(e.Seed, 42u);
    EXPECT_EQ(e.Sampling, TSamplingMethod::Random);
    // Ranges is indexed by ParameterIndex, as the lookups below show, and holds 17 entries here;
    // the --vary range replaces the filled one for Multiplier rather than adding another.
    ASSERT_EQ(e.Ranges.size(), 17u);
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    const std::size_t multiplier = ParameterIndex(*FindParameter("Multiplier"));
    // 10 % of the --set value 20 is 2, giving 18 … 22, so the filler works from the value after
    // --set, not the preset's.
    EXPECT_EQ(e.Ranges[tax], UniformRange(tax, 18, 22)); // around the --set value
    EXPECT_EQ(e.Ranges[multiplier], TriangularRange(multiplier, 1, 2, 4));
    // Without --runs: the default count, and only the varied fields.
    const TCliParseResult one = ParseCliArguments({"velmora-cli", "--vary", "TaxRate=10:30"}, Today);
    ASSERT_TRUE(one.Options.Ensemble);
    // --vary alone makes an ensemble of 1000 runs sampled by Latin hypercube.
    EXPECT_EQ(one.Options.Ensemble->Runs, 1000u);
    EXPECT_EQ(one.Options.Ensemble->Ranges, (std::vector<TParamRange>{UniformRange(tax, 10, 30)}));
    EXPECT_EQ(one.Options.Ensemble->Sampling, TSamplingMethod::LatinHypercube);
}

// With a range of zero width every run is the single run: each quantile
// column and the mean must equal the single run's column as written.
TEST(CliEnsemble, ZeroWidthRangesGiveTheSingleRunInEveryColumn)
{
    TTempDir dir;
    const TRun single =
        RunInProcess({"--scenario", "pessimistic", "--set", "TaxRate=25", "--csv", Q(dir.Path() / "s.csv")});
    ASSERT_EQ(single.Status, 0) << single.Err;
    // TaxRate=25:25 has zero width, so all 9 runs take the value the single run was given.
    const TRun ensemble = RunInProcess({"--scenario", "pessimistic", "--vary", "TaxRate=25:25", "--runs", "9", "--csv",
                                        Q(dir.Path() / "e.csv"), "--json", Q(dir.Path() / "e.json"), "--quiet"});
    ASSERT_EQ(ensemble.Status, 0) << ensemble.Err;
    const std::vector<QStringList> s = CsvRows(dir.Read("s.csv"));
    const std::vector<QStringList> e = CsvRows(dir.Read("e.csv"));
    // 24 months plus the header.
    ASSERT_EQ(e.size(), 25u);
    // Month plus 10 series times 6 statistics gives 61 columns, matching the 60 series keys in the
    // JSON below.
    ASSERT_EQ(e[0].size(), 61);
    EXPECT_EQ(e[0][0], "Month");
    const QStringList suffixes = {"p5", "p25", "p50", "p75", "p95", "mean"};
    for (int column = 1; column < e[0].size(); ++column) {
        // Headers are SERIES.STAT: for "GdpLevel.p50" the name is "GdpLevel" and the suffix "p50".
        const QString name = e[0][column].section('.', 0, 0);
        // Suffixes cycle every six columns in the listed order, so column 6 is the first series'
        // mean and column 7 starts the next.
        EXPECT_EQ(e[0][column].section('.', 1), suffixes[(column - 1) % 6]);
        const int single_column = static_cast<int>(s[0].indexOf(name));
        ASSERT_GE(single_column, 0) << name.toStdString();
        for (std::size_t row = 1; row < e.size(); ++row)
            ASSERT_EQ(e[row][column], s[row][single_column]) << e[0][column].toStdString() << " row " << row;
        EXPECT_EQ(e[1][0], s[1][0]);
    }
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(dir.Read("e.json"))).object();
    EXPECT_EQ(json["Runs"].toInt(), 9);
    EXPECT_EQ(json["Completed"].toInt(), 9);
    EXPECT_EQ(json["Failed"].toInt(), 0);
    EXPECT_EQ(json["Sampling"].toString(), "lhs");
    EXPECT_EQ(json["MonthCount"].toInt(), 24);
    EXPECT_EQ(json["series"].toObject()["GdpLevel.p50"].toArray().size(), 24);
    EXPECT_EQ(json["series"].toObject().size(), 60);
    // With zero width the 5th and 95th percentiles must coincide.
    EXPECT_EQ(json["outcomes"].toObject()["GdpPresentValue"].toObject()["p5"].toDouble(),
              json["outcomes"].toObject()["GdpPresentValue"].toObject()["p95"].toDouble());
    // The summary goes to standard output here because no table was written there.
    EXPECT_NE(ensemble.Out.find("Completed: 9, failed: 0"), std::string::npos) << ensemble.Out;
}

TEST(CliEnsemble, RunRowsHoldTheSampledValuesInRunOrder)
{
    TTempDir dir;
    const TRun run = RunInProcess({"--vary", "TaxRate=20:30", "--vary", "Multiplier=2:3:5", "--runs", "40",
                                   "--runs-csv", Q(dir.Path() / "r.csv"), "--threads", "2"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<QStringList> rows = CsvRows(dir.Read("r.csv"));
    ASSERT_EQ(rows.size(), 41u);
    // Run, one column per varied parameter, Completed, then six outcomes: ten cells a row.
    EXPECT_EQ(rows[0].join(','), "Run,TaxRate,Multiplier,Completed,GdpPresentValue,HivInfectedLast,HivDeathsTotal,"
                                 "HivTreatmentCostTotal,GdpLevelLast,BudgetBalanceLast");
    std::vector<int> strata(40, 0);
    for (int i = 1; i <= 40; ++i) {
        const QStringList& row = rows[static_cast<std::size_t>(i)];
        ASSERT_EQ(row.size(), 10);
        // Run numbers start at 0, and rows stay in run order even with two threads.
        EXPECT_EQ(row[0].toInt(), i - 1);
        const double multiplier = row[2].toDouble();
        EXPECT_GE(multiplier, 2);
        EXPECT_LE(multiplier, 5);
        const double tax = row[1].toDouble();
        ASSERT_GE(tax, 20);
        ASSERT_LT(tax, 30);
        // Maps a tax value in 20 … 30 to one of 40 strata: 27.6 gives 7.6 / 10 × 40 = 30.4,
        // stratum 30; the ASSERT_LT above keeps the index below 40.
        ++strata[static_cast<std::size_t>((tax - 20) / 10 * 40)];
        // "1" marks a completed run.
        EXPECT_EQ(row[3], "1");
        EXPECT_FALSE(row[4].isEmpty());
    }
    // Latin hypercube: one run in each fortieth of the tax range (the columns
    // go in the parameters' record order, whatever the order of the options).
    EXPECT_EQ(std::count(strata.begin(), strata.end(), 1), 40);
}

TEST(CliEnsemble, RunRowsOnStandardOutputMoveTheSummaryToErrors)
{
    // With the rows on standard output the summary moves to standard error so standard output
    // holds only the CSV: header plus 5 rows.
    const TRun run = RunInProcess({"--vary", "TaxRate=20:30", "--runs", "5", "--runs-csv", "-"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(CsvRows(run.Out).size(), 6u);
    EXPECT_NE(run.Err.find("Completed: 5, failed: 0"), std::string::npos) << run.Err;
}

TEST(CliEnsemble, UnwritableRunRowsAreAnErrorNamingTheFile)
{
    TTempDir dir;
    // The parent directories do not exist and the runner must not create them.
    const std::filesystem::path missing = dir.Path() / "no" / "such" / "r.csv";
    const TRun run = RunInProcess({"--vary", "TaxRate=20:30", "--runs", "5", "--runs-csv", Q(missing)});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("cannot write"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("r.csv"), std::string::npos) << run.Err;
    // Nothing at all is left behind, not even the first missing directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(CliEnsemble, AnEnsembleWhoseEveryRunFailsWritesNoRows)
{
    // No labour force: every run fails in its first month. (A range of 0 lies
    // outside what LabourForceShare can take and is refused; a value set is not.)
    for (const bool oldFile : {false, true}) {
        TTempDir dir;
        if (oldFile)
            dir.Write("rows.csv", "old rows\n");
        const TRun run = RunInProcess({"--set", "LabourForceShare=0", "--vary", "TaxRate=20:30", "--runs", "3",
                                       "--runs-csv", Q(dir.Path() / "rows.csv")});
        // Status 4 when every run of the ensemble fails.
        EXPECT_EQ(run.Status, 4) << run.Err;
        EXPECT_NE(run.Err.find("every run of the ensemble failed"), std::string::npos) << run.Err;
        if (oldFile) {
            // An existing file keeps its old contents rather than being emptied.
            EXPECT_EQ(dir.Read("rows.csv"), "old rows\n");
        }
        // Only the old file, or nothing, remains in the directory.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), oldFile ? 1 : 0);
    }
}

TEST(CliEnsemble, BandChartImages)
{
    TTempDir dir;
    const TRun run = RunInProcess({"--scenario", "pessimistic", "--vary-all", "20", "--runs", "30", "--charts",
                                   Q(dir.Path() / "charts"), "--quiet"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The charts go into a directory the runner makes, one PNG per chart.
    const QImage image(Q(dir.Path() / "charts" / "03-HivInfected.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(204, 184));
    // The preset's black line with grey shading around it.
    int shaded = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts grey pixels: equal red, green and blue strictly between 60 and 230, which
            // leaves out the black line and the white background.
            shaded += c.red() == c.green() && c.green() == c.blue() && c.red() > 60 && c.red() < 230;
        }
    EXPECT_GT(shaded, 200);
    // Ten chart files are written into the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "charts"),
                            std::filesystem::directory_iterator()),
              10);
}

// As a real process: the shards' files, each after its first line (the
// ensemble's identity), concatenate to the whole ensemble's file byte for
// byte, and --quiet leaves standard error without progress.
TEST(CliEnsemble, ShardsConcatenateToTheWholeFile)
{
    // The built program's path comes from this environment variable; without it the test fails
    // rather than skipping.
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    TTempDir dir;
    const auto run = [&](const QStringList& extra) {
        QProcess process;
        // QProcess supplies the program name, so the arguments start with Period.
        process.start(program, Period + QStringList{"--vary-all", "15", "--runs", "50", "--quiet"} + extra);
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // With --quiet nothing at all may reach standard error.
        EXPECT_EQ(process.readAllStandardError(), QByteArray());
    };
    run({"--runs-csv", Q(dir.Path() / "whole.csv")});
    std::string joined;
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "part" + std::to_string(k) + ".csv";
        // The shards add --threads 2, which the whole run does not give, so the comparison also
        // spans that setting.
        run({"--runs-csv", Q(dir.Path() / name), "--shard", QStringLiteral("%1/3").arg(k), "--threads", "2"});
        const std::string part = dir.Read(name);
        // The identity line ends at the first newline; with no newline, find gives npos and the
        // sum wraps to 0, so the prefix check fails and the whole part is appended.
        const std::size_t identityEnd = part.find('\n') + 1;
        EXPECT_EQ(part.rfind("# velmora-cli ensemble; ", 0), 0u) << part.substr(0, identityEnd);
        joined += part.substr(identityEnd);
    }
    const std::string whole = dir.Read("whole.csv");
    // 51 is the header and 50 rows: the whole file has no identity line, so the shards' text after
    // their identity lines must hold the header exactly once between them.
    EXPECT_EQ(CsvRows(whole).size(), 51u);
    // Byte for byte: the same values, formatting and run order as the unsharded run.
    EXPECT_EQ(joined, whole);
}

} // namespace
