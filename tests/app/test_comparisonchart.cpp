// The comparison window's table as the user reads it: headers with their
// whole text in a tool tip, a scenario file ticked for the chart once added,
// a ninth tick refused with a message, and the reference row marked.
#include <QComboBox>
#include <QLocale>
#include <QTableWidget>

#include "app/comparisonwindow.h"
#include "model/comparison.h"
#include "model/presets.h"
#include "scenario/scenariodoc.h"
#include "support/velmora_app_fixture.h"

namespace {

class ComparisonChartTest : public TVelmoraAppTest {
protected:
    QString WriteDoc(const std::string& name, double arvCoverage) const
    {
        TScenarioDoc doc;
        doc.Name = name;
        doc.Params = PresetParams(TPreset::Baseline);
        doc.Params.ArvCoverage = arvCoverage;
        doc.EndMonth = 12;
        doc.EndYear = 2006;
        return QString::fromStdString(files.Write(name + ".vsc", WriteScenarioDoc(doc)));
    }
    static QTableWidgetItem* NameItem(QTableWidget& table, const std::string& name)
    {
        for (int r = 0; r < table.rowCount(); ++r)
            if (table.item(r, 0)->text() == QString::fromStdString(name))
                return table.item(r, 0);
        return nullptr;
    }
};

TEST_F(ComparisonChartTest, FilesAreTickedUpToEightLinesAndTheReferenceIsMarked)
{
    Main().AnalysisCompare1Execute();
    auto* window = Main().findChild<TComparisonWindow*>(QStringLiteral("ComparisonForm"));
    ASSERT_NE(window, nullptr);
    auto& table = *window->findChild<QTableWidget*>(QStringLiteral("SummaryTable"));
    EXPECT_EQ(table.horizontalHeaderItem(1)->toolTip(), table.horizontalHeaderItem(1)->text().replace('\n', ' '));
    EXPECT_TRUE(table.horizontalHeaderItem(1)->text().contains('\n')); // caption over unit

    // Treatment costs in million roubles, where the scenarios' differences show.
    const auto treatment = static_cast<int>(TSummaryColumn::TreatmentCost) + 1;
    EXPECT_TRUE(table.horizontalHeaderItem(treatment)->text().contains(QStringLiteral("(млн. руб.)")));
    int costly = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        const QTableWidgetItem* cell = table.item(r, treatment);
        const double trillions = cell->data(Qt::UserRole).toDouble(); // the exact value
        costly += trillions > 0;
        EXPECT_EQ(cell->text(), QLocale().toString(trillions * 1e6, 'f', 1));
    }
    EXPECT_GT(costly, 0);

    ASSERT_EQ(table.rowCount(), 3); // the presets, all ticked
    for (int i = 0; i < 5; ++i) {
        const std::string name = "file " + std::to_string(i);
        ASSERT_TRUE(window->AddScenarioFile(WriteDoc(name, 10.0 * (i + 1))));
        ASSERT_NE(NameItem(table, name), nullptr);
        EXPECT_EQ(NameItem(table, name)->checkState(), Qt::Checked) << name;
    }
    EXPECT_TRUE(messages.Shown.empty());
    // A ninth: not ticked, and the user is told why.
    ASSERT_TRUE(window->AddScenarioFile(WriteDoc("ninth", 95)));
    EXPECT_EQ(NameItem(table, "ninth")->checkState(), Qt::Unchecked);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral("8")));
    // Ticking it by hand is refused the same way, until another is unticked.
    NameItem(table, "ninth")->setCheckState(Qt::Checked);
    EXPECT_EQ(NameItem(table, "ninth")->checkState(), Qt::Unchecked);
    EXPECT_EQ(messages.Shown.size(), 2u);
    NameItem(table, "file 0")->setCheckState(Qt::Unchecked);
    NameItem(table, "ninth")->setCheckState(Qt::Checked);
    EXPECT_EQ(NameItem(table, "ninth")->checkState(), Qt::Checked);
    EXPECT_EQ(messages.Shown.size(), 2u);

    // The reference row stands out, with a tool tip that says what it is.
    auto* reference = window->findChild<QComboBox*>(QStringLiteral("ReferenceBox"));
    ASSERT_NE(reference, nullptr);
    reference->setCurrentIndex(reference->findText(QStringLiteral("file 2")));
    EXPECT_TRUE(NameItem(table, "file 2")->font().bold());
    EXPECT_FALSE(NameItem(table, "file 2")->toolTip().isEmpty());
    EXPECT_FALSE(NameItem(table, "file 1")->font().bold());
}

} // namespace
