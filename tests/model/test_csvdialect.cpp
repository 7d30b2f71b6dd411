// The Russian Excel dialect of the CSV files: what a plain CSV becomes, and the
// same cells when it is read back with the dialect's own rules.
#include <gtest/gtest.h>

#include "model/csvdialect.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

TEST(CsvDialect, NamesAsTheBatchRunnerTakesThem)
{
    EXPECT_EQ(FindCsvDialect("plain"), TCsvDialect::Plain);
    EXPECT_EQ(FindCsvDialect("excel-ru"), TCsvDialect::ExcelRussian);
    EXPECT_EQ(FindCsvDialect("excel"), std::nullopt);
    EXPECT_EQ(FindCsvDialect(""), std::nullopt);
}

TEST(CsvDialect, ExcelRussianSeparatesBySemicolonsWithDecimalCommasABomAndCrLf)
{
    struct TCase {
        const char* Name;
        std::string Plain;
        std::string Russian;
        TRows Cells; // what both give when read back
    };
    const TCase cases[] = {
        {"numbers",
         "Month,GdpLevel\n2002-04,9.049\n2002-05,-0.5\n",
         "\xEF\xBB\xBFMonth;GdpLevel\r\n2002-04;9,049\r\n2002-05;-0,5\r\n",
         {{"Month", "GdpLevel"}, {"2002-04", "9.049"}, {"2002-05", "-0.5"}}},
        {"exponent and integers",
         "a,b,c\n1e-05,2.5E+20,144000000\n",
         "\xEF\xBB\xBF"
         "a;b;c\r\n1e-05;2,5E+20;144000000\r\n",
         {{"a", "b", "c"}, {"1e-05", "2.5E+20", "144000000"}}},
        // A name with a comma needs no quotes any more; one with a semicolon or a quote does.
        {"quoted texts",
         "Scenario,Error\n\"Pessimistic, 2002\",\"a;b \"\"c\"\"\"\n",
         "\xEF\xBB\xBFScenario;Error\r\nPessimistic, 2002;\"a;b \"\"c\"\"\"\r\n",
         {{"Scenario", "Error"}, {"Pessimistic, 2002", "a;b \"c\""}}},
        // Text that looks almost like a number keeps its point; empty cells stay.
        {"texts and empty cells",
         "v,w,x\n1.2.3,,x.5\n",
         "\xEF\xBB\xBFv;w;x\r\n1.2.3;;x.5\r\n",
         {{"v", "w", "x"}, {"1.2.3", "", "x.5"}}},
        {"UTF-8 text",
         "Сценарий,Значение\nБазисный,0.3\n",
         "\xEF\xBB\xBFСценарий;Значение\r\nБазисный;0,3\r\n",
         {{"Сценарий", "Значение"}, {"Базисный", "0.3"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string russian = CsvInDialect(c.Plain, TCsvDialect::ExcelRussian);
        EXPECT_EQ(russian, c.Russian);
        EXPECT_EQ(ReadCsv(russian, TCsvDialect::ExcelRussian), c.Cells);
        EXPECT_EQ(ReadCsv(c.Plain, TCsvDialect::Plain), c.Cells);
        // The plain dialect is the machine CSV as it was.
        EXPECT_EQ(CsvInDialect(c.Plain, TCsvDialect::Plain), c.Plain);
    }
}

} // namespace
