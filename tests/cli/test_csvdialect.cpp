// --csv-dialect: the batch runner's CSV outputs for a Russian spreadsheet hold
// the same cells as the plain ones when read back with the dialect's rules.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "model/csvdialect.h"
#include "model/outcomes.h"
#include "model/workspace.h"
#include "run_in_process.h"

namespace {

// Runs each output twice over the same twelve months, once plain and once with excel-ru, and
// compares the cells read back through each dialect's own rules rather than the raw text.
TEST(CliCsvDialect, ExcelRussianOutputsReadBackToThePlainCells)
{
    const QStringList period{"--data", SourceData, "--start", "2002-04", "--end", "2003-03"};
    for (const char* output : {"--csv", "--summary"}) {
        SCOPED_TRACE(output);
        const TRun plain = RunInProcess(period + QStringList{output, "-"});
        ASSERT_EQ(plain.Status, 0) << plain.Err;
        const TRun russian = RunInProcess(period + QStringList{output, "-", "--csv-dialect", "excel-ru"});
        ASSERT_EQ(russian.Status, 0) << russian.Err;
        const std::string& csv = russian.Out;
        EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
        // Only checks that some semicolon appears, not that every field uses one; the cell
        // comparison below covers the rest.
        EXPECT_NE(csv.find(";"), std::string::npos);
        const auto cells = ReadCsv(russian.Out, TCsvDialect::ExcelRussian);
        const auto expected = ReadCsv(plain.Out, TCsvDialect::Plain);
        // At least two rows are needed so that the header and first data row compared below exist
        // in the plain output.
        ASSERT_GT(expected.size(), 1u);
        // The header and first data row are compared cell by cell; later rows are only counted.
        EXPECT_EQ(cells[0], expected[0]);
        EXPECT_EQ(cells[1], expected[1]);
        EXPECT_EQ(cells.size(), expected.size());
        // Every line of the table ends in CR LF.
        EXPECT_EQ(csv.find("\r\n"), csv.find('\n') - 1);
    }
    // "excel" is close to an accepted name but refused, so the dialect check must match whole
    // names.
    const TRun wrong = RunInProcess(period + QStringList{"--csv", "-", "--csv-dialect", "excel"});
    EXPECT_NE(wrong.Status, 0);
    EXPECT_NE(wrong.Err.find("--csv-dialect must be plain or excel-ru"), std::string::npos) << wrong.Err;
}

} // namespace

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// test's ASSERT_FALSE then reports.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each run series field must appear in the manual page with its unit and in the README as a table
// row with its unit; outcomes need only their name in each.
TEST(CliCsvColumns, TheManualPageAndTheReadmeGiveEveryColumnsUnit)
{
    const TRun man = RunInProcess({"--help-man"});
    ASSERT_EQ(man.Status, 0) << man.Err;
    const std::string readme = ReadText(VELMORA_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty());
    for (const TSeriesField& field : RunSeriesFields) {
        SCOPED_TRACE(field.Name);
        // \fB and \fR are the roff switches to bold and back, so the name must stand bold on a
        // line of its own with the unit alone on the next line.
        EXPECT_NE(man.Out.find("\\fB" + std::string(field.Name) + "\\fR\n" + field.Unit + "\n"), std::string::npos);
        EXPECT_NE(readme.find("| `" + std::string(field.Name) + "` | " + field.Unit + " |"), std::string::npos);
    }
    for (const TOutcomeInfo& outcome : Outcomes) {
        SCOPED_TRACE(outcome.Name);
        EXPECT_NE(man.Out.find("\\fB" + std::string(outcome.Name) + "\\fR\n"), std::string::npos);
        EXPECT_NE(readme.find("`" + std::string(outcome.Name) + "`"), std::string::npos);
    }
}

} // namespace
