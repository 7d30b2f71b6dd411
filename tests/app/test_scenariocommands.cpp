// Whole scenarios in the program: "Открыть сценарий..." through the menu fills a
// new window, "Сохранить сценарий..." writes what the window shows, a refused
// file leaves no window, and Save on an opened scenario writes the scenario back.
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include "app/paramentry.h"
#include "app/scenariocommands.h"
#include "charts/palette.h"
#include "model/modelrun.h"
#include "support/velmora_app_fixture.h"

namespace {

// A scenario unlike every preset, with values the general form cannot carry.
TScenarioDoc Sample()
{
    // Starts from the Optimistic preset and changes coverage, tax rate and budget, so no preset
    // equals the result.
    TScenarioDoc doc;
    doc.Name = "ARV to 50 %";
    doc.Note = "Пример";
    doc.Params = PresetParams(TPreset::Optimistic);
    doc.Params.ArvCoverage = 50;
    // In doubles, 0.1 + 0.2 is not 0.3. A form limited to 15 significant digits would show "0.3"
    // and read back a different value; the open test expects all 17 digits.
    doc.Params.TaxRate = 0.1 + 0.2; // 0.30000000000000004
    // One third has no short exact decimal text either, so a saved file must carry its full value
    // to read back equal.
    doc.Params.PreventionBudget = 1.0 / 3.0;
    doc.EndMonth = 6;
    doc.EndYear = 2009;
    doc.ComparedPreset = TPreset::Baseline;
    // A non-default range, so the save test can show that ranges survive a write back.
    doc.Ranges[1] = UniformRange(1, 40, 60);
    return doc;
}

class ScenarioCommandsTest : public TVelmoraAppTest {
protected:
    // Opens a menu of the menu bar and clicks one of its items, with the mouse.
    void ClickMenuItem(const char* menuName, const char* itemName)
    {
        Main().show();
        // The menu bar is clicked by position, so the main window must be shown and exposed first
        // for the action geometry to be real.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
        auto* menu = Main().findChild<QMenu*>(menuName);
        auto* item = Main().findChild<QAction*>(itemName);
        ASSERT_TRUE(menu && item) << menuName << " " << itemName;
        QMenuBar* bar = Main().menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        // The item is clicked only once the popup is visible; a click sent earlier would land on
        // no menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    QString WriteDoc(const char* name, const TScenarioDoc& doc) const
    {
        // The returned path is the one files.Write gave, which is what the scripted dialog must
        // answer with.
        return QString::fromStdString(files.Write(name, WriteScenarioDoc(doc)));
    }
    TScenarioDoc ReadDoc(const char* name) const
    {
        // On a reading error the test records a failure and returns a default document, so the
        // comparison that follows fails as well rather than std::get throwing.
        const TScenarioDocReading reading = ReadScenarioDoc(Bytes(name));
        if (const auto* error = std::get_if<TScenarioDocError>(&reading)) {
            ADD_FAILURE() << error->Key << ": " << error->Problem;
            return {};
        }
        return std::get<TScenarioDoc>(reading);
    }
    static QComboBox* Box(TMDIChild* document, int n)
    {
        // Finds the box by its object name "ComboBox<n>"; the result is nullptr if there is no
        // such child.
        return document->findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(n));
    }
    TModelWorkspace& Workspace() const { return windows->PaletteForm->Workspace(); }
};

} // namespace

TEST_F(ScenarioCommandsTest, OpenThroughTheMenuFillsANewWindow)
{
    const QString fileName = WriteDoc("policy.vsc", Sample());
    // The answer is queued before the click and taken by the open dialog the menu item raises.
    dialogs.Answer(fileName);
    ClickMenuItem("File1", "FileOpenScenarioItem");

    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Request.Filter, "Velmora scenarios (*.vsc)");
    ASSERT_EQ(Main().DocumentCount(), 1);
    TMDIChild* document = Main().CurrentDocument();
    EXPECT_EQ(document->windowTitle(), fileName);
    EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();

    // The period: the window's own start (October 2002, the month before the
    // fixture's today), the end from the file.
    EXPECT_EQ(Box(document, 1)->currentText(), "June");
    // ComboBox1 shows the end month by name and ComboBox2 the end year.
    EXPECT_EQ(Box(document, 2)->currentText(), "2009");
    EXPECT_EQ(Workspace().StartMonth, 10);
    EXPECT_EQ(Workspace().EndMonth, 6);
    EXPECT_EQ(Workspace().EndYear, 2009);
    // October 2002 to June 2009 inclusive: 3 months of 2002, 6 × 12 for 2003–2008, and 6 of 2009,
    // which is 81.
    EXPECT_EQ(Workspace().MonthCount, 81); // October 2002 to June 2009

    EXPECT_EQ(Workspace().UserParams, Sample().Params);
    EXPECT_EQ(Box(document, 4)->currentText(), "50");                  // ArvCoverage
    EXPECT_EQ(Box(document, 9)->currentText(), "0.30000000000000004"); // TaxRate, beyond 15 digits
    EXPECT_EQ(Box(document, 17)->currentText(), "4");                  // Multiplier
    // Opening a scenario sets only edit texts; no box gains recent entries.
    for (int n = 3; n <= 19; ++n)
        EXPECT_EQ(Box(document, n)->count(), 0) << "recent entries of ComboBox" << n;

    // The user-defined tab, clicked, runs what the file holds.
    auto* tabs = document->findChild<QTabBar*>("TabControl1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TMDIChild::UserTab).center());
    ASSERT_EQ(tabs->currentIndex(), TMDIChild::UserTab);
    TRunResults expected;
    // The expected run uses the same workspace and parameters, so exact equality of the results is
    // required, not closeness.
    RunModel(Workspace(), Sample().Params, expected);
    EXPECT_EQ(Workspace().UserRun.GdpPresentValue, expected.GdpPresentValue);
    EXPECT_EQ(Workspace().UserRun.HivInfected, expected.HivInfected);
}

TEST_F(ScenarioCommandsTest, AStartInTheFileAndAComparedPresetAreShown)
{
    TScenarioDoc doc = Sample();
    // A start stored in the file replaces the window's own start.
    doc.StartMonth = 3;
    doc.StartYear = 2005;
    doc.EndYear = 2010;
    doc.ComparedPreset = TPreset::Pessimistic;
    dialogs.Answer(WriteDoc("p.vsc", doc));
    Main().FileOpenScenario1Execute();
    TMDIChild* document = Main().CurrentDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->findChild<QLineEdit*>("Edit2")->text(), StartLabel(3, 2005));
    // March 2005 to June 2010: 10 months of 2005, 4 × 12 for 2006–2009, and 6 of 2010, which is
    // 64.
    EXPECT_EQ(Workspace().MonthCount, 64); // March 2005 to June 2010
    // The compared preset picks its tab and loads its parameters into ScenarioParams, while
    // UserParams holds the file's parameters.
    EXPECT_EQ(document->findChild<QTabBar*>("TabControl1")->currentIndex(), TMDIChild::PessimisticTab);
    EXPECT_EQ(Workspace().ScenarioParams, PresetParams(TPreset::Pessimistic));
    EXPECT_EQ(Workspace().UserParams, doc.Params);
}

TEST_F(ScenarioCommandsTest, SavedScenarioReadsBackExactly)
{
    dialogs.Answer(WriteDoc("in.vsc", Sample()));
    Main().FileOpenScenario1Execute();
    // The name has no extension. Reading "out.vsc" afterwards shows that the requested default
    // suffix "vsc" was appended.
    dialogs.Answer(File("out")); // typed without extension
    Main().FileSaveScenario1Execute();
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(dialogs.Asked[1].Request.DefaultSuffix, "vsc");
    EXPECT_TRUE(messages.Shown.empty());
    TScenarioDoc expected = Sample();
    // Sample carries no start, so the saved file differs from it only by the window's October 2002
    // start; every double must come back bit for bit.
    expected.StartMonth = 10; // the window's start is written
    expected.StartYear = 2002;
    EXPECT_EQ(ReadDoc("out.vsc"), expected);
}

TEST_F(ScenarioCommandsTest, SaveOfANewWindowWritesWhatItsBoxesShow)
{
    TMDIChild* document = New();
    // With a comma in the point locale, the save is refused with one message naming the box, and
    // no file is written.
    Box(document, 13)->lineEdit()->setText("4,5"); // not a number in the point locale: refused on save
    dialogs.Answer(File("bad.vsc"));
    Main().FileSaveScenario1Execute();
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("ComboBox13")) << messages.Shown[0].Text.toStdString();
    EXPECT_FALSE(QFile::exists(File("bad.vsc")));

    Box(document, 13)->lineEdit()->setText("4.5");
    Box(document, 2)->lineEdit()->setText("2004");
    dialogs.Answer(File("new.vsc"));
    Main().FileSaveScenario1Execute();
    const TScenarioDoc saved = ReadDoc("new.vsc");
    // The new window's user parameters are the UserDefined preset, with only ComboBox13's
    // TransmissionIdu changed by the edit.
    TScenarioParams params = PresetParams(TPreset::UserDefined);
    params.TransmissionIdu = 4.5;
    EXPECT_EQ(saved.Params, params);
    EXPECT_EQ(saved.EndYear, 2004);
    EXPECT_EQ(saved.ComparedPreset, TPreset::Baseline);
    // A new window has no scenario name of its own, so the saved name is taken from the file's
    // base name.
    EXPECT_EQ(saved.Name, "new");
}

TEST_F(ScenarioCommandsTest, RefusedFileLeavesNoWindow)
{
    // Each case gives the file's bytes and the key the message must quote in double quotes; an
    // empty Key means no key is checked.
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Key;
    } cases[] = {
        {"bad1.vsc", "{\"format\": \"velmora-scenario\", \"version\": 9}", "version"},
        {"bad2.vsc",
         std::string("\x7f"
                     "ELF\0\0",
                     6),
         ""},
        // From October 2002 this ends a month before it starts.
        {"bad3.vsc",
         [] {
             TScenarioDoc doc = Sample();
             // September 2002 ends before the window's October 2002 start, so the period is
             // refused.
             doc.EndMonth = 9;
             doc.EndYear = 2002;
             return WriteScenarioDoc(doc);
         }(),
         "period.end"},
    };
    for (const auto& c : cases) {
        // Messages are cleared for each case, so the size-1 check counts only that case's open.
        messages.Shown.clear();
        dialogs.Answer(QString::fromStdString(files.Write(c.Name, c.Bytes)));
        Main().FileOpenScenario1Execute();
        EXPECT_EQ(Main().DocumentCount(), 0) << c.Name;
        ASSERT_EQ(messages.Shown.size(), 1u) << c.Name;
        const QString text = messages.Shown[0].Text;
        EXPECT_TRUE(text.contains(File(c.Name))) << text.toStdString();
        // Tests for a non-empty key string.
        if (*c.Key) {
            EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(c.Key))) << text.toStdString();
        }
    }
    messages.Shown.clear();
    // A .vsc file that does not exist opens no window and says it cannot be opened.
    dialogs.Answer(File("missing.vsc"));
    Main().FileOpenScenario1Execute();
    EXPECT_EQ(Main().DocumentCount(), 0);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("cannot be opened")) << messages.Shown[0].Text.toStdString();
}

// A file with values outside what the model can take opens with them, after
// one warning that lists them; the comparison adds it with the same warning.
TEST_F(ScenarioCommandsTest, AFileWithValuesOutsideTheirDomainsOpensAfterOneWarning)
{
    TScenarioDoc doc = Sample();
    doc.Params.TaxRate = -40;
    doc.Params.CareCoverage = 120;
    const QString fileName = WriteDoc("outside.vsc", doc);
    // The message gives the path in native separators and lists CareCoverage before TaxRate,
    // although the test sets them in the other order.
    const QString warning = QString::fromUtf8("Scenario file \"%1\" has values outside what the model can take: "
                                              "CareCoverage = 120 (0 … 100), TaxRate = -40 (0 … 100). The scenario "
                                              "runs with them as they are.")
                                .arg(QDir::toNativeSeparators(fileName));
    dialogs.Answer(fileName);
    Main().FileOpenScenario1Execute();
    ASSERT_EQ(Main().DocumentCount(), 1);
    EXPECT_EQ(Workspace().UserParams, doc.Params);
    // A value outside its domain is shown as it is, "-40", not clamped.
    EXPECT_EQ(Box(Main().ActiveDocument(), 9)->currentText(), "-40"); // TaxRate
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, warning);
    EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Warning);

    // A file inside the domains says nothing.
    messages.Shown.clear();
    dialogs.Answer(WriteDoc("inside.vsc", Sample()));
    Main().FileOpenScenario1Execute();
    // The second open adds a window beside the first instead of replacing it.
    EXPECT_EQ(Main().DocumentCount(), 2);
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(ScenarioCommandsTest, SaveOnAnOpenedScenarioWritesTheScenario)
{
    const QString fileName = WriteDoc("keep.vsc", Sample());
    dialogs.Answer(fileName);
    Main().FileOpenScenario1Execute();
    TMDIChild* document = Main().CurrentDocument();
    Box(document, 4)->lineEdit()->setText("60");
    // Save on a window opened from a scenario writes back to that file. dialogs.Asked still holds
    // only the open's request.
    Main().FileSave1Execute();
    EXPECT_TRUE(dialogs.Asked.size() == 1u); // no dialog
    EXPECT_EQ(ReadDoc("keep.vsc").Params.ArvCoverage, 60);
    // The ranges are not shown in any box, yet they must survive the write back.
    EXPECT_EQ(ReadDoc("keep.vsc").Ranges, Sample().Ranges);
}

// Observations saved in a scenario come back with its window: the window's
// charts and calibration get them, and saving writes them again. Their
// source file is only checked: found unchanged, nothing is said; changed or
// gone, a warning says so and the window still opens with the saved ones.
TEST_F(ScenarioCommandsTest, ObservationsComeBackWithTheScenarioWhateverBecameOfTheirFile)
{
    const std::string source = files.Write("obs.csv", "period,group,indicator,value\n2003,total,deaths,120\n");
    TObservationSet set;
    set.FileName = "obs.csv";
    set.Path = source;
    // A hash that does not match the file's bytes, used by the "changed file" case.
    set.Sha256 = "f4ad1e2a0e2f0c8a5a2a7a0c9a5bbdab8a4ed38d0d7a3e4fcc30b0f1ee9bb5de"; // not these bytes
    TObservation deaths;
    deaths.Period = {CalendarMonth(2003, 1), CalendarMonth(2003, 12)};
    deaths.Indicator = TObservedIndicator::Deaths;
    deaths.Value = 120;
    deaths.File = "obs.csv";
    deaths.Row = 2;
    set.Observations = {deaths};
    const struct {
        const char* What;
        std::string Sha256;
        bool Remove;
        const char* Warning; // a piece of it; nullptr: none
    } cases[] = {
        {"the same file", std::string(), false, nullptr},
        {"a changed file", set.Sha256, false, "изменился после сохранения сценария"},
        {"a file gone", std::string(), true, "не найден"},
    };
    const QByteArray bytes = QByteArray::fromStdString(Bytes("obs.csv"));
    // The real hash of obs.csv, used when a case leaves Sha256 empty.
    const std::string sameSha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    for (const auto& c : cases) {
        TScenarioDoc doc = Sample();
        set.Sha256 = c.Sha256.empty() ? sameSha : c.Sha256;
        doc.Observations = {set};
        // The file stays removed, so the removal comes in the last case; earlier cases still find
        // the file.
        if (c.Remove)
            std::filesystem::remove(source);
        messages.Shown.clear();
        dialogs.Answer(WriteDoc("with.vsc", doc));
        Main().FileOpenScenario1Execute();
        TMDIChild* document = Main().CurrentDocument();
        ASSERT_NE(document, nullptr) << c.What;
        // The window holds the saved observations in every case, whether the source file was
        // found, changed or gone.
        EXPECT_EQ(document->Observations(), set) << c.What;
        if (c.Warning) {
            ASSERT_EQ(messages.Shown.size(), 1u) << c.What;
            EXPECT_TRUE(messages.Shown[0].Text.contains(QString::fromUtf8(c.Warning)))
                << c.What << ": " << messages.Shown[0].Text.toStdString();
            EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral("obs.csv"))) << c.What;
        } else {
            EXPECT_TRUE(messages.Shown.empty()) << c.What;
        }
        dialogs.Answer(File("again.vsc"));
        Main().FileSaveScenario1Execute();
        EXPECT_EQ(ReadDoc("again.vsc").Observations, doc.Observations) << c.What;
        // Closes this round's window before the next round opens its own.
        document->close();
    }
}
