// The calibration dialog in the real windows: opened from "Анализ", a fit
// started and cancelled with the buttons, its result shown, "Применить"
// typing the fitted values into the user-defined boxes, and the intervals
// carried into the window's uncertainty ranges.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "app/calibrationdialog.h"
#include "app/scenariocommands.h"
#include "cli/posterior.h"
#include "scenario/observationimport.h"
#include <QFile>
#include "app/export.h"
#include "charts/report.h"
#include "app/uncertainty.h"
#include "charts/palette.h"
#include "app/paramentry.h"
#include "support/held_background.h"
#include "support/velmora_app_fixture.h"

namespace {

class CalibrationDialogTest : public TVelmoraAppTest {
protected:
    TCalibrationDialog& Open()
    {
        document = New();
        Main().findChild<QAction*>("AnalysisCalibrationItem")->trigger();
        EXPECT_EQ(modalShown.size(), 1u);
        auto* dialog = qobject_cast<TCalibrationDialog*>(Main().CalibrationDialog());
        EXPECT_NE(dialog, nullptr);
        EXPECT_EQ(modalShown.empty() ? nullptr : modalShown.back(), dialog);
        dialog->show();
        return *dialog;
    }
    template <class T>
    static T& Child(const QWidget& dialog, const char* name)
    {
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return *child;
    }
    static void Click(const QWidget& dialog, const char* button)
    {
        QTest::mouseClick(&Child<QPushButton>(dialog, button), Qt::LeftButton);
    }
    // Clicks Start, then lets the held fit run to its end.
    void Fit(TCalibrationDialog& dialog)
    {
        QSignalSpy ended(&dialog, &TCalibrationDialog::FitEnded);
        background.AtOnce = false;
        Click(dialog, "StartButton");
        EXPECT_TRUE(dialog.Running());
        EXPECT_FALSE(Child<QPushButton>(dialog, "StartButton").isEnabled());
        EXPECT_TRUE(Child<QPushButton>(dialog, "CancelButton").isEnabled());
        ASSERT_EQ(background.Pending(), 1u);
        background.RunPending();
        ASSERT_EQ(ended.count(), 1);
        EXPECT_FALSE(dialog.Running());
    }

    THeldBackground background;
    TMDIChild* document = nullptr;
};

// The words the user reads: the parameters by their captions, the deviance
// and the seed as the uncertainty dialog names it; on a small screen the
// dialog keeps to the screen and scrolls, with its buttons in sight.
TEST_F(CalibrationDialogTest, CaptionsWordsAndASizeThatFitsTheScreen)
{
    TCalibrationDialog& dialog = Open();
    EXPECT_EQ(Child<QCheckBox>(dialog, "FitMultiplier").text(),
              QStringLiteral("Множитель (зарегистрированные случаи ВИЧ * *множитель =реальное число ВИЧ)"));
    EXPECT_EQ(Child<QCheckBox>(dialog, "FitMultiplier").toolTip(), QStringLiteral("Multiplier"));
    EXPECT_EQ(Child<QComboBox>(dialog, "ObjectiveBox").itemText(0), QStringLiteral("Девианс Пуассона по месяцам"));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Начальное число"))) << labels.join(u'|').toStdString();

    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.width(), screen.width());
    EXPECT_LE(dialog.height(), screen.height());
    auto& scroll = Child<QScrollArea>(dialog, "CalibrationScroll");
    EXPECT_TRUE(scroll.widget()->isAncestorOf(&Child<QWidget>(dialog, "ResultTable")));
    EXPECT_FALSE(scroll.isAncestorOf(&Child<QWidget>(dialog, "CloseButton")));
}

TEST_F(CalibrationDialogTest, AnalysisMenuNeedsAScenarioWindow)
{
    Main().findChild<QAction*>("AnalysisCalibrationItem")->trigger();
    EXPECT_TRUE(modalShown.empty());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Caption, QStringLiteral("Калибровка"));
    EXPECT_EQ(Main().findChild<QAction*>("AnalysisCalibrationItem")->text(), QStringLiteral("&Калибровка..."));
}

TEST_F(CalibrationDialogTest, FitShowsValuesChartsAndSummaryThenApplyTypesThemIn)
{
    TCalibrationDialog& dialog = Open();
    EXPECT_FALSE(Child<QPushButton>(dialog, "ApplyButton").isEnabled());
    EXPECT_TRUE(Child<QWidget>(dialog, "PairsPlot").isHidden());
    Child<QSpinBox>(dialog, "HindcastBox").setValue(24);
    Fit(dialog);
    ASSERT_TRUE(dialog.Result());
    const TCalibrationResult& result = *dialog.Result();
    ASSERT_EQ(result.Params.size(), 3u);
    EXPECT_EQ(result.ObservedIdu.size(), 24u);
    EXPECT_EQ(Child<QProgressBar>(dialog, "ProgressBar").value(), 100);

    const auto& table = Child<QTableWidget>(dialog, "ResultTable");
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("Темп передачи: среди внутривенных наркоманов (в год)"));
    EXPECT_EQ(table.item(0, 0)->toolTip(), QStringLiteral("TransmissionIdu"));
    // Five significant digits on show, the exact value in the tool tip.
    EXPECT_EQ(table.item(0, 1)->text(), FormatSignificant(result.Params[0].Value));
    EXPECT_EQ(table.item(0, 1)->toolTip().isEmpty() ? table.item(0, 1)->text() : table.item(0, 1)->toolTip(),
              FormatNumber(result.Params[0].Value));
    EXPECT_TRUE(Child<QLabel>(dialog, "SummaryLabel").text().contains(FormatSignificant(result.YearlyMape)));

    // The charts draw the registered points and the fitted line.
    for (const char* name : {"FitChartDrugUsers", "FitChartNonUsers"}) {
        const QImage image = Child<QWidget>(dialog, name).grab().toImage();
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x)
                red = (image.pixel(x, y) & 0xffffff) == 0xff0000;
        EXPECT_TRUE(red) << name;
    }

    // "Применить" fills the user-defined boxes and UserParams as typing does.
    ASSERT_TRUE(Child<QPushButton>(dialog, "ApplyButton").isEnabled());
    Click(dialog, "ApplyButton");
    for (const TFittedParam& p : result.Params) {
        const TParameterRow* row = nullptr;
        for (const TParameterRow& candidate : ParameterRows)
            if (candidate.Field == p.Member())
                row = &candidate;
        ASSERT_NE(row, nullptr) << p.Name();
        QComboBox& box = *document->ComboBox(row->UserBox);
        EXPECT_EQ(box.currentText(), FormatNumber(p.Value)) << p.Name();
        EXPECT_EQ(box.itemText(0), FormatNumber(p.Value)) << p.Name() << ": recorded as an accepted entry";
        EXPECT_EQ(document->Workspace().UserParams.*p.Member(), *ParseNumber(FormatNumber(p.Value))) << p.Name();
        EXPECT_NEAR(document->Workspace().UserParams.*p.Member(), p.Value, 1e-9 * (1 + std::abs(p.Value)));
    }
    EXPECT_TRUE(messages.Shown.empty());

    // The intervals become the window's uncertainty ranges.
    EXPECT_TRUE(document->UncertaintyRanges().empty());
    Click(dialog, "RangesButton");
    ASSERT_EQ(document->UncertaintyRanges().size(), 3u);
    const TParamRange& range = document->UncertaintyRanges()[0];
    EXPECT_EQ(range, TriangularRange(result.Params[0].Field, result.Params[0].Low, result.Params[0].Value,
                                     result.Params[0].High));
}

TEST_F(CalibrationDialogTest, CancelEndsTheFitWithoutAResult)
{
    TCalibrationDialog& dialog = Open();
    for (const char* name : {"FitIduGrowth", "FitMultiplier"})
        Child<QCheckBox>(dialog, name).setChecked(true);
    Child<QSpinBox>(dialog, "StartsBox").setValue(1000); // a long fit, were it not cancelled
    QSignalSpy ended(&dialog, &TCalibrationDialog::FitEnded);
    background.AtOnce = false;
    Click(dialog, "StartButton");
    ASSERT_TRUE(dialog.Running());
    Click(dialog, "CancelButton");
    EXPECT_TRUE(ended.isEmpty()) << "the fit ends once its work has seen the Cancel";
    background.RunPending();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(dialog.Result());
    EXPECT_TRUE(Child<QPushButton>(dialog, "StartButton").isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "ApplyButton").isEnabled());
    EXPECT_EQ(Child<QProgressBar>(dialog, "ProgressBar").value(), 0);
}

TEST_F(CalibrationDialogTest, BadInputsAreNamedAndStartNothing)
{
    TCalibrationDialog& dialog = Open();
    const struct {
        const char* Box;
        const char* Text;
        const char* Message;
    } cases[] = {
        {"LowTransmissionIdu", "abc", "The bounds of TransmissionIdu must be numbers."},
        {"HighTransmissionNonIdu", "-1", "The lower bound 0 of TransmissionNonIdu must be below its upper bound -1."},
        {"SeedBox", "x", "The seed must be a whole number."},
    };
    for (const auto& c : cases) {
        auto& box = Child<QLineEdit>(dialog, c.Box);
        const QString kept = box.text();
        box.setText(QString::fromLatin1(c.Text));
        messages.Shown.clear();
        Click(dialog, "StartButton");
        EXPECT_FALSE(dialog.Running()) << c.Box;
        ASSERT_EQ(messages.Shown.size(), 1u) << c.Box;
        EXPECT_EQ(messages.Shown[0].Text, QString::fromLatin1(c.Message));
        box.setText(kept);
    }
}

} // namespace

namespace {

// The posterior: the method chosen in the dialog, small IMIS sizes, the
// medians in the table and the diagnostics in the summary; then
// "Использовать в анализе неопределённости" hands the draws to the window,
// whose uncertainty analysis takes the fitted parameters from them: with no
// other range its runs still differ, one draw each.
TEST_F(CalibrationDialogTest, PosteriorDrawsGoToTheUncertaintyAnalysis)
{
    TCalibrationDialog& dialog = Open();
    auto& method = Child<QComboBox>(dialog, "PosteriorMethodBox");
    EXPECT_EQ(method.currentText(), QStringLiteral("Лучшее соответствие"));
    EXPECT_FALSE(Child<QWidget>(dialog, "PosteriorSizes").isEnabled());
    method.setCurrentIndex(2);
    EXPECT_EQ(method.currentText(), QStringLiteral("Апостериорное (IMIS)"));
    EXPECT_TRUE(Child<QWidget>(dialog, "PosteriorSizes").isEnabled());
    Child<QCheckBox>(dialog, "FitTransmissionNonIdu").setChecked(false);
    Child<QCheckBox>(dialog, "FitTransmissionIduToNonIdu").setChecked(false);
    Child<QSpinBox>(dialog, "ImisB0Box").setValue(400);
    Child<QSpinBox>(dialog, "ImisBBox").setValue(100);
    Child<QSpinBox>(dialog, "ImisJBox").setValue(10);
    Child<QSpinBox>(dialog, "ImisRBox").setValue(40);
    EXPECT_FALSE(Child<QPushButton>(dialog, "PosteriorButton").isEnabled());
    Fit(dialog);
    ASSERT_TRUE(dialog.Result());
    ASSERT_TRUE(dialog.Posterior());
    const TPosteriorResult& posterior = *dialog.Posterior();
    ASSERT_EQ(posterior.Draws.size(), 40u);
    EXPECT_EQ(posterior.Names, std::vector<std::string>{"TransmissionIdu"});
    const auto& table = Child<QTableWidget>(dialog, "ResultTable");
    ASSERT_EQ(table.rowCount(), 1);
    // The median and the interval to five significant digits, exactly in the tool tips.
    const TMarginal& marginal = posterior.Marginals[0];
    EXPECT_TRUE(table.item(0, 1)->text().startsWith(FormatSignificant(marginal.Median)));
    EXPECT_TRUE(table.item(0, 1)->toolTip().startsWith(FormatNumber(marginal.Median)));
    EXPECT_EQ(table.item(0, 2)->text(),
              FormatSignificant(marginal.Low) + QStringLiteral(" … ") + FormatSignificant(marginal.High));
    EXPECT_EQ(table.item(0, 2)->toolTip(),
              FormatNumber(marginal.Low) + QStringLiteral(" … ") + FormatNumber(marginal.High));
    EXPECT_TRUE(
        Child<QLabel>(dialog, "SummaryLabel").text().contains(QStringLiteral("Апостериорное (IMIS): 40 выборок")))
        << Child<QLabel>(dialog, "SummaryLabel").text().toStdString();

    // The pairs plot shows the draws: with one parameter its histogram.
    QWidget& pairs = Child<QWidget>(dialog, "PairsPlot");
    EXPECT_FALSE(pairs.isHidden());
    const QImage plot = pairs.grab().toImage();
    int bars = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            bars += (plot.pixel(x, y) & 0xffffff) == 0x9cb7e0;
    EXPECT_GT(bars, 100);

    // The fit charts draw the posterior's 95 % band of the hindcast: one
    // series per chart, over its months, wider at the end than nowhere, and
    // light red (the line's red over white) behind the drug users' line.
    ASSERT_TRUE(dialog.Bands());
    ASSERT_EQ(dialog.Bands()->Series.size(), 2u);
    EXPECT_EQ(dialog.Bands()->Series[0].Low.size(), dialog.Result()->FittedIdu.size());
    EXPECT_LT(dialog.Bands()->Series[0].Low.back(), dialog.Bands()->Series[0].High.back());
    QWidget& drugUsers = Child<QWidget>(dialog, "FitChartDrugUsers");
    drugUsers.resize(600, 400);
    const QImage fit = drugUsers.grab().toImage();
    int pink = 0;
    for (int y = 0; y < fit.height(); ++y)
        for (int x = 0; x < fit.width(); ++x) {
            const QColor colour = fit.pixelColor(x, y);
            pink +=
                colour.red() == 255 && colour.green() > 150 && colour.green() < 230 && colour.green() == colour.blue();
        }
    EXPECT_GT(pink, 50);

    // The window keeps the calibration with its posterior for the report's section.
    ASSERT_TRUE(document->State().CalibrationPosterior);
    EXPECT_EQ(document->State().CalibrationPosterior->Posterior.Draws, posterior.Draws);
    EXPECT_EQ(document->State().CalibrationPosterior->Asked.Imis.InitialDraws, 400u);
    const QStringList titles = ReportSectionTitles(ScenarioWindowReport(*document, *windows->PaletteForm));
    EXPECT_EQ(titles.filter(QStringLiteral("Калибровка и апостериорное распределение")).size(), 1);

    ASSERT_TRUE(Child<QPushButton>(dialog, "PosteriorButton").isEnabled());
    Click(dialog, "PosteriorButton");
    EXPECT_EQ(document->UncertaintyPosterior(), dialog.Posterior());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral("40 выборок")));
    dialog.close();

    background.AtOnce = true;
    Main().findChild<QAction*>(QStringLiteral("AnalysisUncertaintyItem"))->trigger();
    auto* uncertainty = qobject_cast<TUncertaintyDialog*>(modalShown.back());
    ASSERT_NE(uncertainty, nullptr);
    const auto& label = Child<QLabel>(*uncertainty, "PosteriorLabel");
    EXPECT_FALSE(label.isHidden());
    EXPECT_EQ(label.text(), QStringLiteral("Параметры из апостериорного распределения: 40 выборок (TransmissionIdu)"));
    EXPECT_FALSE(Child<QLineEdit>(*uncertainty, "LowTransmissionIdu").isEnabled());
    EXPECT_EQ(Child<QLineEdit>(*uncertainty, "RunsEdit").text(), QStringLiteral("40"));
    Click(*uncertainty, "StartButton");
    const TEnsembleBands* bands = windows->PaletteForm->EnsembleBands();
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(bands->Counts.Completed, 40u);
    EXPECT_TRUE(bands->Plan.Ranges.empty());
    // The last month's HIV-infected: draws of the rate spread it.
    const TQuantiles& infected = bands->Statistics.Outcomes[*EnsembleIndex(TOutcome::HivInfectedLast)];
    EXPECT_LT(infected.P5, infected.P95);
}

// Draws fitted to the window's imported observations carry the observations'
// hash into the scenario file, not the registered history's; opening the file
// with other observations says the draws were fitted to other data.
TEST_F(CalibrationDialogTest, PosteriorDrawsOfObservationsKeepTheirHash)
{
    QFile example(QStringLiteral(VELMORA_SOURCE_DIR "/data/observations-example.csv"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    TObservationSet set;
    set.FileName = "observations-example.csv";
    set.Sha256 = std::string(64, 'a');
    set.Observations = ReadObservationsCsv(example.readAll().toStdString(), set.FileName).Observations;
    document = New();
    document->SetObservations(set);
    Main().findChild<QAction*>("AnalysisCalibrationItem")->trigger();
    auto* dialog = qobject_cast<TCalibrationDialog*>(Main().CalibrationDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    TCalibrationDialog& fitted = *dialog;
    EXPECT_EQ(Child<QComboBox>(fitted, "SourceBox").currentIndex(), 1);
    Child<QComboBox>(fitted, "PosteriorMethodBox").setCurrentIndex(2);
    Child<QCheckBox>(fitted, "FitTransmissionNonIdu").setChecked(false);
    Child<QCheckBox>(fitted, "FitTransmissionIduToNonIdu").setChecked(false);
    Child<QSpinBox>(fitted, "ImisB0Box").setValue(200);
    Child<QSpinBox>(fitted, "ImisBBox").setValue(100);
    Child<QSpinBox>(fitted, "ImisJBox").setValue(2);
    Child<QSpinBox>(fitted, "ImisRBox").setValue(10);
    Fit(fitted);
    ASSERT_TRUE(fitted.Posterior());
    Click(fitted, "PosteriorButton");
    fitted.close();

    QString problem;
    const std::optional<TScenarioDoc> scenario = DocumentScenario(*document, problem);
    ASSERT_TRUE(scenario) << problem.toStdString();
    ASSERT_TRUE(scenario->Posterior);
    EXPECT_EQ(scenario->Posterior->DataSha256, ObservationsSha256(set.Observations));
    EXPECT_NE(scenario->Posterior->DataSha256, HistorySha256(document->Workspace()));
    EXPECT_TRUE(PosteriorDataWarning(*scenario, document->Workspace()).isEmpty());

    TScenarioDoc other = *scenario;
    other.Observations[0].Observations.back().Value += 1;
    EXPECT_TRUE(PosteriorDataWarning(other, document->Workspace()).contains(QStringLiteral("по другим данным")));
    // Draws fitted to the history stay right beside any observations.
    other.Posterior->DataSha256 = HistorySha256(document->Workspace());
    EXPECT_TRUE(PosteriorDataWarning(other, document->Workspace()).isEmpty());
}

// A prior other than uniform needs both of its numbers, and numbers a prior can take.
TEST_F(CalibrationDialogTest, APriorWithoutItsNumbersIsNamed)
{
    TCalibrationDialog& dialog = Open();
    Child<QComboBox>(dialog, "PosteriorMethodBox").setCurrentIndex(1);
    Child<QComboBox>(dialog, "PriorKindTransmissionIdu").setCurrentIndex(1);
    EXPECT_TRUE(Child<QLineEdit>(dialog, "PriorATransmissionIdu").isEnabled());
    Child<QLineEdit>(dialog, "PriorATransmissionIdu").setText("50");
    Click(dialog, "StartButton");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral("Априорное распределение TransmissionIdu")))
        << messages.Shown[0].Text.toStdString();
    Child<QLineEdit>(dialog, "PriorBTransmissionIdu").setText("0");
    Click(dialog, "StartButton");
    ASSERT_EQ(messages.Shown.size(), 2u);
    EXPECT_TRUE(messages.Shown[1].Text.contains(QStringLiteral("spread above 0")));
    EXPECT_FALSE(dialog.Running());
}

} // namespace

// The fit finds constants: a parameter on a path is not offered, and the dialog says why.
TEST_F(CalibrationDialogTest, AParameterOnAPathIsNotOffered)
{
    document = New();
    int box = 0;
    for (const TParameterRow& row : ParameterRows)
        if (row.Field == &TScenarioParams::TransmissionIdu)
            box = row.UserBox;
    ASSERT_NE(box, 0);
    const TParamPath path{{{CalendarMonth(2003, 1), 3}, {CalendarMonth(2006, 1), 1.5}}};
    document->SetUserPath(box, &path);
    Main().findChild<QAction*>("AnalysisCalibrationItem")->trigger();
    auto* dialog = qobject_cast<TCalibrationDialog*>(Main().CalibrationDialog());
    ASSERT_NE(dialog, nullptr);
    QCheckBox& onPath = Child<QCheckBox>(*dialog, "FitTransmissionIdu");
    EXPECT_FALSE(onPath.isChecked());
    EXPECT_FALSE(onPath.isEnabled());
    EXPECT_TRUE(onPath.text().contains(QStringLiteral("меняется по пути"))) << onPath.text().toStdString();
    QCheckBox& constant = Child<QCheckBox>(*dialog, "FitTransmissionNonIdu");
    EXPECT_TRUE(constant.isChecked());
    EXPECT_TRUE(constant.isEnabled());
}
