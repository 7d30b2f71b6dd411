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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <algorithm>

#include "app/paramentry.h"
#include "app/presetboxes.h"
#include "app/seams.h"
#include "charts/palette.h"
#include "charts/seams.h"
#include "model/errors.h"
#include "model/modelrun.h"

namespace {

// Size at creation; Memo3 keeps its right margin and ScrollBox1 its bottom
// margin when the window is resized.
constexpr int WindowWidth = 600;
constexpr int WindowHeight = 463;
constexpr QRect Memo3Rect(220, 50, 374, 434);
constexpr QRect ScrollBox1Rect(0, 101, 219, 156);
constexpr int Memo3RightMargin = WindowWidth - (220 + 374);
constexpr int ScrollBox1BottomMargin = WindowHeight - (101 + 156);

// The scroll box's fixed range.
constexpr int ScrollWidth = 201;
constexpr int ScrollHeight = 1830;

// Where a parameter row's boxes sit within their group.
constexpr int BoxLeft = 112;
constexpr int LabelLeft = 8;

const QColor Blue(0x00, 0x00, 0xFF);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Maroon(0x80, 0x00, 0x00);
const QColor Purple(0x80, 0x00, 0x80);

// The groups of ScrollBox1, from the top.
struct TGroupSpec {
    int Number;
    const char* Caption;
    int Top;
    int Height;
    QColor Colour;
    int PixelSize;
    const char* Family;              // nullptr: the window's family
    std::array<const char*, 2> Note; // italic lines at the top of the group
};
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

constexpr std::array<TPreset, 4> TabPresets = {TPreset::Baseline, TPreset::Optimistic, TPreset::Pessimistic,
                                               TPreset::UserDefined};

QFont SizedFont(int pixelSize, const char* family = nullptr)
{
    QFont font;
    if (family)
        font.setFamilies({QString::fromLatin1(family)});
    font.setPixelSize(pixelSize);
    return font;
}

// Text colour of a widget and everything it holds (disabled boxes stay grey).
void SetTextColour(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, colour);
    widget.setPalette(palette);
}

void SetBackground(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

QColor InfoBackground() { return QApplication::palette().color(QPalette::ToolTipBase); }
QColor FaceColour() { return QApplication::palette().color(QPalette::Window); }

QLabel* AddLabel(QWidget& parent, const QString& text, int left, int top, const QString& name)
{
    auto* label = new QLabel(text, &parent);
    label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Label lines stacked so that the last one ends just above `bottom`.
void AddLabelLines(QGroupBox& group, const std::array<const char*, 3>& lines, int bottom, const QString& name)
{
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
    try {
        steps();
    } catch (const TArithmeticError& error) {
        Messages().ShowMessage(parent, QStringLiteral("Velmora"), QString::fromStdString(error.what()),
                               TMessageSeam::TKind::Error);
    }
}

} // namespace

TMDIChild::TMDIChild(TPaletteForm& palette, QWidget* parent) : QWidget(parent), palette_(palette)
{
    setAttribute(Qt::WA_DeleteOnClose);
    BuildWindow();
    setGeometry(0, 0, WindowWidth, WindowHeight);
    LayOut();

    // The forecast starts with the calendar month before today's and ends in
    // December ten years later.
    TModelWorkspace& workspace = Workspace();
    const QDate today = Dates().Today();
    if (today.month() == 1) {
        workspace.StartMonth = 12;
        workspace.StartYear = today.year() - 1;
    } else {
        workspace.StartMonth = today.month() - 1;
        workspace.StartYear = today.year();
    }
    SetBoxText(*Edit2, StartLabel(workspace.StartMonth, workspace.StartYear));
    SetBoxText(*ComboBox1, QString::fromLatin1(MonthNames[11]));
    workspace.EndMonth = 12;
    workspace.EndYear = workspace.StartYear + 10;
    SetBoxText(*ComboBox2, QString::number(workspace.EndYear));
    workspace.MonthCount = ComputeMonthCount(workspace);
    ApplyBaselinePreset(*this);
    ApplyUserDefaults(*this);
    SetDescription(TPreset::Baseline);

    // Connected only now, so that building the tabs does not count as a change.
    connect(TabControl1, &QTabBar::currentChanged, this, &TMDIChild::TabControl1Change);
    connect(Button1, &QPushButton::clicked, this, &TMDIChild::Button1Click);
    connect(GridlinesCB, &QCheckBox::toggled, this, &TMDIChild::GridlinesCBClick);
}

TMDIChild::~TMDIChild()
{
    // Destroying the boxes moves the focus; no exit handler may run on a window
    // that is going away.
    closing_ = true;
    for (QComboBox* box : comboBoxes_)
        if (box)
            box->removeEventFilter(this);
}

QSize TMDIChild::sizeHint() const { return QSize(WindowWidth, WindowHeight); }

TModelWorkspace& TMDIChild::Workspace() const { return palette_.Workspace(); }

QComboBox* TMDIChild::ParameterBox(int n) const { return n >= 1 && n <= 12 ? comboBoxes_[n] : nullptr; }

QComboBox* TMDIChild::ComboBox(int n) const { return n >= 1 && n <= 19 ? comboBoxes_[n] : nullptr; }

QLineEdit* TMDIChild::PresetBox(int n) const { return n >= 3 && n <= 19 ? presetBoxes_[n] : nullptr; }

QGroupBox* TMDIChild::GroupBox(int n) const { return n >= 1 && n <= 6 ? groupBoxes_[n] : nullptr; }

void TMDIChild::BuildWindow()
{
    // Where MS Sans Serif is missing, its metric relatives stand in for it.
    QFont windowFont;
    windowFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    windowFont.setPixelSize(15);
    setFont(windowFont);

    // TabControl1 fills the window: the tab strip, the page frame below it and
    // the controls on the page.
    TabControl1Area = new QWidget(this);
    TabControl1Area->setObjectName(QStringLiteral("TabControl1Area"));
    TabControl1Area->setFont(SizedFont(13));
    SetTextColour(*TabControl1Area, Blue);

    tabPage_ = new QFrame(TabControl1Area);
    tabPage_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);

    TabControl1 = new QTabBar(TabControl1Area);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    // Clicking a tab takes the focus, so the box being edited is left (and its
    // value taken over) before the tab changes.
    TabControl1->setFocusPolicy(Qt::StrongFocus);
    for (const char* caption : {"Базисный", "Оптимистический", "Пессимистический", "Определяемый пользователем"})
        TabControl1->addTab(QString::fromUtf8(caption));
    TabControl1->setCurrentIndex(BaselineTab);

    Button1 = new QPushButton(QString::fromUtf8("Диаграммы"), TabControl1Area);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(4, 27, 84, 26);
    Button1->setFont(SizedFont(13));
    SetTextColour(*Button1, Blue);

    Label30 = AddLabel(*TabControl1Area, QString::fromUtf8("Настоящее приведенное значение ВВП"), 104, 32,
                       QStringLiteral("Label30"));
    Label30->setFont(SizedFont(11));
    SetTextColour(*Label30, QApplication::palette().color(QPalette::WindowText));
    Label30->adjustSize();

    Edit1 = NewEdit(*TabControl1Area, QStringLiteral("Edit1"), QRect(320, 27, 65, 21));
    Edit1->setFont(SizedFont(11));
    SetTextColour(*Edit1, Blue);

    Edit17 = NewEdit(*TabControl1Area, QStringLiteral("Edit17"), QRect(384, 27, 65, 21));
    Edit17->setFont(SizedFont(11));
    SetTextColour(*Edit17, Red);
    SetBackground(*Edit17, QPalette::Base, InfoBackground());
    Edit17->hide();

    GridlinesCB = new QCheckBox(QString::fromUtf8("Показ координатной сетки"), TabControl1Area);
    GridlinesCB->setObjectName(QStringLiteral("GridlinesCB"));
    GridlinesCB->setGeometry(10, 60, 207, 17);
    GridlinesCB->setChecked(true);
    GridlinesCB->setFont(SizedFont(12));
    SetTextColour(*GridlinesCB, QApplication::palette().color(QPalette::WindowText));

    Memo3 = NewMemo(*TabControl1Area, "Memo3", Memo3Rect);

    ScrollBox1 = new QScrollArea(TabControl1Area);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(ScrollBox1Rect);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    content->setFixedSize(ScrollWidth, ScrollHeight);
    ScrollBox1->setWidget(content);
    ScrollBox1->verticalScrollBar()->setTracking(true);

    for (const auto& layout : GroupLayouts) {
        auto* group = new QGroupBox(QString::fromUtf8(layout.Caption), content);
        group->setObjectName(QStringLiteral("GroupBox%1").arg(layout.Number));
        group->setGeometry(0, layout.Top, ScrollWidth, layout.Height);
        group->setFont(SizedFont(layout.PixelSize, layout.Family));
        SetTextColour(*group, layout.Colour);
        groupBoxes_[layout.Number] = group;
        const int lineHeight = QFontMetrics(group->font()).height();
        for (int i = 0; i < 2 && layout.Note[i]; ++i) {
            QLabel* note =
                AddLabel(*group, QString::fromUtf8(layout.Note[i]), LabelLeft, lineHeight + 2 + i * lineHeight,
                         QStringLiteral("GroupBox%1Note%2").arg(layout.Number).arg(i + 1));
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            note->adjustSize();
        }
    }
    BuildPeriodGroup(*groupBoxes_[1]);
    BuildParameterRows();
}

void TMDIChild::BuildPeriodGroup(QGroupBox& group)
{
    Memo1 = NewMemo(group, "Memo1", QRect(6, 24, 192, 17));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->document()->setDocumentMargin(0);
    SetBackground(*Memo1, QPalette::Base, FaceColour());
    Memo1->setPlainText(QString::fromUtf8("Период прогноза  \n"));

    Label6 = AddLabel(group, QString::fromUtf8("начинается:"), 8, 48, QStringLiteral("Label6"));
    Edit2 = NewEdit(group, QStringLiteral("Edit2"), QRect(76, 49, 100, 14));
    Edit2->setEnabled(false);
    Edit2->setFrame(false);
    Edit2->setTextMargins(0, 0, 0, 0);
    SetBackground(*Edit2, QPalette::Base, FaceColour());
    Label1 = AddLabel(group, QString::fromUtf8("заканчивается:"), 9, 68, QStringLiteral("Label1"));

    ComboBox1 = new QComboBox(&group);
    ComboBox1->setGeometry(72, 66, 70, 21);
    WatchBox(*ComboBox1, 1);
    for (const char* month : MonthNames)
        ComboBox1->addItem(QString::fromLatin1(month));

    ComboBox2 = new QComboBox(&group);
    ComboBox2->setGeometry(140, 66, 54, 21);
    WatchBox(*ComboBox2, 2);
    for (int year = 2002; year <= 2020; ++year)
        ComboBox2->addItem(QString::number(year));
    ComboBox2->setMaxVisibleItems(10);
}

void TMDIChild::BuildParameterRows()
{
    for (const auto& row : ParameterRows) {
        QGroupBox& group = *groupBoxes_[row.Group];
        const QString userName = QStringLiteral("ComboBox%1").arg(row.UserBox);
        AddLabelLines(group, row.Labels, row.PresetTop, userName + QStringLiteral("Label"));

        QLineEdit* preset = NewEdit(group, QString::fromLatin1(row.PresetBox), QRect(BoxLeft, row.PresetTop, 80, 21));
        preset->setEnabled(false);
        presetBoxes_[row.UserBox] = preset;

        // ComboBox17 ... ComboBox19 are a little larger and keep the default colour.
        const bool plain = row.UserBox >= 17;
        auto* box = new QComboBox(&group);
        box->setGeometry(BoxLeft, row.UserTop, plain ? 81 : 80, plain ? 24 : 21);
        WatchBox(*box, row.UserBox);
        if (!plain)
            SetBackground(*box, QPalette::Base, InfoBackground());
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
    box.setCompleter(nullptr);
    box.installEventFilter(this);
    comboBoxes_[n] = &box;
}

void TMDIChild::LayOut()
{
    TabControl1Area->setGeometry(rect());
    const int tabHeight = TabControl1->sizeHint().height();
    TabControl1->setGeometry(0, 0, width(), tabHeight);
    tabPage_->setGeometry(0, tabHeight - 1, width(), std::max(0, height() - tabHeight + 1));
    tabPage_->lower();
    Memo3->resize(std::max(0, width() - Memo3Rect.left() - Memo3RightMargin), Memo3Rect.height());
    ScrollBox1->resize(ScrollBox1Rect.width(), std::max(0, height() - ScrollBox1Rect.top() - ScrollBox1BottomMargin));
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
    if (closing_ || !(key || focusOut))
        return QWidget::eventFilter(watched, event);
    const auto found = std::find(comboBoxes_.begin(), comboBoxes_.end(), watched);
    if (found == comboBoxes_.end())
        return QWidget::eventFilter(watched, event);
    const int n = static_cast<int>(found - comboBoxes_.begin());
    if (key) {
        // Enter takes the value over at once; the key still goes on to the box.
        const int code = static_cast<QKeyEvent*>(event)->key();
        if (code == Qt::Key_Return || code == Qt::Key_Enter)
            ComboBoxExit(n);
    } else {
        // The box's own drop-down list (which takes the focus more than once while
        // it opens) and a message box or another window taking the focus do not
        // leave the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool ownList = comboBoxes_[n]->view()->window()->isVisible();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !ownList)
            ComboBoxExit(n);
    }
    return QWidget::eventFilter(watched, event);
}

void TMDIChild::closeEvent(QCloseEvent* event)
{
    closing_ = true;
    FormClose();
    event->accept();
}

void TMDIChild::FormClose()
{
    // Closing frees the window (WA_DeleteOnClose); nothing is saved or asked and
    // the workspace keeps what the window wrote.
}

void TMDIChild::SetDescription(TPreset preset) { Memo3->setPlainText(QString::fromUtf8(PresetDescription(preset))); }

void TMDIChild::RunPreset()
{
    TModelWorkspace& workspace = Workspace();
    RunModel(workspace, workspace.ScenarioParams, workspace.ScenarioRun);
    palette_.RunMade(false);
}

void TMDIChild::RunUser()
{
    TModelWorkspace& workspace = Workspace();
    RunModel(workspace, workspace.UserParams, workspace.UserRun);
    palette_.RunMade(true);
}

void TMDIChild::TabControl1Change()
{
    const int tab = TabControl1->currentIndex();
    if (tab < BaselineTab || tab > UserTab)
        return;
    RunEvent(this, [this, tab] {
        TModelWorkspace& workspace = Workspace();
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
        ComboBox1Exit();
        ComboBox2Exit();
        RunPreset();
        if (user)
            RunUser();
        palette_.RepaintCharts();
    });
}

void TMDIChild::ShowUserBoxes(bool show)
{
    for (int n = 3; n <= 19; ++n)
        comboBoxes_[n]->setVisible(show);
    Edit17->setVisible(show);
}

void TMDIChild::Button1Click()
{
    RunEvent(this, [this] {
        palette_.AttachPaintHandlers();
        RunPreset();
        RunUser();
        palette_.RepaintCharts();
        const TModelWorkspace& workspace = Workspace();
        SetBoxText(*Edit1, FormatNumber(workspace.ScenarioRun.GdpPresentValue));
        SetBoxText(*Edit17, FormatNumber(workspace.UserRun.GdpPresentValue));
        palette_.ShowStayOnTop();
    });
}

void TMDIChild::GridlinesCBClick()
{
    palette_.SetShowGridlines(GridlinesCB->isChecked());
    Button1Click();
}

void TMDIChild::ComboBox1Exit() { EndMonthExit(Workspace(), {*ComboBox1, *ComboBox2, this}); }

void TMDIChild::ComboBox2Exit() { EndYearExit(Workspace(), {*ComboBox1, *ComboBox2, this}); }

void TMDIChild::UserBoxExit(int n)
{
    const TParameterRow* row = RowOfUserBox(n);
    if (!row)
        return;
    Workspace().UserParams.*row->Field = ReadParameterBox(*comboBoxes_[n], *presetBoxes_[n], this);
}

void TMDIChild::ComboBoxExit(int n)
{
    if (n == 1)
        ComboBox1Exit();
    else if (n == 2)
        ComboBox2Exit();
    else
        UserBoxExit(n);
}
