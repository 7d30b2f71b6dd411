// Loading the registered HIV history files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/datafile.h"
#include "model/errors.h"
#include "datafile_fixture.h"
#include "support/tempdir.h"

using namespace std::string_literals;

namespace {

std::string Lines(int count, const std::string& lineEnd = "\n")
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + lineEnd;
    return text;
}

std::vector<double> Load(const std::string& bytes, char separator = '.')
{
    TTempDir dir;
    return LoadBytes(dir, bytes, separator);
}

struct TLoadCase {
    const char* Name;
    std::string Bytes;
    char Separator;
    std::vector<double> Expected;
};

void PrintTo(const TLoadCase& c, std::ostream* os) { *os << c.Name; }

class LoadCases : public ::testing::TestWithParam<TLoadCase> { };

TEST_P(LoadCases, GivesOneElementPerLine)
{
    EXPECT_EQ(Load(GetParam().Bytes, GetParam().Separator), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadCases,
                         ::testing::Values(TLoadCase{"plain", "1\n2.5\n3e2\n", '.', {1, 2.5, 300}},
                                           TLoadCase{"no final line break", "1\n2", '.', {1, 2}},
                                           TLoadCase{"blanks around", "  12  \n 3.5\n", '.', {12, 3.5}},
                                           TLoadCase{"tab ends the loading", "1\n\t2\n3\n", '.', {1, 0, 0}},
                                           TLoadCase{"empty line ends the loading", "1\n\n3\n", '.', {1, 0, 0}},
                                           TLoadCase{"thousands separator", "5\n1,000\n", '.', {5, 0}},
                                           TLoadCase{"comma separator", "1,5\n2\n", ',', {1.5, 2}},
                                           TLoadCase{"point under a comma separator", "2\n1.5\n7\n", ',', {2, 0, 0}},
                                           TLoadCase{"empty file", "", '.', {}},
                                           TLoadCase{"only a line break", "\n", '.', {0}},
                                           TLoadCase{"CR LF", "1\r\n2\r\n", '.', {1, 2}},
                                           TLoadCase{"CR only", "1\r2\r3", '.', {1, 2, 3}},
                                           TLoadCase{"mixed line ends", "1\r\n2\n3\r4\n", '.', {1, 2, 3, 4}},
                                           TLoadCase{"CR then CR LF is an empty line", "1\r\r\n2\n", '.', {1, 0, 0}},
                                           TLoadCase{"NUL ends the text", "1\n2\n\0003\n4\n"s, '.', {1, 2}},
                                           TLoadCase{"NUL in the middle of a line", "1\n2\0005\n4\n"s, '.', {1, 2}},
                                           TLoadCase{"exactly 144 lines with CR LF", Lines(144, "\r\n"), '.', [] {
                                                         std::vector<double> v;
                                                         for (int i = 1; i <= 144; ++i)
                                                             v.push_back(i);
                                                         return v;
                                                     }()}));

TEST(DataFile, BadLineTenKeepsTheLengthAndZeroesTheRest)
{
    std::string text;
    for (int i = 1; i <= 144; ++i)
        text += (i == 10 ? std::string("abc") : std::to_string(i * 10)) + "\r\n";
    const std::vector<double> values = Load(text);
    ASSERT_EQ(values.size(), 144u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(values[i], (i + 1) * 10.0);
    for (int i = 9; i < 144; ++i)
        EXPECT_EQ(values[i], 0.0) << "element " << i;
}

void ExpectLoadError(const std::string& path, const std::string& fragment)
{
    TSeries target(1.0, 3);
    try {
        LoadDataFile(path, target, '.');
        ADD_FAILURE() << "no error for " << path;
    } catch (const TDataFileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find('"' + path + '"'), std::string::npos) << message;
        EXPECT_NE(message.find(fragment), std::string::npos) << message;
        EXPECT_EQ(error.FileName(), path);
    }
    EXPECT_EQ(target.Values(), std::vector<double>(3, 1.0)) << "a failed load leaves the series alone";
}

TEST(DataFile, MissingFileNamesTheFile)
{
    TTempDir dir;
    ExpectLoadError((dir.Path() / "HIV_DrugUsers.txt").string(), "Cannot open data file");
    ExpectLoadError((dir.Path() / "HIV_DrugUsers.txt").string(), "No such file or directory");
}

TEST(DataFile, DirectoryIsNotAFile)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / "HIV_NonDrugUsers.txt");
    ExpectLoadError((dir.Path() / "HIV_NonDrugUsers.txt").string(), "Is a directory");
}

TEST(DataFile, UnreadableFile)
{
    TTempDir dir;
    const std::string path = dir.Write("HIV_DrugUsers.txt", "1\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    if (std::ifstream(path).is_open())
        GTEST_SKIP() << "running with rights that ignore file permissions";
    ExpectLoadError(path, "Permission denied");
}

TEST(DataFile, TooManyLinesNamesTheFileAndItsLineCount)
{
    TTempDir dir;
    ExpectLoadError(dir.Write("HIV_DrugUsers.txt", Lines(145)), "has 145 lines");
    ExpectLoadError(dir.Write("HIV_NonDrugUsers.txt", Lines(200, "\r")), "has 200 lines");
}

TEST(DataFile, HugeFileIsRejectedWithoutHoldingIt)
{
    TTempDir dir;
    const std::string path = (dir.Path() / "HIV_DrugUsers.txt").string();
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block = Lines(1000);
        std::size_t written = 0;
        while (written < 50u * 1024 * 1024) {
            out << block;
            written += block.size();
        }
    }
    TSeries target;
    EXPECT_THROW(LoadDataFile(path, target, '.'), TDataFileError);
    EXPECT_EQ(target.Length(), 0u);
}

// Both histories from one folder: non-users first, each into its own series,
// and a missing file named in the error, with the first failure reported.
TEST(HistoryFiles, LoadsBothFromAFolderNonUsersFirst)
{
    TTempDir dir;
    dir.Write("HIV_NonDrugUsers.txt", "1\n2\n");
    dir.Write("HIV_DrugUsers.txt", "7\n8\n9\n");
    TModelWorkspace ws;
    LoadHistoryFiles(dir.Path().string(), ws, '.');
    EXPECT_EQ(ws.NonDrugUsersData.Values(), (std::vector<double>{1, 2}));
    EXPECT_EQ(ws.DrugUsersData.Values(), (std::vector<double>{7, 8, 9}));
    // A folder given with its trailing '/' names the same files.
    TModelWorkspace again;
    LoadHistoryFiles(dir.Path().string() + "/", again, '.');
    EXPECT_EQ(again.DrugUsersData.Values(), ws.DrugUsersData.Values());
}

TEST(HistoryFiles, TheFirstMissingFileIsNamed)
{
    struct TCase {
        bool NonUsers, Users;
        const char* Named;
    };
    for (const TCase& c : {TCase{false, false, "HIV_NonDrugUsers.txt"}, TCase{false, true, "HIV_NonDrugUsers.txt"},
                           TCase{true, false, "HIV_DrugUsers.txt"}}) {
        TTempDir dir;
        if (c.NonUsers)
            dir.Write("HIV_NonDrugUsers.txt", "5\n");
        if (c.Users)
            dir.Write("HIV_DrugUsers.txt", "6\n");
        TModelWorkspace ws;
        try {
            LoadHistoryFiles(dir.Path().string(), ws, '.');
            ADD_FAILURE() << "no error for " << c.Named;
        } catch (const TDataFileError& e) {
            EXPECT_EQ(e.FileName(), (dir.Path() / c.Named).string());
            EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
        }
        // The non-users' file was read before the users' one failed.
        if (c.NonUsers) {
            EXPECT_EQ(ws.NonDrugUsersData.Values(), std::vector<double>{5});
        }
    }
}

} // namespace
