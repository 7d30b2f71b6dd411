// The sensitivity analysis in the program: the Analysis menu, the dialog's
// checks driven by real key presses and clicks, the tornado window made from
// the current scenario window, the double click that carries an end's
// parameters into the user-defined boxes and runs them, tool tips and exports.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/export.h"
#include "app/jobrunner.h"
#include "app/mdichild.h"
#include "app/paramentry.h"
#include "app/sensitivitydialog.h"
#include "app/tornadowindow.h"
#include "charts/palette.h"
#include "charts/report.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "support/find_child.h"
#include "support/held_background.h"
#include "support/velmora_app_fixture.h"

namespace {

// Looks a child up by object name and, when none is found, records a non-fatal failure naming it
// and returns nullptr, so the test goes on to its other checks.
template <class T>
T* Find(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Replaces the text of a box as the user does: select all, type.
void Type(QLineEdit& edit, const QString& text)
{
    // Ctrl+A selects the whole text so the typed keys replace it. For an empty text, keyClicks
    // would send nothing and leave the old text in place, so Delete clears the selection instead.
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(&edit, Qt::Key_Delete);
    else
        QTest::keyClicks(&edit, text);
}

// Clicks with the left mouse button at the button's centre, as a user would.
void Click(QAbstractButton* button)
{
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The fixture collects the messages the dialog shows in Shown, with their text and caption, and
// starts every dialog from the pessimistic preset.
class SensitivityDialogTest : public ::testing::Test {
protected:
    TRecordingMessages messages;
    const TScenarioParams base = PresetParams(TPreset::Pessimistic);
};

TEST_F(SensitivityDialogTest, BadBoxesAreNamedAndKeepTheDialogOpen)
{
    // One bad input: the percentage typed, whether all parameters are unchecked with
    // NoParamsButton, and the one message expected.
    struct TCase {
        const char* Percent;
        bool NoParameters;
        const char* Message;
    };
    const TCase cases[] = {
        {"abc", false, "The variation in percent must be a number, not \"abc\"."},
        {"", false, "The variation in percent must be a number, not \"\"."},
        {"0", false, "The variation in percent must be above 0 and at most 100, not 0."},
        {"-5", false, "The variation in percent must be above 0 and at most 100, not -5."},
        {"150", false, "The variation in percent must be above 0 and at most 100, not 150."},
        {"10", true, "Choose at least one parameter for the sensitivity analysis."},
    };
    // Each case gets a fresh dialog and an emptied message list, so the count of one below belongs
    // to this case alone.
    for (const TCase& c : cases) {
        messages.Shown.clear();
        TSensitivityDialog dialog(base, {});
        dialog.show();
        Type(*Find<QLineEdit>(dialog, "PercentEdit"), QString::fromUtf8(c.Percent));
        if (c.NoParameters)
            Click(Find<QPushButton>(dialog, "NoParamsButton"));
        Click(Find<QPushButton>(dialog, "OkButton"));
        ASSERT_EQ(messages.Shown.size(), 1u) << c.Percent;
        EXPECT_EQ(messages.Shown[0].Text, QString::fromUtf8(c.Message));
        EXPECT_EQ(messages.Shown[0].Caption, QString::fromLatin1(InputErrorCaption));
        // A refused OK must leave the dialog shown and not accepted, so the user can correct the
        // box.
        EXPECT_TRUE(dialog.isVisible()) << c.Percent;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.Percent;
    }
}

// With no uncertainty ranges given, a percentage is the only choice. The ranges are base value ±
// 20 % of its size for every parameter still checked.
TEST_F(SensitivityDialogTest, AGoodPercentGivesTheRangesOfTheCheckedParameters)
{
    TSensitivityDialog dialog(base, {});
    dialog.show();
    EXPECT_FALSE(Find<QRadioButton>(dialog, "RangesRadio")->isEnabled()) << "no uncertainty ranges";
    Type(*Find<QLineEdit>(dialog, "PercentEdit"), QStringLiteral("20"));
    QCheckBox* tax = Find<QCheckBox>(dialog, "Param_TaxRate");
    // Clicks 6 pixels from the left edge so the click lands on the indicator. The box starts
    // checked, so this unchecks TaxRate.
    QTest::mouseClick(tax, Qt::LeftButton, {}, QPoint(6, tax->height() / 2)); // on the check mark
    QComboBox* outcome = Find<QComboBox>(dialog, "OutcomeBox");
    outcome->setFocus();
    // Down moves the box from its first outcome to its second.
    QTest::keyClick(outcome, Qt::Key_Down); // the second outcome: the loss to HIV
    Click(Find<QPushButton>(dialog, "OkButton"));
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const TSensitivitySettings settings = dialog.Settings();
    EXPECT_EQ(settings.Outcome, TOutcome::GdpLossToHiv);
    // All 17 parameters take part at the start (see the percent case below), so unchecking TaxRate
    // leaves 16.
    ASSERT_EQ(settings.Ranges.size(), 16u);
    for (const TParamRange& range : settings.Ranges) {
        EXPECT_STRNE(range.Name(), "TaxRate");
        const double value = base.*range.Member();
        // std::abs keeps Low below High for a negative value. For example, 50 gives 40 … 60, and
        // -10 gives -12 … -8.
        EXPECT_DOUBLE_EQ(range.Low, value - 0.2 * std::abs(value)) << range.Name();
        // CareCoverage 100 % is held to its domain's top, 100.
        const bool care = std::string(range.Name()) == "CareCoverage";
        // A value of 100 would give 80 … 120 at 20 %, and the high end is held to 100.
        EXPECT_DOUBLE_EQ(range.High, care ? 100 : value + 0.2 * std::abs(value)) << range.Name();
    }
}

TEST_F(SensitivityDialogTest, TheUncertaintyRangesAreOfferedAndChecked)
{
    // A range refers to its parameter by its index in the parameter list, which is found here by
    // name.
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    const std::size_t multiplier = ParameterIndex(*FindParameter("Multiplier"));
    {
        // When ranges are given, the dialog starts in the ranges mode, and only the parameters
        // that have a range can be chosen.
        TSensitivityDialog dialog(base, {UniformRange(tax, 40, 50), TriangularRange(multiplier, 2, 6, 9)});
        dialog.show();
        EXPECT_TRUE(Find<QRadioButton>(dialog, "RangesRadio")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(dialog, "Param_IduGrowth")->isEnabled()) << "no range: stays fixed";
        Click(Find<QPushButton>(dialog, "OkButton"));
        EXPECT_TRUE(messages.Shown.empty());
        const TSensitivitySettings settings = dialog.Settings();
        ASSERT_EQ(settings.Ranges.size(), 2u);
        // A triangular range keeps only its ends here: 2, 6, 9 gives Low 2 and High 9, and the 6
        // is not among these two fields.
        EXPECT_EQ(settings.Ranges[1].Low, 2.0);
        EXPECT_EQ(settings.Ranges[1].High, 9.0);
        // Back to the percent: every parameter takes part again.
        Click(Find<QRadioButton>(dialog, "PercentRadio"));
        // Switching back to the percentage brings back all 17 parameters, including those without
        // a range.
        EXPECT_EQ(dialog.Settings().Ranges.size(), 17u);
    }
    // A range whose low end lies above its high end is refused by name, and the dialog stays open.
    TSensitivityDialog dialog(base, {UniformRange(tax, 50, 40)});
    dialog.show();
    Click(Find<QPushButton>(dialog, "OkButton"));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, QStringLiteral("The range of TaxRate has its low end 50 above its high end 40."));
    EXPECT_TRUE(dialog.isVisible());
}

// The ± % ranges are held to each parameter's domain, and the dialog says what
// was clipped and which chosen parameters a percentage cannot move; a range
// of the uncertainty analysis (from a scenario file) outside is refused.
TEST_F(SensitivityDialogTest, ThePercentRangesAreHeldToTheDomainsAndSaidSo)
{
    // Uses the dialog's starting percentage with no ranges given, so the note is filled as soon as
    // the dialog is shown.
    TSensitivityDialog dialog(base, {});
    dialog.show();
    const std::size_t care = ParameterIndex(*FindParameter("CareCoverage"));
    // Returns a default-made range when the parameter is missing, so the equality check below
    // fails instead of reading nothing.
    const auto rangeOf = [&dialog](std::size_t field) {
        for (const TParamRange& range : dialog.Settings().Ranges)
            if (range.Field == field)
                return range;
        return TParamRange{};
    };
    // The low end of 90 from a value of 100 shows a starting percentage of 10. That percentage
    // gives 90 … 110, held to the domain top of 100.
    EXPECT_EQ(rangeOf(care), UniformRange(care, 90, 100));
    QLabel* note = Find<QLabel>(dialog, "RangeNoteLabel");
    // The note has one line for each kind of problem: the zero-valued parameters a percentage
    // cannot move, and the clipped ranges with their domains in brackets.
    const QString both = QString::fromUtf8(
        "± % does not move parameters whose value is 0: PreventionBudget, ArvCoverage; give them a range\n"
        "Clipped to what the parameter can take: CareCoverage 90 … 100 (0 … 100)");
    EXPECT_EQ(note->text(), both);
    EXPECT_FALSE(note->isHidden());
    // RangeNote gives the same text as the label, as a std::string.
    EXPECT_EQ(QString::fromStdString(dialog.RangeNote()), both);
    // ArvCoverage and CareCoverage not chosen: the note is about PreventionBudget alone.
    for (const char* name : {"Param_ArvCoverage", "Param_CareCoverage"}) {
        QCheckBox* box = Find<QCheckBox>(dialog, name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    EXPECT_EQ(note->text(), QString::fromUtf8("± % does not move parameters whose value is 0: PreventionBudget; give "
                                              "them a range"));
    // A new percentage still cannot move a value of 0, so the note still begins with the zero
    // line.
    Type(*Find<QLineEdit>(dialog, "PercentEdit"), QStringLiteral("5"));
    EXPECT_TRUE(note->text().startsWith(QString::fromUtf8("± %"))) << note->text().toStdString();

    // A range from a scenario file is not clipped: 90 to 110 lies past the domain's top of 100, so
    // OK is refused with the domain named.
    TSensitivityDialog fromFile(base, {UniformRange(care, 90, 110)});
    fromFile.show();
    Click(Find<QPushButton>(fromFile, "OkButton"));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text,
              QString::fromUtf8("The range 90 to 110 of CareCoverage lies outside the values it can take: 0 … 100."));
    EXPECT_TRUE(fromFile.isVisible());
    // In the ranges mode the note label stays hidden.
    EXPECT_TRUE(Find<QLabel>(fromFile, "RangeNoteLabel")->isHidden());
}

// Runs a modal dialog by calling Answer on it (it has to close the dialog).
class TAnsweringModals final : public TModalSeam {
public:
    // Counts every modal run. With no Answer set, the dialog is left as it is.
    void RunModal(QDialog& dialog) override
    {
        ++Runs;
        if (Answer)
            Answer(dialog);
    }
    std::function<void(QDialog&)> Answer;
    int Runs = 0;

private:
    // Being the last member, it is built after Answer and Runs and destroyed before them. It is
    // constructed with this object as the TModalSeam.
    TSeamReplacement<TModalSeam> installed_{*this};
};

// The fixture answers every modal dialog through answering, and background holds the background
// jobs when AtOnce is false.
class SensitivityWindowTest : public TVelmoraAppTest {
protected:
    // Opens a scenario window on its user-defined tab, then runs the analysis
    // from the menu with the dialog's OK pressed as given.
    TTornadoWindow* Analyse(const std::function<void(QDialog&)>& inDialog = {})
    {
        document = New();
        Child<QTabBar>(*document, "TabControl1")->setCurrentIndex(TMDIChild::UserTab);
        // Each modal dialog the menu item opens first gets the test's own changes, then OK.
        answering.Answer = [inDialog](QDialog& dialog) {
            if (inDialog)
                inDialog(dialog);
            Click(Find<QPushButton>(dialog, "OkButton"));
        };
        QAction* item = Find<QAction>(Main(), "AnalysisSensitivity1");
        // When the action is missing, Find has already recorded the failure, and the result is
        // nullptr.
        if (item)
            item->trigger();
        // The tornado window exists at this point only when the runs finished at once. While
        // background holds the job, this is nullptr.
        TTornadoWindow* window = Main().findChild<TTornadoWindow*>(QStringLiteral("TornadoWindow"));
        if (window) {
            // A fixed size keeps the bar geometry used by PartCentre the same from run to run.
            window->resize(760, 560);
            window->show();
        }
        return window;
    }
    // The centre of bar's part toward end, in the view.
    static QPoint PartCentre(const TTornadoView& view, std::size_t bar, TTornadoEnd end)
    {
        // Takes the midpoint between the chart's base line and the bar's end on that side, at the
        // bar's vertical middle. For example, BaseX 300 and HighX 500 give x 400.
        const TTornadoGeometry g = view.Geometry();
        const TTornadoBarBox& box = g.Bars[bar];
        const int x = end == TTornadoEnd::Low ? box.LowX : box.HighX;
        return {(x + g.BaseX) / 2, (box.Top + box.Bottom) / 2};
    }

    TMDIChild* document = nullptr;
    TAnsweringModals answering;
    THeldBackground background;
};

TEST_F(SensitivityWindowTest, TheAnalysisMenuComesAfterTheWindowMenu)
{
    QStringList menus;
    for (QAction* action : Main().menuBar()->actions())
        menus << action->objectName();
    EXPECT_EQ(menus.indexOf(QStringLiteral("Analysis1Action")), menus.indexOf(QStringLiteral("Window1Action")) + 1);
    EXPECT_EQ(menus.indexOf(QStringLiteral("Help1Action")), menus.indexOf(QStringLiteral("Analysis1Action")) + 1);
    QMenu* analysis = Find<QMenu>(Main(), "Analysis1");
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->title(), QStringLiteral("&Анализ"));
    // The menu's whole order is the main window's test; here: the item is in it.
    QStringList items;
    for (QAction* action : analysis->actions())
        items << action->text();
    EXPECT_TRUE(items.contains(QStringLiteral("&Чувствительность..."))) << items.join(u' ').toStdString();
}

TEST_F(SensitivityWindowTest, WithoutAScenarioWindowTheMenuSaysWhatToDo)
{
    Find<QAction>(Main(), "AnalysisSensitivity1")->trigger();
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.startsWith(QStringLiteral("Open a scenario window first")));
    EXPECT_EQ(answering.Runs, 0) << "no dialog";
}

// The runs go through the runner: its progress dialog's Cancel ends them with
// no tornado and no message, and a window closed meanwhile gets none either.
TEST_F(SensitivityWindowTest, CancelInTheProgressDialogMakesNoTornado)
{
    // Holds the job so that the progress dialog can be worked before the runs finish.
    background.AtOnce = false;
    EXPECT_EQ(Analyse(), nullptr) << "no tornado before the runs";
    ASSERT_EQ(background.Pending(), 1u);
    QProgressDialog* progress = document->Jobs().ProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->labelText(), QStringLiteral("Расчет чувствительности..."));
    progress->show();
    // The progress dialog's only push button is its Cancel.
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The held job runs after Cancel. What it returns must leave no window, no progress dialog and
    // no running job behind.
    background.RunPending();
    EXPECT_EQ(Main().findChild<TTornadoWindow*>(), nullptr);
    EXPECT_EQ(document->Jobs().ProgressDialog(), nullptr);
    EXPECT_FALSE(document->Jobs().Running());
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(SensitivityWindowTest, AScenarioWindowClosedDuringTheRunsGetsNoTornado)
{
    background.AtOnce = false;
    Analyse();
    ASSERT_EQ(background.Pending(), 1u);
    // The scenario window closes while its job is still held, so the job finishes with nowhere to
    // deliver the tornado.
    Close(document);
    background.RunPending();
    EXPECT_EQ(Main().findChild<TTornadoWindow*>(), nullptr);
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(SensitivityWindowTest, TheWindowShowsEveryParameterOfTheUserDefinedRun)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(messages.Shown.empty());
    const TSensitivityResult& result = window->Result();
    ASSERT_EQ(result.Rows.size(), 17u);
    EXPECT_TRUE(result.Base.Completed);
    // The base run uses the window's user-defined set, not the baseline set.
    EXPECT_EQ(result.Base.Params, document->Workspace().UserParams);
    // The base outcome is the user-defined run's present value, made here.
    TRunResults run;
    RunModel(document->Workspace(), document->Workspace().UserParams, run);
    // Running the same model again with the same set must give exactly the same value, so the
    // check uses exact equality.
    EXPECT_EQ(result.Base.Outcome, run.GdpPresentValue);
    EXPECT_EQ(window->View()->Chart().Bars.size(), 17u);
}

TEST_F(SensitivityWindowTest, ADoubleClickCarriesTheEndsParametersIntoTheUserBoxesAndRunsThem)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    TTornadoView& view = *window->View();
    const TTornadoChart& chart = view.Chart();
    // Bars are listed in chart order, and each bar names its row in the result, so the top bar's
    // row is looked up through Row.
    const TSensitivityRow& row = window->Result().Rows[chart.Bars[0].Row];
    ASSERT_FALSE(row.Failed);
    QTabBar* tabs = Child<QTabBar>(*document, "TabControl1");
    // Moves to the baseline tab first, so the check below shows that the double click brings the
    // user tab back.
    tabs->setCurrentIndex(TMDIChild::BaselineTab);

    QTest::mouseDClick(&view, Qt::LeftButton, {}, PartCentre(view, 0, TTornadoEnd::High));
    TModelWorkspace& workspace = document->Workspace();
    // Each parameter has its own user box, named ComboBox followed by its UserBox number. The box
    // must show the formatted value, and the stored value must match it within a relative 1e-13,
    // or an absolute 1e-13 below 1.
    for (const TParameterRow& parameter : ParameterRows) {
        const double expected = row.High.Params.*parameter.Field;
        auto* box =
            Find<QComboBox>(*document, QStringLiteral("ComboBox%1").arg(parameter.UserBox).toLatin1().constData());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), FormatNumber(expected)) << parameter.UserBox;
        EXPECT_NEAR(workspace.UserParams.*parameter.Field, expected, 1e-13 * std::max(1.0, std::abs(expected)))
            << parameter.UserBox;
    }
    EXPECT_EQ(tabs->currentIndex(), TMDIChild::UserTab);
    // The carried values are run at once, so the stored user run and the Edit17 box both hold a
    // fresh model run of the new set.
    EXPECT_EQ(workspace.CompareMode, 1);
    TRunResults run;
    RunModel(workspace, workspace.UserParams, run);
    EXPECT_EQ(workspace.UserRun.GdpPresentValue, run.GdpPresentValue);
    EXPECT_EQ(Child<QLineEdit>(*document, "Edit17")->text(), FormatNumber(run.GdpPresentValue));

    // The low end of the same bar carries its own value over.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, PartCentre(view, 0, TTornadoEnd::Low));
    // Only the bar's own parameter differs between its two ends, so only that parameter is checked
    // for the low end.
    const double low = row.Low.Params.*ScenarioParameters[row.Field].Member;
    EXPECT_NEAR(workspace.UserParams.*ScenarioParameters[row.Field].Member, low, 1e-13 * std::max(1.0, std::abs(low)));
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(SensitivityWindowTest, ADoubleClickAsksFirstAndMarksTheChartAsMadeForTheEarlierValues)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    TTornadoView& view = *window->View();
    const TSensitivityRow& row = window->Result().Rows[view.Chart().Bars[0].Row];
    const TParameterInfo& parameter = ScenarioParameters[row.Field];
    const TScenarioParams before = document->Workspace().UserParams;
    const QString title = window->windowTitle();

    // No: the question names the parameter and the value, and nothing changes.
    messages.Answer = false;
    QTest::mouseDClick(&view, Qt::LeftButton, {}, PartCentre(view, 0, TTornadoEnd::High));
    ASSERT_EQ(messages.Asked.size(), 1u);
    EXPECT_EQ(messages.Asked[0].Text,
              QStringLiteral("Подставить %1 = %2 в сценарий пользователя?")
                  .arg(QLatin1String(parameter.Name), FormatNumber(row.High.Params.*parameter.Member)));
    EXPECT_EQ(document->Workspace().UserParams, before);
    EXPECT_FALSE(window->MadeForEarlierValues());
    EXPECT_EQ(window->windowTitle(), title);

    // Yes: the values go in, and the chart says it was made for the earlier ones.
    messages.Answer = true;
    // A Yes answer carries the values in, which flags the chart as made for the earlier set. The
    // title gains a suffix after its old text, and the note label is shown.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, PartCentre(view, 0, TTornadoEnd::High));
    EXPECT_EQ(messages.Asked.size(), 2u);
    EXPECT_NE(document->Workspace().UserParams, before);
    EXPECT_TRUE(window->MadeForEarlierValues());
    EXPECT_TRUE(window->windowTitle().startsWith(title));
    EXPECT_NE(window->windowTitle(), title);
    auto* label = window->findChild<QLabel*>(QStringLiteral("EarlierValuesLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(SensitivityWindowTest, ADoubleClickAfterTheScenarioWindowClosedSaysSo)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    // The tornado window outlives its scenario window, so a double click has nowhere to carry
    // values and shows one message instead.
    Close(document);
    QTest::mouseDClick(window->View(), Qt::LeftButton, {}, PartCentre(*window->View(), 0, TTornadoEnd::High));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_NE(messages.Shown[0].Text.indexOf(QStringLiteral("has been closed")), -1);
}

TEST_F(SensitivityWindowTest, ABarsToolTipGivesBothRuns)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    TTornadoView& view = *window->View();
    const QPoint at = PartCentre(view, 0, TTornadoEnd::Low);
    // Sends the tooltip request straight to the view at the low part of the top bar, as a hover
    // would. The tip must be TornadoToolTip's text, which names the bar's caption.
    QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
    QCoreApplication::sendEvent(&view, &help);
    EXPECT_EQ(QToolTip::text(), TornadoToolTip(view.Chart(), 0));
    EXPECT_NE(QToolTip::text().indexOf(view.Chart().Bars[0].Caption), -1);
}

TEST_F(SensitivityWindowTest, TheWindowExportsItsRowsAndItsChart)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    // Each Answer scripts the next file dialog's choice, and the file's extension chooses the
    // format.
    dialogs.Answer(File("rows.csv"));
    Click(Find<QPushButton>(*window, "ExportCsvButton"));
    const std::string csv = Bytes("rows.csv");
    EXPECT_EQ(csv.rfind("Parameter,Low,High,OutcomeLow,OutcomeHigh,Swing,Rank,Status\n", 0), 0u);
    // One header line and 17 rows, each ending in a newline, make 18.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 18);
    dialogs.Answer(File("tornado.png"));
    Click(Find<QPushButton>(*window, "ExportChartButton"));
    // Checks the first bytes of each chart file for its format's signature.
    EXPECT_EQ(Bytes("tornado.png").rfind("\x89PNG", 0), 0u);
    dialogs.Answer(File("tornado.pdf"));
    Click(Find<QPushButton>(*window, "ExportChartButton"));
    EXPECT_EQ(Bytes("tornado.pdf").rfind("%PDF", 0), 0u);
    // A .txt name asks for no chart format the window knows, so it shows one message naming the
    // tornado chart.
    dialogs.Answer(File("tornado.txt"));
    Click(Find<QPushButton>(*window, "ExportChartButton"));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_NE(messages.Shown[0].Text.indexOf(QStringLiteral("the tornado chart")), -1);
}

} // namespace

// The window's report carries the tornado made for its user-defined set, and
// leaves it out once that set has changed.
// What the dialog said its ± % clipped or left fixed goes with the tornado to the report.
TEST_F(SensitivityWindowTest, TheReportSaysWhatTheDialogsPercentClippedOrLeftFixed)
{
    // Catches the note while the dialog is still open, before OK, and checks that the label shows
    // the same text.
    std::string said;
    ASSERT_NE(Analyse([&said](QDialog& dialog) {
                  said = qobject_cast<TSensitivityDialog*>(&dialog)->RangeNote();
                  EXPECT_EQ(Find<QLabel>(dialog, "RangeNoteLabel")->text().toStdString(), said);
              }),
              nullptr);
    // The preset has parameters whose value is 0, so the note names them.
    ASSERT_NE(said.find("does not move parameters whose value is 0"), std::string::npos) << said;
    const TReportContent input = ScenarioWindowReport(*document, *windows->PaletteForm);
    ASSERT_TRUE(input.Tornado.has_value());
    // The report carries the note word for word with its tornado.
    EXPECT_EQ(input.Tornado->RangeNote, said);
}

TEST_F(SensitivityWindowTest, TheReportCarriesTheTornadoOfTheUserDefinedSet)
{
    TTornadoWindow* window = Analyse();
    ASSERT_NE(window, nullptr);
    const TReportContent input = ScenarioWindowReport(*document, *windows->PaletteForm);
    ASSERT_TRUE(input.Tornado.has_value());
    EXPECT_EQ(input.Tornado->Result.Rows.size(), 17u);
    EXPECT_EQ(input.Tornado->Result.Base.Params, document->Workspace().UserParams);

    // Once the user set no longer equals the set the tornado was made for, the report leaves the
    // tornado out.
    document->Workspace().UserParams.TaxRate += 1;
    EXPECT_FALSE(ScenarioWindowReport(*document, *windows->PaletteForm).Tornado.has_value());
}

// Opened while the chart window stays on top, the progress dialog and the
// tornado window open above it and stay there.
TEST_F(SensitivityWindowTest, TheProgressAndTheTornadoOpenAboveTheChartWindow)
{
    windows->PaletteForm->ShowStayOnTop();
    // An ASSERT inside the lambda returns from the lambda only. The window must stay on top and
    // have the chart window as its transient parent.
    const auto above = [this](QWidget* window) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << window->objectName().toStdString();
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), windows->PaletteForm->windowHandle());
    };
    background.AtOnce = false;
    EXPECT_EQ(Analyse(), nullptr);
    // The progress dialog exists only while the job is held, so it is checked before RunPending,
    // and the tornado after it.
    above(document->Jobs().ProgressDialog());
    background.RunPending();
    above(Main().findChild<TTornadoWindow*>(QStringLiteral("TornadoWindow")));
}
