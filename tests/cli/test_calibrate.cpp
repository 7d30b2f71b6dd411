// The batch runner's calibration in process: the fit as JSON against the
// shipped history, the fitted scenario run, the two fit charts, the same fit
// for a seed, and every unusable request refused with status 2 before any
// file is written.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/runner.h"
#include "run_in_process.h"
#include "model/numtext.h"
#include "model/presets.h"
#include "support/tempdir.h"

namespace {

// DataLines reads every whitespace-separated number of a file in the shipped data folder and stops
// at the first token that does not read as a double. A file that cannot be opened gives an empty
// vector, which the size check below would catch.
std::vector<double> DataLines(const char* name)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR "/data/") + name);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

// Fit is the common start of the calibration commands: the optimistic preset from 2002-01 to
// 2004-12, calibrating three transmission parameters. Each test appends its own output options to
// it.
const QStringList Fit = {"--data",      SourceData,
                         "--scenario",  "optimistic",
                         "--start",     "2002-01",
                         "--end",       "2004-12",
                         "--calibrate", "TransmissionIdu,TransmissionNonIdu,TransmissionIduToNonIdu"};

TEST(CliCalibration, WritesTheFitAsJsonAndRunsTheFittedScenario)
{
    TTempDir dir;
    // One run writes three outputs at once, the fit JSON, the run CSV and the fitted scenario, so
    // a single status check covers all three before any file is read.
    const TRun run =
        RunInProcess(Fit + QStringList{"--hindcast", "24", "--json", Q(dir.Path() / "fit.json"), "--csv",
                                       Q(dir.Path() / "run.csv"), "--save-scenario", Q(dir.Path() / "fitted.vsc")});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;
    const QJsonObject fit = QJsonDocument::fromJson(QByteArray::fromStdString(dir.Read("fit.json"))).object();
    // An empty object means the file did not parse as a JSON object, so its text is printed to
    // show what was written instead.
    ASSERT_FALSE(fit.isEmpty()) << dir.Read("fit.json");
    EXPECT_EQ(fit["Objective"].toString(), "poisson");
    EXPECT_EQ(fit["HindcastMonths"].toInt(), 24);
    // 24 months before January 2002.
    EXPECT_EQ(fit["HindcastStart"].toString(), "2000-01");
    // Months names each hindcast month: 24 months from 2000-01 run to index 23, which is 2001-12.
    const QJsonArray months = fit["Months"].toArray();
    ASSERT_EQ(months.size(), 24);
    EXPECT_EQ(months[23].toString(), "2001-12");

    // The observed months are the last 24 lines of the data files.
    const std::vector<double> drugUsers = DataLines("HIV_DrugUsers.txt");
    const std::vector<double> nonUsers = DataLines("HIV_NonDrugUsers.txt");
    // The history holds 144 monthly lines, so the last 24 start at index 144 - 24 = 120, the
    // offset used in the loop. Only the drug users' file has its length checked; the other file is
    // read at the same positions.
    ASSERT_EQ(drugUsers.size(), 144u);
    const QJsonArray observedIdu = fit["ObservedIdu"].toArray(), observedNonIdu = fit["ObservedNonIdu"].toArray();
    ASSERT_EQ(observedIdu.size(), 24);
    for (int t = 0; t < 24; ++t) {
        // Exact equality is expected: the observed series must be the file values themselves, not
        // numbers computed from them.
        EXPECT_EQ(observedIdu[t].toDouble(), drugUsers[static_cast<std::size_t>(120 + t)]) << t;
        EXPECT_EQ(observedNonIdu[t].toDouble(), nonUsers[static_cast<std::size_t>(120 + t)]) << t;
    }
    EXPECT_EQ(fit["FittedIdu"].toArray().size(), 24);
    EXPECT_EQ(fit["FittedNonIdu"].toArray().size(), 24);

    const QJsonArray params = fit["Params"].toArray();
    ASSERT_EQ(params.size(), 3);
    // The first parameter is TransmissionIdu, the first name given to --calibrate.
    EXPECT_EQ(params[0].toObject()["Name"].toString(), "TransmissionIdu");
    // Every parameter must keep the chain BoundLow ≤ Low ≤ Value ≤ High ≤ BoundHigh. Only this
    // order is checked, not how Low and High are found.
    for (const QJsonValue& value : params) {
        const QJsonObject p = value.toObject();
        EXPECT_LE(p["BoundLow"].toDouble(), p["Low"].toDouble());
        EXPECT_LE(p["Low"].toDouble(), p["Value"].toDouble());
        EXPECT_LE(p["Value"].toDouble(), p["High"].toDouble());
        EXPECT_LE(p["High"].toDouble(), p["BoundHigh"].toDouble());
    }
    // The rise of the shipped history needs far more than the presets' 2 to 4 per year.
    EXPECT_GT(params[0].toObject()["Value"].toDouble(), 20);

    // The run is the fitted scenario, and the summary says so.
    const double fitted = params[0].toObject()["Value"].toDouble();
    EXPECT_NE(run.Out.find("Calibration: hindcast of 24 months from 2000-01"), std::string::npos) << run.Out;
    // The fitted value is formatted with FormatGeneral and '.' as the decimal point, so the
    // summary must print it in exactly that form, not merely the same number.
    EXPECT_NE(run.Out.find("TransmissionIdu=" + FormatGeneral(fitted, '.') + " fitted"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Mean absolute percentage error of the yearly sums"), std::string::npos);
    // rfind from position 0 only checks that the CSV begins with the header "Month,".
    EXPECT_EQ(dir.Read("run.csv").rfind("Month,", 0), 0u);

    // The scenario file holds the fitted values, the others as the scenario had them.
    const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(dir.Read("fitted.vsc"))).object();
    const QJsonObject savedParams = saved["parameters"].toObject();
    ASSERT_FALSE(savedParams.isEmpty()) << dir.Read("fitted.vsc");
    // Each fitted value must be saved unchanged, compared with == against the JSON's Value.
    for (const QJsonValue& value : params) {
        const QJsonObject p = value.toObject();
        EXPECT_EQ(savedParams[p["Name"].toString()].toDouble(), p["Value"].toDouble())
            << p["Name"].toString().toStdString();
    }
    // TaxRate is not calibrated, so it keeps the optimistic preset's value.
    EXPECT_EQ(savedParams["TaxRate"].toDouble(), PresetParams(TPreset::Optimistic).TaxRate);
}

TEST(CliCalibration, TheSameFitForASeedAndTwoFitCharts)
{
    TTempDir dir;
    // --json ends the list so that each of the two runs can append its own file name. The same
    // seed and the same four starts must give byte-identical files.
    const QStringList seeded = Fit + QStringList{"--seed", "7", "--starts", "4", "--json"};
    ASSERT_EQ(RunInProcess(seeded + QStringList{Q(dir.Path() / "a.json")}).Status, CliSuccess);
    ASSERT_EQ(RunInProcess(seeded + QStringList{Q(dir.Path() / "b.json")}).Status, CliSuccess);
    EXPECT_EQ(dir.Read("a.json"), dir.Read("b.json"));
    // This matches the seed as the JSON writer prints it, a space after the colon and a comma and
    // space after the number, so the check depends on that layout.
    EXPECT_NE(dir.Read("a.json").find("\"Seed\": 7, "), std::string::npos);

    // This run has no --json: it only draws the fit charts into the folder at the requested 400 by
    // 300 size.
    const TRun run = RunInProcess(Fit + QStringList{"--charts", Q(dir.Path() / "charts"), "--size", "400x300"});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;
    for (const char* name : {"fit-DrugUsers.png", "fit-NonDrugUsers.png"}) {
        const QImage image(Q(dir.Path() / "charts" / name));
        ASSERT_EQ(image.size(), QSize(400, 300)) << name;
        // Each pixel is masked with 0xffffff to drop alpha. The chart must hold at least one pure
        // red and one pure black pixel, which the message names as the fitted line and the
        // registered points.
        bool red = false, black = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                red = red || (image.pixel(x, y) & 0xffffff) == 0xff0000;
                black = black || (image.pixel(x, y) & 0xffffff) == 0;
            }
        EXPECT_TRUE(red && black) << name << ": the fitted line and the registered points";
    }
    // With --calibrate, the usual GDP level chart is not among the files drawn.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "charts" / "01-GdpLevel.png"));
}

TEST(CliCalibration, UnusableRequestsExitWithTwoAndWriteNothing)
{
    TTempDir dir;
    // shortData holds 40 months of the constant 5 in both files. The 36-month hindcast case below
    // is refused with a message saying it needs at least 48.
    TTempDir shortData;
    std::string lines40;
    for (int i = 0; i < 40; ++i)
        lines40 += "5\n";
    shortData.Write("HIV_NonDrugUsers.txt", lines40);
    shortData.Write("HIV_DrugUsers.txt", lines40);

    const QStringList base = {"--data", SourceData, "--scenario", "optimistic"};
    // Each case is appended to base and passed to ExpectRefusals. Where a case repeats --data or
    // --scenario, the expected message names the case's value, so the later option is the one that
    // counts. Hindcasts of 11 and 121 lie just outside the range 12 to 120.
    const TRefusal cases[] = {
        {{"--calibrate", "TransmissionIdu", "--hindcast", "11"},
         "--hindcast expects a whole number of months from 12 to 120, not \"11\""},
        {{"--calibrate", "TransmissionIdu", "--hindcast", "121"}, "not \"121\""},
        {{"--calibrate", "TransmissionIdu", "--hindcast", "3x"}, "not \"3x\""},
        {{"--calibrate", "TransmissionIdu", "--bound", "TransmissionIdu=5:1"},
         "The lower bound 5 of TransmissionIdu must be below its upper bound 1."},
        {{"--calibrate", "TransmissionIdu", "--bound", "TransmissionIdu=1"}, "--bound expects NAME=LOW:HIGH"},
        {{"--calibrate", "TransmissionIdu", "--bound", "TransmissionIdu=a:2"}, "is not two numbers LOW:HIGH"},
        {{"--calibrate", "TransmissionIdu", "--bound", "IduGrowth=0:5"},
         "--bound IduGrowth: not one of the --calibrate"},
        {{"--calibrate", "Multiplier", "--bound", "Multiplier=0:5"}, "The lower bound of Multiplier must be above 0"},
        {{"--calibrate", "TaxRate"}, "\"TaxRate\" cannot be calibrated"},
        {{"--calibrate", "TransmissionIdu,TransmissionIdu"}, "TransmissionIdu is named twice."},
        {{"--calibrate", "TransmissionIdu", "--objective", "squares"}, "--objective must be poisson or logyear"},
        {{"--calibrate", "TransmissionIdu", "--starts", "0"}, "--starts expects a whole number from 1 to 1000"},
        {{"--calibrate", "TransmissionIdu", "--seed", "-1"}, "--seed expects a whole number"},
        {{"--calibrate", "TransmissionIdu", "--runs", "10"}, "--calibrate does not go with an ensemble"},
        {{"--hindcast", "24"}, "--hindcast needs --calibrate"},
        {{"--bound", "TransmissionIdu=0:1"}, "--bound needs --calibrate"},
        {{"--calibrate", "TransmissionIdu", "--data", Q(shortData.Path()), "--hindcast", "36"},
         "The registered history holds 40 months; a hindcast of 36 months needs at least 48."},
        // The preset has no epidemic: said in the terms of the command, with what to do instead.
        {{"--calibrate", "TransmissionIdu", "--scenario", "baseline"},
         "--calibrate: the Baseline preset has no epidemic (Multiplier 0), so there are no registered cases to "
         "fit; use --scenario pessimistic, or give --set Multiplier=..."},
        // A Multiplier the user set to 0 is named as such.
        {{"--calibrate", "TransmissionIdu", "--set", "Multiplier=0"}, "needs a Multiplier above 0"},
    };
    // ExpectRefusals also checks that standard output stays empty and that fit.json is never
    // created.
    ExpectRefusals(base, cases, dir.Path() / "fit.json");
}

} // namespace

TEST(CliCalibration, EveryHindcastFailingSaysWhereAndWithWhichValues)
{
    // Drug use that grows past any double: every hindcast overflows in its third month.
    TTempDir dir;
    // IduGrowth=1e300 makes the drug-using population overflow. The expected message names the run
    // at the scenario's own TransmissionIdu of 4 and the month and series where it overflowed.
    const TRun run = RunInProcess({"--data", SourceData, "--scenario", "pessimistic", "--set", "IduGrowth=1e300",
                                   "--calibrate", "TransmissionIdu", "--json", Q(dir.Path() / "fit.json")});
    // The arguments parse, so the status is CliArithmeticError, not CliBadArguments: the refusal
    // comes from the runs, not from the options.
    EXPECT_EQ(run.Status, CliArithmeticError) << run.Err;
    EXPECT_NE(run.Err.find("every hindcast run of the calibration failed on an arithmetic error; the hindcast at "
                           "the scenario's own values (TransmissionIdu=4) fails: Arithmetic failure in month 2 of "
                           "the run: overflow in new infections among drug users"),
              std::string::npos)
        << run.Err;
    // Even after the runs, no partial fit file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "fit.json"));
}
