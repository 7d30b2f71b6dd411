// Observation files as a user has them: workbooks as libxlsxwriter and
// spreadsheets write them, sheets by hand with every kind of cell, CSV files,
// and what must be refused (a damaged archive, a named pipe) without blocking.
#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>

#include "model/datafile.h"
#include "platform/observationfile.h"
#include "scenario/observationworkbook.h"
#include "support/tempdir.h"

namespace {

// The length is passed explicitly, so every byte of the string is copied, embedded zeros included.
// This turns the std::string that the workbook writers fill into the QByteArray that
// ParseObservationBytes takes.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// The sizes are checked with ASSERT so that the loop below never indexes past either vector. Each
// mismatch is reported with its index and period label.
void ExpectSame(const std::vector<TObservation>& got, const std::vector<TObservation>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].SameAs(want[i])) << "observation " << i << " " << ObservedPeriodLabel(got[i].Period);
}

// The template workbook has two sheets. The observation sheet is read for data, and the
// instruction sheet is reported as Skipped and adds nothing. The rows parsed back must equal
// TemplateObservations exactly.
TEST(ObservationWorkbook, TheTemplateReadsBackToItsExampleRowsAndSkipsItsInstructions)
{
    std::string bytes, error;
    ASSERT_TRUE(ObservationTemplateWorkbook(bytes, error)) << error;
    const TObservationImport got = ParseObservationBytes(Bytes(bytes), "template.xlsx");
    ExpectSame(got.Observations, TemplateObservations());
    ASSERT_EQ(got.Sheets.size(), 2u);
    EXPECT_EQ(got.Sheets[0].Sheet, ObservationSheetName);
    EXPECT_FALSE(got.Sheets[0].Skipped);
    EXPECT_EQ(got.Sheets[1].Sheet, InstructionSheetName);
    EXPECT_TRUE(got.Sheets[1].Skipped);
    // One example row per indicator.
    for (const TObservedIndicator indicator : ObservedIndicators)
        EXPECT_EQ(std::count_if(got.Observations.begin(), got.Observations.end(),
                                [&](const TObservation& o) { return o.Indicator == indicator; }),
                  1);
}

// This is a round trip: the CSV reader's output is written to a workbook, read back, and must
// match. The rows cover a year, an explicit start-end range with no period, a quarter and a month.
// The values include one with a leading "<", a value of 1e+300 with bounds, and non-numeric text.
// One source is quoted and holds a comma and doubled quotes.
TEST(ObservationWorkbook, EveryKindOfObservationSurvivesAWorkbook)
{
    const std::string csv = "period,start,end,group,indicator,value,low,high,source\n"
                            "2019,,,idu,registered,0.1,,,\n"
                            ",2019-07,2020-06,non-idu,deaths,<100,,,\"a, \"\"b\"\"\"\n"
                            "2020-Q2,,,total,plhiv,1e+300,1,1e+301,\n"
                            "2021-03,,,total,on_art,н/д,,,ПИН\n";
    const std::vector<TObservation> want = ReadObservationsCsv(csv, "a.csv").Observations;
    std::string bytes, error;
    ASSERT_TRUE(ObservationsWorkbook(want, bytes, error)) << error;
    ExpectSame(ParseObservationBytes(Bytes(bytes), "a.xlsx").Observations, want);
}

// A sheet as spreadsheets write it: shared strings with rich-text runs and a
// phonetic hint, inline strings, a formula with its cached value, cells
// without references, a prefixed namespace, a styled empty cell.
TEST(ObservationWorkbook, ASheetsCellsOfEveryKind)
{
    // Shared string 1 is split over two rich-text runs, "indi" and "cator", which must be joined.
    // Its phonetic run holding "x" must be left out. String 2 keeps its leading and trailing
    // spaces because of xml:space="preserve".
    const QByteArray shared = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>group</t></si>
<si><r><t>indi</t></r><r><rPr><b/></rPr><t>cator</t></r><rPh><t>x</t></rPh></si>
<si><t xml:space="preserve"> ПИН </t></si>
</sst>)";
    const QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="2"><x:c r="A2" t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c r="C2"><x:v>2019</x:v></x:c>
<x:c r="D2" t="inlineStr"><x:is><x:t>2020</x:t></x:is></x:c><x:c r="E2" s="3"/></x:row>
<x:row><x:c r="A3" t="s"><x:v>2</x:v></x:c><x:c r="B3" t="str"><x:f>LOWER("DEATHS")</x:f><x:v>deaths</x:v></x:c>
<x:c r="C3"><x:f>SUM(1,2)</x:f><x:v>3</x:v></x:c><x:c r="D3" t="e"><x:v>#N/A</x:v></x:c></x:row>
</x:sheetData></x:worksheet>)";
    const std::vector<std::string> strings = ReadSharedStrings(shared, "b.xlsx");
    ASSERT_EQ(strings, (std::vector<std::string>{"group", "indicator", " ПИН "}));
    // Row 1 is absent, so Rows[0] is empty. The row with no r attribute follows row 2 and becomes
    // row 3, and the cell with no reference takes the next column, B. The styled empty E2 adds
    // nothing, so row 2 has four entries. Formula cells give their cached values, and the error
    // cell gives the text "#N/A".
    const TCellGrid grid = ReadSheetCells(sheet, strings, "Лист1", "b.xlsx");
    ASSERT_EQ(grid.Rows.size(), 3u);
    EXPECT_TRUE(grid.Rows[0].empty());
    EXPECT_EQ(grid.Rows[1], (std::vector<std::string>{"group", "indicator", "2019", "2020"}));
    EXPECT_EQ(grid.Rows[2], (std::vector<std::string>{" ПИН ", "deaths", "3", "#N/A"}));
    // Row 2 is read as the header and row 3 as data. Cell D3 holds "#N/A" under the header "2020",
    // so the error must name the file, the sheet, row 3, column D and that header.
    try {
        ParseObservationGrids({grid}, "b.xlsx");
        ADD_FAILURE() << "an error value was read as a figure";
    } catch (const TObservationImportError& e) {
        EXPECT_NE(std::string(e.what()).find("b.xlsx, sheet \"Лист1\", row 3, column D (\"2020\")"), std::string::npos)
            << e.what();
    }
}

// Both a workbook cut in half and a zip signature followed by garbage must throw. The message must
// start with the file name and mention the zip archive.
TEST(ObservationWorkbook, DamagedWorkbooksAreRefusedNamingTheFile)
{
    std::string bytes, error;
    ASSERT_TRUE(ObservationTemplateWorkbook(bytes, error)) << error;
    const struct {
        QByteArray Bytes;
        const char* What;
    } cases[] = {
        {Bytes(bytes.substr(0, bytes.size() / 2)), "zip archive"},
        {QByteArray("PK\x03\x04garbage", 11), "zip archive"},
    };
    for (const auto& c : cases) {
        try {
            ParseObservationBytes(c.Bytes, "bad.xlsx");
            ADD_FAILURE() << "accepted";
        } catch (const TObservationImportError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("bad.xlsx", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.What), std::string::npos) << e.what();
        }
    }
    // Three sheets that must throw: shared-string index 5 when the table holds one string, a
    // column past XFD, and XML cut off inside a row.
    EXPECT_THROW(ReadSheetCells("<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>5</v></c></row></sheetData>"
                                "</worksheet>",
                                {"only"}, "S", "f.xlsx"),
                 TObservationImportError);
    EXPECT_THROW(ReadSheetCells("<worksheet><sheetData><row><c r=\"XFE1\"><v>5</v></c></row></sheetData></worksheet>",
                                {}, "S", "f.xlsx"),
                 TObservationImportError);
    EXPECT_THROW(ReadSheetCells("<worksheet><sheetData><row>", {}, "S", "f.xlsx"), TObservationImportError);
}

// "abc" is refused and leaves the set empty. A semicolon-separated file is then accepted. FileName
// is the bare name without its folder, and the digest is 64 hex characters, that is, 32 bytes.
TEST(ObservationFile, AFileGivesItsNameDigestAndObservations)
{
    TTempDir dir;
    const QString path = QString::fromStdString((dir.Path() / "reg.csv").string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    TObservationSet set;
    // "abc" is no table.
    EXPECT_THROW(ReadObservationFile(path, set), TObservationImportError);
    EXPECT_TRUE(set.Observations.empty());

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("period;group;indicator;value\n2019;idu;registered;5\n");
    file.close();
    ReadObservationFile(path, set);
    EXPECT_EQ(set.FileName, "reg.csv");
    EXPECT_EQ(set.Observations.size(), 1u);
    EXPECT_EQ(set.Sha256.size(), 64u);

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("abc");
    file.close();
    // The third read is expected to throw. The catch only lets the test go on to check that the
    // set still holds the observation from the second read.
    try {
        ReadObservationFile(path, set);
    } catch (const TObservationImportError&) { }
    // A refused file leaves the set it was to fill as it was.
    EXPECT_EQ(set.Observations.size(), 1u);
}

// The digest is compared as lower-case hexadecimal text.
TEST(ObservationFile, DigestIsTheFilesSha256)
{
    TTempDir dir;
    const QString path = QString::fromStdString((dir.Path() / "x.csv").string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("period,group,indicator,value\n2019,idu,deaths,1\n");
    file.close();
    TObservationSet set;
    ReadObservationFile(path, set);
    // sha256sum of the same 47 bytes.
    EXPECT_EQ(set.Sha256, "c39d5b42ce06059b9ce346d80de75d7d5aaff1153c6b025284e995c542dab47d");
}

// An ordinary blocking open of a FIFO that has no writer waits indefinitely, so this test finishes
// only if the pipe is refused without such an open.
TEST(ObservationFile, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    TTempDir dir;
    const std::string fifo = (dir.Path() / "pipe.csv").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TObservationSet set;
    try {
        ReadObservationFile(QString::fromStdString(fifo), set);
        ADD_FAILURE() << "accepted";
    } catch (const TObservationImportError& e) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
    // A path that does not exist and a folder must be refused as well.
    EXPECT_THROW(ReadObservationFile(QString::fromStdString((dir.Path() / "none.csv").string()), set),
                 TObservationImportError);
    EXPECT_THROW(ReadObservationFile(QString::fromStdString(dir.Path().string()), set), TObservationImportError);
}

// Each of the 24 shipped observations is a registered count for the drug-user or non-drug-user
// group over 12 months. Its value must equal the sum of that calendar year's months in the
// matching history series. The comparison is exact, so the shipped figures must be the same double
// sums.
TEST(ObservationFile, TheShippedExamplesAreTheMonthlyHistorysYearlySums)
{
    TModelWorkspace workspace;
    LoadHistoryFiles(std::string(VELMORA_SOURCE_DIR) + "/data", workspace, '.');
    for (const char* name : {"observations-example.csv", "observations-example.xlsx"}) {
        TObservationSet set;
        ReadObservationFile(QStringLiteral(VELMORA_SOURCE_DIR "/data/") + QLatin1String(name), set);
        ASSERT_EQ(set.Observations.size(), 24u) << name;
        for (const TObservation& o : set.Observations) {
            const TSeries& monthly =
                o.Group == TObservedGroup::Idu ? workspace.DrugUsersData : workspace.NonDrugUsersData;
            ASSERT_NE(o.Group, TObservedGroup::Total);
            EXPECT_EQ(o.Indicator, TObservedIndicator::Registered);
            const int year = CalendarYearOf(o.Period.First);
            EXPECT_EQ(o.Period.Last - o.Period.First, 11);
            double sum = 0;
            // Element 0 of the history is taken as January 1990. For 2000, m runs over indices
            // (2000 - 1990) * 12 + 0 = 120 through 131.
            for (int m = 0; m < 12; ++m)
                sum += monthly[static_cast<std::uint32_t>((year - 1990) * 12 + m)];
            EXPECT_EQ(o.Value, sum) << name << " " << year;
        }
    }
}

} // namespace
