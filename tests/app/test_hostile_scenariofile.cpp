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
#include "scenario_bytes.h"
#include "support/velmora_app_fixture.h"

namespace {

using namespace std::string_literals;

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

    // After all that a good file opens, a million-character entry included.
    entries[2] = std::string(1000000, '9');
    const QString good = QString::fromStdString(files.Write("good.hiv", KeyFile(entries, "\r")));
    EXPECT_EQ(Open(good), QString());
    const TScenarioLists lists = DocumentScenarioLists(*Main().CurrentDocument());
    EXPECT_EQ(lists[0], QStringList{"5"});
    ASSERT_EQ(lists[2].size(), 1);
    EXPECT_EQ(lists[2][0].size(), 1000000);
}

TEST_F(HostileScenarioWindow, OpeningAFileNobodyMayRead)
{
    std::array<std::string, 10> entries{};
    entries[0] = "5";
    const QString locked = QString::fromStdString(files.Write("locked.hiv", KeyFile(entries)));
    std::filesystem::permissions(locked.toStdString(), std::filesystem::perms::none);
    if (access(locked.toStdString().c_str(), R_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore file permissions (root): the file stays readable";
    const QString message = Open(locked);
    EXPECT_TRUE(message.contains(locked)) << message.toStdString();
    EXPECT_EQ(DocumentScenarioLists(*Main().CurrentDocument()), TScenarioLists{});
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
}

// A folder without write permission and a read-only file.
TEST_F(HostileScenarioWindow, SavingWherePermissionsForbidIt)
{
    const std::string old = "old contents\r\n";
    const std::filesystem::path folder = files.Path() / "readonly";
    std::filesystem::create_directory(folder);
    if (IgnoresPermissions(folder))
        GTEST_SKIP() << "running with rights that ignore file permissions (root): every save succeeds";
    const auto expectRefused = [&](const QString& path, const QString& message) {
        EXPECT_TRUE(message.contains("Cannot create file \"" + path + "\"")) << message.toStdString();
        EXPECT_TRUE(Main().CurrentDocument()->windowTitle().startsWith("Untitled")) << "the caption changed";
    };
    const QString inFolder = Path(folder / "scenario.hiv");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    expectRefused(inFolder, SaveAs(inFolder));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);

    const QString readOnly = QString::fromStdString(files.Write("readonly.hiv", old));
    std::filesystem::permissions(readOnly.toStdString(), std::filesystem::perms::owner_read);
    expectRefused(readOnly, SaveAs(readOnly));
    EXPECT_EQ(files.Read("readonly.hiv"), old);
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
