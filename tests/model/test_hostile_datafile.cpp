// Data files no person would write on purpose: enormous lines and files, and
// a folder that cannot be read. (Binary bytes, numbers at the edge of the
// double range and things that are not files are rows of the loading and
// refusal tables of test_datafile.cpp.) Each loads as one element per line or
// is refused naming the file; nothing crashes or hangs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "model/datafile.h"
#include "model/errors.h"
#include "datafile_fixture.h"
#include "support/tempdir.h"

using namespace std::string_literals;

namespace {

TEST(HostileDataFile, ElementsAfterTheEndArePlusZero)
{
    TTempDir dir;
    EXPECT_FALSE(std::signbit(LoadBytes(dir, "1\nx\n")[1]));
}

TEST(HostileDataFile, MillionCharacterLines)
{
    const std::string million(1000000, '1');
    const struct {
        const char* Name;
        std::string Bytes;
        std::vector<double> Expected;
    } cases[] = {
        {"a million digits overflow", million + "\n4\n", {0, 0}},
        {"a million zeros before a 5", std::string(999999, '0') + "5\n4\n", {5, 4}},
        {"a million digits scaled back", "1" + std::string(999999, '0') + "e-999999\n", {1}},
        {"a million decimals", "0." + million + "\n", {1.0 / 9.0}},
        {"a million blanks around", std::string(500000, ' ') + "7" + std::string(500000, ' ') + "\n2\n", {7, 2}},
        {"a million letters", std::string(1000000, 'x') + "\n2\n", {0, 0}},
        {"a million-digit exponent", "1e" + million + "\n", {0}},
        {"a million-digit negative exponent", "1e-" + million + "\n", {0}},
    };
    TTempDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(LoadBytes(dir, c.Bytes), c.Expected) << c.Name;
}

TEST(HostileDataFile, FiftyMegabytesInFewLines)
{
    // 100 lines of half a megabyte of digits each: accepted, each line too large.
    TTempDir dir;
    const std::string path = (dir.Path() / "HIV_DrugUsers.txt").string();
    {
        std::ofstream out(path, std::ios::binary);
        const std::string line = "1" + std::string(512 * 1024, '0') + "\r\n";
        for (int i = 0; i < 100; ++i)
            out << line;
    }
    ASSERT_GE(std::filesystem::file_size(path), 50u * 1024 * 1024);
    TSeries target;
    LoadDataFile(path, target, '.');
    EXPECT_EQ(target.Values(), std::vector<double>(100, 0.0));
}

TEST(HostileDataFile, NoReadPermissionOnTheFolder)
{
    TTempDir dir;
    const std::filesystem::path folder = dir.Path() / "locked";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "HIV_DrugUsers.txt").string();
    std::ofstream(path) << "1\n";
    std::filesystem::permissions(folder, std::filesystem::perms::none);
    if (std::ifstream(path).is_open()) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    ExpectLoadRefused(path, "Permission denied", ',');
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

} // namespace
