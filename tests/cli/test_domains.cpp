// The batch runner against the values each parameter can take: ranges outside
// refused, a +- % filler's clipping and fixed parameters said, a scenario file
// with values outside run with a warning.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_in_process.h"
#include "model/presets.h"
#include "scenario/scenariodoc.h"
#include "support/tempdir.h"

namespace {

const QStringList Period = {"--data", SourceData, "--start", "2002-04", "--end", "2002-09"};

TEST(CliDomains, RangesAreHeldToTheDomain)
{
    const struct {
        QStringList Arguments;
        int Status;
        const char* Err;
    } cases[] = {
        {{"--vary", "CareCoverage=90:110", "--runs", "5"},
         2,
         "the range 90 to 110 of CareCoverage lies outside the values it can take: 0 … 100."},
        {{"--scenario", "pessimistic", "--vary-all", "10", "--runs", "5"},
         0,
         "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range"},
        {{"--scenario", "pessimistic", "--vary-all", "10", "--runs", "5"},
         0,
         "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)"},
        {{"--scenario", "pessimistic", "--tornado", "GdpPresentValue"},
         0,
         "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range"},
    };
    for (const auto& c : cases) {
        const TRun run = RunInProcess(Period + c.Arguments);
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    }
}

TEST(CliDomains, AScenarioFileWithValuesOutsideRunsWithAWarning)
{
    TTempDir dir;
    TScenarioDoc doc;
    doc.Params = PresetParams(TPreset::Pessimistic);
    doc.Params.TaxRate = -40;
    doc.EndMonth = 9;
    doc.EndYear = 2002;
    dir.Write("negative.vsc", WriteScenarioDoc(doc));
    const TRun run = RunInProcess(Period + QStringList{"--scenario-file", Q(dir.Path() / "negative.vsc")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Err.find("values outside what the model can take: TaxRate = -40 (0 … 100)"), std::string::npos)
        << run.Err;
}

} // namespace
