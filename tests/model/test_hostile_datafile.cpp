// Data files no person would write on purpose: binary bytes, numbers at the
// edge of the double range, enormous lines and files, things that are not
// files. Each loads as one element per line or is refused naming the file;
// nothing crashes or hangs.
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

std::vector<double> Load(const TTempDir& dir, const std::string& bytes) { return LoadBytes(dir, bytes); }

struct THostileCase {
    const char* Name;
    std::string Bytes;
    std::vector<double> Expected;
};

TEST(HostileDataFile, OddBytesAndEdgeNumbers)
{
    const THostileCase cases[] = {
        {"binary bytes, no zero byte",
         "\x7f"
         "ELF\x02\x01\x01\n\xff\xfe\x80\x81\n\x01\x02\x03\n",
         {0, 0, 0}},
        {"a number after a binary line is not read", "5\n\xc0\xe1\xe2\n7\n", {5, 0, 0}},
        {"a zero byte first: nothing",
         "\0"
         "1\n2\n"s,
         {}},
        {"1e999 is too large to be a number", "1\n1e999\n3\n", {1, 0, 0}},
        {"-1e999 as well", "-1e999\n3\n", {0, 0}},
        {"1e-999 is too small to tell from 0", "1e-999\n3\n", {0, 3}},
        {"the largest double is a number", "1.7976931348623157e308\n", {1.7976931348623157e308}},
        {"just above it is not", "1.7976931348623159e308\n2\n", {0, 0}},
        {"-0", "-0\n2\n", {0, 2}},
        {"a leading plus", "+5\n", {5}},
        {"nan, inf and hexadecimal are not numbers", "nan\ninf\n0x10\n", {0, 0, 0}},
        {"infinity after a number", "4\ninfinity\n", {4, 0}},
        {"two separators", "1.2.3\n", {0}},
        {"a separator alone", ".\n", {0}},
        {"CR only, 144 lines",
         [] {
             std::string s;
             for (int i = 0; i < 144; ++i)
                 s += "1\r";
             return s;
         }(),
         std::vector<double>(144, 1.0)},
        {"CR, LF, CR LF and LF CR", "1\r2\n3\r\n4\n\r5", {1, 2, 3, 4, 0, 0}},
    };
    TTempDir dir;
    for (const THostileCase& c : cases)
        EXPECT_EQ(Load(dir, c.Bytes), c.Expected) << c.Name;
    EXPECT_FALSE(std::signbit(Load(dir, "1\nx\n")[1])) << "elements after the end are +0";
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
        EXPECT_EQ(Load(dir, c.Bytes), c.Expected) << c.Name;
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

void ExpectRefused(const std::string& path, const std::string& fragment)
{
    TSeries target(1.0, 3);
    try {
        LoadDataFile(path, target, ',');
        ADD_FAILURE() << "no error for " << path;
    } catch (const TDataFileError& error) {
        EXPECT_EQ(error.FileName(), path);
        EXPECT_NE(std::string(error.what()).find('"' + path + '"'), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
    EXPECT_EQ(target.Values(), std::vector<double>(3, 1.0));
}

TEST(HostileDataFile, ThingsThatAreNotDataFiles)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / "HIV_DrugUsers.txt");
    ExpectRefused((dir.Path() / "HIV_DrugUsers.txt").string(), "Is a directory");

    // A named pipe nobody writes to would block the start-up for ever.
    const std::string fifo = (dir.Path() / "HIV_NonDrugUsers.txt").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ExpectRefused(fifo, "not a regular file");

    // A link to a vanished file.
    const std::string dangling = (dir.Path() / "link.txt").string();
    std::filesystem::create_symlink(dir.Path() / "gone.txt", dangling);
    ExpectRefused(dangling, "No such file or directory");

    // A path through a file.
    const std::string plain = dir.Write("plain.txt", "1\n");
    ExpectRefused(plain + "/HIV_DrugUsers.txt", "Not a directory");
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
    ExpectRefused(path, "Permission denied");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

} // namespace
