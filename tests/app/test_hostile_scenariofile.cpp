// Scenario files no program wrote: odd bytes and line ends, keys that are
// almost keys, enormous files, things that are not files; and saving where
// the file cannot be written. A file is read, or refused with a message naming
// it; a failed save leaves the old file as it was and names the file.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "app/documentfile.h"
#include "app/scenariofile.h"
#include "support/velmora_app_fixture.h"

namespace {

using namespace std::string_literals;

// The ten key lines, each followed by its entries, with the given line end.
std::string KeyFile(const std::array<std::string, 10>& entries, const std::string& end = "\r\n")
{
    std::string bytes;
    for (int k = 3; k <= 12; ++k) {
        bytes += "ComboBox_" + std::to_string(k) + end;
        if (!entries[k - 3].empty())
            bytes += entries[k - 3] + end;
    }
    return bytes;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(HostileScenarioFile, ReadOrRefused)
{
    const std::array<std::string, 10> some = {"1.5", "", "-2", "", "", "", "", "", "", "3e4"};
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Problem; // nullptr: read, with ComboBox3 "1.5" and ComboBox12 "3e4"
    } cases[] = {
        {"CR line ends only", KeyFile(some, "\r"), nullptr},
        {"LF line ends only", KeyFile(some, "\n"), nullptr},
        {"mixed line ends", Replace(Replace(KeyFile(some), "1.5\r\n", "1.5\n"), "ComboBox_8\r\n", "ComboBox_8\r"),
         nullptr},
        {"no line end after the last entry", Replace(KeyFile(some), "3e4\r\n", "3e4"), nullptr},
        {"a zero byte after the last entry",
         KeyFile(some) + "\0"
                         "garbage\r\n"s,
         nullptr},
        {"a zero byte in the middle", Replace(KeyFile(some), "ComboBox_7", "Combo\0Box_7"s),
         "binary data (a zero byte at offset"},
        {"binary bytes, no zero byte", "\x89PNG\r\n\x1a\n\xff\xd8\xff\xe0" + std::string(200, '\x90'), "are missing"},
        {"a byte-order mark before the first key", "\xEF\xBB\xBF" + KeyFile(some), "\"ComboBox_3\" is missing"},
        {"a key with a trailing blank", Replace(KeyFile(some), "ComboBox_5\r\n", "ComboBox_5 \r\n"),
         "\"ComboBox_5\" is missing"},
        {"a key with a trailing tab", Replace(KeyFile(some), "ComboBox_12\r\n", "ComboBox_12\t\r\n"),
         "\"ComboBox_12\" is missing"},
        {"a key with a leading blank", Replace(KeyFile(some), "ComboBox_4\r\n", " ComboBox_4\r\n"),
         "\"ComboBox_4\" is missing"},
        {"a key with a leading zero", Replace(KeyFile(some), "ComboBox_6\r\n", "ComboBox_06\r\n"),
         "\"ComboBox_6\" is missing"},
        {"a key repeated in another case", Replace(KeyFile(some), "-2\r\n", "combobox_5\r\n"),
         "\"ComboBox_5\" occurs twice (lines 4 and 5)"},
        {"a key repeated at the end", KeyFile(some) + "ComboBox_3\r\n", "\"ComboBox_3\" occurs twice (lines 1 and 14)"},
        {"the keys in reverse order",
         [] {
             std::string bytes;
             for (int k = 12; k >= 3; --k)
                 bytes += "ComboBox_" + std::to_string(k) + "\r\n";
             return bytes;
         }(),
         "out of order: \"ComboBox_12\" (line 1) comes before \"ComboBox_11\" (line 2)"},
        {"a file of blanks", std::string(1000, ' '), "no text"},
        {"a zero byte first", "\0"s + KeyFile(some), "binary data (a zero byte at offset 0)"},
    };
    for (const auto& c : cases) {
        const TScenarioReading reading = ReadScenarioFile(QByteArray::fromStdString(c.Bytes));
        if (c.Problem == nullptr) {
            ASSERT_TRUE(reading.Ok()) << c.Name << ": " << reading.Problem.toStdString();
            EXPECT_EQ(reading.Lists[0], QStringList{"1.5"}) << c.Name;
            EXPECT_EQ(reading.Lists[2], QStringList{"-2"}) << c.Name;
            EXPECT_EQ(reading.Lists[9], QStringList{"3e4"}) << c.Name;
        } else {
            EXPECT_FALSE(reading.Ok()) << c.Name;
            EXPECT_TRUE(reading.Problem.contains(QString::fromUtf8(c.Problem)))
                << c.Name << ": " << reading.Problem.toStdString();
            EXPECT_EQ(reading.Lists, TScenarioLists{}) << c.Name;
        }
    }
}

TEST(HostileScenarioFile, EnormousEntriesAndFiles)
{
    // A million-character entry is kept whole.
    std::array<std::string, 10> entries{};
    entries[4] = std::string(1000000, '7');
    TScenarioReading reading = ReadScenarioFile(QByteArray::fromStdString(KeyFile(entries)));
    ASSERT_TRUE(reading.Ok());
    ASSERT_EQ(reading.Lists[4].size(), 1);
    EXPECT_EQ(reading.Lists[4][0].size(), 1000000);

    // 50 MB of text without a key: refused.
    reading = ReadScenarioFile(QByteArray(50 * 1024 * 1024, 'x'));
    EXPECT_FALSE(reading.Ok());
    EXPECT_TRUE(reading.Problem.contains("are missing"));

    // 50 MB after the last key: one entry.
    entries = {};
    entries[9] = std::string(50 * 1024 * 1024, '1');
    reading = ReadScenarioFile(QByteArray::fromStdString(KeyFile(entries)));
    ASSERT_TRUE(reading.Ok());
    ASSERT_EQ(reading.Lists[9].size(), 1);
    EXPECT_EQ(reading.Lists[9][0].size(), 50 * 1024 * 1024);
}

// Types a value into a user box and presses Enter, as a user accepting it.
void Accept(QComboBox* box, const QString& text)
{
    box->lineEdit()->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Whether this process may write where the permissions say it may not (root).
bool IgnoresPermissions(const std::filesystem::path& folder)
{
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool ignored = access(folder.c_str(), W_OK) == 0;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return ignored;
}

class HostileScenarioWindow : public TVelmoraAppTest {
protected:
    // Opens the file through File -> Open; returns the message shown, if any.
    QString Open(const QString& path)
    {
        messages.Shown.clear();
        dialogs.Answer(path);
        Main().FileOpen1Execute();
        EXPECT_NE(Main().CurrentDocument(), nullptr);
        EXPECT_EQ(Main().CurrentDocument()->windowTitle(), path);
        return messages.Shown.empty() ? QString() : messages.Shown.back().Text;
    }

    // A window with an entry in every list, saved as path by Save As; returns the message shown, if any.
    QString SaveAs(const QString& path)
    {
        TMDIChild* document = New();
        for (int n = 3; n <= 12; ++n)
            Accept(document->ParameterBox(n), QString::number(n) + ".25");
        messages.Shown.clear();
        dialogs.Answer(path);
        Main().FileSaveAs1Execute();
        return messages.Shown.empty() ? QString() : messages.Shown.back().Text;
    }

    QString Path(const std::filesystem::path& p) const { return QString::fromStdString(p.string()); }
};

TEST_F(HostileScenarioWindow, OpeningWhatIsNoScenarioFile)
{
    // A folder.
    std::filesystem::create_directory(files.Path() / "folder.hiv");
    QString message = Open(File("folder.hiv"));
    EXPECT_TRUE(message.contains(File("folder.hiv"))) << message.toStdString();
    EXPECT_EQ(DocumentScenarioLists(*Main().CurrentDocument()), TScenarioLists{});

    // A key with a trailing blank.
    std::array<std::string, 10> entries{};
    entries[0] = "5";
    const QString blank = QString::fromStdString(
        files.Write("blank.hiv", Replace(KeyFile(entries), "ComboBox_9\r\n", "ComboBox_9 \r\n")));
    message = Open(blank);
    EXPECT_TRUE(message.contains(blank) && message.contains("\"ComboBox_9\" is missing")) << message.toStdString();
    EXPECT_EQ(DocumentScenarioLists(*Main().CurrentDocument()), TScenarioLists{});

    // 50 MB of binary bytes.
    const QString binary = File("binary.hiv");
    {
        std::ofstream out(binary.toStdString(), std::ios::binary);
        std::string block(1024 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 % 251);
        for (int i = 0; i < 50; ++i)
            out << block;
    }
    message = Open(binary);
    EXPECT_TRUE(message.contains(binary) && message.contains("binary data")) << message.toStdString();
    EXPECT_EQ(DocumentScenarioLists(*Main().CurrentDocument()), TScenarioLists{});

    // A file nobody may read.
    const QString locked = QString::fromStdString(files.Write("locked.hiv", KeyFile(entries)));
    std::filesystem::permissions(locked.toStdString(), std::filesystem::perms::none);
    if (access(locked.toStdString().c_str(), R_OK) != 0) {
        message = Open(locked);
        EXPECT_TRUE(message.contains(locked)) << message.toStdString();
        EXPECT_EQ(DocumentScenarioLists(*Main().CurrentDocument()), TScenarioLists{});
    }

    // After all that a good file opens, a million-character entry included.
    entries[2] = std::string(1000000, '9');
    const QString good = QString::fromStdString(files.Write("good.hiv", KeyFile(entries, "\r")));
    EXPECT_EQ(Open(good), QString());
    const TScenarioLists lists = DocumentScenarioLists(*Main().CurrentDocument());
    EXPECT_EQ(lists[0], QStringList{"5"});
    ASSERT_EQ(lists[2].size(), 1);
    EXPECT_EQ(lists[2][0].size(), 1000000);
}

TEST_F(HostileScenarioWindow, SavingWhereNoFileCanBeWritten)
{
    const std::string old = "old contents\r\n";
    const auto expectRefused = [&](const QString& path, const QString& message) {
        EXPECT_TRUE(message.contains("Cannot create file \"" + path + "\"")) << message.toStdString();
        EXPECT_TRUE(Main().CurrentDocument()->windowTitle().startsWith("Untitled")) << "the caption changed";
    };

    // Below a plain file, and in a folder that does not exist.
    const QString plain = QString::fromStdString(files.Write("plain.txt", old));
    expectRefused(plain + "/scenario.hiv", SaveAs(plain + "/scenario.hiv"));
    EXPECT_EQ(files.Read("plain.txt"), old);
    expectRefused(File("nowhere/scenario.hiv"), SaveAs(File("nowhere/scenario.hiv")));
    EXPECT_FALSE(std::filesystem::exists(files.Path() / "nowhere"));

    // A file as large as the system allows is smaller than the scenario: the
    // disk is full as far as the save can tell.
    const QString full = QString::fromStdString(files.Write("full.hiv", old));
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QString message = SaveAs(full);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    expectRefused(full, message);
    EXPECT_EQ(files.Read("full.hiv"), old);
    int beside = 0; // the old file and no temporary left behind
    for (const auto& entry : std::filesystem::directory_iterator(files.Path()))
        beside += entry.path().filename().string().starts_with("full.hiv");
    EXPECT_EQ(beside, 1);

    // A folder without write permission and a read-only file, where the
    // permissions hold for this process.
    const std::filesystem::path folder = files.Path() / "readonly";
    std::filesystem::create_directory(folder);
    if (!IgnoresPermissions(folder)) {
        const QString inFolder = Path(folder / "scenario.hiv");
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        expectRefused(inFolder, SaveAs(inFolder));
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);

        const QString readOnly = QString::fromStdString(files.Write("readonly.hiv", old));
        std::filesystem::permissions(readOnly.toStdString(), std::filesystem::perms::owner_read);
        expectRefused(readOnly, SaveAs(readOnly));
        EXPECT_EQ(files.Read("readonly.hiv"), old);
    }
}

TEST_F(HostileScenarioWindow, SavingIntoAFolderThatVanished)
{
    const std::filesystem::path folder = files.Path() / "gone";
    std::filesystem::create_directory(folder);
    const QString path = Path(folder / "scenario.hiv");
    ASSERT_EQ(SaveAs(path), QString());
    ASSERT_EQ(Main().CurrentDocument()->windowTitle(), path);
    std::filesystem::remove_all(folder);

    messages.Shown.clear();
    Main().FileSave1Execute();
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("Cannot create file \"" + path + "\""))
        << messages.Shown[0].Text.toStdString();
    EXPECT_EQ(Main().CurrentDocument()->windowTitle(), path);
    EXPECT_FALSE(std::filesystem::exists(folder));

    // The folder back: the same Save works again.
    std::filesystem::create_directory(folder);
    messages.Shown.clear();
    Main().FileSave1Execute();
    EXPECT_TRUE(messages.Shown.empty());
    const TScenarioReading reading = ReadScenarioFile(QByteArray::fromStdString(Bytes("gone/scenario.hiv")));
    ASSERT_TRUE(reading.Ok());
    EXPECT_EQ(reading.Lists[0], QStringList{"3.25"});
}

} // namespace
