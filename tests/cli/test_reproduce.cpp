// The reproduce line of the report: one option a line, read back by the
// parser to the same command, and, as pdftotext reads it from the report's
// page, run as a real velmora-cli process that prints every figure of the
// report's results or analysis (ctest passes the binary in VELMORA_CLI).
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "cli/reproduce.h"
#include "charts/report.h"
#include "model/comparison.h"
#include "model/parameters.h"
#include "model/numtext.h"
#include "run_in_process.h"
#include "run_program.h"
#include "support/tempdir.h"

namespace {

TCliOptions Parse(const QStringList& arguments)
{
    // "velmora-cli" is put first as the program name, as on a real command line, and Today is
    // passed as the date. A parse that does not end in a run fails the test with the parser's
    // text, but its options are still returned and the caller goes on.
    const TCliParseResult parsed = ParseCliArguments(QStringList{"velmora-cli"} + arguments, Today);
    EXPECT_EQ(parsed.Kind, TCliParseResult::TKind::Run) << parsed.Text.toStdString();
    return parsed.Options;
}

// The report's text as pdftotext gives it, line by line.
QStringList PdfLines(const QString& file)
{
    // With "-" as its output, pdftotext writes the page text to standard output, so it comes back
    // in run.Out. A nonzero status fails the test and shows the error output.
    const TProcessRun run = RunProgram(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_EQ(run.Status, 0) << run.Err.toStdString();
    // Lines are kept apart so that CommandOnPage can find where the command starts and where it
    // ends.
    return run.Out.split(QLatin1Char('\n'));
}

// The command on the page: from the line that starts "velmora-cli" to the
// first line that does not end in a backslash.
std::vector<std::string> CommandOnPage(const QStringList& lines)
{
    std::vector<std::string> command;
    for (const QString& line : lines) {
        // Lines before the first one starting "velmora-cli" are skipped; once the command has
        // begun, each line is kept, and the first line without a trailing backslash is kept as the
        // last. If no line starts with "velmora-cli" the result is empty, and if every later line
        // ends in a backslash the command runs to the end of the text.
        if (command.empty() && !line.startsWith(QLatin1String("velmora-cli")))
            continue;
        command.push_back(line.toStdString());
        if (!line.endsWith(QLatin1Char('\\')))
            break;
    }
    return command;
}

// A figure as the report prints it: its locale, five significant digits.
QString Figure(double value, bool whole = false)
{
    // Whitespace runs become single spaces, so a figure can be compared with the page text, which
    // is simplified the same way.
    return ReportFigure(value, QLocale(QLocale::Russian, QLocale::Russia), whole).simplified();
}

// The first row is the CSV header, so callers read values from index 1 on; empty lines are
// dropped.
std::vector<QStringList> CsvRows(const QString& text)
{
    std::vector<QStringList> rows;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(','));
    return rows;
}

} // namespace

// Each option on a line of its own, a line break only between options with a
// trailing backslash, the shortest numbers that read back to the same double,
// the tornado when there is one and the output that prints the figures last.
TEST(CliReproduce, OneOptionALineWithRoundTripNumbers)
{
    // Each case holds the arguments, prefixes that some line of the command must start with, and
    // the exact last line, which names the output the command prints.
    struct TCase {
        QStringList Arguments;
        std::vector<const char*> Lines; // lines the command must hold
        const char* Last;
    };
    // The last line follows the analysis: a plain run ends "--summary -", an ensemble "--json -"
    // and a tornado "--csv -". The fourth case gives a data path with a space and quotes, and
    // checks only that its line starts "--data '".
    const TCase cases[] = {
        {{"--scenario", "pessimistic", "--set", "TaxRate=1.0080000000000002", "--vs", "user", "--start", "2002-04",
          "--end", "2012-03"},
         {"--scenario pessimistic \\", "--set TaxRate=1.0080000000000002 \\", "--vs user \\", "--start 2002-04 \\",
          "--end 2012-03 \\"},
         "--summary -"},
        {{"--runs", "30", "--vary", "TaxRate=25:30.1:35.00000000000001", "--seed", "7", "--sampling", "random"},
         {"--runs 30 \\", "--vary TaxRate=25:30.1:35.00000000000001 \\", "--seed 7 \\", "--sampling random \\"},
         "--json -"},
        {{"--tornado", "GdpLossToHiv", "--vary", "TaxRate=25:35", "--threads", "2"},
         {"--tornado GdpLossToHiv \\", "--vary TaxRate=25:35 \\"},
         "--csv -"},
        {{"--data", "a folder/with 'quotes'"}, {"--data '"}, "--summary -"},
    };
    for (const TCase& c : cases) {
        // The first line must be the program name alone, followed by a continuation.
        const std::vector<std::string> lines = ReproduceLines(Parse(c.Arguments));
        const std::string shown = c.Arguments.join(' ').toStdString();
        ASSERT_GE(lines.size(), 2u) << shown;
        EXPECT_EQ(lines.front(), "velmora-cli \\") << shown;
        EXPECT_EQ(lines.back(), c.Last) << shown;
        // Every line after the first must start with "--" and hold no second " --". It must end in
        // " \\" exactly when it is not the last line, so only the output line closes the command.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("--", 0), 0u) << shown << ": " << lines[i];
            EXPECT_EQ(lines[i].find(" --"), std::string::npos) << shown << ": two options on " << lines[i];
            EXPECT_EQ(lines[i].size() >= 2 && lines[i].substr(lines[i].size() - 2) == " \\", i + 1 < lines.size())
                << shown << ": " << lines[i];
        }
        // Prefixes are matched with rfind(prefix, 0) == 0, a starts-with test, so a cut-off value
        // such as "--data '" still matches its whole line.
        for (const char* line : c.Lines)
            EXPECT_TRUE(
                std::any_of(lines.begin(), lines.end(), [line](const std::string& l) { return l.rfind(line, 0) == 0; }))
                << shown << ": no line " << line;
        // "--threads 2" is given in the third case, yet no line of the command may carry it.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("--threads 2 \\")), 0) << shown;
    }
}

// The lines read back as a shell reads them give the parser the same command.
TEST(CliReproduce, TheLinesParseToTheSameCommand)
{
    // These commands mix repeated --set, exponent notation, a second scenario with its own
    // --vs-set, an ensemble built with --vary-all, and a data path holding a space, quotes and
    // $HOME. The path must come back unchanged after the lines are read as a shell reads them.
    const QStringList commands[] = {
        {"--scenario", "pessimistic", "--set", "TaxRate=1.0080000000000002", "--set", "Multiplier=3e-7", "--vs",
         "optimistic", "--vs-set", "ArvCoverage=12.5", "--start", "2002-04", "--end", "2012-03"},
        {"--scenario", "user", "--runs", "40", "--vary", "TaxRate=25:35", "--vary-all", "5", "--seed", "9"},
        {"--tornado", "HivDeathsTotal", "--vary-all", "20", "--data", "a folder/with 'quotes' and $HOME"},
    };
    for (const QStringList& command : commands) {
        const TCliOptions first = Parse(command);
        const std::vector<std::string> lines = ReproduceLines(first);
        // ReproduceArguments turns the lines back into an argument list, and that list is parsed
        // again for comparison with the first parse.
        const TCliOptions again = Parse(ReproduceArguments(lines));
        const std::string shown = command.join(' ').toStdString();
        EXPECT_EQ(again.Scenario.Preset, first.Scenario.Preset) << shown;
        EXPECT_EQ(again.Scenario.Params, first.Scenario.Params) << shown;
        EXPECT_EQ(again.Versus.has_value(), first.Versus.has_value()) << shown;
        // Optional parts are compared field by field only when both parses have them; the
        // has_value check above already fails if just one does.
        if (first.Versus && again.Versus)
            EXPECT_EQ(again.Versus->Params, first.Versus->Params) << shown;
        EXPECT_EQ(std::tie(again.StartYear, again.StartMonth, again.EndYear, again.EndMonth),
                  std::tie(first.StartYear, first.StartMonth, first.EndYear, first.EndMonth))
            << shown;
        // Data directories are compared as absolute paths, so a relative path and its absolute
        // form count as equal.
        EXPECT_EQ(QDir(again.DataDir).absolutePath(), QDir(first.DataDir).absolutePath()) << shown;
        EXPECT_EQ(again.Ensemble.has_value(), first.Ensemble.has_value()) << shown;
        if (first.Ensemble && again.Ensemble) {
            EXPECT_EQ(again.Ensemble->Ranges, first.Ensemble->Ranges) << shown;
            EXPECT_EQ(again.Ensemble->Runs, first.Ensemble->Runs) << shown;
            EXPECT_EQ(again.Ensemble->Seed, first.Ensemble->Seed) << shown;
            EXPECT_EQ(again.Ensemble->Sampling, first.Ensemble->Sampling) << shown;
        }
        EXPECT_EQ(again.Tornado.has_value(), first.Tornado.has_value()) << shown;
        if (first.Tornado && again.Tornado) {
            EXPECT_EQ(again.Tornado->Outcome, first.Tornado->Outcome) << shown;
            EXPECT_EQ(again.Tornado->Ranges, first.Tornado->Ranges) << shown;
        }
    }
}

// The report made by the batch runner, its command read off the page by
// pdftotext and run: every figure of the report's results (a plain run), of
// its uncertainty summary (an ensemble) or of its sensitivity table (a
// tornado) is what that run prints.
TEST(CliReproduce, TheCommandOnTheReportPagePrintsTheReportsFigures)
{
    // The binary's path comes from the environment, and the test stops at once without it.
    const QString program = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(program.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    TTempDir dir;
    // Every case uses the same data and period, then adds its own arguments and a --report option
    // that writes the PDF into the temporary directory.
    const QStringList period{"--data", SourceData, "--start", "2002-04", "--end", "2012-03"};
    enum class TKind { Results, Ensemble, Tornado };
    struct TCase {
        TKind Kind;
        QStringList Arguments;
    };
    const TCase cases[] = {
        {TKind::Results,
         {"--scenario", "pessimistic", "--set", "TaxRate=1.0080000000000002", "--vs", "user", "--vs-set",
          "TaxRate=31.25"}},
        {TKind::Ensemble,
         {"--scenario", "pessimistic", "--runs", "40", "--vary", "TaxRate=1:1.0080000000000002", "--vary",
          "TransmissionIdu=3:4:6", "--quiet"}},
        {TKind::Tornado, {"--scenario", "pessimistic", "--tornado", "GdpLossToHiv", "--vary-all", "15"}},
    };
    for (const TCase& c : cases) {
        // Each case writes the same file name, so each report replaces the one before.
        const QString pdf = Q(dir.Path() / "report.pdf");
        const std::string shown = c.Arguments.join(' ').toStdString();
        TProcessRun run = RunProgram(program, period + c.Arguments + QStringList{"--report", pdf});
        ASSERT_EQ(run.Status, 0) << shown << ": " << run.Err.toStdString();
        const QStringList pageLines = PdfLines(pdf);
        // The page lines are joined by spaces and whitespace is collapsed, so a caption or figure
        // split across printed lines is still found as one string.
        const QString text = pageLines.join(QLatin1Char(' ')).simplified();

        const std::vector<std::string> command = CommandOnPage(pageLines);
        // At least three lines are needed: the program line, one option and the output line.
        ASSERT_GE(command.size(), 3u) << shown;
        // The command read off the page is run again, and its standard output holds the figures
        // the report must show.
        run = RunProgram(program, ReproduceArguments(command));
        ASSERT_EQ(run.Status, 0) << shown << ": " << run.Err.toStdString();

        // figures counts every check made, so a case that matched almost nothing fails the final
        // check of more than five.
        int figures = 0;
        const auto expect = [&](const QString& piece) {
            ++figures;
            EXPECT_TRUE(text.contains(piece)) << shown << ": the report has no \"" << piece.toStdString() << '"';
        };
        switch (c.Kind) {
        case TKind::Results: {
            // Both runs' values after each column's caption, in the unit the
            // report chose for the column (roubles may be scaled to a smaller unit).
            const std::vector<QStringList> rows = CsvRows(run.Out);
            ASSERT_EQ(rows.size(), 3u) << run.Out.toStdString();
            for (std::size_t col = 0; col < SummaryColumnCount; ++col) {
                const QString caption = QString::fromUtf8(SummaryColumns[col].Caption);
                bool found = false;
                // Every occurrence of the caption is tried, each with the 60 characters after it,
                // since the same caption may appear elsewhere on the page.
                for (qsizetype at = text.indexOf(caption); at >= 0; at = text.indexOf(caption, at + 1)) {
                    const QString after = text.mid(at, caption.size() + 60);
                    // Each value is tried scaled by 1, 1000 and a million, and both as a whole
                    // number and with five significant digits, to cover the unit and form the
                    // report chose. For example, 2.5 in the CSV is also looked for as 2500.
                    for (const double factor : {1.0, 1e3, 1e6})
                        for (const bool whole : {false, true})
                            found =
                                found || after.contains(Figure(rows[1][qsizetype(col + 1)].toDouble() * factor, whole) +
                                                        QLatin1Char(' ') +
                                                        Figure(rows[2][qsizetype(col + 1)].toDouble() * factor, whole));
                }
                ++figures;
                EXPECT_TRUE(found) << shown << ": no " << caption.toStdString() << " with "
                                   << rows[1][qsizetype(col + 1)].toStdString() << ", "
                                   << rows[2][qsizetype(col + 1)].toStdString();
            }
            break;
        }
        case TKind::Ensemble: {
            // The ensemble run prints JSON whose "outcomes" object maps each outcome name to its
            // quantiles and mean.
            const QJsonObject outcomes = QJsonDocument::fromJson(run.Out.toUtf8()).object()["outcomes"].toObject();
            ASSERT_FALSE(outcomes.isEmpty()) << run.Out.left(200).toStdString();
            for (const QString& name : outcomes.keys()) {
                const QJsonObject q = outcomes[name].toObject();
                QStringList values;
                // The six values are looked for in this order, joined by spaces, as one row of the
                // uncertainty summary.
                for (const char* key : {"p5", "p25", "p50", "p75", "p95", "mean"}) {
                    EXPECT_TRUE(q.contains(QLatin1String(key))) << name.toStdString() << " " << key;
                    values << Figure(q[QLatin1String(key)].toDouble());
                }
                expect(values.join(QLatin1Char(' ')));
            }
            break;
        }
        case TKind::Tornado: {
            const std::vector<QStringList> rows = CsvRows(run.Out);
            // More than ten rows means the header plus at least ten tornado rows.
            ASSERT_GT(rows.size(), 10u) << run.Out.toStdString();
            for (std::size_t r = 1; r < rows.size(); ++r) {
                const QStringList& row = rows[r];
                // Only rows whose column 7 reads "ok" are expected on the page; columns 1 to 5
                // must appear in that order as one row of the sensitivity table.
                if (row[7] != QLatin1String("ok"))
                    continue;
                expect(QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(Figure(row[1].toDouble()), Figure(row[2].toDouble()), Figure(row[3].toDouble()),
                                Figure(row[4].toDouble()), Figure(row[5].toDouble())));
            }
            break;
        }
        }
        EXPECT_GT(figures, 5) << shown;
    }
}

// The program's report: the command of its content parses to the runs and the
// analysis the report shows (the ensemble and the tornado around the
// user-defined set they were made for).
TEST(CliReproduce, TheProgramsReportContentGivesItsCommand)
{
    // The period April 2002 to March 2012 set here must come back as the command's start and end.
    TModelWorkspace ws;
    ws.StartMonth = 4;
    ws.StartYear = 2002;
    ws.EndMonth = 3;
    ws.EndYear = 2012;
    TScenarioParams user = PresetParams(TPreset::UserDefined);
    user.TaxRate = 33.75;
    TReportContent content;
    // content keeps a pointer to the local workspace, which lives until the test ends.
    content.Workspace = &ws;
    content.Preset = TPreset::Pessimistic;
    // With neither an ensemble nor a tornado set, the command compares the pessimistic preset
    // against the user set, which becomes the --vs scenario.
    content.Runs = ReportRunRows(TPreset::Pessimistic, PresetParams(TPreset::Pessimistic), user);
    content.DataFiles = {SourceData + "/HIV_NonDrugUsers.txt", SourceData + "/HIV_DrugUsers.txt"};
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    const std::size_t idu = ParameterIndex(*FindParameter("TransmissionIdu"));

    TCliOptions options = Parse(ReproduceArguments(ReportReproduceLines(content)));
    EXPECT_EQ(options.Scenario.Params, PresetParams(TPreset::Pessimistic));
    ASSERT_TRUE(options.Versus.has_value());
    EXPECT_EQ(options.Versus->Params, user);
    EXPECT_EQ(std::tie(options.StartYear, options.StartMonth, options.EndYear, options.EndMonth),
              std::tie(ws.StartYear, ws.StartMonth, ws.EndYear, ws.EndMonth));
    // DataFiles names files inside SourceData, and the command's data directory must resolve to
    // SourceData itself, compared after canonicalPath.
    EXPECT_EQ(QDir(options.DataDir).canonicalPath(), QDir(SourceData).canonicalPath());

    // With an ensemble plan, the command runs the user set alone with the plan's ranges, 250 runs,
    // seed 17 and random sampling, and has no --vs scenario.
    content.Uncertainty = TReportUncertainty{TSamplingPlan{{UniformRange(tax, 30, 40), TriangularRange(idu, 3, 4, 6)},
                                                           250,
                                                           17,
                                                           TSamplingMethod::Random},
                                             {}};
    options = Parse(ReproduceArguments(ReportReproduceLines(content)));
    EXPECT_EQ(options.Scenario.Params, user);
    EXPECT_FALSE(options.Versus.has_value());
    ASSERT_TRUE(options.Ensemble.has_value());
    EXPECT_EQ(options.Ensemble->Ranges, content.Uncertainty->Plan.Ranges);
    EXPECT_EQ(std::tie(options.Ensemble->Runs, options.Ensemble->Seed, options.Ensemble->Sampling),
              std::tie(content.Uncertainty->Plan.RunCount, content.Uncertainty->Plan.Seed,
                       content.Uncertainty->Plan.Method));

    // The tornado rows give only a field with its low and high values. The command must turn each
    // row into a uniform range from low to high in row order, such as TaxRate from 30.375 to
    // 37.125.
    TSensitivityResult tornado;
    tornado.Outcome = TOutcome::HivDeathsTotal;
    tornado.Base.Params = user;
    tornado.Rows.resize(2);
    tornado.Rows[0].Field = tax;
    tornado.Rows[0].Low.Value = 30.375;
    tornado.Rows[0].High.Value = 37.125;
    tornado.Rows[1].Field = idu;
    tornado.Rows[1].Low.Value = 3.6;
    tornado.Rows[1].High.Value = 4.4;
    // The uncertainty is reset so that the content holds only the tornado, whose command must end
    // by printing CSV.
    content.Uncertainty.reset();
    content.Tornado = TReportTornado{tornado};
    const std::vector<std::string> lines = ReportReproduceLines(content);
    EXPECT_EQ(lines.back(), "--csv -");
    options = Parse(ReproduceArguments(lines));
    EXPECT_EQ(options.Scenario.Params, user);
    ASSERT_TRUE(options.Tornado.has_value());
    EXPECT_EQ(options.Tornado->Outcome, TOutcome::HivDeathsTotal);
    EXPECT_EQ(options.Tornado->Ranges,
              (std::vector<TParamRange>{UniformRange(tax, 30.375, 37.125), UniformRange(idu, 3.6, 4.4)}));
}
