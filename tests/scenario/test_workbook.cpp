// The comparison workbook read back: unzipped, its sheets' XML holds the
// table with units in a frozen header row and each scenario's parameters and
// monthly series.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/presets.h"
#include "scenario/workbook.h"
#include "support/tempdir.h"

namespace {

std::vector<TComparisonRow> Rows()
{
    std::vector<TComparisonRow> rows(3);
    rows[0].Name = "Current policy";
    rows[0].Params = PresetParams(TPreset::Optimistic);
    rows[0].Summary.HivDeaths = 6000;
    rows[0].Summary.TreatmentCost = 2;
    rows[1].Name = "ARV: 50 / 50 [test]"; // characters no sheet name may hold
    rows[1].Params.ArvCoverage = 50;
    rows[1].Summary.HivDeaths = 4000;
    rows[1].Summary.TreatmentCost = 4.5;
    rows[1].Summary.GdpPresentValue = 123.25;
    rows[2].Name = "Broken";
    rows[2].Error = "0/0 in production";
    for (TComparisonRow& row : rows)
        if (row.Ok()) {
            row.Results.GdpLevel.Resize(3, 0.0);
            row.Results.NewInfectionsIdu.Resize(HistoryMonths + 3, 7.0);
            for (std::uint32_t t = 0; t < 3; ++t) {
                row.Results.GdpLevel[t] = 9.5 + t;
                row.Results.NewInfectionsIdu[HistoryMonths + t] = 0.125 * (t + 1);
            }
        }
    return rows;
}

class WorkbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string bytes, error;
        ASSERT_TRUE(ComparisonWorkbook(Rows(), 0, TResultsPeriod{11, 2026, 3}, bytes, error)) << error;
        file = dir.Write("c.xlsx", bytes);
    }
    // One member of the zip archive, through the unzip program.
    std::string Member(const std::string& name) const
    {
        const std::string out = (dir.Path() / "member.xml").string();
        const std::string command = "unzip -p '" + file + "' '" + name + "' > '" + out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dir.Read("member.xml");
    }
    static bool Has(const std::string& xml, const std::string& piece) { return xml.find(piece) != std::string::npos; }

    TTempDir dir;
    std::string file;
};

} // namespace

TEST_F(WorkbookTest, SheetsInOrderWithNamesASpreadsheetAccepts)
{
    const std::string book = Member("xl/workbook.xml");
    const std::size_t summary = book.find("name=\"Summary\"");
    const std::size_t first = book.find("name=\"1 Current policy\"");
    const std::size_t second = book.find("name=\"2 ARV_ 50 _ 50 _test_\"");
    const std::size_t third = book.find("name=\"3 Broken\"");
    ASSERT_NE(summary, std::string::npos) << book;
    ASSERT_NE(first, std::string::npos) << book;
    ASSERT_NE(second, std::string::npos) << book;
    ASSERT_NE(third, std::string::npos) << book;
    EXPECT_LT(summary, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(WorkbookTest, SummaryHoldsTheTableWithUnitsAndAFrozenHeader)
{
    const std::string sheet = Member("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "state=\"frozen\"")) << sheet;
    EXPECT_TRUE(Has(sheet, "ySplit=\"1\"")) << sheet;
    EXPECT_TRUE(Has(sheet, "<t>HIV deaths (people)</t>"));
    EXPECT_TRUE(Has(sheet, "<t>Change in treatment cost per death averted (million roubles per death)</t>"));
    // Row 3: the second scenario against the first: 2000 deaths averted for
    // 2.5 trillion roubles more, 1250 million roubles per death.
    EXPECT_TRUE(Has(sheet, "<c r=\"B3\" s=\"")) << sheet;
    EXPECT_TRUE(Has(sheet, "<v>123.25</v>"));
    EXPECT_TRUE(Has(sheet, "<v>2000</v>"));
    EXPECT_TRUE(Has(sheet, "<v>2.5</v>"));
    EXPECT_TRUE(Has(sheet, "<v>1250</v>"));
    // The reference row averts nothing: its cost per death is left empty (column M).
    EXPECT_FALSE(Has(sheet, "r=\"M2\""));
    EXPECT_TRUE(Has(sheet, "<t>0/0 in production</t>"));
    const std::string styles = Member("xl/styles.xml");
    EXPECT_TRUE(Has(styles, "formatCode=\"#,##0\"")) << styles;
    EXPECT_TRUE(Has(styles, "formatCode=\"#,##0.000\"")) << styles;
}

TEST_F(WorkbookTest, ScenarioSheetsHoldParametersAndMonthlySeries)
{
    const std::string sheet = Member("xl/worksheets/sheet3.xml");
    EXPECT_TRUE(Has(sheet, "<t>ArvCoverage</t>"));
    EXPECT_TRUE(Has(sheet, "<c r=\"B3\"><v>50</v></c>")) << sheet; // ArvCoverage is the second parameter
    EXPECT_TRUE(Has(sheet, "<t>2026-11</t>"));
    EXPECT_TRUE(Has(sheet, "<t>2027-01</t>"));
    EXPECT_FALSE(Has(sheet, "<t>2027-02</t>"));
    // Each monthly column's header carries its unit, as the Summary's do.
    EXPECT_TRUE(Has(sheet, "<t>GdpLevel (trillion roubles)</t>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<t>NewInfectionsIdu (share per month)</t>"));
    EXPECT_TRUE(Has(sheet, "<t>HivDeaths (hundred thousand people per month)</t>"));
    EXPECT_FALSE(Has(sheet, "<t>GdpLevel</t>"));
    // GdpLevel of the third month, and the third forecast month of the
    // new infections, after the history that is left out.
    EXPECT_TRUE(Has(sheet, "<v>11.5</v>"));
    EXPECT_TRUE(Has(sheet, "<v>0.375</v>"));
    EXPECT_FALSE(Has(sheet, "<v>7</v>"));
    // A failed scenario keeps its parameters and has no months.
    const std::string failed = Member("xl/worksheets/sheet4.xml");
    EXPECT_TRUE(Has(failed, "<t>IduGrowth</t>"));
    EXPECT_FALSE(Has(failed, "<t>2026-11</t>"));
}

TEST(WorkbookSheetName, LimitsAndCharacters)
{
    EXPECT_EQ(WorkbookSheetName(1, "a:b"), "1 a_b");
    EXPECT_EQ(WorkbookSheetName(12, "name'"), "12 name");
    // 31 characters, Cyrillic counted as one each.
    const std::string name = WorkbookSheetName(3, "Сценарий с очень длинным названием для листа");
    std::size_t characters = 0;
    for (unsigned char c : name)
        characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 31u);
}

// A scenario name with characters XML 1.0 cannot hold (a .vsc may carry any
// JSON string): every part of the workbook stays well-formed XML, and the
// sheet and its cells show the name without them.
TEST(Workbook, TextsXmlCannotHoldAreLeftOut)
{
    std::vector<TComparisonRow> rows = Rows();
    rows[0].Name = "a\x01"
                   "b\x08"
                   "c\x1f"
                   "d\xEF\xBF\xBE"; // and U+FFFE
    rows[2].Error = std::string("bad \x0b byte \xFF");
    std::string bytes, error;
    ASSERT_TRUE(ComparisonWorkbook(rows, 0, TResultsPeriod{11, 2026, 3}, bytes, error)) << error;
    TTempDir dir;
    const std::string file = dir.Write("c.xlsx", bytes);
    const std::string folder = (dir.Path() / "parts").string();
    ASSERT_EQ(std::system(("unzip -q -d '" + folder + "' '" + file + "'").c_str()), 0);
    int parts = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".xml" && entry.path().extension() != ".rels")
            continue;
        ++parts;
        const std::string check = "xmllint --noout '" + entry.path().string() + "'";
        EXPECT_EQ(std::system(check.c_str()), 0) << entry.path();
    }
    EXPECT_GE(parts, 8);
    std::ifstream book(folder + "/xl/workbook.xml");
    const std::string xml((std::istreambuf_iterator<char>(book)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("name=\"1 abcd\""), std::string::npos) << xml;
}

TEST(WorkbookSheetName, CharactersXmlCannotHold)
{
    EXPECT_EQ(WorkbookSheetName(1, "a\x01"
                                   "b\x1f\t\n"),
              "1 ab");                                         // no line breaks or tabs in a sheet's tab either
    EXPECT_EQ(WorkbookSheetName(2, "\xFF"), "2 \xEF\xBF\xBD"); // not UTF-8: U+FFFD
}

// With the cost-effectiveness table and the draws of a probabilistic analysis
// the sheets "CEA" and "PSA" follow the summary.
TEST(CeaWorkbook, CeaAndPsaSheetsReadBack)
{
    const std::vector<TComparisonRow> rows = Rows();
    THealthOutcomes reference, other;
    reference.ProgrammeCost = 10;
    reference.Dalys = 1000;
    other.ProgrammeCost = 12.5;
    other.Dalys = 990;
    const TCeaTable table = MakeCeaTable({reference, other, {}}, 0, {true, true, false}, 300000);
    TPsaDraws psa;
    psa.Scenarios = 3;
    psa.Parameters = {"ArvCoverage"};
    psa.Draws = {4, 9};
    psa.Values = {31.5, 47.25};
    for (int k = 0; k < 6; ++k) {
        THealthOutcomes o;
        o.ProgrammeCost = 100 + k;
        o.Dalys = 7000 + k;
        o.Deaths = 60 + k;
        o.GdpPresentValue = 5e5 + k;
        psa.Outcomes.push_back(o);
    }
    std::string bytes, error;
    ASSERT_TRUE(ComparisonWorkbook(rows, 0, TResultsPeriod{11, 2026, 3}, bytes, error, nullptr, {&table, &psa}))
        << error;
    TTempDir dir;
    const std::string file = dir.Write("c.xlsx", bytes);
    const auto member = [&](const std::string& name) {
        const std::string out = (dir.Path() / "member.xml").string();
        EXPECT_EQ(std::system(("unzip -p '" + file + "' '" + name + "' > '" + out + "'").c_str()), 0);
        return dir.Read("member.xml");
    };
    const std::string book = member("xl/workbook.xml");
    const std::size_t cea = book.find("name=\"CEA\""), psaSheet = book.find("name=\"PSA\"");
    ASSERT_NE(cea, std::string::npos) << book;
    ASSERT_NE(psaSheet, std::string::npos) << book;
    EXPECT_LT(book.find("name=\"Summary\""), cea);
    EXPECT_LT(cea, psaSheet);
    EXPECT_LT(psaSheet, book.find("name=\"1 Current policy\""));

    const std::string ceaXml = member("xl/worksheets/sheet2.xml");
    EXPECT_NE(ceaXml.find("<t>DALYs averted (discounted years)</t>"), std::string::npos) << ceaXml;
    EXPECT_NE(ceaXml.find("<t>ICER per DALY averted (roubles per DALY)</t>"), std::string::npos);
    EXPECT_NE(ceaXml.find("<t>on the frontier</t>"), std::string::npos);
    EXPECT_NE(ceaXml.find("<t>costs more, gains more</t>"), std::string::npos);
    // 2.5 billion roubles more for 10 DALYs: 250 million roubles a DALY.
    EXPECT_NE(ceaXml.find("<v>250000000</v>"), std::string::npos) << ceaXml;
    EXPECT_NE(ceaXml.find("state=\"frozen\""), std::string::npos);
    // The failed row has its name and no values.
    EXPECT_NE(ceaXml.find("<t>Broken</t>"), std::string::npos);
    EXPECT_EQ(ceaXml.find("r=\"B4\""), std::string::npos);

    const std::string psaXml = member("xl/worksheets/sheet3.xml");
    EXPECT_NE(psaXml.find("<t>Programme cost (discounted billion roubles)</t>"), std::string::npos) << psaXml;
    EXPECT_NE(psaXml.find("<t>ArvCoverage</t>"), std::string::npos);
    // Row 7: draw 9, the third scenario, its values and the draw's parameter.
    EXPECT_NE(psaXml.find("<c r=\"A7\"><v>9</v></c>"), std::string::npos) << psaXml;
    EXPECT_NE(psaXml.find("<v>7005</v>"), std::string::npos);
    EXPECT_NE(psaXml.find("<c r=\"G7\"><v>47.25</v></c>"), std::string::npos);
    EXPECT_EQ(psaXml.find("r=\"A8\""), std::string::npos);
}

// A parameter on a path: "path" in place of its constant, its knots below the
// parameters, and its value in each month beside the series.
TEST(Workbook, AScenarioSheetListsEachPathsKnotsAndMonths)
{
    std::vector<TComparisonRow> rows(1);
    rows[0].Name = "Tax cut";
    rows[0].Params = PresetParams(TPreset::Optimistic);
    rows[0].Params.Paths.Set(&TScenarioParams::TaxRate, {{{CalendarMonth(2026, 11), 10.25, TPathShape::Linear},
                                                          {CalendarMonth(2027, 1), 20.25, TPathShape::Step}}});
    rows[0].Results.GdpLevel.Resize(3, 1.0);
    std::string bytes, error;
    ASSERT_TRUE(ComparisonWorkbook(rows, std::nullopt, TResultsPeriod{11, 2026, 3}, bytes, error)) << error;
    TTempDir dir;
    const std::string file = dir.Write("p.xlsx", bytes);
    const std::string out = (dir.Path() / "sheet.xml").string();
    ASSERT_EQ(std::system(("unzip -p '" + file + "' xl/worksheets/sheet2.xml > '" + out + "'").c_str()), 0);
    const std::string sheet = dir.Read("sheet.xml");
    const auto has = [&sheet](const std::string& piece) { return sheet.find(piece) != std::string::npos; };
    EXPECT_TRUE(has("<t>path</t>")) << sheet;
    EXPECT_TRUE(has("<t>Path knot</t>"));
    EXPECT_TRUE(has("<t>TaxRate 2026-11</t>"));
    EXPECT_TRUE(has("<t>TaxRate 2027-01</t>"));
    EXPECT_TRUE(has("<t>step</t>"));
    EXPECT_TRUE(has("<t>TaxRate (path)</t>"));
    // The months: 10.25, halfway 15.25, then 20.25.
    EXPECT_TRUE(has("<v>10.25</v>"));
    EXPECT_TRUE(has("<v>15.25</v>"));
    EXPECT_TRUE(has("<v>20.25</v>"));
    // Without a path the sheet has none of it.
    rows[0].Params.Paths = {};
    ASSERT_TRUE(ComparisonWorkbook(rows, std::nullopt, TResultsPeriod{11, 2026, 3}, bytes, error)) << error;
    const std::string plain = dir.Write("q.xlsx", bytes);
    ASSERT_EQ(std::system(("unzip -p '" + plain + "' xl/worksheets/sheet2.xml > '" + out + "'").c_str()), 0);
    const std::string without = dir.Read("sheet.xml");
    EXPECT_EQ(without.find("path"), std::string::npos);
    EXPECT_EQ(without.find("Path knot"), std::string::npos);
}
