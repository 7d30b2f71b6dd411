// Paths in the batch runner: --path and --vs-path read in process (the shared
// table of bad paths exits 2 naming the parameter), and as a real process a
// path saved with --save-scenario runs again from --scenario-file with the
// same figures.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <numeric>

#include "cli/options.h"
#include "cli/reproduce.h"
#include "support/path_refusals.h"
#include "support/tempdir.h"

namespace {

// A fixed today, so the default start month is 2026-11.
const QDate Today(2026, 12, 15);

TCliParseResult Parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("velmora-cli"));
    return ParseCliArguments(arguments, Today);
}

// Rebuilds a refusal row as command-line text, NAME=MONTH:VALUE[@SHAPE],…; only the first
// character of Shape is tested, so an empty Shape leaves out the "@" part.
QString PathOption(const TPathRefusal& row)
{
    QStringList knots;
    for (const TKnotText& knot : row.Knots)
        knots << QStringLiteral("%1:%2%3").arg(QLatin1String(knot.Month), QLatin1String(knot.Value),
                                               *knot.Shape ? QStringLiteral("@") + QLatin1String(knot.Shape)
                                                           : QString());
    return QLatin1String(row.Param) + QLatin1Char('=') + knots.join(QLatin1Char(','));
}

} // namespace

TEST(CliPaths, PathsAndShapesAreRead)
{
    // The last TaxRate knot has no "@shape" and is expected as Linear.
    const TCliParseResult result = Parse({"--scenario", "pessimistic", "--path", "ArvCoverage=2026-11:0,2030-12:50",
                                          "--path", "TaxRate=2025-01:47.2@step,2028-01:40@scurve,2031-06:38", "--vs",
                                          "user", "--vs-path", "IduGrowth=2027-03:5"});
    ASSERT_EQ(result.Kind, TCliParseResult::TKind::Run) << result.Text.toStdString();
    const TScenarioParams& p = result.Options.Scenario.Params;
    const TParamPath arv{{{CalendarMonth(2026, 11), 0, TPathShape::Linear}, {CalendarMonth(2030, 12), 50}}};
    const TParamPath tax{{{CalendarMonth(2025, 1), 47.2, TPathShape::Step},
                          {CalendarMonth(2028, 1), 40, TPathShape::SCurve},
                          {CalendarMonth(2031, 6), 38, TPathShape::Linear}}};
    ASSERT_NE(p.Paths.Find(&TScenarioParams::ArvCoverage), nullptr);
    EXPECT_EQ(*p.Paths.Find(&TScenarioParams::ArvCoverage), arv);
    ASSERT_NE(p.Paths.Find(&TScenarioParams::TaxRate), nullptr);
    EXPECT_EQ(*p.Paths.Find(&TScenarioParams::TaxRate), tax);
    // The constants stay the preset's.
    EXPECT_EQ(p.TaxRate, PresetParams(TPreset::Pessimistic).TaxRate);
    ASSERT_TRUE(result.Options.Versus);
    // --path applies only to the main scenario: the compared scenario has just its one --vs-path
    // entry.
    EXPECT_EQ(result.Options.Versus->Params.Paths.Entries().size(), 1u);
    EXPECT_NE(result.Options.Versus->Params.Paths.Find(&TScenarioParams::IduGrowth), nullptr);
}

TEST(CliPaths, BadPathsExitTwoNamingTheParameter)
{
    // Every shared refusal row is tried under both flags; --vs-path rows get "--vs user" in front
    // so that a compared scenario exists.
    for (const char* flag : {"--path", "--vs-path"})
        for (const TPathRefusal& row : PathRefusals()) {
            QStringList arguments{QLatin1String(flag), PathOption(row)};
            if (QLatin1String(flag) == QLatin1String("--vs-path"))
                arguments = QStringList{"--vs", "user"} + arguments;
            const TCliParseResult result = Parse(arguments);
            const std::string shown = arguments.join(' ').toStdString();
            EXPECT_EQ(result.Kind, TCliParseResult::TKind::Error) << row.What << ": " << shown;
            EXPECT_EQ(result.ExitCode, CliBadArguments) << shown;
            EXPECT_TRUE(result.Text.contains(QLatin1String(flag))) << shown << ": " << result.Text.toStdString();
            EXPECT_TRUE(result.Text.contains(QLatin1String(row.Param))) << shown << ": " << result.Text.toStdString();
            // Only rows with a positive BadKnot require the message to name that knot.
            if (row.BadKnot > 0) {
                EXPECT_TRUE(result.Text.contains(QStringLiteral("knot %1").arg(row.BadKnot)))
                    << shown << ": " << result.Text.toStdString();
            }
        }
    // Forms only the command line has.
    const TCliParseResult twice = Parse({"--path", "TaxRate=2026-11:1", "--path", "TaxRate=2027-11:2"});
    EXPECT_EQ(twice.ExitCode, CliBadArguments);
    EXPECT_TRUE(twice.Text.contains(QLatin1String("given twice"))) << twice.Text.toStdString();
    // A knot with a month but no ":VALUE" is refused as knot 1.
    const TCliParseResult noValue = Parse({"--path", "TaxRate=2026-11"});
    EXPECT_EQ(noValue.ExitCode, CliBadArguments);
    EXPECT_TRUE(noValue.Text.contains(QLatin1String("knot 1"))) << noValue.Text.toStdString();
}

// --vary NAME@K and --vary-month NAME@K: ranges on the value and on the month
// of knot K of NAME's path, for the ensemble and the tornado, named by the
// knot's month, and written back on the reproduce line as they were given.
TEST(CliPaths, KnotRangesAreReadAndWrittenBack)
{
    // A path with two knots: knot 1 at 2026-11 and knot 2 at 2030-12.
    const QStringList path{"--scenario", "pessimistic", "--path", "ArvCoverage=2026-11:0,2030-12:50"};
    for (const char* mode : {"--runs", "--tornado"}) {
        SCOPED_TRACE(mode);
        // Both analyses take the same ranges; the ensemble makes 50 runs written as CSV to
        // standard output, and the tornado is asked for HivDeathsTotal.
        const QStringList analysis = QLatin1String(mode) == QLatin1String("--runs")
                                         ? QStringList{"--runs", "50", "--csv", "-"}
                                         : QStringList{"--tornado", "HivDeathsTotal"};
        const TCliParseResult result = Parse(path + analysis +
                                             QStringList{"--vary", "ArvCoverage@2=40:60", "--vary-month",
                                                         "ArvCoverage@2=-12:12", "--vary", "TaxRate=30:40"});
        ASSERT_EQ(result.Kind, TCliParseResult::TKind::Run) << result.Text.toStdString();
        const std::vector<TParamRange>& ranges =
            result.Options.Ensemble ? result.Options.Ensemble->Ranges : result.Options.Tornado->Ranges;
        ASSERT_EQ(ranges.size(), 3u);
        // In the record's order: ArvCoverage (its knot's value, then its month) before TaxRate.
        EXPECT_EQ(RangeLabel(ranges[0]), "ArvCoverage at 2030-12");
        EXPECT_EQ(RangeLabel(ranges[1]), "ArvCoverage: month of the 2030-12 knot");
        EXPECT_EQ(RangeLabel(ranges[2]), "TaxRate");
        EXPECT_EQ(ranges[0].Target, TRangeTarget::KnotValue);
        EXPECT_EQ(ranges[1].Target, TRangeTarget::KnotMonth);
        // K on the command line counts from 1 and the stored Knot counts from 0, so "@2" is stored
        // as Knot 1; the month range is kept in whole months, -12 here.
        EXPECT_EQ(ranges[1].Knot, 1u);
        EXPECT_EQ(ranges[1].Low, -12);
        const std::vector<std::string> lines = ReproduceLines(result.Options);
        const QString text =
            QString::fromStdString(std::accumulate(lines.begin(), lines.end(), std::string(),
                                                   [](std::string a, const std::string& b) { return a + b + '\n'; }));
        // The reproduce line writes every knot's shape, linear included, even where none was
        // typed.
        EXPECT_TRUE(text.contains(QStringLiteral("--path ArvCoverage=2026-11:0@linear,2030-12:50@linear")))
            << text.toStdString();
        // Each option line ends with " \\", a shell line continuation.
        EXPECT_TRUE(text.contains(QStringLiteral("--vary ArvCoverage@2=40:60 \\"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("--vary-month ArvCoverage@2=-12:12 \\"))) << text.toStdString();
        // The reproduce line reads back to the same ranges.
        const TCliParseResult again =
            ParseCliArguments(QStringList{QStringLiteral("velmora-cli")} + ReproduceArguments(lines), Today);
        ASSERT_EQ(again.Kind, TCliParseResult::TKind::Run) << again.Text.toStdString();
        EXPECT_EQ(again.Options.Ensemble ? again.Options.Ensemble->Ranges : again.Options.Tornado->Ranges, ranges);
    }
}

TEST(CliPaths, KnotRangesThatDoNotFitExitTwoSayingWhy)
{
    // The same valid path and 10-run ensemble for every case, so each refusal comes only from its
    // --vary options.
    const QStringList path{"--scenario", "pessimistic", "--path", "ArvCoverage=2026-11:0,2030-12:50",
                           "--runs",     "10",          "--csv",  "-"};
    // A parameter on a path can be varied only through one of its knots; the plain name, a knot
    // past the last one, a knot on a parameter without a path, knot 0, --vary-month without @K,
    // fractional months and a repeated NAME@K must each exit with CliBadArguments and say why.
    const struct {
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {{"--vary", "ArvCoverage=0:100"}, "ArvCoverage follows a path over the forecast"},
        {{"--vary", "ArvCoverage@3=0:1"}, "The path of ArvCoverage has 2 knots, so it has no knot 3."},
        {{"--vary", "TaxRate@1=0:1"}, "TaxRate has no path, so it has no knot 1 to vary."},
        {{"--vary", "ArvCoverage@0=0:1"}, "the knot after '@' must be a whole number from 1"},
        {{"--vary-month", "ArvCoverage=0:1"}, "--vary-month expects NAME@K=LOW:HIGH"},
        {{"--vary-month", "ArvCoverage@1=-1.5:2"}, "must be given in whole months"},
        {{"--vary", "ArvCoverage@2=1:2", "--vary", "ArvCoverage@2=1:3"}, "--vary: ArvCoverage@2 is given twice"},
        {{"--vary", "Nothing@2=1:2"}, "unknown parameter \"Nothing\""},
    };
    for (const auto& c : cases) {
        const TCliParseResult result = Parse(path + c.Arguments);
        const std::string shown = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(result.ExitCode, CliBadArguments) << shown;
        EXPECT_TRUE(result.Text.contains(QString::fromUtf8(c.Says))) << shown << ": " << result.Text.toStdString();
    }
}

// The calibration fits constants: a calibrated parameter on a path is refused.
TEST(CliPaths, TheCalibrationRefusesAParameterOnAPath)
{
    const TCliParseResult result =
        Parse({"--calibrate", "TransmissionIdu", "--path", "TransmissionIdu=2026-11:2,2030-12:1"});
    EXPECT_EQ(result.ExitCode, CliBadArguments);
    EXPECT_TRUE(result.Text.contains(QStringLiteral("TransmissionIdu follows a path"))) << result.Text.toStdString();
    // A path on a parameter that is not being calibrated still parses to a run.
    EXPECT_EQ(Parse({"--calibrate", "TransmissionIdu", "--path", "TaxRate=2026-11:2,2030-12:1"}).Kind,
              TCliParseResult::TKind::Run);
}

namespace {

QJsonObject RunCli(const QStringList& arguments)
{
    // Runs the executable named by VELMORA_CLI as a separate process and allows it 60 seconds; a
    // failed run is reported but the function still returns, giving an empty object when standard
    // output is not JSON.
    QProcess process;
    process.start(qEnvironmentVariable("VELMORA_CLI"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

TEST(CliPaths, SavedPathRunsAgainFromTheFile)
{
    TTempDir dir;
    const QString file = QString::fromStdString((dir.Path() / "paths.vsc").string());
    const QStringList period{"--data", QStringLiteral(VELMORA_SOURCE_DIR "/data"), "--start", "2026-11", "--end",
                             "2036-12"};
    const QStringList paths{"--scenario", "pessimistic",
                            "--path",     "ArvCoverage=2026-11:0,2030-12:50@scurve",
                            "--path",     "TaxRate=2020-01:47.2@step,2029-01:40"};
    // One run both saves the scenario and prints its results, so the saved file and the printed
    // figures come from the same run.
    const QJsonObject direct = RunCli(period + paths + QStringList{"--save-scenario", file, "--json", "-"});
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The raw text is checked, so the spacing in "\"version\": 2" is part of the test; knot months
    // are stored as YYYY-MM text.
    EXPECT_TRUE(text.contains("\"version\": 2")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"month\": \"2030-12\"")) << text.toStdString();
    // Only the data and period come from the command line; the scenario and both paths come from
    // the file.
    const QJsonObject again = RunCli(period + QStringList{"--scenario-file", file, "--json", "-"});
    // Two empty objects would compare equal, so the first run must have produced a result.
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_EQ(again.value("series"), direct.value("series"));
    EXPECT_EQ(again.value("GdpPresentValue"), direct.value("GdpPresentValue"));
    // And the path changes the run.
    const QJsonObject constant = RunCli(period + QStringList{"--scenario", "pessimistic", "--json", "-"});
    // Without this check, equal series would also pass if both runs ignored the paths.
    EXPECT_NE(constant.value("series"), direct.value("series"));
}
