// Scenario files: the bytes written, reading them back, the Save / Save As /
// Open commands of the main window and the files they refuse.
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <string>

#include "app/documentfile.h"
#include "app/scenariofile.h"
#include "scenario_bytes.h"
#include "support/velmora_app_fixture.h"

namespace {

using namespace std::string_literals;

// The ten key lines with the given bytes after key n (CR LF already included).
std::string KeyLines(int n = 0, const std::string& after = {})
{
    // Writes the keys ComboBox_3 to ComboBox_12, each followed by CR LF, and puts `after` straight
    // after key n. With n = 0 nothing is added. For example, KeyLines(5, "x\r\n") puts the line
    // "x" between ComboBox_5 and ComboBox_6.
    std::string bytes;
    for (int k = 3; k <= 12; ++k) {
        bytes += "ComboBox_" + std::to_string(k) + "\r\n";
        if (k == n)
            bytes += after;
    }
    return bytes;
}

// Types a value into a user box and presses Enter, as a user accepting it.
void Accept(QComboBox* box, const QString& text)
{
    box->lineEdit()->setText(text);
    // Return makes the box accept the typed text into its list, as a user would.
    QTest::keyClick(box, Qt::Key_Return);
}

TScenarioLists TenLists()
{
    TScenarioLists lists;
    // List k gets k % 4 + 1 entries; for example, k = 5 gives "50.25" and "51.25".
    for (int k = 0; k < ScenarioBoxCount; ++k)
        for (int e = 0; e <= k % 4; ++e)
            lists[k] << QString::number(k * 10 + e) + QStringLiteral(".25");
    // An empty list between full ones checks that the keys around it still delimit the lists
    // correctly.
    lists[6].clear(); // one empty list in the middle
    return lists;
}

} // namespace

TEST(ScenarioFormat, ExampleBytes)
{
    TScenarioLists lists;
    // Lists are indexed from 0 for ComboBox3, so the list for ComboBox5 is at index 2.
    lists[5 - 3] = QStringList{"10.5", "12"};
    EXPECT_EQ(EncodeScenarioFile(lists).toStdString(), KeyLines(5, "10.5\r\n12\r\n"));
    // All lists empty still gives the ten key lines and nothing else.
    EXPECT_EQ(EncodeScenarioFile(TScenarioLists{}).toStdString(),
              "ComboBox_3\r\nComboBox_4\r\nComboBox_5\r\nComboBox_6\r\nComboBox_7\r\nComboBox_8\r\n"
              "ComboBox_9\r\nComboBox_10\r\nComboBox_11\r\nComboBox_12\r\n");
}

TEST(ScenarioFormat, WritesWindows1251)
{
    TScenarioLists lists;
    lists[0] = QStringList{QStringLiteral("Ж")};
    // Ж is written as a single byte, followed by CR LF.
    EXPECT_EQ(EncodeScenarioFile(lists).toStdString(), KeyLines(3, "\xC6\r\n"));
    const TScenarioReading reading = ReadScenarioFile(EncodeScenarioFile(lists));
    ASSERT_TRUE(reading.Ok()) << reading.Problem.toStdString();
    EXPECT_EQ(reading.Lists[0], QStringList{QStringLiteral("Ж")});
}

TEST(ScenarioFormat, LineEnds)
{
    // CR, LF and CR LF each end a line. In "a\r\n\rb" the CR after CR LF ends an empty line. A
    // last line without an end still counts, a zero byte ends the text (so "c" and "d" are lost),
    // and no bytes give no lines.
    const struct {
        const char* Name;
        std::string Bytes;
        QStringList Lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"mixed, no end after the last line", "a\r\n\rb\nc", {"a", "", "b", "c"}},
        {"empty lines kept", "\r\n\r\n", {"", ""}},
        {"zero byte ends the text", "a\r\nb\0c\r\nd\r\n"s, {"a", "b"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitScenarioText(QByteArray::fromStdString(c.Bytes)), c.Lines) << c.Name;
}

TEST(ScenarioFormat, ReadsListsBetweenKeysWhateverTheCase)
{
    // A line before the first key is ignored, lower-case keys still match, and LF line ends are
    // enough.
    std::string bytes = "ignored\r\n";
    for (int k = 3; k <= 12; ++k)
        bytes += "combobox_" + std::to_string(k) + "\n" + std::to_string(k) + "\n" + std::to_string(k) + ".5\n";
    const TScenarioReading reading = ReadScenarioFile(QByteArray::fromStdString(bytes));
    ASSERT_TRUE(reading.Ok()) << reading.Problem.toStdString();
    // The list for key k is at index k - 3.
    for (int k = 3; k <= 12; ++k)
        EXPECT_EQ(reading.Lists[k - 3], QStringList({QString::number(k), QString::number(k) + ".5"})) << k;
}

TEST(ScenarioFormat, RoundTripOfTenLists)
{
    const TScenarioLists lists = TenLists();
    const TScenarioReading reading = ReadScenarioFile(EncodeScenarioFile(lists));
    ASSERT_TRUE(reading.Ok());
    EXPECT_EQ(reading.Lists, lists);
}

// What the reader makes of bytes: read (the rows without a problem, all with
// ComboBox3 "1.5", ComboBox5 "-2" and ComboBox12 "3e4"), or refused with a
// reason, every list left empty.
TEST(ScenarioFormat, ReadsOrRefuses)
{
    std::string swapped = KeyLines();
    // The swap goes through the name "ComboBox_X", so the second replacement cannot hit the first.
    // Each key is 10 characters long.
    swapped.replace(swapped.find("ComboBox_4"), 10, "ComboBox_X");
    swapped.replace(swapped.find("ComboBox_5"), 10, "ComboBox_4");
    swapped.replace(swapped.find("ComboBox_X"), 10, "ComboBox_5");
    // Entries for the keys of ComboBox3, ComboBox5 and ComboBox12 (indexes 0, 2 and 9).
    const std::array<std::string, 10> some = {"1.5", "", "-2", "", "", "", "", "", "", "3e4"};
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Problem; // a part of the reason given; nullptr: read
    } cases[] = {
        {"a key missing", KeyLines(3, "1\r\n").replace(KeyLines(3, "1\r\n").find("ComboBox_7\r\n"), 12, ""),
         "\"ComboBox_7\" is missing"},
        {"keys out of order", swapped, "out of order: \"ComboBox_5\" (line 2) comes before \"ComboBox_4\" (line 3)"},
        {"a key repeated", KeyLines(8, "ComboBox_8\r\n"), "\"ComboBox_8\" occurs twice (lines 6 and 7)"},
        {"an empty file", "", "empty"},
        {"only blank lines", "\r\n\r\n", "no text"},
        {"a binary file",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0"s +
             KeyLines(),
         "binary data"},
        {"plain text", "hello\r\nworld\r\n", "are missing"},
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
        // Accepted cases check only the three filled lists; refused cases must leave every list
        // empty.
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

TEST(ScenarioFormat, CaptionsAndFolders)
{
    // An untitled caption has no folder; other captions give the text up to and including the last
    // slash.
    EXPECT_EQ(CaptionFolder("Untitled 1.hiv"), "");
    EXPECT_EQ(CaptionFolder("/home/ann/scenarios/a.hiv"), "/home/ann/scenarios/");
    EXPECT_EQ(CaptionFolder("/a.hiv"), "/");
    EXPECT_TRUE(IsUntitledCaption("Untitled 3.hiv"));
    EXPECT_TRUE(IsUntitledCaption("Untitled"));
    // The untitled check is case-sensitive, and a caption with a path is never untitled.
    EXPECT_FALSE(IsUntitledCaption("untitled 3.hiv"));
    EXPECT_FALSE(IsUntitledCaption("/tmp/Untitled 3.hiv"));
}

TEST(ScenarioFormat, FailedWriteKeepsTheOldFile)
{
    TTempDir dir;
    // The longest name a folder allows: the file exists, but the temporary file
    // the atomic write needs beside it cannot be made.
    const std::string name(255, 'x');
    dir.Write(name, "old contents");
    QString error;
    EXPECT_FALSE(WriteScenarioFile(QString::fromStdString((dir.Path() / name).string()), TenLists(), &error));
    EXPECT_FALSE(error.isEmpty());
    // After the failed write, the old contents are still in place.
    EXPECT_EQ(dir.Read(name), "old contents");
}

using ScenarioFileTest = TVelmoraAppTest;

TEST_F(ScenarioFileTest, AcceptedEntriesGiveTheExampleFile)
{
    TMDIChild* document = New();
    Accept(document->ParameterBox(5), "12");
    Accept(document->ParameterBox(5), "10.5");
    // The newest entry comes first, and the file writes the entries in list order.
    ASSERT_EQ(ComboBoxList(*document->ParameterBox(5)), QStringList({"10.5", "12"}));
    dialogs.Answer(File("example.hiv"));
    Main().FileSave1Execute();
    EXPECT_EQ(Bytes("example.hiv"), KeyLines(5, "10.5\r\n12\r\n"));
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(ScenarioFileTest, NothingAcceptedGivesTheTenKeyLines)
{
    New();
    dialogs.Answer(File("empty.hiv"));
    Main().FileSaveAs1Execute();
    EXPECT_EQ(Bytes("empty.hiv"), KeyLines());
}

TEST_F(ScenarioFileTest, SaveAsRequestAndSecondSaveWithoutDialog)
{
    TMDIChild* document = New();
    dialogs.Answer(File("first.hiv"));
    Main().FileSave1Execute();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    const auto& request = dialogs.Asked[0].Request;
    EXPECT_EQ(dialogs.Asked[0].Kind, TScriptedDialogs::TKind::Save);
    EXPECT_EQ(request.Title, "Save As");
    EXPECT_EQ(request.Filter, "Velmora files (*.hiv)");
    // The suffix requested is "txt", although the filter names .hiv files.
    EXPECT_EQ(request.DefaultSuffix, "txt");
    EXPECT_EQ(request.FileName, "Untitled 1.hiv");
    // An untitled window proposes no folder.
    EXPECT_EQ(request.InitialFolder, "");
    EXPECT_EQ(document->windowTitle(), File("first.hiv"));

    Accept(document->ParameterBox(3), "4");
    Main().FileSave1Execute();
    // Once the window has a file name, Save writes to it without a dialog.
    EXPECT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(Bytes("first.hiv"), KeyLines(3, "4\r\n"));

    // No answer is queued, so the dialog is cancelled. The request proposes the current file and
    // its folder, with a trailing slash.
    Main().FileSaveAs1Execute(); // cancelled: nothing changes
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(dialogs.Asked[1].Request.FileName, File("first.hiv"));
    EXPECT_EQ(dialogs.Asked[1].Request.InitialFolder, QFileInfo(File("first.hiv")).absolutePath() + "/");
    EXPECT_EQ(document->windowTitle(), File("first.hiv"));
}

TEST_F(ScenarioFileTest, NameWithoutExtensionGetsTxt)
{
    New();
    dialogs.Answer(File("scenario"));
    Main().FileSaveAs1Execute();
    // A name without an extension gets ".txt"; a name with ".hiv" is kept as typed.
    EXPECT_TRUE(QFileInfo::exists(File("scenario.txt")));
    EXPECT_FALSE(QFileInfo::exists(File("scenario")));
    EXPECT_EQ(Main().CurrentDocument()->windowTitle(), File("scenario.txt"));

    dialogs.Answer(File("scenario.hiv"));
    Main().FileSaveAs1Execute();
    EXPECT_TRUE(QFileInfo::exists(File("scenario.hiv")));
    EXPECT_FALSE(QFileInfo::exists(File("scenario.hiv.txt")));
}

TEST_F(ScenarioFileTest, RoundTripThroughTheWindows)
{
    TMDIChild* saved = New();
    const TScenarioLists lists = TenLists();
    SetDocumentScenarioLists(*saved, lists);
    // ComboBox13 lies outside the ten boxes the file holds, so the opened window's boxes 13–19
    // have no entries.
    Accept(saved->ComboBox(13), "3"); // not part of the file
    dialogs.Answer(File("ten.hiv"));
    Main().FileSaveAs1Execute();

    dialogs.Answer(File("ten.hiv"));
    Main().FileOpen1Execute();
    TMDIChild* opened = Main().CurrentDocument();
    // Opening makes a new window even for the file the saved window holds.
    ASSERT_NE(opened, saved);
    EXPECT_EQ(opened->windowTitle(), File("ten.hiv"));
    EXPECT_EQ(DocumentScenarioLists(*opened), lists);
    for (int n = 13; n <= 19; ++n)
        EXPECT_EQ(opened->ComboBox(n)->count(), 0) << n;
    // Only the lists change: the edit texts are those of a new window.
    TMDIChild* fresh = New();
    // A freshly made window gives the edit texts an opened window should have.
    for (int n = 3; n <= 12; ++n)
        EXPECT_EQ(opened->ComboBox(n)->currentText(), fresh->ComboBox(n)->currentText()) << n;
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(ScenarioFileTest, LongListLoadedWholeThenTheEighthEntryRule)
{
    QStringList ten;
    for (int e = 1; e <= 10; ++e)
        ten << QString::number(e);
    TTempDir dir;
    // Ten entries, more than the eighth-entry rule keeps, are loaded for ComboBox4.
    const std::string path = dir.Write("long.hiv", KeyLines(4, ten.join("\r\n").toStdString() + "\r\n"));
    dialogs.Answer(QString::fromStdString(path));
    Main().FileOpen1Execute();
    QComboBox* box = Main().CurrentDocument()->ParameterBox(4);
    ASSERT_EQ(ComboBoxList(*box), ten);

    Accept(box, "99"); // new: on top, the eighth goes, the length stays
    QStringList expected = QStringList{"99"} + ten;
    // The list becomes 99 followed by 1–10. Removing index 7, the entry "7", keeps ten entries:
    // 99, 1–6, 8, 9, 10.
    expected.removeAt(7);
    EXPECT_EQ(ComboBoxList(*box), expected);

    Accept(box, "2"); // already listed: the list gets one shorter
    // "2" stays where it is, and the entry at index 7, "8", goes, leaving 99, 1–6, 9, 10.
    expected.removeAt(7);
    EXPECT_EQ(ComboBoxList(*box), expected);
}

TEST_F(ScenarioFileTest, MalformedFileLeavesTheNewWindowEmpty)
{
    TTempDir dir;
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"missing.hiv", "ComboBox_3\r\n5\r\nComboBox_4\r\n6\r\n"},
        {"order.hiv", "ComboBox_4\r\n1\r\nComboBox_3\r\n2\r\n" + KeyLines().substr(24)},
        {"twice.hiv", KeyLines(3, "1\r\nComboBox_3\r\n2\r\n")},
        {"empty.hiv", ""},
        {"binary.hiv", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s},
    };
    for (const auto& c : cases) {
        messages.Shown.clear();
        const QString path = QString::fromStdString(dir.Write(c.Name, c.Bytes));
        dialogs.Answer(path);
        // Each malformed file still opens a window titled with its path, with empty lists and one
        // message naming the path.
        Main().FileOpen1Execute();
        TMDIChild* document = Main().CurrentDocument();
        ASSERT_NE(document, nullptr) << c.Name;
        EXPECT_EQ(document->windowTitle(), path) << c.Name;
        EXPECT_EQ(DocumentScenarioLists(*document), TScenarioLists{}) << c.Name;
        ASSERT_EQ(messages.Shown.size(), 1u) << c.Name;
        EXPECT_TRUE(messages.Shown[0].Text.contains(path)) << messages.Shown[0].Text.toStdString();
    }
}

TEST_F(ScenarioFileTest, MissingFileNamesItAndKeepsTheWindow)
{
    const QString path = File("nowhere.hiv");
    dialogs.Answer(path);
    // A .hiv file that does not exist still leaves a window titled with its path, unlike the
    // scenario open.
    Main().FileOpen1Execute();
    ASSERT_EQ(Main().DocumentCount(), 1);
    EXPECT_EQ(Main().CurrentDocument()->windowTitle(), path);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(path));
}

TEST_F(ScenarioFileTest, CancelledOpenChangesNothing)
{
    // No answer is queued, so the open is cancelled and no window is made.
    Main().FileOpen1Execute();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Kind, TScriptedDialogs::TKind::Open);
    EXPECT_EQ(dialogs.Asked[0].Request.Filter, "Velmora files (*.hiv)");
    EXPECT_EQ(dialogs.Asked[0].Request.Title, "");
    EXPECT_EQ(Main().DocumentCount(), 0);
}

TEST_F(ScenarioFileTest, FailedSaveKeepsTheOldFileAndTheCaption)
{
    TMDIChild* document = New();
    Accept(document->ParameterBox(3), "1");
    const std::string name(255, 'y');
    const QString path = QString::fromStdString(files.Write(name, "old contents"));
    dialogs.Answer(path);
    // The save fails because no temporary file fits beside the 255-character name. The caption
    // stays "Untitled 1.hiv" and the old contents are kept.
    Main().FileSaveAs1Execute();
    EXPECT_EQ(files.Read(name), "old contents");
    EXPECT_EQ(document->windowTitle(), "Untitled 1.hiv");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(path));
}
