// The keyboard in the main window and its windows: the shortcuts of the action
// table, a mnemonic on every menu item, closing the free-standing windows and
// moving between the tabs of a scenario window, all with real key events.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "app/comparisonwindow.h"
#include "app/tornadowindow.h"
#include "charts/palette.h"
#include "support/find_child.h"
#include "support/velmora_app_fixture.h"

namespace {

class KeyboardTest : public TVelmoraAppTest {
protected:
    // The main window active, a new scenario window in it and its end-month box focused.
    QComboBox* FocusedBoxOfANewWindow()
    {
        ShowMain();
        QComboBox* box = New()->ComboBox(1);
        box->setFocus();
        return box;
    }
    void ShowMain()
    {
        Main().show();
        Main().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Main()));
    }
    static void ShowActive(QWidget& window)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // F6 and F9 pressed in target open the uncertainty and calibration dialogs.
    void ExpectTheKeysOpenTheirDialogs(QWidget& target)
    {
        const struct {
            Qt::Key Key;
            const char* Dialog;
        } cases[] = {
            {Qt::Key_F6, "UncertaintyDialog"},
            {Qt::Key_F9, "CalibrationDialog"},
        };
        for (const auto& c : cases) {
            modalShown.clear();
            QTest::keyClick(&target, c.Key);
            ASSERT_EQ(modalShown.size(), 1u) << c.Dialog;
            EXPECT_EQ(modalShown[0]->objectName(), c.Dialog);
        }
    }
    static void Press(QWidget& target, const QKeySequence& key)
    {
        const QKeyCombination combination = key[0];
        QTest::keyClick(&target, combination.key(), combination.keyboardModifiers());
    }
};

TEST_F(KeyboardTest, ActionsHaveTheirShortcutsAndNoTwoShareOne)
{
    const struct {
        const char* Action;
        const char* Key;
    } cases[] = {
        {"FileNew1", "Ctrl+N"},
        {"FileOpen1", "Ctrl+O"},
        {"FileSave1", "Ctrl+S"},
        {"FileSaveAs1", "Ctrl+A"},
        {"FileOpenScenario1", "Ctrl+Shift+O"},
        {"FileSaveScenario1", "Ctrl+Shift+S"},
        {"FileReport1", "Ctrl+P"},
        {"AnalysisCharts1", "F5"},
        {"AnalysisUncertainty1", "F6"},
        {"AnalysisSensitivity1", "F7"},
        {"AnalysisCompare1", "F8"},
        {"AnalysisCalibration1", "F9"},
    };
    for (const auto& c : cases) {
        const QAction* action = Main().findChild<QAction*>(c.Action);
        ASSERT_NE(action, nullptr) << c.Action;
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.Key))) << c.Action;
    }
    EXPECT_EQ(Main().findChild<QAction*>("FileCloseItem")->shortcut(), QKeySequence("Ctrl+E"));

    std::map<QString, QString> owners;
    for (const QAction* action : Main().findChild<QObject*>("ActionList1")->findChildren<QAction*>()) {
        if (action->shortcut().isEmpty())
            continue;
        const auto [at, added] = owners.emplace(action->shortcut().toString(), action->objectName());
        EXPECT_TRUE(added) << action->shortcut().toString().toStdString() << ": " << at->second.toStdString() << " and "
                           << action->objectName().toStdString();
    }
}

// The window menu's "&Все" and "Встык по &вертикали" share their letter from
// the start; the other menus' letters are all different.
TEST_F(KeyboardTest, EveryMenuItemHasAMnemonicOfItsOwn)
{
    for (const QAction* menuAction : Main().menuBar()->actions()) {
        const bool ownLetters = menuAction->objectName() != QStringLiteral("Window1Action");
        std::map<QChar, QString> taken;
        for (const QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QString text = item->text();
            const qsizetype at = text.indexOf(u'&');
            ASSERT_TRUE(at >= 0 && at + 1 < text.size()) << text.toStdString();
            const auto [owner, added] = taken.emplace(text[at + 1].toLower(), text);
            EXPECT_TRUE(added || !ownLetters) << text.toStdString() << " and " << owner->second.toStdString();
        }
    }
}

TEST_F(KeyboardTest, F5InABoxRunsTheScenariosAndShowsTheCharts)
{
    QComboBox* box = FocusedBoxOfANewWindow();
    ASSERT_FALSE(windows->PaletteForm->isVisible());
    QTest::keyClick(box, Qt::Key_F5);
    EXPECT_TRUE(windows->PaletteForm->isVisible());
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(KeyboardTest, FunctionKeysOpenTheAnalysisDialogs) { ExpectTheKeysOpenTheirDialogs(*FocusedBoxOfANewWindow()); }

// After "Диаграммы" the chart window stays in front with the focus; the analysis
// keys still act on the scenario window in front of the frame, and none of them
// means anything else in the chart window.
TEST_F(KeyboardTest, AnalysisKeysWorkInTheChartWindow)
{
    QComboBox* box = FocusedBoxOfANewWindow();
    TMDIChild* document = Main().ActiveDocument();
    ASSERT_TRUE(document);
    QTest::keyClick(box, Qt::Key_F5);
    TPaletteForm& palette = *windows->PaletteForm;
    ASSERT_TRUE(palette.isVisible());
    ShowActive(palette);
    std::set<const QAction*> actions;
    for (const QAction* action : palette.findChildren<QAction*>())
        actions.insert(action);
    for (const QAction* action : palette.actions())
        actions.insert(action);
    for (const char* key : {"F5", "F6", "F7", "F8", "F9"}) {
        const QKeySequence sequence(QString::fromLatin1(key));
        EXPECT_EQ(std::ranges::count_if(actions, [&](const QAction* a) { return a->shortcut() == sequence; }), 1)
            << key;
    }
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &palette;
    ASSERT_EQ(target->window(), &palette);
    ExpectTheKeysOpenTheirDialogs(*target);
    EXPECT_EQ(Main().ActiveDocument(), document);
}

TEST_F(KeyboardTest, EscapeAndCtrlWCloseTheComparisonAndTornadoWindows)
{
    for (const QKeySequence key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        ShowMain();
        QTest::keyClick(&Main(), Qt::Key_F8);
        QPointer<TComparisonWindow> comparison = Main().findChild<TComparisonWindow*>("ComparisonForm");
        ASSERT_FALSE(comparison.isNull()) << "F8 opens the comparison window";
        ShowActive(*comparison);
        Press(*comparison, key);
        EXPECT_FALSE(comparison && comparison->isVisible());

        QPointer<TTornadoWindow> tornado = new TTornadoWindow(TSensitivityResult{}, New(), &Main());
        ShowActive(*tornado);
        Press(*tornado, key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(tornado.isNull()) << "closed and deleted";
    }
}

TEST_F(KeyboardTest, CtrlTabAndCtrlPageKeysMoveBetweenTheFourTabs)
{
    const struct {
        const char* Key;
        int Tab;
    } steps[] = {
        {"Ctrl+Tab", 1},       {"Ctrl+PgDown", 2},    {"Ctrl+Tab", 3},  {"Ctrl+PgDown", 0}, // round to the first
        {"Ctrl+Shift+Tab", 3},                                                              // and back to the last
        {"Ctrl+PgUp", 2},      {"Ctrl+Shift+Tab", 1}, {"Ctrl+PgUp", 0},
    };
    QComboBox* box = FocusedBoxOfANewWindow();
    auto* tabs = Child<QTabBar>(*Main().CurrentDocument(), "TabControl1");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->currentIndex(), TMDIChild::BaselineTab);
    for (const auto& step : steps) {
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        Press(*focused, QKeySequence(QString::fromLatin1(step.Key)));
        EXPECT_EQ(tabs->currentIndex(), step.Tab) << step.Key;
    }
}

// Tab in the description moves the focus on, as from a read-only box, and
// Shift+Tab comes back; neither types a tab into the text.
TEST_F(KeyboardTest, TabInTheDescriptionMovesTheFocusOn)
{
    ShowMain();
    TMDIChild* document = New();
    auto* memo = Child<QPlainTextEdit>(*document, "Memo3");
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo);
    const QString text = memo->toPlainText();
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), text);
}

} // namespace
