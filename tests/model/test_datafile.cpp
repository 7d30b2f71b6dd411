// Loading the registered HIV history files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

#include "model/datafile.h"
#include "model/errors.h"
#include "datafile_fixture.h"
#include "support/comma_locale.h"
#include "support/number_texts.h"
#include "support/tempdir.h"

using namespace std::string_literals;

namespace {

// Numbers 1 to count, each followed by lineEnd: Lines(3) is "1\n2\n3\n".
std::string Lines(int count, const std::string& lineEnd = "\n")
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + lineEnd;
    return text;
}

// Each call writes the bytes into its own temporary folder and loads them with the given decimal
// separator.
std::vector<double> Load(const std::string& bytes, char separator = '.')
{
    TTempDir dir;
    return LoadBytes(dir, bytes, separator);
}

// One file's bytes, the decimal separator passed to the loader and the series it must produce.
struct TLoadCase {
    const char* Name;
    std::string Bytes;
    char Separator;
    std::vector<double> Expected;
};

// gtest prints a parameter with this, so a failing case shows its name instead of raw bytes.
void PrintTo(const TLoadCase& c, std::ostream* os) { *os << c.Name; }

class LoadCases : public ::testing::TestWithParam<TLoadCase> { };

TEST_P(LoadCases, GivesOneElementPerLine)
{
    EXPECT_EQ(Load(GetParam().Bytes, GetParam().Separator), GetParam().Expected);
}

// The user's environment may set a comma locale; the file's separator is the
// caller's all the same.
TEST_P(LoadCases, GivesTheSameUnderACommaCLocale)
{
    // Switches the C locale to a comma decimal while in scope; where no such locale exists the
    // test is skipped with the helper's message.
    const TCommaCLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << TCommaCLocale::Missing;
    EXPECT_EQ(Load(GetParam().Bytes, GetParam().Separator), GetParam().Expected);
}

// The table's rules: one element per line; the first line that is not a number, including an empty
// or tab-led line, gives 0 and so does every later line, keeping the count; a zero byte ends the
// text; overflow is no number but underflow reads as 0 and loading goes on; "\n\r" counts as two
// line ends with an empty line between.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadCases,
    ::testing::Values(
        TLoadCase{"binary bytes, no zero byte",
                  "\x7f"
                  "ELF\x02\x01\x01\n\xff\xfe\x80\x81\n\x01\x02\x03\n",
                  '.',
                  {0, 0, 0}},
        TLoadCase{"a number after a binary line is not read", "5\n\xc0\xe1\xe2\n7\n", '.', {5, 0, 0}},
        TLoadCase{"a zero byte first: nothing",
                  "\0"
                  "1\n2\n"s,
                  '.',
                  {}},
        TLoadCase{"1e999 is too large to be a number", "1\n1e999\n3\n", '.', {1, 0, 0}},
        TLoadCase{"-1e999 as well", "-1e999\n3\n", '.', {0, 0}},
        TLoadCase{"1e-999 is too small to tell from 0", "1e-999\n3\n", '.', {0, 3}},
        TLoadCase{"the largest double is a number", "1.7976931348623157e308\n", '.', {1.7976931348623157e308}},
        TLoadCase{"just above it is not", "1.7976931348623159e308\n2\n", '.', {0, 0}},
        TLoadCase{"-0", "-0\n2\n", '.', {0, 2}}, TLoadCase{"a leading plus", "+5\n", '.', {5}},
        TLoadCase{"nan, inf and hexadecimal are not numbers", "nan\ninf\n0x10\n", '.', {0, 0, 0}},
        TLoadCase{"infinity after a number", "4\ninfinity\n", '.', {4, 0}},
        TLoadCase{"two separators", "1.2.3\n", '.', {0}}, TLoadCase{"a separator alone", ".\n", '.', {0}},
        TLoadCase{"CR only, 144 lines",
                  [] {
                      std::string s;
                      for (int i = 0; i < 144; ++i)
                          s += "1\r";
                      return s;
                  }(),
                  '.', std::vector<double>(144, 1.0)},
        TLoadCase{"CR, LF, CR LF and LF CR", "1\r2\n3\r\n4\n\r5", '.', {1, 2, 3, 4, 0, 0}},
        TLoadCase{"plain", "1\n2.5\n3e2\n", '.', {1, 2.5, 300}}, TLoadCase{"no final line break", "1\n2", '.', {1, 2}},
        TLoadCase{"blanks around", "  12  \n 3.5\n", '.', {12, 3.5}},
        TLoadCase{"tab ends the loading", "1\n\t2\n3\n", '.', {1, 0, 0}},
        TLoadCase{"empty line ends the loading", "1\n\n3\n", '.', {1, 0, 0}},
        TLoadCase{"thousands separator", "5\n1,000\n", '.', {5, 0}},
        TLoadCase{"comma separator", "1,5\n2\n", ',', {1.5, 2}},
        TLoadCase{"point under a comma separator", "2\n1.5\n7\n", ',', {2, 0, 0}}, TLoadCase{"empty file", "", '.', {}},
        TLoadCase{"only a line break", "\n", '.', {0}}, TLoadCase{"CR LF", "1\r\n2\r\n", '.', {1, 2}},
        TLoadCase{"CR only", "1\r2\r3", '.', {1, 2, 3}},
        TLoadCase{"mixed line ends", "1\r\n2\n3\r4\n", '.', {1, 2, 3, 4}},
        TLoadCase{"CR then CR LF is an empty line", "1\r\r\n2\n", '.', {1, 0, 0}},
        TLoadCase{"NUL ends the text", "1\n2\n\0003\n4\n"s, '.', {1, 2}},
        TLoadCase{"NUL in the middle of a line", "1\n2\0005\n4\n"s, '.', {1, 2}},
        TLoadCase{"exactly 144 lines with CR LF", Lines(144, "\r\n"), '.', [] {
                      // Lines(144, "\r\n") must load as 1 to 144: CR LF is one line end, and 144
                      // lines is still accepted.
                      std::vector<double> v;
                      for (int i = 1; i <= 144; ++i)
                          v.push_back(i);
                      return v;
                  }()}));

// Each number text as the one line of a file: its value, or 0 where it is no
// number (a line that is no number ends the loading).
TEST(DataFile, ReadsEachNumberTextAsALine)
{
    // Texts holding a line break would make more than one line, so they are left out; a text that
    // is no number loads as a single 0.
    TTempDir dir;
    for (const TNumberText& c : NumberTexts())
        if (c.Text.find_first_of("\r\n") == std::string::npos)
            EXPECT_EQ(LoadBytes(dir, c.Text + "\n", c.Separator), std::vector<double>{c.Value.value_or(0.0)})
                << '"' << c.Text << "\" sep '" << c.Separator << "'";
}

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

// Files that are refused: each names the file and leaves the series alone.
// Each case makes its path in a fresh folder.
TEST(DataFile, RefusedFilesNameTheFile)
{
    // Path builds the refused path inside the case's folder; Fragment must appear in the error;
    // Separator is passed to the loader.
    const struct {
        const char* Name;
        std::function<std::string(const TTempDir&)> Path;
        const char* Fragment;
        char Separator;
    } cases[] = {
        {"a missing file", [](const TTempDir& dir) { return (dir.Path() / "HIV_DrugUsers.txt").string(); },
         "Cannot open data file", '.'},
        {"a missing file, the system's reason",
         [](const TTempDir& dir) { return (dir.Path() / "HIV_DrugUsers.txt").string(); }, "No such file or directory",
         '.'},
        {"a folder",
         [](const TTempDir& dir) {
             // A folder under the data file's name must be refused with the system's reason.
             std::filesystem::create_directory(dir.Path() / "HIV_NonDrugUsers.txt");
             return (dir.Path() / "HIV_NonDrugUsers.txt").string();
         },
         "Is a directory", '.'},
        {"a folder, comma separator",
         [](const TTempDir& dir) {
             std::filesystem::create_directory(dir.Path() / "HIV_DrugUsers.txt");
             return (dir.Path() / "HIV_DrugUsers.txt").string();
         },
         "Is a directory", ','},
        // A named pipe nobody writes to would block the start-up for ever.
        {"a named pipe",
         [](const TTempDir& dir) {
             // mkfifo makes a named pipe; it must be refused as not a regular file without being
             // opened for reading.
             const std::string fifo = (dir.Path() / "HIV_NonDrugUsers.txt").string();
             EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         "not a regular file", ','},
        {"a link to a vanished file",
         [](const TTempDir& dir) {
             const std::string dangling = (dir.Path() / "link.txt").string();
             // The link points at a file that was never created.
             std::filesystem::create_symlink(dir.Path() / "gone.txt", dangling);
             return dangling;
         },
         "No such file or directory", ','},
        {"a path through a file",
         [](const TTempDir& dir) { return dir.Write("plain.txt", "1\n") + "/HIV_DrugUsers.txt"; }, "Not a directory",
         ','},
        {"145 lines", [](const TTempDir& dir) { return dir.Write("HIV_DrugUsers.txt", Lines(145)); }, "has 145 lines",
         '.'},
        {"200 lines ending in CR",
         [](const TTempDir& dir) { return dir.Write("HIV_NonDrugUsers.txt", Lines(200, "\r")); }, "has 200 lines", '.'},
    };
    // A fresh folder per case keeps a folder, pipe or link made by one case from being found by
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        ExpectLoadRefused(c.Path(dir), c.Fragment, c.Separator);
    }
}

TEST(DataFile, UnreadableFile)
{
    TTempDir dir;
    const std::string path = dir.Write("HIV_DrugUsers.txt", "1\n");
    // With all permissions removed the open should fail; if it still succeeds, as under elevated
    // rights, the case is skipped.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    if (std::ifstream(path).is_open())
        GTEST_SKIP() << "running with rights that ignore file permissions";
    ExpectLoadRefused(path, "Permission denied");
}

TEST(DataFile, HugeFileIsRejectedWithoutHoldingIt)
{
    TTempDir dir;
    const std::string path = (dir.Path() / "HIV_DrugUsers.txt").string();
    {
        std::ofstream out(path, std::ios::binary);
        const std::string block = Lines(1000);
        std::size_t written = 0;
        // Writes blocks of "1\n" to "1000\n" until at least 50 MiB are on disk.
        while (written < 50u * 1024 * 1024) {
            out << block;
            written += block.size();
        }
    }
    TSeries target;
    EXPECT_THROW(LoadDataFile(path, target, '.'), TDataFileError);
    // A refused file leaves the target series at its default length of 0.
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
    // Each history goes into its own series with its own length: two values for non-users, three
    // for drug users.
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
    // Neither file, or only the users' file: the non-users' file is named; only the non-users'
    // file: the users' file is named.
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
            // The error carries the full path in the folder, and its message contains the file
            // name.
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
