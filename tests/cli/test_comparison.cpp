// The batch runner's comparison of scenario files: one period for every row,
// every row written when one of them fails, and what the table was made
// against (the period, the reference, the data files, the program) recorded
// in the CSV and the workbook.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstdlib>

#include "model/parameters.h"
#include "model/ranges.h"
#include "cli/options.h"
#include "run_in_process.h"
#include "scenario/scenariodoc.h"
#include "support/tempdir.h"
#include "velmora/version.h"

namespace {

// A scenario file of preset's parameters (with overrides) over start..end.
std::string ScenarioFile(const TTempDir& dir, const std::string& name, TPreset preset, int startYear, int endYear,
                         const std::vector<std::pair<double TScenarioParams::*, double>>& overrides = {})
{
    TScenarioDoc doc;
    doc.Name = name;
    doc.Params = PresetParams(preset);
    for (const auto& [member, value] : overrides)
        doc.Params.*member = value;
    doc.StartMonth = 1;
    doc.StartYear = startYear;
    doc.EndMonth = 12;
    doc.EndYear = endYear;
    return dir.Write(name + ".vsc", WriteScenarioDoc(doc));
}

std::vector<QStringList> CsvRows(const std::string& text)
{
    std::vector<QStringList> rows;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(','));
    return rows;
}

// The cell of row under the column whose title starts with title.
QString Cell(const std::vector<QStringList>& rows, std::size_t row, const QString& title)
{
    for (qsizetype c = 0; c < rows[0].size(); ++c)
        if (rows[0][c].startsWith(title))
            return rows[row][c];
    ADD_FAILURE() << "no column " << title.toStdString();
    return {};
}

// The GDP present value of one run over start..end, from its JSON.
double PresentValue(const QStringList& scenario, const char* start, const char* end)
{
    const TRun run =
        RunInProcess(QStringList{"--data", SourceData, "--start", start, "--end", end, "--json", "-"} + scenario);
    EXPECT_EQ(run.Status, 0) << run.Err;
    const std::string key = "{\"GdpPresentValue\": ";
    EXPECT_EQ(run.Out.rfind(key, 0), 0u) << run.Out.substr(0, 80);
    return std::stod(run.Out.substr(key.size()));
}

// One member of a zip archive, through the unzip program.
std::string ZipMember(const TTempDir& dir, const std::string& archive, const std::string& member)
{
    const std::string out = (dir.Path() / "member.xml").string();
    const std::string command = "unzip -p '" + archive + "' '" + member + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.Read("member.xml");
}

std::string Sha256(const QString& file)
{
    QFile data(file);
    EXPECT_TRUE(data.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(data.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace

// Files over different periods are refused unless --start and --end give one;
// files that agree run over theirs; every row is run over the one period.
TEST(CliComparison, EveryRowRunsOverTheOnePeriod)
{
    TTempDir dir;
    const QString shortFile = QString::fromStdString(ScenarioFile(dir, "short", TPreset::Optimistic, 2003, 2007));
    const QString longFile = QString::fromStdString(ScenarioFile(dir, "long", TPreset::Pessimistic, 2003, 2022));
    const QString sameFile = QString::fromStdString(ScenarioFile(dir, "same", TPreset::Pessimistic, 2003, 2007));
    const QString csv = Q(dir.Path() / "s.csv");

    // Different periods: exit 2 naming each file's period, nothing written.
    TRun run = RunInProcess(
        {"--data", SourceData, "--scenario-file", shortFile, "--scenario-file", longFile, "--summary", csv});
    EXPECT_EQ(run.Status, CliBadArguments);
    for (const char* part : {"short.vsc: 2003-01 to 2007-12", "long.vsc: 2003-01 to 2022-12", "--start and --end"})
        EXPECT_NE(run.Err.find(part), std::string::npos) << part << "\n" << run.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "s.csv"));

    struct TCase {
        QStringList Arguments;
        const char *Start, *End;
    };
    const TCase cases[] = {
        {{"--scenario-file", shortFile, "--scenario-file", longFile, "--start", "2004-01", "--end", "2015-06"},
         "2004-01",
         "2015-06"},
        {{"--scenario-file", shortFile, "--scenario-file", sameFile}, "2003-01", "2007-12"},
    };
    for (const TCase& c : cases) {
        run = RunInProcess(QStringList{"--data", SourceData, "--summary", csv} + c.Arguments);
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::vector<QStringList> rows = CsvRows(dir.Read("s.csv"));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(Cell(rows, 1, "GDP present value (").toDouble(),
                  PresentValue({"--scenario", "optimistic"}, c.Start, c.End));
        EXPECT_EQ(Cell(rows, 2, "GDP present value (").toDouble(),
                  PresentValue({"--scenario", "pessimistic"}, c.Start, c.End));
        for (std::size_t r = 1; r < 3; ++r)
            EXPECT_EQ(Cell(rows, r, "Period"), QStringLiteral("%1 to %2").arg(c.Start, c.End));
    }
}

// A row whose run fails is written with its error, the others with their
// values, in the CSV and the workbook; the status is 4 after writing. The
// failing row may be the scenario the command runs or a later one.
TEST(CliComparison, AFailingRowIsWrittenWithItsError)
{
    TTempDir dir;
    const QString good = QString::fromStdString(ScenarioFile(dir, "good", TPreset::Optimistic, 2003, 2007));
    const QString bad = QString::fromStdString(
        ScenarioFile(dir, "bad", TPreset::UserDefined, 2003, 2007, {{&TScenarioParams::LabourForceShare, 0}}));
    const std::string csv = (dir.Path() / "s.csv").string(), xlsx = (dir.Path() / "c.xlsx").string();
    const QStringList orders[] = {{good, bad}, {bad, good}};
    for (const QStringList& files : orders) {
        std::filesystem::remove(csv);
        std::filesystem::remove(xlsx);
        const TRun run =
            RunInProcess({"--data", SourceData, "--scenario-file", files[0], "--scenario-file", files[1], "--summary",
                          QString::fromStdString(csv), "--xlsx", QString::fromStdString(xlsx)});
        EXPECT_EQ(run.Status, CliArithmeticError) << run.Err;
        EXPECT_NE(run.Err.find("bad"), std::string::npos) << run.Err;
        const std::vector<QStringList> rows = CsvRows(dir.Read("s.csv"));
        ASSERT_EQ(rows.size(), 3u);
        const std::size_t badRow = files[0] == bad ? 1 : 2, goodRow = 3 - badRow;
        EXPECT_EQ(rows[badRow][0], "bad");
        EXPECT_TRUE(Cell(rows, badRow, "GDP present value (").isEmpty());
        EXPECT_FALSE(rows[badRow].back().isEmpty()) << "no error for the failed row";
        EXPECT_EQ(rows[goodRow][0], "good");
        EXPECT_EQ(Cell(rows, goodRow, "GDP present value (").toDouble(),
                  PresentValue({"--scenario", "optimistic"}, "2003-01", "2007-12"));
        EXPECT_TRUE(rows[goodRow].back().isEmpty());
        EXPECT_NE(ZipMember(dir, xlsx, "xl/worksheets/sheet1.xml").find(rows[badRow].back().toStdString()),
                  std::string::npos);
    }
}

// The CSV and the workbook record the period, the reference, the SHA-256 of
// each data file and the program's version; each scenario sheet states the period.
TEST(CliComparison, ExportsRecordWhatTheyWereMadeAgainst)
{
    TTempDir dir;
    const std::string xlsx = (dir.Path() / "c.xlsx").string();
    const TRun run = RunInProcess({"--data", SourceData, "--scenario", "pessimistic", "--vs", "optimistic", "--start",
                                   "2002-04", "--end", "2004-09", "--summary", Q(dir.Path() / "s.csv"), "--xlsx",
                                   QString::fromStdString(xlsx)});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string nonUsers = Sha256(SourceData + "/HIV_NonDrugUsers.txt");
    const std::string users = Sha256(SourceData + "/HIV_DrugUsers.txt");
    const std::vector<QStringList> rows = CsvRows(dir.Read("s.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].back(), "Error");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(Cell(rows, r, "Period"), "2002-04 to 2004-09");
        EXPECT_EQ(Cell(rows, r, "Reference"), "none");
        EXPECT_EQ(Cell(rows, r, "HIV_NonDrugUsers.txt SHA-256").toStdString(), nonUsers);
        EXPECT_EQ(Cell(rows, r, "HIV_DrugUsers.txt SHA-256").toStdString(), users);
        EXPECT_EQ(Cell(rows, r, "Program version"), VELMORA_RELEASE);
    }
    const std::string summary = ZipMember(dir, xlsx, "xl/worksheets/sheet1.xml");
    for (const std::string& part :
         {std::string("2002-04 to 2004-09"), nonUsers, users, std::string(VELMORA_RELEASE), std::string("none")})
        EXPECT_NE(summary.find(part), std::string::npos) << part;
    for (const char* sheet : {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"})
        EXPECT_NE(ZipMember(dir, xlsx, sheet).find("2002-04 to 2004-09"), std::string::npos) << sheet;
}

// A scenario file's uncertainty ranges are the ranges of --runs and --tornado
// unless --vary or --vary-all give others.
TEST(CliComparison, ScenarioFileRangesFeedTheAnalyses)
{
    TTempDir dir;
    TScenarioDoc doc;
    doc.Params = PresetParams(TPreset::Pessimistic);
    doc.EndYear = 2012;
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate")),
                      idu = ParameterIndex(*FindParameter("TransmissionIdu"));
    doc.Ranges[tax] = UniformRange(tax, 30, 40);
    doc.Ranges[idu] = TriangularRange(idu, 2, 3, 5);
    const QString file = QString::fromStdString(dir.Write("ranged.vsc", WriteScenarioDoc(doc)));
    const std::vector<TParamRange> fromFile = {TriangularRange(idu, 2, 3, 5), UniformRange(tax, 30, 40)};
    std::vector<TParamRange> sorted = fromFile;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Field < b.Field; });

    struct TCase {
        QStringList Arguments;
        std::vector<TParamRange> Ranges;
    };
    const TCase cases[] = {
        {{"--runs", "10"}, sorted},
        {{"--tornado", "GdpPresentValue"}, sorted},
        {{"--runs", "10", "--vary", "TaxRate=1:2"}, {UniformRange(tax, 1, 2)}},
        {{"--tornado", "GdpPresentValue", "--vary", "TaxRate=1:2"}, {UniformRange(tax, 1, 2)}},
    };
    for (const TCase& c : cases) {
        const TCliParseResult parsed =
            ParseCliArguments(QStringList{"velmora-cli", "--scenario-file", file} + c.Arguments, Today);
        const std::string shown = c.Arguments.join(' ').toStdString();
        ASSERT_EQ(parsed.Kind, TCliParseResult::TKind::Run) << shown << ": " << parsed.Text.toStdString();
        const std::vector<TParamRange>& ranges =
            parsed.Options.Ensemble ? parsed.Options.Ensemble->Ranges : parsed.Options.Tornado->Ranges;
        EXPECT_EQ(ranges, c.Ranges) << shown;
    }
}
