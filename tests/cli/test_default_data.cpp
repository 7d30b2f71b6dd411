// The shipped history files, read the way the program reads them, against the
// published annual totals they were made from.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "model/datafile.h"

namespace {

struct TAnnualRow {
    int Year;
    double DrugUsers;
    double NonUsers;
};
constexpr std::array<TAnnualRow, 12> AnnualTable{{
    {1990, 0, 100},
    {1991, 0, 100},
    {1992, 0, 100},
    {1993, 0, 100},
    {1994, 0, 100},
    {1995, 20, 180},
    {1996, 802, 229},
    {1997, 4505, 795},
    {1998, 3019, 451},
    {1999, 16470, 1830},
    {2000, 52638, 3962},
    {2001, 81946, 5231},
}};

TSeries Load(const char* name)
{
    TSeries series;
    LoadDataFile(std::string(VELMORA_SOURCE_DIR) + "/data/" + name, series, '.');
    return series;
}

void ExpectMatchesTable(const TSeries& months, double TAnnualRow::*column)
{
    ASSERT_EQ(months.Length(), 144u);
    for (std::uint32_t i = 0; i < months.Length(); ++i) {
        EXPECT_GE(months[i], 0.0) << "month " << i;
        EXPECT_EQ(months[i], std::floor(months[i])) << "month " << i << " is not a whole count";
    }
    for (std::size_t y = 0; y < AnnualTable.size(); ++y) {
        double sum = 0;
        for (std::uint32_t k = 0; k < 12; ++k)
            sum += months[static_cast<std::uint32_t>(y * 12 + k)];
        EXPECT_EQ(sum, AnnualTable[y].*column) << "year " << AnnualTable[y].Year;
    }
}

// Between a smaller and a larger neighbour year the months rise through the year,
// rather than jumping to a new level every January.
void ExpectRisingThrough(const TSeries& months, int year)
{
    const std::uint32_t first = static_cast<std::uint32_t>(year - 1990) * 12;
    for (std::uint32_t k = first + 1; k < first + 12; ++k)
        EXPECT_GE(months[k], months[k - 1]) << "year " << year << " month " << (k - first);
    EXPECT_LT(months[first], months[first + 11]) << "year " << year;
}

} // namespace

TEST(DefaultData, DrugUsersFileAddsUpToTheAnnualTable)
{
    const TSeries months = Load("HIV_DrugUsers.txt");
    ExpectMatchesTable(months, &TAnnualRow::DrugUsers);
    ExpectRisingThrough(months, 1999);
    ExpectRisingThrough(months, 2000);
}

TEST(DefaultData, NonUsersFileAddsUpToTheAnnualTable)
{
    const TSeries months = Load("HIV_NonDrugUsers.txt");
    ExpectMatchesTable(months, &TAnnualRow::NonUsers);
    ExpectRisingThrough(months, 1999);
    ExpectRisingThrough(months, 2000);
}
