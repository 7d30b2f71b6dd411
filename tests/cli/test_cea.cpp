// The batch runner's cost-effectiveness analysis, in process: the options and
// their errors, the summary's columns against a reference checked against the
// table's own columns, and the paired ensemble's CSV and PSA sheet.
#include <gtest/gtest.h>

#include <QStringList>
#include <cstdlib>

#include "cli/options.h"
#include "run_in_process.h"
#include "support/pdf_pages.h"
#include "support/tempdir.h"

namespace {

// Parse puts the program name first, as the parser expects, and parses with the fixed Today
// without running anything, so these cases never read the data folder.
TCliParseResult Parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("velmora-cli"));
    return ParseCliArguments(arguments, Today);
}

// TTable splits text on newlines and commas with no quoting: the first non-empty line is the
// header and each later line a row. A field that held a comma would shift every column after it.
struct TTable {
    QStringList Header;
    std::vector<QStringList> Rows;

    explicit TTable(const std::string& text)
    {
        for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
            (Header.isEmpty() ? Header : Rows.emplace_back()) = line.split(',');
    }
    // Text takes the first column whose header starts with title, so a title ending in "(" matches
    // whatever unit follows the bracket. A missing column records a failure and returns an empty
    // string, which Value reads as 0.
    QString Text(std::size_t row, const char* title) const
    {
        for (qsizetype c = 0; c < Header.size(); ++c)
            if (Header[c].startsWith(QLatin1String(title)))
                return Rows[row][c];
        ADD_FAILURE() << "no column " << title;
        return {};
    }
    double Value(std::size_t row, const char* title) const { return Text(row, title).toDouble(); }
};

} // namespace

TEST(CliCea, OptionErrors)
{
    struct TCase {
        QStringList Arguments;
        const char* MessagePart;
    };
    // Each case must stop at parsing with CliBadArguments, and its message is matched by substring
    // only. For example "1:2" (two parts) and "0:10:0" (zero steps) give the same format message.
    const TCase cases[] = {
        {{"--wtp", "1000"}, "--wtp needs --reference"},
        {{"--discount-costs", "3"}, "--discount-costs needs --reference"},
        {{"--reference", "nosuch"}, "\"nosuch\" is neither a row of the comparison (\"Baseline\")"},
        {{"--reference", "baseline", "--wtp", "1:2"}, "X or FROM:TO:STEPS"},
        {{"--reference", "baseline", "--wtp", "0:10:0"}, "X or FROM:TO:STEPS"},
        {{"--reference", "baseline", "--wtp", "-5"}, "willingness to pay"},
        {{"--reference", "baseline", "--discount-health", "three"}, "rate in % a year"},
        {{"--reference", "baseline", "--discount-health", "300"}, "discount rate of health"},
        {{"--reference", "baseline", "--life-expectancy", "idu=x"}, "idu=VALUE,other=VALUE"},
        {{"--reference", "baseline", "--life-expectancy", "old=30"}, "idu=VALUE,other=VALUE"},
        {{"--reference", "baseline", "--disability-weights", "untreated=2"}, "disability weight without treatment"},
        {{"--reference", "baseline", "--cea-csv", "c.csv"}, "--cea-csv needs an ensemble"},
        {{"--reference", "baseline", "--tornado", "GdpPresentValue"}, "--reference does not go with --tornado"},
    };
    for (const TCase& c : cases) {
        const TCliParseResult result = Parse(c.Arguments);
        const std::string shown = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(result.Kind, TCliParseResult::TKind::Error) << shown;
        EXPECT_EQ(result.ExitCode, CliBadArguments) << shown;
        EXPECT_TRUE(result.Text.contains(QLatin1String(c.MessagePart))) << shown << ": " << result.Text.toStdString();
    }
}

TEST(CliCea, ReferenceAndDefinitions)
{
    // --wtp is given twice, once as a single value and once as a range, and both are kept: 1000 in
    // Wtp and 0:10:3 in WtpFrom, WtpTo and WtpSteps.
    const TCliParseResult result = Parse({"--scenario", "pessimistic", "--reference", "optimistic", "--discount-costs",
                                          "5", "--wtp", "1000", "--wtp", "0:10:3", "--life-expectancy", "other=40",
                                          "--disability-weights", "treated=0.1,untreated=0.3"});
    ASSERT_EQ(result.Kind, TCliParseResult::TKind::Run) << result.Text.toStdString();
    const TCliOptions& o = result.Options;
    ASSERT_TRUE(o.Cea);
    // The preset is not a row: it becomes one.
    ASSERT_EQ(o.Compared.size(), 2u);
    // The reference is index 1: the main pessimistic scenario is row 0, and the optimistic preset
    // is appended after it.
    EXPECT_EQ(o.Cea->Reference, 1u);
    EXPECT_EQ(o.Compared[1].Params, PresetParams(TPreset::Optimistic));
    const THealthEconomicsSettings& s = o.Cea->Settings;
    // Rates are given in percent and stored as fractions, so 5 becomes 0.05. The health rate
    // (0.03) and the drug users' life expectancy (30) were not given, so the test expects those
    // values without any option.
    EXPECT_EQ(s.CostDiscountRate, 0.05);
    EXPECT_EQ(s.HealthDiscountRate, 0.03);
    EXPECT_EQ(s.Wtp, 1000);
    EXPECT_EQ(s.WtpFrom, 0);
    EXPECT_EQ(s.WtpTo, 10);
    EXPECT_EQ(s.WtpSteps, 3);
    EXPECT_EQ(s.LifeExpectancyIdu, 30);
    EXPECT_EQ(s.LifeExpectancyOther, 40);
    EXPECT_EQ(s.DisabilityTreated, 0.1);
    EXPECT_EQ(s.DisabilityUntreated, 0.3);
    // A row of the comparison is found by its name.
    const TCliParseResult row = Parse({"--scenario", "pessimistic", "--vs", "optimistic", "--reference", "Optimistic"});
    ASSERT_TRUE(row.Options.Cea) << row.Text.toStdString();
    EXPECT_EQ(row.Options.Cea->Reference, 1u);
    EXPECT_EQ(row.Options.Compared.size(), 2u);
}

// Without discounting and with one life expectancy for everybody, the
// programme cost is the treatment cost plus the prevention budget, the
// life-years lost are the deaths times that life expectancy, and the ICERs are
// the quotients of the table's own differences.
TEST(CliCea, SummaryColumnsAgainstTheReference)
{
    // Zero discount rates and one life expectancy of 32 for both groups make the identities below
    // exact, up to rounding in the printed text.
    const TRun run = RunInProcess({"--data",
                                   SourceData,
                                   "--start",
                                   "2002-10",
                                   "--end",
                                   "2012-09",
                                   "--scenario",
                                   "pessimistic",
                                   "--vs",
                                   "optimistic",
                                   "--reference",
                                   "pessimistic",
                                   "--summary",
                                   "-",
                                   "--discount-costs",
                                   "0",
                                   "--discount-health",
                                   "0",
                                   "--life-expectancy",
                                   "idu=32,other=32",
                                   "--wtp",
                                   "150000"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The table runs up to the first "Period:" line. If that text were absent, find would return
    // npos and substr would keep the whole output.
    const TTable table(run.Out.substr(0, run.Out.find("Period:")));
    ASSERT_EQ(table.Rows.size(), 2u) << run.Out;
    for (std::size_t r = 0; r < 2; ++r) {
        const TScenarioParams& params = PresetParams(r == 0 ? TPreset::Pessimistic : TPreset::Optimistic);
        // The factor 1000 here and the 1e9 below are the scales between the table's columns, as
        // these identities hold them.
        EXPECT_NEAR(table.Value(r, "Programme cost ("),
                    table.Value(r, "Treatment cost (") * 1000 + params.PreventionBudget, 1e-9);
        EXPECT_NEAR(table.Value(r, "Life-years lost ("), table.Value(r, "HIV deaths (") * 32, 1e-6);
        EXPECT_NEAR(table.Value(r, "DALYs ("),
                    table.Value(r, "Life-years lost (") + table.Value(r, "Years lived with disability ("), 1e-6);
    }
    // Row 0 is the pessimistic reference and row 1 the optimistic. The cost difference is
    // optimistic minus reference; DALYs averted are the reference's DALYs minus the optimistic's.
    const double cost = table.Value(1, "Programme cost (") - table.Value(0, "Programme cost (");
    const double dalys = table.Value(0, "DALYs (") - table.Value(1, "DALYs (");
    EXPECT_NEAR(table.Value(1, "Incremental cost ("), cost, 1e-9);
    EXPECT_NEAR(table.Value(1, "DALYs averted ("), dalys, 1e-6);
    ASSERT_GT(dalys, 0);
    // ICER = cost * 1e9 / DALYs averted, and net monetary benefit = 150000 * DALYs averted / 1e9 -
    // cost. The assertion above keeps the divisor positive.
    EXPECT_NEAR(table.Value(1, "ICER per DALY averted ("), cost * 1e9 / dalys, 1e-6);
    EXPECT_NEAR(table.Value(1, "Net monetary benefit ("), 150000 * dalys / 1e9 - cost, 1e-9);
    EXPECT_EQ(table.Text(0, "Status"), "dominated");
    EXPECT_EQ(table.Text(1, "Status"), "on the frontier");
    // The optimistic scenario costs less and averts DALYs: it dominates the
    // pessimistic; its ICER stays the exact (negative) number, and the
    // standing says it in words.
    ASSERT_LT(cost, 0);
    EXPECT_LT(table.Value(1, "ICER per DALY averted ("), 0);
    EXPECT_EQ(table.Text(1, "Against the reference"), "dominant");
    EXPECT_EQ(table.Text(0, "Against the reference"), "same as the reference");
    // The reference row's own incremental cost prints as the bare text "0".
    EXPECT_EQ(table.Text(0, "Incremental cost ("), "0");
}

// Two copies of one scenario file on the same draws differ in none, at any
// thread count; the workbook carries one PSA row per draw and scenario.
TEST(CliCea, PairedEnsembleOfIdenticalScenarios)
{
    TTempDir dir;
    const QString a = Q(dir.Path() / "a.vsc"), b = Q(dir.Path() / "b.vsc");
    // Both files save the same pessimistic scenario over the same five years, so the two rows can
    // differ only in name.
    for (const QString& file : {a, b}) {
        const TRun saved = RunInProcess({"--data", SourceData, "--scenario", "pessimistic", "--start", "2002-10",
                                         "--end", "2007-09", "--save-scenario", file});
        ASSERT_EQ(saved.Status, 0) << saved.Err;
    }
    // paired builds the one command with its thread count and CSV path. more adds options to a
    // single run, here --xlsx for the one-thread run only.
    const auto paired = [&](const char* threads, const QString& csv, const QStringList& more) {
        QStringList arguments{
            "--data", SourceData, "--scenario-file", a,    "--scenario-file", b,           "--reference", "Pessimistic",
            "--runs", "40",       "--vary-all",      "10", "--quiet",         "--threads", threads,       "--cea-csv",
            csv};
        return RunInProcess(arguments + more);
    };
    const TRun one = paired("1", Q(dir.Path() / "one.csv"), {"--xlsx", Q(dir.Path() / "c.xlsx")});
    ASSERT_EQ(one.Status, 0) << one.Err;
    EXPECT_NE(one.Out.find("Paired runs: 2 scenarios on the same 40 completed draws of 17 shared parameters"),
              std::string::npos)
        << one.Out;
    const TRun three = paired("3", Q(dir.Path() / "three.csv"), {});
    ASSERT_EQ(three.Status, 0) << three.Err;
    const std::string csv = dir.Read("one.csv");
    // The three-thread CSV must equal the one-thread CSV byte for byte, so the draws cannot depend
    // on how runs are split across threads.
    EXPECT_EQ(dir.Read("three.csv"), csv);

    const TTable table(csv);
    std::size_t plane = 0;
    // The first field of each row names its kind. For identical scenarios, columns 5 and 6 of
    // every plane row read 0, and column 5 of the evpi and evppi rows reads 0.
    for (const QStringList& row : table.Rows) {
        if (row[0] == "plane") {
            ++plane;
            EXPECT_EQ(row[5], "0");
            EXPECT_EQ(row[6], "0");
        }
        if (row[0] == "evpi" || row[0] == "evppi")
            EXPECT_EQ(row[5], "0") << row.join(',').toStdString();
        // The reference's acceptability in column 5 must be exactly 0 or 1 in each row.
        if (row[0] == "acceptability" && row[1] == "Pessimistic")
            EXPECT_TRUE(row[5] == "1" || row[5] == "0") << row.join(',').toStdString();
    }
    // There is one plane row per draw: 40 in all.
    EXPECT_EQ(plane, 40u);

    // The third worksheet is taken out of the workbook with the external unzip command, which must
    // be installed; a non-zero exit fails the assertion before the file is read.
    const std::string out = (dir.Path() / "psa.xml").string();
    const std::string command =
        "unzip -p '" + (dir.Path() / "c.xlsx").string() + "' xl/worksheets/sheet3.xml > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string psa = dir.Read("psa.xml");
    EXPECT_NE(psa.find("<t>Programme cost (discounted billion roubles)</t>"), std::string::npos);
    // Cell A81 exists and A82 does not: one header row plus 40 draws × 2 scenarios = 81 rows.
    EXPECT_NE(psa.find("r=\"A81\""), std::string::npos);
    EXPECT_EQ(psa.find("r=\"A82\""), std::string::npos);
}

// The report of a comparison against a reference has the cost-effectiveness
// section: the definitions, the table and, with paired runs, the four figures.
TEST(CliCea, ReportSection)
{
    TTempDir dir;
    const QString a = Q(dir.Path() / "a.vsc"), b = Q(dir.Path() / "b.vsc"), pdf = Q(dir.Path() / "r.pdf");
    // The two files differ only in ArvCoverage, 0 and 60. The reference is named "Pessimistic
    // (ArvCoverage=0)", the name its row takes.
    for (const auto& [file, arv] : {std::pair{a, "0"}, std::pair{b, "60"}}) {
        const TRun saved = RunInProcess({"--data", SourceData, "--scenario", "pessimistic", "--set",
                                         QStringLiteral("ArvCoverage=") + arv, "--start", "2002-10", "--end", "2007-09",
                                         "--save-scenario", file});
        ASSERT_EQ(saved.Status, 0) << saved.Err;
    }
    const TRun run =
        RunInProcess({"--data", SourceData, "--scenario-file", a, "--scenario-file", b, "--reference",
                      "Pessimistic (ArvCoverage=0)", "--runs", "30", "--vary-all", "10", "--quiet", "--report", pdf});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Spaces are stripped from both the PDF text and each piece, so a phrase broken across text
    // runs still matches.
    const QString text = PdfTextWithoutSpaces(pdf);
    for (const char* piece :
         {"Затратыиэффективность", "Против базового сценария", "ICERна", "награницеэффективности",
          "WTP=200000руб.наDALY", "Плоскостьзатраты-эффективность", "Кривыеприемлемости",
          "Ожидаемаяценностьполнойинформации", "Ценностьинформацииопараметре", "расширенноедоминирование"})
        EXPECT_TRUE(text.contains(WithoutSpaces(QString::fromUtf8(piece)))) << piece;
    // The reproduce line names the reference and the definitions.
    EXPECT_TRUE(text.contains(QStringLiteral("--reference"))) << text.toStdString().substr(0, 200);
    // The definitions print the settings' numbers as the report's other figures:
    // a decimal comma, digits grouped in threes.
    const QString spaced = PdfTextOneSpaced(pdf);
    for (const char* figure : {"(0,274 без лечения, 0,078 на антиретровирусной", "WTP = 200 000 руб. на DALY"})
        EXPECT_TRUE(spaced.contains(QString::fromUtf8(figure))) << figure;
}
