/*
 * Builds the program's main frame: an MDI area for the scenario windows, plus actions, menus and a
 * tool bar made from the static tables below. Menu items and tool buttons are separate objects
 * that look their action up by name and forward their trigger to it, so each command runs only
 * through its action's Execute function. An application-wide event filter lets the frame's
 * shortcuts win over the keys of a focused text box. The frame also remembers the last document
 * window made and one kept dialog per object name, and it rebuilds the window list each time the
 * Window menu opens. CreateActions has to run before CreateMenus and CreateToolBar, because both
 * find actions by name.
 */
#include "app/mainform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "app/about.h"
#include "app/calibrationcommand.h"
#include "app/comparisonwindow.h"
#include "app/documentfile.h"
#include "app/exportcommands.h"
#include "app/icons.h"
#include "app/mdichild.h"
#include "app/observationdialog.h"
#include "app/pathcommand.h"
#include "app/reportcommand.h"
#include "app/scenariocommands.h"
#include "app/sensitivitycommand.h"
#include "app/uncertaintycommand.h"
#include "charts/palette.h"
#include "platform/caption.h"
#include "platform/seams.h"

namespace {

// A two-part hint: the text before the bar is the tool tip, the text after it
// goes to the status bar; a hint without a bar serves as both.
template <class T>
void ApplyHint(T* target, const QString& hint)
{
    // Only the first bar splits the hint. For example, "Open|Open a file" gives the tool tip
    // "Open" and the status tip "Open a file".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    target->setToolTip(bar < 0 ? hint : hint.left(bar));
    target->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// A null pointer gives a null QString, so optional table fields can be passed through unchanged.
QString Text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// Name becomes the action's object name, which Action() and the item and button tables use to find
// it. Execute is called with the frame each time the action triggers.
struct TActionDef {
    const char* Name;
    const char* Category;
    const char* Caption;
    int Image; // ImageList1 index, -1 for none
    const char* Shortcut;
    const char* Hint;
    // This is a plain function pointer, so frame methods go through the Frame template, while
    // other commands are free functions that take the form.
    void (*Execute)(TMainForm&);
};

// "Анализ" -> "Диаграммы": the chart button of the scenario window in front.
void AnalysisCharts1Execute(TMainForm& form)
{
    // With no scenario window open, ActiveDocument gives null and the command does nothing.
    if (TMDIChild* document = form.ActiveDocument())
        document->ShowChartsFromKeyboard();
}

// A command of the frame itself, as the action table calls it.
template <void (TMainForm::*Method)()>
void Frame(TMainForm& form)
{
    (form.*Method)();
}

// Each Name has to be unique, since Action() returns a single child by name. The table order is
// the order in which the actions are added to the window, and so the order in which eventFilter
// checks them.
const TActionDef ActionDefs[] = {
    {"FileNew1", "File", "&Новый", 6, "Ctrl+N", "New|Create a new file", &Frame<&TMainForm::FileNew1Execute>},
    {"FileOpen1", "File", "&Открыть", 7, "Ctrl+O", "Open|Open a file", &Frame<&TMainForm::FileOpen1Execute>},
    {"FileClose1", "File", "&Закрыть", -1, nullptr, "Close|Close current file", &Frame<&TMainForm::FileClose1Execute>},
    {"FileSave1", "File", "&Сохранить", 8, "Ctrl+S", "Save|Save current file", &Frame<&TMainForm::FileSave1Execute>},
    {"FileSaveAs1", "File", "Сохранить &как...", -1, "Ctrl+A", "Save As|Save current file with different name",
     &Frame<&TMainForm::FileSaveAs1Execute>},
    {"FileOpenScenario1", "File", "Открыть сц&енарий...", -1, "Ctrl+Shift+O",
     "Open scenario|Open a scenario file in a new window", &Frame<&TMainForm::FileOpenScenario1Execute>},
    {"FileSaveScenario1", "File", "Сохранить сцена&рий...", -1, "Ctrl+Shift+S",
     "Save scenario|Save the scenario of the current window to a scenario file",
     &Frame<&TMainForm::FileSaveScenario1Execute>},
    {"FileExportResults1", "File", "&Экспорт результатов...", -1, nullptr,
     "Export|Export the results of the last runs to a CSV file", &FileExportResults1Execute},
    {"FileExportCharts1", "File", "Экспорт &диаграмм...", -1, nullptr,
     "Export charts|Save the visible charts as PNG or PDF", &FileExportCharts1Execute},
    {"FileReport1", "File", "О&тчёт (PDF)...", -1, "Ctrl+P", "Report|Write a PDF report of the current scenario window",
     &FileReport1Execute},
    {"FileImportObservations1", "File", "&Импорт наблюдений...", -1, nullptr,
     "Import observations|Read registered cases, deaths and other observed data into the current scenario window",
     &FileImportObservations1Execute},
    {"FileSaveObservationTemplate1", "File", "Сохранить ша&блон наблюдений...", -1, nullptr,
     "Observation template|Save an Excel workbook to fill in with observed data", &FileSaveObservationTemplate1Execute},
    {"FilePasteObservations1", "File", "&Вставить наблюдения из буфера обмена...", -1, nullptr,
     "Paste observations|Read a table of observed data copied from a spreadsheet into the current scenario window",
     &FilePasteObservations1Execute},
    {"FileExit1", "File", "В&ыход", -1, nullptr, "Exit|Exit application", &Frame<&TMainForm::FileExit1Execute>},
    {"EditCut1", "Edit", "Вы&резать", 0, "Ctrl+X", "Cut|Cuts the selection and puts it on the Clipboard",
     &Frame<&TMainForm::EditCut1Execute>},
    {"EditCopy1", "Edit", "&Скопировать", 1, "Ctrl+C", "Copy|Copies the selection and puts it on the Clipboard",
     &Frame<&TMainForm::EditCopy1Execute>},
    {"EditPaste1", "Edit", "&Вставить", 2, "Ctrl+V", "Paste|Inserts Clipboard contents",
     &Frame<&TMainForm::EditPaste1Execute>},
    {"WindowCascade1", "Window", "&Каскад", 17, nullptr, "Cascade", &Frame<&TMainForm::WindowCascade1Execute>},
    {"WindowTileHorizontal1", "Window", "Встык &горизонтали", 15, nullptr, "Tile Horizontally",
     &Frame<&TMainForm::WindowTileHorizontal1Execute>},
    {"WindowTileVertical1", "Window", "Встык по  &вертикали", 16, nullptr, "Tile Vertically",
     &Frame<&TMainForm::WindowTileVertical1Execute>},
    {"WindowMinimizeAll1", "Window", "&Свернуть все", -1, nullptr, "Minimize All",
     &Frame<&TMainForm::WindowMinimizeAll1Execute>},
    {"WindowArrangeAll1", "Window", "&Все", -1, nullptr, "Arrange All", &Frame<&TMainForm::WindowArrangeAll1Execute>},
    {"AnalysisCharts1", "Analysis", "&Диаграммы", -1, "F5",
     "Charts|Run the scenarios of the current window and show the charts", &AnalysisCharts1Execute},
    {"AnalysisUncertainty1", "Analysis", "&Неопределенность...", -1, "F6",
     "Uncertainty|Many runs of the user-defined scenario with parameters drawn from ranges, shown as bands",
     &AnalysisUncertainty1Execute},
    {"AnalysisClearBands1", "Analysis", "&Убрать полосы неопределенности", -1, nullptr,
     "Clear bands|Remove the uncertainty bands from the charts", &AnalysisClearBands1Execute},
    {"AnalysisSensitivity1", "Analysis", "&Чувствительность...", -1, "F7",
     "Sensitivity|How far an outcome swings with each parameter, as a tornado chart", &AnalysisSensitivity1Execute},
    {"AnalysisCompare1", "Analysis", "&Сравнение сценариев...", -1, "F8",
     "Compare scenarios|Compare scenarios in a table and a chart", &Frame<&TMainForm::AnalysisCompare1Execute>},
    {"AnalysisCalibration1", "Analysis", "&Калибровка...", -1, "F9",
     "Calibration|Fit the transmission parameters to the registered history", &AnalysisCalibration1Execute},
    {"AnalysisPolicies1", "Analysis", "&Политики во времени...", -1, nullptr,
     "Policies over time|Paths of the user-defined parameters from month to month, in one editor",
     &AnalysisPolicies1Execute},
    {"HelpAbout1", "Help", "&О приложении...", -1, nullptr,
     "About|Displays program information, version number, and copyright", &Frame<&TMainForm::HelpAbout1Execute>},
};

// Name links a menu to the ItemDefs entries whose Menu field matches it.
struct TMenuDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
};

// The order here is the left-to-right order on the menu bar. The name "Window1" is singled out in
// CreateMenus for the window list.
const TMenuDef MenuDefs[] = {
    {"File1", "&Файл", "File related commands"},
    {"Edit1", "Редактировать", "Edit commands"},
    {"Window1", "&Окно(а)", "Window related commands"},
    {"Analysis1", "&Анализ", "Analysis of the scenario and of many runs"},
    {"Help1", "&Помощь", "Help topics"},
};

// A menu item takes caption, hint, image and shortcut from its action unless it
// has its own. An item without an action is a separator.
struct TItemDef {
    // This has to equal a TMenuDef Name, or the item is never added, because CreateMenus only
    // picks the items that match each menu.
    const char* Menu;
    const char* Name;
    // This names an entry of ActionDefs. A null value makes the entry a separator.
    const char* Action;
    const char* OwnCaption = nullptr;
    // A shortcut given here belongs to the item and keeps the default shortcut context, so
    // eventFilter counts it. FileCloseItem gets Ctrl+E this way, while FileClose1 itself has no
    // shortcut.
    const char* OwnShortcut = nullptr;
    // A value of -1 keeps the action's icon. FileSaveAsItem takes picture 8 even though its action
    // has no picture.
    int OwnImage = -1;
    // Hidden items stay hidden until NewDocumentWindow shows them, and eventFilter ignores them
    // while they are hidden.
    bool HiddenAtStart = false;
};

// Within one menu, the order of these entries is the order of its items.
const TItemDef ItemDefs[] = {
    {"File1", "FileNewItem", "FileNew1"},
    {"File1", "FileOpenItem", "FileOpen1"},
    {"File1", "FileCloseItem", "FileClose1", nullptr, "Ctrl+E"},
    {"File1", "FileSaveItem", "FileSave1", nullptr, nullptr, -1, true},
    {"File1", "FileSaveAsItem", "FileSaveAs1", nullptr, nullptr, 8, true},
    {"File1", "FileOpenScenarioItem", "FileOpenScenario1"},
    {"File1", "FileSaveScenarioItem", "FileSaveScenario1"},
    {"File1", "FileExportResultsItem", "FileExportResults1"},
    {"File1", "FileExportChartsItem", "FileExportCharts1"},
    {"File1", "FileReportItem", "FileReport1"},
    {"File1", "FileImportObservationsItem", "FileImportObservations1"},
    {"File1", "FileSaveObservationTemplateItem", "FileSaveObservationTemplate1"},
    {"File1", "FilePasteObservationsItem", "FilePasteObservations1"},
    {"File1", "N1", nullptr},
    {"File1", "FileExitItem", "FileExit1"},
    {"Edit1", "CutItem", "EditCut1"},
    {"Edit1", "CopyItem", "EditCopy1"},
    {"Edit1", "PasteItem", "EditPaste1"},
    {"Window1", "WindowCascadeItem", "WindowCascade1"},
    {"Window1", "WindowTileItem", "WindowTileHorizontal1", "Встык по &горизонтали"},
    {"Window1", "WindowTileItem2", "WindowTileVertical1", "Встык по &вертикали"},
    {"Window1", "WindowMinimizeItem", "WindowMinimizeAll1"},
    {"Window1", "WindowArrangeItem", "WindowArrangeAll1"},
    {"Analysis1", "AnalysisChartsItem", "AnalysisCharts1"},
    {"Analysis1", "AnalysisUncertaintyItem", "AnalysisUncertainty1"},
    {"Analysis1", "AnalysisClearBandsItem", "AnalysisClearBands1"},
    {"Analysis1", "AnalysisSensitivityItem", "AnalysisSensitivity1"},
    {"Analysis1", "AnalysisCompareItem", "AnalysisCompare1"},
    {"Analysis1", "AnalysisCalibrationItem", "AnalysisCalibration1"},
    {"Analysis1", "AnalysisPoliciesItem", "AnalysisPolicies1"},
    {"Help1", "HelpAboutItem", "HelpAbout1"},
};

// Tool bar buttons, left to right; a button without an action is a separator.
struct TButtonDef {
    const char* Name;
    const char* Action;
    // When set, this replaces the action's hint. Without it, CreateToolBar rebuilds a two-part
    // hint from the action's tool tip and status tip.
    const char* OwnHint = nullptr;
};

// Entries without an action become sunken vertical-line frames rather than tool bar separators.
const TButtonDef ButtonDefs[] = {
    {"ToolButton9", "FileNew1", "New|Creat new file"},
    {"ToolButton1", "FileOpen1", "Open|Open file"},
    {"ToolButton2", "FileSave1"},
    {"ToolButton3", nullptr},
    {"ToolButton4", "EditCut1", "Cut|Cut to clipboard and paste later"},
    {"ToolButton5", "EditCopy1", "Copy|Copy to clipboard and paste later"},
    {"ToolButton6", "EditPaste1", "Paste|Paste from the clipboard"},
    {"ToolButton7", nullptr},
    {"ToolButton8", "WindowCascade1"},
    {"ToolButton10", "WindowTileHorizontal1", "Tile horizontally"},
    {"ToolButton11", "WindowTileVertical1", "Tile vertically"},
    {"ToolButton13", nullptr},
};

// This is the width in pixels of each separator frame on the tool bar.
constexpr int SeparatorWidth = 8;

// Returns true whenever the focus is a TEdit, whether or not the operation ran, so EditFocused
// stops at the first type that matches. When changes is set, read-only boxes are left alone, so
// cut and paste skip them while copy still works.
template <class TEdit, class TOperation>
bool EditOn(QWidget* focus, TOperation TEdit::*operation, bool changes)
{
    // A null focus gives a null cast result, so the function returns false.
    auto* edit = qobject_cast<TEdit*>(focus);
    if (!edit)
        return false;
    // For example, copy in a read-only line edit has changes false, so it runs; paste in the same
    // box does nothing.
    if (!(changes && edit->isReadOnly()))
        (edit->*operation)();
    return true;
}

// Runs cut, copy or paste on the focused text box: a line edit, the edit part
// of a combo box, or a memo. Nothing happens when no text box has the focus.
template <class TLine, class TPlain, class TRich>
void EditFocused(TLine QLineEdit::*line, TPlain QPlainTextEdit::*plain, TRich QTextEdit::*rich, bool changes)
{
    // This is null when no widget of the application has the focus; then none of the casts match.
    QWidget* focus = QApplication::focusWidget();
    // lineEdit() is null for a combo box that is not editable, and then nothing happens.
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        focus = combo->lineEdit();
    // Line edits are tried first, then plain-text memos, then rich-text memos. These classes are
    // separate, so at most one of them matches a given widget.
    if (!EditOn(focus, line, changes) && !EditOn(focus, plain, changes))
        EditOn(focus, rich, changes);
}

} // namespace

// The actions are made first because the menus and the tool bar copy their captions, icons, hints
// and shortcuts from them.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ProgramCaption());
    setWindowIcon(ProgramIcon());
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName(QStringLiteral("MdiArea"));
    mdiArea_->setBackground(QApplication::palette().brush(QPalette::Dark));
    setCentralWidget(mdiArea_);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(true);

    // The filter is installed on the whole application, so a ShortcutOverride sent to any widget
    // of this window passes through eventFilter. The destructor removes it.
    qApp->installEventFilter(this);

    move(0, 0);
    resize(768, 570);
}

TMainForm::~TMainForm()
{
    // The filter is removed first, so that events sent while the subwindows are being deleted no
    // longer reach this form.
    qApp->removeEventFilter(this);
    // The scenario windows write into the chart window's workspace; they go first.
    const auto subWindows = mdiArea_->subWindowList();
    qDeleteAll(subWindows);
}

// The analysis commands whose keys work in the chart window as well: after
// "Диаграммы" the chart window stays in front with the focus, and the next
// analysis of the scenario window is one key away. The chart window has no
// shortcuts of its own on these keys.
const char* const ChartWindowActions[] = {"AnalysisCharts1", "AnalysisUncertainty1", "AnalysisSensitivity1",
                                          "AnalysisCompare1", "AnalysisCalibration1"};

// The chart window gets the same QAction objects, so their shortcuts also fire there and run the
// same Execute. A new chart window takes them over from the old one, and a null palette only
// removes them.
void TMainForm::SetPaletteForm(TPaletteForm* palette)
{
    if (paletteForm_)
        for (const char* name : ChartWindowActions)
            paletteForm_->removeAction(Action(name));
    paletteForm_ = palette;
    if (palette)
        for (const char* name : ChartWindowActions)
            palette->addAction(Action(name));
}
TPaletteForm* TMainForm::PaletteForm() const { return paletteForm_; }
void TMainForm::SetAboutBox(TAboutBox* about) { aboutBox_ = about; }

// actionList1_ is a plain QObject used as the actions' parent, so Action() can find them among its
// direct children by name.
void TMainForm::CreateActions()
{
    actionList1_ = new QObject(this);
    actionList1_->setObjectName(QStringLiteral("ActionList1"));
    for (const auto& def : ActionDefs) {
        auto* action = new QAction(Text(def.Caption), actionList1_);
        action->setObjectName(Text(def.Name));
        action->setProperty("Category", Text(def.Category));
        if (def.Image >= 0)
            action->setIcon(ImageList1(def.Image));
        if (def.Shortcut)
            action->setShortcut(QKeySequence(Text(def.Shortcut)));
        ApplyHint(action, Text(def.Hint));
        // The function pointer is captured by value, so the lambda does not depend on the table
        // entry.
        connect(action, &QAction::triggered, this, [this, execute = def.Execute] { execute(*this); });
        // Added to the window so that its shortcut works even while no menu
        // item shows the action.
        addAction(action);
    }
}

// Returns null for a name that is not in ActionDefs. CreateMenus and CreateToolBar use the result
// without checking it, so every action named in ItemDefs and ButtonDefs has to be there.
QAction* TMainForm::Action(const char* name) const
{
    return actionList1_->findChild<QAction*>(Text(name), Qt::FindDirectChildrenOnly);
}

// Each menu scans all of ItemDefs and keeps the entries whose Menu is its own name, in table
// order.
void TMainForm::CreateMenus()
{
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    for (const auto& menuDef : MenuDefs) {
        QMenu* menu = MainMenu1->addMenu(Text(menuDef.Caption));
        menu->setObjectName(Text(menuDef.Name));
        menu->menuAction()->setObjectName(Text(menuDef.Name) + QStringLiteral("Action"));
        ApplyHint(menu->menuAction(), Text(menuDef.Hint));
        menu->setToolTipsVisible(false);
        for (const auto& def : ItemDefs) {
            if (qstrcmp(def.Menu, menuDef.Name) != 0)
                continue;
            if (!def.Action) {
                menu->addSeparator()->setObjectName(Text(def.Name));
                continue;
            }
            QAction* action = Action(def.Action);
            // The item is a separate action owned by the menu. Triggering it triggers the named
            // action, as set up below.
            auto* item = new QAction(def.OwnCaption ? Text(def.OwnCaption) : action->text(), menu);
            item->setObjectName(Text(def.Name));
            item->setIcon(def.OwnImage >= 0 ? ImageList1(def.OwnImage) : action->icon());
            item->setToolTip(action->toolTip());
            item->setStatusTip(action->statusTip());
            if (def.OwnShortcut) {
                item->setShortcut(QKeySequence(Text(def.OwnShortcut)));
            } else {
                // The action's own shortcut does the work; the item only shows it.
                item->setShortcut(action->shortcut());
                // With WidgetShortcut, the copy on the item never fires by itself, and eventFilter
                // skips it. Ctrl+N therefore runs New once, through FileNew1, which was added to
                // the window.
                item->setShortcutContext(Qt::WidgetShortcut);
            }
            item->setVisible(!def.HiddenAtStart);
            connect(item, &QAction::triggered, action, &QAction::trigger);
            menu->addAction(item);
        }
        // The Window menu is remembered so that Window1Show can append the list of open windows
        // each time the menu opens.
        if (qstrcmp(menuDef.Name, "Window1") == 0) {
            window1_ = menu;
            connect(menu, &QMenu::aboutToShow, this, &TMainForm::Window1Show);
        }
    }
}

void TMainForm::CreateToolBar()
{
    toolBar2_ = addToolBar(QStringLiteral("ToolBar2"));
    toolBar2_->setObjectName(QStringLiteral("ToolBar2"));
    // The fixed height and the 16-pixel icons keep the tool bar to a single row of small buttons.
    toolBar2_->setFixedHeight(30);
    toolBar2_->setMovable(false);
    toolBar2_->setFloatable(false);
    toolBar2_->setIconSize(QSize(16, 16));
    toolBar2_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar2_->setContentsMargins(5, 1, 1, 1);
    for (const auto& def : ButtonDefs) {
        if (!def.Action) {
            auto* separator = new QFrame(toolBar2_);
            separator->setObjectName(Text(def.Name));
            separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
            separator->setFixedWidth(SeparatorWidth);
            toolBar2_->addWidget(separator);
            continue;
        }
        QAction* action = Action(def.Action);
        auto* button = new QToolButton(toolBar2_);
        button->setObjectName(Text(def.Name));
        button->setIcon(action->icon());
        button->setAutoRaise(true);
        // For FileSave1, which has no own hint, this passes "Save|Save current file", which
        // ApplyHint splits back into a tool tip and a status tip.
        ApplyHint(button, def.OwnHint ? Text(def.OwnHint) : action->toolTip() + QLatin1Char('|') + action->statusTip());
        // The button forwards its clicks to the action, just as the menu items do.
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        toolBar2_->addWidget(button);
    }
}

// Form shortcuts come before the keys of the focused box: Ctrl+A is Save As and
// Ctrl+E closes the window even while a line edit, which would take these keys
// for itself, has the focus.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the override event from the focused widget, so the widget cannot claim
    // the key, and the shortcut then goes to the matching action.
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Widgets in other top-level windows, such as dialogs, keep their own handling of keys.
    if (widget->window() != this)
        return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    const auto matches = [&](const QAction* action) {
        // An action matches only if it is enabled, is not a menu copy with WidgetShortcut context,
        // and has a non-empty shortcut equal to the key pressed.
        return action->isEnabled() && action->shortcutContext() != Qt::WidgetShortcut &&
               !action->shortcut().isEmpty() && action->shortcut() == pressed;
    };
    // actions() holds every entry of ActionDefs, because CreateActions added each of them to the
    // window.
    for (const QAction* action : actions())
        if (matches(action))
            return true;
    // This covers menu items with shortcuts of their own, such as Ctrl+E on FileCloseItem, as long
    // as they are visible.
    for (const QMenu* menu : menuBar()->findChildren<QMenu*>())
        for (const QAction* item : menu->actions())
            if (item->isVisible() && matches(item))
                return true;
    return false;
}

// Only subwindows whose widget is a TMDIChild count, in the area's default order, which is
// creation order.
std::vector<TMDIChild*> TMainForm::Documents() const
{
    std::vector<TMDIChild*> documents;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (auto* child = qobject_cast<TMDIChild*>(sub->widget()))
            documents.push_back(child);
    return documents;
}

// FileNew1Execute uses this count to number new captions.
int TMainForm::DocumentCount() const { return static_cast<int>(Documents().size()); }

// Searches the area's list; returns null for a null child or for a child that is not in the list.
QMdiSubWindow* TMainForm::SubWindowOf(const TMDIChild* child) const
{
    if (!child)
        return nullptr;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->widget() == child)
            return sub;
    return nullptr;
}

// A closed window leaves the frame's list at once, while its deletion may
// still be pending; either way it is no longer a document to act on.
TMDIChild* TMainForm::CurrentDocument() const
{
    // currentDocument_ becomes null once its window is deleted. The list check also covers the
    // time between closing the window and its deletion.
    return SubWindowOf(currentDocument_.data()) ? currentDocument_.data() : nullptr;
}

// Prefers the area's current subwindow when it holds a scenario window. Otherwise it falls back to
// the last document window made, if that one is still in the list.
TMDIChild* TMainForm::ActiveDocument() const
{
    if (QMdiSubWindow* sub = mdiArea_->currentSubWindow())
        if (auto* child = qobject_cast<TMDIChild*>(sub->widget()))
            return child;
    return CurrentDocument();
}

// Keeps at most one dialog for each object name. Entries that have gone, and other dialogs with
// the same name, are deleted and dropped, and then this dialog is appended. For example, keeping a
// second "CalibrationDialog" deletes the first one. Keeping the same dialog again only moves it to
// the end, so it never appears twice.
void TMainForm::KeepDialog(QDialog& dialog)
{
    std::erase_if(keptDialogs_, [&](const QPointer<QDialog>& kept) {
        if (kept && kept->objectName() != dialog.objectName())
            return false;
        if (kept != &dialog)
            delete kept.data();
        return true;
    });
    keptDialogs_.emplace_back(&dialog);
}

// Returns the first live kept dialog with that object name, or null if there is none.
QDialog* TMainForm::KeptDialog(const QString& objectName) const
{
    for (const QPointer<QDialog>& kept : keptDialogs_)
        if (kept && kept->objectName() == objectName)
            return kept;
    return nullptr;
}

TMDIChild* TMainForm::NewDocumentWindow(const QString& caption)
{
    // Each scenario window is built on the chart window, so nothing is made until SetPaletteForm
    // has given one.
    if (!paletteForm_)
        return nullptr;
    auto* child = new TMDIChild(*paletteForm_, nullptr);
    QMdiSubWindow* sub = mdiArea_->addSubWindow(child);
    // Closing the subwindow deletes it together with its scenario window. CurrentDocument handles
    // the time before that deletion happens.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    currentDocument_ = child;
    child->setWindowTitle(caption);
    // The Save, Save As and Close items, some of them hidden at start, are shown once a document
    // window exists.
    for (const char* name : {"FileSaveItem", "FileSaveAsItem", "FileCloseItem"})
        if (auto* item = menuBar()->findChild<QAction*>(Text(name)))
            item->setVisible(true);
    sub->setGeometry(0, 0, 600, 463);
    sub->show();
    return child;
}

// For example, with two document windows open, the new caption is "Untitled 3.hiv".
void TMainForm::FileNew1Execute() { NewDocumentWindow(QStringLiteral("Untitled %1.hiv").arg(DocumentCount() + 1)); }

void TMainForm::FileExit1Execute() { close(); }

void TMainForm::HelpAbout1Execute()
{
    // Nothing happens until SetAboutBox has given a box.
    if (!aboutBox_)
        return;
    Modals().RunModal(*aboutBox_);
}

QDialog* TMainForm::CalibrationDialog() const { return KeptDialog(QStringLiteral("CalibrationDialog")); }

QDialog* TMainForm::ObservationDialog() const { return KeptDialog(QStringLiteral("ObservationImportDialog")); }

void TMainForm::FileOpen1Execute() { OpenDocumentFile(*this); }
void TMainForm::FileSave1Execute() { SaveDocumentFile(*this); }
void TMainForm::FileSaveAs1Execute() { SaveDocumentFileAs(*this); }
void TMainForm::FileOpenScenario1Execute() { OpenScenarioFile(*this); }
void TMainForm::FileSaveScenario1Execute() { SaveScenarioFile(*this); }
void TMainForm::AnalysisCompare1Execute() { ShowComparison(*this); }

// Because of WA_DeleteOnClose, closing the active subwindow also deletes it.
void TMainForm::FileClose1Execute() { mdiArea_->closeActiveSubWindow(); }

// Cut and paste pass true for changes, so read-only boxes ignore them, while copy passes false and
// works on them too.
void TMainForm::EditCut1Execute() { EditFocused(&QLineEdit::cut, &QPlainTextEdit::cut, &QTextEdit::cut, true); }
void TMainForm::EditCopy1Execute() { EditFocused(&QLineEdit::copy, &QPlainTextEdit::copy, &QTextEdit::copy, false); }
void TMainForm::EditPaste1Execute() { EditFocused(&QLineEdit::paste, &QPlainTextEdit::paste, &QTextEdit::paste, true); }

void TMainForm::WindowCascade1Execute() { mdiArea_->cascadeSubWindows(); }
void TMainForm::WindowTileHorizontal1Execute() { TileSubWindows(Qt::Horizontal); }
void TMainForm::WindowTileVertical1Execute() { TileSubWindows(Qt::Vertical); }

// Horizontal tiling stacks the windows as full-width bands, one above the
// other; vertical tiling puts full-height columns side by side. Minimised
// windows keep their place; the active window comes first.
void TMainForm::TileSubWindows(Qt::Orientation orientation)
{
    // Walking the stacking order backwards puts the topmost window, the active one, first.
    // Minimised and hidden windows are left out, and with none left nothing moves.
    QList<QMdiSubWindow*> windows;
    const auto stacking = mdiArea_->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
        if (!(*it)->isMinimized() && !(*it)->isHidden())
            windows.append(*it);
    if (windows.isEmpty())
        return;
    const QRect area = mdiArea_->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    const bool bands = orientation == Qt::Horizontal;
    const int length = bands ? area.height() : area.width();
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = windows[i];
        // A maximised window is restored first, so that the geometry set next is what it shows.
        if (sub->isMaximized())
            sub->showNormal();
        // Integer division spreads the remainder over the windows so that they cover the whole
        // length. For example, a length of 400 with three windows gives 0-133, 133-266 and
        // 266-400.
        const int from = length * i / count;
        const int to = length * (i + 1) / count;
        sub->setGeometry(bands ? QRect(area.left(), area.top() + from, area.width(), to - from)
                               : QRect(area.left() + from, area.top(), to - from, area.height()));
    }
}

void TMainForm::WindowMinimizeAll1Execute()
{
    // Every subwindow in the list is minimised.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        sub->showMinimized();
}

// Lines the minimised windows up along the bottom of the frame, left to right,
// starting a new row above when one is full.
void TMainForm::WindowArrangeAll1Execute()
{
    // bottom is the lower edge of the current row. For example, with an area 500 wide and
    // minimised windows 160 wide, the windows sit at x 0, 160 and 320. The next would end at 640,
    // past 500, so it starts a new row at x 0, one window height higher.
    const QRect area = mdiArea_->viewport()->rect();
    int x = area.left();
    int bottom = area.bottom() + 1;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        // The x > left test lets a window wider than the area sit alone in its row instead of
        // moving up rows forever.
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            bottom -= size.height();
        }
        sub->move(x, bottom - size.height());
        x += size.width();
    }
}

// The entries from the last opening, separator included, are removed and deleted first, so the
// list always shows the windows open now, numbered in creation order.
void TMainForm::Window1Show()
{
    for (QAction* action : windowListActions_) {
        window1_->removeAction(action);
        delete action;
    }
    windowListActions_.clear();
    const auto subWindows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    if (subWindows.isEmpty())
        return;
    windowListActions_.push_back(window1_->addSeparator());
    int number = 0;
    for (QMdiSubWindow* sub : subWindows) {
        ++number;
        // The title comes from the window's inner widget when it has one, since that is where
        // NewDocumentWindow sets the caption.
        QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        // An ampersand in a title is doubled so that it shows as written instead of making a menu
        // accelerator.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Only the first nine entries get a digit accelerator, &1 to &9.
        const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction* entry = window1_->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(sub == mdiArea_->activeSubWindow());
        // The subwindow is held through a QPointer, because it may be closed before the entry is
        // clicked; in that case the click does nothing.
        connect(entry, &QAction::triggered, mdiArea_, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub)
                mdiArea_->setActiveSubWindow(sub);
        });
        windowListActions_.push_back(entry);
    }
}
