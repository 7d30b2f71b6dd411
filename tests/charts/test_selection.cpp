// Chart selection as the user meets it: sequences of mouse clicks (with the
// focus moves they cause), Tab navigation, radio clicks and chart clicks on a
// shown chart window, each followed by the expected check marks, selected radio
// button and visible charts in slot order.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "test_palette_fixture.h"

namespace {

enum class TAction {
    ClickBox,
    ClickRadio,
    ClickChart,   // a mouse click on a shown chart
    ChartHandler, // PaintBoxNClick on a hidden chart, which no mouse can reach
    TabToBox,
    KeyRight, // the arrow key on the focused control
};

struct TStep {
    TAction Action;
    int Target;
    std::set<int> Checked;
    int Radio;
    std::vector<int> Shown;
};

struct TScenario {
    const char* Name;
    std::vector<TStep> Steps;
};

const std::set<int> Start = {1, 2, 3, 4, 5, 6};
const std::vector<int> StartShown = {1, 2, 3, 4, 5, 6};

using A = TAction;

const std::vector<TScenario> Scenarios = {
    {"group radio buttons select their groups",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}},
      {A::ClickRadio, 3, {3, 8}, 3, {3, 8}},
      {A::ClickRadio, 4, {6, 9, 10}, 4, {6, 9, 10}},
      {A::ClickRadio, 1, {6, 9, 10}, 1, {6, 9, 10}}}},
    {"GDP mode, a third chart of another group is not arrangeable",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}}, {A::ClickBox, 3, {1, 3, 7}, 1, {}}}},
    {"GDP mode, an ungrouped chart selects one-per-group mode",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}}, {A::ClickBox, 2, {1, 2, 7}, 1, {}}}},
    {"GDP mode, boxes toggle freely; the selected radio button does nothing",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}},
      {A::ClickBox, 7, {1}, 2, {1}},
      {A::ClickBox, 7, {1, 7}, 2, {1, 7}},
      {A::ClickBox, 7, {1}, 2, {1}},
      {A::ClickRadio, 2, {1}, 2, {1}}}},
    {"one-per-group mode, a click on an unchecked grouped box replaces its group's box",
     {{A::ClickBox, 7, {2, 3, 4, 5, 6, 7}, 1, {7, 2, 3, 4, 5, 6}}}},
    {"one-per-group mode, the capital group acts like radio buttons",
     {{A::ClickBox, 9, {1, 2, 3, 4, 5, 9}, 1, {1, 2, 3, 4, 5, 9}},
      {A::ClickBox, 10, {1, 2, 3, 4, 5, 10}, 1, {1, 2, 3, 4, 5, 10}},
      {A::ClickBox, 6, {1, 2, 3, 4, 5, 6}, 1, {1, 2, 3, 4, 5, 6}}}},
    {"keyboard focus onto a grouped box unchecks the others and leaves the box",
     {{A::TabToBox, 1, Start, 1, StartShown}, {A::TabToBox, 7, {2, 3, 4, 5, 6}, 1, {2, 3, 4, 5, 6}}}},
    {"keyboard focus onto the capital group",
     {{A::ClickRadio, 4, {6, 9, 10}, 4, {6, 9, 10}},
      {A::ClickRadio, 1, {6, 9, 10}, 1, {6, 9, 10}},
      // Passing CheckBox6 unchecks 9 and 10, arriving at CheckBox9 unchecks 6.
      {A::TabToBox, 9, {}, 1, {}}}},
    {"both GDP charts in one-per-group mode, a click on one unchecks both",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}}, {A::ClickRadio, 1, {1, 7}, 1, {1, 7}}, {A::ClickBox, 1, {}, 1, {}}}},
    {"capital group in one-per-group mode, adding chart 1 gives four unarrangeable",
     {{A::ClickRadio, 4, {6, 9, 10}, 4, {6, 9, 10}},
      {A::ClickRadio, 1, {6, 9, 10}, 1, {6, 9, 10}},
      {A::ClickBox, 1, {1, 6, 9, 10}, 1, {}}}},
    {"capital mode, a click on chart 6 keeps the mode",
     {{A::ClickRadio, 4, {6, 9, 10}, 4, {6, 9, 10}}, {A::ClickChart, 6, {6}, 4, {6}}}},
    {"capital mode, a click on chart 9 keeps the mode",
     {{A::ClickRadio, 4, {6, 9, 10}, 4, {6, 9, 10}}, {A::ClickChart, 9, {9}, 4, {9}}}},
    {"capital mode, chart 1's click handler passes an unarrangeable three",
     {{A::ClickRadio, 4, {6, 9, 10}, 4, {6, 9, 10}}, {A::ChartHandler, 1, {1}, 1, {1}}}},
    {"GDP mode, chart 3's click handler keeps the mode",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}}, {A::ChartHandler, 3, {3}, 2, {3}}}},
    {"GDP mode, chart 2's click handler selects one-per-group mode",
     {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}}, {A::ChartHandler, 2, {2}, 1, {2}}}},
    {"GDP mode, a click on chart 7", {{A::ClickRadio, 2, {1, 7}, 2, {1, 7}}, {A::ClickChart, 7, {7}, 2, {7}}}},
    {"a chart click leaves the focus where it was",
     {{A::ClickBox, 7, {2, 3, 4, 5, 6, 7}, 1, {7, 2, 3, 4, 5, 6}},
      {A::ClickChart, 2, {2}, 1, {2}},
      {A::ClickBox, 7, {2, 7}, 1, {7, 2}}}},
    {"the same with chart 1's click handler",
     {{A::ClickBox, 7, {2, 3, 4, 5, 6, 7}, 1, {7, 2, 3, 4, 5, 6}},
      {A::ChartHandler, 1, {1}, 1, {1}},
      {A::ClickBox, 7, {1, 7}, 1, {1, 7}}}},
    {"an ungrouped box toggles in one-per-group mode and re-tiles",
     {{A::ClickBox, 2, {1, 3, 4, 5, 6}, 1, {1, 3, 4, 5, 6}}, {A::ClickBox, 2, Start, 1, StartShown}}},
    {"an arrow key selecting the next radio button is a user's selection",
     {{A::ClickRadio, 3, {3, 8}, 3, {3, 8}}, {A::KeyRight, 0, {6, 9, 10}, 4, {6, 9, 10}}}},
};

std::string Describe(const std::set<int>& s)
{
    std::ostringstream out;
    for (int n : s)
        out << n << ' ';
    return out.str();
}

class ChartSelection : public ::testing::TestWithParam<TScenario> { };

TEST_P(ChartSelection, FollowsTheRules)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    ASSERT_EQ(window.Checked(), Start);
    ASSERT_EQ(window.SelectedRadio(), 1);
    ASSERT_EQ(window.Shown(), StartShown);

    int stepNo = 0;
    for (const auto& step : GetParam().Steps) {
        ++stepNo;
        switch (step.Action) {
        case A::ClickBox:
            window.ClickButton(window.Box(step.Target));
            break;
        case A::ClickRadio:
            window.ClickButton(window.Radio(step.Target));
            break;
        case A::ClickChart:
            ASSERT_TRUE(window.Chart(step.Target)->isVisible()) << "chart " << step.Target << " is not shown";
            window.ClickChart(step.Target);
            break;
        case A::ChartHandler:
            ASSERT_FALSE(window.Chart(step.Target)->isVisible());
            window.Form().PaintBoxClick(step.Target);
            break;
        case A::TabToBox:
            ASSERT_TRUE(window.TabTo(window.Box(step.Target)));
            break;
        case A::KeyRight:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            break;
        }
        SCOPED_TRACE("step " + std::to_string(stepNo));
        EXPECT_EQ(window.Checked(), step.Checked) << Describe(window.Checked());
        EXPECT_EQ(window.SelectedRadio(), step.Radio);
        EXPECT_EQ(window.Shown(), step.Shown);
    }
}

INSTANTIATE_TEST_SUITE_P(UserActions, ChartSelection, ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<TScenario>& info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* c = info.param.Name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Paint boxes never take the focus, and a click on one runs its click handler only.
TEST(ChartSelectionFocus, ChartsNeverTakeTheFocus)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    window.ClickButton(window.Box(2)); // focus on CheckBox2, chart 2 unchecked
    window.ClickButton(window.Box(2));
    ASSERT_EQ(QApplication::focusWidget(), window.Box(2));
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(window.Chart(n)->focusPolicy(), Qt::NoFocus);
    window.ClickChart(4);
    EXPECT_EQ(QApplication::focusWidget(), window.Box(2));
    EXPECT_EQ(window.Checked(), (std::set<int>{4}));
}

// Tab walks the strip in its tab order; the radio group is one stop, at the
// selected radio button's place.
TEST(ChartSelectionFocus, TabOrder)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    const QStringList expected = {
        "CheckBox4", "CheckBox5", "CheckBox1",  "CheckBox7",    "CheckBox3", "CheckBox8",
        "CheckBox6", "CheckBox9", "CheckBox10", "RadioButton2", "Button1",   "CheckBox2",
    };
    // GDP mode keeps the grouped boxes' focus-enter handlers from changing marks.
    window.ClickButton(window.Radio(2));
    // Start from CheckBox2, the first control of the strip.
    ASSERT_TRUE(window.TabTo(window.Box(2)));
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        window.Tab();
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited.join(' ').toStdString(), expected.join(' ').toStdString());
    EXPECT_EQ(window.Checked(), (std::set<int>{1, 7}));

    // In one-per-group mode the stop is RadioButton1, between CheckBox5 and CheckBox1.
    window.ClickButton(window.Radio(1));
    ASSERT_TRUE(window.TabTo(window.Box(5)));
    window.Tab();
    EXPECT_EQ(QApplication::focusWidget(), window.Radio(1));
}

} // namespace

namespace {

// Another top-level window of the program with a control that takes the focus.
struct TOtherWindow {
    QWidget Window;
    QCheckBox* Box = new QCheckBox(QStringLiteral("other"), &Window);
    bool Activate()
    {
        Window.show();
        QApplication::setActiveWindow(&Window);
        Window.activateWindow();
        return QTest::qWaitForWindowActive(&Window);
    }
};

// A click into the chart window while another window is active still unchecks
// the group's other box before the clicked one toggles.
TEST(ChartSelectionFocus, ClickIntoTheInactiveWindow)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    TOtherWindow other;
    ASSERT_TRUE(other.Activate());
    ASSERT_FALSE(window.Form().isActiveWindow());
    window.ClickButton(window.Box(7));
    EXPECT_EQ(window.Checked(), (std::set<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(window.Shown(), (std::vector<int>{7, 2, 3, 4, 5, 6}));
}

// Coming back to the chart window returns the focus to the same box: no
// focus-enter handler runs.
TEST(ChartSelectionFocus, ReactivationRunsNoFocusEnterHandler)
{
    TPaletteWindow window;
    ASSERT_TRUE(window.Show());
    window.ClickButton(window.Box(7)); // CheckBox7 has the focus
    ASSERT_EQ(QApplication::focusWidget(), window.Box(7));
    window.Box(1)->setChecked(true); // by code: no focus move
    ASSERT_EQ(window.Checked(), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));

    TOtherWindow other;
    ASSERT_TRUE(other.Activate());
    ASSERT_TRUE(window.Show());
    EXPECT_EQ(QApplication::focusWidget(), window.Box(7));
    EXPECT_EQ(window.Checked(), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));

    // A real move away and back does run it.
    window.ClickButton(window.Box(2)); // 2 off, one-per-group mode
    window.ClickButton(window.Box(7)); // focus back on 7 first: 1 is unchecked, then 7 toggles off
    EXPECT_EQ(window.Checked(), (std::set<int>{3, 4, 5, 6}));
}

} // namespace
