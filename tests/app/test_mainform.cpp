// The main window: scenario window numbering, CurrentDocument, Exit, menus,
// tool bar, hints, window actions, edit actions and the About box.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/about.h"
#include "app/documentfile.h"
#include "app/scenariofile.h"
#include "support/find_child.h"
#include "support/font_coverage.h"
#include "support/velmora_app_fixture.h"

namespace {

// Gives the titles of the main window's scenario windows in the order Documents() lists them, so a
// test can check the whole numbering with one comparison.
QStringList Captions(const TMainForm& main)
{
    QStringList captions;
    for (TMDIChild* document : main.Documents())
        captions << document->windowTitle();
    return captions;
}

// Gives the object names of a menu's actions in menu order; QMenu::actions() includes separators,
// so their names take a place in the list too.
QStringList ItemNames(const QMenu& menu)
{
    QStringList names;
    for (const QAction* action : menu.actions())
        names << action->objectName();
    return names;
}

} // namespace

// Adds to the application fixture a helper that puts the keyboard focus in a new scenario window.
class MainFormTest : public TVelmoraAppTest {
protected:
    // The main window active and the end-month box of a new scenario window focused.
    QComboBox* FocusedBoxOfANewWindow()
    {
        // The main window is shown and must become active before the box takes the focus;
        // otherwise QApplication::focusWidget() stays empty and the edit actions and key presses
        // that follow have no target.
        Main().show();
        Main().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Main()));
        QComboBox* box = New()->ComboBox(1);
        box->setFocus();
        return box;
    }
};

// A fresh main window has its fixed title, origin and size, holds no scenario window, and
// CurrentDocument() is null while none is open.
TEST_F(MainFormTest, StartsEmptyWithCaptionAndGeometry)
{
    EXPECT_EQ(Main().windowTitle(), "Velmora");
    EXPECT_EQ(Main().pos(), QPoint(0, 0));
    EXPECT_EQ(Main().size(), QSize(768, 570));
    EXPECT_EQ(Main().DocumentCount(), 0);
    EXPECT_EQ(Main().CurrentDocument(), nullptr);
}

// New numbers a window by the count of open windows plus one, not by a running counter. Traced:
// two windows give 1 and 2; closing the first leaves a count of 1, so the third is numbered 2
// again and two windows share the title "Untitled 2.hiv". The newest window becomes
// CurrentDocument().
TEST_F(MainFormTest, NewNumbersByOpenWindows)
{
    TMDIChild* first = New();
    New();
    EXPECT_EQ(Captions(Main()), QStringList({"Untitled 1.hiv", "Untitled 2.hiv"}));
    Close(first);
    ASSERT_EQ(Main().DocumentCount(), 1);
    TMDIChild* third = New();
    EXPECT_EQ(third->windowTitle(), "Untitled 2.hiv");
    EXPECT_EQ(Captions(Main()), QStringList({"Untitled 2.hiv", "Untitled 2.hiv"}));
    EXPECT_EQ(Main().CurrentDocument(), third);
}

// The main window is shown first so that isVisible() on the new sub-window can be true; each new
// window takes the fixed rectangle at the area's top-left.
TEST_F(MainFormTest, NewWindowSitsTopLeftAndIsShown)
{
    Main().show();
    QMdiSubWindow* sub = SubWindow(New());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->geometry(), QRect(0, 0, 600, 463));
    EXPECT_TRUE(sub->isVisible());
}

// A window opened from a file counts as open for the numbering: with that one window open, the
// next New gives "Untitled 2.hiv". The opened window's title is the full path the dialog double
// answered.
TEST_F(MainFormTest, OpenedFileCountsForTheNextNumber)
{
    const QString name = File("kept.hiv");
    ASSERT_TRUE(WriteScenarioFile(name, TScenarioLists{}));
    dialogs.Answer(name);
    Main().FileOpen1Execute();
    EXPECT_EQ(Main().CurrentDocument()->windowTitle(), name);
    EXPECT_EQ(New()->windowTitle(), "Untitled 2.hiv");
}

// Making the older window active must not redirect Save or Save As: both act on CurrentDocument(),
// here the newer window. An untitled window makes Save ask for a name, offering its title; the
// saved file holds parameter box 5's list as a "ComboBox_5" line and one line per item, each
// ending in CRLF. Save As then offers the current file name and retitles only that window.
TEST_F(MainFormTest, SaveAndSaveAsActOnCurrentDocumentNotTheActiveWindow)
{
    TMDIChild* older = New();
    TMDIChild* newer = New();
    SetComboBoxList(*newer->ParameterBox(5), {"7"});
    Main().MdiArea()->setActiveSubWindow(SubWindow(older));
    ASSERT_EQ(Main().MdiArea()->activeSubWindow(), SubWindow(older));

    dialogs.Answer(File("newer.hiv"));
    Main().FileSave1Execute(); // "Untitled": asks for a name
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Request.FileName, "Untitled 2.hiv");
    EXPECT_EQ(newer->windowTitle(), File("newer.hiv"));
    EXPECT_EQ(older->windowTitle(), "Untitled 1.hiv");
    EXPECT_NE(Bytes("newer.hiv").find("ComboBox_5\r\n7\r\n"), std::string::npos);

    dialogs.Answer(File("again.hiv"));
    Main().FileSaveAs1Execute();
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(dialogs.Asked[1].Request.FileName, File("newer.hiv"));
    EXPECT_EQ(newer->windowTitle(), File("again.hiv"));
    EXPECT_EQ(older->windowTitle(), "Untitled 1.hiv");
}

// With no window open, neither command asks anything. A window that is closed but not yet deleted
// already stops being CurrentDocument(), and Save does not fall back to the older window; Save As
// after the deletion has been flushed does not either.
TEST_F(MainFormTest, SaveDoesNothingWithoutAnOpenCurrentDocument)
{
    Main().FileSave1Execute();
    Main().FileSaveAs1Execute();
    EXPECT_TRUE(dialogs.Asked.empty());

    TMDIChild* older = New();
    TMDIChild* newer = New();
    SubWindow(newer)->close(); // closed, deletion still pending
    EXPECT_EQ(Main().CurrentDocument(), nullptr);
    Main().FileSave1Execute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Main().FileSaveAs1Execute();
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_EQ(older->windowTitle(), "Untitled 1.hiv");
    EXPECT_TRUE(messages.Shown.empty());
}

// Exit hides the main window even with an edited, unsaved window open, and raises no file dialog,
// message or modal dialog.
TEST_F(MainFormTest, ExitClosesAtOnceWithoutQuestions)
{
    Main().show();
    TMDIChild* document = New();
    document->ParameterBox(5)->setEditText("123");
    Main().findChild<QAction*>("FileExit1")->trigger();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_TRUE(modalShown.empty());
}

// Each menu is found by object name; its title and its items' object names must match in order.
TEST_F(MainFormTest, MenusHoldTheirItemsInOrder)
{
    const struct {
        const char* Menu;
        const char* Title;
        QStringList Items;
    } menus[] = {
        {"File1",
         "&Файл",
         {"FileNewItem", "FileOpenItem", "FileCloseItem", "FileSaveItem", "FileSaveAsItem", "FileOpenScenarioItem",
          "FileSaveScenarioItem", "FileExportResultsItem", "FileExportChartsItem", "FileReportItem",
          "FileImportObservationsItem", "FileSaveObservationTemplateItem", "FilePasteObservationsItem", "N1",
          "FileExitItem"}},
        {"Edit1", "Редактировать", {"CutItem", "CopyItem", "PasteItem"}},
        {"Window1",
         "&Окно(а)",
         {"WindowCascadeItem", "WindowTileItem", "WindowTileItem2", "WindowMinimizeItem", "WindowArrangeItem"}},
        {"Analysis1",
         "&Анализ",
         {"AnalysisChartsItem", "AnalysisUncertaintyItem", "AnalysisClearBandsItem", "AnalysisSensitivityItem",
          "AnalysisCompareItem", "AnalysisCalibrationItem", "AnalysisPoliciesItem"}},
        {"Help1", "&Помощь", {"HelpAboutItem"}},
    };
    // The menu bar's own actions carry the menu titles, so their order is the order of the menus
    // on the bar.
    QStringList order;
    for (const QAction* action : Main().menuBar()->actions())
        order << action->text();
    EXPECT_EQ(order, QStringList({"&Файл", "Редактировать", "&Окно(а)", "&Анализ", "&Помощь"}));
    for (const auto& m : menus) {
        auto* menu = Main().findChild<QMenu*>(m.Menu);
        ASSERT_NE(menu, nullptr) << m.Menu;
        EXPECT_EQ(menu->title(), QString::fromUtf8(m.Title));
        EXPECT_EQ(ItemNames(*menu), m.Items) << m.Menu;
    }
}

// A menu item copies its action's text and shortcut unless it sets its own. The Save As item adds
// an icon its action lacks, the Close item adds Ctrl+E to an action with no shortcut, and both
// tile items carry texts that differ from their actions' texts.
TEST_F(MainFormTest, ItemsTakeTheirActionUnlessTheyHaveTheirOwn)
{
    const auto item = [&](const char* name) { return Main().findChild<QAction*>(name); };
    EXPECT_EQ(item("FileNewItem")->text(), "&Новый");
    EXPECT_EQ(item("FileNewItem")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(item("FileSaveAsItem")->shortcut(), QKeySequence("Ctrl+A"));
    EXPECT_EQ(item("FileSaveAs1")->shortcut(), QKeySequence("Ctrl+A"));
    EXPECT_TRUE(item("FileSaveAs1")->icon().isNull());
    EXPECT_FALSE(item("FileSaveAsItem")->icon().isNull());
    EXPECT_TRUE(item("FileClose1")->shortcut().isEmpty());
    EXPECT_EQ(item("FileCloseItem")->shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_EQ(item("WindowTileHorizontal1")->text(), "Встык &горизонтали");
    EXPECT_EQ(item("WindowTileItem")->text(), "Встык по &горизонтали");
    EXPECT_EQ(item("WindowTileVertical1")->text(), "Встык по  &вертикали");
    EXPECT_EQ(item("WindowTileItem2")->text(), "Встык по &вертикали");
}

// The Save and Save As items stay hidden until a first window exists, and once shown they remain
// visible after that window is closed and the count is back to zero; Close and tool button 2 are
// visible from the start.
TEST_F(MainFormTest, SaveItemsHiddenUntilTheFirstWindowAndStayShown)
{
    Main().show();
    const auto visible = [&](const char* name) { return Main().findChild<QAction*>(name)->isVisible(); };
    EXPECT_FALSE(visible("FileSaveItem"));
    EXPECT_FALSE(visible("FileSaveAsItem"));
    EXPECT_TRUE(visible("FileCloseItem"));
    EXPECT_TRUE(Main().findChild<QToolButton*>("ToolButton2")->isVisible());
    Close(New());
    EXPECT_EQ(Main().DocumentCount(), 0);
    EXPECT_TRUE(visible("FileSaveItem"));
    EXPECT_TRUE(visible("FileSaveAsItem"));
    EXPECT_TRUE(visible("FileCloseItem"));
}

// Each hint is read through the "toolTip" and "statusTip" properties, so actions, menu items, tool
// buttons and a menu-bar action can all be checked with the same lookup.
TEST_F(MainFormTest, HintsSplitAtTheBar)
{
    const struct {
        const char* Name;
        const char* ToolTip;
        const char* StatusTip;
    } cases[] = {
        {"FileNew1", "New", "Create a new file"},
        {"FileSaveAs1", "Save As", "Save current file with different name"},
        {"HelpAbout1", "About", "Displays program information, version number, and copyright"},
        {"WindowCascade1", "Cascade", "Cascade"},
        {"FileOpenItem", "Open", "Open a file"},
        {"ToolButton9", "New", "Creat new file"},
        {"ToolButton2", "Save", "Save current file"},
        {"ToolButton4", "Cut", "Cut to clipboard and paste later"},
        {"ToolButton8", "Cascade", "Cascade"},
        {"ToolButton10", "Tile horizontally", "Tile horizontally"},
        {"File1Action", "File related commands", "File related commands"},
    };
    for (const auto& c : cases) {
        QObject* target = Main().findChild<QObject*>(c.Name);
        ASSERT_NE(target, nullptr) << c.Name;
        EXPECT_EQ(target->property("toolTip").toString(), c.ToolTip) << c.Name;
        EXPECT_EQ(target->property("statusTip").toString(), c.StatusTip) << c.Name;
    }
}

// A synthetic enter event, with the same point as local, scene and global position, stands for the
// mouse arriving over the button; the status bar must then show that button's status tip.
TEST_F(MainFormTest, StatusBarShowsTheLongHintOfTheButtonUnderTheMouse)
{
    Main().show();
    auto* button = Main().findChild<QToolButton*>("ToolButton9");
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(Main().statusBar()->currentMessage(), "Creat new file");
}

// Button names come through widgetForAction(), so the order checked is the tool bar's action
// order. The last step clicks the New button and expects exactly one window to open, as the New
// action would.
TEST_F(MainFormTest, ToolBarButtonsInOrder)
{
    QStringList names;
    auto* bar = Main().findChild<QToolBar*>("ToolBar2");
    for (QAction* action : bar->actions())
        names << bar->widgetForAction(action)->objectName();
    EXPECT_EQ(names, QStringList({"ToolButton9", "ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                                  "ToolButton5", "ToolButton6", "ToolButton7", "ToolButton8", "ToolButton10",
                                  "ToolButton11", "ToolButton13"}));
    EXPECT_EQ(bar->height(), 30);
    EXPECT_EQ(Main().findChild<QWidget*>("ToolButton3")->width(), 8);
    // A button does what its action does.
    QTest::mouseClick(Main().findChild<QToolButton*>("ToolButton9"), Qt::LeftButton);
    EXPECT_EQ(Main().DocumentCount(), 1);
}

// aboutToShow is emitted twice on purpose: eight entries (five fixed items, one separator, two
// windows) prove the window list is rebuilt each time rather than appended to. The newest window's
// entry is checked, and triggering the first window's entry activates that window.
TEST_F(MainFormTest, WindowMenuListsTheOpenWindows)
{
    Main().show();
    TMDIChild* first = New();
    New();
    auto* menu = Main().findChild<QMenu*>("Window1");
    emit menu->aboutToShow();
    emit menu->aboutToShow(); // rebuilt, not appended
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 5 + 1 + 2);
    EXPECT_TRUE(actions[5]->isSeparator());
    EXPECT_EQ(actions[6]->text(), "&1 Untitled 1.hiv");
    EXPECT_EQ(actions[7]->text(), "&2 Untitled 2.hiv");
    EXPECT_TRUE(actions[7]->isChecked());
    actions[6]->trigger();
    EXPECT_EQ(Main().MdiArea()->activeSubWindow(), SubWindow(first));
}

// Arrangement is measured against the MDI area's viewport. Horizontal tiling stacks full-width
// windows whose heights sum to the viewport's height; vertical tiling sets them side by side at
// full height. After minimizing, arranging lines the icons along the bottom edge, left to right
// with no gap.
TEST_F(MainFormTest, WindowActionsArrangeTheScenarioWindows)
{
    Main().show();
    TMDIChild* first = New();
    TMDIChild* second = New();
    const QRect area = Main().MdiArea()->viewport()->rect();
    const auto run = [&](const char* name) { Main().findChild<QAction*>(name)->trigger(); };

    run("WindowCascade1");
    EXPECT_LT(SubWindow(first)->y(), SubWindow(second)->y());
    EXPECT_LT(SubWindow(first)->x(), SubWindow(second)->x());

    run("WindowTileHorizontal1");
    const QRect a = SubWindow(first)->geometry(), b = SubWindow(second)->geometry();
    EXPECT_EQ(a.width(), area.width());
    EXPECT_EQ(b.width(), area.width());
    EXPECT_EQ(a.height() + b.height(), area.height());
    EXPECT_FALSE(a.intersects(b));

    run("WindowTileVertical1");
    const QRect c = SubWindow(first)->geometry(), d = SubWindow(second)->geometry();
    EXPECT_EQ(c.height(), area.height());
    EXPECT_EQ(c.width() + d.width(), area.width());
    EXPECT_FALSE(c.intersects(d));

    run("WindowMinimizeAll1");
    EXPECT_TRUE(SubWindow(first)->isMinimized());
    EXPECT_TRUE(SubWindow(second)->isMinimized());
    run("WindowArrangeAll1");
    const QRect e = SubWindow(first)->geometry(), f = SubWindow(second)->geometry();
    EXPECT_EQ(e.bottom(), area.bottom());
    EXPECT_EQ(f.bottom(), area.bottom());
    EXPECT_EQ(e.left(), 0);
    EXPECT_EQ(f.left(), e.right() + 1);

    // The first window is restored and made active so that FileClose1 closes that one; the
    // deferred deletion is flushed before Documents() is checked.
    SubWindow(first)->showNormal();
    Main().MdiArea()->setActiveSubWindow(SubWindow(first));
    run("FileClose1");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Main().Documents(), std::vector<TMDIChild*>({second}));
}

// The text is selected and the clipboard emptied first, so the copy's result can only come from
// the copy button. Cut then empties the box and Paste puts the text back.
TEST_F(MainFormTest, EditActionsWorkOnTheFocusedBox)
{
    QComboBox* box = FocusedBoxOfANewWindow();
    ASSERT_EQ(QApplication::focusWidget(), box->lineEdit() ? static_cast<QWidget*>(box) : box);
    box->lineEdit()->setText("June");
    box->lineEdit()->selectAll();
    QApplication::clipboard()->clear();

    QTest::mouseClick(Main().findChild<QToolButton*>("ToolButton5"), Qt::LeftButton); // copy
    EXPECT_EQ(QApplication::clipboard()->text(), "June");
    Main().findChild<QAction*>("EditCut1")->trigger();
    EXPECT_EQ(box->lineEdit()->text(), "");
    Main().findChild<QAction*>("EditPaste1")->trigger();
    EXPECT_EQ(box->lineEdit()->text(), "June");
}

// Ctrl+A pressed inside a line edit, where it would normally select all, still reaches Save As and
// its dialog. Ctrl+N then opens a second window, and Ctrl+E in that window's box closes it once
// deferred deletions are flushed.
TEST_F(MainFormTest, CtrlAIsSaveAsEvenInsideALineEdit)
{
    QComboBox* box = FocusedBoxOfANewWindow();
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0].Request.Title, "Save As");
    QTest::keyClick(box->lineEdit(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Main().DocumentCount(), 2);
    QTest::keyClick(Main().CurrentDocument()->ComboBox(2)->lineEdit(), Qt::Key_E, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Main().DocumentCount(), 1);
}

// The About item shows the application's About box, recorded by the fixture as the only modal
// dialog.
TEST_F(MainFormTest, AboutIsShownModally)
{
    Main().findChild<QAction*>("HelpAboutItem")->trigger();
    ASSERT_EQ(modalShown.size(), 1u);
    EXPECT_EQ(modalShown[0], windows->AboutBox.get());
}

// The box's font forgoes font merging (no font-configuration search at
// start-up for a box nobody has opened yet), which holds only while its face
// has every letter of the texts, else a letter would show as an empty box.
TEST(AboutBox, EveryLetterIsInTheBoxFont)
{
    // The joined list of letters missing from the box's fonts must be empty; any letter found
    // would be named in the failure.
    TAboutBox box;
    EXPECT_EQ(LettersMissingFromTheirFonts(box).join(QStringLiteral(", ")).toStdString(), "");
}

TEST(AboutBox, ControlsAndTexts)
{
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.size(), QSize(504, 372));
    EXPECT_EQ(Child<QFrame>(box, "Panel1")->geometry(), QRect(8, 0, 488, 328));
    EXPECT_EQ(Child<QLabel>(box, "ProgramIcon")->geometry(), QRect(8, 4, 64, 68));
    EXPECT_EQ(Child<QLabel>(box, "ProductName")->text(), "Product Name: Velmora");
    EXPECT_EQ(Child<QLabel>(box, "ProductName")->pos(), QPoint(88, 16));
    // The version set in CMake, and the commit where the build knew it.
    const QString version = Child<QLabel>(box, "Version")->text();
    // The version text may go straight from the project version to a comma, or to a "(commit"
    // part, so the test holds for builds with and without commit information.
    EXPECT_TRUE(version.startsWith("Version " VELMORA_PROJECT_VERSION ", ") ||
                version.startsWith("Version " VELMORA_PROJECT_VERSION " (commit "))
        << version.toStdString();
    EXPECT_TRUE(version.endsWith(", December 2026")) << version.toStdString();
    EXPECT_EQ(Child<QLabel>(box, "Version")->pos(), QPoint(88, 32));
    EXPECT_EQ(Child<QLabel>(box, "Comments")->geometry(), QRect(88, 80, 342, 26));
    EXPECT_TRUE(Child<QLabel>(box, "Comments")->wordWrap());
    EXPECT_TRUE(Child<QLabel>(box, "Label1")->text().startsWith("Design and development of the simulation model: "));
    EXPECT_TRUE(Child<QLabel>(box, "Label2")->text().startsWith("Programming: "));
    EXPECT_EQ(Child<QScrollArea>(box, "ScrollBox1")->geometry(), QRect(1, 152, 486, 175));
    EXPECT_EQ(Child<QPlainTextEdit>(box, "Memo1")->geometry(), QRect(8, -56, 472, 1784));
    EXPECT_TRUE(Child<QPlainTextEdit>(box, "Memo1")->isReadOnly());
    EXPECT_EQ(Child<QPushButton>(box, "OKButton")->geometry(), QRect(224, 332, 64, 32));
    EXPECT_EQ(Child<QPushButton>(box, "OKButton")->text(), "OK");
    EXPECT_TRUE(Child<QPushButton>(box, "OKButton")->isDefault());
    // Clicking OK must accept the box.
    Child<QPushButton>(box, "OKButton")->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);

    const QStringList lines = Child<QPlainTextEdit>(box, "Memo1")->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 25);
    const QStringList fixed = {
        "",
        "Для начала работы, нажмите ",
        "ФАЙЛ--> Новый",
        "",
        "Выберите интересующий вас сценарий (БАЗИСНЫЙ,",
        "ОПТИМЕСТИЧЕСКИЙ, ПЕССИМИСТИЧЕСКИЙ) и нажмите ",
        "\"ДИАГРАММЫ\"",
        "",
        "Временной интервал прогноза задается в поле",
        "\"ПЕРИОД ПРОГНОЗА\"",
        "",
        "Для изменения параметров, конструирования своего собственного ",
        "сценария или сравнения его с изначально заложенными, выберите",
        "\"ОПРЕДЕЛЯЕМЫЙ ПОЛЬЗОВАТЕЛЕМ\"",
        "сценарий и заполните необходимые поля значений параметров ",
        "модели в левой части экрана в зоне прокрутки.",
        "",
        "Затем нажмите ",
        "\"ДИАГРАММЫ\"",
    };
    EXPECT_EQ(lines.mid(0, 4), QStringList({"", "", "", ""}));
    EXPECT_FALSE(lines[4].isEmpty());
    EXPECT_FALSE(lines[5].isEmpty());
    EXPECT_EQ(lines.mid(6), fixed);
}
