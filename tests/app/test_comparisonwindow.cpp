// The comparison window: opened from "Анализ", its rows (presets, scenario
// windows, files added by the button or dropped), sorting, Ctrl+C as
// tab-separated text, the reference columns, the chart's lines and the exports.
#include <QAction>
#include <QApplication>
#include <QStandardPaths>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <sstream>

#include "app/comparisonwindow.h"
#include "app/export.h"
#include "app/paramentry.h"
#include "app/scenariocommands.h"
#include "cli/runner.h"
#include "charts/palette.h"
#include "model/modelrun.h"
#include "model/presets.h"
#include "scenario/scenariodoc.h"
#include "support/held_background.h"
#include "support/pdf_pages.h"
#include "support/velmora_app_fixture.h"

namespace {

class ComparisonWindowTest : public TVelmoraAppTest {
protected:
    TComparisonWindow* Open()
    {
        Main().AnalysisCompare1Execute();
        return Main().findChild<TComparisonWindow*>("ComparisonForm");
    }
    QString WriteDoc(const char* name, const TScenarioParams& params, const std::string& title) const
    {
        TScenarioDoc doc;
        doc.Name = title;
        doc.Params = params;
        doc.EndMonth = 12;
        doc.EndYear = 2012;
        return QString::fromStdString(files.Write(name, WriteScenarioDoc(doc)));
    }
    static QTableWidget* Table(TComparisonWindow* w) { return w->findChild<QTableWidget*>("SummaryTable"); }
    static QStringList Names(TComparisonWindow* w)
    {
        QStringList names;
        for (const TComparisonRow& row : w->Rows())
            names << QString::fromStdString(row.Name);
        return names;
    }
};

} // namespace

TEST_F(ComparisonWindowTest, MenuItemOpensTheRowsOverTheCurrentWindowsPeriod)
{
    TMDIChild* document = New();
    document->findChild<QComboBox*>("ComboBox2")->lineEdit()->setText("2006");
    document->findChild<QComboBox*>("ComboBox4")->lineEdit()->setText("25"); // ArvCoverage
    auto* item = Main().findChild<QAction*>("AnalysisCompareItem");
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto* window = Main().findChild<TComparisonWindow*>("ComparisonForm");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Names(window), QStringList({"Базисный", "Оптимистический", "Пессимистический", "Untitled 1.hiv"}));
    const TModelWorkspace period = window->Period();
    EXPECT_EQ(period.StartMonth, 10); // October 2002 to December 2006
    EXPECT_EQ(period.MonthCount, 51);
    TScenarioParams user = PresetParams(TPreset::UserDefined);
    user.ArvCoverage = 25;
    EXPECT_EQ(window->Rows()[3].Params, user);

    // Each row ran over that period with the shared workspace's data.
    TModelWorkspace ws = windows->PaletteForm->Workspace();
    ws.StartMonth = 10;
    ws.StartYear = 2002;
    ws.MonthCount = 51;
    TRunResults expected;
    RunModel(ws, user, expected);
    EXPECT_EQ(window->Rows()[3].Summary.GdpPresentValue, expected.GdpPresentValue);
    EXPECT_EQ(window->Rows()[3].Results.HivInfected.Length(), 51u);

    // A second time the same window is shown again, with the windows read anew.
    Main().FileNew1Execute();
    item->trigger();
    EXPECT_EQ(Main().findChildren<TComparisonWindow*>().size(), 1u);
    EXPECT_EQ(Names(window).size(), 5);
}

TEST_F(ComparisonWindowTest, FilesByTheButtonAndByDrop)
{
    TComparisonWindow* window = Open();
    ASSERT_NE(window, nullptr);
    TScenarioParams params = PresetParams(TPreset::Pessimistic);
    params.ArvCoverage = 80;
    dialogs.Answer(WriteDoc("arv.vsc", params, "ARV to 80 %"));
    QTest::mouseClick(window->findChild<QPushButton*>("AddFileButton"), Qt::LeftButton);
    ASSERT_EQ(Names(window).size(), 4);
    EXPECT_EQ(Names(window).back(), "ARV to 80 %");
    EXPECT_EQ(window->Rows().back().Params, params);

    // Dropped: one good file and one that is refused with a message.
    const QString good = WriteDoc("dropped.vsc", PresetParams(TPreset::Optimistic), "");
    const QString bad = QString::fromStdString(files.Write("bad.vsc", "{\"format\": \"velmora-scenario\"}"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(good), QUrl::fromLocalFile(bad)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    ASSERT_EQ(Names(window).size(), 5);
    EXPECT_EQ(Names(window).back(), "dropped");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("bad.vsc")) << messages.Shown[0].Text.toStdString();
    EXPECT_TRUE(messages.Shown[0].Text.contains("\"version\"")) << messages.Shown[0].Text.toStdString();
}

TEST_F(ComparisonWindowTest, SortsByAColumnAndCopiesTheSelection)
{
    TComparisonWindow* window = Open();
    QTableWidget* table = Table(window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // HIV deaths (column 4): the header clicked once sorts ascending.
    QHeaderView* header = table->horizontalHeader();
    const int deaths = 4;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(deaths) + header->sectionSize(deaths) / 2, 5));
    std::vector<double> shown;
    for (int r = 0; r < table->rowCount(); ++r)
        shown.push_back(table->item(r, deaths)->data(Qt::UserRole).toDouble());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) || std::is_sorted(shown.rbegin(), shown.rend()));
    EXPECT_NE(shown.front(), shown.back());
    EXPECT_EQ(shown.front(), 0.0); // the baseline has no epidemic

    // Names and deaths of the first two table rows, Ctrl+C.
    table->clearSelection();
    table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 0), true);
    table->setRangeSelected(QTableWidgetSelectionRange(0, deaths, 1, deaths), true);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString expected = table->item(0, 0)->text() + "\t" + ParameterBoxText(shown[0]) + "\n" +
                             table->item(1, 0)->text() + "\t" + ParameterBoxText(shown[1]) + "\n";
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_EQ(window->SelectionText(), expected);
}

TEST_F(ComparisonWindowTest, ReferenceColumnsAndTheChartedRows)
{
    TComparisonWindow* window = Open();
    QTableWidget* table = Table(window);
    const int averted = 1 + static_cast<int>(SummaryColumnCount); // infections averted
    EXPECT_TRUE(table->isColumnHidden(averted));
    // Against the pessimistic row: the optimistic row averts deaths, the baseline too.
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(3);
    ASSERT_EQ(window->Reference(), 2u);
    EXPECT_FALSE(table->isColumnHidden(averted));
    const int costPerDeath = averted + 3;
    for (int r = 0; r < table->rowCount(); ++r) {
        const std::size_t row = table->item(r, 0)->data(Qt::UserRole + 1).toULongLong();
        const QVariant cost = table->item(r, costPerDeath)->data(Qt::UserRole);
        // The reference itself averts nothing: no cost per death.
        EXPECT_EQ(cost.isValid(), row != 2) << row;
        EXPECT_EQ(table->item(r, costPerDeath)->text().isEmpty(), row == 2) << row;
    }
    EXPECT_EQ(window->ChartedRows(), (std::vector<std::size_t>{0, 1, 2}));
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(window->ChartedRows().size(), 2u);
    const QImage image = window->findChild<QWidget*>("ComparisonChart")->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST_F(ComparisonWindowTest, ExportsCsvAndWorkbook)
{
    TComparisonWindow* window = Open();
    dialogs.Answer(File("table"));
    QTest::mouseClick(window->findChild<QPushButton*>("ExportCsvButton"), Qt::LeftButton);
    EXPECT_EQ(Bytes("table.csv"), SummaryCsv(window->Rows(), std::nullopt));
    dialogs.Answer(File("book"));
    QTest::mouseClick(window->findChild<QPushButton*>("ExportXlsxButton"), Qt::LeftButton);
    const std::string book = Bytes("book.xlsx");
    ASSERT_GT(book.size(), 4u);
    EXPECT_EQ(book.substr(0, 2), "PK"); // a zip archive
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(ComparisonWindowTest, PeriodOutsideTheRangeKeepsTheRows)
{
    TComparisonWindow* window = Open();
    const std::int32_t before = window->Rows()[0].Results.HivInfected.Length();
    window->findChild<QSpinBox*>("EndYearBox")->setValue(2099);
    EXPECT_TRUE(window->findChild<QLabel*>("StatusLabel")->text().contains("from 2 months to 50 years"));
    EXPECT_EQ(window->Rows()[0].Results.HivInfected.Length(), static_cast<std::uint32_t>(before));
    window->findChild<QSpinBox*>("EndYearBox")->setValue(2003);
    EXPECT_EQ(window->Rows()[0].Results.HivInfected.Length(), 15u); // October 2002 to December 2003
}

namespace {

// Answers a modal dialog by a function of the test instead of running it.
class TAnsweringModals final : public TModalSeam {
public:
    explicit TAnsweringModals(std::function<void(QDialog&)> answer) : answer_(std::move(answer)) { }
    void RunModal(QDialog& dialog) override { answer_(dialog); }

private:
    std::function<void(QDialog&)> answer_;
    TSeamReplacement<TModalSeam> installed_{*this};
};

int CeaColumn(TCeaColumn column)
{
    for (std::size_t c = 0; c < CeaColumns.size(); ++c)
        if (CeaColumns[c].Column == column)
            return 1 + static_cast<int>(SummaryColumnCount + ReferenceColumnCount + c);
    return -1;
}

} // namespace

// The cost-effectiveness columns from the rows' runs under the window's
// definitions; the definitions dialog changes them and gives them to the
// scenario window, which saves them in its scenario file.
TEST_F(ComparisonWindowTest, CostEffectivenessColumnsAndDefinitions)
{
    TMDIChild* document = New();
    TComparisonWindow* window = Open();
    QTableWidget* table = Table(window);
    const int dalys = CeaColumn(TCeaColumn::Dalys), icer = CeaColumn(TCeaColumn::IcerPerDaly),
              status = CeaColumn(TCeaColumn::Status);
    EXPECT_FALSE(table->isColumnHidden(dalys));
    EXPECT_TRUE(table->isColumnHidden(icer));
    // Against the pessimistic row (row 2 of the rows, 3 in the box).
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(3);
    EXPECT_FALSE(table->isColumnHidden(icer));
    const TCeaTable expected =
        ComparisonCea(window->Rows(), 2, window->Period().MonthCount, THealthEconomicsSettings{});
    for (int r = 0; r < table->rowCount(); ++r) {
        const std::size_t row = table->item(r, 0)->data(Qt::UserRole + 1).toULongLong();
        EXPECT_EQ(table->item(r, dalys)->data(Qt::UserRole).toDouble(), expected.Outcomes[row].Dalys);
        EXPECT_EQ(table->item(r, status)->text().toStdString(), CeaStatusText(expected, row, true));
    }
    // The optimistic row (row 1) costs less than the pessimistic and averts
    // DALYs and deaths: its ICERs, negative numbers, read as dominance; the
    // exact value still sorts the column.
    ASSERT_LT(expected.Incremental[1].IncrementalCost, 0);
    ASSERT_GT(expected.Incremental[1].DalysAverted, 0);
    ASSERT_GT(expected.Incremental[1].DeathsAverted, 0);
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->data(Qt::UserRole + 1).toULongLong() != 1)
            continue;
        for (const TCeaColumn column : {TCeaColumn::IcerPerDaly, TCeaColumn::IcerPerDeath})
            EXPECT_EQ(table->item(r, CeaColumn(column))->text(),
                      QString::fromUtf8("доминирует: дешевле и эффективнее"));
        EXPECT_LT(table->item(r, icer)->data(Qt::UserRole).toDouble(), 0);
        EXPECT_EQ(table->item(r, CeaColumn(TCeaColumn::Standing))->text(),
                  QString::fromUtf8("доминирует: дешевле и эффективнее"));
    }

    // The definitions dialog: a box that holds no number keeps it open with a
    // message; then 0 % for health.
    int answered = 0;
    TAnsweringModals answers([&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("HealthDiscountRateEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "3");
        edit->setText("abc");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        edit->setText("0");
        dialog.accept();
        ++answered;
    });
    QTest::mouseClick(window->findChild<QPushButton*>("HealthEconomicsButton"), Qt::LeftButton);
    ASSERT_EQ(answered, 1);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains("abc")) << messages.Shown[0].Text.toStdString();
    EXPECT_EQ(window->HealthEconomics().HealthDiscountRate, 0);
    EXPECT_EQ(document->HealthEconomics().HealthDiscountRate, 0);
    THealthEconomicsSettings undiscounted;
    undiscounted.HealthDiscountRate = 0;
    const TCeaTable changed = ComparisonCea(window->Rows(), 2, window->Period().MonthCount, undiscounted);
    EXPECT_EQ(window->Cea().Outcomes[1].Dalys, changed.Outcomes[1].Dalys);
    EXPECT_GT(changed.Outcomes[1].Dalys, expected.Outcomes[1].Dalys);

    // Saved with the scenario window and read back.
    QString problem;
    const std::optional<TScenarioDoc> doc = DocumentScenario(*document, problem);
    ASSERT_TRUE(doc) << problem.toStdString();
    ASSERT_TRUE(doc->HealthEconomics);
    EXPECT_EQ(doc->HealthEconomics->HealthDiscountRate, 0);
    TMDIChild* other = New();
    FillDocumentScenario(*other, *doc);
    EXPECT_EQ(other->HealthEconomics(), undiscounted);
}

// With a reference, the uncertainty analysis runs every row on the same draws
// and draws the four charts beside the table; the workbook gets its PSA sheet.
TEST_F(ComparisonWindowTest, UncertaintyAnalysisCharts)
{
    THeldBackground background;
    background.AtOnce = true;
    TComparisonWindow* window = Open();
    window->findChild<QSpinBox*>("CeaRunsBox")->setValue(40);
    QTest::mouseClick(window->findChild<QPushButton*>("CeaUncertaintyButton"), Qt::LeftButton);
    ASSERT_EQ(messages.Shown.size(), 1u); // no reference yet
    EXPECT_FALSE(window->Decision());
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(3);
    QTest::mouseClick(window->findChild<QPushButton*>("CeaUncertaintyButton"), Qt::LeftButton);
    ASSERT_TRUE(window->Decision());
    const TDecisionAnalysis& decision = *window->Decision();
    EXPECT_EQ(decision.Draws, 40u);
    // No window's ranges: ± 10 % around the pessimistic row, and what that left fixed said.
    EXPECT_TRUE(window->findChild<QLabel*>("StatusLabel")
                    ->text()
                    .contains(QString::fromUtf8("± % does not move parameters whose value is 0: PreventionBudget, "
                                                "ArvCoverage; give them a range")))
        << window->findChild<QLabel*>("StatusLabel")->text().toStdString();
    EXPECT_EQ(decision.Reference, 2u);
    ASSERT_EQ(decision.Plane.size(), 3u);
    EXPECT_TRUE(decision.Plane[2].empty());
    EXPECT_EQ(decision.Plane[0].size(), 40u);
    // Draw 0 of the optimistic row is that row's run of the draw's values.
    ASSERT_TRUE(window->Psa());
    EXPECT_EQ(window->Psa()->Outcomes.size(), 120u);
    auto* charts = window->findChild<QTabWidget*>("CeaCharts");
    ASSERT_NE(charts, nullptr);
    EXPECT_FALSE(charts->isHidden());
    ASSERT_EQ(charts->count(), 4);
    window->resize(1400, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const char* name : {"CePlaneChart", "AcceptabilityChart", "EvpiChart", "EvppiChart"}) {
        QWidget* view = window->findChild<QWidget*>(name);
        ASSERT_NE(view, nullptr) << name;
        charts->setCurrentWidget(view);
        const QImage image = view->grab().toImage();
        ASSERT_FALSE(image.isNull()) << name;
        image.save(QString::fromStdString((files.Path() / (std::string(name) + ".png")).string()));
    }
    // The export of the chart shown, and the workbook with its PSA sheet.
    dialogs.Answer(File("plane.png"));
    charts->setCurrentIndex(0);
    QTest::mouseClick(window->findChild<QPushButton*>("ExportCeaChartButton"), Qt::LeftButton);
    EXPECT_EQ(Bytes("plane.png").substr(1, 3), "PNG");
    dialogs.Answer(File("book"));
    QTest::mouseClick(window->findChild<QPushButton*>("ExportXlsxButton"), Qt::LeftButton);
    const std::string listing = files.Path().string() + "/list.txt";
    ASSERT_EQ(std::system(("unzip -l '" + File("book.xlsx").toStdString() + "' > '" + listing + "'").c_str()), 0);
    const std::string members = files.Read("list.txt");
    // Summary, CEA, PSA and three scenario sheets.
    EXPECT_NE(members.find("xl/worksheets/sheet6.xml"), std::string::npos) << members;
    EXPECT_EQ(messages.Shown.size(), 1u);
    // A new computation drops the draws of the rows before it.
    window->findChild<QSpinBox*>("EndYearBox")->setValue(2010);
    EXPECT_FALSE(window->Decision());
    EXPECT_TRUE(charts->isHidden());
}

// The program's report carries the comparison's cost-effectiveness section
// while the comparison window has a reference, with the window's numbers and
// its decision under uncertainty; without a comparison, the scenario window's
// own two runs under definitions of its own.
TEST_F(ComparisonWindowTest, TheReportCarriesTheCostEffectivenessOfTheComparison)
{
    QStandardPaths::setTestModeEnabled(true); // the report dialog's words in a test folder of settings
    THeldBackground background;
    background.AtOnce = true;
    TAnsweringModals answers([](QDialog& dialog) { dialog.accept(); });
    TMDIChild* document = New();
    TComparisonWindow* window = Open();
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(3); // the pessimistic row
    window->findChild<QSpinBox*>("CeaRunsBox")->setValue(20);
    QTest::mouseClick(window->findChild<QPushButton*>("CeaUncertaintyButton"), Qt::LeftButton);
    ASSERT_TRUE(window->Decision());

    const std::optional<TReportCea> cea = ComparisonReportCea(Main(), document->Workspace());
    ASSERT_TRUE(cea);
    EXPECT_EQ(cea->Names.size(), window->Rows().size());
    EXPECT_EQ(cea->Table.Reference, 2u);
    ASSERT_EQ(cea->Table.Outcomes.size(), window->Cea().Outcomes.size());
    for (std::size_t i = 0; i < cea->Table.Outcomes.size(); ++i) {
        EXPECT_EQ(cea->Table.Outcomes[i].ProgrammeCost, window->Cea().Outcomes[i].ProgrammeCost);
        EXPECT_EQ(cea->Table.Outcomes[i].Dalys, window->Cea().Outcomes[i].Dalys);
    }
    ASSERT_TRUE(cea->Decision);
    EXPECT_EQ(cea->Decision->Draws, 20u);
    EXPECT_FALSE(cea->Period); // the window's own period

    dialogs.Answer(File("report.pdf"));
    Main().findChild<QAction*>("FileReport1")->trigger();
    ASSERT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
    const QString text = PdfTextWithoutSpaces(File("report.pdf"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Затратыиэффективность")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Противбазовогосценария«%1»")
                                  .arg(QString::fromStdString(window->Rows()[2].Name).remove(QLatin1Char(' ')))));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Плоскостьзатраты-эффективность")));
    // The optimistic row dominates the pessimistic: its ICER is said in words
    // (wrapped in its narrow cell, so only their start is looked for).
    EXPECT_TRUE(text.contains(QString::fromUtf8("доминирует:")));

    // A comparison over another period says so.
    window->findChild<QSpinBox*>("EndYearBox")->setValue(window->Period().EndYear - 1);
    const std::optional<TReportCea> shorter = ComparisonReportCea(Main(), document->Workspace());
    ASSERT_TRUE(shorter && shorter->Period);
    EXPECT_EQ((*shorter->Period)[3], document->Workspace().EndYear - 1);

    // No reference, no comparison section; the window's definitions of its own
    // give the section of its two runs, the preset run the reference.
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(0);
    EXPECT_FALSE(ComparisonReportCea(Main(), document->Workspace()));
    TReportContent report = ScenarioWindowReport(*document, *windows->PaletteForm);
    EXPECT_FALSE(ScenarioWindowCea(*document, report)) << "the default definitions";
    THealthEconomicsSettings own;
    own.Wtp = 123456;
    document->SetHealthEconomics(own);
    report = ScenarioWindowReport(*document, *windows->PaletteForm);
    const std::optional<TReportCea> ownCea = ScenarioWindowCea(*document, report);
    ASSERT_TRUE(ownCea);
    const TCeaTable expected = ComparisonCea(report.Runs, 0, document->Workspace().MonthCount, own);
    ASSERT_EQ(ownCea->Table.Outcomes.size(), 2u);
    EXPECT_EQ(ownCea->Table.Reference, 0u);
    EXPECT_EQ(ownCea->Table.Incremental[1].NetMonetaryBenefit, expected.Incremental[1].NetMonetaryBenefit);
    EXPECT_EQ(ownCea->Names[0].toStdString(), report.Runs[0].Name);
}

// The batch runner gives the comparison window's cost-effectiveness numbers,
// bit for bit, for the same rows, period and reference.
TEST_F(ComparisonWindowTest, TheBatchRunnerGivesTheWindowsCostEffectivenessNumbers)
{
    TComparisonWindow* window = Open();
    window->findChild<QComboBox*>("ReferenceBox")->setCurrentIndex(3); // the pessimistic row
    const TModelWorkspace period = window->Period();
    const auto month = [](std::int32_t m, std::int32_t y) {
        return QStringLiteral("%1-%2").arg(y).arg(m, 2, 10, QLatin1Char('0'));
    };
    std::ostringstream out, err;
    const int status = RunCliArguments({"velmora-cli", "--data", QString::fromStdString(dataDir.Path().string()),
                                        "--start", month(period.StartMonth, period.StartYear), "--end",
                                        month(period.EndMonth, period.EndYear), "--scenario", "pessimistic", "--vs",
                                        "optimistic", "--reference", "pessimistic", "--summary", "-"},
                                       Dates().Today(), out, err);
    ASSERT_EQ(status, 0) << err.str();
    // The rows of the summary: a header, then one line a scenario.
    std::istringstream lines(out.str());
    std::vector<QStringList> rows;
    for (std::string line; std::getline(lines, line) && !line.empty();)
        rows.push_back(QString::fromStdString(line).split(QLatin1Char(',')));
    ASSERT_EQ(rows.size(), 3u) << out.str();
    const auto cell = [&rows](std::size_t row, const char* title) {
        const qsizetype c = rows[0].indexOf(QString::fromUtf8(title));
        EXPECT_GE(c, 0) << title;
        return c < 0 ? std::nan("") : rows[row].at(c).toDouble();
    };
    const auto rowOf = [window](TPreset preset) {
        for (std::size_t i = 0; i < window->Rows().size(); ++i)
            if (window->Rows()[i].Params == PresetParams(preset))
                return i;
        ADD_FAILURE() << "no row of the preset";
        return std::size_t{0};
    };
    const TCeaTable& cea = window->Cea();
    for (const auto& [line, preset] : {std::pair{1, TPreset::Pessimistic}, std::pair{2, TPreset::Optimistic}}) {
        const std::size_t r = rowOf(preset);
        EXPECT_EQ(cell(line, "Programme cost (discounted billion roubles)"), cea.Outcomes[r].ProgrammeCost);
        EXPECT_EQ(cell(line, "DALYs (discounted years)"), cea.Outcomes[r].Dalys);
        EXPECT_EQ(cell(line, "Net monetary benefit (billion roubles at the WTP)"),
                  *CeaValue(TCeaColumn::NetMonetaryBenefit, cea, r));
    }
    EXPECT_EQ(cell(2, "ICER per DALY averted (roubles per DALY)"),
              *CeaValue(TCeaColumn::IcerPerDaly, cea, rowOf(TPreset::Optimistic)));
}
