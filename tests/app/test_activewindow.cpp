// Commands act on the scenario window in front: with three windows open and the
// first one active, every analysis, the scenario file and the report work for
// that one, and each dialog's title names it; File -> Save As still works on
// the window created last. A scenario file's ranges become its window's.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "app/calibrationdialog.h"
#include "app/comparisonwindow.h"
#include "app/jobrunner.h"
#include "app/paramentry.h"
#include "app/uncertainty.h"
#include "model/parameters.h"
#include "model/presets.h"
#include "scenario/scenariodoc.h"
#include "support/find_child.h"
#include "support/held_background.h"
#include "support/velmora_app_fixture.h"

namespace {

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Records the title of every dialog run modally, and runs Answer on it.
class TTitleModals final : public TModalSeam {
public:
    void RunModal(QDialog& dialog) override
    {
        Titles.push_back(dialog.windowTitle());
        Names.push_back(dialog.objectName());
        if (Answer)
            Answer(dialog);
    }
    std::vector<QString> Titles;
    std::vector<QString> Names;
    std::function<void(QDialog&)> Answer;

private:
    TSeamReplacement<TModalSeam> installed_{*this};
};

class ActiveWindowTest : public TVelmoraAppTest {
protected:
    void SetUp() override
    {
        TVelmoraAppTest::SetUp();
        Main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
        for (int i = 0; i < 3; ++i)
            opened.push_back(New());
        // The user clicks the first window's title bar: it comes to the front.
        QMdiSubWindow* first = SubWindow(opened[0]);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 8));
        ASSERT_EQ(Main().MdiArea()->activeSubWindow(), first);
        ASSERT_EQ(Main().ActiveDocument(), opened[0]);
        ASSERT_EQ(Main().CurrentDocument(), opened[2]) << "the window created last";
    }
    void Trigger(const char* action) { Main().findChild<QAction*>(QString::fromLatin1(action))->trigger(); }

    TTitleModals titles;
    THeldBackground background;
    std::vector<TMDIChild*> opened;
};

TEST_F(ActiveWindowTest, EachAnalysisDialogIsForTheWindowInFront)
{
    const struct {
        const char* Action;
        const char* Title;
    } cases[] = {
        {"AnalysisUncertainty1", "Неопределенность: "},
        {"AnalysisSensitivity1", "Чувствительность: "},
        {"AnalysisCalibration1", "Калибровка: "},
        {"AnalysisPolicies1", "Политики во времени: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        titles.Titles.clear();
        Trigger(c.Action);
        ASSERT_EQ(titles.Titles.size(), 1u);
        EXPECT_EQ(titles.Titles[0], QString::fromUtf8(c.Title) + opened[0]->windowTitle());
    }
    EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Untitled 1.hiv"));
}

// "Применить" of the calibration types its values into the window it was opened for.
TEST_F(ActiveWindowTest, TheCalibrationAppliesToTheWindowInFront)
{
    Trigger("AnalysisCalibration1");
    auto* dialog = qobject_cast<TCalibrationDialog*>(Main().CalibrationDialog());
    ASSERT_NE(dialog, nullptr);
    const TParameterRow* idu = nullptr;
    for (const TParameterRow& row : ParameterRows)
        if (row.Field == &TScenarioParams::TransmissionIdu)
            idu = &row;
    ASSERT_NE(idu, nullptr);
    const QString before = opened[2]->ComboBox(idu->UserBox)->currentText();
    dialog->show();
    QTest::mouseClick(Child<QPushButton>(*dialog, "StartButton"), Qt::LeftButton);
    ASSERT_TRUE(dialog->Result().has_value());
    QTest::mouseClick(Child<QPushButton>(*dialog, "ApplyButton"), Qt::LeftButton);
    const QString fitted = FormatNumber(dialog->Result()->Params[0].Value);
    ASSERT_NE(fitted, before);
    EXPECT_EQ(opened[0]->ComboBox(idu->UserBox)->currentText(), fitted);
    EXPECT_EQ(opened[2]->ComboBox(idu->UserBox)->currentText(), before);
    EXPECT_TRUE(opened[0]->State().Calibration != nullptr) << "the window keeps its calibration";
    EXPECT_EQ(opened[2]->State().Calibration, nullptr);
}

// The scenario file and the report are the front window's; Save As keeps to
// the window created last, as the core defines it.
TEST_F(ActiveWindowTest, ScenarioFileAndReportAreTheFrontWindowsSaveAsTheLastOnes)
{
    Trigger("FileSaveScenario1");
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Request.FileName, QStringLiteral("Untitled 1.vsc"));

    background.AtOnce = false;
    titles.Answer = [](QDialog& dialog) { dialog.accept(); }; // the report's title page as it is
    dialogs.Answer(File("report.pdf"));
    Trigger("FileReport1");
    EXPECT_TRUE(opened[0]->Jobs().Running()) << "the report is a job of the front window";
    EXPECT_FALSE(opened[2]->Jobs().Running());
    background.RunPending();

    dialogs.Asked.clear();
    Trigger("FileSaveAs1");
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Request.FileName, QStringLiteral("Untitled 3.hiv"));
}

// The ranges a scenario file holds are its window's: the uncertainty dialog
// shows them and the sensitivity dialog offers them.
TEST_F(ActiveWindowTest, AScenarioFilesRangesAreTheWindowsRanges)
{
    const std::size_t tax = ParameterIndex(*FindParameter("TaxRate"));
    const std::size_t idu = ParameterIndex(*FindParameter("TransmissionIdu"));
    TScenarioDoc doc;
    doc.Name = "ranged";
    doc.Params = PresetParams(TPreset::Pessimistic);
    doc.EndMonth = 12;
    doc.EndYear = 2012;
    doc.Ranges[idu] = TriangularRange(idu, 4.5, 6, 7.5);
    doc.Ranges[tax] = UniformRange(tax, 40, 50);
    files.Write("ranged.vsc", WriteScenarioDoc(doc));
    dialogs.Answer(File("ranged.vsc"));
    Trigger("FileOpenScenario1");
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown[0].Text.toStdString();
    TMDIChild* document = Main().ActiveDocument();
    ASSERT_EQ(document->windowTitle(), File("ranged.vsc"));
    // In the parameters' own order, whatever the file's.
    EXPECT_EQ(document->UncertaintyRanges(),
              (std::vector<TParamRange>{UniformRange(tax, 40, 50), TriangularRange(idu, 4.5, 6, 7.5)}));

    Trigger("AnalysisUncertainty1");
    auto* uncertainty = Main().findChild<TUncertaintyDialog*>(QStringLiteral("UncertaintyDialog"));
    ASSERT_NE(uncertainty, nullptr);
    EXPECT_EQ(Child<QLineEdit>(*uncertainty, "LowTransmissionIdu")->text(), QLocale().toString(4.5));
    EXPECT_EQ(Child<QLineEdit>(*uncertainty, "ModeTransmissionIdu")->text(), QStringLiteral("6"));
    EXPECT_EQ(Child<QLineEdit>(*uncertainty, "HighTaxRate")->text(), QStringLiteral("50"));

    bool offered = false;
    titles.Answer = [&](QDialog& dialog) {
        offered = Child<QRadioButton>(dialog, "RangesRadio")->isChecked();
        dialog.reject();
    };
    Trigger("AnalysisSensitivity1");
    EXPECT_TRUE(offered);
}

// The comparison's cost-effectiveness definitions are the front window's, not
// those of the window created last; the definitions dialog gives its changes
// back to that window; brought to the front again from another window, the
// comparison takes that one's.
TEST_F(ActiveWindowTest, TheComparisonTakesTheDefinitionsOfTheWindowInFront)
{
    THealthEconomicsSettings front, last, middle;
    front.Wtp = 111111;
    last.Wtp = 333333;
    middle.Wtp = 222222;
    opened[0]->SetHealthEconomics(front);
    opened[1]->SetHealthEconomics(middle);
    opened[2]->SetHealthEconomics(last);
    Trigger("AnalysisCompareItem");
    auto* window = Main().findChild<TComparisonWindow*>(QStringLiteral("ComparisonForm"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->HealthEconomics().Wtp, 111111);

    titles.Answer = [](QDialog& dialog) {
        Child<QLineEdit>(dialog, "WtpEdit")->setText(QStringLiteral("150000"));
        dialog.accept();
    };
    QTest::mouseClick(Child<QPushButton>(*window, "HealthEconomicsButton"), Qt::LeftButton);
    EXPECT_EQ(window->HealthEconomics().Wtp, 150000);
    EXPECT_EQ(opened[0]->HealthEconomics().Wtp, 150000);
    EXPECT_EQ(opened[2]->HealthEconomics().Wtp, 333333);

    QMdiSubWindow* second = SubWindow(opened[1]);
    Main().MdiArea()->setActiveSubWindow(second);
    ASSERT_EQ(Main().ActiveDocument(), opened[1]);
    Trigger("AnalysisCompareItem");
    EXPECT_EQ(window->HealthEconomics().Wtp, 222222);
}

} // namespace
