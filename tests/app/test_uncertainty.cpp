// The uncertainty analysis from the Analysis menu: the dialog's checks of
// every box, a run that puts bands on the charts, Cancel, the bands going with
// a run that shows something else or with the menu item, and the export.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <functional>

#include "app/export.h"
#include "app/paramentry.h"
#include "app/uncertainty.h"
#include "charts/palette.h"
#include "charts/report.h"
#include "model/presets.h"
#include "support/find_child.h"
#include "support/held_background.h"
#include "support/velmora_app_fixture.h"

namespace {

// Prints a QString as quoted UTF-8 text instead of as raw bytes.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

} // namespace

// Each test starts with the main window on screen and one new scenario window in document. The
// dialog's runs go through the held background, which counts them in Started and, with AtOnce
// false, keeps them pending until RunPending.
class UncertaintyTest : public TVelmoraAppTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup must run first: Main(), New() and the message, modal and dialog
        // seams used below come from it.
        TVelmoraAppTest::SetUp();
        // The main window is shown so the mouse clicks and keys the helpers send reach visible
        // widgets that can take focus.
        Main().show();
        document = New();
        // A fatal failure in SetUp keeps the test body from running, so every test may use
        // document without checking it.
        ASSERT_NE(document, nullptr);
    }

    TPaletteForm& Palette() const { return *windows->PaletteForm; }
    TModelWorkspace& Workspace() const { return Palette().Workspace(); }

    // The dialog as the menu item opens it, on screen and active.
    TUncertaintyDialog& Open()
    {
        // The menu item does not leave the dialog running modally; it lands in modalShown. Open
        // therefore checks that exactly one dialog was added, then shows and activates it itself.
        const std::size_t shown = modalShown.size();
        Main().findChild<QAction*>(QStringLiteral("AnalysisUncertaintyItem"))->trigger();
        EXPECT_EQ(modalShown.size(), shown + 1);
        auto* dialog = qobject_cast<TUncertaintyDialog*>(modalShown.back());
        EXPECT_NE(dialog, nullptr);
        dialog->show();
        // The dialog must be the active window, or the clicks in Type would not move keyboard
        // focus and its focus assertion would fail.
        QApplication::setActiveWindow(dialog);
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return *dialog;
    }
    template <class T>
    static T& Control(const TUncertaintyDialog& dialog, const char* name)
    {
        return *::Child<T>(dialog, name);
    }
    // The user clicks into a box, selects its text and types over it.
    static void Type(const TUncertaintyDialog& dialog, const char* box, const char* text)
    {
        // The box is cleared with Ctrl+A and Backspace before typing. An empty text therefore
        // leaves the box empty, which the cleared-mode case relies on.
        auto& edit = Control<QLineEdit>(dialog, box);
        QTest::mouseClick(&edit, Qt::LeftButton);
        // An ASSERT here ends only this helper; the calling test goes on with its next step.
        ASSERT_EQ(QApplication::focusWidget(), &edit) << box;
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, QString::fromUtf8(text));
    }
    static void Click(const TUncertaintyDialog& dialog, const char* button)
    {
        QTest::mouseClick(&Control<QPushButton>(dialog, button), Qt::LeftButton);
    }
    // The distribution box of a parameter moved to "треугольное" from the keyboard.
    static void ChooseTriangular(const TUncertaintyDialog& dialog, const char* box)
    {
        // Key_Down moves one item down from the current one, so this relies on the triangular
        // entry following the box's current choice. The test further down uses index 1 for it and
        // index 0 for the other kind.
        auto& kind = Control<QComboBox>(dialog, box);
        kind.setFocus();
        QTest::keyClick(&kind, Qt::Key_Down);
        ASSERT_EQ(kind.currentText(), QString::fromUtf8("треугольное"));
    }
    // A finished analysis of every parameter +- percent %, runs runs.
    TUncertaintyDialog& Analyse(const char* percent, const char* runs)
    {
        // With the background's AtOnce left on, the analysis has finished by the time this
        // returns. With AtOnce false, the run is still pending.
        TUncertaintyDialog& dialog = Open();
        Type(dialog, "PercentEdit", percent);
        Click(dialog, "FillButton");
        Type(dialog, "RunsEdit", runs);
        Click(dialog, "StartButton");
        return dialog;
    }

    // Takes the work the dialog hands to the background, counting starts in Started and holding
    // runs back when AtOnce is false.
    THeldBackground background;
    // The scenario window New() opened in SetUp; NeedsAScenarioWindow closes it.
    TMDIChild* document = nullptr;
};

TEST_F(UncertaintyTest, EveryBoxIsCheckedBeforeAnythingRuns)
{
    using TSteps = std::function<void(const TUncertaintyDialog&)>;
    const struct {
        const char* Case;
        TSteps Steps;
        const char* Message;
        const char* Focused; // the box the user is sent back to
    } cases[] = {
        {"low end not a number",
         [](auto& d) {
             Type(d, "LowTaxRate", "abc");
             Type(d, "HighTaxRate", "5");
         },
         "The low end of \"Ставка налогообложения (%)\" (TaxRate) is not a number: \"abc\".", "LowTaxRate"},
        {"high end not a number",
         [](auto& d) {
             Type(d, "LowTransmissionIdu", "0.1");
             // The bad end here is the high one, yet the case expects focus back on the row's low
             // box, as for every range error.
             Type(d, "HighTransmissionIdu", "0.2x");
         },
         "The high end of \"Среди внутривенных наркоманов\" (TransmissionIdu) is not a number: \"0.2x\".",
         "LowTransmissionIdu"},
        {"low above high",
         [](auto& d) {
             Type(d, "LowTaxRate", "30");
             Type(d, "HighTaxRate", "20");
         },
         "The range of \"Ставка налогообложения (%)\" (TaxRate) has its low end 30 above its high end 20.",
         "LowTaxRate"},
        {"one end only", [](auto& d) { Type(d, "HighIduGrowth", "3"); },
         "Give both the low and the high end of \"Рост внутривенных наркоманов (%)\" (IduGrowth), or leave both "
         "empty to keep it fixed.",
         "LowIduGrowth"},
        {"triangular with its mode cleared",
         [](auto& d) {
             ChooseTriangular(d, "KindInterestRate");
             // Choosing triangular filled the mode with the scenario value; typing nothing over it
             // leaves the mode empty.
             Type(d, "ModeInterestRate", "");
             Type(d, "LowInterestRate", "1");
             Type(d, "HighInterestRate", "2");
         },
         "The triangular distribution of \"Внутренняя процентная ставка (%)\" (InterestRate) needs its most likely "
         "value.",
         "LowInterestRate"},
        {"mode outside the range",
         [](auto& d) {
             ChooseTriangular(d, "KindInterestRate");
             Type(d, "LowInterestRate", "1");
             Type(d, "ModeInterestRate", "9");
             Type(d, "HighInterestRate", "2");
         },
         "The most likely value 9 of \"Внутренняя процентная ставка (%)\" (InterestRate) lies outside its range 1 to "
         "2.",
         "LowInterestRate"},
        {"an end the model cannot take",
         [](auto& d) {
             // -1e999 lies beyond the range of a double. The message for it is not pinned; this
             // case's empty Message makes the check only look for "(PopulationGrowth)" in the
             // text.
             Type(d, "LowPopulationGrowth", "-1e999");
             Type(d, "HighPopulationGrowth", "1");
         },
         "", "LowPopulationGrowth"},
        {"too few runs",
         [](auto& d) {
             // Filling first gives every parameter a range, so the runs box is the only thing left
             // to refuse. The limits are tested one step outside each end: 9 below 10 and 10001
             // above 10000.
             Click(d, "FillButton");
             Type(d, "RunsEdit", "9");
         },
         "The number of runs must be a whole number from 10 to 10000.", "RunsEdit"},
        {"too many runs",
         [](auto& d) {
             Click(d, "FillButton");
             Type(d, "RunsEdit", "10001");
         },
         "The number of runs must be a whole number from 10 to 10000.", "RunsEdit"},
        {"runs not a whole number",
         [](auto& d) {
             Click(d, "FillButton");
             Type(d, "RunsEdit", "100.5");
         },
         "The number of runs must be a whole number from 10 to 10000.", "RunsEdit"},
        {"negative seed",
         [](auto& d) {
             Click(d, "FillButton");
             // The seed's upper limit, 18446744073709551615, is the largest 64-bit unsigned value,
             // so only the lower end can be crossed from the keyboard.
             Type(d, "SeedEdit", "-1");
         },
         "The seed must be a whole number from 0 to 18446744073709551615.", "SeedEdit"},
        {"no range at all", [](auto&) {},
         "Give a range to at least one parameter (or fill them all with \"Заполнить\").", "StartButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The list is cleared for each case because all cases share one fixture, and the size
        // check below counts messages.
        messages.Shown.clear();
        TUncertaintyDialog& dialog = Open();
        c.Steps(dialog);
        // Typing alone must raise nothing; every check waits for Start. The streamed text is
        // evaluated only when the assertion fails, when the list is not empty.
        ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
        Click(dialog, "StartButton");
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Caption, InputErrorCaption);
        // A case with an empty Message is the unpinned PopulationGrowth one.
        if (*c.Message)
            EXPECT_EQ(messages.Shown[0].Text, QString::fromUtf8(c.Message));
        else
            EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral("(PopulationGrowth)")))
                << messages.Shown[0].Text.toStdString();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.Focused));
        // A refused input must never reach the background: no run is started for any of the cases.
        EXPECT_EQ(background.Started, 0);
        EXPECT_FALSE(dialog.Running());
    }
    // After all the refusals, the charts still hold no bands.
    EXPECT_EQ(Palette().EnsembleBands(), nullptr);
}

// A triangular distribution starts with the scenario's own value as its
// mode, a mode typed stays; the run limits stand beside the runs box, and the
// value column shows the whole value.
TEST_F(UncertaintyTest, TheModeStartsAtTheValueAndTheRunLimitsAreShown)
{
    TUncertaintyDialog& dialog = Open();
    const QString value = Control<QLineEdit>(dialog, "ValueTaxRate").text();
    // The value column shows the user-defined scenario value, formatted as the scenario window
    // formats it.
    EXPECT_EQ(value, FormatNumber(Palette().Workspace().UserParams.TaxRate));
    ChooseTriangular(dialog, "KindTaxRate");
    EXPECT_EQ(Control<QLineEdit>(dialog, "ModeTaxRate").text(), value);
    EXPECT_TRUE(Control<QLineEdit>(dialog, "ModeTaxRate").isEnabled());
    Type(dialog, "ModeTaxRate", "40");
    auto& kind = Control<QComboBox>(dialog, "KindTaxRate");
    // Switching the kind away and back must keep the mode the user typed rather than resetting it
    // to the value.
    kind.setCurrentIndex(0);
    kind.setCurrentIndex(1);
    EXPECT_EQ(Control<QLineEdit>(dialog, "ModeTaxRate").text(), QStringLiteral("40"));

    // The limits 10 and 10000 are the ones the runs check enforces; the upper one carries a group
    // separator.
    EXPECT_EQ(Control<QLabel>(dialog, "RunLimitsLabel").text(), QStringLiteral("(от 10 до 10,000)"));
    // Every Value box must be at least as wide as its text, so the whole number shows without
    // scrolling.
    for (const QLineEdit* box : dialog.findChildren<QLineEdit*>())
        if (box->objectName().startsWith(QLatin1String("Value")))
            EXPECT_GE(box->minimumWidth(), box->fontMetrics().horizontalAdvance(box->text()))
                << box->objectName().toStdString();
}

// The rows name their parameters as the calibration dialog does: brackets
// closed, and the transmission rates said to be rates.
TEST_F(UncertaintyTest, RowsNameTheirParametersInFull)
{
    TUncertaintyDialog& dialog = Open();
    QStringList labels;
    // Every label of the dialog is collected, and a failure prints them joined by '|'.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(
        labels.contains(QStringLiteral("Множитель (зарегистрированные случаи ВИЧ * *множитель =реальное число ВИЧ)")))
        << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Темп передачи: среди внутривенных наркоманов (в год)")))
        << labels.join(u'|').toStdString();
}

TEST_F(UncertaintyTest, FillerGivesEveryParameterItsValuePlusMinusThePercentage)
{
    TUncertaintyDialog& dialog = Open();
    // The dialog opens with 20 in the percentage box.
    EXPECT_EQ(Control<QLineEdit>(dialog, "PercentEdit").text(), "20"); // as the dialog opens
    Type(dialog, "PercentEdit", "-3");
    Click(dialog, "FillButton");
    // A negative percentage is refused when Fill is clicked, with this one message.
    ASSERT_EQ(messages.Texts(),
              std::vector<QString>{"The percentage for all parameters must be a number of 0 or more."});
    // With 50 %, each range is the value times 0.5 to 1.5; a tax rate of 40, for example, fills 20
    // to 60.
    Type(dialog, "PercentEdit", "50");
    Click(dialog, "FillButton");
    // The user-defined tax rate, as the scenario window shows it.
    const double tax = Workspace().UserParams.TaxRate;
    EXPECT_EQ(Control<QLineEdit>(dialog, "ValueTaxRate").text(), FormatNumber(tax));
    EXPECT_EQ(Control<QLineEdit>(dialog, "LowTaxRate").text(), FormatNumber(tax / 2));
    EXPECT_EQ(Control<QLineEdit>(dialog, "HighTaxRate").text(), FormatNumber(tax * 1.5));
    // After filling, the runs box reads 1000 and the seed box reads DefaultSeed.
    EXPECT_EQ(Control<QLineEdit>(dialog, "RunsEdit").text(), "1000");
    EXPECT_EQ(Control<QLineEdit>(dialog, "SeedEdit").text(), QString::number(DefaultSeed));
}

// The filler holds each range to what its parameter can take and says what it
// clipped and what it could not move; a range typed outside is refused naming
// the domain; what the analysis took from the filler goes with its bands to the report.
TEST_F(UncertaintyTest, TheFillerHoldsRangesToTheirDomainsAndSaysSo)
{
    // Filling at 20 % here gives the following. CareCoverage 100 fills 80 to 120 and is clipped to
    // its domain 0 to 100. ArvCoverage 0 stays 0 to 0, since a percentage of zero is zero. TaxRate
    // 47.2 gets the low end 47.2 × 0.8.
    Workspace().UserParams = PresetParams(TPreset::Pessimistic); // CareCoverage 100, ArvCoverage 0
    TUncertaintyDialog& dialog = Open();
    Type(dialog, "PercentEdit", "20");
    Click(dialog, "FillButton");
    const struct {
        const char* Box;
        QString Text;
    } filled[] = {
        {"LowCareCoverage", FormatNumber(80)},    {"HighCareCoverage", FormatNumber(100)},
        {"LowArvCoverage", FormatNumber(0)},      {"HighArvCoverage", FormatNumber(0)},
        {"LowTaxRate", FormatNumber(47.2 * 0.8)},
    };
    for (const auto& f : filled)
        EXPECT_EQ(Control<QLineEdit>(dialog, f.Box).text(), f.Text) << f.Box;
    // The memo names the zero-valued parameters the filler could not move, and each clipped range
    // with its domain.
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, "SummaryMemo").toPlainText(),
              QString::fromUtf8(
                  "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range\n"
                  "Clipped to what the parameter can take: CareCoverage 80 … 100 (0 … 100)"));

    // 110 lies above CareCoverage's domain of 0 to 100. Start refuses it with a message ending in
    // the domain, and nothing runs.
    Type(dialog, "HighCareCoverage", "110");
    Click(dialog, "StartButton");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.endsWith(
        QString::fromUtf8("(CareCoverage) lies outside the values it can take: 0 … 100.")))
        << messages.Shown[0].Text.toStdString();
    EXPECT_EQ(background.Started, 0);

    // A range of the user's own for ArvCoverage: the note names PreventionBudget alone.
    Type(dialog, "HighCareCoverage", FormatNumber(100).toUtf8().constData());
    Type(dialog, "HighArvCoverage", "50");
    Type(dialog, "RunsEdit", "20");
    Click(dialog, "StartButton");
    // The run finishes at once, so bands must exist before the memo and the report are read.
    ASSERT_NE(Palette().EnsembleBands(), nullptr);
    const std::string note = "± % does not move parameters whose value is 0: PreventionBudget; give them a range\n"
                             "Clipped to what the parameter can take: CareCoverage 80 … 100 (0 … 100)";
    // The memo gains the run's summary, so only its end is compared with the note.
    EXPECT_TRUE(Control<QPlainTextEdit>(dialog, "SummaryMemo").toPlainText().endsWith(QString::fromStdString(note)));
    const TReportContent input = ScenarioWindowReport(*document, Palette());
    ASSERT_TRUE(input.Uncertainty);
    // The report carries the same range note the dialog showed.
    EXPECT_EQ(input.Uncertainty->RangeNote, note);
}

TEST_F(UncertaintyTest, ZeroWidthRangesPutTheUserRunItselfOnTheChartsAsBands)
{
    // At 0 % every range has zero width, so each of the 10 runs repeats the user-defined run.
    TUncertaintyDialog& dialog = Analyse("0", "10");
    EXPECT_TRUE(messages.Shown.empty());
    ASSERT_EQ(background.Started, 1);
    EXPECT_FALSE(dialog.Running());
    // The charts compare the preset with the user-defined run the bands belong to.
    EXPECT_EQ(Child<QTabBar>(*document, "TabControl1")->currentIndex(), TMDIChild::UserTab);
    ASSERT_NE(Palette().EnsembleBands(), nullptr);
    const TModelWorkspace& ws = Workspace();
    for (const auto& quantity : ChartQuantities) {
        const std::span<const TQuantiles> bands = Palette().ChartBands(quantity.Number);
        const TSeries& user = ws.UserRun.*quantity.Member;
        // Each chart has one band per month of the workspace's period.
        ASSERT_EQ(bands.size(), static_cast<std::size_t>(ws.MonthCount)) << quantity.Name;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const double v = user[static_cast<std::uint32_t>(i)];
            // An exact comparison is used on purpose: identical runs must give identical
            // quantiles, with no tolerance.
            ASSERT_TRUE(bands[i].P5 == v && bands[i].P50 == v && bands[i].P95 == v) << quantity.Name << " " << i;
        }
    }
    // The first summary line counts the runs. The second gives the GDP present value as a median
    // and a 90 % interval, all equal here, formatted to 5 significant digits in the current
    // locale.
    const QStringList summary = dialog.Summary().split(QLatin1Char('\n'));
    ASSERT_GE(summary.size(), 2);
    EXPECT_EQ(summary[0], QString::fromUtf8("Прогонов: 10, завершено: 10, с ошибкой: 0"));
    const QString pv = QLocale().toString(ws.UserRun.GdpPresentValue, 'g', 5);
    EXPECT_EQ(summary[1],
              QString::fromUtf8("Приведенная стоимость ВВП (индекс ВВП × мес.): медиана %1, 90 %: %1 ... %1").arg(pv));
    // Export is enabled once an analysis has finished.
    EXPECT_TRUE(Control<QPushButton>(dialog, "ExportButton").isEnabled());
}

TEST_F(UncertaintyTest, WideRangesGiveBandsAroundTheUserLine)
{
    Analyse("20", "40");
    ASSERT_NE(Palette().EnsembleBands(), nullptr);
    // Chart 3's quantiles for the last month must be strictly increasing, showing that the 20 %
    // ranges spread the 40 runs.
    const std::span<const TQuantiles> infected = Palette().ChartBands(3);
    ASSERT_FALSE(infected.empty());
    const TQuantiles& last = infected.back();
    EXPECT_LT(last.P5, last.P25);
    EXPECT_LT(last.P25, last.P75);
    EXPECT_LT(last.P75, last.P95);
}

TEST_F(UncertaintyTest, CancelLeavesEverythingAsItWas)
{
    TUncertaintyDialog& first = Analyse("10", "10");
    // The first analysis's bands, kept as a pointer, so the check below can prove the very same
    // object is still held.
    const TEnsembleBands* held = Palette().EnsembleBands();
    ASSERT_NE(held, nullptr);
    // The workspace is copied, so the runs, parameters and compare mode can be compared after the
    // cancel.
    const TModelWorkspace before = Workspace();
    const int tab = Child<QTabBar>(*document, "TabControl1")->currentIndex();
    first.close();

    // From here on, runs stay pending, so the second analysis is still Running when Cancel is
    // clicked.
    background.AtOnce = false;
    TUncertaintyDialog& dialog = Analyse("30", "50");
    ASSERT_EQ(background.Pending(), 1u);
    EXPECT_TRUE(dialog.Running());
    EXPECT_FALSE(Control<QPushButton>(dialog, "StartButton").isEnabled());
    ASSERT_TRUE(Control<QPushButton>(dialog, "CancelButton").isEnabled());
    Click(dialog, "CancelButton");
    // The cancelled work is run only after the cancel, and its result must be dropped rather than
    // replace the first bands.
    background.RunPending();

    EXPECT_FALSE(dialog.Running());
    EXPECT_EQ(dialog.Summary(), QString::fromUtf8("Прогоны отменены."));
    // The progress bar goes back to 0 after the cancel.
    EXPECT_EQ(Control<QProgressBar>(dialog, "ProgressBar1").value(), 0);
    EXPECT_EQ(Palette().EnsembleBands(), held);
    EXPECT_EQ(Workspace().UserRun.HivInfected, before.UserRun.HivInfected);
    EXPECT_EQ(Workspace().ScenarioRun.HivInfected, before.ScenarioRun.HivInfected);
    EXPECT_EQ(Workspace().UserParams, before.UserParams);
    EXPECT_EQ(Workspace().CompareMode, before.CompareMode);
    EXPECT_EQ(Child<QTabBar>(*document, "TabControl1")->currentIndex(), tab);
    EXPECT_TRUE(messages.Shown.empty());
    // After the cancel, Start is enabled again for a new run.
    EXPECT_TRUE(Control<QPushButton>(dialog, "StartButton").isEnabled());
}

TEST_F(UncertaintyTest, BandsGoWithARunOfAnotherScenarioOrPeriodOrTheMenuItem)
{
    const auto typeAndRun = [&](int box, const char* text) {
        // Box numbers 17 and 2 come from the case names: a user-defined value and the period's end
        // year.
        QComboBox* combo = document->ComboBox(box);
        QApplication::setActiveWindow(&Main());
        Main().activateWindow();
        // The main window must be active, or the click would not give the combo box keyboard
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), combo);
        // Ctrl+A is the main window's Save As; the text is selected from its end.
        QTest::keyClick(combo, Qt::Key_End);
        QTest::keyClick(combo, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(combo, QString::fromLatin1(text));
        // An ASSERT inside the lambda returns only from the lambda, not from the test.
        ASSERT_EQ(combo->currentText(), QString::fromLatin1(text));
        // Tab moves focus out of the box before Button1 runs the scenario.
        QTest::keyClick(combo, Qt::Key_Tab);
        QTest::mouseClick(Child<QPushButton>(*document, "Button1"), Qt::LeftButton);
    };
    const struct {
        const char* Case;
        std::function<void()> Change;
        bool Kept;
    } cases[] = {
        {"the charts run again unchanged",
         [&] { QTest::mouseClick(Child<QPushButton>(*document, "Button1"), Qt::LeftButton); }, true},
        {"a user-defined value changed and run", [&] { typeAndRun(17, "7.5"); }, false},
        {"the period's end year changed and run", [&] { typeAndRun(2, "2008"); }, false},
        {"the menu item", [&] { Main().findChild<QAction*>(QStringLiteral("AnalysisClearBandsItem"))->trigger(); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each case starts from fresh bands: a 10 % analysis of 10 runs whose dialog is then
        // closed.
        Analyse("10", "10").close();
        ASSERT_NE(Palette().EnsembleBands(), nullptr);
        c.Change();
        // Only an unchanged rerun keeps the bands; a changed value, a changed period or the menu
        // item removes them.
        EXPECT_EQ(Palette().EnsembleBands() != nullptr, c.Kept);
        EXPECT_EQ(messages.Texts(), std::vector<QString>{});
    }
}

TEST_F(UncertaintyTest, ExportWritesTheQuantileColumnsOfTheHeldBands)
{
    TUncertaintyDialog& dialog = Analyse("10", "10");
    // The answer is queued before the click, so the file dialog that Export opens returns this
    // path.
    dialogs.Answer(File("bands.csv"));
    Click(dialog, "ExportButton");
    EXPECT_TRUE(messages.Shown.empty());
    // SkipEmptyParts drops the empty piece after the file's final newline.
    const QStringList lines = QString::fromStdString(Bytes("bands.csv")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A header and one row per month, October 2002 to December 2012.
    ASSERT_EQ(lines.size(), 1 + 123);
    // Each quantity gets six columns, p5, p25, p50, p75, p95 and mean, starting with GdpLevel.
    EXPECT_TRUE(lines[0].startsWith(
        "Month,GdpLevel.p5,GdpLevel.p25,GdpLevel.p50,GdpLevel.p75,GdpLevel.p95,GdpLevel.mean,EffectiveLabour.p5"));
    EXPECT_TRUE(lines[1].startsWith("2002-10,"));
    EXPECT_TRUE(lines.back().startsWith("2012-12,"));
}

TEST_F(UncertaintyTest, NeedsAScenarioWindow)
{
    Close(document);
    Main().findChild<QAction*>(QStringLiteral("AnalysisUncertaintyItem"))->trigger();
    // Without a scenario window, the menu item opens no dialog and shows only an information
    // message.
    EXPECT_TRUE(modalShown.empty());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Information);
}

// The window keeps the ranges: the dialog opens with the ones it holds (a
// calibration's intervals, say), and an analysis started leaves its own there
// for the next dialog and for the sensitivity analysis.
TEST_F(UncertaintyTest, TheWindowKeepsItsRangesBetweenAnalyses)
{
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    const std::size_t idu = ParameterIndex(*FindParameter("TransmissionIdu"));
    // The triangular range is given as low 1.5, mode 2 and high 3.25, the order the boxes are
    // checked in below.
    document->SetUncertaintyRanges({TriangularRange(idu, 1.5, 2, 3.25), UniformRange(tax, 20, 30)});
    {
        TUncertaintyDialog& dialog = Open();
        EXPECT_EQ(Control<QComboBox>(dialog, "KindTransmissionIdu").currentText(), QString::fromUtf8("треугольное"));
        // Fractional ends are compared through QLocale because the decimal separator depends on
        // the locale; whole numbers read the same in any locale.
        EXPECT_EQ(Control<QLineEdit>(dialog, "LowTransmissionIdu").text(), QLocale().toString(1.5));
        EXPECT_EQ(Control<QLineEdit>(dialog, "ModeTransmissionIdu").text(), QStringLiteral("2"));
        EXPECT_EQ(Control<QLineEdit>(dialog, "HighTransmissionIdu").text(), QLocale().toString(3.25));
        EXPECT_EQ(Control<QComboBox>(dialog, "KindTaxRate").currentText(), QString::fromUtf8("равномерное"));
        EXPECT_EQ(Control<QLineEdit>(dialog, "LowTaxRate").text(), QStringLiteral("20"));
        EXPECT_EQ(Control<QLineEdit>(dialog, "HighTaxRate").text(), QStringLiteral("30"));
        // A parameter without a kept range opens with empty boxes.
        EXPECT_TRUE(Control<QLineEdit>(dialog, "LowMultiplier").text().isEmpty());
        // Changing the tax rate's high end to 35 and running must replace that range and keep the
        // TransmissionIdu one.
        Type(dialog, "HighTaxRate", "35");
        Type(dialog, "RunsEdit", "10");
        Click(dialog, "StartButton");
    }
    const std::vector<TParamRange> kept = document->UncertaintyRanges();
    ASSERT_EQ(kept.size(), 2u);
    // The order of the kept ranges is not assumed, so the tax rate's entry is found by its field
    // index.
    const auto taxKept = std::find_if(kept.begin(), kept.end(), [&](const TParamRange& r) { return r.Field == tax; });
    ASSERT_NE(taxKept, kept.end());
    EXPECT_EQ(*taxKept, UniformRange(tax, 20, 35));
}

// The dialog samples its columns in the record's order, as the batch runner
// does: the same settings give bit for bit the same statistics. The dialog's
// rows put TransmissionIdu above TaxRate; the record has TaxRate first.
TEST_F(UncertaintyTest, TheBatchRunnerGivesTheSameStatisticsForTheSameSettings)
{
    {
        TUncertaintyDialog& dialog = Open();
        Type(dialog, "LowTransmissionIdu", "3");
        Type(dialog, "HighTransmissionIdu", "5");
        Type(dialog, "LowTaxRate", "40");
        Type(dialog, "HighTaxRate", "50");
        Type(dialog, "RunsEdit", "100");
        Type(dialog, "SeedEdit", "1");
        // The dialog's scope ends here; the statistics are read from the palette, not from the
        // dialog.
        Click(dialog, "StartButton");
    }
    ASSERT_NE(Palette().EnsembleBands(), nullptr);
    const TEnsembleStatistics& program = Palette().EnsembleBands()->Statistics;

    // The path of the batch runner comes from the environment, where ctest sets it.
    const QString cli = qEnvironmentVariable("VELMORA_CLI");
    ASSERT_FALSE(cli.isEmpty()) << "VELMORA_CLI is not set: run this test through ctest";
    // Formats a year and a month as YYYY-MM with two-digit months: (2002, 10) gives "2002-10", and
    // (2012, 3) gives "2012-03".
    const auto month = [](int year, int m) {
        return QStringLiteral("%1-%2").arg(year).arg(m, 2, 10, QLatin1Char('0'));
    };
    const TModelWorkspace& w = Workspace();
    QProcess process;
    // The runner gets the same data folder, the user scenario, the workspace's period, both
    // ranges, 100 runs and seed 1. The JSON goes to standard output.
    process.start(cli, {QStringLiteral("--data"), QString::fromStdString(dataDir.Path().string()),
                        QStringLiteral("--scenario"), QStringLiteral("user"), QStringLiteral("--start"),
                        month(w.StartYear, w.StartMonth), QStringLiteral("--end"), month(w.EndYear, w.EndMonth),
                        QStringLiteral("--vary"), QStringLiteral("TransmissionIdu=3:5"), QStringLiteral("--vary"),
                        QStringLiteral("TaxRate=40:50"), QStringLiteral("--runs"), QStringLiteral("100"),
                        QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--json"), QStringLiteral("-")});
    // Waits up to 120 seconds for the runner to finish.
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The JSON's outcomes object holds one object per outcome name, each keyed by the names in
    // SummaryNames.
    const QJsonObject outcomes = QJsonDocument::fromJson(process.readAllStandardOutput())["outcomes"].toObject();
    for (std::size_t o = 0; o < EnsembleOutcomeCount; ++o) {
        const char* name = OutcomeInfo(EnsembleOutcomes[o]).Name;
        const QJsonObject batch = outcomes[QLatin1String(name)].toObject();
        const auto values = SummaryValues(program.Outcomes[o]);
        for (std::size_t s = 0; s < values.size(); ++s)
            EXPECT_EQ(batch[QLatin1String(SummaryNames[s])].toDouble(), values[s]) << name << " " << SummaryNames[s];
    }
}

// The report of the window carries the analysis whose bands the charts show,
// and leaves it out once a run of another scenario has taken the bands away.
TEST_F(UncertaintyTest, TheReportCarriesTheAnalysisOfTheBandsShown)
{
    Analyse("20", "40");
    ASSERT_NE(Palette().EnsembleBands(), nullptr);
    const TReportContent input = ScenarioWindowReport(*document, Palette());
    ASSERT_TRUE(input.Uncertainty.has_value());
    EXPECT_EQ(input.Uncertainty->Plan.RunCount, 40u);
    // Filling at 20 % puts 17 ranges into the plan here.
    EXPECT_EQ(input.Uncertainty->Plan.Ranges.size(), 17u);
    EXPECT_EQ(input.Uncertainty->Result.Runs, 40u);
    // Every run is counted either as completed or as failed.
    EXPECT_EQ(input.Uncertainty->Result.Completed + input.Uncertainty->Result.Failed, 40u);
    ASSERT_TRUE(input.Uncertainty->Result.Statistics.has_value());
    // The report's statistics must equal those behind the bands on the charts.
    EXPECT_EQ(*input.Uncertainty->Result.Statistics, Palette().EnsembleBands()->Statistics);

    // Clearing the bands from the menu also drops the analysis from the window's report.
    Main().findChild<QAction*>(QStringLiteral("AnalysisClearBandsItem"))->trigger();
    EXPECT_FALSE(ScenarioWindowReport(*document, Palette()).Uncertainty.has_value());
}
