// The preset operations as the scenario window shows them: the box texts in the
// locale's general decimal form, and what each operation leaves alone.
#include <map>

#include "app/paramentry.h"
#include "app/presetboxes.h"
#include "model/presets.h"
#include "scenario_window_fixture.h"

namespace {

using TPresets = TScenarioWindowTest;

// Box texts, ComboBox/preset box number 3 ... 19, as the point locale shows the
// values of the preset table.
using TBoxTexts = std::map<int, const char*>;
// Preset-box texts of a new window, row by row. Rows 13, 14, 15 and 17 show "0" here, while the
// user start below shows "4", "0.3", "0.3" and "4".
const TBoxTexts BaselineTexts = {{3, "0"},    {4, "0"},    {5, "9"},     {6, "100"},   {7, "7.5"},  {8, "10"},
                                 {9, "47.2"}, {10, "8.1"}, {11, "32.3"}, {12, "49.6"}, {13, "0"},   {14, "0"},
                                 {15, "0"},   {16, "5"},   {17, "0"},    {18, "-0.2"}, {19, "1.12"}};
// What the user combo boxes show at start. Rows 3–12, 16 and 19 match BaselineTexts; rows 13, 14,
// 15, 17 and 18 differ.
const TBoxTexts UserStartTexts = {{3, "0"},    {4, "0"},    {5, "9"},     {6, "100"},   {7, "7.5"},  {8, "10"},
                                  {9, "47.2"}, {10, "8.1"}, {11, "32.3"}, {12, "49.6"}, {13, "4"},   {14, "0.3"},
                                  {15, "0.3"}, {16, "5"},   {17, "4"},    {18, "-0.7"}, {19, "1.12"}};
// The six rows in which the presets differ.
const TBoxTexts OptimisticTexts = {{13, "2"}, {14, "0.3"}, {15, "0.3"}, {16, "5"}, {17, "4"}, {18, "-0.2"}};
const TBoxTexts PessimisticTexts = {{13, "4"}, {14, "0.4"}, {15, "0.4"}, {16, "7"}, {17, "6"}, {18, "-0.7"}};

// Turns a point-locale text into another locale's form by replacing every '.' with the separator.
// For example, "7.5" with ',' gives "7,5", and "-0.2" gives "-0,2"; digits and the minus sign stay
// as they are.
QString WithSeparator(const char* text, char separator)
{
    QString result = QString::fromLatin1(text);
    result.replace('.', QChar::fromLatin1(separator));
    return result;
}

// Compares the preset box of every listed row with its expected text. A failure names the box by
// its object name.
void ExpectPresetBoxes(const TMDIChild& window, const TBoxTexts& texts, char separator)
{
    for (const auto& [n, text] : texts)
        EXPECT_EQ(window.PresetBox(n)->text(), WithSeparator(text, separator))
            << window.PresetBox(n)->objectName().toStdString();
}

// Checks the edit text of each ComboBox n, not the entries in its list.
void ExpectUserBoxes(const TMDIChild& window, const TBoxTexts& texts, char separator)
{
    for (const auto& [n, text] : texts)
        EXPECT_EQ(window.ComboBox(n)->currentText(), WithSeparator(text, separator)) << "ComboBox" << n;
}

class TBoxesInLocale : public TScenarioWindowTest, public ::testing::WithParamInterface<QLocale::Language> { };

TEST_P(TBoxesInLocale, NewWindowShowsBaselineAndUserStart)
{
    // The guard is made before the window, so the boxes are filled in that locale; the locale goes
    // back when the guard leaves scope at the test's end.
    TLocaleGuard locale{QLocale(GetParam())};
    // Of the two languages this suite is run with, only German uses a comma.
    const char separator = GetParam() == QLocale::German ? ',' : '.';
    TMDIChild& window = *NewWindow();
    ExpectPresetBoxes(window, BaselineTexts, separator);
    ExpectUserBoxes(window, UserStartTexts, separator);
    // Reading a box back gives the stored value again.
    for (const auto& row : ParameterRows) {
        // The box text, parsed back in the active locale, must equal the stored double exactly.
        // One row's UserBox number selects both its preset box and its combo box.
        EXPECT_EQ(ParseNumber(window.PresetBox(row.UserBox)->text()), Workspace().ScenarioParams.*row.Field);
        EXPECT_EQ(ParseNumber(window.ComboBox(row.UserBox)->currentText()), Workspace().UserParams.*row.Field);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, TBoxesInLocale, ::testing::Values(QLocale::English, QLocale::German));

TEST_F(TPresets, TheLastPresetAppliedIsWhatTheBoxesAndWorkspaceHold)
{
    TMDIChild& window = *NewWindow();
    // Optimistic first, so the later check shows that Pessimistic replaced it.
    ApplyOptimisticPreset(window);
    ExpectPresetBoxes(window, OptimisticTexts, '.');
    ApplyPessimisticPreset(window);
    // Applying the same preset a second time must give the same boxes and parameters as applying
    // it once.
    ApplyPessimisticPreset(window);
    ExpectPresetBoxes(window, PessimisticTexts, '.');
    EXPECT_EQ(Workspace().ScenarioParams, PresetParams(TPreset::Pessimistic));
    // Presets change only ScenarioParams; the model constants stay as they were.
    EXPECT_EQ(Workspace().Constants, ModelConstants());
    ApplyBaselinePreset(window);
    ExpectPresetBoxes(window, BaselineTexts, '.');
    EXPECT_EQ(Workspace().ScenarioParams, PresetParams(TPreset::Baseline));
    EXPECT_EQ(Workspace().Constants.Population, 144000000);
    EXPECT_EQ(Workspace().Constants.DiscountRate, 0.03);
}

TEST_F(TPresets, APresetTabLeavesTheEditedUserScenario)
{
    TMDIChild& window = NewUserTabWindow();
    // Leave() commits the typed text, both into UserParams and into the box's recent-entry list.
    TypeInto(*window.ComboBox(14), "0.9");
    Leave();
    const TScenarioParams edited = Workspace().UserParams;
    ASSERT_EQ(edited.TransmissionNonIdu, 0.9);

    // Switching to tab 1 must leave the user scenario, its edit text and its list as they were,
    // while the preset box shows the preset's own "0.3".
    ChooseTab(window, 1);
    EXPECT_EQ(Workspace().UserParams, edited);
    EXPECT_EQ(window.ComboBox(14)->currentText(), "0.9");
    EXPECT_EQ(window.PresetBox(14)->text(), "0.3");
    EXPECT_EQ(Entries(*window.ComboBox(14)), QStringList{"0.9"});
}

TEST_F(TPresets, UserStartSetsEditTextsAndKeepsTheLists)
{
    TMDIChild& window = NewUserTabWindow();
    // Two values are committed one after the other. The list keeps the most recent first, as the
    // "12", "11" check below shows.
    for (const char* value : {"11", "12"}) {
        TypeInto(*window.ComboBox(5), value);
        Leave();
    }
    ApplyPessimisticPreset(window);
    // Resets the edit texts and UserParams to the user-defined start and keeps each box's entries.
    ApplyUserDefaults(window);
    EXPECT_EQ(window.ComboBox(5)->currentText(), "9");
    EXPECT_EQ(Entries(*window.ComboBox(5)), (QStringList{"12", "11"}));
    EXPECT_EQ(Workspace().UserParams, PresetParams(TPreset::UserDefined));
    // The preset side is not touched.
    EXPECT_EQ(Workspace().ScenarioParams, PresetParams(TPreset::Pessimistic));
    ExpectPresetBoxes(window, PessimisticTexts, '.');
}

} // namespace
