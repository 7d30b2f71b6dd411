// velmora-cli as a real process (ctest passes the binary in VELMORA_CLI): the
// output formats, values checked by hand from the model's formulas, the exit
// statuses, and chart images drawn without any display.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "model/datafile.h"
#include "run_process.h"
#include "support/tempdir.h"

namespace {

// The source tree's data folder, fixed at build time through VELMORA_SOURCE_DIR.
const QString SourceData = QStringLiteral(VELMORA_SOURCE_DIR "/data");
constexpr double Population = 144000000;

// Uses the parent's environment unless a caller passes a reduced one, as ChartsWithoutADisplay
// does.
TProcessRun RunCli(const QStringList& arguments,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return RunCliProcess(arguments, environment);
}

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A parse failure is a nonfatal expectation, so the test goes on with the empty object that
// fromJson then gives.
QJsonObject ParseJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// Unlike the posterior tests' splitter, empty lines are skipped, so a trailing newline adds no
// row. Empty cells between commas are kept.
std::vector<QStringList> CsvRows(const std::string& text)
{
    std::vector<QStringList> rows;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(','));
    return rows;
}

} // namespace

TEST(CliProcess, CsvOfAKnownPeriod)
{
    TTempDir dir;
    const TProcessRun run = RunCli({"--data", SourceData, "--scenario", "optimistic", "--start", "2002-04", "--end",
                                    "2012-12", "--csv", Q(dir.Path() / "r.csv")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const std::vector<QStringList> rows = CsvRows(dir.Read("r.csv"));
    // 9 months of 2002 (April to December) plus 10 full years × 12 gives 129.
    ASSERT_EQ(rows.size(), 1u + 129u); // April 2002 to December 2012
    const QStringList& header = rows[0];
    ASSERT_EQ(header.size(), 23);
    EXPECT_EQ(header[0], "Month");
    EXPECT_EQ(header[1], "NewInfectionsNonIdu");
    EXPECT_EQ(header[22], "Consumption");
    // Row 1 is the first month, so row 9 is December 2002 and row 10 crosses into 2003.
    EXPECT_EQ(rows[1][0], "2002-04");
    EXPECT_EQ(rows[9][0], "2002-12");
    EXPECT_EQ(rows[10][0], "2003-01");
    EXPECT_EQ(rows[129][0], "2012-12");
    for (const QStringList& row : rows)
        EXPECT_EQ(row.size(), 23);

    // Month 0: GDP and capital are 1 in index units, scaled to trillion roubles;
    // effective labour is its own month-0 value, 1.
    EXPECT_EQ(rows[1][header.indexOf("GdpLevel")], "9.049");
    EXPECT_EQ(rows[1][header.indexOf("FixedCapital")], "16.021");
    EXPECT_EQ(rows[1][header.indexOf("EffectiveLabour")], "1");
    // The public investment rate holds the same value in the first and last months of this preset.
    EXPECT_EQ(rows[1][header.indexOf("PublicInvestmentRate")].toDouble(),
              rows[129][header.indexOf("PublicInvestmentRate")].toDouble());

    const std::string summary = run.Out.toStdString();
    EXPECT_NE(summary.find("Scenario: Optimistic"), std::string::npos) << summary;
    // With --csv going to a file, the summary for people is on standard output.
    EXPECT_NE(summary.find("Period: 2002-04 to 2012-12, 129 months"), std::string::npos) << summary;
}

TEST(CliProcess, JsonCarriesTheHistoryInFront)
{
    // Baseline with Multiplier 2: history element i is 2 * registered cases / population.
    TTempDir dir;
    const TProcessRun run = RunCli({"--data", SourceData, "--start", "2002-04", "--end", "2002-09", "--set",
                                    "Multiplier=2", "--json", "-", "--csv", Q(dir.Path() / "r.csv")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("Scenario: Baseline (Multiplier=2)")) << run.Err.toStdString();

    const QJsonObject root = ParseJson(run.Out);
    EXPECT_EQ(root["StartMonth"].toInt(), 4);
    EXPECT_EQ(root["StartYear"].toInt(), 2002);
    EXPECT_EQ(root["MonthCount"].toInt(), 6);
    const QJsonObject series = root["series"].toObject();
    // 22 series: the CSV's 23 columns without Month.
    EXPECT_EQ(series.size(), 22);
    for (const QString& name : series.keys()) {
        const bool history = name.startsWith("NewInfections");
        // The NewInfections series carry 144 history months in front of the 6 forecast months (150
        // in all). Every other series has only the 6.
        EXPECT_EQ(series[name].toArray().size(), history ? 150 : 6) << name.toStdString();
    }

    TSeries drugUsers;
    // The history file is read with '.' as its decimal point.
    LoadDataFile(SourceData.toStdString() + "/HIV_DrugUsers.txt", drugUsers, '.');
    const QJsonArray idu = series["NewInfectionsIdu"].toArray();
    double infected = 0;
    // Each history element is drugUsers[i] × 2 / 144 000 000. The sum of these shares is what
    // InfectedIdu starts from.
    for (std::uint32_t i = 0; i < 144; ++i) {
        EXPECT_DOUBLE_EQ(idu[i].toDouble(), drugUsers[i] * 2 / Population) << i;
        infected += drugUsers[i] * 2 / Population;
    }
    // Element 144, the first forecast month, is twice the last history month's share: 2 ×
    // (drugUsers[143] × 2 / Population).
    EXPECT_DOUBLE_EQ(idu[144].toDouble(), 2 * drugUsers[143] * 2 / Population);
    EXPECT_DOUBLE_EQ(series["InfectedIdu"].toArray()[0].toDouble(), infected);

    // The CSV row of forecast month t holds element 144 + t of the same series.
    const std::vector<QStringList> rows = CsvRows(dir.Read("r.csv"));
    ASSERT_EQ(rows.size(), 7u);
    const qsizetype column = rows[0].indexOf("NewInfectionsIdu");
    // CSV row 1 + t and JSON element 144 + t are the same forecast month; the +1 skips the header
    // row.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(rows[1 + t][column].toDouble(), idu[144 + t].toDouble()) << t;
}

TEST(CliProcess, BaselineHasNoInfectionWithMultiplierZero)
{
    // No --scenario and no --set: the baseline's infection, death and cost series must all be
    // exactly zero.
    const TProcessRun run = RunCli({"--data", SourceData, "--json", "-"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QJsonObject series = ParseJson(run.Out)["series"].toObject();
    for (const char* name : {"HivInfected", "HivDeaths", "InfectedIdu", "NewInfectionsIdu", "HivTreatmentCost"})
        for (const QJsonValue& value : series[name].toArray())
            ASSERT_EQ(value.toDouble(), 0.0) << name;
}

TEST(CliProcess, PresentValueOfTwoMonths)
{
    // N = 2: Y[0] + Y[1] / (1 + 0.03 / 12), GDP in index units (trillion roubles / 9.049).
    const TProcessRun run = RunCli(
        {"--data", SourceData, "--scenario", "pessimistic", "--start", "2002-04", "--end", "2002-05", "--json", "-"});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const QJsonObject root = ParseJson(run.Out);
    const QJsonArray gdp = root["series"].toObject()["GdpLevel"].toArray();
    ASSERT_EQ(gdp.size(), 2);
    // 0.03 / 12 = 0.0025, hence the divisor 1.0025 for the second month. Dividing by 9.049 turns
    // trillion roubles back into index units.
    EXPECT_NEAR(root["GdpPresentValue"].toDouble(), gdp[0].toDouble() / 9.049 + gdp[1].toDouble() / 9.049 / 1.0025,
                1e-12);
}

TEST(CliProcess, ErrorExitsWriteNoFile)
{
    TTempDir dir;
    struct TCase {
        QStringList Arguments;
        int Status;
        const char* ErrPart;
    };
    // Exit statuses: 2 for bad arguments, 3 for a data folder without the history files, and 4 for
    // a model run that fails in its first month.
    const TCase cases[] = {
        {{"--scenario", "worst"}, 2, "--scenario must be one of"},
        {{"--set", "Taxrate=3"}, 2, "valid names: PreventionBudget, ArvCoverage"},
        {{"--start", "2002-04", "--end", "2052-04"}, 2, "!!!Forecasting period is from 2 months to 50 years!!!"},
        {{"--data", Q(dir.Path() / "absent")}, 3, "HIV_NonDrugUsers.txt"},
        {{"--scenario", "user", "--set", "LabourForceShare=0", "--start", "2002-04"}, 4, "run failed in 2002-04: "},
    };
    for (const TCase& c : cases) {
        // kept.json is reset before each case, so one case's damage cannot carry over into the
        // next.
        dir.Write("kept.json", "{}");
        QStringList arguments{"--data", SourceData};
        arguments << c.Arguments << "--json" << Q(dir.Path() / "kept.json") << "--csv" << Q(dir.Path() / "new.csv");
        const TProcessRun run = RunCli(arguments);
        const std::string shown = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Status, c.Status) << shown << "\n" << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.ErrPart))) << shown << "\n" << run.Err.toStdString();
        // A failed run prints nothing to standard output and leaves kept.json as it was. It
        // creates no new.csv and leaves no other file, hidden ones included.
        EXPECT_TRUE(run.Out.isEmpty()) << shown;
        EXPECT_EQ(dir.Read("kept.json"), "{}") << shown;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new.csv")) << shown;
        EXPECT_EQ(QDir(Q(dir.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.json"}) << shown;
    }
}

TEST(CliProcess, ChartsWithoutADisplay)
{
    TTempDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables Qt has no display to use, so the charts must still be drawn off
    // screen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    const TProcessRun run = RunCli({"--data", SourceData, "--scenario", "pessimistic", "--vs", "user", "--charts",
                                    Q(dir.Path() / "charts"), "--size", "300x200"},
                                   environment);
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    // Ten charts are expected, sorted by name, their number prefixes setting the order. Each PNG
    // must have exactly the size given by --size.
    const QStringList names = QDir(Q(dir.Path() / "charts")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"01-GdpLevel.png", "02-EffectiveLabour.png", "03-HivInfected.png",
                                  "04-BudgetBalance.png", "05-HivTreatmentCost.png", "06-FixedCapital.png",
                                  "07-GdpGrowth.png", "08-HivDeaths.png", "09-Investment.png", "10-Consumption.png"}));
    for (const QString& name : names)
        EXPECT_EQ(QImage(Q(dir.Path() / "charts") + "/" + name).size(), QSize(300, 200)) << name.toStdString();
    EXPECT_TRUE(run.Out.contains("Compared with: User-defined")) << run.Out.toStdString();
}

// ---- Scenario files and the comparison table ----

namespace {

// The JSON of one run, for values worked out from its series.
QJsonObject RunJson(const QStringList& arguments)
{
    // A fixed period of October 2002 to December 2007 (3 + 60 = 63 months) with JSON on standard
    // output. The caller's options are appended after these.
    QStringList all{"--data", SourceData, "--start", "2002-10", "--end", "2007-12", "--json", "-"};
    const TProcessRun run = RunCli(all << arguments);
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    return ParseJson(run.Out);
}

// Sums from index from to the end. A series that is absent reads as an empty array and gives 0.
double SeriesSum(const QJsonObject& root, const char* name, int from = 0)
{
    const QJsonArray values = root["series"].toObject()[name].toArray();
    double sum = 0;
    for (int i = from; i < values.size(); ++i)
        sum += values[i].toDouble();
    return sum;
}

} // namespace

TEST(CliProcess, SavedScenarioRunsAsTheOptionsDid)
{
    TTempDir dir;
    const QString file = Q(dir.Path() / "arv.vsc");
    const QStringList scenario{"--scenario",     "optimistic", "--set",
                               "ArvCoverage=50", "--set",      "TaxRate=0.30000000000000004"};
    const TProcessRun saved = RunCli(QStringList{"--data", SourceData, "--start", "2002-10", "--end", "2007-12", "--vs",
                                                 "pessimistic", "--save-scenario", file}
                                     << scenario);
    ASSERT_EQ(saved.Status, 0) << saved.Err.toStdString();
    // The file fixes the period and the compared preset: none is given here.
    const TProcessRun fromFile = RunCli({"--data", SourceData, "--scenario-file", file, "--json", "-"});
    ASSERT_EQ(fromFile.Status, 0) << fromFile.Err.toStdString();
    EXPECT_EQ(ParseJson(fromFile.Out), RunJson(scenario));
    EXPECT_TRUE(fromFile.Err.contains("Compared with: Pessimistic")) << fromFile.Err.toStdString();
    EXPECT_TRUE(fromFile.Err.contains("Period: 2002-10 to 2007-12, 63 months")) << fromFile.Err.toStdString();
}

TEST(CliProcess, SummaryOfScenarioFilesAndTheScenario)
{
    TTempDir dir;
    const QString a = Q(dir.Path() / "a.vsc"), b = Q(dir.Path() / "b.vsc");
    for (const auto& [file, preset] : {std::pair{a, "optimistic"}, std::pair{b, "pessimistic"}}) {
        const TProcessRun saved = RunCli({"--data", SourceData, "--scenario", preset, "--start", "2002-10", "--end",
                                          "2007-12", "--save-scenario", file});
        ASSERT_EQ(saved.Status, 0) << saved.Err.toStdString();
    }
    // Two files and then a preset: the summary rows follow this order, Optimistic, Pessimistic,
    // Baseline.
    const TProcessRun run = RunCli({"--data", SourceData, "--scenario-file", a, "--scenario-file", b, "--scenario",
                                    "baseline", "--summary", Q(dir.Path() / "s.csv")});
    ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
    const std::vector<QStringList> rows = CsvRows(dir.Read("s.csv"));
    ASSERT_EQ(rows.size(), 4u);
    const QStringList& header = rows[0];
    EXPECT_EQ(header[0], "Scenario");
    EXPECT_EQ(header.back(), "Error");
    EXPECT_EQ(rows[1][0], "Optimistic");
    EXPECT_EQ(rows[2][0], "Pessimistic");
    EXPECT_EQ(rows[3][0], "Baseline");

    // Finds a column by the start of its title, because the titles end in a unit in parentheses. A
    // missing column fails the test and reads as 0.
    const auto cell = [&](int row, const char* title) {
        for (qsizetype c = 0; c < header.size(); ++c)
            if (header[c].startsWith(QLatin1String(title)))
                return rows[row][c].toDouble();
        ADD_FAILURE() << "no column " << title;
        return 0.0;
    };
    const QJsonObject pessimistic = RunJson({"--scenario", "pessimistic"});
    // The same preset with Multiplier 0 gives the GDP without the epidemic. The difference from
    // the pessimistic run is the GDP lost to HIV.
    const QJsonObject healthy = RunJson({"--scenario", "pessimistic", "--set", "Multiplier=0"});
    const double pv = pessimistic["GdpPresentValue"].toDouble();
    EXPECT_EQ(cell(2, "GDP present value ("), pv);
    EXPECT_EQ(cell(2, "GDP present value lost to HIV ("), healthy["GdpPresentValue"].toDouble() - pv);
    // Shares per month of 144 million people, after the 144 months of history.
    EXPECT_NEAR(cell(2, "New infections ("),
                (SeriesSum(pessimistic, "NewInfectionsIdu", 144) + SeriesSum(pessimistic, "NewInfectionsNonIdu", 144)) *
                    Population,
                1e-6);
    EXPECT_NEAR(cell(2, "HIV deaths ("), SeriesSum(pessimistic, "HivDeaths") * 1e5, 1e-6);
    EXPECT_NEAR(cell(2, "Treatment cost ("), SeriesSum(pessimistic, "HivTreatmentCost") / 12, 1e-12);
    const QJsonArray infected = pessimistic["series"].toObject()["HivInfected"].toArray();
    // Element 62 is the last of the 63 months.
    EXPECT_EQ(cell(2, "HIV-infected in the last month"), infected[62].toDouble());
    // The baseline has no epidemic to lose GDP to.
    EXPECT_EQ(cell(3, "GDP present value lost to HIV ("), 0.0);
}

TEST(CliProcess, BadScenarioFileExitsNamingTheKey)
{
    TTempDir dir;
    // A version 1 file whose TaxRate is text rather than a number.
    const std::string bad = dir.Write("bad.vsc", "{\"format\": \"velmora-scenario\", \"version\": 1, \"parameters\": "
                                                 "{\"TaxRate\": \"high\"}, \"period\": {}}");
    const TProcessRun run = RunCli(
        {"--data", SourceData, "--scenario-file", QString::fromStdString(bad), "--summary", Q(dir.Path() / "s.csv")});
    // Status 2, with an error that names both the file's path and the key under "parameters.". The
    // summary file must not be written.
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.contains(QString::fromStdString(bad))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("\"parameters.")) << run.Err.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "s.csv"));
}
