// The CSV and JSON writers shared by the batch runner and the program's export.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/resultsio.h"

namespace {

// The monthly series of TRunResults in record order.
const std::vector<std::string> FieldNames =
    {"NewInfectionsNonIdu", "NewInfectionsIdu",  "HivInfected",      "EffectiveLabour", "HivDeaths",
     "ProgressionIdu",      "ProgressionNonIdu", "InfectedIdu",      "InfectedNonIdu",  "UninfectedIdu",
     "UninfectedNonIdu",    "BudgetBalance",     "GdpGrowth",        "GdpLevel",        "FixedCapital",
     "Investment",          "PrivateInvestment", "PublicInvestment", "SavingsRate",     "PublicInvestmentRate",
     "HivTreatmentCost",    "Consumption"};

// Splits on every separator and keeps empty fields; std::getline stops without yielding the empty
// piece after a trailing separator, so the check below adds it back. For example, "a,b\n" split on
// '\n' gives {"a,b", ""}, and empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // Without this the element after the last "\n" would be lost, and the tests that count lines,
    // including the trailing empty one, would come up one short.
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// A small run whose every value is known: field f (0-based, record order) holds
// 1000 * (f + 1) + t / 8 in month t; the new-infection series hold element i = i / 4,
// so forecast month t (element 144 + t) is 36 + t / 4. Eighths and quarters are exact.
struct TKnownRun {
    // Filled through RunSeriesFields, so every series the writers read holds a known value.
    TRunResults Results;
    // The start month 11 makes the three forecast months cross a year end, and the month count 3
    // matches the three forecast values each series holds.
    TResultsPeriod Period{11, 2024, 3};

    // The offset shifts every value, the present value included, so a second run built with
    // another offset can be told apart from the first in a shared table.
    explicit TKnownRun(double offset = 0)
    {
        Results.GdpPresentValue = 2.9876 + offset;
        // The fill goes through the field table's pointers to members rather than naming each
        // series, so any series the table lists is covered.
        for (std::size_t f = 0; f < RunSeriesFields.size(); ++f) {
            TSeries& series = Results.*RunSeriesFields[f].Member;
            // History series hold the history months plus the three forecast months; the JSON test
            // expects 147 elements, so forecast month t is element 144 + t, and element 146 is 146
            // / 4 = 36.5.
            if (RunSeriesFields[f].WithHistory) {
                series.Resize(HistoryMonths + 3, 0);
                for (std::uint32_t i = 0; i < series.Length(); ++i)
                    series[i] = i / 4.0 + offset;
            } else {
                // Forecast-only series hold just the three months; field f is 1000 * (f + 1) so
                // each column's value names its own field.
                series.Resize(3, 0);
                for (std::uint32_t t = 0; t < 3; ++t)
                    series[t] = 1000.0 * double(f + 1) + t / 8.0 + offset;
            }
        }
    }
    // Mirrors the constructor for forecast month t: fields 0 and 1 are the history series, as
    // FieldTableFollowsRecordOrder checks. For example, field 13 in month 1 gives 1000 * 14 + 1 /
    // 8 = 14000.125.
    static double Expected(std::size_t field, std::int32_t t, double offset = 0)
    {
        if (field < 2)
            return 36 + t / 4.0 + offset;
        return 1000.0 * double(field + 1) + t / 8.0 + offset;
    }
};

} // namespace

// The writers take their column names and order from RunSeriesFields, so this pins that table to
// the hand-written list above, and only the first two entries carry history.
TEST(ResultsWriter, FieldTableFollowsRecordOrder)
{
    ASSERT_EQ(RunSeriesFields.size(), FieldNames.size());
    for (std::size_t f = 0; f < FieldNames.size(); ++f) {
        EXPECT_EQ(RunSeriesFields[f].Name, FieldNames[f]);
        // The index is streamed into the failure message so a mismatch names the field.
        EXPECT_EQ(RunSeriesFields[f].WithHistory, f < 2) << FieldNames[f];
    }
}

TEST(ResultsWriter, RoundTripNumbers)
{
    // The values cover short decimals, a repeating fraction, zero, the largest and smallest
    // magnitudes (5e-324 is subnormal), a large integer and the double just above 1.0, which needs
    // 17 significant digits to survive.
    const double values[] = {0.1,
                             1.0 / 3,
                             9.049,
                             16.021,
                             -2.5,
                             0.0,
                             1e300,
                             5e-324,
                             123456789012345678.0,
                             -0.000123456789,
                             std::nextafter(1.0, 2.0)};
    for (double value : values) {
        const std::string text = FormatRoundTrip(value);
        // A decimal comma would split one number into two CSV cells, so the text must hold none.
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        // strtod must give back the very same double, not just a close one.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    // The text must also be the shortest form: no padding digits, and no decimal point or exponent
    // for a whole number such as 144.
    EXPECT_EQ(FormatRoundTrip(0.1), "0.1");
    EXPECT_EQ(FormatRoundTrip(9.049), "9.049");
    EXPECT_EQ(FormatRoundTrip(-2.5), "-2.5");
    EXPECT_EQ(FormatRoundTrip(144.0), "144");
}

// Month offsets count from the period's start month and roll into the next year after month 12.
TEST(ResultsWriter, MonthLabelsCrossTheYear)
{
    const TResultsPeriod period{11, 2024, 3};
    EXPECT_EQ(PeriodMonthLabel(period, 0), "2024-11");
    EXPECT_EQ(PeriodMonthLabel(period, 1), "2024-12");
    EXPECT_EQ(PeriodMonthLabel(period, 2), "2025-01");
    // From month 11, offset 599 gives 11 - 1 + 599 = 609 = 50 * 12 + 9, which is month 10 fifty
    // years on.
    EXPECT_EQ(PeriodMonthLabel(period, 599), "2074-10");
}

TEST(ResultsWriter, CsvOfOneRun)
{
    // One run with the default zero offset.
    const TKnownRun run;
    std::ostringstream out;
    // An empty prefix leaves the column names bare, as the header check below expects.
    WriteResultsCsv(out, run.Period, {{"", &run.Results}});
    const std::vector<std::string> lines = Split(out.str(), '\n');
    ASSERT_EQ(lines.size(), 1u + 3u + 1u); // header, three months, the empty rest after the last "\n"
    EXPECT_EQ(lines.back(), "");

    std::string header = "Month";
    for (const std::string& name : FieldNames)
        header += "," + name;
    // The first column is the month label, followed by one column per field in record order.
    EXPECT_EQ(lines[0], header);

    const char* months[] = {"2024-11", "2024-12", "2025-01"};
    for (std::int32_t t = 0; t < 3; ++t) {
        const std::vector<std::string> cells = Split(lines[1 + t], ',');
        ASSERT_EQ(cells.size(), 1 + FieldNames.size());
        EXPECT_EQ(cells[0], months[t]);
        // Numbers are compared after parsing, because their exact text is already covered by
        // RoundTripNumbers.
        for (std::size_t f = 0; f < FieldNames.size(); ++f)
            EXPECT_EQ(std::strtod(cells[1 + f].c_str(), nullptr), TKnownRun::Expected(f, t))
                << FieldNames[f] << " month " << t;
    }
    // NewInfectionsNonIdu in the first month is element 144 / 4 = 36, written without a decimal
    // point.
    EXPECT_EQ(Split(lines[1], ',')[1], "36");
    EXPECT_EQ(Split(lines[2], ',')[14], "14000.125"); // GdpLevel, field 13, month 1
}

TEST(ResultsWriter, CsvOfTwoRunsWithPresentValues)
{
    // Uses the default offset 0, so its present value is 2.9876.
    const TKnownRun preset;
    TKnownRun user(0.5);
    // A user run from a shorter period: its missing month stays an empty cell.
    user.Results.GdpLevel.Resize(2, 7.0);

    std::ostringstream out;
    // The trailing true puts one present-value line per run, and a blank line, before the table,
    // so there are 2 + 1 lines, a header, three months and the empty rest: 8 in all.
    WriteResultsCsv(out, preset.Period, {{"Preset.", &preset.Results}, {"User.", &user.Results}}, true);
    const std::vector<std::string> lines = Split(out.str(), '\n');
    ASSERT_EQ(lines.size(), 3u + 1u + 3u + 1u);
    // Each present-value line is the run's prefix, then GdpPresentValue, then the value; the user
    // line is 2.9876 + 0.5 = 3.4876.
    EXPECT_EQ(lines[0], "Preset.GdpPresentValue,2.9876");
    EXPECT_EQ(lines[1], "User.GdpPresentValue,3.4876");
    EXPECT_EQ(lines[2], "");

    const std::vector<std::string> header = Split(lines[3], ',');
    // Columns are grouped by run: all 22 preset fields first, then all 22 user fields.
    ASSERT_EQ(header.size(), 1 + 2 * FieldNames.size());
    EXPECT_EQ(header[0], "Month");
    for (std::size_t f = 0; f < FieldNames.size(); ++f) {
        EXPECT_EQ(header[1 + f], "Preset." + FieldNames[f]);
        EXPECT_EQ(header[1 + FieldNames.size() + f], "User." + FieldNames[f]);
    }

    // The user group starts after Month and the 22 preset columns, and GdpLevel is field 13, so
    // the index is 1 + 22 + 13 = 36.
    const std::size_t userGdp = 1 + FieldNames.size() + 13;
    for (std::int32_t t = 0; t < 3; ++t) {
        const std::vector<std::string> cells = Split(lines[4 + t], ',');
        ASSERT_EQ(cells.size(), header.size()) << "month " << t;
        EXPECT_EQ(std::strtod(cells[1].c_str(), nullptr), TKnownRun::Expected(0, t));
        EXPECT_EQ(std::strtod(cells[1 + FieldNames.size()].c_str(), nullptr), TKnownRun::Expected(0, t, 0.5));
        // The short series still gets a cell in every row, so the column count stays the same. Its
        // two months read 7, the value passed to Resize, and the third month is left empty.
        EXPECT_EQ(cells[userGdp], t < 2 ? "7" : "") << "month " << t;
    }
}

TEST(ResultsWriter, JsonHoldsEverySeriesWhole)
{
    TKnownRun run;
    // JSON has no NaN, so this value must come out as null while the document still parses.
    run.Results.HivDeaths[2] = std::numeric_limits<double>::quiet_NaN();
    std::ostringstream out;
    WriteResultsJson(out, run.Period, run.Results);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out.str()), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();
    // QJsonObject::keys returns the keys in sorted order, so this checks the set of keys, not the
    // order the writer used.
    EXPECT_EQ(root.keys(), (QStringList{"GdpPresentValue", "MonthCount", "StartMonth", "StartYear", "series"}));
    EXPECT_EQ(root["GdpPresentValue"].toDouble(), 2.9876);
    EXPECT_EQ(root["StartMonth"].toInt(), 11);
    EXPECT_EQ(root["StartYear"].toInt(), 2024);
    EXPECT_EQ(root["MonthCount"].toInt(), 3);

    const QJsonObject series = root["series"].toObject();
    // Every series is written under its own name, with nothing added or left out.
    ASSERT_EQ(series.size(), qsizetype(FieldNames.size()));
    for (std::size_t f = 0; f < FieldNames.size(); ++f) {
        const QJsonArray values = series[QString::fromStdString(FieldNames[f])].toArray();
        if (f < 2) {
            // History series are written whole: 144 history months plus the three forecast months.
            ASSERT_EQ(values.size(), 147) << FieldNames[f];
            EXPECT_EQ(values[0].toDouble(), 0.0);
            // Element 143, the last history month, is 143 / 4 = 35.75.
            EXPECT_EQ(values[143].toDouble(), 35.75);
            // Element 146 is forecast month 2: 146 / 4 = 36.5.
            EXPECT_EQ(values[146].toDouble(), TKnownRun::Expected(f, 2));
        } else {
            ASSERT_EQ(values.size(), 3) << FieldNames[f];
            for (qsizetype t = 0; t < 3; ++t) {
                if (FieldNames[f] == "HivDeaths" && t == 2)
                    EXPECT_TRUE(values[t].isNull());
                else
                    EXPECT_EQ(values[t].toDouble(), TKnownRun::Expected(f, std::int32_t(t))) << FieldNames[f];
            }
        }
    }
}
