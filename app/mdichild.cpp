/*
 * Builds and runs one scenario window. It has a tab strip of four presets, a period group, and a
 * scroll box of six groups in which each parameter has a disabled preset box and an editable user
 * box. Values reach the workspace, shared through the palette form, only when a watched combo box
 * is left or Enter is pressed: eventFilter sends index n to ComboBoxExit. Changing tab or pressing
 * the chart button applies a preset, runs the preset and the user scenario, and repaints the
 * palette's charts. RunEvent wraps those steps so that an arithmetic failure becomes a message. A
 * user parameter can instead follow a time path set in TPathEditor, which makes its box read-only.
 */
#include "app/mdichild.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <algorithm>

#include "app/jobrunner.h"
#include "app/paramentry.h"
#include "app/patheditor.h"
#include "app/presetboxes.h"
#include "app/windowkeys.h"
#include "charts/chartpaint.h"
#include "charts/palette.h"
#include "model/errors.h"
#include "model/modelrun.h"
#include "model/parameters.h"
#include "platform/caption.h"
#include "platform/seams.h"

namespace {

// Size at creation; Memo3 keeps its right margin and ScrollBox1 its bottom
// margin when the window is resized.
constexpr int WindowWidth = 600;
// LayOut reads this size when it computes the margins below, so the margins equal the gaps left at
// creation.
constexpr int WindowHeight = 463;
constexpr QRect Memo3Rect(220, 50, 374, 434);
constexpr QRect ScrollBox1Rect(0, 101, 219, 156);
// 600 − (220 + 374) = 6 pixels kept between Memo3 and the right edge, so Memo3 grows and shrinks
// with the window width.
constexpr int Memo3RightMargin = WindowWidth - (220 + 374);
// 463 − (101 + 156) = 206 pixels kept below ScrollBox1, so only its height follows the window
// height.
constexpr int ScrollBox1BottomMargin = WindowHeight - (101 + 156);

// The scroll box's fixed range.
constexpr int ScrollWidth = 201;
// The content widget keeps this size; the scroll box shows a 219 × 156 part of it at creation, and
// its scroll bars reach the rest.
constexpr int ScrollHeight = 1830;

// Where a parameter row's boxes sit within their group.
constexpr int BoxLeft = 112;
// BoxLeft is the x of both the preset box and the user box of a row; LabelLeft is the x of row
// labels and group notes.
constexpr int LabelLeft = 8;

const QColor Blue(0x00, 0x00, 0xFF);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Purple(0x80, 0x00, 0x80);

// The groups of ScrollBox1, from the top.
struct TGroupSpec {
    // Number names the group (GroupBox<Number>) and indexes groupBoxes_; the table is ordered by
    // Top, not by Number.
    int Number;
    const char* Caption;
    // Top and Height are in pixels within the scroll content. Each group ends above the next one's
    // top, and the last ends at 1580 + 205 = 1785, inside the 1830 pixel range.
    int Top;
    int Height;
    QColor Colour;
    // Given to SizedFont: it is scaled through SansSerifPixelSize only when Family is null.
    int PixelSize;
    const char* Family;              // nullptr: the window's family
    std::array<const char*, 2> Note; // italic lines at the top of the group
};
// BuildWindow creates the groups in this order and reads Note up to its first null entry, so a
// group with one note line leaves the second null.
const std::array<TGroupSpec, 6> GroupLayouts = {{
    {1, "Период прогноза", 0, 97, Purple, 15, nullptr, {}},
    {5,
     "Распространение ВИЧ",
     101,
     340,
     Maroon,
     13,
     nullptr,
     {"(среднегодовые темпы передачи ", "инфекции ВИЧ-инфицированным)"}},
    {3, "Затраты на лечение ВИЧ", 462, 380, Maroon, 12, "Arial Narrow", {}},
    {4, "Народонаселение", 851, 364, Maroon, 13, nullptr, {}},
    {2, "Эконмика", 1221, 347, Maroon, 13, nullptr, {}},
    {6, "Прочее", 1580, 205, Maroon, 13, nullptr, {}},
}};

// TabControl1Change indexes this array with the current tab, so the tabs are added in this order
// and a tab's index picks its preset.
constexpr std::array<TPreset, 4> TabPresets = {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic,
                                               TPreset::UserDefined};

// Only the attributes set here override the parent's font, so without a family the widget keeps
// its parent's family and gets the scaled size. With a family, the pixel size is used as given.
QFont SizedFont(int pixelSize, const char* family = nullptr)
{
    QFont font;
    if (family)
        font.setFamilies({QString::fromLatin1(family)});
    font.setPixelSize(family ? pixelSize : SansSerifPixelSize(pixelSize));
    return font;
}

// Text colour of a widget and everything it holds (disabled boxes stay grey).
void SetTextColour(QWidget& widget, const QColor& colour)
{
    // Only the Active and Inactive groups are changed, so the Disabled group keeps its colours.
    QPalette palette = widget.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, colour);
    widget.setPalette(palette);
}

// Without a colour group, setColor sets every group, Disabled included, so disabled boxes such as
// Edit2 also get the background.
void SetBackground(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

// Both colours are read from the application palette at the time of the call.
QColor InfoBackground() { return QApplication::palette().color(QPalette::ToolTipBase); }
QColor FaceColour() { return QApplication::palette().color(QPalette::Window); }

QLabel* AddLabel(QWidget& parent, const QString& text, int left, int top, const QString& name)
{
    auto* label = new QLabel(text, &parent);
    label->setObjectName(name);
    label->move(left, top);
    // The label has no layout, so adjustSize sizes it to its text; callers that change the font
    // afterwards call it again.
    label->adjustSize();
    return label;
}

// Label lines stacked so that the last one ends just above `bottom`.
void AddLabelLines(QGroupBox& group, const std::array<const char*, 3>& lines, int bottom, const QString& name)
{
    // Lines are taken from the front and nulls are counted away, so the lines in use come first.
    // Example: two lines, line height 15 and bottom 100 give tops 100 − 1 − 30 = 69 and 84, and
    // the second ends at 99.
    const int count = static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const char* l) { return l; }));
    const int lineHeight = QFontMetrics(group.font()).height();
    for (int i = 0; i < count; ++i)
        AddLabel(group, QString::fromUtf8(lines[i]), LabelLeft, bottom - 1 - (count - i) * lineHeight,
                 name + QString::number(i + 1));
}

QPlainTextEdit* NewMemo(QWidget& parent, const char* name, const QRect& rect)
{
    auto* memo = new QPlainTextEdit(&parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setGeometry(rect);
    return memo;
}

QLineEdit* NewEdit(QWidget& parent, const QString& name, const QRect& rect)
{
    auto* edit = new QLineEdit(&parent);
    edit->setObjectName(name);
    edit->setGeometry(rect);
    return edit;
}

// An arithmetic failure of a run ends the event: the remaining steps do not run,
// the user is told what failed and in which month, and the program goes on.
template <class TSteps>
void RunEvent(QWidget* parent, TSteps&& steps)
{
    // Only TArithmeticError is caught; any other exception passes on to the caller.
    try {
        steps();
    } catch (const TArithmeticError& error) {
        // The message text is the error's what(), shown under the program caption as an error.
        Messages().ShowMessage(parent, ProgramCaption(), QString::fromStdString(error.what()),
                               TMessageSeam::TKind::Error);
    }
}

} // namespace

TMDIChild::TMDIChild(TPaletteForm& palette, QWidget* parent) : QWidget(parent), palette_(palette)
{
    // The window is deleted once it is closed; closeEvent and the destructor both set closing_
    // before that.
    setAttribute(Qt::WA_DeleteOnClose);
    jobs_ = new TJobRunner(*this);
    BuildWindow();
    // The geometry is set before LayOut, which sizes the tab area, page, Memo3 and ScrollBox1 from
    // the window's 600 × 463.
    setGeometry(0, 0, WindowWidth, WindowHeight);
    LayOut();

    // The forecast starts with the calendar month before today's and ends in
    // December ten years later.
    TModelWorkspace& workspace = Workspace();
    const QDate today = Dates().Today();
    // January has no previous month in the same year, so the start becomes December of the year
    // before; any other month m gives m − 1 of the same year.
    if (today.month() == 1) {
        workspace.StartMonth = 12;
        workspace.StartYear = today.year() - 1;
    } else {
        workspace.StartMonth = today.month() - 1;
        workspace.StartYear = today.year();
    }
    // Edit2 only displays the start; it is disabled, and only code sets it.
    SetBoxText(*edit2_, StartLabel(workspace.StartMonth, workspace.StartYear));
    // Index 11 is the twelfth entry, matching EndMonth = 12 set below.
    SetBoxText(*comboBox1_, QString::fromLatin1(MonthNames[11]));
    workspace.EndMonth = 12;
    workspace.EndYear = workspace.StartYear + 10;
    SetBoxText(*comboBox2_, QString::number(workspace.EndYear));
    // MonthCount is derived from the start and end just set, before any preset is applied.
    workspace.MonthCount = ComputeMonthCount(workspace);
    // The baseline preset is applied first and the user defaults second, so the user values are
    // set over the preset ones.
    ApplyBaselinePreset(*this);
    ApplyUserDefaults(*this);
    SetDescription(TPreset::Baseline);

    // Connected only now, so that building the tabs does not count as a change.
    connect(tabControl1_, &QTabBar::currentChanged, this, &TMDIChild::TabControl1Change);
    connect(button1_, &QPushButton::clicked, this, &TMDIChild::Button1Click);
    connect(gridlinesCB_, &QCheckBox::toggled, this, &TMDIChild::GridlinesCBClick);
    // Runs after the connects, like them, so nothing set during construction fires a handler.
    AddTabKeys(*this, *tabControl1_);
}

TMDIChild::~TMDIChild()
{
    // Destroying the boxes moves the focus; no exit handler may run on a window
    // that is going away.
    closing_ = true;
    // WatchBox fills only indexes 1 to 19, so index 0 and any unfilled slot are null and are
    // skipped.
    for (QComboBox* box : comboBoxes_)
        if (box)
            box->removeEventFilter(this);
}

QSize TMDIChild::sizeHint() const { return QSize(WindowWidth, WindowHeight); }

TModelWorkspace& TMDIChild::Workspace() const { return palette_.Workspace(); }

// ParameterBox covers boxes 1 to 12 and ComboBox covers 1 to 19; numbers outside the range give
// nullptr rather than reading the array.
QComboBox* TMDIChild::ParameterBox(int n) const { return n >= 1 && n <= 12 ? comboBoxes_[n] : nullptr; }

QComboBox* TMDIChild::ComboBox(int n) const { return n >= 1 && n <= 19 ? comboBoxes_[n] : nullptr; }

// Preset boxes start at 3 because boxes 1 and 2 are the period boxes, which have no preset box.
QLineEdit* TMDIChild::PresetBox(int n) const { return n >= 3 && n <= 19 ? presetBoxes_[n] : nullptr; }

QGroupBox* TMDIChild::GroupBox(int n) const { return n >= 1 && n <= 6 ? groupBoxes_[n] : nullptr; }

void TMDIChild::BuildWindow()
{
    // Where MS Sans Serif is missing, its metric relatives stand in for it.
    QFont windowFont;
    // The families are tried in order, so the first one installed is used.
    windowFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    windowFont.setPixelSize(SansSerifPixelSize(15));
    setFont(windowFont);

    // TabControl1 fills the window: the tab strip, the page frame below it and
    // the controls on the page.
    tabControl1Area_ = new QWidget(this);
    // Every control of the window is a child of this area, so its blue text colour and 13 pixel
    // font reach all of them unless they set their own.
    tabControl1Area_->setObjectName(QStringLiteral("TabControl1Area"));
    tabControl1Area_->setFont(SizedFont(13));
    SetTextColour(*tabControl1Area_, Blue);

    // The page frame is created before the tab bar, and LayOut also lowers it, so the frame lies
    // behind the strip and the controls.
    tabPage_ = new QFrame(tabControl1Area_);
    tabPage_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);

    tabControl1_ = new QTabBar(tabControl1Area_);
    tabControl1_->setObjectName(QStringLiteral("TabControl1"));
    tabControl1_->setExpanding(false);
    // Clicking a tab takes the focus, so the box being edited is left (and its
    // value taken over) before the tab changes.
    tabControl1_->setFocusPolicy(Qt::StrongFocus);
    for (const TPreset preset : TabPresets)
        tabControl1_->addTab(QString::fromUtf8(PresetCaption(preset)));
    // Baseline is selected before currentChanged is connected, so this selection runs no model.
    tabControl1_->setCurrentIndex(BaselineTab);

    button1_ = new QPushButton(QString::fromUtf8("Диаграммы"), tabControl1Area_);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(4, 27, 84, 26);
    button1_->setFont(SizedFont(13));
    SetTextColour(*button1_, Blue);

    // Setting the palette's window-text colour undoes the blue the label would take from
    // TabControl1Area.
    label30_ = AddLabel(*tabControl1Area_, QString::fromUtf8("Настоящее приведенное значение ВВП"), 104, 32,
                        QStringLiteral("Label30"));
    label30_->setFont(SizedFont(11));
    SetTextColour(*label30_, QApplication::palette().color(QPalette::WindowText));
    label30_->adjustSize();

    edit1_ = NewEdit(*tabControl1Area_, QStringLiteral("Edit1"), QRect(320, 27, 65, 21));
    edit1_->setFont(SizedFont(11));
    SetTextColour(*edit1_, Blue);

    // Edit17 holds the user run's present value, next to Edit1 with the preset run's value.
    // ShowUserBoxes shows it only on the user-defined tab.
    edit17_ = NewEdit(*tabControl1Area_, QStringLiteral("Edit17"), QRect(384, 27, 65, 21));
    edit17_->setFont(SizedFont(11));
    SetTextColour(*edit17_, Red);
    SetBackground(*edit17_, QPalette::Base, InfoBackground());
    edit17_->hide();

    gridlinesCB_ = new QCheckBox(QString::fromUtf8("Показ координатной сетки"), tabControl1Area_);
    gridlinesCB_->setObjectName(QStringLiteral("GridlinesCB"));
    gridlinesCB_->setGeometry(10, 60, 207, 17);
    // The box is checked before its toggled signal is connected, so GridlinesCBClick does not run
    // during construction.
    gridlinesCB_->setChecked(true);
    gridlinesCB_->setFont(SizedFont(12));
    SetTextColour(*gridlinesCB_, QApplication::palette().color(QPalette::WindowText));

    memo3_ = NewMemo(*tabControl1Area_, "Memo3", Memo3Rect);
    memo3_->setTabChangesFocus(true); // Tab moves on, as from a read-only box, and types no tab

    scrollBox1_ = new QScrollArea(tabControl1Area_);
    scrollBox1_->setObjectName(QStringLiteral("ScrollBox1"));
    scrollBox1_->setGeometry(ScrollBox1Rect);
    scrollBox1_->setFrameShape(QFrame::NoFrame);
    // The content is not resized to the viewport, so it keeps its fixed 201 × 1830 size and the
    // scroll box scrolls over it.
    scrollBox1_->setWidgetResizable(false);
    scrollBox1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollBox1_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    content->setFixedSize(ScrollWidth, ScrollHeight);
    scrollBox1_->setWidget(content);
    // With tracking, the content moves while the thumb is dragged, not only when it is released.
    scrollBox1_->verticalScrollBar()->setTracking(true);

    // groupBoxes_ is filled by Number, not by table position, so GroupBox(n) finds group n
    // wherever it lies.
    for (const auto& layout : GroupLayouts) {
        auto* group = new QGroupBox(QString::fromUtf8(layout.Caption), content);
        group->setObjectName(QStringLiteral("GroupBox%1").arg(layout.Number));
        group->setGeometry(0, layout.Top, ScrollWidth, layout.Height);
        group->setFont(SizedFont(layout.PixelSize, layout.Family));
        SetTextColour(*group, layout.Colour);
        groupBoxes_[layout.Number] = group;
        const int lineHeight = QFontMetrics(group->font()).height();
        // Notes sit below the caption at lineHeight + 2 and 2·lineHeight + 2; the loop stops at
        // the first null note.
        for (int i = 0; i < 2 && layout.Note[i]; ++i) {
            QLabel* note =
                AddLabel(*group, QString::fromUtf8(layout.Note[i]), LabelLeft, lineHeight + 2 + i * lineHeight,
                         QStringLiteral("GroupBox%1Note%2").arg(layout.Number).arg(i + 1));
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            // Sizing again after switching to italic makes the label as wide as the italic text.
            note->adjustSize();
        }
    }
    // Both calls need groupBoxes_ filled by the loop above: the period controls go into group 1,
    // and the parameter rows look up their group by number.
    BuildPeriodGroup(*groupBoxes_[1]);
    BuildParameterRows();
}

void TMDIChild::BuildPeriodGroup(QGroupBox& group)
{
    // Memo1 has no frame, no scroll bars and no margin, and uses the window's face colour, so it
    // looks like a caption inside the group.
    memo1_ = NewMemo(group, "Memo1", QRect(6, 24, 192, 17));
    memo1_->setFrameShape(QFrame::NoFrame);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo1_->document()->setDocumentMargin(0);
    SetBackground(*memo1_, QPalette::Base, FaceColour());
    memo1_->setPlainText(QString::fromUtf8("Период прогноза  \n"));

    label6_ = AddLabel(group, QString::fromUtf8("начинается:"), 8, 48, QStringLiteral("Label6"));
    edit2_ = NewEdit(group, QStringLiteral("Edit2"), QRect(76, 49, 100, 14));
    // Edit2 is disabled with no frame, so the start reads as plain text; only the constructor sets
    // it.
    edit2_->setEnabled(false);
    edit2_->setFrame(false);
    edit2_->setTextMargins(0, 0, 0, 0);
    SetBackground(*edit2_, QPalette::Base, FaceColour());
    label1_ = AddLabel(group, QString::fromUtf8("заканчивается:"), 9, 68, QStringLiteral("Label1"));

    comboBox1_ = new QComboBox(&group);
    comboBox1_->setGeometry(72, 66, 70, 21);
    WatchBox(*comboBox1_, 1);
    for (const char* month : MonthNames)
        comboBox1_->addItem(QString::fromLatin1(month));

    comboBox2_ = new QComboBox(&group);
    comboBox2_->setGeometry(140, 66, 54, 21);
    WatchBox(*comboBox2_, 2);
    // The end-year list is fixed to these years; EndYearExit decides what typed years are
    // accepted.
    for (int year = 2002; year <= 2020; ++year)
        comboBox2_->addItem(QString::number(year));
    comboBox2_->setMaxVisibleItems(10);
}

void TMDIChild::BuildParameterRows()
{
    // Each row gets label lines, a disabled preset box and a hidden user combo box, all placed in
    // the group the row names.
    for (const auto& row : ParameterRows) {
        QGroupBox& group = *groupBoxes_[row.Group];
        const QString userName = QStringLiteral("ComboBox%1").arg(row.UserBox);
        // The labels end just above the preset box's top and are named ComboBox<n>Label1,
        // ComboBox<n>Label2, and so on.
        AddLabelLines(group, row.Labels, row.PresetTop, userName + QStringLiteral("Label"));

        QLineEdit* preset = NewEdit(group, QString::fromLatin1(row.PresetBox), QRect(BoxLeft, row.PresetTop, 80, 21));
        preset->setEnabled(false);
        // The preset box is stored under the user box's number, so PresetBox(n) and ComboBox(n)
        // form the pair that ReadParameterBox gets.
        presetBoxes_[row.UserBox] = preset;

        // ComboBox17 ... ComboBox19 are a little larger and keep the default colour.
        const bool plain = row.UserBox >= 17;
        auto* box = new QComboBox(&group);
        box->setGeometry(BoxLeft, row.UserTop, plain ? 81 : 80, plain ? 24 : 21);
        WatchBox(*box, row.UserBox);
        if (!plain)
            SetBackground(*box, QPalette::Base, InfoBackground());
        // User boxes stay hidden until ShowUserBoxes shows them on the user-defined tab.
        box->hide();
    }
}

void TMDIChild::WatchBox(QComboBox& box, int n)
{
    box.setObjectName(QStringLiteral("ComboBox%1").arg(n));
    box.setEditable(true);
    // The list changes only by the recent-entries rule: Enter inserts nothing, and
    // nothing is completed or matched while typing.
    box.setInsertPolicy(QComboBox::NoInsert);
    // With no completer, typing never fills in text from the list.
    box.setCompleter(nullptr);
    // The window filters the box's events, and eventFilter finds the box's number by its slot in
    // comboBoxes_, set on the next line.
    box.installEventFilter(this);
    comboBoxes_[n] = &box;
    // Only boxes with a parameter row get the context menu with path commands; the period boxes
    // keep the standard menu.
    if (RowOfUserBox(n)) {
        box.lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
        // The lambda holds n and a reference to the box, which is a child of this window.
        connect(box.lineEdit(), &QLineEdit::customContextMenuRequested, this, [this, n, &box](const QPoint& at) {
            QMenu* menu = UserBoxMenu(n);
            menu->exec(box.lineEdit()->mapToGlobal(at));
            // exec returns when the menu closes; deleting the menu also deletes the path actions
            // it owns.
            delete menu;
        });
    }
}

QMenu* TMDIChild::UserBoxMenu(int n)
{
    QComboBox& box = *comboBoxes_[n];
    // The standard edit menu comes first. Path commands are added only when the row's field allows
    // a path (NoPathReason is empty).
    QMenu* menu = box.lineEdit()->createStandardContextMenu();
    const TParameterRow* row = RowOfUserBox(n);
    if (!row || NoPathReason(row->Field))
        return menu;
    menu->addSeparator();
    QAction* edit = menu->addAction(QStringLiteral("Путь во времени..."));
    edit->setObjectName(QStringLiteral("PathAction"));
    connect(edit, &QAction::triggered, this, [this, n] { EditPath(n); });
    QAction* remove = menu->addAction(QStringLiteral("Убрать путь"));
    remove->setObjectName(QStringLiteral("RemovePathAction"));
    // "Убрать путь" is enabled only when the field already has a path.
    remove->setEnabled(Workspace().UserParams.Paths.Find(row->Field) != nullptr);
    connect(remove, &QAction::triggered, this, [this, n] { SetUserPath(n, nullptr); });
    return menu;
}

std::int32_t TMDIChild::FirstCalendarMonth() const
{
    const TModelWorkspace& workspace = Workspace();
    // The path editor and PathValue take this calendar month of the start as month 0 of a path.
    return CalendarMonth(workspace.StartYear, workspace.StartMonth);
}

void TMDIChild::EditPath(int n)
{
    const TParameterRow* row = RowOfUserBox(n);
    if (!row || NoPathReason(row->Field))
        return;
    // A box still being typed in takes its value over first.
    UserBoxExit(n);
    const TModelWorkspace& workspace = Workspace();
    const QString caption = QString::fromStdString(ParameterCaption(*FindParameter(row->Field)));
    // The editor starts from the field's constant and from its current path, if it has one.
    auto* editor =
        new TPathEditor(caption, workspace.UserParams.*row->Field, workspace.UserParams.Paths.Find(row->Field),
                        FirstCalendarMonth(), workspace.MonthCount, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Only an accepted editor changes anything; SetUserPath stores the new path, refreshes the box
    // and reruns the user tab.
    connect(editor, &QDialog::accepted, this, [this, n, editor] { SetUserPath(n, &editor->Path()); });
    // The dialog runs through the Modals seam.
    Modals().RunModal(*editor);
}

void TMDIChild::EditPaths(int n)
{
    // A box still being typed in takes its value over first.
    for (const TParameterRow& row : ParameterRows)
        if (comboBoxes_[row.UserBox]->hasFocus() || comboBoxes_[row.UserBox]->isAncestorOf(focusWidget()))
            UserBoxExit(row.UserBox);
    // Every box that has the focus, or holds the focus widget, is taken over before the editor
    // reads the constants.
    const TModelWorkspace& workspace = Workspace();
    std::vector<TPathEditorEntry> entries;
    std::vector<int> boxes;
    std::optional<std::size_t> shown, firstOnPath;
    // Only fields that allow a path get an entry, and boxes[i] records the user box of entries[i].
    for (const TParameterRow& row : ParameterRows) {
        if (NoPathReason(row.Field))
            continue;
        const TParamPath* path = workspace.UserParams.Paths.Find(row.Field);
        if (row.UserBox == n)
            shown = entries.size();
        // Remembers the first entry that already has a path.
        if (path && !firstOnPath)
            firstOnPath = entries.size();
        entries.push_back({QString::fromStdString(ParameterCaption(*FindParameter(row.Field))), row.Field,
                           workspace.UserParams.*row.Field, path ? std::optional<TParamPath>(*path) : std::nullopt});
        boxes.push_back(row.UserBox);
    }
    // The shown entry is box n's own row, if it has one. Otherwise it is the first entry on a
    // path, otherwise entry 0. Example: n has no entry and entry 2 is the first on a path, so
    // entry 2 is shown.
    auto* editor = new TPathEditor(std::move(entries), shown.value_or(firstOnPath.value_or(0)), FirstCalendarMonth(),
                                   workspace.MonthCount, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowTitle(editor->windowTitle() + QStringLiteral(": ") + windowTitle());
    // boxes is copied into the lambda, so it still matches the editor's entries when accepted
    // fires.
    connect(editor, &QDialog::accepted, this, [this, editor, boxes] {
        TScenarioParams& params = Workspace().UserParams;
        const std::vector<TPathEditorEntry>& set = editor->Entries();
        for (std::size_t i = 0; i < set.size(); ++i) {
            // An entry without a path removes the field's path; every entry's box is then
            // refreshed.
            if (set[i].Path)
                params.Paths.Set(set[i].Member, *set[i].Path);
            else
                params.Paths.Remove(set[i].Member);
            ShowPathBox(boxes[i]);
        }
        // Only the user-defined tab shows the user run, so the charts are redrawn only there.
        if (tabControl1_->currentIndex() == UserTab)
            Button1Click();
    });
    Modals().RunModal(*editor);
}

void TMDIChild::SetUserPath(int n, const TParamPath* path)
{
    const TParameterRow* row = RowOfUserBox(n);
    if (!row)
        return;
    TScenarioParams& params = Workspace().UserParams;
    // A null path removes the field's path.
    if (path)
        params.Paths.Set(row->Field, *path);
    else
        params.Paths.Remove(row->Field);
    // The box is refreshed after the change, so it turns read-only or editable to match.
    ShowPathBox(n);
    // The user-defined run with the path, on the charts and in its present value.
    if (tabControl1_->currentIndex() == UserTab)
        Button1Click();
}

void TMDIChild::ShowPathBox(int n)
{
    const TParameterRow* row = RowOfUserBox(n);
    if (!row)
        return;
    QComboBox& box = *comboBoxes_[n];
    const TScenarioParams& params = Workspace().UserParams;
    const TParamPath* path = params.Paths.Find(row->Field);
    // A box on a path cannot be typed in. It shows the path's value at the first calendar month,
    // and its tooltip summarises the path.
    box.lineEdit()->setReadOnly(path != nullptr);
    if (path) {
        // This shown value is not written back, because UserBoxExit returns at once for a field on
        // a path.
        SetBoxText(box, FormatNumber(PathValue(*path, FirstCalendarMonth())));
        box.setToolTip(PathSummary(*path));
    } else {
        SetBoxText(box, FormatNumber(params.*row->Field));
        box.setToolTip(QString());
    }
}

void TMDIChild::LayOut()
{
    // The tab area covers the whole window; every other geometry here is relative to it.
    tabControl1Area_->setGeometry(rect());
    const int tabHeight = tabControl1_->sizeHint().height();
    tabControl1_->setGeometry(0, 0, width(), tabHeight);
    // The page frame starts one pixel up, under the tab strip's lower edge, and fills the rest of
    // the height.
    tabPage_->setGeometry(0, tabHeight - 1, width(), std::max(0, height() - tabHeight + 1));
    // Lowering keeps the page frame behind the strip and the controls created after it.
    tabPage_->lower();
    // Only the width follows the window: a width of 600 gives 600 − 220 − 6 = 374. The max(0, …)
    // keeps sizes from going negative in a very small window.
    memo3_->resize(std::max(0, width() - Memo3Rect.left() - Memo3RightMargin), Memo3Rect.height());
    // A height of 463 gives 463 − 101 − 206 = 156.
    scrollBox1_->resize(ScrollBox1Rect.width(), std::max(0, height() - ScrollBox1Rect.top() - ScrollBox1BottomMargin));
}

void TMDIChild::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

bool TMDIChild::eventFilter(QObject* watched, QEvent* event)
{
    const bool key = event->type() == QEvent::KeyPress;
    const bool focusOut = event->type() == QEvent::FocusOut;
    // While the window is closing, and for any event other than a key press or losing focus, the
    // base class handles the event.
    if (closing_ || !(key || focusOut))
        return QWidget::eventFilter(watched, event);
    const auto found = std::find(comboBoxes_.begin(), comboBoxes_.end(), watched);
    if (found == comboBoxes_.end())
        return QWidget::eventFilter(watched, event);
    // The slot index is the box number: 1 and 2 are the period boxes, 3 to 19 the user boxes.
    const int n = static_cast<int>(found - comboBoxes_.begin());
    if (key) {
        // Enter takes the value over at once; the key still goes on to the box.
        const int code = static_cast<QKeyEvent*>(event)->key();
        // The value is taken over while the box keeps the focus; a later FocusOut takes it over
        // again.
        if (code == Qt::Key_Return || code == Qt::Key_Enter)
            ComboBoxExit(n);
    } else {
        // The box's own drop-down list (which takes the focus more than once while
        // it opens) and a message box or another window taking the focus do not
        // leave the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The box's list popup counts as still inside the box while it is visible.
        const bool ownList = comboBoxes_[n]->view()->window()->isVisible();
        // Any other focus loss, such as Tab, a click elsewhere or ShowChartsFromKeyboard's focus
        // change, takes the value over.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !ownList)
            ComboBoxExit(n);
    }
    // Events are never consumed here; the box always receives them too.
    return QWidget::eventFilter(watched, event);
}

void TMDIChild::closeEvent(QCloseEvent* event)
{
    // Set before anything else, so focus moving away from boxes while the window closes runs no
    // exit handler.
    closing_ = true;
    FormClose();
    event->accept();
}

void TMDIChild::FormClose()
{
    // Closing frees the window (WA_DeleteOnClose); nothing is saved or asked and
    // the workspace keeps what the window wrote.
}

void TMDIChild::SetDescription(TPreset preset) { memo3_->setPlainText(QString::fromUtf8(PresetDescription(preset))); }

// The preset run goes into ScenarioRun from ScenarioParams; RunMade(false) tells the palette that
// it was not the user run.
void TMDIChild::RunPreset()
{
    TModelWorkspace& workspace = Workspace();
    RunModel(workspace, workspace.ScenarioParams, workspace.ScenarioRun);
    palette_.RunMade(false);
}

void TMDIChild::RunUser()
{
    // RunUser is called only after RunPreset in this file, so the user run can be compared with a
    // fresh preset run.
    TModelWorkspace& workspace = Workspace();
    // The month-0 value of a path follows the period.
    for (const TParamPathEntry& entry : workspace.UserParams.Paths.Entries())
        for (const TParameterRow& row : ParameterRows)
            if (row.Field == entry.Member)
                ShowPathBox(row.UserBox);
    // The path boxes are refreshed first, so they show month 0 for the current start before the
    // run.
    RunModel(workspace, workspace.UserParams, workspace.UserRun);
    palette_.RunMade(true);
}

void TMDIChild::TabControl1Change()
{
    const int tab = tabControl1_->currentIndex();
    // Any other index, for example −1 when no tab is current, does nothing.
    if (tab < BaselineTab || tab > UserTab)
        return;
    // Inside RunEvent, an arithmetic failure at any step skips the steps after it; CompareMode may
    // already have been changed by then.
    RunEvent(this, [this, tab] {
        TModelWorkspace& workspace = Workspace();
        // CompareMode is reset first and set to 1 only for the user-defined tab.
        workspace.CompareMode = 0;
        const bool user = tab == UserTab;
        const TPreset preset = TabPresets[tab];
        ShowUserBoxes(user);
        SetDescription(preset);
        // The user-defined tab applies no preset: the charts compare the preset
        // applied last with the user-defined scenario.
        if (user)
            workspace.CompareMode = 1;
        else
            ApplyPresetBoxes(*this, preset);
        // The end month and year are taken over before the runs, so the period the runs use
        // matches the boxes.
        ComboBox1Exit();
        ComboBox2Exit();
        // The preset run always comes first; on the user-defined tab the user run follows for
        // comparison.
        RunPreset();
        if (user)
            RunUser();
        palette_.RepaintCharts();
    });
}

void TMDIChild::ShowUserBoxes(bool show)
{
    // Boxes 1 and 2 belong to the period and stay visible on every tab.
    for (int n = 3; n <= 19; ++n)
        comboBoxes_[n]->setVisible(show);
    edit17_->setVisible(show);
}

void TMDIChild::Button1Click()
{
    RunEvent(this, [this] {
        // Paint handlers are attached before the runs and the repaint, so the repaint draws the
        // new runs.
        palette_.AttachPaintHandlers();
        RunPreset();
        RunUser();
        palette_.RepaintCharts();
        const TModelWorkspace& workspace = Workspace();
        // Both present values are filled, although Edit17 is visible only on the user-defined tab.
        SetBoxText(*edit1_, FormatNumber(workspace.ScenarioRun.GdpPresentValue));
        SetBoxText(*edit17_, FormatNumber(workspace.UserRun.GdpPresentValue));
        // The palette window is shown last, once its charts are repainted.
        palette_.ShowStayOnTop();
    });
}

void TMDIChild::ShowChartsFromKeyboard()
{
    // Moving the focus to the button first makes the box being edited lose focus with
    // ShortcutFocusReason, so eventFilter takes its value over before the click.
    button1_->setFocus(Qt::ShortcutFocusReason);
    button1_->click();
}

void TMDIChild::GridlinesCBClick()
{
    // The gridlines setting goes to the palette, and the chart button's steps then redraw with it.
    palette_.SetShowGridlines(gridlinesCB_->isChecked());
    Button1Click();
}

// Both period boxes and this window are passed along, so the end month and the end year are
// checked together.
void TMDIChild::ComboBox1Exit() { EndMonthExit(Workspace(), {*comboBox1_, *comboBox2_, this}); }

void TMDIChild::ComboBox2Exit() { EndYearExit(Workspace(), {*comboBox1_, *comboBox2_, this}); }

void TMDIChild::UserBoxExit(int n)
{
    const TParameterRow* row = RowOfUserBox(n);
    // A box on a path shows the path's month-0 value; the constant stays for "Убрать путь".
    if (!row || Workspace().UserParams.Paths.Find(row->Field))
        return;
    // The typed value is read together with the row's preset box and stored in the user field.
    Workspace().UserParams.*row->Field = ReadParameterBox(*comboBoxes_[n], *presetBoxes_[n], this);
}

void TMDIChild::ComboBoxExit(int n)
{
    // Box 1 is the end month and box 2 the end year; every other number is a user box.
    if (n == 1)
        ComboBox1Exit();
    else if (n == 2)
        ComboBox2Exit();
    else
        UserBoxExit(n);
}

void TMDIChild::SetUserValues(const std::vector<TUserValue>& values)
{
    for (const TUserValue& value : values)
        for (const TParameterRow& row : ParameterRows)
            if (row.Field == value.Field) {
                SetBoxText(*comboBoxes_[row.UserBox], FormatNumber(value.Value));
                // Each value is written into its box and then taken over, as if the user had left
                // the box; a field on a path keeps its constant, because UserBoxExit returns at
                // once.
                UserBoxExit(row.UserBox);
            }
}

void TMDIChild::BringToFront()
{
    // Inside an MDI frame, the frame's active sub-window is set first; then the top-level window
    // is raised.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    window()->raise();
    window()->activateWindow();
}

void TMDIChild::PutUserParams(const TScenarioParams& params)
{
    // The paths first, so that a box on a path keeps its constant as given.
    Workspace().UserParams.Paths = params.Paths;
    // Rows run after the paths are copied, so ShowPathBox and UserBoxExit see the new paths.
    for (const TParameterRow& row : ParameterRows) {
        // For a field on a path, the constant is copied directly, because its box shows the path
        // value and is not read back.
        if (params.Paths.Find(row.Field)) {
            Workspace().UserParams.*row.Field = params.*row.Field;
            ShowPathBox(row.UserBox);
            continue;
        }
        // Without a path, ShowPathBox first makes the box editable and clears its tooltip; the
        // constant is then written and taken over through the box.
        ShowPathBox(row.UserBox);
        SetBoxText(*comboBoxes_[row.UserBox], FormatNumber(params.*row.Field));
        UserBoxExit(row.UserBox);
    }
    // The user-defined tab draws the compare charts; the chart button's steps
    // then run both scenarios, fill the present values and show the charts.
    if (tabControl1_->currentIndex() != UserTab)
        tabControl1_->setCurrentIndex(UserTab);
    // Changing the tab here already runs both scenarios through TabControl1Change, and
    // Button1Click runs them again and fills the present values. When the tab is already
    // user-defined, only Button1Click runs.
    Button1Click();
}

void TMDIChild::SetObservations(TObservationSet observations)
{
    // The window keeps the observations in state_, and the palette gets their list for its charts.
    state_.Observations = std::move(observations);
    palette_.SetObservations(state_.Observations.Observations);
}
