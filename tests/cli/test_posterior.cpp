// The batch runner's posterior in process: IMIS over the shipped history with
// small sizes, its draws file, its part of the fit's JSON and its lines for
// people; a fit resumed from its checkpoint file writing the same draws; and
// the unusable requests refused with status 2 before any file is written.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <sstream>

#include "cli/runner.h"
#include "run_in_process.h"
#include "support/tempdir.h"

namespace {

const QStringList Fit = {"--data",      SourceData, "--scenario", "optimistic",     "--start",
                         "2002-01",     "--end",    "2004-12",    "--calibrate",    "TransmissionIdu,IduGrowth",
                         "--posterior", "imis",     "--imis",     "2000,200,30,500"};

// Splits on newlines, then on commas, with no quoting. An empty line gives a row with no cells. A
// comma at the very end of a line adds no empty last cell, because getline fails at the end of the
// stream.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        for (std::string cell; std::getline(cellsIn, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(CliPosterior, WritesTheDrawsTheirSummaryAndTheJson)
{
    TTempDir dir;
    // Runs the runner in this process. The same call writes the draws CSV and the fit's JSON, so
    // both describe one posterior.
    const TRun run = RunInProcess(
        Fit + QStringList{"--draws-csv", Q(dir.Path() / "draws.csv"), "--json", Q(dir.Path() / "fit.json")});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;

    const auto rows = CsvRows(dir.Read("draws.csv"));
    // One header row plus R = 500 draws.
    ASSERT_EQ(rows.size(), 501u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Draw", "TransmissionIdu", "IduGrowth", "Weight"}));
    double weightSum = 0;
    std::vector<double> rates;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 4u);
        EXPECT_EQ(rows[r][0], std::to_string(r - 1));
        rates.push_back(std::stod(rows[r][1]));
        const double weight = std::stod(rows[r][3]);
        EXPECT_GT(weight, 0);
        weightSum += weight;
    }

    const QJsonObject fit = QJsonDocument::fromJson(QByteArray::fromStdString(dir.Read("fit.json"))).object();
    const QJsonObject posterior = fit["Posterior"].toObject();
    ASSERT_FALSE(posterior.isEmpty()) << dir.Read("fit.json");
    EXPECT_EQ(posterior["Method"].toString(), "imis");
    EXPECT_EQ(posterior["Likelihood"].toString(), "poisson");
    EXPECT_EQ(posterior["Draws"].toInt(), 500);
    // Steps is read back from the JSON, so this checks the bookkeeping rather than a fixed count.
    // For example, 3 steps would give 2000 + 600 = 2600 runs.
    EXPECT_EQ(posterior["ModelRuns"].toInt(), 2000 + 200 * posterior["Steps"].toInt());
    const QJsonArray params = posterior["Params"].toArray();
    ASSERT_EQ(params.size(), 2);
    const QJsonObject rate = params[0].toObject();
    EXPECT_EQ(rate["Name"].toString(), "TransmissionIdu");
    EXPECT_EQ(rate["Prior"].toString(), "uniform");
    // The median of the file's draws is the JSON's (type 7 of 500: the mean of the 250th and 251st).
    std::sort(rates.begin(), rates.end());
    EXPECT_DOUBLE_EQ(rate["Median"].toDouble(), rates[249] + 0.5 * (rates[250] - rates[249]));
    EXPECT_LE(rate["Low"].toDouble(), rate["Median"].toDouble());
    EXPECT_GE(rate["High"].toDouble(), rate["Median"].toDouble());
    // The correlation matrix is 2 × 2 for the two parameters: a diagonal of exactly 1 and equal
    // off-diagonal entries.
    const QJsonArray correlation = posterior["Correlation"].toArray();
    ASSERT_EQ(correlation.size(), 2);
    EXPECT_EQ(correlation[0].toArray()[0].toDouble(), 1.0);
    EXPECT_EQ(correlation[0].toArray()[1].toDouble(), correlation[1].toArray()[0].toDouble());
    // The draws' weights are those of points of the whole sample, so their sum is no more than R times the largest.
    EXPECT_LE(weightSum, 500 * posterior["MaxWeight"].toDouble() * (1 + 1e-12));

    // The lines for people go to standard output when the draws and JSON go to files.
    EXPECT_NE(run.Out.find("Posterior (imis, poisson likelihood): 500 draws from"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("  TransmissionIdu         median "), std::string::npos) << run.Out;
}

TEST(CliPosterior, AFitResumedFromItsCheckpointWritesTheSameDraws)
{
    TTempDir dir;
    const QStringList checkpoint = {"--checkpoint", Q(dir.Path() / "fit.chk")};
    // A reference fit with no checkpoint, whose draws file the checkpointed runs must match byte
    // for byte.
    const TRun whole = RunInProcess(Fit + QStringList{"--draws-csv", Q(dir.Path() / "whole.csv")});
    ASSERT_EQ(whole.Status, CliSuccess) << whole.Err;
    // The first run with --checkpoint creates fit.chk. It must still write the same draws as the
    // run without one.
    const TRun first = RunInProcess(Fit + checkpoint + QStringList{"--draws-csv", Q(dir.Path() / "first.csv")});
    ASSERT_EQ(first.Status, CliSuccess) << first.Err;
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "fit.chk"));
    // The second run finds fit.chk and resumes from it; its CSV must equal the uninterrupted fit's
    // text exactly.
    const TRun resumed = RunInProcess(Fit + checkpoint + QStringList{"--draws-csv", Q(dir.Path() / "resumed.csv")});
    ASSERT_EQ(resumed.Status, CliSuccess) << resumed.Err;
    EXPECT_EQ(dir.Read("first.csv"), dir.Read("whole.csv"));
    EXPECT_EQ(dir.Read("resumed.csv"), dir.Read("whole.csv"));

    // The same file with other settings is refused, naming it.
    QStringList other = Fit;
    // Only R changes, from 500 to 400. That is enough for the checkpoint to be refused with status
    // 2 and a message naming the file.
    other[other.indexOf("2000,200,30,500")] = "2000,200,30,400";
    const TRun refused = RunInProcess(other + checkpoint);
    EXPECT_EQ(refused.Status, CliBadArguments);
    EXPECT_NE(refused.Err.find("fit.chk belongs to another fit"), std::string::npos) << refused.Err;
}

// An ensemble over a posterior of one draw: every run is that draw, so every
// run's outcome is the plain run's with the draw's values set.
TEST(CliPosterior, AnEnsembleOverTheDrawsRunsEachDraw)
{
    TTempDir dir;
    QStringList oneDraw = Fit;
    // R = 1, so the posterior holds a single draw and every ensemble run must use it.
    oneDraw[oneDraw.indexOf("2000,200,30,500")] = "2000,200,30,1";
    // Three ensemble runs over the posterior, writing both the runs' rows and the one-draw file.
    const TRun run = RunInProcess(oneDraw + QStringList{"--runs", "3", "--runs-csv", Q(dir.Path() / "rows.csv"),
                                                        "--draws-csv", Q(dir.Path() / "draws.csv")});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;
    EXPECT_NE(run.Out.find("Over the posterior's 1 draws"), std::string::npos) << run.Out;
    const auto draws = CsvRows(dir.Read("draws.csv"));
    // The header plus the single draw.
    ASSERT_EQ(draws.size(), 2u);
    const auto rows = CsvRows(dir.Read("rows.csv"));
    ASSERT_EQ(rows.size(), 4u);
    // Column 2 of the runs CSV holds GdpPresentValue. All three runs must give the same text
    // there, because they all use the one draw.
    ASSERT_EQ(rows[0][2], "GdpPresentValue");
    EXPECT_EQ(rows[1][2], rows[2][2]);
    EXPECT_EQ(rows[1][2], rows[3][2]);

    // A plain run with the draw's two values set from the CSV text. Its present value must equal
    // the ensemble's exactly, which holds only if the CSV text of each value reads back to the
    // same double.
    const TRun plain =
        RunInProcess({"--data", SourceData, "--scenario", "optimistic", "--start", "2002-01", "--end", "2004-12",
                      "--set", QString::fromStdString("TransmissionIdu=" + draws[1][1]), "--set",
                      QString::fromStdString("IduGrowth=" + draws[1][2]), "--json", Q(dir.Path() / "plain.json")});
    ASSERT_EQ(plain.Status, CliSuccess) << plain.Err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(dir.Read("plain.json"))).object();
    EXPECT_EQ(std::stod(rows[1][2]), json["GdpPresentValue"].toDouble());

    // --runs left out: one run a draw.
    const TRun byDraws = RunInProcess(Fit + QStringList{"--vary", "TaxRate=40:50", "--runs-csv", "-"});
    ASSERT_EQ(byDraws.Status, CliSuccess) << byDraws.Err;
    EXPECT_EQ(CsvRows(byDraws.Out).size(), 501u);
}

// The draws travel in the scenario file: --save-scenario after a posterior
// writes them, and an ensemble of that file runs over them.
TEST(CliPosterior, TheDrawsTravelInTheScenarioFile)
{
    TTempDir dir;
    QStringList oneDraw = Fit;
    oneDraw[oneDraw.indexOf("2000,200,30,500")] = "2000,200,30,1";
    // Saving the scenario after a one-draw fit must write a "posterior" entry with "version": 2
    // into the file.
    const TRun fit = RunInProcess(oneDraw + QStringList{"--save-scenario", Q(dir.Path() / "fitted.vsc"), "--draws-csv",
                                                        Q(dir.Path() / "draws.csv")});
    ASSERT_EQ(fit.Status, CliSuccess) << fit.Err;
    const std::string file = dir.Read("fitted.vsc");
    EXPECT_NE(file.find("\"posterior\""), std::string::npos);
    EXPECT_NE(file.find("\"version\": 2"), std::string::npos);

    // The ensemble gets its draws from the scenario file alone: no --calibrate or --posterior is
    // given here.
    const TRun ensemble = RunInProcess({"--data", SourceData, "--scenario-file", Q(dir.Path() / "fitted.vsc"), "--runs",
                                        "2", "--runs-csv", Q(dir.Path() / "rows.csv")});
    ASSERT_EQ(ensemble.Status, CliSuccess) << ensemble.Err;
    // Nothing on standard error may complain that the draws were fitted to other settings.
    EXPECT_EQ(ensemble.Err.find("fitted to other"), std::string::npos) << ensemble.Err;
    EXPECT_NE(ensemble.Out.find("Over the scenario file's 1 posterior draws of TransmissionIdu, IduGrowth"),
              std::string::npos)
        << ensemble.Out;
    const auto draws = CsvRows(dir.Read("draws.csv"));
    // A plain run from the same file, with the draw's values set explicitly, to compare against
    // the ensemble's first row.
    const TRun plain =
        RunInProcess({"--data", SourceData, "--scenario-file", Q(dir.Path() / "fitted.vsc"), "--set",
                      QString::fromStdString("TransmissionIdu=" + draws[1][1]), "--set",
                      QString::fromStdString("IduGrowth=" + draws[1][2]), "--json", Q(dir.Path() / "plain.json")});
    ASSERT_EQ(plain.Status, CliSuccess) << plain.Err;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(dir.Read("plain.json"))).object();
    const auto rows = CsvRows(dir.Read("rows.csv"));
    // The header plus the two ensemble runs. Column 2 (1 + 1) is GdpPresentValue, as the streamed
    // header shows on failure.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::stod(rows[1][1 + 1]), json["GdpPresentValue"].toDouble()) << rows[0][2];
}

TEST(CliPosterior, RefusesWhatCannotBeSampled)
{
    TTempDir dir;
    // The base has no --start or --end: each case is refused on its arguments, before any model
    // run.
    const QStringList base = {"--data", SourceData, "--scenario", "optimistic", "--calibrate", "TransmissionIdu"};
    // Each case pairs the arguments added to the base with a part of the expected error. A
    // four-value --imis with B0 of 1 gets the same message as a three-value one.
    const TRefusal cases[] = {
        {{"--posterior", "mcmc"}, "--posterior must be laplace or imis, not \"mcmc\""},
        {{"--prior", "TransmissionIdu=normal:50:5"}, "--prior needs --posterior"},
        {{"--posterior", "imis", "--prior", "IduGrowth=normal:5:1"},
         "--prior expects NAME=PRIOR with NAME one of the --calibrate parameters"},
        {{"--posterior", "imis", "--prior", "TransmissionIdu=gamma:1:2"}, "\"gamma:1:2\" is not a prior"},
        {{"--posterior", "imis", "--prior", "TransmissionIdu=normal:50:0"}, "a spread above 0"},
        {{"--posterior", "imis", "--prior", "TransmissionIdu=normal:50:5", "--prior", "TransmissionIdu=uniform"},
         "--prior: TransmissionIdu is given twice"},
        {{"--posterior", "imis", "--imis", "100,10,5"}, "--imis expects B0,B,J,R"},
        {{"--posterior", "imis", "--imis", "1,10,5,10"}, "--imis expects B0,B,J,R"},
        {{"--posterior", "laplace", "--imis", "100,10,5,10"}, "--imis needs --posterior imis"},
        {{"--posterior", "laplace", "--checkpoint", "c.chk"}, "--checkpoint needs --posterior imis"},
        {{"--posterior", "imis", "--likelihood", "normal"}, "--likelihood must be poisson, negbin or negbin:K"},
        {{"--posterior", "imis", "--likelihood", "negbin:0"}, "needs a dispersion K above 0"},
        {{"--posterior", "imis", "--separate"}, "--posterior does not go with --separate"},
        {{"--posterior", "imis", "--draws-csv", ""}, "--draws-csv needs a file name"},
    };
    // The fit.json path goes with the cases, as the file the refused runs are not to write.
    ExpectRefusals(base, cases, dir.Path() / "fit.json");
    // --posterior without --calibrate names what it needs.
    const TRun alone = RunInProcess({"--data", SourceData, "--posterior", "imis"});
    EXPECT_EQ(alone.Status, CliBadArguments);
    EXPECT_NE(alone.Err.find("--posterior needs --calibrate"), std::string::npos) << alone.Err;
}

} // namespace
