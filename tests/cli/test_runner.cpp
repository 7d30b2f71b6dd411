// The batch runner in process: data and arithmetic failures, atomic output that
// a failed run never touches, standard output, and the chart images.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <filesystem>
#include <sstream>

#include "cli/runner.h"
#include "run_in_process.h"
#include "support/tempdir.h"

namespace {

// Sorted, so a comparison does not depend on the order the directory is iterated in.
std::vector<std::string> FileNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Compares only the RGB bits, masking alpha, so a colour matches whatever the image format stores
// in its top byte.
bool HasPixel(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                return true;
    return false;
}

// The ten chart files the runner writes, in the order their number prefixes set.
const char* const ChartFiles[10] = {"01-GdpLevel.png",      "02-EffectiveLabour.png",  "03-HivInfected.png",
                                    "04-BudgetBalance.png", "05-HivTreatmentCost.png", "06-FixedCapital.png",
                                    "07-GdpGrowth.png",     "08-HivDeaths.png",        "09-Investment.png",
                                    "10-Consumption.png"};

} // namespace

// Every failure leaves the output folder as it was: an existing file keeps its
// bytes, a new one is never created, and no temporary file is left behind.
TEST(CliRunner, FailedRunsWriteNothing)
{
    TTempDir dir;
    // Each data file gets 145 lines of "1"; the runner refuses this folder as a data-file error
    // that names the non-drug-user file.
    const std::string lines145 = [] {
        std::string text;
        for (int i = 0; i < 145; ++i)
            text += "1\n";
        return text;
    }();
    TTempDir longData;
    longData.Write("HIV_NonDrugUsers.txt", lines145);
    longData.Write("HIV_DrugUsers.txt", lines145);

    struct TCase {
        QStringList Arguments;
        int Status;
        const char* ErrPart;
    };
    // The cases are a missing data folder, over-long data files, an arithmetic failure in a single
    // run and in a compare run that also asks for charts, and an end month too early for a
    // forecast, each with the status and a piece of the message expected.
    const TCase cases[] = {
        {{"--data", Q(dir.Path() / "nowhere")}, CliDataFileError, "HIV_NonDrugUsers.txt"},
        {{"--data", Q(longData.Path())}, CliDataFileError, "HIV_NonDrugUsers.txt"},
        {{"--data", SourceData, "--scenario", "user", "--set", "LabourForceShare=0"},
         CliArithmeticError,
         "run failed in 2002-10: "},
        {{"--data", SourceData, "--vs", "user", "--vs-set", "LabourForceShare=0", "--charts", Q(dir.Path() / "pics")},
         CliArithmeticError,
         "User-defined run failed"},
        {{"--data", SourceData, "--end", "2002-10"}, CliBadArguments, "!!!Forecasting period is from 2 months"},
    };
    for (const TCase& c : cases) {
        // Rewritten every pass, so each case starts from the same folder and one case's leftovers
        // cannot hide another's.
        dir.Write("kept.csv", "old,bytes\n");
        QStringList arguments = c.Arguments;
        // Every case asks for both a CSV over an existing file and a new JSON file, so any write
        // at all would show.
        arguments << "--csv" << Q(dir.Path() / "kept.csv") << "--json" << Q(dir.Path() / "new.json");
        const TRun run = RunInProcess(arguments);
        const std::string shown = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Status, c.Status) << shown << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.ErrPart), std::string::npos) << shown << "\n" << run.Err;
        EXPECT_EQ(run.Out, "") << shown;
        EXPECT_EQ(dir.Read("kept.csv"), "old,bytes\n") << shown;
        // Only the kept file remains: no JSON, no chart folder and no temporary file.
        EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"kept.csv"}) << shown;
    }
}

TEST(CliRunner, WritesFilesAndSummary)
{
    TTempDir dir;
    // The old contents must be replaced, not appended to.
    dir.Write("out.csv", "old\n");
    const TRun run =
        RunInProcess({"--data", SourceData, "--scenario", "pessimistic", "--start", "2002-04", "--end", "2003-03",
                      "--csv", Q(dir.Path() / "out.csv"), "--json", Q(dir.Path() / "out.json")});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"out.csv", "out.json"}));
    const std::string csv = dir.Read("out.csv");
    EXPECT_EQ(csv.rfind("Month,NewInfectionsNonIdu,", 0), 0u);
    // Twelve months give one header line and twelve rows, so 13 newlines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
    EXPECT_EQ(dir.Read("out.json").rfind("{\"GdpPresentValue\": ", 0), 0u);

    // The summary on standard output names the period, the scenario, the present value and, for
    // the last month, series with their units.
    for (const char* part : {"Period: 2002-04 to 2003-03, 12 months", "Scenario: Pessimistic",
                             "GDP present value: ", "Last month (2003-03)", "GdpLevel", "trillion roubles", "HivDeaths",
                             "hundred thousand people per month", "EffectiveLabour", "Consumption"})
        EXPECT_NE(run.Out.find(part), std::string::npos) << part << "\n" << run.Out;
}

TEST(CliRunner, StandardOutputCarriesTheDataAndTheSummaryMovesToErrors)
{
    // "-" sends the CSV to standard output, so the summary has to move to standard error to keep
    // the data parseable.
    const TRun run = RunInProcess({"--data", SourceData, "--start", "2002-04", "--end", "2002-05", "--csv", "-"});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;
    EXPECT_EQ(run.Out.rfind("Month,", 0), 0u);
    // Two months: a header and two rows.
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 3);
    EXPECT_NE(run.Err.find("Scenario: Baseline"), std::string::npos);
}

TEST(CliRunner, UnwritableOutputIsAnError)
{
    TTempDir dir;
    // The folder "missing" does not exist, so the CSV cannot be written.
    const TRun run = RunInProcess({"--data", SourceData, "--csv", Q(dir.Path() / "missing" / "out.csv")});
    EXPECT_EQ(run.Status, CliBadArguments);
    EXPECT_NE(run.Err.find("cannot write"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("out.csv"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
}

TEST(CliRunner, ChartImages)
{
    TTempDir dir;
    const QSize size(320, 240);
    // Runs the pessimistic scenario into its own folder at 320x240, checks that each chart has
    // that size and that nothing else was written, and returns the images in ChartFiles order.
    auto charts = [&](const char* folder, QStringList more) {
        QStringList arguments{"--data", SourceData, "--scenario", "pessimistic", "--charts", Q(dir.Path() / folder),
                              "--size", "320x240"};
        const TRun run = RunInProcess(arguments + more);
        EXPECT_EQ(run.Status, CliSuccess) << run.Err;
        std::vector<QImage> images;
        for (const char* name : ChartFiles) {
            QImage image(Q(dir.Path() / folder / name));
            EXPECT_EQ(image.size(), size) << folder << "/" << name;
            images.push_back(image);
        }
        EXPECT_EQ(FileNames(dir.Path() / folder).size(), 10u) << folder;
        return images;
    };
    const std::vector<QImage> single = charts("single", {});
    const std::vector<QImage> compare = charts("compare", {"--vs", "user"});
    // Same as single except that --no-grid is added, so any difference between the two comes from
    // the grid lines.
    const std::vector<QImage> plain = charts("plain", {"--no-grid"});

    // One run is drawn black; a compare run adds the red user-defined line.
    const QRgb red = qRgb(255, 0, 0);
    // Compares chart by chart across the three runs.
    for (int n = 0; n < 10; ++n) {
        EXPECT_FALSE(HasPixel(single[n], red)) << ChartFiles[n];
        EXPECT_TRUE(HasPixel(compare[n], red)) << ChartFiles[n];
        EXPECT_NE(single[n], plain[n]) << ChartFiles[n] << ": grid lines made no difference";
    }

    // The default size is a chart's size in the start-up chart window.
    const TRun run = RunInProcess({"--data", SourceData, "--charts", Q(dir.Path() / "default")});
    ASSERT_EQ(run.Status, CliSuccess) << run.Err;
    // Only the first chart is checked at the default size.
    EXPECT_EQ(QImage(Q(dir.Path() / "default" / ChartFiles[0])).size(), QSize(204, 184));
}
