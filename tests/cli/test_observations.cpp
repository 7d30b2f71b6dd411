// The batch runner with imported observations: the shipped example, yearly
// counts of the registered history, fitted through a hindcast and written
// with the model's value of each period; the Python reference's observations
// fitted back over the forecast; refusals exit 2 naming file, sheet, row and
// column.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "run_in_process.h"
#include "support/tempdir.h"

namespace {

// The example file that ships with the sources; the output and every error message name it by its
// file name alone, never by its full path.
const QString Example = QStringLiteral(VELMORA_SOURCE_DIR "/data/observations-example.csv");

// Reads the captured standard output as one JSON object; text that is not a JSON object gives an
// empty object, so the field checks below fail instead of crashing.
QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

TEST(CliObservations, TheShippedExampleIsFittedByAHindcastAndWrittenPerPeriod)
{
    // "--json -" sends the JSON to standard output, which the run captures in Out.
    const TRun run = RunInProcess({"--data", SourceData, "--scenario", "optimistic", "--start", "2002-01", "--end",
                                   "2004-12", "--calibrate", "TransmissionIdu,TransmissionNonIdu", "--observations",
                                   Example, "--hindcast", "36", "--starts", "2", "--json", "-"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const QJsonObject json = Json(run.Out);
    // The three years 1999 to 2001 of each group fall in the 36-month hindcast.
    EXPECT_EQ(json["FitStart"].toString(), "1999-01");
    // One file was given, so there is one entry; its SHA-256 is written as 64 hexadecimal
    // characters.
    const QJsonArray files = json["ObservationFiles"].toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject()["Name"].toString(), "observations-example.csv");
    EXPECT_EQ(files[0].toObject()["Sha256"].toString().size(), 64);
    const QJsonArray observations = json["Observations"].toArray();
    // Every row of the example is reported, whether or not it is compared with the model.
    ASSERT_EQ(observations.size(), 24);
    int compared = 0;
    for (const QJsonValue& value : observations) {
        const QJsonObject o = value.toObject();
        const int year = o["Period"].toString().toInt();
        // 36 months back from 2002-01 is 1999-01, so each row dated 1999 or later lies in the
        // hindcast and gets a model value; earlier rows are listed as before the hindcast start,
        // with no model value.
        const bool inHindcast = year >= 1999;
        EXPECT_EQ(o["Compared"].toBool(), inHindcast) << year;
        EXPECT_EQ(o["Place"].toString(), inHindcast ? "hindcast" : "before the hindcast start") << year;
        EXPECT_EQ(o["Model"].isDouble(), inHindcast) << year;
        EXPECT_EQ(o["File"].toString(), "observations-example.csv");
        compared += o["Compared"].toBool() ? 1 : 0;
    }
    // Only the rows dated 1999, 2000 and 2001 are compared, and six of the 24 rows fall in those
    // years.
    EXPECT_EQ(compared, 6);
    // 2001 among drug users: 81 946 registered.
    const QJsonObject last = observations[11].toObject();
    EXPECT_EQ(last["Period"].toString(), "2001");
    EXPECT_EQ(last["Group"].toString(), "idu");
    EXPECT_EQ(last["Value"].toDouble(), 81946);
    // Rows are counted with the header as row 1, so the twelfth data row is row 13; the refusal
    // test below uses the same numbering when it names row 2 of a file with one data row.
    EXPECT_EQ(last["Row"].toInt(), 13);
    EXPECT_GT(last["Model"].toDouble(), 0);
    // The first fitted parameter is the first name given to --calibrate.
    const QJsonArray params = json["Params"].toArray();
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].toObject()["Name"].toString(), "TransmissionIdu");
}

TEST(CliObservations, TheReferencesObservationsGiveItsRatesBack)
{
    // The reference's fixture history, as data files.
    TTempDir dir;
    // A steady series for each group, one value per line: drug users rise by 5 from 100 (100, 105,
    // … 815), the others by 1 from 20 (20 … 163).
    std::string drugUsers, others;
    for (int i = 0; i < 144; ++i) {
        drugUsers += std::to_string(100 + 5 * i) + "\n";
        others += std::to_string(20 + i) + "\n";
    }
    dir.Write("HIV_DrugUsers.txt", drugUsers);
    dir.Write("HIV_NonDrugUsers.txt", others);
    // No --hindcast is given, so the observations are compared over the forecast 2002-01 to
    // 2009-12.
    const TRun run =
        RunInProcess({"--data", Q(dir.Path()), "--scenario", "pessimistic", "--start", "2002-01", "--end", "2009-12",
                      "--calibrate", "TransmissionIdu,TransmissionNonIdu,TransmissionIduToNonIdu", "--observations",
                      QStringLiteral(VELMORA_SOURCE_DIR "/tests/analysis/reference-observations.csv"), "--starts", "4",
                      "--json", "-"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const QJsonArray params = Json(run.Out)["Params"].toArray();
    ASSERT_EQ(params.size(), 3);
    // Each tolerance is 0.5% of the expected rate: 0.03 of 6, 0.0025 of 0.5 and 0.004 of 0.8.
    EXPECT_NEAR(params[0].toObject()["Value"].toDouble(), 6.0, 0.03);
    EXPECT_NEAR(params[1].toObject()["Value"].toDouble(), 0.5, 0.0025);
    EXPECT_NEAR(params[2].toObject()["Value"].toDouble(), 0.8, 0.004);
}

TEST(CliObservations, RefusalsExitWithTwoNamingWhere)
{
    TTempDir dir;
    // "12x" is not a number; the message must place it by file name, row 2 (the first line after
    // the header) and column D, with that column's header in quotes.
    const std::string bad = dir.Write("bad.csv", "period;group;indicator;value\n2001;idu;registered;12x\n");
    // Repeats the example's registered count of idu for 2001, which is on row 13 of that file, so
    // giving both files makes a duplicate.
    const std::string copy = dir.Write("copy.csv", "period,group,indicator,value\n2001,idu,registered,5\n");
    // A valid calibration run, to which each case adds one faulty input.
    const QStringList fit = {"--data",  SourceData, "--scenario", "optimistic",  "--start",
                             "2002-01", "--end",    "2004-12",    "--calibrate", "TransmissionIdu"};
    // Each case pairs its extra arguments with text that the error stream must contain.
    const struct {
        QStringList Extra;
        std::string Message;
    } cases[] = {
        {{"--observations", QString::fromStdString(bad)}, "bad.csv, row 2, column D (\"value\")"},
        {{"--observations", Q(dir.Path() / "none.csv")}, "none.csv: cannot be opened"},
        {{"--observations", Example, "--observations", QString::fromStdString(copy)},
         "copy.csv, row 2: registered of idu for 2001 is also in observations-example.csv, row 13"},
        {{"--observations", Example, "--start", "2030-01", "--end", "2031-12"}, "None of the 24 observations"},
    };
    for (const auto& c : cases) {
        QStringList arguments = fit;
        // The JSON goes to a file here, so its absence after the run shows that the refusal came
        // before any output was written.
        arguments << c.Extra << "--json" << Q(dir.Path() / "out.json");
        const TRun run = RunInProcess(arguments);
        EXPECT_EQ(run.Status, 2) << run.Err;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.json"));
    }
    // Observations are fitted: without --calibrate they are refused.
    const TRun alone = RunInProcess({"--data", SourceData, "--observations", Example});
    EXPECT_EQ(alone.Status, 2);
    EXPECT_NE(alone.Err.find("--calibrate"), std::string::npos) << alone.Err;
}

// --save-scenario keeps the observations a fit read, with their file's name
// and SHA-256; a fit of that scenario file without --observations fits them
// again to the same values. A source file changed or gone since is said on
// the error stream, and the saved observations are fitted all the same.
TEST(CliObservations, AScenarioFileKeepsItsObservations)
{
    TTempDir dir;
    // The fit reads a copy, so the test can later change and delete it without touching the
    // shipped example.
    QFile::copy(Example, Q(dir.Path() / "obs.csv"));
    // The same fit options are used for every run, so only the source of the observations differs
    // between the runs.
    const QStringList fit = {"--calibrate", "TransmissionIdu,TransmissionNonIdu",
                             "--hindcast",  "36",
                             "--starts",    "2",
                             "--json",      "-"};
    const QString scenario = Q(dir.Path() / "s.vsc");
    const TRun saved =
        RunInProcess(QStringList{"--data", SourceData, "--scenario", "optimistic", "--start", "2002-01", "--end",
                                 "2004-12", "--observations", Q(dir.Path() / "obs.csv"), "--save-scenario", scenario} +
                     fit);
    ASSERT_EQ(saved.Status, 0) << saved.Err;
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
    // Saving observations writes version 2 of the scenario format.
    EXPECT_EQ(doc["version"].toInt(), 2);
    const QJsonArray sets = doc["observations"].toArray();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].toObject()["file"].toString(), "obs.csv");
    // The stored hash must be the same one the fit reported for the file it read.
    EXPECT_EQ(sets[0].toObject()["sha256"].toString(),
              Json(saved.Out)["ObservationFiles"].toArray()[0].toObject()["Sha256"].toString());
    EXPECT_EQ(sets[0].toObject()["rows"].toArray().size(), 24);

    const auto params = [](const TRun& run) { return Json(run.Out)["Params"].toArray(); };
    // No --observations is given, so the rows come only from the scenario file.
    const QStringList again = QStringList{"--data", SourceData, "--scenario-file", scenario} + fit;
    const TRun same = RunInProcess(again);
    ASSERT_EQ(same.Status, 0) << same.Err;
    // An unchanged source file raises no warning.
    EXPECT_EQ(same.Err.find("warning"), std::string::npos) << same.Err;
    EXPECT_EQ(params(same), params(saved));
    EXPECT_EQ(Json(same.Out)["Observations"].toArray().size(), 24);

    {
        // The QFile closes when the block ends, so the appended row is on disk before the next run
        // reads the file.
        QFile grown(Q(dir.Path() / "obs.csv"));
        ASSERT_TRUE(grown.open(QIODevice::Append));
        grown.write("1990,total,deaths,1\n");
    }
    const TRun changed = RunInProcess(again);
    ASSERT_EQ(changed.Status, 0) << changed.Err;
    EXPECT_NE(changed.Err.find("obs.csv has changed since it was saved"), std::string::npos) << changed.Err;
    // The warning does not change the fit: the saved rows give the first fit's parameters exactly.
    EXPECT_EQ(params(changed), params(saved));

    std::filesystem::remove(dir.Path() / "obs.csv");
    const TRun missing = RunInProcess(again);
    ASSERT_EQ(missing.Status, 0) << missing.Err;
    // The message quotes the stored file name and gives the scenario file's full path.
    EXPECT_NE(missing.Err.find("\"obs.csv\" of " + (dir.Path() / "s.vsc").string() + " is not found"),
              std::string::npos)
        << missing.Err;
    EXPECT_EQ(params(missing), params(saved));
}

} // namespace
