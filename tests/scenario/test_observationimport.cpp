// Reading observed data: each layout and spelling gives the observations a
// person reads in it, and every refusal names where and what was expected.
#include <gtest/gtest.h>

#include "scenario/observationimport.h"

namespace {

using G = TObservedGroup;
using I = TObservedIndicator;
using K = TObservedKind;

// Builds the period a bare year names, January to December: Year(2019) runs from
// CalendarMonth(2019, 1) to CalendarMonth(2019, 12). These helpers only build the expected values
// of the tables below.
TObservedPeriod Year(int y) { return {CalendarMonth(y, 1), CalendarMonth(y, 12)}; }
// Quarter q spans months 3q-2 to 3q, so Quarter(2019, 3) gives July to September, since 3*3-2 = 7
// and 3*3 = 9; nothing here keeps q within 1 to 4.
TObservedPeriod Quarter(int y, int q) { return {CalendarMonth(y, 3 * q - 2), CalendarMonth(y, 3 * q)}; }
// A single month is a period whose start and end are the same month, which is also what a start
// and an end column holding equal months must read as.
TObservedPeriod Month(int y, int m) { return {CalendarMonth(y, m), CalendarMonth(y, m)}; }
// A free span for the layouts with start and end columns; the order of the two months is not
// checked here.
TObservedPeriod Span(int y1, int m1, int y2, int m2) { return {CalendarMonth(y1, m1), CalendarMonth(y2, m2)}; }

// Builds an expected observation, by default a plain number without a range or a source. File,
// Sheet and Row keep whatever TObservation starts them at, and the tables compare through SameAs,
// so only what SameAs looks at has to match.
TObservation Obs(TObservedPeriod period, G group, I indicator, double value, K kind = K::Number,
                 std::optional<double> low = {}, std::optional<double> high = {}, std::string source = {})
{
    TObservation o;
    o.Period = period;
    o.Group = group;
    o.Indicator = indicator;
    o.Kind = kind;
    o.Value = value;
    o.Low = low;
    o.High = high;
    o.Source = std::move(source);
    return o;
}

// Gives a one-line picture of an observation for failure messages only: the kind is printed as its
// enum's integer, low and high only when present, and the source in brackets, so an empty source
// shows as "[]".
std::string Describe(const TObservation& o)
{
    return ObservedPeriodLabel(o.Period) + " " + ObservedGroupName(o.Group) + " " + ObservedIndicatorName(o.Indicator) +
           " kind " + std::to_string(static_cast<int>(o.Kind)) + " " + std::to_string(o.Value) +
           (o.Low ? " low " + std::to_string(*o.Low) : "") + (o.High ? " high " + std::to_string(*o.High) : "") + " [" +
           o.Source + "]";
}

// Compares in order, so a reader that gives the right observations in another order fails here;
// each table lists them row by row and, in wide files, left to right within a row.
void ExpectSame(const std::vector<TObservation>& got, const std::vector<TObservation>& want)
{
    // The assertion returns from this helper on a size mismatch, so the loop below never indexes
    // past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].SameAs(want[i]))
            << "observation " << i << ": got " << Describe(got[i]) << ", want " << Describe(want[i]);
}

// ASCII text as UTF-16 little-endian with its byte order mark.
std::string Utf16Le(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    // Each character becomes its byte followed by a zero byte, the low byte first: "id" becomes
    // 'i', 0, 'd', 0. This gives UTF-16 only for characters below 128, so only ASCII text is
    // passed in.
    for (const char c : ascii)
        bytes += {c, '\0'};
    return bytes;
}

// One layout case: a name for the trace, the file's raw bytes as they would come from disk, and
// the observations wanted, in reading order.
struct TLayoutCase {
    const char* Name;
    std::string Bytes;
    std::vector<TObservation> Want;
};

// In the long layout each row holds one observation with period, group and indicator columns; in
// the wide layout each column after the names is headed by a period and each filled cell gives one
// observation. "<100" reads as an upper bound of 100, "н/д" and an empty value of the long layout
// as missing with value 0, while an empty cell of the wide layout gives nothing at all.
std::vector<TLayoutCase> LayoutCases()
{
    // The cases also cover Russian and English names for groups and indicators, comma and point
    // decimals, digits grouped by blanks, a quoted source holding a comma, and encodings other
    // than UTF-8; the Windows-1251 case is given as raw bytes, and its wanted result is a single
    // observation of 2019.
    return {
        {"long, comma, point decimal",
         "period,group,indicator,value\n2019,idu,registered,1500\n2019-Q3,non-idu,deaths,12.5\n2019-07,total,plhiv,"
         "7\n",
         {Obs(Year(2019), G::Idu, I::Registered, 1500), Obs(Quarter(2019, 3), G::NonIdu, I::Deaths, 12.5),
          Obs(Month(2019, 7), G::Total, I::Plhiv, 7)}},
        {"long, semicolon, comma decimal, Russian names, digit groups",
         "Период;Группа;Показатель;Значение\r\n2019-07;ПИН;Зарегистрировано;12,5\r\n2020;всего;ЛЖВ;1 234 567\r\n"
         "2021;Прочие;на АРВТ;\"3\xC2\xA0"
         "000\"\r\n",
         {Obs(Month(2019, 7), G::Idu, I::Registered, 12.5), Obs(Year(2020), G::Total, I::Plhiv, 1234567),
          Obs(Year(2021), G::NonIdu, I::OnArt, 3000)}},
        {"long, start and end months",
         "start,end,group,indicator,value\n2019-07,2020-06,total,registered,100\n2020-01,2020-01,idu,on_art,4\n",
         {Obs(Span(2019, 7, 2020, 6), G::Total, I::Registered, 100), Obs(Month(2020, 1), G::Idu, I::OnArt, 4)}},
        {"long, quarters written three ways",
         "period,group,indicator,value\n2019 Q1,idu,registered,1\nQ2 2019,idu,registered,2\n2019-К3,idu,"
         "registered,3\n",
         {Obs(Quarter(2019, 1), G::Idu, I::Registered, 1), Obs(Quarter(2019, 2), G::Idu, I::Registered, 2),
          Obs(Quarter(2019, 3), G::Idu, I::Registered, 3)}},
        {"long, upper bound, missing and a range with its source",
         "period,group,indicator,value,low,high,source\n2019,idu,deaths,<100,,,\n2019,non-idu,deaths,н/д,,,\n"
         "2019,total,plhiv,1000000,900000,1100000,\"UNAIDS, 2020\"\n2020,total,deaths,,,,register\n",
         {Obs(Year(2019), G::Idu, I::Deaths, 100, K::UpperBound), Obs(Year(2019), G::NonIdu, I::Deaths, 0, K::Missing),
          Obs(Year(2019), G::Total, I::Plhiv, 1000000, K::Number, 900000, 1100000, "UNAIDS, 2020"),
          Obs(Year(2020), G::Total, I::Deaths, 0, K::Missing, {}, {}, "register")}},
        {"wide, years, empty cells give nothing",
         "group,indicator,2003,2004,2005\nidu,registered,10,,<5\nnon-idu,deaths,н/д,3,4\n",
         {Obs(Year(2003), G::Idu, I::Registered, 10), Obs(Year(2005), G::Idu, I::Registered, 5, K::UpperBound),
          Obs(Year(2003), G::NonIdu, I::Deaths, 0, K::Missing), Obs(Year(2004), G::NonIdu, I::Deaths, 3),
          Obs(Year(2005), G::NonIdu, I::Deaths, 4)}},
        {"wide, quarters and months, semicolon, comma decimal, a comment column",
         "группа;показатель;комментарий;2019-Q1;2019-Q2;2019-07\nвсего;на АРВТ;из отчёта;5,5;6;7\n",
         {Obs(Quarter(2019, 1), G::Total, I::OnArt, 5.5), Obs(Quarter(2019, 2), G::Total, I::OnArt, 6),
          Obs(Month(2019, 7), G::Total, I::OnArt, 7)}},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBFperiod,group,indicator,value\n2019,idu,registered,1\n",
         {Obs(Year(2019), G::Idu, I::Registered, 1)}},
        {"Windows-1251",
         "\xE3\xF0\xF3\xEF\xEF\xE0;\xEF\xEE\xEA\xE0\xE7\xE0\xF2\xE5\xEB\xFC;\xEF\xE5\xF0\xE8\xEE\xE4;"
         "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\n\xCF\xC8\xCD;\xF3\xEC\xE5\xF0\xEB\xEE;2019;5\n",
         {Obs(Year(2019), G::Idu, I::Deaths, 5)}},
        {"UTF-16 with a byte order mark, tab-separated (a spreadsheet's Unicode text)",
         Utf16Le("group\tindicator\t2019\nidu\tdeaths\t9\n"),
         {Obs(Year(2019), G::Idu, I::Deaths, 9)}},
        {"blank rows and rows before the header are skipped, trailing delimiters ignored",
         "\n;;;\nperiod;group;indicator;value;\n2019;idu;registered;1;\n\n",
         {Obs(Year(2019), G::Idu, I::Registered, 1)}},
    };
}

// Each case of LayoutCases runs through both tests below.
class LayoutTest : public ::testing::TestWithParam<TLayoutCase> { };

TEST_P(LayoutTest, GivesTheObservationsAPersonReadsInIt)
{
    const TLayoutCase& c = GetParam();
    // The file name is what a refusal would cite; these cases are all accepted, so only the
    // observations are compared.
    const TObservationImport got = ReadObservationsCsv(c.Bytes, "obs.csv");
    ExpectSame(got.Observations, c.Want);
}

// Reads the case, writes what was read with WriteObservationsCsv and reads that again; comparing
// with the first reading rather than the table checks that the writer keeps every kind, range and
// source, such as a source holding a comma, in a form the reader takes back.
TEST_P(LayoutTest, WrittenOutReadsBackTheSame)
{
    const TLayoutCase& c = GetParam();
    const std::vector<TObservation> first = ReadObservationsCsv(c.Bytes, "obs.csv").Observations;
    const std::vector<TObservation> again = ReadObservationsCsv(WriteObservationsCsv(first), "again.csv").Observations;
    ExpectSame(again, first);
}

// Case names such as "long, comma, point decimal" hold blanks and commas, which test names cannot
// hold, so each case is named case0, case1 and so on by its index.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<TLayoutCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// Rows are counted from 1 and blank lines count: the leading blank line is row 1, the header row
// 2, the first observation row 3, the blank line row 4 and the second observation row 5.
TEST(ObservationLayout, TheRowOfEachObservationIsKept)
{
    const TObservationImport got =
        ReadObservationsCsv("\nperiod,group,indicator,value\n2019,idu,deaths,1\n\n2020,idu,deaths,2\n", "a.csv");
    ASSERT_EQ(got.Observations.size(), 2u);
    EXPECT_EQ(got.Observations[0].Row, 3);
    EXPECT_EQ(got.Observations[1].Row, 5);
    // A text file gives one sheet, and this one has a period column, so it is read as long, not
    // wide.
    ASSERT_EQ(got.Sheets.size(), 1u);
    EXPECT_EQ(got.Sheets[0].HeaderRow, 2);
    EXPECT_FALSE(got.Sheets[0].Wide);
}

// None of these German headers is recognised, so reading alone refuses; the mapping gives the role
// of each column in its order, and with it the same bytes give one observation.
TEST(ObservationLayout, AUserMappingNamesColumnsTheRecognitionDoesNot)
{
    const std::string csv = "jahr;gruppe;kennzahl;wert\n2019;idu;deaths;4\n";
    EXPECT_THROW(ReadObservationsCsv(csv, "de.csv"), TObservationImportError);
    TColumnMapping mapping;
    mapping.Roles = {{TColumnRole::Period, TColumnRole::Group, TColumnRole::Indicator, TColumnRole::Value}};
    ExpectSame(ReadObservationsCsv(csv, "de.csv", mapping).Observations, {Obs(Year(2019), G::Idu, I::Deaths, 4)});
}

// The first grid has no header row, only text, and is skipped though one line mentions periods;
// the second is long and the third wide. Observations come in sheet order, each knowing its sheet,
// and Sheets lists every grid, the skipped one included.
TEST(ObservationLayout, SheetsOfAWorkbookAreReadInTurnAndATextSheetIsSkipped)
{
    const TCellGrid instructions{"Инструкция", {{"Заполните лист «Данные»."}, {"period: 2019, 2019-Q3"}}};
    const TCellGrid data{"Данные", {{"period", "group", "indicator", "value"}, {"2019", "total", "deaths", "3"}}};
    const TCellGrid wide{"Wide", {{"group", "indicator", "2020"}, {"total", "deaths", "4"}}};
    const TObservationImport got = ParseObservationGrids({instructions, data, wide}, "book.xlsx");
    ExpectSame(got.Observations, {Obs(Year(2019), G::Total, I::Deaths, 3), Obs(Year(2020), G::Total, I::Deaths, 4)});
    EXPECT_EQ(got.Observations[0].Sheet, "Данные");
    ASSERT_EQ(got.Sheets.size(), 3u);
    EXPECT_TRUE(got.Sheets[0].Skipped);
    EXPECT_TRUE(got.Sheets[2].Wide);
}

// Accepted are a year with blanks around it and a year mark, quarters written with Q, q or the
// Russian abbreviation, months as year-month or month.year, and full dates, which give their
// month. Refused are month 13, quarter 5, year 1899, a two-digit year, two years, empty text and
// letters.
TEST(ObservationLayout, PeriodsAsFilesWriteThem)
{
    const struct {
        const char* Text;
        std::optional<TObservedPeriod> Want;
    } cases[] = {
        {"2019", Year(2019)},         {" 2019 г. ", Year(2019)},       {"2019-Q4", Quarter(2019, 4)},
        {"2019q1", Quarter(2019, 1)}, {"3 кв 2019", Quarter(2019, 3)}, {"2019-7", Month(2019, 7)},
        {"07.2019", Month(2019, 7)},  {"2019-07-15", Month(2019, 7)},  {"15.07.2019", Month(2019, 7)},
        {"2019-13", std::nullopt},    {"2019-Q5", std::nullopt},       {"1899", std::nullopt},
        {"19", std::nullopt},         {"2019 2020", std::nullopt},     {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        TObservedPeriod period;
        // When ParseObservedPeriod returns false, period is not looked at, so what it leaves there
        // does not matter.
        const bool ok = ParseObservedPeriod(c.Text, period);
        EXPECT_EQ(ok, c.Want.has_value()) << c.Text;
        // Both are checked so that a text wrongly accepted reports only the mismatch above and
        // never dereferences an empty optional.
        if (ok && c.Want) {
            EXPECT_TRUE(period == *c.Want) << c.Text << " gave " << ObservedPeriodLabel(period);
        }
    }
}

struct TRefusal {
    std::string Csv;
    std::string Where; // what the message must name
    std::string What;  // and a word of what was expected
};

// Rows count from 1 with the header as row 1, columns are lettered from A, and the header text is
// quoted beside the letter in the message. A repeated period, group and indicator names the row it
// was first given in. "1.234,5" mixes both separators and "1 23" is refused as a number, while "1
// 234 567" in the layouts was read. "total" in a wide header is a group name, not a period.
TEST(ObservationRefusal, NamesTheFileRowAndColumnAndWhatWasExpected)
{
    const std::string head = "period,group,indicator,value\n";
    // The NUL case is built with an explicit length of 13, so the zero byte stays in the text
    // instead of ending it; a value of 5 with low 6 and high 9 lies outside its range, and "<5"
    // with a range is refused, a range going only with a number.
    const TRefusal cases[] = {
        {head + "2019,idu,registered,1\n2020,idu,registered,abc\n", "obs.csv, row 3, column D (\"value\")",
         "expected a number"},
        {head + "2019,drivers,registered,1\n", "obs.csv, row 2, column B (\"group\")", "idu, non-idu or total"},
        {head + "2019,idu,cases,1\n", "obs.csv, row 2, column C (\"indicator\")", "registered, deaths"},
        {head + "2019-13,idu,registered,1\n", "obs.csv, row 2, column A (\"period\")", "a quarter (2019-Q3)"},
        {head + "2019,idu,registered,1\n2019,idu,registered,2\n", "obs.csv, row 3, column D", "first in row 2"},
        {head + "2019,idu,registered,-1\n", "obs.csv, row 2, column D", "below 0"},
        {head + "2019,idu,registered,\"1.234,5\"\n", "obs.csv, row 2, column D", "expected a number"},
        {head + "2019,idu,registered,1 23\n", "obs.csv, row 2, column D", "expected a number"},
        {head + "2019,idu,registered,1,7\n", "obs.csv, row 2, column E", "header row"},
        {head + "2019,idu,\"registered,1\n", "obs.csv, row 2, column C", "never closed"},
        {"period,group,value\n2019,idu,1\n", "obs.csv, row 1:", "no indicator column"},
        {"year,group,indicator,value,low\n", "obs.csv, row 1:", "expected both low and high"},
        {"start,group,indicator,value\n", "obs.csv, row 1:", "without an end column"},
        {"group,indicator,total\n", "obs.csv, row 1:", "no column named by a period"},
        {"period,group,indicator,value,value\n", "obs.csv, row 1, column E", "a second value column"},
        {"period,group,indicator,value,low,high\n2019,total,plhiv,5,6,9\n", "obs.csv, row 2, column D",
         "within its range"},
        {"period,group,indicator,value,low,high\n2019,total,plhiv,5,6,\n", "obs.csv, row 2, column F",
         "both low and high"},
        {"period,group,indicator,value,low,high\n2019,total,plhiv,5,6,4\n", "obs.csv, row 2, column F",
         "expected high above low"},
        {"period,group,indicator,value,low,high\n2019,total,plhiv,<5,1,4\n", "obs.csv, row 2, column E",
         "only with a number"},
        {"start,end,group,indicator,value\n2020-06,2019-07,total,deaths,1\n", "obs.csv, row 2, column B",
         "before it starts"},
        {head, "obs.csv:", "no observation"},
        {"", "obs.csv:", "no table of observations"},
        {std::string("period,group\0", 13), "obs.csv, row 1:", "NUL byte"},
        {"group,indicator,2019\nidu,registered,много\n", "obs.csv, row 2, column C (\"2019\")", "\"н/д\""},
    };
    // Each case must throw TObservationImportError; reaching ADD_FAILURE means the text was read
    // without complaint.
    for (const TRefusal& c : cases) {
        try {
            ReadObservationsCsv(c.Csv, "obs.csv");
            ADD_FAILURE() << "accepted: " << c.Csv;
        } catch (const TObservationImportError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.Where), std::string::npos) << message;
            EXPECT_NE(message.find(c.What), std::string::npos) << message;
            // The error carries the name given to the reader as well as its text.
            EXPECT_EQ(error.File(), "obs.csv");
        }
    }
}

// Grids are named sheets: the second sheet's "x1" is refused with that sheet named in the message,
// and Row and Column give the same place as numbers, column 4 being D. The wide sheet "copy" then
// repeats the total deaths of 2019 that sheet "2019" already holds, and the refusal points back to
// that first sheet and row.
TEST(ObservationRefusal, AWorkbookRefusalNamesTheSheetAndTheSameObservationOnTwoSheetsIsRefused)
{
    const TCellGrid first{"2019", {{"period", "group", "indicator", "value"}, {"2019", "total", "deaths", "3"}}};
    const TCellGrid bad{"2020", {{"period", "group", "indicator", "value"}, {"2020", "total", "deaths", "x1"}}};
    try {
        ParseObservationGrids({first, bad}, "book.xlsx");
        ADD_FAILURE() << "accepted";
    } catch (const TObservationImportError& error) {
        EXPECT_NE(std::string(error.what()).find("book.xlsx, sheet \"2020\", row 2, column D (\"value\")"),
                  std::string::npos)
            << error.what();
        EXPECT_EQ(error.Sheet(), "2020");
        EXPECT_EQ(error.Row(), 2);
        EXPECT_EQ(error.Column(), 4);
    }
    const TCellGrid again{"copy", {{"group", "indicator", "2019"}, {"total", "deaths", "5"}}};
    try {
        ParseObservationGrids({first, again}, "book.xlsx");
        ADD_FAILURE() << "accepted";
    } catch (const TObservationImportError& error) {
        EXPECT_NE(std::string(error.what()).find("first on sheet \"2019\", row 2"), std::string::npos) << error.what();
    }
}

// The same call turns Windows-1251 bytes into UTF-8 and leaves bytes that already are UTF-8 as
// they are. ColumnLetters counts like a spreadsheet: 1 to 26 are A to Z, 27 to 702 are AA to ZZ
// (26 + 26 × 26 = 702), so 703 is AAA.
TEST(ObservationText, Windows1251DecodesEveryLetterAndUtf8StaysAsItIs)
{
    // "Ёж ёж" and "№" in Windows-1251, compared with their UTF-8 bytes.
    EXPECT_EQ(DecodeText("\xA8\xE6 \xB8\xE6 \xB9"), "\xD0\x81\xD0\xB6 \xD1\x91\xD0\xB6 \xE2\x84\x96");
    EXPECT_EQ(DecodeText("\xC0\xDF\xE0\xFF"), "\xD0\x90\xD0\xAF\xD0\xB0\xD1\x8F"); // "АЯая"
    EXPECT_EQ(DecodeText("\xD0\x90\xD0\xAF"), "\xD0\x90\xD0\xAF");
    EXPECT_EQ(ColumnLetters(1), "A");
    EXPECT_EQ(ColumnLetters(26), "Z");
    EXPECT_EQ(ColumnLetters(27), "AA");
    EXPECT_EQ(ColumnLetters(703), "AAA");
}

} // namespace
