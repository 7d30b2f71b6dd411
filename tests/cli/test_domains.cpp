// The batch runner against the values each parameter can take: ranges outside
// refused, a +- % filler's clipping and fixed parameters said, a scenario file
// with values outside run with a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_in_process.h"
#include "model/presets.h"
#include "scenario/scenariodoc.h"
#include "support/tempdir.h"

namespace {

// Six months of the shipped data, April to September 2002; every case in this file puts it in
// front of its own arguments.
const QStringList Period = {"--data", SourceData, "--start", "2002-04", "--end", "2002-09"};

// Each case compares standard error whole, so any added note or reworded message fails it; status
// 2 means the command was refused before running.
TEST(CliDomains, RangesAreHeldToTheDomain)
{
    // The note expected when the ± % filler meets parameters whose value is 0, which a percentage
    // cannot widen; with the pessimistic preset these are the two named here.
    const std::string unmoved = "velmora-cli: ± % does not move parameters whose value is 0: PreventionBudget, "
                                "ArvCoverage; give them a range\n";
    // The note expected when the filler's range crosses the domain: CareCoverage's range is cut to
    // 90 … 100 inside its domain 0 … 100.
    const std::string clipped =
        "velmora-cli: Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)\n";
    const struct {
        QStringList Arguments;
        int Status;
        std::string Err; // standard error whole
    } cases[] = {
        {{"--vary", "CareCoverage=90:110", "--runs", "5"},
         2,
         "velmora-cli: --vary: the range 90 to 110 of CareCoverage lies outside the values it can take: 0 … 100.\n"},
        {{"--vary", "LabourForceShare=0:50", "--tornado", "GdpPresentValue"},
         2,
         "velmora-cli: --vary: the range 0 to 50 of LabourForceShare lies outside the values it can take: above 0 … "
         "100.\n"},
        {{"--scenario", "pessimistic", "--vary-all", "10", "--runs", "5"}, 0, unmoved + clipped},
        {{"--scenario", "pessimistic", "--tornado", "GdpPresentValue"}, 0, unmoved + clipped},
        // A range of their own: not the filler's to tell about.
        {{"--scenario", "pessimistic", "--vary-all", "10", "--vary", "ArvCoverage=0:50", "--vary",
          "CareCoverage=50:100", "--runs", "5"},
         0,
         "velmora-cli: ± % does not move parameters whose value is 0: PreventionBudget; give them a range\n"},
        {{"--scenario", "pessimistic", "--vary", "TaxRate=40:50", "--runs", "5"}, 0, ""},
        // --quiet leaves the notes to the report.
        {{"--scenario", "pessimistic", "--vary-all", "10", "--runs", "5", "--quiet"}, 0, ""},
        {{"--scenario", "pessimistic", "--tornado", "GdpPresentValue", "--quiet"}, 0, ""},
        {{"--scenario", "pessimistic", "--vary", "TaxRate=40:50", "--tornado", "GdpPresentValue"}, 0, ""},
    };
    // A refused range gives status 2 while the filler's clipping only adds notes and keeps status
    // 0; an explicit --vary inside the domain adds nothing.
    for (const auto& c : cases) {
        const TRun run = RunInProcess(Period + c.Arguments);
        EXPECT_EQ(run.Status, c.Status) << c.Arguments.join(' ').toStdString() << "\n" << run.Err;
        EXPECT_EQ(run.Err, c.Err) << c.Arguments.join(' ').toStdString();
    }
}

// The filler's ranges are what the runs take: CareCoverage stays within 0 … 100,
// and the parameters whose value is 0 stay at 0.
TEST(CliDomains, TheRunsTakeTheClippedRanges)
{
    TTempDir dir;
    const TRun run = RunInProcess(Period + QStringList{"--scenario", "pessimistic", "--vary-all", "20", "--runs", "50",
                                                       "--quiet", "--runs-csv", Q(dir.Path() / "runs.csv")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::vector<std::vector<std::string>> rows;
    std::istringstream csv(dir.Read("runs.csv"));
    for (std::string line; std::getline(csv, line);) {
        // emplace_back starts a fresh row for each line, the header line included.
        std::vector<std::string>& cells = rows.emplace_back();
        std::istringstream cellsOf(line);
        // Splits on every comma without quoting, which holds only while no cell contains a comma.
        for (std::string cell; std::getline(cellsOf, cell, ',');)
            cells.push_back(cell);
    }
    // 50 runs plus the header line.
    ASSERT_EQ(rows.size(), 51u);
    const std::vector<std::string>& header = rows.front();
    const auto column = [&header](const char* name) {
        const auto at = std::find(header.begin(), header.end(), name);
        EXPECT_NE(at, header.end()) << name;
        return static_cast<std::size_t>(at - header.begin());
    };
    const std::size_t care = column("CareCoverage"), arv = column("ArvCoverage");
    // Start values lie beyond anything CareCoverage can take, so the first row sets both.
    double highest = 0, lowest = 1000;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const double value = std::stod(rows[r].at(care));
        highest = std::max(highest, value);
        lowest = std::min(lowest, value);
        // ArvCoverage is 0 in the preset and the filler does not move it, so every run must keep
        // 0.
        EXPECT_EQ(std::stod(rows[r].at(arv)), 0);
    }
    EXPECT_LE(highest, 100);
    // A lowest value below 90 shows the runs drew from the lower part of the clipped range, not
    // only near its top.
    EXPECT_LT(lowest, 90); // 80 … 100
}

// Values outside the domain in a scenario file are warned about but still run, unlike a --vary
// range outside, which is refused.
TEST(CliDomains, AScenarioFileWithValuesOutsideRunsWithAWarning)
{
    TTempDir dir;
    TScenarioDoc doc;
    doc.Params = PresetParams(TPreset::Pessimistic);
    // Both values lie outside 0 … 100, one below and one above.
    doc.Params.TaxRate = -40;
    doc.Params.CareCoverage = 120;
    doc.EndMonth = 9;
    doc.EndYear = 2002;
    dir.Write("negative.vsc", WriteScenarioDoc(doc));
    // The same document is reused; putting both values back inside gives a file that must produce
    // no warning.
    doc.Params.TaxRate = 47.2;
    doc.Params.CareCoverage = 100;
    dir.Write("inside.vsc", WriteScenarioDoc(doc));
    // The warning names the file by its full path and lists the outside values with their domains
    // in the order given here.
    const std::string warning = "velmora-cli: Scenario file \"" + (dir.Path() / "negative.vsc").string() +
                                "\" has values outside what the model can take: CareCoverage = 120 (0 … 100), "
                                "TaxRate = -40 (0 … 100). The scenario runs with them as they are.\n";
    const struct {
        QStringList Arguments;
        std::string Err;
    } cases[] = {
        {{"--scenario-file", Q(dir.Path() / "negative.vsc")}, warning},
        {{"--scenario-file", Q(dir.Path() / "inside.vsc")}, ""},
        // A comparison warns of each file once, the files inside not at all.
        {{"--scenario-file", Q(dir.Path() / "inside.vsc"), "--scenario-file", Q(dir.Path() / "negative.vsc"),
          "--summary", Q(dir.Path() / "summary.csv")},
         warning},
    };
    for (const auto& c : cases) {
        const TRun run = RunInProcess(Period + c.Arguments);
        // Every case exits 0; only the text on standard error differs.
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, c.Err);
    }
}

} // namespace
