// The scenario window: creation from today's date, the four tabs, the chart
// button, several windows on the one workspace, and a failing run.
#include <QCheckBox>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <map>

#include "charts/paintbox.h"

#include "model/errors.h"
#include "model/modelrun.h"
#include "model/numtext.h"
#include "model/presets.h"
#include "scenario_window_fixture.h"
#include "support/image_pixels.h"
#include "support/find_child.h"

namespace {

// Drives the scenario window through its fixture: a faked date, the shared model workspace, the
// chart window (palette) and a message seam that records every box shown. Each test opens a
// window, works its controls the way a user would (tab clicks, typing then leaving a box, the
// chart button), and checks the workspace fields, the runs and the widgets against runs made
// directly with RunModel on the same workspace. The workspace is shared by every window, so the
// last window created sets it, and only a handler that fires writes back to it. The
// arithmetic-failure tests check that a failed run shows exactly one error box and that the
// program goes on afterwards.
const char* const BaselineText = "This 'baseline' scenario corresponds to no furhter diffusion  of HIV";
const char* const OptimisticText =
    "This 'optimistic' scenario corresponds to the low/moderate estimates of HIV diffusion rates along with "
    "intermediate value of 'multiplier' that is set equal to 4";
const char* const PessimisticText =
    "This 'pessimistic' scenario corresponds to the high estimates of HIV diffusion rates along with large "
    "multiplier that is set equal to 6";
const char* const UserText = "In this scenario parameters can be changed by user ";

// True only when combo boxes 3 to 19 and Edit17 all match the wanted visibility; the loop returns
// false at the first box that differs, and Edit17 decides the last case.
bool UserBoxesVisible(const TMDIChild& window, bool visible)
{
    for (int n = 3; n <= 19; ++n)
        if (window.ComboBox(n)->isVisible() != visible)
            return false;
    return Child<QLineEdit>(window, "Edit17")->isVisible() == visible;
}

using TScenarioWindow = TScenarioWindowTest;

// One creation case: the date the fake clock returns, the padded text expected in Edit2, the start
// month and year (the month before Today), and the month count up to the fixed December 2012 end.
struct TCreationCase {
    QDate Today;
    const char* StartLabel;
    int StartMonth, StartYear;
    int MonthCount;
};

// Parameterised fixture so the creation test runs once for each TCreationCase.
class TCreation : public TScenarioWindowTest, public ::testing::WithParamInterface<TCreationCase> { };

TEST_P(TCreation, PeriodFromTodayBaselineAndUserStart)
{
    const TCreationCase& c = GetParam();
    // The window reads the date through the fixture's clock, so setting it here decides the
    // forecast start.
    date.Set(c.Today);
    Workspace().CompareMode = 1; // creation leaves it alone
    TMDIChild& window = *NewWindow();
    const TModelWorkspace& ws = Workspace();

    // The expected label pads the month name with spaces before the year, so a change in padding
    // fails this check.
    EXPECT_EQ(Child<QLineEdit>(window, "Edit2")->text(), QString::fromUtf8(c.StartLabel));
    EXPECT_EQ(Child<QLineEdit>(window, "Edit2")->cursorPosition(), 0); // the month name, not the year, is in view
    // The end of the period is fixed at December 2012 whatever the date, so only the start and the
    // count change between the cases.
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox1")->currentText(), "December");
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox2")->currentText(), "2012");
    EXPECT_EQ(ws.StartMonth, c.StartMonth);
    EXPECT_EQ(ws.StartYear, c.StartYear);
    EXPECT_EQ(ws.EndMonth, 12);
    EXPECT_EQ(ws.EndYear, 2012);
    EXPECT_EQ(ws.MonthCount, c.MonthCount);
    EXPECT_EQ(ws.CompareMode, 1);

    // The window opens on the first (baseline) tab with its description and with the user boxes
    // hidden.
    EXPECT_EQ(Child<QTabBar>(window, "TabControl1")->currentIndex(), 0);
    EXPECT_EQ(Child<QTabBar>(window, "TabControl1")->tabText(0), QString::fromUtf8("Базисный"));
    EXPECT_EQ(Child<QTabBar>(window, "TabControl1")->tabText(3), QString::fromUtf8("Определяемый пользователем"));
    EXPECT_EQ(Child<QPlainTextEdit>(window, "Memo3")->toPlainText(), BaselineText);
    EXPECT_TRUE(UserBoxesVisible(window, false));
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text(), "");
    EXPECT_EQ(ws.ScenarioParams, PresetParams(TPreset::Baseline));
    EXPECT_EQ(ws.UserParams, PresetParams(TPreset::UserDefined));
    EXPECT_EQ(ws.Constants, ModelConstants());
    // No run at creation: the results still hold the 600 ones of the new workspace.
    EXPECT_EQ(ws.ScenarioRun.HivInfected.Length(), 600u);
    EXPECT_EQ(ws.UserRun.GdpLevel.Length(), 600u);
    EXPECT_TRUE(messages.Shown.empty());
}

// Worked counts: on 15 November 2002 the start is October 2002, so 3 months of 2002 plus 10 years
// of 12 give 123. On 10 January 2003 the start is December 2002, so 1 + 120 gives 121.
INSTANTIATE_TEST_SUITE_P(Dates, TCreation,
                         ::testing::Values(TCreationCase{QDate(2002, 11, 15), "October          2002", 10, 2002, 123},
                                           TCreationCase{QDate(2003, 1, 10), "December         2002", 12, 2002, 121}));

TEST_F(TScenarioWindow, ControlsCarryTheirNamesPlacesAndCaptions)
{
    TMDIChild& window = *NewWindow();
    EXPECT_EQ(window.size(), QSize(600, 463));
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window.font().pixelSize(), 15);
    // Returns an empty rectangle for a missing child, so a renamed control fails the comparison
    // instead of crashing the test.
    const auto geometry = [&](const char* name) {
        const QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
        return widget ? widget->geometry() : QRect();
    };
    EXPECT_EQ(geometry("Button1"), QRect(4, 27, 84, 26));
    EXPECT_EQ(Child<QPushButton>(window, "Button1")->text(), QString::fromUtf8("Диаграммы"));
    EXPECT_EQ(geometry("Edit1"), QRect(320, 27, 65, 21));
    EXPECT_EQ(geometry("Edit17"), QRect(384, 27, 65, 21));
    EXPECT_EQ(geometry("GridlinesCB"), QRect(10, 60, 207, 17));
    EXPECT_TRUE(Child<QCheckBox>(window, "GridlinesCB")->isChecked());
    EXPECT_EQ(geometry("Memo3"), QRect(220, 50, 374, 434));
    EXPECT_EQ(geometry("ScrollBox1"), QRect(0, 101, 219, 156));
    // The scroll area's content (1830 high) is much taller than its viewport (156), so the
    // parameter groups can only be reached by scrolling.
    EXPECT_EQ(Child<QScrollArea>(window, "ScrollBox1")->widget()->size(), QSize(201, 1830));
    EXPECT_EQ(geometry("GroupBox3"), QRect(0, 462, 201, 380));
    EXPECT_EQ(window.GroupBox(2)->title(), QString::fromUtf8("Эконмика"));
    EXPECT_EQ(Child<QPlainTextEdit>(window, "Memo1")->toPlainText(), QString::fromUtf8("Период прогноза  \n"));
    EXPECT_EQ(geometry("ComboBox1"), QRect(72, 66, 70, 21));
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox1")->count(), 12);
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox2")->count(), 19);
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox2")->itemText(18), "2020");
    EXPECT_EQ(geometry("Edit7"), QRect(112, 312, 80, 21));
    EXPECT_EQ(geometry("ComboBox7"), QRect(112, 334, 80, 21));
    EXPECT_EQ(geometry("ComboBox17"), QRect(112, 328, 81, 24));
    // Var1Edit must sit inside group box 4, not straight on the window, so moving it to another
    // group fails here.
    EXPECT_EQ(window.findChild<QLineEdit*>("Var1Edit")->parentWidget(), window.GroupBox(4));
    EXPECT_FALSE(window.PresetBox(12)->isEnabled());
    // ParameterBox(n) must hand back the same widget as ComboBox<n> for 1 to 12, and nullptr past
    // 12.
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(window.ParameterBox(n), window.findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(n)));
    EXPECT_EQ(window.ParameterBox(13), nullptr);

    // Memo3 follows the right edge, ScrollBox1 the bottom edge.
    window.resize(700, 563);
    EXPECT_EQ(geometry("Memo3"), QRect(220, 50, 474, 434));
    EXPECT_EQ(geometry("ScrollBox1"), QRect(0, 101, 219, 256));
}

// One tab case: the tab index clicked, the preset expected in ScenarioParams, the text Memo3 must
// then show, and whether the user-defined side is active.
struct TTabCase {
    int Tab;
    TPreset Preset; // the preset in ScenarioParams afterwards
    const char* Description;
    bool UserBoxes; // CompareMode, user boxes and Edit17 shown, user run made
};

class TTabChange : public TScenarioWindowTest, public ::testing::WithParamInterface<TTabCase> { };

TEST_P(TTabChange, AppliesPresetDescriptionModeAndRuns)
{
    const TTabCase& c = GetParam();
    TMDIChild& window = *NewWindow();
    // Choosing the tab that is already current would change nothing, so the test leaves tab 0
    // first and then comes back to it.
    if (c.Tab == 0)
        ChooseTab(window, 1); // tab 0 is selected already; come back to it
    // CompareMode starts at the opposite of what the tab should set, so the check below proves
    // that the tab change writes it.
    Workspace().CompareMode = c.UserBoxes ? 0 : 1;
    // Hiding the chart window first lets the test check that a tab change does not show it again.
    palette->hide();
    ChooseTab(window, c.Tab);
    const TModelWorkspace& ws = Workspace();

    EXPECT_EQ(ws.CompareMode, c.UserBoxes ? 1 : 0);
    EXPECT_EQ(Child<QPlainTextEdit>(window, "Memo3")->toPlainText(), c.Description);
    EXPECT_TRUE(UserBoxesVisible(window, c.UserBoxes));
    EXPECT_EQ(ws.ScenarioParams, PresetParams(c.Preset));
    EXPECT_EQ(ws.UserParams, PresetParams(TPreset::UserDefined));
    // Every tab change makes the preset run over the 123-month period. A user run is made only on
    // tab 3; on the other tabs the user series keep the 600 entries of the fresh workspace.
    EXPECT_EQ(ws.ScenarioRun.HivInfected.Length(), 123u);
    EXPECT_EQ(ws.UserRun.HivInfected.Length(), c.UserBoxes ? 123u : 600u);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text(), "");
    EXPECT_FALSE(palette->isVisible());
    EXPECT_TRUE(messages.Shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Tabs, TTabChange,
                         ::testing::Values(TTabCase{0, TPreset::Baseline, BaselineText, false},
                                           TTabCase{1, TPreset::Optimistic, OptimisticText, false},
                                           TTabCase{2, TPreset::Pessimistic, PessimisticText, false},
                                           TTabCase{3, TPreset::Baseline, UserText, true}));

TEST_F(TScenarioWindow, UserTabComparesThePresetChosenBefore)
{
    TMDIChild& window = *NewWindow();
    // Tab 2 loads Pessimistic and tab 1 Optimistic. Tab 3 must keep whichever preset came before
    // as the run it compares against.
    for (TPreset preset : {TPreset::Pessimistic, TPreset::Optimistic}) {
        ChooseTab(window, preset == TPreset::Pessimistic ? 2 : 1);
        ChooseTab(window, 3);
        const TModelWorkspace& ws = Workspace();
        EXPECT_EQ(ws.CompareMode, 1);
        EXPECT_EQ(ws.ScenarioParams, PresetParams(preset));
        // PresetBox(17) shows the value from the preset chosen before the user tab: "6" after
        // Pessimistic, "4" after Optimistic.
        EXPECT_EQ(window.PresetBox(17)->text(), preset == TPreset::Pessimistic ? "6" : "4");
        // The preset run was made on that preset, the user run on UserParams.
        TRunResults expected;
        // expected is reused. The second RunModel call overwrites it, so the scenario checks must
        // come before it.
        RunModel(ws, PresetParams(preset), expected);
        EXPECT_EQ(ws.ScenarioRun.GdpPresentValue, expected.GdpPresentValue);
        EXPECT_EQ(ws.ScenarioRun.HivInfected[122], expected.HivInfected[122]);
        RunModel(ws, PresetParams(TPreset::UserDefined), expected);
        EXPECT_EQ(ws.UserRun.GdpPresentValue, expected.GdpPresentValue);
    }
}

TEST_F(TScenarioWindow, ChartButtonShowsPresentValuesAndTheChartWindow)
{
    TMDIChild& window = *NewWindow();
    palette->hide();
    ChooseTab(window, 3);
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    const TModelWorkspace& ws = Workspace();

    // Reference runs made straight on the workspace. Edit1 must match the preset run and Edit17
    // the user run, each formatted with a point as separator.
    TRunResults preset, user;
    RunModel(ws, PresetParams(TPreset::Baseline), preset);
    RunModel(ws, PresetParams(TPreset::UserDefined), user);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text().toStdString(), FormatGeneral(preset.GdpPresentValue, '.'));
    EXPECT_EQ(Child<QLineEdit>(window, "Edit17")->text().toStdString(), FormatGeneral(user.GdpPresentValue, '.'));
    // The two present values differ, so swapped boxes would fail this check.
    EXPECT_NE(Child<QLineEdit>(window, "Edit1")->text(), Child<QLineEdit>(window, "Edit17")->text());
    // Present values are longer than their boxes: the leading digits must show.
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->cursorPosition(), 0);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit17")->cursorPosition(), 0);
    EXPECT_EQ(ws.CompareMode, 1);
    EXPECT_TRUE(palette->isVisible());
    // The chart window is kept above other windows once the chart button has shown it.
    EXPECT_TRUE(palette->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(messages.Shown.empty());
}

// On a preset tab the chart button still makes a 123-month user run and fills Edit17, even though
// the box stays hidden and CompareMode stays 0.
TEST_F(TScenarioWindow, ChartButtonOnAPresetTabFillsTheHiddenUserValue)
{
    TMDIChild& window = *NewWindow();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    EXPECT_FALSE(Child<QLineEdit>(window, "Edit17")->isVisible());
    EXPECT_FALSE(Child<QLineEdit>(window, "Edit17")->text().isEmpty());
    EXPECT_EQ(Workspace().UserRun.HivInfected.Length(), 123u);
    EXPECT_EQ(Workspace().CompareMode, 0);
}

TEST_F(TScenarioWindow, PresentValuesUseTheLocaleSeparator)
{
    // The guard puts a German locale in place for this test, so the present value must be written
    // with a comma as decimal separator and with no point.
    TLocaleGuard german{QLocale(QLocale::German)};
    TMDIChild& window = *NewWindow();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    TRunResults preset;
    RunModel(Workspace(), PresetParams(TPreset::Baseline), preset);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text().toStdString(), FormatGeneral(preset.GdpPresentValue, ','));
    EXPECT_TRUE(Child<QLineEdit>(window, "Edit1")->text().contains(','));
    EXPECT_FALSE(Child<QLineEdit>(window, "Edit1")->text().contains('.'));
}

// Every series and the present value of two runs are the same.
void ExpectSameRun(const TRunResults& run, const TRunResults& expected)
{
    EXPECT_EQ(run.GdpPresentValue, expected.GdpPresentValue);
    EXPECT_EQ(run.Completed, expected.Completed);
    for (const TSeriesField& field : RunSeriesFields)
        EXPECT_EQ(run.*field.Member, expected.*field.Member) << field.Name;
}

TEST_F(TScenarioWindow, TabChangeRunsAgainAndLeavesThePresentValues)
{
    // The fixture helper gives a window already on the user-defined tab.
    TMDIChild& window = NewUserTabWindow();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    // The present values shown after this first chart request. The end of the test checks that the
    // tab changes leave both boxes as they are.
    const QString preset = Child<QLineEdit>(window, "Edit1")->text(), user = Child<QLineEdit>(window, "Edit17")->text();
    Activate(window);
    const TModelWorkspace& ws = Workspace();

    // After the chart request, another user value: the tab changes run both
    // scenarios again on the same period.
    TypeInto(*window.ComboBox(13), "7");
    Leave();
    TScenarioParams userParams = PresetParams(TPreset::UserDefined);
    userParams.TransmissionIdu = 7;
    ASSERT_EQ(ws.UserParams, userParams);
    // Tab 2 reruns only the Pessimistic preset, and its run must match a direct run exactly,
    // series by series.
    ChooseTab(window, 2);
    TRunResults pessimistic;
    RunModel(ws, PresetParams(TPreset::Pessimistic), pessimistic);
    ExpectSameRun(ws.ScenarioRun, pessimistic);
    ChooseTab(window, 3);
    TRunResults userRun, unchanged;
    RunModel(ws, userParams, userRun);
    RunModel(ws, PresetParams(TPreset::UserDefined), unchanged);
    // Guards the test itself: if the value 7 did not change the run, the next comparison could not
    // tell a new run from an old one.
    ASSERT_NE(userRun.HivInfected, unchanged.HivInfected); // the new value shows in the run
    ExpectSameRun(ws.UserRun, userRun);
    ExpectSameRun(ws.ScenarioRun, pessimistic);

    // Then another period end, which the next tab change takes over (the tab
    // click leaves the box): the runs cover the new period.
    TypeInto(*Child<QComboBox>(window, "ComboBox2"), "2010");
    ChooseTab(window, 2);
    ASSERT_EQ(ws.MonthCount, 99); // October 2002 to December 2010: 3 + 8 * 12 months
    RunModel(ws, PresetParams(TPreset::Pessimistic), pessimistic);
    ExpectSameRun(ws.ScenarioRun, pessimistic);
    EXPECT_EQ(ws.UserRun.HivInfected.Length(), 123u); // a preset tab makes no user run
    ChooseTab(window, 3);
    RunModel(ws, userParams, userRun);
    ExpectSameRun(ws.UserRun, userRun);

    // Only the chart button writes the present values, so the reruns above must leave the texts
    // saved at the start.
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text(), preset);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit17")->text(), user);
    EXPECT_TRUE(messages.Shown.empty());
}

// Counts the paint events of the ten charts of the chart window.
class TChartPaints final : public QObject {
public:
    explicit TChartPaints(TPaletteForm& palette)
    {
        for (int n = 1; n <= ChartCount; ++n)
            palette.PaintBox(n)->installEventFilter(this);
    }
    // QHash::value returns 0 for a box that has not been painted yet.
    int Count(const TPaintBox* box) const { return counts_.value(box); }

protected:
    // Returning false lets every event, paint included, go on to the box, so counting does not
    // change what is drawn.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++counts_[watched];
        return false;
    }

private:
    QHash<const QObject*, int> counts_;
};

// What the chart window has painted on its screen, box by box (the offscreen
// screen keeps the window's last painted image).
QImage ScreenOf(const TPaletteForm& palette) { return palette.screen()->grabWindow(palette.winId()).toImage(); }
// The box's rectangle in the chart window's own coordinates: its top-left corner mapped to the
// window, plus its size. This is where the box appears in the grabbed window image.
QRect PlaceOf(const TPaletteForm& palette, const TPaintBox& box)
{
    return QRect(box.mapTo(&palette, QPoint(0, 0)), box.size());
}

TEST_F(TScenarioWindow, TabChangeRepaintsTheVisibleChartsInTheTabsMode)
{
    TMDIChild& window = *NewWindow();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    // Waits until the chart window is exposed, so paints happen and grabs hold real pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    Activate(window);
    TChartPaints paints(*palette);
    std::vector<TPaintBox*> shown, hidden;
    for (int n = 1; n <= ChartCount; ++n)
        (palette->PaintBox(n)->isVisible() ? shown : hidden).push_back(palette->PaintBox(n));
    // In the tabs mode six of the charts are visible and the others are hidden.
    ASSERT_EQ(shown.size(), 6u);

    // The order 3, 1, 3, 0 switches between the comparing tab and a single preset tab in both
    // directions, ending on tab 0.
    for (const int tab : {3, 1, 3, 0}) {
        SCOPED_TRACE(tab);
        // Snapshot of each box's paint count before the click. A box counts as repainted only if
        // its count rises past this value.
        std::map<const TPaintBox*, int> before;
        for (int n = 1; n <= ChartCount; ++n)
            before[palette->PaintBox(n)] = paints.Count(palette->PaintBox(n));
        ChooseTab(window, tab);
        // Polls, processing events, until every visible box has been painted again since the
        // snapshot.
        const bool allPainted = QTest::qWaitFor([&] {
            return std::all_of(shown.begin(), shown.end(), [&](TPaintBox* b) { return paints.Count(b) > before[b]; });
        });
        EXPECT_TRUE(allPainted);
        // A hidden box must get no paint at all from a tab change.
        for (const TPaintBox* box : hidden)
            EXPECT_EQ(paints.Count(box), before[box]) << box->objectName().toStdString();

        // The user-defined tab compares the preset run (blue) with the
        // user-defined run (red); a preset tab draws its run alone, in black.
        const QImage screen = ScreenOf(*palette);
        for (const TPaintBox* box : shown) {
            SCOPED_TRACE(box->objectName().toStdString());
            const QRect place = PlaceOf(*palette, *box);
            const int blue = CountPixels(screen, place, StrongBlue), red = CountPixels(screen, place, StrongRed);
            const int black = CountPixels(screen, place, [](QColor c) { return c == QColor(Qt::black); });
            // More than 20 strong blue and red pixels in each visible box on tab 3. On a preset
            // tab there must be no blue or red pixels at all, and more than 20 black ones.
            if (tab == 3) {
                EXPECT_GT(blue, 20);
                EXPECT_GT(red, 20);
            } else {
                EXPECT_EQ(blue, 0);
                EXPECT_EQ(red, 0);
                EXPECT_GT(black, 20);
            }
        }
    }
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(TScenarioWindow, GridlinesBoxSetsTheFlagAndActsAsTheChartButton)
{
    TMDIChild& window = *NewWindow();
    palette->hide();
    // The box starts checked, so this first click clears it. The click then also acts as the chart
    // button: the present value is filled and the chart window is shown.
    QTest::mouseClick(Child<QCheckBox>(window, "GridlinesCB"), Qt::LeftButton);
    EXPECT_FALSE(palette->ShowGridlines());
    EXPECT_FALSE(Child<QLineEdit>(window, "Edit1")->text().isEmpty());
    EXPECT_TRUE(palette->isVisible());
    // The scenario window is activated again before the second click, which checks the box and
    // turns the gridlines back on.
    Activate(window);
    QTest::mouseClick(Child<QCheckBox>(window, "GridlinesCB"), Qt::LeftButton);
    EXPECT_TRUE(palette->ShowGridlines());
}

TEST_F(TScenarioWindow, ASecondWindowResetsTheWorkspace)
{
    TMDIChild& first = *NewWindow();
    // Tab 2 then tab 3 leaves Pessimistic in ScenarioParams for the first window; then
    // ArvMonthlyCost is set to 12 through box 5.
    ChooseTab(first, 2);
    ChooseTab(first, 3);
    TypeInto(*first.ComboBox(5), "12");
    Leave();
    ASSERT_EQ(Workspace().UserParams.ArvMonthlyCost, 12);

    // A new date before the second window. The start month of 12 and the count of 121 below show
    // that creating it rebuilt the period and reset both parameter sets in the shared workspace.
    date.Set(QDate(2003, 1, 10));
    TMDIChild& second = *NewWindow();
    const TModelWorkspace& ws = Workspace();
    EXPECT_EQ(ws.StartMonth, 12);
    EXPECT_EQ(ws.MonthCount, 121);
    EXPECT_EQ(ws.ScenarioParams, PresetParams(TPreset::Baseline));
    EXPECT_EQ(ws.UserParams, PresetParams(TPreset::UserDefined));
    // PresetBox(13) reads "0" for the Baseline preset, while the first window still shows "4" from
    // the Pessimistic preset it loaded.
    EXPECT_EQ(second.PresetBox(13)->text(), "0");
    // The first window still shows its own values ...
    EXPECT_EQ(first.PresetBox(13)->text(), "4");
    EXPECT_EQ(first.ComboBox(5)->currentText(), "12");
    EXPECT_EQ(Child<QLineEdit>(first, "Edit2")->text(), "October          2002");

    // ... and writes back only what a handler of it handles: leaving its box.
    Activate(first);
    // The same "12" is typed again. Leaving the box writes only ArvMonthlyCost, so TransmissionIdu
    // keeps 4 from the reset, ScenarioParams stays Baseline and StartMonth stays 12, although the
    // first window still shows other values.
    TypeInto(*first.ComboBox(5), "12");
    Leave();
    EXPECT_EQ(ws.UserParams.ArvMonthlyCost, 12);
    EXPECT_EQ(ws.UserParams.TransmissionIdu, 4);
    EXPECT_EQ(ws.ScenarioParams, PresetParams(TPreset::Baseline));
    EXPECT_EQ(ws.StartMonth, 12);
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(TScenarioWindow, ClosingAWindowLeavesTheWorkspace)
{
    // Two documents in a frame, as File -> New leaves them; the focus moves to
    // the other one when the first is closed.
    QMdiArea frame;
    frame.resize(900, 700);
    // The sub-window made by addSubWindow takes the window as its widget; its delete-on-close
    // attribute makes closing the sub-window delete the window with it.
    TMDIChild& window = *new TMDIChild(*palette);
    QMdiSubWindow* sub = frame.addSubWindow(&window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    frame.addSubWindow(new TMDIChild(*palette))->show();
    sub->show();
    frame.show();
    Activate(frame);
    frame.setActiveSubWindow(sub);
    ChooseTab(window, 3);
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    Activate(frame);
    // Focus in a box holding a text that is not a number: closing must neither
    // take it over nor complain.
    TypeInto(*window.ComboBox(5), "abc");
    const TModelWorkspace& ws = Workspace();
    // Snapshot of the workspace before closing. Closing must leave the parameters, the run, the
    // period and CompareMode unchanged.
    const TScenarioParams user = ws.UserParams;
    const double presentValue = ws.ScenarioRun.GdpPresentValue;
    const int monthCount = ws.MonthCount;

    // QPointer turns null when the window is destroyed, which shows that the close really deleted
    // it.
    QPointer<TMDIChild> closed = &window;
    EXPECT_TRUE(sub->close());
    // Deleting on close goes through a deferred delete, so the posted deletion events are
    // processed here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(ws.UserParams, user);
    EXPECT_EQ(ws.ScenarioRun.GdpPresentValue, presentValue);
    EXPECT_EQ(ws.MonthCount, monthCount);
    EXPECT_EQ(ws.CompareMode, 1);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(TScenarioWindow, ArithmeticFailureEndsTheChartRequestWithOneErrorBox)
{
    TMDIChild& window = NewUserTabWindow();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    const QString presentValue = Child<QLineEdit>(window, "Edit1")->text();
    palette->hide();
    Activate(window);

    // Box 12 feeds LabourForceShare. A share of 0 makes the user run throw TArithmeticError during
    // the next chart request.
    TypeInto(*window.ComboBox(12), "0");
    Leave();
    ASSERT_EQ(Workspace().UserParams.LabourForceShare, 0);
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);

    // The box says what the run itself reports: what failed and in which month.
    std::string report;
    // The same failing run, made directly, gives the exact text the error box must show.
    try {
        TRunResults results;
        RunModel(Workspace(), Workspace().UserParams, results);
    } catch (const TArithmeticError& error) {
        report = error.what();
    }
    // Ensures the run really fails, so the message checks below test something.
    ASSERT_NE(report, "");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Error);
    EXPECT_EQ(messages.Shown[0].Text.toStdString(), report);
    EXPECT_TRUE(messages.Shown[0].Text.contains("month")) << report;
    // The failed request leaves the earlier present value in Edit1 and does not show the chart
    // window again.
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text(), presentValue);
    EXPECT_FALSE(palette->isVisible());

    // The program goes on: a sound value gives charts again.
    TypeInto(*window.ComboBox(12), "49.6");
    Leave();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    // The count stays at 1: the successful request adds no box, and the chart window is shown
    // again.
    EXPECT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(palette->isVisible());
}

TEST_F(TScenarioWindow, ArithmeticFailureOnATabChangeGivesOneErrorBox)
{
    TMDIChild& window = NewUserTabWindow();
    QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
    const QString preset = Child<QLineEdit>(window, "Edit1")->text(), user = Child<QLineEdit>(window, "Edit17")->text();
    Activate(window);

    // A labour force of 0 % fails the user-defined run; a preset tab runs only
    // the preset and does not fail.
    TypeInto(*window.ComboBox(12), "0");
    ChooseTab(window, 1);
    ASSERT_EQ(Workspace().UserParams.LabourForceShare, 0);
    EXPECT_TRUE(messages.Shown.empty());
    // Back on tab 3 both runs are made, and the user run with the share of 0 fails.
    ChooseTab(window, 3);

    const TModelWorkspace& ws = Workspace();
    TRunResults optimistic, failed;
    RunModel(ws, PresetParams(TPreset::Optimistic), optimistic);
    std::string report;
    try {
        RunModel(ws, ws.UserParams, failed);
    } catch (const TArithmeticError& error) {
        report = error.what();
    }
    ASSERT_NE(report, "");
    ASSERT_EQ(messages.Shown.size(), 1u);
    // The error box carries the application's caption, and its text is the what() of the error the
    // run throws.
    EXPECT_EQ(messages.Shown[0].Caption, "Velmora");
    EXPECT_EQ(messages.Shown[0].Text.toStdString(), report);
    EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Error);

    // The tab and its boxes are those of the user-defined scenario; the preset
    // run before the failure is complete, the failed run keeps what it computed.
    EXPECT_EQ(Child<QTabBar>(window, "TabControl1")->currentIndex(), 3);
    EXPECT_EQ(Child<QPlainTextEdit>(window, "Memo3")->toPlainText(), UserText);
    EXPECT_TRUE(UserBoxesVisible(window, true));
    EXPECT_EQ(ws.CompareMode, 1);
    // The scenario run still holds the complete Optimistic run from before the failure.
    ExpectSameRun(ws.ScenarioRun, optimistic);
    EXPECT_FALSE(ws.UserRun.Completed);
    // The partial user run left by the failure matches, series by series, the partial run of the
    // direct call.
    ExpectSameRun(ws.UserRun, failed);
    // The present values are those of the last chart request; the chart window
    // stays open and draws both runs at its next paint.
    EXPECT_EQ(Child<QLineEdit>(window, "Edit1")->text(), preset);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit17")->text(), user);
    EXPECT_TRUE(palette->isVisible());
    // Grabbing the first paint box paints it now, so both the preset run (blue) and the partial
    // user run (red) must appear.
    const QImage chart = palette->PaintBox(1)->grab().toImage();
    EXPECT_GT(CountPixels(chart, chart.rect(), StrongBlue), 20);
    EXPECT_GT(CountPixels(chart, chart.rect(), StrongRed), 20);

    // The program goes on: a sound value and the next tab change run both again.
    TypeInto(*window.ComboBox(12), "49.6");
    // Tab 2 then tab 3 takes the new share over and reruns both scenarios. No second error box may
    // appear, and the user run must now be complete.
    ChooseTab(window, 2);
    ChooseTab(window, 3);
    EXPECT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(ws.UserRun.Completed);
}

} // namespace
