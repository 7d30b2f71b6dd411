// Paths in the scenario window: a user box's context menu opens the path
// editor; the linear-transition shortcut, OK running the path, the read-only
// box with its tool tip, "Убрать путь", and every bad cell refused naming its
// row and field (the shared table of bad paths), all by real clicks and keys.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/paramentry.h"
#include "app/patheditor.h"
#include "model/modelrun.h"
#include "model/parameters.h"
#include "scenario_window_fixture.h"
#include "support/path_refusals.h"
#include "support/recording_modals.h"

namespace {

class TPathEditing : public TScenarioWindowTest {
protected:
    // The editor that the context menu item of user box n opens.
    TPathEditor* OpenEditor(TMDIChild& window, int n)
    {
        std::unique_ptr<QMenu> menu(window.UserBoxMenu(n));
        auto* item = menu->findChild<QAction*>(QStringLiteral("PathAction"));
        if (!item)
            return nullptr;
        const std::size_t before = modals.Shown.size();
        item->trigger();
        if (modals.Shown.size() != before + 1)
            return nullptr;
        auto* editor = qobject_cast<TPathEditor*>(modals.Shown.back());
        if (editor) {
            editor->show();
            Activate(*editor);
        }
        return editor;
    }

    static void Click(QWidget& dialog, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
    }

    static void TypeOver(QWidget& dialog, const char* name, const QString& text)
    {
        QWidget* box = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        if (auto* combo = qobject_cast<QComboBox*>(box))
            box = combo->lineEdit();
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    TRecordingModals modals;
};

constexpr int ArvBox = 4;         // ArvCoverage
constexpr int MultiplierBox = 17; // Multiplier

int UserBoxOf(const char* param)
{
    const TParameterInfo* parameter = FindParameter(param);
    for (const TParameterRow& row : ParameterRows)
        if (parameter && row.Field == parameter->Member)
            return row.UserBox;
    return 0;
}

} // namespace

TEST_F(TPathEditing, LinearTransitionRunsAndRemovingThePathBringsTheConstantBack)
{
    TMDIChild& window = NewUserTabWindow();
    const double constant = Workspace().UserParams.ArvCoverage;
    TPathEditor* editor = OpenEditor(window, ArvBox);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->RowCount(), 1); // the constant from the first forecast month

    // From the constant in October 2002 to 50 by December 2006.
    Click(*editor, "LinearTransitionButton");
    ASSERT_EQ(modals.Shown.size(), 2u);
    QDialog& ramp = *modals.Shown.back();
    ramp.show();
    Activate(ramp);
    TypeOver(ramp, "TargetValue", "50");
    TypeOver(ramp, "EndMonth", "December");
    TypeOver(ramp, "EndYear", "2006");
    Click(ramp, "OkButton");
    EXPECT_EQ(ramp.result(), QDialog::Accepted);
    ASSERT_EQ(editor->RowCount(), 2);
    EXPECT_EQ(Child<QLineEdit>(*editor, "KnotYear2")->text(), "2006");
    EXPECT_EQ(Child<QLineEdit>(*editor, "KnotValue2")->text(), "50");

    Click(*editor, "OkButton");
    EXPECT_TRUE(messages.Shown.empty()) << messages.Shown.front().Text.toStdString();
    const TParamPath expected{
        {{CalendarMonth(2002, 10), constant, TPathShape::Linear}, {CalendarMonth(2006, 12), 50, TPathShape::Linear}}};
    const TParamPath* path = Workspace().UserParams.Paths.Find(&TScenarioParams::ArvCoverage);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(*path, expected);

    // The box shows month 0's value, read-only, with the path as its tool tip.
    QComboBox& box = *window.ComboBox(ArvBox);
    EXPECT_EQ(box.currentText(), FormatNumber(constant));
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
    EXPECT_EQ(box.toolTip(), FormatNumber(constant) + QString::fromUtf8(" → 50, 2002-10 … 2006-12, linear"));

    // The window ran the path: the user-defined run is the one with the path.
    TRunResults expectedRun;
    RunModel(Workspace(), Workspace().UserParams, expectedRun);
    EXPECT_EQ(Workspace().UserRun.HivDeaths, expectedRun.HivDeaths);
    TScenarioParams withoutPath = Workspace().UserParams;
    withoutPath.Paths = {};
    TRunResults constantRun;
    RunModel(Workspace(), withoutPath, constantRun);
    EXPECT_NE(Workspace().UserRun.HivDeaths, constantRun.HivDeaths);
    EXPECT_EQ(Child<QLineEdit>(window, "Edit17")->text(), FormatNumber(expectedRun.GdpPresentValue));

    // Typing into the read-only box changes nothing.
    TypeInto(box, "77");
    Leave();
    EXPECT_EQ(Workspace().UserParams.ArvCoverage, constant);

    // "Убрать путь" puts the constant back.
    std::unique_ptr<QMenu> menu(window.UserBoxMenu(ArvBox));
    auto* remove = menu->findChild<QAction*>(QStringLiteral("RemovePathAction"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_TRUE(Workspace().UserParams.Paths.Empty());
    EXPECT_FALSE(box.lineEdit()->isReadOnly());
    EXPECT_EQ(box.toolTip(), QString());
    EXPECT_EQ(box.currentText(), FormatNumber(constant));
    EXPECT_EQ(Workspace().UserRun.HivDeaths, constantRun.HivDeaths);
}

TEST_F(TPathEditing, ParametersThatTakeNoPathOfferNone)
{
    TMDIChild& window = NewUserTabWindow();
    for (int n : {MultiplierBox, UserBoxOf("PreventionBudget")}) {
        std::unique_ptr<QMenu> menu(window.UserBoxMenu(n));
        EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("PathAction")), nullptr) << n;
    }
    std::unique_ptr<QMenu> menu(window.UserBoxMenu(ArvBox));
    ASSERT_NE(menu->findChild<QAction*>(QStringLiteral("RemovePathAction")), nullptr);
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("RemovePathAction"))->isEnabled());
}

// The shared table: each bad path typed into the editor is refused at OK
// with a message naming its row and field, and nothing is applied.
TEST_F(TPathEditing, EveryBadCellIsRefusedNamingRowAndField)
{
    TMDIChild& window = NewUserTabWindow();
    const TScenarioParams before = Workspace().UserParams;
    for (const TPathRefusal& row : PathRefusals()) {
        if (!row.InEditor)
            continue;
        const int n = UserBoxOf(row.Param);
        ASSERT_NE(n, 0) << row.Param;
        TPathEditor* editor = OpenEditor(window, n);
        ASSERT_NE(editor, nullptr) << row.What;
        while (editor->RowCount() < static_cast<int>(row.Knots.size()))
            Click(*editor, "AddKnotButton");
        for (std::size_t k = 0; k < row.Knots.size(); ++k) {
            const QString month = QLatin1String(row.Knots[k].Month);
            const std::string i = std::to_string(k + 1);
            TypeOver(*editor, ("KnotYear" + i).c_str(), month.left(4));
            TypeOver(*editor, ("KnotMonth" + i).c_str(), month.mid(5));
            TypeOver(*editor, ("KnotValue" + i).c_str(), QLatin1String(row.Knots[k].Value));
        }
        messages.Shown.clear();
        Click(*editor, "OkButton");
        ASSERT_EQ(messages.Shown.size(), 1u) << row.What;
        const QString text = messages.Shown.front().Text;
        EXPECT_TRUE(text.startsWith(QLatin1String("!!!"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Строка %1").arg(row.BadKnot)))
            << row.What << ": " << text.toStdString();
        // The month of a knot is a month box and a year box here.
        const bool yearPart = QLatin1String(row.Knots[row.BadKnot - 1].Month).startsWith(QLatin1String("0000"));
        const char* field = QLatin1String(row.BadField) == QLatin1String("value") ? "значение"
                            : yearPart                                            ? "год"
                                                                                  : "месяц";
        EXPECT_TRUE(text.contains(QString::fromUtf8(field))) << row.What << ": " << text.toStdString();
        EXPECT_NE(editor->result(), QDialog::Accepted) << row.What;
        EXPECT_EQ(Workspace().UserParams, before) << row.What;
        editor->reject();
    }
}

// "Политики во времени...": one editor for the whole set. It opens on the
// box's parameter; choosing another keeps what was typed for the first; a bad
// row keeps the editor on its parameter; OK puts every path in place and runs.
TEST_F(TPathEditing, TheWholeSetIsEditedInOneEditor)
{
    TMDIChild& window = NewUserTabWindow();
    const int taxBox = UserBoxOf("TaxRate");
    const double arv = Workspace().UserParams.ArvCoverage;
    const std::size_t before = modals.Shown.size();
    window.EditPaths(ArvBox);
    ASSERT_EQ(modals.Shown.size(), before + 1);
    auto* editor = qobject_cast<TPathEditor*>(modals.Shown.back());
    ASSERT_NE(editor, nullptr);
    editor->show();
    Activate(*editor);
    auto* parameters = Child<QComboBox>(*editor, "PathParameterBox");
    // The fifteen parameters that take a path, none of the two that take none.
    ASSERT_EQ(parameters->count(), 15);
    for (int i = 0; i < parameters->count(); ++i)
        EXPECT_FALSE(parameters->itemText(i).contains(
            QString::fromStdString(ParameterCaption(*FindParameter(&TScenarioParams::Multiplier)))));
    EXPECT_EQ(parameters->currentText(),
              QString::fromStdString(ParameterCaption(*FindParameter(&TScenarioParams::ArvCoverage))));

    // ArvCoverage: a second knot at 60 in December 2005.
    Click(*editor, "AddKnotButton");
    TypeOver(*editor, "KnotYear2", "2005");
    TypeOver(*editor, "KnotMonth2", "12");
    TypeOver(*editor, "KnotValue2", "60");
    const auto indexOf = [parameters](double TScenarioParams::*member) {
        const QString caption = QString::fromStdString(ParameterCaption(*FindParameter(member)));
        for (int i = 0; i < parameters->count(); ++i)
            if (parameters->itemText(i).startsWith(caption))
                return i;
        return -1;
    };
    const int taxIndex = indexOf(&TScenarioParams::TaxRate), arvIndex = indexOf(&TScenarioParams::ArvCoverage);
    ASSERT_GE(taxIndex, 0);
    ASSERT_GE(arvIndex, 0);
    ASSERT_TRUE(editor->ShowEntry(static_cast<std::size_t>(taxIndex)));
    EXPECT_TRUE(parameters->itemText(arvIndex).endsWith(QString::fromUtf8(" — путь")))
        << "ArvCoverage is marked as on a path";
    ASSERT_EQ(editor->RowCount(), 1); // TaxRate's constant

    // A bad TaxRate row: the editor stays on TaxRate, and says why.
    Click(*editor, "AddKnotButton");
    TypeOver(*editor, "KnotValue2", "x");
    messages.Shown.clear();
    EXPECT_FALSE(editor->ShowEntry(static_cast<std::size_t>(arvIndex)));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_TRUE(messages.Shown[0].Text.contains(QStringLiteral("Строка 2"))) << messages.Shown[0].Text.toStdString();
    EXPECT_EQ(parameters->currentIndex(), taxIndex);
    TypeOver(*editor, "KnotValue2", "30");
    Click(*editor, "OkButton");
    EXPECT_EQ(editor->result(), QDialog::Accepted);

    const TParamPath* arvPath = Workspace().UserParams.Paths.Find(&TScenarioParams::ArvCoverage);
    const TParamPath* taxPath = Workspace().UserParams.Paths.Find(&TScenarioParams::TaxRate);
    ASSERT_NE(arvPath, nullptr);
    ASSERT_NE(taxPath, nullptr);
    EXPECT_EQ(*arvPath, (TParamPath{{{CalendarMonth(2002, 10), arv}, {CalendarMonth(2005, 12), 60}}}));
    ASSERT_EQ(taxPath->Knots.size(), 2u);
    EXPECT_EQ(taxPath->Knots[1].Value, 30);
    EXPECT_EQ(Workspace().UserParams.Paths.Entries().size(), 2u) << "parameters not touched keep their constant";
    EXPECT_TRUE(window.ComboBox(ArvBox)->lineEdit()->isReadOnly());
    EXPECT_TRUE(window.ComboBox(taxBox)->lineEdit()->isReadOnly());
    TRunResults expected;
    RunModel(Workspace(), Workspace().UserParams, expected);
    EXPECT_EQ(Workspace().UserRun.GdpLevel, expected.GdpLevel);

    // "Убрать путь" of the set takes TaxRate's path away at OK.
    window.EditPaths(taxBox);
    auto* again = qobject_cast<TPathEditor*>(modals.Shown.back());
    ASSERT_NE(again, nullptr);
    again->show();
    Activate(*again);
    Click(*again, "RemovePathButton");
    Click(*again, "OkButton");
    EXPECT_EQ(Workspace().UserParams.Paths.Find(&TScenarioParams::TaxRate), nullptr);
    EXPECT_NE(Workspace().UserParams.Paths.Find(&TScenarioParams::ArvCoverage), nullptr);
    EXPECT_FALSE(window.ComboBox(taxBox)->lineEdit()->isReadOnly());

    // OK with nothing touched changes nothing.
    const TParamPaths pathsBefore = Workspace().UserParams.Paths;
    window.EditPaths(UserBoxOf("CareCoverage"));
    auto* untouched = qobject_cast<TPathEditor*>(modals.Shown.back());
    ASSERT_NE(untouched, nullptr);
    untouched->show();
    Activate(*untouched);
    Click(*untouched, "OkButton");
    EXPECT_EQ(untouched->result(), QDialog::Accepted);
    EXPECT_EQ(Workspace().UserParams.Paths, pathsBefore);
}
