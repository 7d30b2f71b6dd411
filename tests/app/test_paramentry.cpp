// Typed values taken over by real key and focus events: the period boxes, the
// user boxes, the recent-entries lists and the messages.
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <functional>

#include "app/paramentry.h"
#include "model/presets.h"
#include "scenario_window_fixture.h"
#include "support/find_child.h"

namespace {

const QString PeriodMessage = "!!!Forecasting period is from 2 months to 50 years!!!";
const QString MonthMessage = "!!! Month is not entered correctly !!!";
const QString YearMessage = "!!!Year must be in numerical format!!!";
const QString NumberMessage = "!!! You can use only numbers. Please re-enter!!!";

enum class TFinish { Enter, Tab };

struct TEntry {
    int Box; // n of ComboBoxn
    QString Text;
    TFinish Finish = TFinish::Tab;
};

struct TValidationCase {
    const char* Name;
    QDate Today;
    std::vector<TEntry> Entries;
    std::vector<QString> Messages; // texts in order, each with the input-error caption
    std::function<void(const TMDIChild&, const TModelWorkspace&)> Check;
    bool CommaLocale = false;
};

void PrintTo(const TValidationCase& c, std::ostream* os) { *os << c.Name; }

// End of the period as the boxes and the workspace hold it.
void ExpectEnd(const TMDIChild& window, const TModelWorkspace& ws, const char* month, int endMonth, int endYear,
               int monthCount)
{
    // The month box must show the month's full name and the year box the year as plain digits,
    // while the workspace holds both as numbers together with MonthCount.
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox1")->currentText(), month);
    EXPECT_EQ(Child<QComboBox>(window, "ComboBox2")->currentText(), QString::number(endYear));
    EXPECT_EQ(ws.EndMonth, endMonth);
    EXPECT_EQ(ws.EndYear, endYear);
    EXPECT_EQ(ws.MonthCount, monthCount);
}

// Each date is the test's "today", and the existing comments give the start month the window
// derives from it. Month counts include both the start and the end month: October 2002 to December
// 2012 is 3 + 120 = 123 months.
const QDate May2002(2002, 5, 15);  // start April 2002
const QDate Nov2002(2002, 11, 15); // start October 2002
const QDate Jan2003(2003, 1, 10);  // start December 2002

// Builds one Tab-finished entry per text, all in the same box, so a case can type several values
// in a row.
std::vector<TEntry> Values(int box, std::initializer_list<const char*> texts)
{
    std::vector<TEntry> entries;
    for (const char* text : texts)
        entries.push_back({box, QString::fromLatin1(text)});
    return entries;
}

const std::vector<TValidationCase>& Cases()
{
    // Built once and shared by the test instantiation. The counts follow from the start months:
    // March 2052 after an April 2002 start is exactly 50 years, or 600 months, and April 2052 is
    // 601. A rejected period falls back to December 2012 (129, 121 or 123 months), even after an
    // earlier month was taken over. In contrast, a rejected year text or month name leaves the
    // last accepted end standing. For example, June 2012 from an October 2002 start is 3 + 108 + 6
    // = 117 months.
    static const std::vector<TValidationCase> cases = {
        {"SixHundredMonthsAccepted",
         May2002,
         {{1, "March"}, {2, "2052"}},
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "March", 3, 2052, 600); }},
        {"SixHundredOneMonthsRejected",
         May2002,
         {{1, "April"}, {2, "2052"}},
         {PeriodMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 129); }},
        {"TwoMonthsAccepted",
         May2002,
         {{1, "May"}, {2, "2002"}},
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "May", 5, 2002, 2); }},
        {"OneMonthRejected",
         May2002,
         {{1, "April"}, {2, "2002"}},
         {PeriodMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 129); }},
        {"OneMonthByTheMonthBoxRejected",
         May2002,
         {{2, "2002"}, {1, "April"}},
         {PeriodMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 129); }},
        {"DecemberToDecemberOfTheStartYear",
         Jan2003,
         {{2, "2002"}},
         {PeriodMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 121); }},
        {"YearBeforeTheStart",
         Nov2002,
         {{1, "June"}, {2, "2001"}},
         {PeriodMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 123); }},
        {"FarYearDoesNotWrapAround",
         Nov2002,
         {{2, "357915944"}},
         {PeriodMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 123); }},
        {"LowerCaseMonthName",
         Nov2002,
         {{1, "december"}},
         {MonthMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2012, 123); }},
        {"AbbreviatedMonthInAShortPeriod",
         Nov2002,
         {{2, "2002"}, {1, "Nov"}},
         {MonthMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "December", 12, 2002, 3); }},
        {"YearNotANumber",
         Nov2002,
         {{1, "June"}, {2, "abc"}},
         {YearMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) { ExpectEnd(w, ws, "June", 6, 2012, 117); }},
        {"PointRejectedUnderCommaLocale",
         Nov2002,
         {{7, "8.5"}},
         {NumberMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // Under the German locale the point is refused. The box falls back to the preset
             // written with a comma, the workspace keeps 7.5, and the recent list stays empty
             // because a refused value is never inserted.
             EXPECT_EQ(w.ComboBox(7)->currentText(), "7,5");
             EXPECT_EQ(ws.UserParams.CareMonthlyCost, 7.5);
             EXPECT_EQ(w.ComboBox(7)->count(), 0);
         },
         true},
        {"CommaAcceptedUnderCommaLocale",
         Nov2002,
         {{7, "8,5"}},
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // The comma is the decimal separator here, so "8,5" is read as 8.5 and listed exactly
             // as typed.
             EXPECT_EQ(ws.UserParams.CareMonthlyCost, 8.5);
             EXPECT_EQ(Entries(*w.ComboBox(7)), QStringList{"8,5"});
         },
         true},
        {"CommaRejectedUnderPointLocale",
         Nov2002,
         {{7, "8,5"}},
         {NumberMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // Under the default locale the same text is refused, and the box shows the preset
             // with a point.
             EXPECT_EQ(w.ComboBox(7)->currentText(), "7.5");
             EXPECT_EQ(ws.UserParams.CareMonthlyCost, 7.5);
         }},
        {"PointAcceptedUnderPointLocale",
         Nov2002,
         {{7, " -8.5e1 "}},
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // Surrounding spaces and an exponent are accepted: -8.5e1 is -85. The list keeps the
             // raw text, spaces included.
             EXPECT_EQ(ws.UserParams.CareMonthlyCost, -85);
             EXPECT_EQ(Entries(*w.ComboBox(7)), QStringList{" -8.5e1 "});
         }},
        {"SameValueTwiceListedOnce",
         Nov2002,
         Values(5, {"5", "5"}),
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // Typing a value that is already listed adds no second copy.
             EXPECT_EQ(Entries(*w.ComboBox(5)), QStringList{"5"});
             EXPECT_EQ(ws.UserParams.ArvMonthlyCost, 5);
         }},
        {"EightValuesKeepTheSevenNewest",
         Nov2002,
         Values(16, {"1", "2", "3", "4", "5", "6", "7", "8"}),
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // The list is newest first and capped at seven entries, so the oldest value "1" drops
             // out when "8" arrives.
             EXPECT_EQ(Entries(*w.ComboBox(16)), (QStringList{"8", "7", "6", "5", "4", "3", "2"}));
             EXPECT_EQ(w.ComboBox(16)->currentText(), "8");
             EXPECT_EQ(ws.UserParams.IduGrowth, 8);
         }},
        {"ListedValueStaysWhereItIs",
         Nov2002,
         Values(19, {"1", "2", "3", "2"}),
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // Re-entering "2" leaves it in its old place rather than moving it to the top, but it
             // still becomes the current text and the stored value.
             EXPECT_EQ(Entries(*w.ComboBox(19)), (QStringList{"3", "2", "1"}));
             EXPECT_EQ(w.ComboBox(19)->currentText(), "2");
             EXPECT_EQ(ws.UserParams.InterestRate, 2);
         }},
        {"EmptyBoxIsNotANumber",
         Nov2002,
         {{18, ""}},
         {NumberMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // An empty text does not count as a number, so it is refused.
             EXPECT_EQ(w.ComboBox(18)->currentText(), "-0.2"); // the Baseline preset box
             EXPECT_EQ(ws.UserParams.PopulationGrowth, -0.2);
             EXPECT_EQ(w.ComboBox(18)->count(), 0);
         }},
        {"RejectedValueFallsBackToThePreset",
         Nov2002,
         Values(12, {"40", "4O"}),
         {NumberMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // "4O" holds a letter, not a zero. The box goes back to the preset 49.6, not to the
             // previously accepted 40, while 40 stays in the list.
             EXPECT_EQ(Entries(*w.ComboBox(12)), QStringList{"40"});
             EXPECT_EQ(w.ComboBox(12)->currentText(), "49.6");
             EXPECT_EQ(ws.UserParams.LabourForceShare, 49.6);
         }},
        {"EnterTakesTheValueOver",
         Nov2002,
         {{3, "2.5", TFinish::Enter}, {1, "July", TFinish::Enter}},
         {},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // Enter takes the value over just as leaving the box does.
             EXPECT_EQ(ws.UserParams.PreventionBudget, 2.5);
             EXPECT_EQ(Entries(*w.ComboBox(3)), QStringList{"2.5"});
             // July 2012 from October 2002 is 3 + 108 + 7 = 118 months.
             ExpectEnd(w, ws, "July", 7, 2012, 118);
             EXPECT_EQ(Child<QComboBox>(w, "ComboBox1")->count(), 12); // Enter inserts nothing into the month list
         }},
        {"EnterOnARejectedValueInsertsNothing",
         Nov2002,
         {{5, "abc", TFinish::Enter}},
         {NumberMessage},
         [](const TMDIChild& w, const TModelWorkspace& ws) {
             // After a refusal on Enter, the box shows the workspace's value 9 again, and nothing
             // is added to the list.
             EXPECT_EQ(w.ComboBox(5)->currentText(), "9");
             EXPECT_EQ(w.ComboBox(5)->count(), 0);
             EXPECT_EQ(ws.UserParams.ArvMonthlyCost, 9);
         }},
    };
    return cases;
}

// Joins the scenario-window fixture with Google Test's parameter interface, so each case of
// Cases() runs as its own test.
class TValidation : public TScenarioWindowTest, public ::testing::WithParamInterface<TValidationCase> { };

TEST_P(TValidation, TakesOverOrRejects)
{
    const TValidationCase& c = GetParam();
    // The guard lives until the test body ends. Because it is created before the window, the
    // window opens under the comma locale.
    std::unique_ptr<TLocaleGuard> comma;
    if (c.CommaLocale)
        comma = std::make_unique<TLocaleGuard>(QLocale(QLocale::German));
    // The date is set before the window opens, because the start month shown in the comments above
    // follows from it.
    date.Set(c.Today);
    TMDIChild& window = NewUserTabWindow();
    // Opening the window must raise no message, so every message recorded later comes from the
    // typed entries.
    ASSERT_TRUE(messages.Shown.empty());

    // Entries are typed in order. The order matters, because the month and the year are checked
    // together as one period.
    for (const TEntry& entry : c.Entries) {
        TypeInto(*window.ComboBox(entry.Box), entry.Text);
        if (entry.Finish == TFinish::Enter)
            PressEnter();
        else
            Leave();
    }

    std::vector<QString> texts;
    // Every message must carry the input-error caption. Only the texts are compared against the
    // case.
    for (const auto& shown : messages.Shown) {
        EXPECT_EQ(shown.Caption, "Non-correct initial data");
        texts.push_back(shown.Text);
    }
    // The count and the order must both match, and an empty Messages means no message may appear.
    EXPECT_EQ(texts, c.Messages);
    c.Check(window, Workspace());
}

// The test name comes from the case's Name, which Google Test requires to contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TValidation, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

using TParameterEntry = TScenarioWindowTest;

TEST_F(TParameterEntry, EnterStoresAtOnceAndLeavingChecksAgain)
{
    TMDIChild& window = NewUserTabWindow();
    QComboBox& box = *window.ComboBox(13);
    TypeInto(box, "12");
    // Enter stores the value while the focus stays in the box.
    PressEnter();
    // Stored at once, the focus still in the box, the text as typed.
    EXPECT_EQ(Workspace().UserParams.TransmissionIdu, 12);
    EXPECT_EQ(QApplication::focusWidget(), &box);
    EXPECT_EQ(box.currentText(), "12");
    EXPECT_EQ(Entries(box), QStringList{"12"});
    // Leaving afterwards checks the same text again. It must neither list it twice nor raise a
    // message.
    Leave();
    EXPECT_NE(QApplication::focusWidget(), &box);
    EXPECT_EQ(Workspace().UserParams.TransmissionIdu, 12);
    EXPECT_EQ(Entries(box), QStringList{"12"});
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(TParameterEntry, LeavingByClickingElsewhereTakesTheValueOver)
{
    TMDIChild& window = NewUserTabWindow();
    TypeInto(*window.ComboBox(9), "30");
    // A click in the memo's viewport moves the focus out of the box, and that alone takes the
    // value over.
    QTest::mouseClick(Child<QPlainTextEdit>(window, "Memo3")->viewport(), Qt::LeftButton);
    EXPECT_EQ(Workspace().UserParams.TaxRate, 30);
    // Clicking the tab strip leaves the box, even on the tab already shown.
    TypeInto(*window.ComboBox(9), "31");
    ChooseTab(window, 3);
    EXPECT_EQ(Workspace().UserParams.TaxRate, 31);
    // Leaving by a tab change takes the value over before the tab's runs.
    TypeInto(*window.ComboBox(9), "32");
    ChooseTab(window, 0);
    EXPECT_EQ(Workspace().UserParams.TaxRate, 32);
    // Each of the three ways of leaving inserted its value, newest first.
    EXPECT_EQ(Entries(*window.ComboBox(9)), (QStringList{"32", "31", "30"}));
}

TEST_F(TParameterEntry, OpeningTheDropDownListIsNotLeavingTheBox)
{
    TMDIChild& window = NewUserTabWindow();
    QComboBox& box = *window.ComboBox(6);
    TypeInto(box, "50");
    Leave();
    TypeInto(box, "abc");
    // The popup opens while the invalid text "abc" is still in the box. QTRY_VERIFY waits until
    // the list view is actually visible.
    box.showPopup();
    QTRY_VERIFY(box.view()->isVisible());
    EXPECT_TRUE(messages.Shown.empty());
    box.hidePopup();
    // Closing the popup does not revert the typed text, and the workspace keeps the last accepted
    // 50.
    EXPECT_EQ(box.currentText(), "abc");
    EXPECT_EQ(Workspace().UserParams.CareCoverage, 50);
}

TEST_F(TParameterEntry, ChangingTheListKeepsTheTypedText)
{
    TMDIChild& window = NewUserTabWindow();
    QComboBox& box = *window.ComboBox(4);
    for (const char* value : {"1", "2", "3", "4", "5", "6", "7"}) {
        TypeInto(box, value);
        Leave();
    }
    // The user picks the bottom entry, then types a new value: the picked
    // entry moves to position 7 and is dropped, the new text stays.
    box.setCurrentIndex(6);
    ASSERT_EQ(box.currentText(), "1");
    TypeInto(box, "8");
    Leave();
    EXPECT_EQ(box.currentText(), "8");
    EXPECT_EQ(Workspace().UserParams.ArvCoverage, 8);
    // "8" is inserted on top and "1" falls off the end, so the list still has seven entries.
    EXPECT_EQ(Entries(box), (QStringList{"8", "7", "6", "5", "4", "3", "2"}));
}

TEST_F(TParameterEntry, ALongerLoadedListLosesItsEighthEntryPerAcceptance)
{
    TMDIChild& window = NewUserTabWindow();
    QComboBox& box = *window.ParameterBox(10);
    const QStringList loaded{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "10"};
    // Ten loaded entries exceed the usual seven. The edit text 8.1 is not among them.
    box.addItems(loaded);
    box.setEditText("8.1");

    TypeInto(box, "11");
    Leave(); // a new value keeps the length
    // "11" goes on top, pushing "a7" to position eight, where it is removed, so the length stays
    // ten.
    EXPECT_EQ(Entries(box), (QStringList{"11", "a1", "a2", "a3", "a4", "a5", "a6", "a8", "a9", "10"}));
    TypeInto(box, "10");
    Leave(); // a listed value shortens the list by one
    // "10" is already listed and stays in place, but the entry at position eight ("a8") is still
    // removed, so the list shrinks to nine.
    EXPECT_EQ(Entries(box), (QStringList{"11", "a1", "a2", "a3", "a4", "a5", "a6", "a9", "10"}));
    EXPECT_EQ(Workspace().UserParams.PublicInvestmentShare, 10);
}

TEST_F(TParameterEntry, EveryUserBoxFillsItsOwnField)
{
    TMDIChild& window = NewUserTabWindow();
    // Each box gets its own number (100 + n) and must land in its own field.
    const std::vector<std::pair<int, double TScenarioParams::*>> fields = {
        {3, &TScenarioParams::PreventionBudget},
        {4, &TScenarioParams::ArvCoverage},
        {5, &TScenarioParams::ArvMonthlyCost},
        {6, &TScenarioParams::CareCoverage},
        {7, &TScenarioParams::CareMonthlyCost},
        {8, &TScenarioParams::MinPublicSpending},
        {9, &TScenarioParams::TaxRate},
        {10, &TScenarioParams::PublicInvestmentShare},
        {11, &TScenarioParams::PrivateSavingsShare},
        {12, &TScenarioParams::LabourForceShare},
        {13, &TScenarioParams::TransmissionIdu},
        {14, &TScenarioParams::TransmissionNonIdu},
        {15, &TScenarioParams::TransmissionIduToNonIdu},
        {16, &TScenarioParams::IduGrowth},
        {17, &TScenarioParams::Multiplier},
        {18, &TScenarioParams::PopulationGrowth},
        {19, &TScenarioParams::InterestRate},
    };
    // Each box gets a distinct value of 100 plus its number. A value landing in the wrong field
    // would then show up as a mismatch.
    for (const auto& [n, field] : fields) {
        TypeInto(*window.ComboBox(n), QString::number(100 + n));
        Leave();
    }
    for (const auto& [n, field] : fields)
        EXPECT_EQ(Workspace().UserParams.*field, 100 + n) << "ComboBox" << n;
    // A rejected value falls back to the box's own preset partner.
    ChooseTab(window, 2);
    ChooseTab(window, 3);
    TypeInto(*window.ComboBox(17), "x");
    Leave();
    // Multiplier's fallback after a refusal is "6", not its previously accepted value 117.
    EXPECT_EQ(window.ComboBox(17)->currentText(), "6");
    EXPECT_EQ(Workspace().UserParams.Multiplier, 6);
}

TEST(StartLabel, PadsTheMonthNameToSeventeen)
{
    // Month names are padded to 17 characters before the year. "January" has 7 characters plus 10
    // spaces, and with the 4-digit year the label is always 21 characters.
    EXPECT_EQ(StartLabel(1, 2003), "January          2003");
    EXPECT_EQ(StartLabel(9, 2002), "September        2002");
    EXPECT_EQ(StartLabel(12, 2002).size(), 21);
}

// Five significant digits, worked out by hand; a carry adds a digit before
// the point, and small and negative values keep their own digits.
TEST(FormatSignificant, RoundsToFiveSignificantDigits)
{
    // Each value is paired with its five-significant-digit text. For example, 1234567 keeps 12346
    // and fills the rest with zeros, and 99999.5 carries into 100000.
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {0.123456, "0.12346"},
        {1234567.0, "1234600"},
        {0.000123456, "0.00012346"},
        {2.5, "2.5"},
        {-3.14159265, "-3.1416"},
        {99999.5, "100000"},
        {0.0, "0"},
        {7.0, "7"},
    };
    // Each failure message prints the input value, so a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(FormatSignificant(c.Value), QString::fromLatin1(c.Text)) << c.Value;
}

} // namespace
